/*
 * Builds the 6 x 6 system of one ICP iteration. MatchAndEstimateCovariance yields 27 products per
 * sampled pixel; they are summed per 8 x 8 block, then over the blocks, copied to the host and
 * unpacked into A and b. The same buffer layout is filled by the CUDA kernels or by a loop on the
 * host, depending on the backend. Constants and buffers are file-level state shared by all
 * callers, so allocICPBuffers and the uploads have to come before a launch, and launches must not
 * overlap.
 */
#include "Tracking/Face/icp/IcpLaunchers.h"

#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/icp/ICPPoseTracker.h"

#include <cstring>

namespace trelvo {
namespace tracking {
namespace cuda {

using face::gpu::backend;
using face::gpu::checkCudaError;
using face::gpu::Dim3;

#if defined(TRELVO_HAVE_CUDA)
face::gpu::Status cudaMatchAndEstimateCovariance(Dim3 grid, const MatchAndEstimateCovariance& kernel);
face::gpu::Status cudaReduction(const float* partialSums, float* sums, int blocks);
#endif

namespace {
// Copied by value into the kernel at launch; a later upload affects the next launch, not one
// already set up.
IcpConstants constants;
float* d_pPartialSums = nullptr;
float* d_pSums = nullptr;
float h_pSums[27];
// Counted in floats, like lastPartialFloats, not in bytes.
size_t partialCapacity = 0;
size_t lastPartialFloats = 0;

// Host counterpart of one 8 x 8 thread block. It writes only its own 27 slots, so the order in
// which blocks run does not alter the result.
struct MatchBlock {
    const MatchAndEstimateCovariance* kernel;
    unsigned gx;
    unsigned gy;
    static void run(unsigned bx, unsigned by, const void* self)
    {
        const MatchBlock& m = *static_cast<const MatchBlock*>(self);
        float sums[27] = {};
        float products[27];
        face::gpu::ThreadIndex t;
        t.block = Dim3{bx, by, 0};
        t.blockDim = Dim3{8, 8, 1};
        for (unsigned ty = 0; ty < 8; ++ty)
            for (unsigned tx = 0; tx < 8; ++tx) {
                t.thread = Dim3{tx, ty, 0};
                m.kernel->matchProcess(t, products);
                for (int k = 0; k < 27; ++k)
                    sums[k] += products[k];
            }
        const size_t blocks = static_cast<size_t>(m.gx) * m.gy;
        // One array of gx * gy floats per product, not 27 floats per block. On a 10 x 8 grid,
        // product 2 of block (3, 1) lands at 2 * 80 + 1 * 10 + 3 = 173; the reduction relies on
        // this layout.
        for (int k = 0; k < 27; ++k)
            m.kernel->partialSums[k * blocks + by * m.gx + bx] = sums[k];
    }
};
}  // namespace

// Frees the old buffers first, so calling it again resizes them. The block counts should be those
// of the finest step: 640 x 480 at step 1 needs 80 x 60 blocks, or 129600 floats.
void allocICPBuffers(unsigned blocksX, unsigned blocksY)
{
    freeICPBuffers();
    void* p = nullptr;
    partialCapacity = 27u * blocksX * blocksY;
    checkCudaError(backend().allocate(&p, partialCapacity * sizeof(float)));
    d_pPartialSums = static_cast<float*>(p);
    checkCudaError(backend().allocate(&p, 27 * sizeof(float)));
    d_pSums = static_cast<float*>(p);
    std::memset(h_pSums, 0, sizeof(h_pSums));
}

void freeICPBuffers()
{
    if (d_pPartialSums)
        backend().release(d_pPartialSums);
    if (d_pSums)
        backend().release(d_pSums);
    // Null pointers make a repeated call harmless, and zero capacity sends a later non-empty
    // launch into the capacity check.
    d_pPartialSums = nullptr;
    d_pSums = nullptr;
    partialCapacity = 0;
}

// The inverse is taken as given, not derived or checked. The kernel uses it to bring model points
// into the frame and the forward pose to take the matched frame points back, so both must describe
// the same pose.
void uploadICPPose(const float* R, const float* t, const float* Rinv, const float* tinv)
{
    std::memcpy(constants.Rcurr, R, sizeof(constants.Rcurr));
    std::memcpy(constants.Tcurr, t, sizeof(constants.Tcurr));
    std::memcpy(constants.RcurrInv, Rinv, sizeof(constants.RcurrInv));
    std::memcpy(constants.TcurrInv, tinv, sizeof(constants.TcurrInv));
}

void uploadICPIntrinsics(const ICPParameters& p)
{
    constants.intrinsics[0] = p.fx;
    constants.intrinsics[1] = p.fy;
    constants.intrinsics[2] = p.cx;
    constants.intrinsics[3] = p.cy;
}

// Has to run at least once: until then the thresholds are zero and the kernel's strict comparisons
// reject each pair. uploadICPIntrinsics alone leaves them unchanged.
void uploadICPConstants(const ICPParameters& p)
{
    uploadICPIntrinsics(p);
    constants.thresholds[0] = p.distanceThreshold;
    constants.thresholds[1] = p.angleThreshold;
}

const IcpConstants& icpConstants() { return constants; }

// Step must not be zero. A width of 100 at step 3 gives 33 samples and 5 blocks, that is 40
// threads; the surplus threads are dropped by the kernel only where they leave the image.
Dim3 icpGrid(const face::ImageRegion& region, int step)
{
    const unsigned w = static_cast<uint16_t>(region.width / step);
    const unsigned h = static_cast<uint16_t>(region.height / step);
    return Dim3{face::gpu::blocksFor(w, 8), face::gpu::blocksFor(h, 8), 1};
}

// Reads the sums in the order matchProcess writes them: row 0 takes sums 0 to 5 and b[0] sum 6,
// row 1 starts at 7 with A11 and ends with b[1] at 12. A change to either order needs the other
// changed too.
void unpackIcpSums(const float* sums, float* A, float* b)
{
    int k = 0;
    for (int i = 0; i < 6; ++i) {
        for (int j = i; j < 6; ++j) {
            A[i * 6 + j] = sums[k];
            A[j * 6 + i] = sums[k];
            ++k;
        }
        b[i] = sums[k++];
    }
}

int launchMatchAndEstimateCovariance(const float* frameVertices, const float* frameNormals, const float* modelVertices,
                                     const float* modelNormals, float* A, float* b, uint16_t rows, uint16_t columns,
                                     int step, const face::ImageRegion& region)
{
    const Dim3 grid = icpGrid(region, step);
    const size_t blocks = static_cast<size_t>(grid.x) * grid.y;
    // A region larger than the image would need more blocks than were reserved.
    if (27 * blocks > partialCapacity)
        checkCudaError(1);
    // Remembered so that downloadPartialSums cannot read beyond what this launch produced.
    lastPartialFloats = 27 * blocks;
    checkCudaError(backend().fill(d_pPartialSums, 0, 27 * blocks * sizeof(float)));
    MatchAndEstimateCovariance kernel{frameVertices, frameNormals, modelVertices, modelNormals, d_pPartialSums,
                                      rows, columns, step, region.x, region.y, constants};
    checkCudaError(backend().fill(d_pSums, 0, 27 * sizeof(float)));
#if defined(TRELVO_HAVE_CUDA)
    if (backend().isCuda()) {
        checkCudaError(cudaMatchAndEstimateCovariance(grid, kernel));
        // The reduction reads what the first kernel writes, so that kernel must have finished.
        checkCudaError(backend().synchronize());
        checkCudaError(cudaReduction(d_pPartialSums, d_pSums, static_cast<int>(blocks)));
        checkCudaError(backend().synchronize());
    } else
#endif
    {
        checkCudaError(backend().beforeLaunch());
        MatchBlock m{&kernel, grid.x, grid.y};
        face::gpu::forEachBlock(grid, &MatchBlock::run, &m);
        checkCudaError(backend().synchronize());
        checkCudaError(backend().beforeLaunch());
        for (int k = 0; k < 27; ++k) {
            float sum = 0.0f;
            for (size_t i = 0; i < blocks; ++i)
                sum += d_pPartialSums[k * blocks + i];
            d_pSums[k] = sum;
        }
        checkCudaError(backend().synchronize());
    }
    checkCudaError(backend().copy(h_pSums, d_pSums, 27 * sizeof(float), face::gpu::DEVICE_TO_HOST));
    unpackIcpSums(h_pSums, A, b);
    return 0;
}

void downloadPartialSums(float* destination, size_t floats)
{
    if (floats > lastPartialFloats)
        floats = lastPartialFloats;
    checkCudaError(backend().copy(destination, d_pPartialSums, floats * sizeof(float), face::gpu::DEVICE_TO_HOST));
}

}  // namespace cuda
}  // namespace tracking
}  // namespace trelvo
