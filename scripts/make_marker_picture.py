#!/usr/bin/env python3
"""Draws an ID marker as it is printed, and the same print with its axes.

    make_marker_picture.py [--id N] [--module PIXELS] [--quiet MODULES] [--axes] OUT.png

The print is the square of 12 x 12 modules that the marker sensor reads: a
black frame two modules wide, a bright ring one module wide and the 6 x 6 code
cells, with a bright quiet zone around it (two modules unless told otherwise).
The cells hold the codeword of the ID (the shortened BCH code of length 36
over GF(2^6) with x^6 + x + 1, designed distance 11, ID - 1 in positions
27..35) XOR the whitening mask 0xbf01af9f1; bit k is cell k = 6 row + column
(1 dark), where row 0 is the bottom row of the print and column 0 the column
at its right edge.

With --axes the picture also shows the marker's coordinate system: the origin
at the centre of the print, x (red) to the right, y (green) to the top, z out
of the paper towards the viewer (blue dot), and the numbers of the corner
cells 0, 5, 30 and 35. Without --axes the picture is a plain print that the
sensor reads (docs/images/marker-id-3.png is checked that way by the tests).

Needs only Python 3's standard library (PNG through zlib).
"""

import argparse
import struct
import sys
import zlib

ID_MARKER_MASK = 0xBF01AF9F1


def id_generator():
    """Product of the minimal polynomials of alpha, alpha^3 .. alpha^9 (bit i = x^i)."""
    exp = []
    log = [0] * 64
    v = 1
    for i in range(63):
        exp.append(v)
        log[v] = i
        v <<= 1
        if v & 64:
            v ^= 0x43

    def mul(a, b):
        return 0 if a == 0 or b == 0 else exp[(log[a] + log[b]) % 63]

    used = set()
    g = [1]
    for root in (1, 3, 5, 7, 9):
        if root in used:
            continue
        r = root
        while True:
            used.add(r)
            nxt = [0] * (len(g) + 1)
            for i, c in enumerate(g):
                nxt[i + 1] ^= c
                nxt[i] ^= mul(c, exp[r])
            g = nxt
            r = (2 * r) % 63
            if r == root:
                break
    return sum(1 << i for i, c in enumerate(g) if c)


def id_cells(marker_id):
    g = id_generator()
    info = (marker_id - 1) & 0x1FF
    remainder = info << 27
    for bit in range(35, 26, -1):
        if remainder & (1 << bit):
            remainder ^= g << (bit - 27)
    return ((info << 27) | remainder) ^ ID_MARKER_MASK


# 3 x 5 glyphs, rows from the top.
GLYPHS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "3": ["###", "..#", "###", "..#", "###"],
    "5": ["###", "#..", "###", "..#", "###"],
    "x": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "z": ["###", "..#", ".#.", "#..", "###"],
}


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [list(colour) * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][3 * x:3 * x + 3] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][3 * x:3 * x + 3] = colour

    def text(self, x, y, string, scale, colour):
        for n, ch in enumerate(string):
            for r, row in enumerate(GLYPHS[ch]):
                for c, cell in enumerate(row):
                    if cell == "#":
                        left = x + (4 * n + c) * scale
                        self.rect(left, y + r * scale, left + scale, y + (r + 1) * scale, colour)

    def png(self):
        raw = b"".join(b"\x00" + bytes(row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def draw(marker_id, module, quiet, axes):
    black, white = (0, 0, 0), (255, 255, 255)
    margin = quiet * module
    side = 12 * module
    extra = 4 * module if axes else 0
    canvas = Canvas(side + 2 * margin + 2 * extra, side + 2 * margin + 2 * extra, white)
    left = top = margin + extra
    canvas.rect(left, top, left + side, top + side, black)
    canvas.rect(left + 2 * module, top + 2 * module, left + 10 * module, top + 10 * module, white)
    cells = id_cells(marker_id)
    for row in range(6):          # row 0 at the bottom of the print
        for column in range(6):   # column 0 at its right edge
            if cells >> (6 * row + column) & 1:
                x = left + (8 - column) * module
                y = top + (8 - row) * module
                canvas.rect(x, y, x + module, y + module, black)
    if axes:
        red, green, blue = (220, 30, 30), (20, 160, 40), (30, 60, 220)
        cx = left + side // 2
        cy = top + side // 2
        w = max(2, module // 4)
        reach = side // 2 + margin + 2 * module
        canvas.rect(cx, cy - w // 2, cx + reach, cy - w // 2 + w, red)
        canvas.rect(cx - w // 2, cy - reach, cx - w // 2 + w, cy, green)
        for k in range(module):   # arrow heads
            canvas.rect(cx + reach - k, cy - k // 2 - w // 2, cx + reach - k + 1, cy + k // 2 + w, red)
            canvas.rect(cx - k // 2 - w // 2, cy - reach + k, cx + k // 2 + w, cy - reach + k + 1, green)
        canvas.rect(cx - module // 2, cy - module // 2, cx + module // 2, cy + module // 2, blue)
        canvas.rect(cx - module // 6, cy - module // 6, cx + module // 6, cy + module // 6, white)
        s = max(1, module // 4)
        canvas.text(cx + reach - 3 * s, cy + module, "x", s, red)
        canvas.text(cx + module, cy - reach, "y", s, green)
        zx, zy = cx - module - 4 * s, cy + module // 2 + s
        canvas.rect(zx - s, zy - s, zx + 4 * s, zy + 6 * s, white)
        canvas.text(zx, zy, "z", s, blue)
        # Corner cells, labelled just outside the frame.
        grey = (90, 90, 90)
        low = top + 8 * module + (module - 5 * s) // 2
        high = top + 3 * module + (module - 5 * s) // 2
        canvas.text(left + side + 2 * s, low, "0", s, grey)
        canvas.text(left - 6 * s, low, "5", s, grey)
        canvas.text(left + side + 2 * s, high, "30", s, grey)
        canvas.text(left - 10 * s, high, "35", s, grey)
    return canvas


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--id", type=int, default=3)
    parser.add_argument("--module", type=int, default=12, help="pixels per module")
    parser.add_argument("--quiet", type=int, default=2, help="quiet zone in modules")
    parser.add_argument("--axes", action="store_true")
    parser.add_argument("out")
    args = parser.parse_args(argv)
    if not 1 <= args.id <= 512:
        parser.error("marker IDs are 1 to 512")
    if args.module < 1 or args.quiet < 0:
        parser.error("the module needs a pixel at least, the quiet zone cannot be negative")
    with open(args.out, "wb") as f:
        f.write(draw(args.id, args.module, args.quiet, args.axes).png())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
