#ifndef TRELVO_TRACKING_FACE_BODY_SPHERELAUNCHERS_H
#define TRELVO_TRACKING_FACE_BODY_SPHERELAUNCHERS_H

// Host launchers of the sphere-and-bump kernels and the model's module-wide
// device matrices: the model view (column-major), the sphere centre and the
// sphere's local-to-world and world-to-local transforms (row-major).

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/Face/gpu/GpuRuntime.h"

#include <cstdint>

namespace trelvo {
namespace tracking {
namespace face {
namespace cuda {

void allocModelConstants();
void freeModelConstants();
void uploadModelView(const float* matrix);
void uploadSphereCentre(const float* point);
void uploadSphereTransforms(const float* localToWorld, const float* worldToLocal);
// Without a destination: prints its message and copies nothing.
void downloadWorldToLocal(float* matrix);
const float* sphereCentre();

int launchCreateBumpMapForSph(float* frameVertices, float* frameAttributes, float* bumpA, float* bumpB, int* counts,
                              float radius, uint16_t h, uint16_t w, int s);
int launchVertexFromSphereBump(float* vertices, float* colourSetA, float* colourSetB, const float* bumpA,
                               const float* bumpB, const int* counts, int rows, int columns, int s);
int launchUpdateBump(float* bumpA, float* bumpB, int* counts, const float* vertices, const float* normals,
                     const float* attributes, const float* maskAttributes, float radius, uint16_t h, uint16_t w,
                     int s, const ImageRegion& region);
int launchQuadTrim(float* vertices, uint32_t* indices, int rows, int columns, float threshold);
// Squares the radius it is given.
int launchHeadDetector(float* vertices, float* attributes, float* depthMap, float radius, uint16_t h, uint16_t w,
                       const ImageRegion& region);
int launchCalibrateSphere(const float* vertices, float* distances, int* count, int* keys);

}  // namespace cuda
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
