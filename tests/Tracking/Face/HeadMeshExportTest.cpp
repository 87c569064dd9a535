// The head mesh texts: which cells and quads make the mesh, the numbering
// (PLY from 0, OBJ from 1), the exact headers, and a failed file write.
#include "Tracking/Face/body/HeadMeshExport.h"

#include "Common/Files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking::face;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The grid has 180 rows of 360 columns. A cell is found at row * K + column, and at three times
// that in the arrays with three floats per cell.
const int K = 360;
const int N = 180 * 360;

// A grid with a few seen cells; positions are the cell's (column, row, 0) in
// millimetres before the transform, T the identity.
struct Grid {
    std::vector<float> bumpA = std::vector<float>(3 * N, 0.0f);
    std::vector<float> bumpB = std::vector<float>(3 * N, 0.0f);
    std::vector<int> counts = std::vector<int>(N, 0);
    std::vector<float> positions = std::vector<float>(3 * N, 0.0f);
    std::vector<float> normals = std::vector<float>(3 * N, 0.0f);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Gives one cell all it needs to become a vertex, provided the count is high enough. The
    // colours carry fractions to tell truncation from rounding, and column and row are divided by
    // 1000 because the export multiplies by 1000.
    void see(int row, int column, int count, float radius = 0.1f)
    {
        const int i = row * K + column;
        counts[i] = count;
        bumpA[3 * i] = radius;
        bumpB[3 * i] = 200.7f;
        bumpB[3 * i + 1] = 100.2f;
        bumpB[3 * i + 2] = 50.9f;
        positions[3 * i] = column / 1000.0f;
        positions[3 * i + 1] = row / 1000.0f;
        normals[3 * i + 2] = 1.0f;
    }
    HeadMesh mesh(HeadMeshFormat format)
    {
        HeadMesh m;
        buildHeadMesh(m, bumpA.data(), bumpB.data(), counts.data(), positions.data(), normals.data(), identity, 1,
                      format);
        return m;
    }
};

std::string objText(HeadMesh mesh)
{
    std::string text;
    writeObjText(text, mesh);
    return text;
}

TEST(HeadMeshExport, EmptyModelHasOnlyTheHeaders)
{
    Grid g;
    g.see(5, 5, 5);  // seen five times: not yet a vertex
    const HeadMesh mesh = g.mesh(HEAD_MESH_OBJ);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(objText(mesh),
              "# OBJ\n# File created by trelvoSDK\n# number of vertices 0\n# number of faces 0\n# end of file info\n"
              "\n# Normal Definition\n\n# Face Definition\n");

    const Path path = common::getTempDirectory().joinUTF8("h55-empty.ply");
    ASSERT_TRUE(writePlyFile(path, g.mesh(HEAD_MESH_PLY)));
    std::ifstream in(path.asUTF8());
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(),
              "ply\nformat ascii 1.0\ncomment File created by morvadel.exe\nelement vertex 0\n"
              "property float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
              "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
              "property uchar alpha\nelement face 0\nproperty list uchar int vertex_indices\nend_header\n");
    std::remove(path.asUTF8());
}

