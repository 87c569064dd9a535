#ifndef TRELVO_TRACKING_FACE_FRAME_FRAMELAUNCHERS_H
#define TRELVO_TRACKING_FACE_FRAME_FRAMELAUNCHERS_H

// Host launchers of the depth-map kernels and the module's constants. Every
// launcher waits for the device and applies the error policy (checkCudaError);
// it returns 0. h and w are 480 and 640.

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/Face/gpu/GpuRuntime.h"

#include <cstdint>

namespace trelvo {
namespace tracking {
namespace face {
namespace cuda {

using gpu::checkCudaError;

// fx, cx, fy, cy of the depth image, and P00, P11 of the OpenGL projection.
void uploadIntrinsics(const float* values);
void uploadGLIntrinsics(const float* values);
const float* intrinsics();
const float* glIntrinsics();

// The module's 4 x 4 map transform (column-major).
void allocMapTransform();
void freeMapTransform();
void uploadMapTransform(const float* matrix);
const float* mapTransform();

int launchBilateralFilter(const uint16_t* src, uint16_t* dst, uint16_t width, uint16_t height, const ImageRegion& region);
int launchMapData2VBO(const uint8_t* rgb, const uint16_t* depth, float* depthMap, float* vertices, float* attributes,
                      uint16_t h, uint16_t w, const ImageRegion& region);
int launchNormal(float* normals, const float* vertices, uint16_t h, uint16_t w, const ImageRegion& region, bool flag);
int launchRead(float* depthMap, float* vertices, float* attributes, float* normals, gpu::GraphicsResource* texture,
               uint16_t h, uint16_t w, const ImageRegion& region);
int launchReadVtxMask(float* depthMap, float* vertices, float* attributes, float* normals,
                      gpu::GraphicsResource* texture, uint16_t h, uint16_t w, const ImageRegion& region);
int launchTransformVertexMap(float* vertices, float* attributes, uint16_t h, uint16_t w, const ImageRegion& region);
int launchTransformVertexNormalMap(float* vertices, float* attributes, float* normals, uint16_t h, uint16_t w,
                                   const ImageRegion& region);
int launchQuadTrimFrame(float* vertices, uint32_t* indices, uint16_t h, uint16_t w, float threshold,
                        const ImageRegion& region);
int launchMergeDepth(float* modelDepth, float* modelAttributes, const float* frameDepth, const float* frameAttributes,
                     float* maskAttributes, uint16_t h, uint16_t w, const ImageRegion& region);
int launchInitMask(float* maskAttributes, const float* depthMap, uint16_t h, uint16_t w);
int launchVertexMapGL(float* vertices, const float* depthMap, uint16_t h, uint16_t w, const ImageRegion& region);
// The whole mapped texture (w x h texels of 16 bytes) into dst.
int copyTextureToBuffer(float* dst, gpu::GraphicsResource* texture, uint16_t h, uint16_t w);

// Region tiles b x c: ceil(width / b) x ceil(height / c) blocks.
inline gpu::Dim3 regionTiles(const ImageRegion& region, unsigned b, unsigned c)
{
    return gpu::Dim3{gpu::blocksFor(region.width, b), gpu::blocksFor(region.height, c), 1};
}
inline gpu::Dim3 quadTiles(unsigned extentX, unsigned extentY)
{
    return gpu::Dim3{gpu::quadTilesFor(extentX), gpu::quadTilesFor(extentY), 1};
}

}  // namespace cuda
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
