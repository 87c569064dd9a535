#!/usr/bin/env python3
"""Writes the sample's model, examples/data/models/pyramid.obj with its
pyramid.mtl: a square pyramid in millimetres standing on the plane z = 0 of a
coordinate system (base 40 x 40 centred on the origin, apex 40 above it), each
side in a colour of its own so that a picture shows which way it faces:
red towards -y, green towards +x, blue towards +y, yellow towards -x, the base
grey. Run it again after changing it; the files are committed. Python's
standard library only.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "examples", "data", "models")

HALF = 20.0
HEIGHT = 40.0

# name, diffuse colour
MATERIALS = [
    ("red", (0.9, 0.1, 0.1)),
    ("green", (0.1, 0.8, 0.1)),
    ("blue", (0.1, 0.2, 0.9)),
    ("yellow", (0.95, 0.85, 0.1)),
    ("grey", (0.5, 0.5, 0.5)),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    # Base corners counter-clockwise seen from +z, then the apex.
    vertices = [(-HALF, -HALF, 0.0), (HALF, -HALF, 0.0), (HALF, HALF, 0.0), (-HALF, HALF, 0.0),
                (0.0, 0.0, HEIGHT)]
    # Faces counter-clockwise seen from outside (1-based indices).
    sides = [("red", (1, 2, 5)), ("green", (2, 3, 5)), ("blue", (3, 4, 5)), ("yellow", (4, 1, 5))]
    base = [("grey", (1, 4, 3)), ("grey", (1, 3, 2))]

    obj = ["# Square pyramid for the sample: written by tests/support/make_sample_model.py.",
           "mtllib pyramid.mtl"]
    obj += ["v %g %g %g" % v for v in vertices]
    current = None
    for name, face in sides + base:
        if name != current:
            obj.append("usemtl %s" % name)
            current = name
        obj.append("f %d %d %d" % face)
    with open(os.path.join(OUT, "pyramid.obj"), "w", newline="\n") as f:
        f.write("\n".join(obj) + "\n")

    mtl = ["# Materials of pyramid.obj: written by tests/support/make_sample_model.py."]
    for name, (r, g, b) in MATERIALS:
        mtl += ["newmtl %s" % name, "Ka %g %g %g" % (r, g, b), "Kd %g %g %g" % (r, g, b), "d 1", ""]
    with open(os.path.join(OUT, "pyramid.mtl"), "w", newline="\n") as f:
        f.write("\n".join(mtl))


if __name__ == "__main__":
    main()
