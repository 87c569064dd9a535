#ifndef TRELVO_TRACKING_PLANAR_REFERENCEPATCHALIGNER_H
#define TRELVO_TRACKING_PLANAR_REFERENCEPATCHALIGNER_H

// Finds where a point of a planar reference image lies in the camera image,
// to a fraction of a pixel, near a tracked feature that was matched to it.
// Corners detected independently in the reference and in the camera image
// (on different pyramid levels and at different scales) are rarely the same
// physical point: the offset is up to a pixel of the coarser level. The
// aligner warps a 9 x 9 patch of the reference around the point into the
// camera's sampling on the feature's level (locally affine through the pose),
// searches it by zero-mean normalised cross-correlation within 2 pixels of
// the feature and fits a quadratic through the best score and its eight
// neighbours; a ridge (an edge) or a flat top gives no measurement.

#include <cstdint>
#include <memory>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Math/Matrix.h"

namespace trelvo {
namespace tracking {

class ReferencePatchAligner {
public:
    static constexpr int32_t kHalfPatch = 4;
    static constexpr int32_t kSearchRadius = 2;
    // Below this correlation the point is taken as not found.
    static constexpr float kMinCorrelation = 0.75f;

    ReferencePatchAligner();
    ~ReferencePatchAligner();
    ReferencePatchAligner(ReferencePatchAligner&&) noexcept;
    ReferencePatchAligner& operator=(ReferencePatchAligner&&) noexcept;

    // The 8-bit grey reference, its rows as the plane mapping reads them:
    // reference pixel (x, y) lies at (sx x + ox, sy y + oy, 0) on the plane.
    void setReference(const graphics::const_Image& grey, float sx, float sy, float ox, float oy);
    bool empty() const { return !pyramid; }

    // The plane point (X, Y, 0) against the camera pyramid; (x, y) the
    // level-0 position of a tracked feature of the given level. On success
    // (dx, dy) is the level-0 offset from (x, y) to where the point lies.
    // False when the patch leaves either image, the reference patch is flat,
    // the best correlation is below the minimum, on the search's edge or no
    // sharp peak.
    bool align(const graphics::ImagePyramid& image, const MobileCamera& camera, const math::FMatrix& pose, float X,
               float Y, float x, float y, int32_t level, float& dx, float& dy) const;

private:
    std::unique_ptr<graphics::ImagePyramid> pyramid;
    float sx = 1.f;
    float sy = 1.f;
    float ox = 0.f;
    float oy = 0.f;
};

}  // namespace tracking
}  // namespace trelvo

#endif
