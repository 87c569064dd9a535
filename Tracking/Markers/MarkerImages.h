#ifndef TRELVO_TRACKING_MARKERS_MARKERIMAGES_H
#define TRELVO_TRACKING_MARKERS_MARKERIMAGES_H

// The two per-pass images of square-marker detection: a fixed-threshold
// binarisation (1 bright, 0 dark) and the boundary pixels of its dark regions.

#include "Common/Images/Image.h"

namespace trelvo {
namespace graphics {

// dst (same size as src) = 1 where threshold < source byte, else 0. Reads
// ECF_GRAY8 and the first byte of ECF_RGB8 / ECF_BGR8 pixels; any other
// format, or a destination of another size, is left untouched. reverseRows
// reads the source from its last row up and inverts the origin flag.
void thresholdImage(const const_Image& src, Image& dst, unsigned char threshold, bool reverseRows);

// dst = 255 for a dark pixel with a bright 4-neighbour, else 0; the outermost
// rows and columns are 0. dst takes the binary image's origin flag.
void markBoundaryPixels(const const_Image& binary, Image& dst);

}  // namespace graphics
}  // namespace trelvo

#endif
