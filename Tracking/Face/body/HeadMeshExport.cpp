/*
 * Turns host copies of the sphere grid into a triangle mesh and writes it as PLY or OBJ text.
 * buildHeadMesh has to run first: it picks the quads, numbers the cells that become vertices and
 * transforms their positions. The writers then walk the cells in the same order, so the order of
 * the vertex lines agrees with the numbers, and writeFaces turns cell indices into those numbers.
 * The format given to buildHeadMesh fixes both the first vertex number and the rotation, so a mesh
 * must go to the writer of the format it was built for.
 */
#include "Tracking/Face/body/HeadMeshExport.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <Eigen/Geometry>

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

// Euclidean distance of two cells after dividing their stored values by 60000. Triples that differ
// only in the first value, 6000 against 6300, become 0.1 and 0.105 and are 0.005 apart.
float bumpDistance(const float* bumpA, uint32_t a, uint32_t b)
{
    const float dx = bumpA[3 * a] / 60000.0f - bumpA[3 * b] / 60000.0f;
    const float dy = bumpA[3 * a + 1] / 60000.0f - bumpA[3 * b + 1] / 60000.0f;
    const float dz = bumpA[3 * a + 2] / 60000.0f - bumpA[3 * b + 2] / 60000.0f;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Pure rotation widened to 4x4 so that it can be multiplied with the world-to-local transform. In
// the PLY product the turn about y acts on a point first, then the turn about x.
Eigen::Matrix4f headRotation(HeadMeshFormat format)
{
    const float d = static_cast<float>(M_PI) / 180.0f;
    Eigen::Matrix3f h;
    if (format == HEAD_MESH_PLY)
        h = Eigen::AngleAxisf(90.0f * d, Eigen::Vector3f::UnitX()).toRotationMatrix() *
            Eigen::AngleAxisf(-135.0f * d, Eigen::Vector3f::UnitY()).toRotationMatrix();
    else
        h = Eigen::AngleAxisf(45.0f * d, Eigen::Vector3f::UnitY()).toRotationMatrix();
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m.topLeftCorner<3, 3>() = h;
    return m;
}

// Splits each quad along its a-e diagonal into (a, b, e) and (a, e, d), which keeps the same
// winding in both triangles. A zero corner marks a quad as left out; this test must stay the same
// as the one behind faceCount, or the PLY header would announce a wrong number of faces.
void writeFaces(std::ostream& out, const HeadMesh& mesh, const char* prefix)
{
    for (size_t q = 0; q + 3 < mesh.quads.size(); q += 4) {
        const uint32_t a = mesh.quads[q], b = mesh.quads[q + 1], e = mesh.quads[q + 2], d = mesh.quads[q + 3];
        if (!a || !b || !e || !d)
            continue;
        out << prefix << mesh.numbers[a] << ' ' << mesh.numbers[b] << ' ' << mesh.numbers[e] << '\n';
        out << prefix << mesh.numbers[a] << ' ' << mesh.numbers[e] << ' ' << mesh.numbers[d] << '\n';
    }
}

}  // namespace

