#!/usr/bin/env python3
"""Writes the loader test models into a folder: a torus as OBJ with MTL and a
PPM texture, as ASCII, binary little-endian and binary big-endian PLY, and as an
MD2 with two animations. expected.txt lists what the engine must read from them,
in engine axes (OBJ mirrors X; PLY and MD2 swap Y and Z)."""
import math
import os
import struct
import sys

NU, NV = 24, 12          # segments around the ring and around the tube
R, RT = 2.0, 0.5
CENTER = (1.0, 2.0, 3.0)


def torus():
    pos, nrm, tex = [], [], []
    for i in range(NU):
        u = 2 * math.pi * i / NU
        for j in range(NV):
            v = 2 * math.pi * j / NV
            n = (math.cos(u) * math.cos(v), math.sin(u) * math.cos(v), math.sin(v))
            p = tuple(round(CENTER[k] + [math.cos(u) * R, math.sin(u) * R, 0][k] + RT * n[k], 6) for k in range(3))
            pos.append(p)
            nrm.append(tuple(round(c, 6) for c in n))
            tex.append((round(i / NU, 6), round(j / NV, 6)))
    quads = []
    for i in range(NU):
        for j in range(NV):
            a = i * NV + j
            b = ((i + 1) % NU) * NV + j
            c = ((i + 1) % NU) * NV + (j + 1) % NV
            d = i * NV + (j + 1) % NV
            quads.append((a, b, c, d))
    return pos, nrm, tex, quads


def box(points):
    return [min(p[k] for p in points) for k in range(3)] + [max(p[k] for p in points) for k in range(3)]


def write_obj(folder, pos, nrm, tex, quads):
    with open(os.path.join(folder, "torus.mtl"), "w") as f:
        f.write("# torus material\nnewmtl skin\nKa 0.2 0.2 0.2\nKd 0.5 0.25 1.0\nKs 0 0 0\nNs 10\n"
                "map_Kd -s 1 1 1 skin.ppm\n")
    with open(os.path.join(folder, "skin.ppm"), "wb") as f:
        f.write(b"P6\n4 4\n255\n" + bytes(range(48)))
    with open(os.path.join(folder, "torus.obj"), "w") as f:
        f.write("# torus\nmtllib torus.mtl\no torus\n")
        for p in pos:
            f.write("v %.6f %.6f %.6f\n" % p)
        for t in tex:
            f.write("vt %.6f %.6f\n" % t)
        for n in nrm:
            f.write("vn %.6f %.6f %.6f\n" % n)
        f.write("g ring\nusemtl skin\ns off\n")
        for q in quads:
            f.write("f " + " ".join("%d/%d/%d" % (i + 1, i + 1, i + 1) for i in q) + "\n")


def ply_header(fmt, nverts, nfaces):
    return ("ply\nformat %s 1.0\ncomment torus\nelement vertex %d\nproperty float x\nproperty float y\n"
            "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nproperty uchar red\n"
            "property uchar green\nproperty uchar blue\nelement face %d\n"
            "property list uchar int vertex_indices\nend_header\n" % (fmt, nverts, nfaces)).encode()


def color(i):
    return (i % 256, (3 * i) % 256, 200)


def write_ply(folder, pos, nrm, quads):
    with open(os.path.join(folder, "torus_ascii.ply"), "wb") as f:
        f.write(ply_header("ascii", len(pos), len(quads)))
        for i, (p, n) in enumerate(zip(pos, nrm)):
            f.write(("%.6f %.6f %.6f %.6f %.6f %.6f %d %d %d\n" % (p + n + color(i))).encode())
        for q in quads:
            f.write(("4 %d %d %d %d\n" % q).encode())
    for name, fmt, order in (("torus_le.ply", "binary_little_endian", "<"), ("torus_be.ply", "binary_big_endian", ">")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(ply_header(fmt, len(pos), len(quads)))
            for i, (p, n) in enumerate(zip(pos, nrm)):
                f.write(struct.pack(order + "6f3B", *(p + n + color(i))))
            for q in quads:
                f.write(struct.pack(order + "B4i", 4, *q))


def write_md2(folder, pos, tex, quads):
    frames = ["stand%d" % i for i in range(1, 7)] + ["run%d" % i for i in range(1, 5)]
    tris = [(q[0], q[1], q[2]) for q in quads] + [(q[0], q[2], q[3]) for q in quads]
    lo = box(pos)
    scale = [(lo[k + 3] - lo[k]) / 255.0 for k in range(3)]
    packed = [tuple(int(round((p[k] - lo[k]) / scale[k])) for k in range(3)) for p in pos]
    skin_w, skin_h = 64, 32
    sts = [(int(t[0] * skin_w), int(t[1] * skin_h)) for t in tex]
    nv, nt, ntri, nf = len(pos), len(sts), len(tris), len(frames)
    frame_size = 40 + 4 * nv
    off_st = 68
    off_tri = off_st + 4 * nt
    off_frames = off_tri + 12 * ntri
    off_end = off_frames + frame_size * nf
    out = bytearray(b"IDP2")
    out += struct.pack("<16i", 8, skin_w, skin_h, frame_size, 0, nv, nt, ntri, 0, nf, 68, off_st, off_tri,
                       off_frames, off_end, off_end)
    for s, t in sts:
        out += struct.pack("<2h", s, t)
    for t in tris:
        out += struct.pack("<6H", t[0], t[1], t[2], t[0], t[1], t[2])
    boxes = []
    for k, name in enumerate(frames):
        translate = (lo[0] + 0.5 * k, lo[1], lo[2])
        out += struct.pack("<6f", *(scale + list(translate)))
        out += name.encode().ljust(16, b"\0")
        decoded = []
        for j, p in enumerate(packed):
            out += struct.pack("<4B", p[0], p[1], p[2], j % 162)
            f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
            decoded.append(tuple(f32(p[c] * f32(scale[c]) + f32(translate[c])) for c in range(3)))
        boxes.append(box(decoded))
    with open(os.path.join(folder, "torus.md2"), "wb") as f:
        f.write(out)
    return nf, ntri, boxes


def main():
    folder = sys.argv[1]
    pos, nrm, tex, quads = torus()
    write_obj(folder, pos, nrm, tex, quads)
    write_ply(folder, pos, nrm, quads)
    nf, ntri, boxes = write_md2(folder, pos, tex, quads)
    b = box(pos)
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("obj %d %d %.6f %.6f %.6f %.6f %.6f %.6f\n" % (len(pos), 2 * len(quads), -b[3], b[1], b[2], -b[0], b[4], b[5]))
        f.write("ply %d %d %.6f %.6f %.6f %.6f %.6f %.6f\n" % (len(pos), 2 * len(quads), b[0], b[2], b[1], b[3], b[5], b[4]))
        # MD2 key frame 1 in engine axes: the loader's box before any frame is asked.
        m = boxes[1]
        f.write("md2 %d %d %.6f %.6f %.6f %.6f %.6f %.6f\n" % (nf, ntri, m[0], m[2], m[1], m[3], m[5], m[4]))


if __name__ == "__main__":
    main()
