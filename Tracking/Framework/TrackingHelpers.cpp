/*
 * Loads reference images from configuration XML, cuts crops out of grey images, reads depth pixels
 * and draws 3D segments as debug lines. Reference images come either from a file or from Base64
 * data inside the XML. Depth averaging is built on single getDepthValue reads, so it shares their
 * bounds checks and their use of 0 for no value. The drawing functions end in
 * drawProjectedSegments, which projects each segment through two matrices, drops those that cannot
 * be clipped and adds the rest as lines. Nothing here keeps state between calls.
 */
#include "Tracking/Framework/TrackingHelpers.h"

#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

namespace trelvo {
namespace tracking {

namespace {

// Base64 text without its line breaks and blanks, padded to whole quads.
std::string compactBase64(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            out.push_back(c);
    }
    // Only remainders 2 and 3 can be completed: "QQ" becomes "QQ==" and "QUJ" becomes "QUJ=". A
    // remainder of 1 is no valid Base64 length and is passed on as it is.
    while (out.size() % 4 == 2 || out.size() % 4 == 3)
        out.push_back('=');
    return out;
}

graphics::Image* loadImageFile(const std::string& elementText, const Path& basePath)
{
    std::string name = elementText;
    common::trim(name);
    Path path = Path::fromUTF8(name.c_str());
    if (!path.isAbsolutePath())
        path = basePath.joinUTF8(name.c_str());
    graphics::Image* image = ImageIO::loadImage(path, common::ECF_R8G8B8);
    if (!image)
        logError("Could not read image '%s' ('%s')", elementText.c_str(), path.asUTF8());
    return image;
}

graphics::Image* decodeEmbeddedImage(xml::IXml& xml, const std::string& elementPath, const std::string& text)
{
    const int width = xml.getInt(elementPath, "@WidthPX");
    const int height = xml.getInt(elementPath, "@HeightPX");
    const std::string format = xml.getString(elementPath, "@Format");
    const int bytesPerPixelAttribute = xml.getInt(elementPath, "@BytesPerPixel");

    // The product is formed in 64 bits because two positive ints can exceed the int range: 65536 x
    // 65536 is 4294967296. The check comes before decoding and allocation, so an oversized image
    // costs neither.
    const int64_t pixels = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (width <= 0 || height <= 0 || pixels > MAX_EMBEDDED_REFERENCE_IMAGE_PIXELS) {
        logError("Invalid size of embedded reference image: %i x %i", width, height);
        return nullptr;
    }

    // Format "bin" wins over @BytesPerPixel: packed bits are expanded to one grey byte per pixel.
    // Without it, every @BytesPerPixel other than 1 is taken as three-byte colour.
    const bool packedBits = format == "bin";
    const bool grey = packedBits || bytesPerPixelAttribute == 1;
    const int bytesPerPixel = grey ? 1 : 3;

    std::string data;
    if (!common::base64Decode(compactBase64(text), data)) {
        logError("Could not decode embedded reference image");
        return nullptr;
    }

    graphics::Image* image =
        new (std::nothrow) graphics::Image(width, height, grey ? common::ECF_GRAY : common::ECF_R8G8B8);
    if (!image || !image->getData()) {
        logError("Could not allocate embedded reference image of %i x %i pixels", width, height);
        delete image;
        return nullptr;
    }
    // The data may be shorter than the image; pixels it does not cover keep the 0 from this fill.
    // Data beyond the last pixel is ignored.
    image->fill(0);
    image->setOriginIsUpperLeft(true);

    unsigned char* pixelsOut = image->getData();
    const int32_t stride = image->getStride();
    if (packedBits) {
        const std::size_t available = data.size();
        for (int64_t i = 0; i < pixels; ++i) {
            // Each byte carries seven pixels in bits 6 down to 0, and bit 7 is ignored. Pixels run
            // on across row ends without padding: at width 10, pixel 10 is row 1, column 0 and
            // sits in byte 1, bit 6 - 3 = 3.
            const std::size_t byteIndex = static_cast<std::size_t>(i / 7);
            if (byteIndex >= available)
                break;
            const int bit = 6 - static_cast<int>(i % 7);
            const unsigned char byte = static_cast<unsigned char>(data[byteIndex]);
            const int64_t row = i / width;
            const int64_t column = i % width;
            pixelsOut[row * stride + column] = ((byte >> bit) & 1) ? 255 : 0;
        }
    } else {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
        std::size_t offset = 0;
        for (int row = 0; row < height && offset < data.size(); ++row) {
            // Source rows are packed while image rows lie stride bytes apart, so each row is
            // copied on its own. The last one may be partial.
            const std::size_t n = std::min(rowBytes, data.size() - offset);
            std::memcpy(pixelsOut + static_cast<int64_t>(row) * stride, data.data() + offset, n);
            offset += n;
        }
    }
    return image;
}

// Grows or shrinks [minimum, maximum] to a multiple of blockSize inside [0, size).
void alignToBlocks(int& minimum, int& maximum, int size, int blockSize)
{
    // With a block size of 4, a length of 9 has r = 1 and shrinks by 1, while 11 has r = 3 and
    // grows by 1. A remainder of exactly half, as with 10, grows by 2.
    const int64_t n = static_cast<int64_t>(maximum) - minimum + 1;
    const int64_t r = n % blockSize;
    const int64_t d = (r < blockSize - r) ? -r : blockSize - r;
    if (d == 0)
        return;
    // Growth is tried at the upper end first, then at the lower end; if neither has room for all
    // of d, the range keeps its length. Shrinking (d < 0) takes the first branch.
    if (maximum + d < size)
        maximum = static_cast<int>(maximum + d);
    else if (minimum >= d)
        minimum = static_cast<int>(minimum - d);
}

bool isDepthImage(const graphics::const_Image& image)
{
    return image.getData() && image.getWidth() > 0 && image.getHeight() > 0 && image.getBytesPerPixel() == 2;
}

// Truncates toward zero; false for values that no int holds (NaN included).
bool truncateCoordinate(float value, int& out)
{
    // The comparison is written so that NaN fails it. The cast depends on this check, since
    // converting a float outside the int range is undefined behaviour in C++.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return false;
    out = static_cast<int>(value);
    return true;
}

void appendSegment(std::vector<Segment3D>& segments, float ax, float ay, float az, float bx, float by, float bz)
{
    segments.push_back(Segment3D{Vector3d(ax, ay, az), Vector3d(bx, by, bz)});
}

}  // namespace

graphics::Image* loadReferenceImageFromXml(xml::IXml& xml, const Path& basePath, const std::string& elementPath)
{
    const std::string text = xml.getString(elementPath, "text()");
    if (text.empty())
        return nullptr;
    if (xml.getString(elementPath, "@Type") != "base64Binary")
        return loadImageFile(text, basePath);
    return decodeEmbeddedImage(xml, elementPath, text);
}

graphics::Image* cropImage(const graphics::const_Image& image, int& x1, int& y1, int& x2, int& y2, int blockSize)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (image.getColorFormat() != common::ECF_GRAY8 || !image.getData() || width <= 0 || height <= 0) {
        logError("Cannot crop an image that is not an 8-bit grey image");
        return nullptr;
    }

