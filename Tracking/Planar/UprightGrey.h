#ifndef TRELVO_TRACKING_PLANAR_UPRIGHTGREY_H
#define TRELVO_TRACKING_PLANAR_UPRIGHTGREY_H

// Feature and template tracking work in picture coordinates with y downwards
// from the top row. Grey images stored bottom-up are turned upright first.

#include "Common/Images/Image.h"

namespace trelvo {
namespace tracking {

// image itself when its origin is upper-left; otherwise its rows in reverse
// order in scratch (reallocated only when the size changes).
const graphics::Image& uprightGrey(const graphics::Image& image, graphics::Image& scratch);

}  // namespace tracking
}  // namespace trelvo

#endif
