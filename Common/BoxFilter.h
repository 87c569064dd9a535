#ifndef TRELVO_COMMON_BOXFILTER_H
#define TRELVO_COMMON_BOXFILTER_H

// Mean filter of 8-bit single-channel images over a (2r+1) x (2r+1) window
// that shrinks at the borders (no extension, no wrapping); integer division.

namespace trelvo {

// Rows addressed by each picture's own stride. false for null pointers,
// non-positive sizes, a negative radius or strides shorter than the width.
bool boxFilterGray8(const unsigned char* source, int sourceStride, unsigned char* destination,
                    int destinationStride, int width, int height, int radius);

}  // namespace trelvo

#endif