TEST(HeadMeshExport, QuadsOfSeenNearbyCellsNumberedFromZeroOrOne)
{
    Grid g;
    // A 2 x 2 patch at rows 10-11, columns 20-21, and a single seen cell.
    for (int r = 10; r <= 11; ++r)
        for (int c = 20; c <= 21; ++c)
            g.see(r, c, 6);
    g.see(50, 50, 9);
    const HeadMesh obj = g.mesh(HEAD_MESH_OBJ);
    // The lone cell at (50, 50) becomes the fifth vertex but has no seen neighbours to form a quad
    // with, so the two faces come from the patch alone.
    EXPECT_EQ(obj.vertexCount, 5);
    EXPECT_EQ(obj.faceCount, 2);
    const std::string text = objText(obj);
    // OBJ: Ry(45) X; cell (10, 20) at (0.02, 0.01, 0) becomes 1000 * (-0.02 cos45, 0.01, 0.02 sin45).
    EXPECT_NE(text.find("# number of vertices 5\n# number of faces 2\n"), std::string::npos);
    EXPECT_NE(text.find("v -14.1421 10 14.1421\n"), std::string::npos) << text.substr(0, 300);
    // The normal stays (0, 0, 1): the 45 degree turn is applied to positions only, as a turned
    // normal would have x and z of about 0.7071 in size.
    EXPECT_NE(text.find("vn 0 0 1\n"), std::string::npos);
    // Vertices are numbered row by row: 1 and 2 in row 10, 3 and 4 in row 11. The two triangles
    // share the diagonal from 1 to 4, the one whose length QuadRules tests.
    EXPECT_NE(text.find("# Face Definition\nf 1 2 4\nf 1 4 3\n"), std::string::npos) << text;

    const Path path = common::getTempDirectory().joinUTF8("h55-patch.ply");
    ASSERT_TRUE(writePlyFile(path, g.mesh(HEAD_MESH_PLY)));
    std::ifstream in(path.asUTF8());
    std::stringstream all;
    all << in.rdbuf();
    const std::string ply = all.str();
    EXPECT_NE(ply.find("element vertex 5\n"), std::string::npos);
    EXPECT_NE(ply.find("element face 2\n"), std::string::npos);
    // 200.7, 100.2 and 50.9 become 200, 100 and 50; rounding would give 201 and 51.
    EXPECT_NE(ply.find(" 0 0 1 200 100 50 255\n"), std::string::npos) << "colours truncated";
    EXPECT_NE(ply.find("end_header\n"), std::string::npos);
    // The last 16 characters are two face lines of 8 each: the OBJ triangles with every index one
    // lower, and nothing after them.
    EXPECT_EQ(ply.substr(ply.size() - 16), "3 0 1 3\n3 0 3 2\n");
    std::remove(path.asUTF8());
}

TEST(HeadMeshExport, QuadRules)
{
    struct Case {
        const char* what;
        int row, column;     // top-left corner of a 2 x 2 patch
        int count;           // of every corner
        float diagonal;      // bumpA radius of the far corner minus the others', / 60000 scale
        int faces;
    };
    // The limit lies between 0.0099 and 0.0101 after the division by 60000, so a radius difference
    // of 594 keeps the quad and one of 606 drops it. The last case has good counts and distances
    // and is left out for its position alone.
    const Case cases[] = {
        {"all seen 6 times, close", 30, 30, 6, 0.0f, 2},
        {"count 5 is too few", 30, 30, 5, 0.0f, 0},
        {"diagonal 0.0101 after the division is too long", 30, 30, 6, 0.0101f * 60000.0f, 0},
        {"diagonal 0.0099 is kept", 30, 30, 6, 0.0099f * 60000.0f, 2},
        {"the quad at row 0, column 0 is never written", 0, 0, 6, 0.0f, 0},
    };
    for (const Case& c : cases) {
        Grid g;
        for (int r = c.row; r <= c.row + 1; ++r)
            for (int col = c.column; col <= c.column + 1; ++col)
                g.see(r, col, c.count, 1.0f);
        // Only the bottom-right corner moves, which stretches the diagonal while the top and left
        // edges keep their length.
        g.bumpA[3 * ((c.row + 1) * K + c.column + 1)] += c.diagonal;
        EXPECT_EQ(g.mesh(HEAD_MESH_PLY).faceCount, c.faces) << c.what;
        EXPECT_EQ(g.mesh(HEAD_MESH_OBJ).faceCount, c.faces) << c.what;
    }
}

TEST(HeadMeshExport, UnwritableFileFailsWithItsMessage)
{
    Grid g;
    CaptureStderr();
    EXPECT_FALSE(writePlyFile(Path::fromUTF8("/nonexistent-folder-h55/head1.ply"), g.mesh(HEAD_MESH_PLY)));
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Could not open file: /nonexistent-folder-h55/head1.ply\n");
    // A full device: the file opens but the write fails.
    std::ifstream probe("/dev/full");
    // On Linux /dev/full opens normally but reports no space left on writing, so the result has to
    // depend on the writes and not just on the open. The 50 x 50 patch gives 2500 vertices and
    // 4802 faces, far more text than a usual stream buffer holds. Where the device is absent the
    // check is skipped.
    if (probe.good()) {
        for (int r = 10; r < 60; ++r)
            for (int c = 10; c < 60; ++c)
                g.see(r, c, 8);
        EXPECT_FALSE(writePlyFile(Path::fromUTF8("/dev/full"), g.mesh(HEAD_MESH_PLY)));
    }
}

}  // namespace
