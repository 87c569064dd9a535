#include "Tracking/Face/frame/FrameLaunchers.h"

#include "Tracking/Face/frame/FrameKernels.h"

#include <cstring>

namespace trelvo {
namespace tracking {
namespace face {
namespace cuda {

using gpu::backend;
using gpu::Dim3;
using gpu::runKernel;

namespace {
float KINECT_HZ_INTRINSICS[4] = {0, 0, 0, 0};
float KINECT_GL_INTRINSICS[2] = {0, 0};
float* d_pMapTransform = nullptr;

const Dim3 BLOCK_8x8 = {8, 8, 1};
const Dim3 BLOCK_32x16 = {32, 16, 1};
const Dim3 BLOCK_16x16 = {16, 16, 1};

// Binds the mapped texture for one kernel and releases it afterwards, also
// when the kernel fails.
class BoundTexture {
public:
    explicit BoundTexture(gpu::GraphicsResource* resource) : view()
    {
        checkCudaError(backend().bindTexture(view, resource));
        bound = true;
    }
    ~BoundTexture()
    {
        if (bound)
            backend().releaseTexture(view);
    }
    void release()
    {
        bound = false;
        checkCudaError(backend().releaseTexture(view));
    }
    gpu::TextureView view;

private:
    bool bound = false;
};
}  // namespace

void uploadIntrinsics(const float* values) { std::memcpy(KINECT_HZ_INTRINSICS, values, sizeof(KINECT_HZ_INTRINSICS)); }
void uploadGLIntrinsics(const float* values) { std::memcpy(KINECT_GL_INTRINSICS, values, sizeof(KINECT_GL_INTRINSICS)); }
const float* intrinsics() { return KINECT_HZ_INTRINSICS; }
const float* glIntrinsics() { return KINECT_GL_INTRINSICS; }

void allocMapTransform()
{
    if (d_pMapTransform)
        return;
    void* p = nullptr;
    checkCudaError(backend().allocate(&p, 16 * sizeof(float)));
    d_pMapTransform = static_cast<float*>(p);
}

void freeMapTransform()
{
    if (d_pMapTransform)
        backend().release(d_pMapTransform);
    d_pMapTransform = nullptr;
}

void uploadMapTransform(const float* matrix)
{
    checkCudaError(backend().copy(d_pMapTransform, matrix, 16 * sizeof(float), gpu::HOST_TO_DEVICE));
}

const float* mapTransform() { return d_pMapTransform; }

int launchBilateralFilter(const uint16_t* src, uint16_t* dst, uint16_t width, uint16_t height, const ImageRegion& region)
{
    checkCudaError(backend().fill(dst, 0, static_cast<size_t>(width) * height * sizeof(uint16_t)));
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 16 * 16 * sizeof(uint16_t),
              BilateralFilterKernel{src, dst, width, height, 0.00055555557f, 0.08f, region.x, region.y});
    return 0;
}

int launchMapData2VBO(const uint8_t* rgb, const uint16_t* depth, float* depthMap, float* vertices, float* attributes,
                      uint16_t h, uint16_t w, const ImageRegion& region)
{
    MapData2VBOKernel k{rgb, depth, depthMap, vertices, attributes, h, w, region.x, region.y, {}};
    std::memcpy(k.intrinsics, KINECT_HZ_INTRINSICS, sizeof(k.intrinsics));
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0, k);
    return 0;
}

int launchNormal(float* normals, const float* vertices, uint16_t h, uint16_t w, const ImageRegion& region, bool flag)
{
    runKernel(regionTiles(region, 32, 16), BLOCK_32x16, 7344,
              NormalKernel{normals, vertices, h, w, flag, region.x, region.y});
    return 0;
}

int launchRead(float* depthMap, float* vertices, float* attributes, float* normals, gpu::GraphicsResource* texture,
               uint16_t h, uint16_t w, const ImageRegion& region)
{
    BoundTexture tex(texture);
    const size_t n = static_cast<size_t>(w) * h;
    checkCudaError(backend().fill(depthMap, 0, n * sizeof(float)));
    checkCudaError(backend().fill(vertices, 0, n * 3 * sizeof(float)));
    ReadKernel k{depthMap, vertices, attributes, h, w, region.x, region.y, tex.view, {}};
    std::memcpy(k.glIntrinsics, KINECT_GL_INTRINSICS, sizeof(k.glIntrinsics));
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0, k);
    launchNormal(normals, vertices, h, w, region, true);
    tex.release();
    return 0;
}

int launchReadVtxMask(float* depthMap, float* vertices, float* attributes, float* normals,
                      gpu::GraphicsResource* texture, uint16_t h, uint16_t w, const ImageRegion& region)
{
    BoundTexture tex(texture);
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0,
              ReadVtxMaskKernel{d_pMapTransform, depthMap, vertices, attributes, h, w, region.x, region.y, tex.view});
    launchNormal(normals, vertices, h, w, region, true);
    tex.release();
    return 0;
}

int launchTransformVertexMap(float* vertices, float* attributes, uint16_t h, uint16_t w, const ImageRegion& region)
{
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0,
              TransformVertexMapKernel{d_pMapTransform, vertices, attributes, h, w, region.x, region.y});
    return 0;
}

int launchTransformVertexNormalMap(float* vertices, float* attributes, float* normals, uint16_t h, uint16_t w,
                                   const ImageRegion& region)
{
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0,
              TransformVertexNormalMapKernel{d_pMapTransform, vertices, attributes, normals, h, w, region.x, region.y});
    return 0;
}

int launchQuadTrimFrame(float* vertices, uint32_t* indices, uint16_t h, uint16_t w, float threshold,
                        const ImageRegion& region)
{
    runKernel(quadTiles(region.width, region.height), BLOCK_16x16, 3468,
              QuadTrimFrameKernel{indices, vertices, h, w, threshold, region.x, region.y});
    return 0;
}

int launchMergeDepth(float* modelDepth, float* modelAttributes, const float* frameDepth, const float* frameAttributes,
                     float* maskAttributes, uint16_t h, uint16_t w, const ImageRegion& region)
{
    runKernel(regionTiles(region, 32, 16), BLOCK_32x16, 8192,
              MergeDepthKernel{modelDepth, modelAttributes, frameDepth, frameAttributes, maskAttributes, h, w, region.x,
                               region.y});
    return 0;
}

int launchInitMask(float* maskAttributes, const float* depthMap, uint16_t h, uint16_t w)
{
    runKernel(Dim3{gpu::blocksFor(w, 8), gpu::blocksFor(h, 8), 1}, BLOCK_8x8, 0,
              InitMaskKernel{maskAttributes, depthMap, h, w});
    return 0;
}

int launchVertexMapGL(float* vertices, const float* depthMap, uint16_t h, uint16_t w, const ImageRegion& region)
{
    VertexMapGLKernel k{depthMap, vertices, h, w, region.x, region.y, {}};
    std::memcpy(k.glIntrinsics, KINECT_GL_INTRINSICS, sizeof(k.glIntrinsics));
    runKernel(regionTiles(region, 8, 8), BLOCK_8x8, 0, k);
    return 0;
}

int copyTextureToBuffer(float* dst, gpu::GraphicsResource* texture, uint16_t h, uint16_t w)
{
    checkCudaError(backend().copyImageToDevice(dst, texture, static_cast<size_t>(w) * h * 16));
    checkCudaError(backend().synchronize());
    return 0;
}

}  // namespace cuda
}  // namespace face
}  // namespace tracking
}  // namespace trelvo
