#include "Tracking/Face/body/SphereLaunchers.h"

#include "Tracking/Face/body/SphereKernels.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/gpu/MappedResources.h"

#include <cstdio>

namespace trelvo {
namespace tracking {
namespace face {
namespace cuda {

using gpu::backend;
using gpu::Dim3;
using gpu::runKernel;

namespace {
float* d_pModelView = nullptr;
float* d_pSphereCentre = nullptr;
float* d_pLocalToWorld = nullptr;
float* d_pWorldToLocal = nullptr;

const Dim3 BLOCK_8x8 = {8, 8, 1};

}  // namespace

void allocModelConstants()
{
    if (!d_pModelView)
        d_pModelView = gpu::allocateDevice<float>(16 * sizeof(float), true);
    if (!d_pSphereCentre)
        d_pSphereCentre = gpu::allocateDevice<float>(3 * sizeof(float), true);
    if (!d_pLocalToWorld)
        d_pLocalToWorld = gpu::allocateDevice<float>(16 * sizeof(float), true);
    if (!d_pWorldToLocal)
        d_pWorldToLocal = gpu::allocateDevice<float>(16 * sizeof(float), true);
}

void freeModelConstants()
{
    gpu::releaseDevice(d_pModelView);
    gpu::releaseDevice(d_pSphereCentre);
    gpu::releaseDevice(d_pLocalToWorld);
    gpu::releaseDevice(d_pWorldToLocal);
}

void uploadModelView(const float* matrix)
{
    checkCudaError(backend().copy(d_pModelView, matrix, 16 * sizeof(float), gpu::HOST_TO_DEVICE));
}

void uploadSphereCentre(const float* point)
{
    checkCudaError(backend().copy(d_pSphereCentre, point, 3 * sizeof(float), gpu::HOST_TO_DEVICE));
}

void uploadSphereTransforms(const float* localToWorld, const float* worldToLocal)
{
    checkCudaError(backend().copy(d_pLocalToWorld, localToWorld, 16 * sizeof(float), gpu::HOST_TO_DEVICE));
    checkCudaError(backend().copy(d_pWorldToLocal, worldToLocal, 16 * sizeof(float), gpu::HOST_TO_DEVICE));
}

void downloadWorldToLocal(float* matrix)
{
    if (!matrix) {
        std::fputs("ERROR: Matrix passed to copy the World to Local transform is uninitialized\n", stdout);
        return;
    }
    checkCudaError(backend().copy(matrix, d_pWorldToLocal, 16 * sizeof(float), gpu::DEVICE_TO_HOST));
}

const float* sphereCentre() { return d_pSphereCentre; }

int launchCreateBumpMapForSph(float* frameVertices, float* frameAttributes, float* bumpA, float* bumpB, int* counts,
                              float radius, uint16_t h, uint16_t w, int s)
{
    runKernel(Dim3{gpu::blocksFor(h, 8), gpu::blocksFor(w, 8), 1}, BLOCK_8x8, 0,
              CreateBumpMapForSphKernel{frameVertices, frameAttributes, bumpA, bumpB, counts, radius, d_pWorldToLocal,
                                        d_pSphereCentre, h, w, s});
    return 0;
}

int launchVertexFromSphereBump(float* vertices, float* colourSetA, float* colourSetB, const float* bumpA,
                               const float* bumpB, const int* counts, int rows, int columns, int s)
{
    runKernel(Dim3{gpu::blocksFor(static_cast<unsigned>(rows), 8), gpu::blocksFor(static_cast<unsigned>(columns), 8), 1},
              BLOCK_8x8, 0,
              VertexFromSphereBumpKernel{vertices, colourSetA, colourSetB, bumpA, bumpB, counts, d_pLocalToWorld, rows,
                                         columns, s});
    return 0;
}

int launchUpdateBump(float* bumpA, float* bumpB, int* counts, const float* vertices, const float* normals,
                     const float* attributes, const float* maskAttributes, float radius, uint16_t h, uint16_t w,
                     int s, const ImageRegion& region)
{
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0,
              UpdateBumpKernel{bumpA, bumpB, counts, vertices, normals, attributes, maskAttributes, radius,
                               d_pModelView, d_pWorldToLocal, d_pSphereCentre, h, w, s, region.x, region.y});
    return 0;
}

int launchQuadTrim(float* vertices, uint32_t* indices, int rows, int columns, float threshold)
{
    runKernel(quadTiles(static_cast<unsigned>(columns), static_cast<unsigned>(rows)), Dim3{16, 16, 1}, 3468,
              QuadTrimKernel{indices, vertices, rows, columns, threshold});
    return 0;
}

int launchHeadDetector(float* vertices, float* attributes, float* depthMap, float radius, uint16_t h, uint16_t w,
                       const ImageRegion& region)
{
    runKernel(regionTiles(region, 32, 16), Dim3{32, 16, 1}, 6144,
              HeadDetectorKernel{vertices, attributes, depthMap, radius * radius, d_pSphereCentre, h, w, region.x,
                                 region.y});
    return 0;
}

int launchCalibrateSphere(const float* vertices, float* distances, int* count, int* keys)
{
    runKernel(Dim3{60, 80, 1}, BLOCK_8x8, 0,
              CalibrateSphereKernel{vertices, d_pSphereCentre, distances, count, keys, 0.2f, 480, 640});
    return 0;
}

}  // namespace cuda
}  // namespace face
}  // namespace tracking
}  // namespace trelvo
