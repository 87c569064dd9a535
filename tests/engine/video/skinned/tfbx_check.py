# Reads a tfbx file with Python's gzip and protoc's Python classes:
#   tfbx_check.py <protoc> <schema.proto> <work folder> <file.tfbx>
import gzip
import os
import subprocess
import sys

protoc, schema, work, path = sys.argv[1:5]
subprocess.check_call([protoc, "-I", os.path.dirname(schema), "--python_out=" + work, schema])
sys.path.insert(0, work)
import KX_SkinnedMeshSerial_pb2 as pb  # noqa: E402

with gzip.open(path, "rb") as f:
    m = pb.SkinnedMesh()
    m.ParseFromString(f.read())
c = m.meshBuffer[0].vertices[0].color
print("version %d buffers %d joints %d loops %d colour %d %d %d %d textures %d" % (
    m.version, len(m.meshBuffer), len(m.skeleton.joints), len(m.loops.loops),
    c.x, c.y, c.z, c.w, len(m.materialFull[0].texture)))
