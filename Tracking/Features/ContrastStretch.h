#ifndef TRELVO_TRACKING_FEATURES_CONTRASTSTRETCH_H
#define TRELVO_TRACKING_FEATURES_CONTRASTSTRETCH_H

// Pictures taken in dim light span a few dozen grey levels, and corners of
// such contrast lie near the least FAST threshold the detector searches (5)
// while the sensor noise stays as it was. Before detection their grey levels
// are stretched linearly so that the range between the darkest and the
// brightest percent spans 0..255, then smoothed over 3 x 3 pixels, which
// takes the noise back down; the descriptors compare intensities and do not
// change under the stretch. Pictures of ordinary contrast are left alone.

#include <cstdint>

#include "Common/Images/Image.h"

namespace trelvo {
namespace tracking {

// Grey levels spanned by the middle 98 % of an 8-bit grey image's pixels
// (every second pixel of every second row; 0 for an empty image).
int32_t greySpread(const graphics::const_Image& image, int32_t* low = nullptr, int32_t* high = nullptr);

// Pictures whose spread is below this are stretched.
constexpr int32_t kLowContrastSpread = 96;

// When the 8-bit grey image's spread is below kLowContrastSpread (and above
// 0): out becomes the stretched and smoothed copy (same size and origin
// flag) and the result is true. Otherwise out is left as it is and the
// result is false.
bool normaliseDimPicture(const graphics::const_Image& image, graphics::Image& out);

}  // namespace tracking
}  // namespace trelvo

#endif
