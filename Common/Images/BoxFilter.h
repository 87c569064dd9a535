#ifndef TRELVO_COMMON_BOXFILTER_H
#define TRELVO_COMMON_BOXFILTER_H

// Mean filter of 8-bit single-channel images over a (2r+1) x (2r+1) window
// that shrinks at the borders (no extension, no wrapping); integer division.

#include "Common/Images/Image.h"

namespace trelvo {

// Both images 8-bit single-channel (ECF_GRAY8 or ECF_FLIR8) of the same size
// with pixels; false otherwise, leaving the destination untouched. The
// destination may be the source.
bool boxFilter(const graphics::const_Image& source, graphics::Image& destination, int radius);

// Rows addressed by each picture's own stride. false for null pointers,
// non-positive sizes, a negative radius or strides shorter than the width.
bool boxFilterGray8(const unsigned char* source, int sourceStride, unsigned char* destination,
                    int destinationStride, int width, int height, int radius);

}  // namespace trelvo

#endif
