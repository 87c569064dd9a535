#ifndef TRELVO_TRACKING_CALIBRATION_SIMILARITYTRANSFORM_H
#define TRELVO_TRACKING_CALIBRATION_SIMILARITYTRANSFORM_H

namespace trelvo {
namespace tracking {

// The rotation (nine floats, row-major), translation and, with withScale,
// the scale that map the n points a (3 n floats) onto b in the least-squares
// sense: b_i ~ scale R a_i + t (Umeyama; the rotation is proper). Without
// scale, scale is 1. Returns 0; -1 (outputs untouched) for fewer than three
// points, -2 when a scale is asked for points a that all coincide.
int estimateSimilarityTransform(int n, const float* a, const float* b, float* rotation, float* translation,
                                float* scale, bool withScale);

}  // namespace tracking
}  // namespace trelvo

#endif
