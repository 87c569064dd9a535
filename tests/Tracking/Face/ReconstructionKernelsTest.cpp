// The reconstruction kernels on the CPU back-end, on small hand-made maps:
// depth limits of the filter and back-projection, normals, quad trimming,
// read-back of rendered texels, the fusion rules, head selection, the sphere
// cells, and the ICP partial sums and their unpacking.
#include "Tracking/Face/body/SphereKernels.h"
#include "Tracking/Face/body/SphereLaunchers.h"
#include "Tracking/Face/frame/FrameKernels.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/icp/ICPPoseTracker.h"
#include "Tracking/Face/icp/IcpLaunchers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace trelvo::tracking::face;
namespace icp = trelvo::tracking::cuda;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const int W = 640;
const int H = 480;
const ImageRegion ALL = {0, 0, W, H};

struct Maps {
    std::vector<float> vertices = std::vector<float>(W * H * 3, 0.0f);
    std::vector<float> normals = std::vector<float>(W * H * 3, 0.0f);
    std::vector<float> attributes = std::vector<float>(W * H * 4, 0.0f);
    std::vector<float> depth = std::vector<float>(W * H, 0.0f);
    float* v(int x, int y) { return &vertices[3 * (y * W + x)]; }
    float* n(int x, int y) { return &normals[3 * (y * W + x)]; }
    float* a(int x, int y) { return &attributes[4 * (y * W + x)]; }
};

void setDefaultIntrinsics()
{
    const float hz[4] = {525.0f, 319.5f, 525.0f, 239.5f};
    const float gl[2] = {1.640625f, 2.1875f};
    cuda::uploadIntrinsics(hz);
    cuda::uploadGLIntrinsics(gl);
}

TEST(ReconstructionKernels, DepthOutsideTheWorkingRangeIsDropped)
{
    setDefaultIntrinsics();
    struct Case {
        uint16_t raw;
        bool kept;
    };
    for (const Case c : {Case{399, false}, Case{400, true}, Case{2500, true}, Case{2501, false}}) {
        std::vector<uint16_t> raw(W * H, c.raw), filtered(W * H, 1);
        const ImageRegion head = {200, 100, 64, 48};
        cuda::launchBilateralFilter(raw.data(), filtered.data(), W, H, head);
        EXPECT_EQ(filtered[120 * W + 220], c.kept ? c.raw : 0) << c.raw;
        EXPECT_EQ(filtered[10 * W + 10], 0) << "outside the region";

        Maps m;
        std::vector<uint8_t> rgb(W * H * 3, 128);
        cuda::launchMapData2VBO(rgb.data(), filtered.data(), m.depth.data(), m.vertices.data(), m.attributes.data(), H,
                                W, head);
        const float* v = m.v(220, 120);
        if (c.kept) {
            const float z = -c.raw / 1000.0f;
            EXPECT_FLOAT_EQ(v[0], (220 - 319.5f) * z / 525.0f);
            EXPECT_FLOAT_EQ(v[1], (120 - 239.5f) * z / 525.0f);
            EXPECT_FLOAT_EQ(v[2], z);
            EXPECT_FLOAT_EQ(m.a(220, 120)[0], 0.5f);
            EXPECT_FLOAT_EQ(m.a(220, 120)[3], -z / 3.0f);
        } else {
            EXPECT_EQ(v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f, true) << c.raw;
        }
    }
}

TEST(ReconstructionKernels, FilterSmoothsASmallStepAndKeepsAnEdge)
{
    std::vector<uint16_t> raw(W * H, 1000), filtered(W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 320; x < W; ++x)
            raw[y * W + x] = 1600;  // 60 cm step: range weight exp(-200) is nothing
    raw[100 * W + 100] = 1010;
    cuda::launchBilateralFilter(raw.data(), filtered.data(), W, H, ALL);
    EXPECT_EQ(filtered[240 * W + 318], 1000);
    EXPECT_EQ(filtered[240 * W + 321], 1600);
    // A 1 cm spike is smoothed into its neighbourhood.
    EXPECT_GE(filtered[100 * W + 100], 1000);
    EXPECT_LT(filtered[100 * W + 100], 1003);
}