    // The corners may come in any order. The lower bound is clamped only at 0 and the upper one
    // only at the last pixel, so a rectangle wholly outside ends with min above max: at width 100,
    // corners 120 and 150 give 120 and 99. That case returns before the caller's corners are
    // changed.
    int minX = std::max(std::min(x1, x2), 0);
    int maxX = std::min(std::max(x1, x2), width - 1);
    int minY = std::max(std::min(y1, y2), 0);
    int maxY = std::min(std::max(y1, y2), height - 1);
    if (minX > maxX || minY > maxY)
        return nullptr;

    if (blockSize > 0) {
        alignToBlocks(minX, maxX, width, blockSize);
        alignToBlocks(minY, maxY, height, blockSize);
    }
    // The corners describe the crop after block alignment, and they are set even if the allocation
    // below fails.
    x1 = minX;
    y1 = minY;
    x2 = maxX;
    y2 = maxY;

    const int cropWidth = maxX - minX + 1;
    const int cropHeight = maxY - minY + 1;
    graphics::Image* crop = new (std::nothrow) graphics::Image(cropWidth, cropHeight, common::ECF_GRAY);
    if (!crop || !crop->getData()) {
        delete crop;
        return nullptr;
    }
    const unsigned char* source = image.getData();
    const int64_t sourceStride = image.getStride();
    unsigned char* destination = crop->getData();
    const int64_t destinationStride = crop->getStride();
    for (int i = 0; i < cropHeight; ++i) {
        std::memcpy(destination + i * destinationStride, source + (maxY - i) * sourceStride + minX,
                    static_cast<std::size_t>(cropWidth));
    }
    return crop;
}

