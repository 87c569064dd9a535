#ifndef TRELVO_TRACKING_PLANAR_UPRIGHTGREY_H
#define TRELVO_TRACKING_PLANAR_UPRIGHTGREY_H

// Feature and template tracking work in picture coordinates with y downwards
// from the top row. Grey images stored bottom-up are turned upright first.

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include <trelvo/Vectors.h>

namespace trelvo {
namespace tracking {

// image itself when its origin is upper-left; otherwise its rows in reverse
// order in scratch (reallocated only when the size changes).
const graphics::Image& uprightGrey(const graphics::Image& image, graphics::Image& scratch);

// Gravity-oriented features on upright pictures. The extractor turns the
// gravity of the tracking frame (camera y up, rows counted from the bottom)
// into a direction in the picture, which upright features compare with the
// reference's fixed upright orientation (towards the top row): with the
// principal point's row counted from the top and gravity turned half about y
// it gives the direction away from the ground in the upright picture.
MobileCamera uprightFeatureCamera(const MobileCamera& camera);
Vector3d uprightFeatureGravity(const Vector3d& gravity);

}  // namespace tracking
}  // namespace trelvo

#endif
