#ifndef TRELVO_TRACKING_TRACKINGHELPERS_H
#define TRELVO_TRACKING_TRACKINGHELPERS_H

// Helpers shared by several sensors: reference images from configurations,
// image crops, depth-image reads and box outlines for debug drawing.

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/Types/VisualizationLines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo {
namespace xml {
class IXml;
}

namespace tracking {

// Largest embedded reference image accepted, in pixels.
constexpr int64_t MAX_EMBEDDED_REFERENCE_IMAGE_PIXELS = int64_t(64) * 1024 * 1024;

// The reference image described by the element at elementPath (its XPath
// followed by "/"): an image file named by the element's text (relative
// names resolved against basePath), loaded as RGB, or pixel data embedded as
// Base64 when the Type attribute is "base64Binary" (WidthPX, HeightPX,
// Format "bin" for 7 pixels per byte, BytesPerPixel 1 for grey, else RGB).
// A new image owned by the caller, or null.
graphics::Image* loadReferenceImageFromXml(xml::IXml& xml, const Path& basePath, const std::string& elementPath);

// Cuts the rectangle spanned by the two corners out of an 8-bit grey image.
// With blockSize > 0 each side is grown or shrunk to a multiple of it where
// the image allows. The corners come back normalised and clamped to the
// image (x1 <= x2, y1 <= y2). The crop is stored vertically flipped: its
// first row is source row y2. A new image owned by the caller, or null for
// another source format or a rectangle outside the image.
graphics::Image* cropImage(const graphics::const_Image& image, int& x1, int& y1, int& x2, int& y2, int blockSize);

// The 16-bit depth (ECF_D16) at a pixel, rows counted from the bottom; 0
// outside the image or without a measurement. coordinateMap (ECF_UV32, two
// floats per pixel, may be null) first maps the pixel into the depth image.
uint16_t getDepthValue(const graphics::const_Image& depthImage, int column, int row,
                       const graphics::const_Image* coordinateMap);

// Mean depth of the (2 radius + 1)^2 window (the centre counted twice); 0
// when a value is missing or the window spans more than 10 percent of depth.
uint16_t getMeanDepthInWindow(const graphics::const_Image& depthImage, int column, int row,
                              const graphics::const_Image* coordinateMap, int radius);

struct Segment3D {
    Vector3d start;
    Vector3d end;
};

struct Segment2D {
    float x1;
    float y1;
    float x2;
    float y2;
};

// The 12 edges of the box.
void boxToSegments(std::vector<Segment3D>& segments, const BoundingBox& box);

// Projects through A * B (3 or more rows, 4 columns: homogeneous 3D point to
// (u, v, w), w < 0 in front of the camera), clipping at the plane w = -1.
// False when the segment lies behind that plane.
bool projectAndClipSegment(const Segment3D& segment, const math::FMatrix& A, const math::FMatrix& B,
                           Segment2D& out);
void projectSegments(const std::vector<Segment3D>& segments3D, std::vector<Segment2D>& segments2D,
                     const math::FMatrix& A, const math::FMatrix& B);
void drawProjectedSegments(const std::vector<Segment3D>& segments3D, const math::FMatrix& A, const math::FMatrix& B,
                           VisualizationLines& lines, const Vector4d& colour);
// Line segments of six floats each (start, end) projected with K4 * pose and
// added to the debug lines in the colour.
void sampleLinePoints(const float* segments, int count, const math::FMatrix& K4, const math::FMatrix& pose,
                      VisualizationLines& lines, const Vector4d& colour);
void drawBoundingBox(const BoundingBox& box, const math::FMatrix& A, const math::FMatrix& B,
                     VisualizationLines& lines, const Vector4d& colour);

}  // namespace tracking
}  // namespace trelvo

#endif
