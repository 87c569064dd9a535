#ifndef TRELVO_TRACKING_FACE_BODY_HEADMESHEXPORT_H
#define TRELVO_TRACKING_FACE_BODY_HEADMESHEXPORT_H

// The reconstructed head as a mesh: cells of the sphere grid seen more than
// five times are its vertices, grid quads whose corners are all such cells
// and lie within 1 cm of each other (in the bump values) are its faces (two
// triangles each). Written as an ASCII PLY file or as OBJ text.

#include <trelvo/Path.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

enum HeadMeshFormat { HEAD_MESH_PLY = 0, HEAD_MESH_OBJ = 1 };

struct HeadMesh {
    std::vector<float> positions;  // 3 per cell, transformed
    std::vector<float> normals;    // 3 per cell
    std::vector<float> colours;    // 3 per cell, 0 .. 255
    std::vector<uint32_t> quads;   // 4 cell indices per quad, zeros when left out
    std::vector<int> counts;       // per cell
    std::vector<int> numbers;      // vertex number per cell, -1 for none
    int vertexCount = 0;
    int faceCount = 0;
    int rows = 0;
    int columns = 0;
    int countThreshold = 5;
};

// Builds the mesh from host copies of the grid (bumpA, bumpB, counts), the
// model's untransformed vertex positions and normals, and the row-major
// world-to-local transform T: positions become 1000 (H X T (p, 1)) with X
// mirroring x and H = Rx(90) Ry(-135) for PLY, Ry(45) for OBJ.
void buildHeadMesh(HeadMesh& mesh, const float* bumpA, const float* bumpB, const int* counts, const float* positions,
                   const float* normals, const float* worldToLocal, int scale, HeadMeshFormat format);

// False (after "ERROR: Could not open file: %s") when the file cannot be
// opened, and false when writing or closing it fails.
bool writePlyFile(const Path& path, const HeadMesh& mesh);
void writeObjText(std::string& out, const HeadMesh& mesh);

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