TEST(ReconstructionKernels, NormalsNeedOneValidNeighbourPair)
{
    Maps m;
    const int x = 100, y = 100;
    auto put = [&](int px, int py, float vx, float vy, float vz) {
        m.v(px, py)[0] = vx;
        m.v(px, py)[1] = vy;
        m.v(px, py)[2] = vz;
    };
    put(x, y, 0, 0, -1);
    const ImageRegion r = {90, 90, 20, 20};
    cuda::launchNormal(m.normals.data(), m.vertices.data(), H, W, r, true);
    EXPECT_EQ(m.n(x, y)[0] == 0 && m.n(x, y)[1] == 0 && m.n(x, y)[2] == 0, true) << "no neighbours";

    // Right and upper neighbours of a plane facing the camera (x left, y up in
    // the read-back order is not needed: the cross product's sign is).
    put(x + 1, y, -0.002f, 0, -1);
    put(x, y - 1, 0, 0.002f, -1);
    cuda::launchNormal(m.normals.data(), m.vertices.data(), H, W, r, true);
    const float n[3] = {m.n(x, y)[0], m.n(x, y)[1], m.n(x, y)[2]};
    EXPECT_NEAR(std::fabs(n[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(n[0], 0.0f, 1e-5f);
    cuda::launchNormal(m.normals.data(), m.vertices.data(), H, W, r, false);
    EXPECT_NEAR(m.n(x, y)[2], -n[2], 1e-6f) << "flip negates";
    // Border pixels have none.
    put(0, 5, 0, 0, -1);
    put(1, 5, 0.002f, 0, -1);
    cuda::launchNormal(m.normals.data(), m.vertices.data(), H, W, ALL, true);
    EXPECT_EQ(m.n(0, 5)[2], 0.0f);
}

TEST(ReconstructionKernels, QuadsWithFarCornersAreTrimmed)
{
    struct Case {
        float offset;  // of corner (x + 1, y + 1) along z, metres
        bool kept;
    };
    for (const Case c : {Case{0.0, true}, Case{0.0199f, true}, Case{0.021f, false}}) {
        std::vector<float> v(W * H * 3, 0.0f);
        std::vector<uint32_t> idx(4 * (W - 1) * (H - 1), 99);
        const int x = 50, y = 60;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                float* p = &v[3 * ((y + dy) * W + x + dx)];
                p[0] = 0.001f * dx;
                p[1] = 0.001f * dy;
                p[2] = -1.0f - (dx && dy ? c.offset : 0.0f);
            }
        const ImageRegion r = {48, 58, 8, 8};
        cuda::launchQuadTrimFrame(v.data(), idx.data(), H, W, 0.02f, r);
        const uint32_t* q = &idx[4 * (y * (W - 1) + x)];
        const uint32_t i00 = y * W + x;
        if (c.kept) {
            EXPECT_EQ(q[0], i00);
            EXPECT_EQ(q[1], i00 + 1);
            EXPECT_EQ(q[2], i00 + W + 1);
            EXPECT_EQ(q[3], i00 + W);
        } else {
            EXPECT_EQ(q[0] | q[1] | q[2] | q[3], 0u) << c.offset;
        }
        // A quad with an empty corner is trimmed; one outside the region keeps its slot.
        const uint32_t* left = &idx[4 * (y * (W - 1) + x - 1)];
        EXPECT_EQ(left[0] | left[1] | left[2] | left[3], 0u);
        EXPECT_EQ(idx[0], 99u);

        // The sphere grid winds the other way.
        std::vector<uint32_t> grid(4 * (W - 1) * (H - 1), 99);
        cuda::launchQuadTrim(v.data(), grid.data(), H, W, 0.02f);
        const uint32_t* g = &grid[4 * (y * (W - 1) + x)];
        if (c.kept) {
            EXPECT_EQ(g[0], i00 + W);
            EXPECT_EQ(g[1], i00 + W + 1);
            EXPECT_EQ(g[2], i00 + 1);
            EXPECT_EQ(g[3], i00);
        }
        EXPECT_EQ(grid[0], 0u);
    }
}

TEST(ReconstructionKernels, RenderedTexelsReadBackAsPointsOrEmpty)
{
    setDefaultIntrinsics();
    std::vector<float> texels(W * H * 4, 0.0f);
    auto texel = [&](int x, int y, float r, float g, float b, float a) {
        float* t = &texels[4 * (y * W + x)];
        t[0] = r;
        t[1] = g;
        t[2] = b;
        t[3] = a;
    };
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            texel(x, y, 0, 0, 0, 0.5f);  // the cleared background
    texel(10, 10, 0, 0, 0, 0.9f);
    texel(400, 300, 0.2f, 0.4f, 0.6f, 0.3f);
    Maps m;
    m.v(10, 10)[2] = -5.0f;
    const gpu::TextureView view = {texels.data(), 0, W, H};
    cuda::ReadKernel k{m.depth.data(), m.vertices.data(), m.attributes.data(), H, W, 0, 0, view, {1.640625f, 2.1875f}};
    ASSERT_EQ(gpu::launchKernel(cuda::regionTiles(ALL, 8, 8), gpu::Dim3{8, 8, 1}, 0, k), 0);
    EXPECT_EQ(m.v(10, 10)[2], 0.0f);
    EXPECT_EQ(m.depth[100 * W + 100], 0.0f);
    EXPECT_FLOAT_EQ(m.depth[300 * W + 400], 0.9f);
    EXPECT_NEAR(m.v(400, 300)[0], (400 - 319.5f) / 525.0f * 0.9f, 1e-6f);
    EXPECT_NEAR(m.v(400, 300)[1], (300 - 239.5f) / 525.0f * 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ(m.v(400, 300)[2], -0.9f);
    EXPECT_FLOAT_EQ(m.a(400, 300)[1], 0.4f);

    // The mask read decodes a world position and the weight.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Maps mask;
    cuda::ReadVtxMaskKernel km{identity, mask.depth.data(), mask.vertices.data(), mask.attributes.data(), H, W, 0, 0,
                               view};
    ASSERT_EQ(gpu::launchKernel(cuda::regionTiles(ALL, 8, 8), gpu::Dim3{8, 8, 1}, 0, km), 0);
    EXPECT_NEAR(mask.v(400, 300)[0], 20 * 0.2f - 10, 1e-5f);
    EXPECT_NEAR(mask.v(400, 300)[2], 20 * 0.6f - 10, 1e-5f);
    EXPECT_NEAR(mask.depth[300 * W + 400], -(20 * 0.6f - 10), 1e-5f);
    EXPECT_FLOAT_EQ(mask.a(400, 300)[0], 0.3f);
    EXPECT_FLOAT_EQ(mask.a(400, 300)[3], 1.0f);
}

TEST(ReconstructionKernels, MergeRules)
{
    struct Case {
        const char* what;
        float md, fd, mw;  // model depth, frame depth, stored weight
        float depth;       // expected model depth afterwards
        float weight;      // expected stored weight afterwards
    };
    const float wf104 = std::fmin(1.0f, 2.0f / (1.04f * 1.04f));
    const float k = 1.0f - 0.04f;
    const Case cases[] = {
        {"no model yet: the frame replaces it", 0.05f, 1.0f, 10, 1.0f, 1.0f},
        {"frame more than 5 cm in front replaces it", 1.0f, 0.9f, 10, 0.9f, 1.0f},
        {"within 5 cm: weighted average", 1.0f, 1.04f, 10, (1.04f * wf104 * k + 10 * 1.0f) / (wf104 * k + 10),
         10 + wf104},
        {"behind: kept", 1.0f, 1.06f, 10, 1.0f, 10},
        {"weight stays at most 2048", 1.0f, 1.0f, 2048, 1.0f, 2048},
        {"no frame depth in front of the model clears it", 1.0f, 0.0f, 10, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> md(W * H, 0.0f), fd(W * H, 0.0f), ma(W * H * 4, 0.0f), fa(W * H * 4, 0.0f),
            mask(W * H * 4, 0.0f);
        const int i = 200 * W + 300;
        md[i] = c.md;
        fd[i] = c.fd;
        mask[4 * i] = c.mw / 2048.0f;
        ma[4 * i] = 0.25f;
        fa[4 * i] = 0.75f;
        const ImageRegion r = {290, 190, 32, 16};
        cuda::launchMergeDepth(md.data(), ma.data(), fd.data(), fa.data(), mask.data(), H, W, r);
        EXPECT_NEAR(md[i], c.depth, 1e-5f) << c.what;
        EXPECT_NEAR(mask[4 * i] * 2048.0f, c.weight, 1e-3f) << c.what;
        EXPECT_LE(mask[4 * i], 1.0f) << c.what;
    }
}

TEST(ReconstructionKernels, HeadSelectionKeepsThePointOnTheSphere)
{
    cuda::allocModelConstants();
    const float centre[3] = {0.0f, 0.0f, -1.0f};
    cuda::uploadSphereCentre(centre);
    Maps m;
    auto put = [&](int x, float vx, float vy, float vz) {
        float* v = m.v(x, 10);
        v[0] = vx;
        v[1] = vy;
        v[2] = vz;
        m.a(x, 10)[0] = 1.0f;
        m.depth[10 * W + x] = -vz;
    };
    put(10, 0.0f, 0.0f, -0.875f);    // 0.125 from the centre: exactly on the radius
    put(11, 0.0f, 0.126f, -1.0f);    // outside
    put(12, 0.05f, 0.0f, -1.0f);     // inside
    cuda::launchHeadDetector(m.vertices.data(), m.attributes.data(), m.depth.data(), 0.125f, H, W, ALL);
    EXPECT_FLOAT_EQ(m.v(10, 10)[2], -0.875f);
    EXPECT_EQ(m.v(11, 10)[1], 0.0f);
    EXPECT_EQ(m.a(11, 10)[0], 0.0f);
    EXPECT_EQ(m.depth[10 * W + 11], 0.0f);
    EXPECT_FLOAT_EQ(m.v(12, 10)[0], 0.05f);
}

TEST(ReconstructionKernels, SphereCellsRoundTripAndKeepOneSamplePerCell)
{
    cuda::allocModelConstants();
    const int s = 1;
    const float centre[3] = {0.01f, -0.02f, -0.8f};
    cuda::uploadSphereCentre(centre);
    // Sphere frame: translation to the centre, rotated 45 degrees about y.
    const float c = std::sqrt(0.5f);
    const float l2w[16] = {c, 0, -c, centre[0], 0, 1, 0, centre[1], c, 0, c, centre[2], 0, 0, 0, 1};
    float w2l[16] = {c, 0, c, 0, 0, 1, 0, 0, -c, 0, c, 0, 0, 0, 0, 1};
    for (int r = 0; r < 3; ++r)
        w2l[4 * r + 3] = -(w2l[4 * r] * centre[0] + w2l[4 * r + 1] * centre[1] + w2l[4 * r + 2] * centre[2]);
    cuda::uploadSphereTransforms(l2w, w2l);

    Maps frame;
    auto put = [&](int i, float dx, float dy, float dz, float red) {
        float* v = &frame.vertices[3 * i];
        v[0] = centre[0] + dx;
        v[1] = centre[1] + dy;
        v[2] = centre[2] + dz;
        frame.attributes[4 * i] = red;
    };
    put(1000, 0.02f, 0.05f, 0.08f, 0.5f);
    put(1001, 0.0201f, 0.05f, 0.08f, 0.25f);  // same cell
    put(2000, -0.03f, -0.04f, 0.07f, 0.75f);
    put(3000, 0.0f, 0.0f, 0.3f, 1.0f);  // beyond the radius: cleared
    const size_t N = 64800;
    std::vector<float> bumpA(3 * N, 0.0f), bumpB(3 * N, 0.0f);
    std::vector<int> counts(N, 0);
    cuda::launchCreateBumpMapForSph(frame.vertices.data(), frame.attributes.data(), bumpA.data(), bumpB.data(),
                                    counts.data(), 0.14f, H, W, s);
    int cells = 0;
    for (int n : counts)
        cells += n;
    EXPECT_EQ(cells, 2) << "two cells, one of them hit twice";
    EXPECT_EQ(frame.vertices[3 * 3000 + 2], 0.0f);

    std::vector<float> vertices(3 * N), setA(4 * N), setB(4 * N);
    cuda::launchVertexFromSphereBump(vertices.data(), setA.data(), setB.data(), bumpA.data(), bumpB.data(),
                                     counts.data(), 180 * s, 360 * s, s);
    int matched = 0;
    for (size_t i = 0; i < N; ++i) {
        if (!counts[i])
            continue;
        const float* v = &vertices[3 * i];
        for (int p : {1000, 1001, 2000}) {
            const float* q = &frame.vertices[3 * p];
            if (std::fabs(v[0] - q[0]) < 1e-5f && std::fabs(v[1] - q[1]) < 1e-5f && std::fabs(v[2] - q[2]) < 1e-5f) {
                ++matched;
                EXPECT_NEAR(setA[4 * i] * 255.0f, frame.attributes[4 * p] * 255.0f, 1e-3f);
                EXPECT_FLOAT_EQ(setA[4 * i + 3], 1.0f);
                EXPECT_NEAR(setB[4 * i], (v[0] + 10.0f) / 20.0f, 1e-6f);
                EXPECT_NEAR(setB[4 * i + 3], 1.0f / 2048.0f, 1e-9f);
            }
        }
    }
    EXPECT_EQ(matched, 2) << "each stored cell gives back its sample";
}

TEST(IcpSums, PartialSumsSitAtTheirBlockAndUnpackSymmetric)
{
    float sums[27];
    for (int k = 0; k < 27; ++k)
        sums[k] = static_cast<float>(k);
    float A[36], b[6];
    icp::unpackIcpSums(sums, A, b);
    EXPECT_EQ(A[0], 0.0f);
    EXPECT_EQ(A[5], 5.0f);
    EXPECT_EQ(b[0], 6.0f);
    EXPECT_EQ(A[1 * 6 + 1], 7.0f);
    EXPECT_EQ(b[5], 26.0f);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(A[i * 6 + j], A[j * 6 + i]);

    // Model and frame: one plane 1 m in front; only the pixels of block (2, 1)
    // (step 4: columns 64 .. 92, rows 32 .. 60) have model normals.
    icp::allocICPBuffers(80, 60);
    icp::uploadICPConstants(icp::ICPParameters());
    const float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t[3] = {0, 0, 0};
    icp::uploadICPPose(R, t, R, t);
    Maps model, frame;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (Maps* m : {&model, &frame}) {
                float* v = m->v(x, y);
                v[0] = (x - 319.5f) / 525.0f;
                v[1] = (y - 239.5f) / 525.0f;
                v[2] = -1.0f;
                m->n(x, y)[2] = 1.0f;
            }
            if (!(x >= 64 && x < 96 && y >= 32 && y < 64))
                model.n(x, y)[2] = 0.0f;
        }
    const ImageRegion region = {0, 0, 100, 60};
    icp::launchMatchAndEstimateCovariance(frame.vertices.data(), frame.normals.data(), model.vertices.data(),
                                          model.normals.data(), A, b, H, W, 4, region);
    std::vector<float> partial(27 * 8);
    icp::downloadPartialSums(partial.data(), partial.size());
    for (int k = 0; k < 27; ++k)
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                const float value = partial[8 * k + 4 * by + bx];
                if (bx != 2 || by != 1) {
                    EXPECT_EQ(value, 0.0f) << k << " " << bx << " " << by;
                }
            }
    // n = (0, 0, 1): J = (s x n, n) has J[5] = 1 for each of the 64 kept pairs.
    EXPECT_FLOAT_EQ(partial[8 * 26 + 4 + 2], 0.0f) << "residual zero on the plane";
    EXPECT_FLOAT_EQ(partial[8 * 25 + 4 + 2], 64.0f) << "J5 * J5";
    EXPECT_FLOAT_EQ(A[35], 64.0f);
    icp::freeICPBuffers();
}

TEST(ModelConstants, WorldToLocalWithoutDestinationOnlyPrints)
{
    cuda::allocModelConstants();
    const float l2w[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const float w2l[16] = {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1};
    cuda::uploadSphereTransforms(l2w, w2l);
    CaptureStdout();
    cuda::downloadWorldToLocal(nullptr);
    EXPECT_EQ(GetCapturedStdout(), "ERROR: Matrix passed to copy the World to Local transform is uninitialized\n");
    float back[16] = {};
    cuda::downloadWorldToLocal(back);
    EXPECT_EQ(std::memcmp(back, w2l, sizeof(back)), 0);
}

TEST(IcpSolve, DeterminantBoundsStallsAndConvergence)
{
    const icp::ICPParameters p;
    struct Case {
        const char* what;
        float diagonal;  // A = diagonal * I (det = diagonal^6)
        float b;         // every component
        bool ok;
    };
    const Case cases[] = {
        {"|det| 2e-15 passes (b = 0 converges at once)", std::pow(2e-15f, 1.0f / 6.0f), 0.0f, true},
        {"|det| 5e-16 fails", std::pow(5e-16f, 1.0f / 6.0f), 0.0f, false},
        {"a constant determinant stalls the coarsest level while the pose moves", 1.0f, 1e-3f, false},
        {"zero increment: every level converges", 1.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        std::vector<int> steps;
        icp::IcpSystem system = [&](const float*, const float*, int step, float* A, float* b) {
            steps.push_back(step);
            for (int i = 0; i < 36; ++i)
                A[i] = (i % 7 == 0) ? c.diagonal : 0.0f;
            for (int i = 0; i < 6; ++i)
                b[i] = c.b;
        };
        float R[9] = {0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f};
        float t[3] = {0.1f, -0.2f, -0.7f};
        float R0[9], t0[3];
        std::memcpy(R0, R, sizeof(R));
        std::memcpy(t0, t, sizeof(t));
        EXPECT_EQ(icp::icpSolve(system, R, t, p), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(std::memcmp(R, R0, sizeof(R)), 0) << c.what << ": pose bit for bit";
            EXPECT_EQ(std::memcmp(t, t0, sizeof(t)), 0) << c.what;
        }
        if (c.ok && c.b == 0.0f) {
            EXPECT_EQ(steps, (std::vector<int>{4, 2, 1})) << c.what << ": one iteration per level";
        }
    }

    // A level without iterations runs nothing and cannot stall.
    icp::ICPParameters none = p;
    none.iterations[0] = none.iterations[1] = none.iterations[2] = 0;
    int calls = 0;
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t[3] = {0, 0, 0};
    EXPECT_TRUE(icp::icpSolve([&](const float*, const float*, int, float*, float*) { ++calls; }, R, t, none));
    EXPECT_EQ(calls, 0);

    // A small known increment: the solved pose is that rotation and translation.
    float R1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t1[3] = {0, 0, 0};
    int n = 0;
    icp::ICPParameters one = p;
    one.iterations[0] = one.iterations[1] = 0;
    one.iterations[2] = 1;
    EXPECT_TRUE(icp::icpSolve(
        [&](const float*, const float*, int, float* A, float* b) {
            ++n;
            for (int i = 0; i < 36; ++i)
                A[i] = (i % 7 == 0) ? 2.0f : 0.0f;
            const float x[6] = {0, 0, 0.1f, 0.01f, 0.02f, 0.03f};
            for (int i = 0; i < 6; ++i)
                b[i] = 2.0f * x[i];
        },
        R1, t1, one));
    EXPECT_EQ(n, 1);
    EXPECT_NEAR(R1[0], std::cos(0.1f), 1e-6f);
    EXPECT_NEAR(R1[1], std::sin(0.1f), 1e-6f) << "column-major: element (1, 0)";
    EXPECT_NEAR(t1[2], 0.03f, 1e-7f);
}

}  // namespace