void buildHeadMesh(HeadMesh& mesh, const float* bumpA, const float* bumpB, const int* counts, const float* positions,
                   const float* normals, const float* worldToLocal, int scale, HeadMeshFormat format)
{
    const int R = 180 * scale;
    const int K = 360 * scale;
    const size_t N = static_cast<size_t>(R) * K;
    mesh.rows = R;
    mesh.columns = K;
    mesh.counts.assign(counts, counts + N);
    mesh.colours.assign(bumpB, bumpB + 3 * N);
    mesh.normals.assign(normals, normals + 3 * N);
    mesh.positions.assign(3 * N, 0.0f);
    // One quad per pair of neighbouring rows and columns, without joining the last column to the
    // first. Scale 1 gives 179 * 359 = 64261 quads.
    mesh.quads.assign(4 * static_cast<size_t>(R - 1) * (K - 1), 0u);
    mesh.numbers.assign(N, -1);

    for (int r = 0; r + 1 < R; ++r)
        for (int c = 0; c + 1 < K; ++c) {
            // a and b are neighbours in row r, d and e lie below them. With K = 360, r = 1 and c =
            // 2 they are 362, 363, 722 and 723.
            const uint32_t a = static_cast<uint32_t>(r * K + c), b = a + 1;
            const uint32_t d = static_cast<uint32_t>((r + 1) * K + c), e = d + 1;
            const uint32_t corners[4] = {a, b, d, e};
            bool seen = true;
            // The limit of 6 goes with the default countThreshold of 5: each corner of a kept quad
            // then has a vertex number. A higher countThreshold alone would let faces refer to
            // cells numbered -1.
            for (uint32_t k : corners)
                if (counts[k] < 6)
                    seen = false;
            if (!seen)
                continue;
            // Four sides and both diagonals, so a quad that is stretched in just one direction is
            // dropped too.
            const float pairs[6] = {bumpDistance(bumpA, a, b), bumpDistance(bumpA, a, e), bumpDistance(bumpA, a, d),
                                    bumpDistance(bumpA, b, e), bumpDistance(bumpA, b, d), bumpDistance(bumpA, e, d)};
            float longest = 0.0f;
            for (float p : pairs)
                longest = p > longest ? p : longest;
            if (longest > 0.01f)
                continue;
            // The slot follows from the quad's grid place, with K - 1 quads per row, so skipped
            // quads keep their zeros. The corners are stored in the order a, b, e, d, which runs
            // round the outline as writeFaces expects.
            uint32_t* slot = &mesh.quads[4 * (static_cast<size_t>(r) * (K - 1) + c)];
            slot[0] = a;
            slot[1] = b;
            slot[2] = e;
            slot[3] = d;
        }

    // OBJ counts vertices from 1, PLY from 0. Numbers rise without gaps in cell order.
    int next = format == HEAD_MESH_OBJ ? 1 : 0;
    mesh.vertexCount = 0;
    for (size_t i = 0; i < N; ++i)
        if (counts[i] > mesh.countThreshold) {
            mesh.numbers[i] = next++;
            ++mesh.vertexCount;
        }
    int quads = 0;
    for (size_t q = 0; q < mesh.quads.size(); q += 4)
        if (mesh.quads[q] && mesh.quads[q + 1] && mesh.quads[q + 2] && mesh.quads[q + 3])
            ++quads;
    mesh.faceCount = 2 * quads;

    Eigen::Matrix4f T;
    // Copied element by element because the input is row-major while Eigen stores its matrices
    // column-major by default.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            T(r, c) = worldToLocal[r * 4 + c];
    const Eigen::Matrix4f X = Eigen::Vector4f(-1, 1, 1, 1).asDiagonal();
    const Eigen::Matrix4f M = headRotation(format) * X * T;
    for (size_t i = 0; i < N; ++i) {
        if (mesh.numbers[i] < 0)
            continue;
        // The fourth coordinate of 1 lets the translation in T take effect. Cells without a number
        // keep the zero position set above.
        const Eigen::Vector4f p(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], 1.0f);
        const Eigen::Vector4f q = M * p;
        for (int k = 0; k < 3; ++k)
            mesh.positions[3 * i + k] = 1000.0f * q(k);
    }
}

bool writePlyFile(const Path& path, const HeadMesh& mesh)
{
    std::ofstream file;
    common::openOutputFileStream(file, path, std::ios::out);
    if (!file.is_open() || !file) {
        logError("Could not open file: %s", path.asUTF8() ? path.asUTF8() : "");
        return false;
    }
    // The classic locale keeps the decimal point a '.' and leaves out digit grouping whatever the
    // global locale is; it must be set before the first number is written.
    file.imbue(std::locale::classic());
    file << "ply\n"
         << "format ascii 1.0\n"
         << "comment File created by morvadel.exe\n"
         << "element vertex " << mesh.vertexCount << '\n'
         << "property float x\nproperty float y\nproperty float z\n"
         << "property float nx\nproperty float ny\nproperty float nz\n"
         << "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
         << "element face " << mesh.faceCount << '\n'
         << "property list uchar int vertex_indices\n"
         << "end_header\n";
    for (size_t i = 0; i < mesh.numbers.size(); ++i) {
        if (mesh.numbers[i] < 0)
            continue;
        const float* p = &mesh.positions[3 * i];
        const float* n = &mesh.normals[3 * i];
        const float* c = &mesh.colours[3 * i];
        // The cast prints colours as whole numbers, as the uchar properties demand, and cuts off
        // fractions: 127.9 becomes 127.
        file << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << n[0] << ' ' << n[1] << ' ' << n[2] << ' '
             << static_cast<int>(c[0]) << ' ' << static_cast<int>(c[1]) << ' ' << static_cast<int>(c[2]) << " 255\n";
    }
    // The leading 3 is the length of each index list.
    writeFaces(file, mesh, "3 ");
    // Closing flushes the buffered text, so fail() is asked only afterwards to catch a late write
    // error as well.
    file.close();
    return !file.fail();
}

// Replaces the former content of out. The face lines need numbers that start at 1, hence a mesh
// built with HEAD_MESH_OBJ.
void writeObjText(std::string& out, const HeadMesh& mesh)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "# OBJ\n"
         << "# File created by trelvoSDK\n"
         << "# number of vertices " << mesh.vertexCount << '\n'
         << "# number of faces " << mesh.faceCount << '\n'
         << "# end of file info\n";
    for (size_t i = 0; i < mesh.numbers.size(); ++i)
        if (mesh.numbers[i] >= 0)
            text << "v " << mesh.positions[3 * i] << ' ' << mesh.positions[3 * i + 1] << ' '
                 << mesh.positions[3 * i + 2] << '\n';
    text << "\n# Normal Definition\n";
    for (size_t i = 0; i < mesh.numbers.size(); ++i)
        if (mesh.numbers[i] >= 0)
            text << "vn " << mesh.normals[3 * i] << ' ' << mesh.normals[3 * i + 1] << ' ' << mesh.normals[3 * i + 2]
                 << '\n';
    text << "\n# Face Definition\n";
    writeFaces(text, mesh, "f ");
    out = text.str();
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
