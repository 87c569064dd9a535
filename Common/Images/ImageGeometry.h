#ifndef TRELVO_COMMON_IMAGEGEOMETRY_H
#define TRELVO_COMMON_IMAGEGEOMETRY_H

// Operations that change the geometry of a picture. Planar YUV images are
// processed plane by plane. None allocates the destination (scaleToFit
// returns a new image); unsupported formats, kinds or mismatched images
// leave the destination untouched.

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"

#include <trelvo/Config.h>

namespace trelvo {
namespace graphics {

// Reverses the row order in place; the origin flag stays.
TRELVO_API void flipRows(Image& image);
// flipRows, then inverts the origin flag.
TRELVO_API void flipVertically(Image& image);
// Reverses the pixel order of every row in place; the origin flag stays.
TRELVO_API void mirrorHorizontally(Image& image);
// destination (row c, column r) = source (row r, column c); the destination
// is height x width of the source in the same format.
TRELVO_API void transposeImage(const const_Image& source, Image& destination);
// Copies the part of the rectangle inside the source to the top-left of the
// destination (packed formats).
TRELVO_API void cropImage(const const_Image& source, Image& destination, const Rect& rect);
// destination (x, y) = source (n x, n y) (packed formats).
TRELVO_API void subsampleImage(const const_Image& source, Image& destination, int n);
// Every n-th byte of every n-th row of the source's first plane into an 8-bit
// destination; bottomUp takes the source rows from the last one upwards.
TRELVO_API void subsampleToGray(const const_Image& source, Image& destination, int n, bool bottomUp);
// Area-average resampling into the destination's size (same format).
TRELVO_API void resizeImage(const const_Image& source, Image& destination);
// Mode 3: area averaging when the destination is not larger than the source,
// else as mode 4; other modes warp with a scale matrix of that kind.
TRELVO_API void scaleImage(const const_Image& source, Image& destination, int mode);
// New image (owned by the caller) of the source's format and origin whose
// longer side is length; null for an empty source or a length below 1.
TRELVO_API Image* scaleToFit(const const_Image& source, int length, int mode);
// Projective resampling: kinds 1 and 2 nearest, 4 bilinear; pixels of 1, 3
// or 4 bytes. Unless mapsDestinationToSource, the matrix maps source to
// destination and is inverted first.
TRELVO_API void warpImage(Image& destination, const const_Image& source, const math::FMatrix& matrix,
                          bool mapsDestinationToSource, unsigned char background, int kind);

// Byte x of row y of a plane view.
inline unsigned char at(const vision::ImageU8& view, int x, int y)
{
    return view.data[static_cast<std::ptrdiff_t>(y) * view.stride + x];
}

}  // namespace graphics
}  // namespace trelvo

#endif