uint16_t getDepthValue(const graphics::const_Image& depthImage, int column, int row,
                       const graphics::const_Image* coordinateMap)
{
    if (!isDepthImage(depthImage))
        return 0;
    const int width = depthImage.getWidth();
    const int height = depthImage.getHeight();
    // Comes before the map is consulted, so the pixel must lie within the depth image's size even
    // when a map then moves it elsewhere.
    if (column < 0 || column >= width || row < 0 || row >= height)
        return 0;

    if (coordinateMap) {
        if (!coordinateMap->getData() || coordinateMap->getBytesPerPixel() != 2 * static_cast<int>(sizeof(float)))
            return 0;
        if (column >= coordinateMap->getWidth() || row >= coordinateMap->getHeight())
            return 0;
        float point[2];
        std::memcpy(point,
                    coordinateMap->getData() + static_cast<int64_t>(row) * coordinateMap->getStride() +
                        static_cast<int64_t>(column) * static_cast<int64_t>(sizeof(point)),
                    sizeof(point));
        if (!truncateCoordinate(point[0], column) || !truncateCoordinate(point[1], row))
            return 0;
        if (column < 0 || column >= width || row < 0 || row >= height)
            return 0;
    }

    // Callers count rows from the bottom, but here storage starts with the top row: in an image of
    // 480 rows, row 0 reads stored row 479.
    if (depthImage.isOriginUpperLeft())
        row = height - 1 - row;
    uint16_t value = 0;
    std::memcpy(&value,
                depthImage.getData() + static_cast<int64_t>(row) * depthImage.getStride() +
                    static_cast<int64_t>(column) * 2,
                sizeof(value));
    return value;
}

