#ifndef TRELVO_TRACKING_FACE_ICP_ICPLAUNCHERS_H
#define TRELVO_TRACKING_FACE_ICP_ICPLAUNCHERS_H

// Host side of the ICP kernels: constants, the partial-sum buffers and the
// launcher that returns the 6 x 6 system of one iteration.

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/Face/icp/IcpKernels.h"

namespace trelvo {
namespace tracking {
namespace cuda {

struct ICPParameters;

void allocICPBuffers(unsigned blocksX, unsigned blocksY);
void freeICPBuffers();
void uploadICPPose(const float* R, const float* t, const float* Rinv, const float* tinv);
void uploadICPIntrinsics(const ICPParameters& parameters);
void uploadICPConstants(const ICPParameters& parameters);
const IcpConstants& icpConstants();

// Grid of one iteration: ceil((width / step) / 8) x ceil((height / step) / 8).
face::gpu::Dim3 icpGrid(const face::ImageRegion& region, int step);
// 27 sums (A00 .. A05 b0, A11 .. A15 b1, ..., A55 b5) into A (6 x 6, row-major,
// symmetric) and b.
void unpackIcpSums(const float* sums, float* A, float* b);

int launchMatchAndEstimateCovariance(const float* frameVertices, const float* frameNormals, const float* modelVertices,
                                     const float* modelNormals, float* A, float* b, uint16_t rows, uint16_t columns,
                                     int step, const face::ImageRegion& region);
// The per-block sums of the last launch (27 arrays of gx * gy floats), host copy.
void downloadPartialSums(float* destination, size_t floats);

}  // namespace cuda
}  // namespace tracking
}  // namespace trelvo

#endif
