#ifndef TRELVO_TRACKING_FEATURES_HOMOGRAPHY_H
#define TRELVO_TRACKING_FEATURES_HOMOGRAPHY_H

// Planar homographies (nine floats, row-major) and the conversions between a
// reference image's pixels and its metric size. A homography maps (x, y) to
// ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w), w = h6 x + h7 y + h8.
// Point sets are (x, y) float pairs.

#include <cstdint>

#include <trelvo/Vectors.h>

namespace trelvo {
namespace tracking {

// dst ~ H src from n pairs: exactly four use the closed form, any other count
// least squares. mode is reserved (0).
bool computeHomography(const float* src, const float* dst, int32_t n, float* H, int32_t mode = 0);
// Closed form for four pairs; false when a reciprocal or an entry is NaN.
// The result is not normalised.
bool computeHomographyFourPoints(const float* src, const float* dst, float* H);
// Right singular vector of the smallest singular value of the 2n x 9 system,
// unscaled and without coordinate normalisation. Always true.
bool computeHomographyLeastSquares(const float* src, const float* dst, int32_t n, float* H);

void applyHomography(float x, float y, float* outX, float* outY, const float* H);
// Scales by 1 / h8 and sets h8 to exactly 1.
void normalizeHomography(float* H);

// ((w - 1) / 2, (h - 1) / 2).
Vector2d imageCenter(float width, float height);
Vector2d pixelsPerUnit(float widthPixels, float heightPixels, float metricWidth, float metricHeight);
Vector2d unitsPerPixel(float widthPixels, float heightPixels, float metricWidth, float metricHeight);
// Metric position of pixel (0, 0) with the image centre as the origin.
Vector2d metricOrigin(float widthPixels, float heightPixels, float metricWidth, float metricHeight);

}  // namespace tracking
}  // namespace trelvo

#endif