// One missing neighbour voids the result, and so does a window that crosses the image edge, since
// getDepthValue gives 0 there. Those early returns also keep lowest above 0 for the division. The
// ratio test then rejects windows across a depth step: 1000 to 1090 passes, 1000 to 1200 does not.
uint16_t getMeanDepthInWindow(const graphics::const_Image& depthImage, int column, int row,
                              const graphics::const_Image* coordinateMap, int radius)
{
    const uint16_t centre = getDepthValue(depthImage, column, row, coordinateMap);
    if (centre == 0)
        return 0;
    uint64_t sum = centre;
    uint64_t count = 1;
    uint16_t lowest = centre;
    uint16_t highest = centre;
    // The 64-bit loop variables keep row - radius and row + radius from overflowing int.
    for (int64_t r = static_cast<int64_t>(row) - radius; r <= static_cast<int64_t>(row) + radius; ++r) {
        for (int64_t c = static_cast<int64_t>(column) - radius; c <= static_cast<int64_t>(column) + radius; ++c) {
            if (r < INT_MIN || r > INT_MAX || c < INT_MIN || c > INT_MAX)
                return 0;
            const uint16_t v = getDepthValue(depthImage, static_cast<int>(c), static_cast<int>(r), coordinateMap);
            if (v == 0)
                return 0;
            sum += v;
            ++count;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    if (static_cast<double>(highest) / static_cast<double>(lowest) <= 1.1)
        return static_cast<uint16_t>(sum / count);
    return 0;
}

void boxToSegments(std::vector<Segment3D>& segments, const BoundingBox& box)
{
    const float x0 = box.min.x, y0 = box.min.y, z0 = box.min.z;
    const float x1 = box.max.x, y1 = box.max.y, z1 = box.max.z;
    segments.clear();
    // Three edges leave the minimum corner, three leave the maximum corner, and the other six join
    // the remaining corners in a ring.
    appendSegment(segments, x0, y0, z0, x1, y0, z0);
    appendSegment(segments, x0, y0, z0, x0, y1, z0);
    appendSegment(segments, x0, y0, z0, x0, y0, z1);
    appendSegment(segments, x1, y1, z1, x0, y1, z1);
    appendSegment(segments, x1, y1, z1, x1, y0, z1);
    appendSegment(segments, x1, y1, z1, x1, y1, z0);
    appendSegment(segments, x1, y0, z0, x1, y0, z1);
    appendSegment(segments, x1, y0, z0, x1, y1, z0);
    appendSegment(segments, x0, y1, z0, x0, y1, z1);
    appendSegment(segments, x0, y1, z0, x1, y1, z0);
    appendSegment(segments, x0, y0, z1, x0, y1, z1);
    appendSegment(segments, x0, y0, z1, x1, y0, z1);
}

bool projectAndClipSegment(const Segment3D& segment, const math::FMatrix& A, const math::FMatrix& B, Segment2D& out)
{
    if (A.cols != B.rows || A.rows < 3 || B.cols != 4)
        return false;
    const math::FMatrix M = A * B;
    float p[3];
    float q[3];
    for (uint32_t i = 0; i < 3; ++i) {
        p[i] = M(i, 0) * segment.start.x + M(i, 1) * segment.start.y + M(i, 2) * segment.start.z + M(i, 3);
        q[i] = M(i, 0) * segment.end.x + M(i, 1) * segment.end.y + M(i, 2) * segment.end.z + M(i, 3);
    }
    // Clipping is needed only if an end has a w that is not negative; two negative ends go
    // straight to the division. Equal w values here would divide by zero below and cannot cross
    // the plane.
    if (!(p[2] < 0.f && q[2] < 0.f)) {
        if (p[2] == q[2])
            return false;
        // Move the end behind the camera onto the plane w = -1.
        float* behind = p[2] >= 0.f ? p : q;
        // t tells where w reaches -1 along the segment: for w going from -3 to 1 it is 2 / 4 =
        // 0.5. Outside 0 to 1 the segment does not reach the plane, as with w from -0.5 to 1,
        // where t is about -0.33. NaN fails the test too.
        const float t = (-1.f - p[2]) / (q[2] - p[2]);
        if (!(t >= 0.f && t <= 1.f))
            return false;
        const float u = p[0] + t * (q[0] - p[0]);
        const float v = p[1] + t * (q[1] - p[1]);
        behind[0] = u;
        behind[1] = v;
        behind[2] = -1.f;
    }
    out.x1 = p[0] / p[2];
    out.y1 = p[1] / p[2];
    out.x2 = q[0] / q[2];
    out.y2 = q[1] / q[2];
    return true;
}

void projectSegments(const std::vector<Segment3D>& segments3D, std::vector<Segment2D>& segments2D,
                     const math::FMatrix& A, const math::FMatrix& B)
{
    segments2D.clear();
    for (const Segment3D& segment : segments3D) {
        Segment2D projected;
        if (projectAndClipSegment(segment, A, B, projected))
            segments2D.push_back(projected);
    }
}

void drawProjectedSegments(const std::vector<Segment3D>& segments3D, const math::FMatrix& A, const math::FMatrix& B,
                           VisualizationLines& lines, const Vector4d& colour)
{
    std::vector<Segment2D> segments2D;
    projectSegments(segments3D, segments2D, A, B);
    for (const Segment2D& s : segments2D)
        lines.addLine(s.x1, s.y1, s.x2, s.y2, colour.x, colour.y, colour.z, colour.w, 0, 0.f);
}

void sampleLinePoints(const float* segments, int count, const math::FMatrix& K4, const math::FMatrix& pose,
                      VisualizationLines& lines, const Vector4d& colour)
{
    // With a count of zero or less there are no segments, and the pointer is not read.
    std::vector<Segment3D> segments3D(count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < segments3D.size(); ++i) {
        const float* s = segments + 6 * i;
        segments3D[i].start = Vector3d(s[0], s[1], s[2]);
        segments3D[i].end = Vector3d(s[3], s[4], s[5]);
    }
    drawProjectedSegments(segments3D, K4, pose, lines, colour);
}

void drawBoundingBox(const BoundingBox& box, const math::FMatrix& A, const math::FMatrix& B,
                     VisualizationLines& lines, const Vector4d& colour)
{
    std::vector<Segment3D> segments;
    boxToSegments(segments, box);
    drawProjectedSegments(segments, A, B, lines, colour);
}

}  // namespace tracking
}  // namespace trelvo
