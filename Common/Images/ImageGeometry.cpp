/*
 * Reshapes images in memory: flips, mirrors, transposes, crops, thins out, resizes and warps them,
 * mostly into a destination that the caller has already allocated. Several operations first split
 * an image into planes, so that one loop serves packed pixels, luma and chroma alike. resizeImage
 * picks an averaging method by colour format, while scaleImage either forwards to it or builds a
 * 3x3 matrix for warpImage, which hands over to the kernels of ImageDrawing.h. No state is kept
 * between calls. The void functions return without an error signal when they refuse their input,
 * so callers must check formats and sizes themselves if they need to know.
 */
#include "Common/Images/ImageGeometry.h"

#include "Common/Images/ImageDrawing.h"

#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace trelvo {
namespace graphics {

using common::ECOLOR_FORMAT;

namespace {

// One plane of an image: width in pixels of pixelSize bytes.
struct Plane {
    // Borrowed from the image, so a Plane must not outlive the pixel buffer it was made from.
    unsigned char* data;
    int width;
    int height;
    // Distance between rows in bytes, not pixels; it may exceed width * pixelSize when rows are
    // padded.
    int stride;
    // Bytes moved as one unit: 2 for an interleaved chroma plane, so that both chroma samples of a
    // pair stay together and in order.
    int pixelSize;
};

bool isKnownFormat(ECOLOR_FORMAT format)
{
    return common::getBytesPerPixel(format) > 0;
}

// Planes of an image by its layout; empty for unknown formats. Chroma planes
// exist only for top-down planar images.
std::vector<Plane> planesOf(unsigned char* data, int width, int height, int stride, int padding,
                            ECOLOR_FORMAT format)
{
    std::vector<Plane> planes;
    if (!data || width <= 0 || height <= 0 || !isKnownFormat(format))
        return planes;
    if (!common::isPlanarFormat(format)) {
        planes.push_back({data, width, height, stride, common::getBytesPerPixel(format)});
        return planes;
    }
    // The luma plane comes first, and a packed image has just one entry; resizeImage relies on
    // this when it takes element 0.
    planes.push_back({data, width, height, stride, 1});
    // The chroma address below is found by stepping height rows forward from data, which needs a
    // positive stride. A side shorter than two pixels leaves no chroma samples at all.
    if (stride <= 0 || width / 2 == 0 || height / 2 == 0)
        return planes;
    // Chroma starts after the full luma rows plus the padding. For 640x480 with stride 640 and no
    // padding that is byte 307200. The cast makes the product pointer-sized, so that large images
    // do not overflow int.
    unsigned char* chroma = data + static_cast<std::ptrdiff_t>(height) * stride + padding;
    if (format == common::ECF_YV12) {
        planes.push_back({chroma, width / 2, height / 2, stride / 2, 1});
        // The second chroma plane follows the first without a gap: with 640x480 and stride 640 it
        // lies 240 * 320 = 76800 bytes further on.
        planes.push_back({chroma + static_cast<std::ptrdiff_t>(height / 2) * (stride / 2), width / 2, height / 2,
                          stride / 2, 1});
    } else {
        // Here one chroma row holds width / 2 pairs of two bytes, so it keeps the full luma stride
        // instead of half of it.
        planes.push_back({chroma, width / 2, height / 2, stride, 2});
    }
    return planes;
}

std::vector<Plane> planesOf(Image& image)
{
    return planesOf(image.getData(), image.getWidth(), image.getHeight(), image.getStride(),
                    image.getPlanePaddingOffset(), image.getColorFormat());
}

std::vector<Plane> planesOf(const const_Image& image)
{
    // The cast only lets both overloads share one Plane type. Planes obtained from a const_Image
    // must be used for reading only.
    return planesOf(const_cast<unsigned char*>(image.getData()), image.getWidth(), image.getHeight(),
                    image.getStride(), image.getPlanePaddingOffset(), image.getColorFormat());
}

unsigned char* rowOf(const Plane& p, int y)
{
    return p.data + static_cast<std::ptrdiff_t>(y) * p.stride;
}

// Requires pixels, equal formats and positive sizes, but does not compare the two sizes. Callers
// that depend on matching sizes check or clip them on their own.
bool sameLayout(const const_Image& a, const Image& b)
{
    return a.getData() && b.getData() && a.getColorFormat() == b.getColorFormat() && a.getWidth() > 0 &&
           a.getHeight() > 0 && b.getWidth() > 0 && b.getHeight() > 0;
}

// Copying through memcpy allows reads from addresses that are not aligned for T, since rows are
// addressed by byte strides. It also avoids accessing bytes through an incompatible pointer type.
template <typename T>
T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Source cells of destination indices along one axis. A destination larger
// than the source gets cells of one sample so that no cell is empty.
std::vector<int> cellBounds(int srcSize, int dstSize)
{
    // One bound more than there are cells: cell i runs from bounds[i] up to, but not including,
    // bounds[i + 1].
    std::vector<int> bounds(static_cast<std::size_t>(dstSize) + 1);
    const float scale = static_cast<float>(srcSize) / static_cast<float>(dstSize);
    for (int i = 0; i <= dstSize; ++i) {
        // Adding 0.5 before truncation rounds to the nearest sample. Shrinking 5 samples to 2
        // gives a scale of 2.5 and bounds 0, 3, 5, so the cells hold three and two samples.
        int b = static_cast<int>(static_cast<double>(static_cast<float>(i) * scale) + 0.5);
        // Keeps a bound that was rounded up from pointing past the source.
        bounds[static_cast<std::size_t>(i)] = std::min(b, srcSize);
    }
    return bounds;
}

// Area average of `channels` elements of type T per sample. Sample c of a row
// starts at element c * step, its channels channelStep elements apart.
template <typename T, typename Sum>
void areaAverage(const unsigned char* src, int srcWidth, int srcHeight, int srcStride, int srcStep,
                 unsigned char* dst, int dstWidth, int dstHeight, int dstStride, int dstStep, int channels,
                 int channelStep)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    // The bounds are computed once per axis and reused for all pixels; a cell is the crossing of
    // one row range and one column range.
    const std::vector<int> rows = cellBounds(srcHeight, dstHeight);
    const std::vector<int> cols = cellBounds(srcWidth, dstWidth);
    for (int i = 0; i < dstHeight; ++i) {
        // These two limits make a cell at least one sample high and keep it inside the source.
        // Enlarging 2 rows to 4 gives bounds 0, 1, 1, 2, 2: cell 1 is row 1, cell 2 would be rows
        // 1 to 1 without its row, and cell 3 would start at row 2, so it is pulled back to row 1.
        int r0 = std::min(rows[static_cast<std::size_t>(i)], srcHeight - 1);
        int r1 = std::max(rows[static_cast<std::size_t>(i) + 1], r0 + 1);
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        for (int j = 0; j < dstWidth; ++j) {
            int c0 = std::min(cols[static_cast<std::size_t>(j)], srcWidth - 1);
            int c1 = std::max(cols[static_cast<std::size_t>(j) + 1], c0 + 1);
            // At least 1 because of the limits above, so the division below cannot be by zero. The
            // product is formed in long long to avoid int overflow for large cells.
            const Sum count = static_cast<Sum>((r1 - r0) * static_cast<long long>(c1 - c0));
            for (int k = 0; k < channels; ++k) {
                Sum sum = 0;
                for (int r = r0; r < r1; ++r) {
                    const unsigned char* row = src + static_cast<std::ptrdiff_t>(r) * srcStride;
                    // Steps are counted in elements of T and strides in bytes, hence the
                    // multiplication by sizeof(T) here and in the store below.
                    for (int c = c0; c < c1; ++c)
                        sum += static_cast<Sum>(load<T>(
                            row + (static_cast<std::ptrdiff_t>(c) * srcStep + k * channelStep) * sizeof(T)));
                }
                // With an integer Sum the mean is truncated, not rounded: 7 over 4 samples becomes
                // 1.
                store<T>(out + (static_cast<std::ptrdiff_t>(j) * dstStep + k * channelStep) * sizeof(T),
                         static_cast<T>(sum / count));
            }
        }
    }
}

void areaAverage8(const Plane& s, const Plane& d, int channels)
{
    // Passing channels as both steps assumes tightly packed pixels with no unused bytes between
    // them.
    areaAverage<unsigned char, unsigned long long>(s.data, s.width, s.height, s.stride, channels, d.data, d.width,
                                                   d.height, d.stride, channels, channels, 1);
}

bool isPowerOfTwo(float f)
{
    // The negated comparison also rejects NaN, and the upper limit of 2^30 keeps the value within
    // int for the caller's cast.
    if (!(f >= 1.0f) || f > 1073741824.0f || f != std::floor(f))
        return false;
    const long long n = static_cast<long long>(f);
    // A power of two has a single bit set, so clearing the lowest set bit leaves 0: 8 & 7 is 0,
    // but 6 & 5 is 4. A factor of 1 passes as well.
    return (n & (n - 1)) == 0;
}

// Grey and thermal images: halving, power-of-two boxes, else the area average.
void resizeOneByte(const const_Image& source, Image& destination)
{
    const int sw = source.getWidth();
    const int sh = source.getHeight();
    const int dw = destination.getWidth();
    const int dh = destination.getHeight();
    // Both sides must be halved in the same way, either exactly (640x480 to 320x240) or rounded up
    // from two odd sizes (5x3 to 3x2). A mix such as 4x3 to 2x2 does not count as halving.
    const bool halved = (2 * dw == sw && 2 * dh == sh) || ((sw & 1) && (sh & 1) && dw == (sw + 1) / 2 &&
                                                           dh == (sh + 1) / 2);
    if (halved) {
        vision::ImageU8 sv = source.toPlaneView();
        vision::ImageU8 dv = destination.toPlaneView();
        // A result of 0 means the destination is done. On any other result control falls through
        // and the slower methods below produce the image.
        if (vision::scaleImage(&dv, &sv, 2.0f, vision::SM_BOX2, nullptr, 0) == 0)
            return;
    }
    const float fw = static_cast<float>(sw) / static_cast<float>(dw);
    const float fh = static_cast<float>(sh) / static_cast<float>(dh);
    const unsigned char* src = source.getData();
    unsigned char* dst = destination.getData();
    const int ss = source.getStride();
    const int ds = destination.getStride();
    // The box method needs the same whole factor on both axes. The last two tests make sure that
    // dw and dh boxes of that size really fit, because a float quotient can be rounded for large
    // sizes.
    if (fw == fh && isPowerOfTwo(fw) && static_cast<long long>(fw) * dw <= sw &&
        static_cast<long long>(fw) * dh <= sh) {
        const int f = static_cast<int>(fw);
        // Equal sizes need no averaging, only a row copy that respects both strides.
        if (f == 1) {
            Image::copyPixels(dw, dh, common::ECF_GRAY8, src, ss, dst, ds, 0, 0);
            return;
        }
        for (int y = 0; y < dh; ++y) {
            unsigned char* out = dst + static_cast<std::ptrdiff_t>(y) * ds;
            for (int x = 0; x < dw; ++x) {
                unsigned long long sum = 0;
                for (int r = 0; r < f; ++r) {
                    // Box (x, y) starts at source column x * f and row y * f. With f = 4,
                    // destination pixel (2, 1) averages columns 8 to 11 of rows 4 to 7.
                    const unsigned char* row = src + static_cast<std::ptrdiff_t>(y * f + r) * ss +
                                               static_cast<std::ptrdiff_t>(x) * f;
                    for (int c = 0; c < f; ++c)
                        sum += row[c];
                }
                // The shifts divide by 4 and 16, the sample counts of 2x2 and 4x4 boxes, and
                // truncate just like the general division.
                if (f == 2)
                    out[x] = static_cast<unsigned char>(sum >> 2);
                else if (f == 4)
                    out[x] = static_cast<unsigned char>(sum >> 4);
                else
                    out[x] = static_cast<unsigned char>(sum / (static_cast<unsigned long long>(f) * f));
            }
        }
        return;
    }
    areaAverage<unsigned char, unsigned long long>(src, sw, sh, ss, 1, dst, dw, dh, ds, 1, 1, 1);
}

// Depth: exact halving averages the measured (non-zero) values of each block.
void resizeDepth(const const_Image& source, Image& destination)
{
    const int sw = source.getWidth();
    const int sh = source.getHeight();
    const int dw = destination.getWidth();
    const int dh = destination.getHeight();
    const unsigned char* src = source.getData();
    unsigned char* dst = destination.getData();
    const int ss = source.getStride();
    const int ds = destination.getStride();
    // Any ratio other than exact halving on both axes takes the plain area average, where zeros
    // count as ordinary values.
    if (2 * dw != sw || 2 * dh != sh) {
        areaAverage<uint16_t, unsigned long long>(src, sw, sh, ss, 1, dst, dw, dh, ds, 1, 1, 1);
        return;
    }
    for (int y = 0; y < dh; ++y) {
        const unsigned char* r0 = src + static_cast<std::ptrdiff_t>(2 * y) * ss;
        const unsigned char* r1 = r0 + ss;
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(y) * ds;
        for (int x = 0; x < dw; ++x) {
            // Offsets are in bytes: two samples of two bytes each make 4 * x the start of block x.
            // Four 16-bit values cannot overflow the unsigned sum.
            const uint16_t v[4] = {load<uint16_t>(r0 + 4 * x), load<uint16_t>(r0 + 4 * x + 2),
                                   load<uint16_t>(r1 + 4 * x), load<uint16_t>(r1 + 4 * x + 2)};
            unsigned sum = 0;
            unsigned count = 0;
            for (uint16_t value : v) {
                sum += value;
                // Zeros are left out of the count, so they do not pull the mean down: 0, 100, 110,
                // 0 gives 210 / 2 = 105. A block of four zeros stays 0.
                count += value != 0;
            }
            uint16_t mean = 0;
            if (count == 4)
                mean = static_cast<uint16_t>(sum >> 2);
            else if (count > 0)
                mean = static_cast<uint16_t>(sum / count);
            store<uint16_t>(out + 2 * x, mean);
        }
    }
}

}  // namespace

// Reverses the memory order of the rows in place and leaves the origin flag alone; flipVertically
// is the variant that changes both.
void flipRows(Image& image)
{
    for (const Plane& p : planesOf(image)) {
        // Only pixel bytes are exchanged, so padding at the row ends stays where it is.
        const std::size_t bytes = static_cast<std::size_t>(p.width) * p.pixelSize;
        std::unique_ptr<unsigned char[]> temp(new (std::nothrow) unsigned char[bytes]);
        if (!temp)
            return;
        // Rows are swapped from the outside inwards; with an odd height the middle row keeps its
        // place, as 5 / 2 gives two swaps.
        for (int i = 0; i < p.height / 2; ++i) {
            unsigned char* a = rowOf(p, i);
            unsigned char* b = rowOf(p, p.height - 1 - i);
            std::memcpy(temp.get(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, temp.get(), bytes);
        }
    }
}

// Reversing the rows and toggling the origin flag belong together: the picture keeps its
// orientation while its layout in memory changes.
void flipVertically(Image& image)
{
    flipRows(image);
    image.setOriginIsUpperLeft(!image.isOriginUpperLeft());
}

void mirrorHorizontally(Image& image)
{
    // Two neighbouring pixels share one U and one V in this format, so it is mirrored in units of
    // four bytes. Swapping its two-byte pixels would exchange U with V.
    if (image.getColorFormat() == common::ECF_YUY2) {
        unsigned char* data = image.getData();
        if (!data)
            return;
        const int pairs = image.getWidth() / 2;
        for (int y = 0; y < image.getHeight(); ++y) {
            unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * image.getStride();
            // The condition is a <= b, not a < b, because a middle unit must still have its own
            // two Y values exchanged. Luma 1 2 | 3 4 becomes 4 3 | 2 1.
            for (int a = 0, b = pairs - 1; a <= b; ++a, --b) {
                unsigned char* pa = row + 4 * a;
                unsigned char* pb = row + 4 * b;
                // The middle macro-pixel of an odd count only swaps its two Y values.
                const unsigned char ya0 = pa[0], ya1 = pa[2], ua = pa[1], va = pa[3];
                // Both units are read completely before anything is written, which keeps the
                // result right when pa and pb are the same address.
                const unsigned char yb0 = pb[0], yb1 = pb[2], ub = pb[1], vb = pb[3];
                pa[0] = yb1;
                pa[1] = ub;
                pa[2] = yb0;
                pa[3] = vb;
                pb[0] = ya1;
                pb[1] = ua;
                pb[2] = ya0;
                pb[3] = va;
            }
        }
        return;
    }
    for (const Plane& p : planesOf(image)) {
        const int ps = p.pixelSize;
        // Must hold the largest pixel moved here; ECF_UV32, two floats per pixel, already needs
        // all 8 bytes.
        unsigned char temp[8];
        for (int y = 0; y < p.height; ++y) {
            unsigned char* row = rowOf(p, y);
            // The middle pixel of an odd width is its own mirror image and needs no swap.
            for (int a = 0, b = p.width - 1; a < b; ++a, --b) {
                std::memcpy(temp, row + a * ps, ps);
                std::memcpy(row + a * ps, row + b * ps, ps);
                std::memcpy(row + b * ps, temp, ps);
            }
        }
    }
}

void transposeImage(const const_Image& source, Image& destination)
{
    // The format with chroma shared between horizontal neighbours is refused, since a transposed
    // pair would lie in two different rows. The destination must have exactly the swapped size.
    if (!sameLayout(source, destination) || source.getColorFormat() == common::ECF_YUY2 ||
        destination.getWidth() != source.getHeight() || destination.getHeight() != source.getWidth())
        return;
    const std::vector<Plane> sp = planesOf(source);
    const std::vector<Plane> dp = planesOf(destination);
    for (std::size_t k = 0; k < sp.size() && k < dp.size(); ++k) {
        const Plane& s = sp[k];
        const Plane& d = dp[k];
        if (d.width != s.height || d.height != s.width)
            continue;
        const int ps = s.pixelSize;
        for (int r = 0; r < s.height; ++r) {
            const unsigned char* in = rowOf(s, r);
            // Source pixel (c, r) lands at (r, c). Source and destination must be separate
            // buffers, because pixels are written while others are still to be read.
            for (int c = 0; c < s.width; ++c)
                std::memcpy(rowOf(d, c) + static_cast<std::ptrdiff_t>(r) * ps, in + static_cast<std::ptrdiff_t>(c) * ps,
                            ps);
        }
    }
}

void cropImage(const const_Image& source, Image& destination, const Rect& rect)
{
    if (!sameLayout(source, destination) || common::isPlanarFormat(source.getColorFormat()))
        return;
    const int ps = source.getBytesPerPixel();
    if (ps <= 0)
        return;
    // The rectangle is clipped to the source in long long, so that x + width cannot overflow int.
    // A rectangle with x = -10 and width 30 becomes columns 0 to 19.
    const long long x0 = std::max(0, rect.x);
    const long long y0 = std::max(0, rect.y);
    const long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, source.getWidth());
    const long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, source.getHeight());
    // The copy is also limited by the destination. The clipped part starts at destination pixel
    // (0, 0), whatever was cut off on the left or top, and pixels beyond it keep their old
    // content.
    const long long w = std::min<long long>(x1 - x0, destination.getWidth());
    const long long h = std::min<long long>(y1 - y0, destination.getHeight());
    if (w <= 0 || h <= 0)
        return;
    for (long long y = 0; y < h; ++y)
        std::memcpy(destination.getData() + y * destination.getStride(),
                    source.getData() + (y0 + y) * source.getStride() + x0 * ps, static_cast<std::size_t>(w * ps));
}

void subsampleImage(const const_Image& source, Image& destination, int n)
{
    if (n <= 0 || !sameLayout(source, destination) || common::isPlanarFormat(source.getColorFormat()))
        return;
    const int ps = source.getBytesPerPixel();
    if (ps <= 0)
        return;
    // Counts the source rows 0, n, 2n and so on that exist: a height of 10 with n = 4 gives 9 / 4
    // + 1 = 3, namely rows 0, 4 and 8. A larger destination keeps its remaining pixels unchanged.
    const long long rows = std::min<long long>(destination.getHeight(), (source.getHeight() - 1) / n + 1);
    const long long cols = std::min<long long>(destination.getWidth(), (source.getWidth() - 1) / n + 1);
    for (long long y = 0; y < rows; ++y) {
        const unsigned char* in = source.getData() + y * n * source.getStride();
        unsigned char* out = destination.getData() + y * destination.getStride();
        // Plain picking without averaging; the skipped pixels have no influence on the result.
        for (long long x = 0; x < cols; ++x)
            std::memcpy(out + x * ps, in + x * n * ps, ps);
    }
}

void subsampleToGray(const const_Image& source, Image& destination, int n, bool bottomUp)
{
    if (!source.getData() || !destination.getData() || destination.getBytesPerPixel() != 1)
        return;
    vision::Image s = source.toPictureDescriptor();
    // A one-byte format that the library has no code for is presented to it as grey, so its values
    // are taken as brightness.
    if (s.format == vision::PF_UNKNOWN && source.getBytesPerPixel() == 1)
        s.format = vision::PF_GRAY8;
    vision::Image d = destination.toPictureDescriptor();
    // Any one-byte destination is accepted, so its format is set explicitly instead of relying on
    // the descriptor.
    d.format = vision::PF_GRAY8;
    vision::subsampleImage(&d, &s, n, bottomUp);
}

void resizeImage(const const_Image& source, Image& destination)
{
    if (!sameLayout(source, destination))
        return;
    const ECOLOR_FORMAT format = source.getColorFormat();
    const std::vector<Plane> sp = planesOf(source);
    const std::vector<Plane> dp = planesOf(destination);
    if (sp.empty() || dp.empty())
        return;
    const Plane& s = sp[0];
    const Plane& d = dp[0];
    switch (format) {
    case common::ECF_RGB8:
    case common::ECF_BGR8:
        areaAverage8(s, d, 3);
        break;
    case common::ECF_RGBA8:
    case common::ECF_BGRA8:
        areaAverage8(s, d, 4);
        break;
    case common::ECF_YUY2:
        // First pass: luma sits in every second byte, one sample per pixel.
        areaAverage<unsigned char, unsigned long long>(s.data, s.width, s.height, s.stride, 2, d.data, d.width,
                                                       d.height, d.stride, 2, 1, 1);
        // Second pass: U and V are bytes 1 and 3 of each four-byte unit, so it starts one byte in,
        // handles half the width and reads two channels that lie two bytes apart. Averaging them
        // together with luma would mix brightness and colour.
        areaAverage<unsigned char, unsigned long long>(s.data + 1, s.width / 2, s.height, s.stride, 4, d.data + 1,
                                                       d.width / 2, d.height, d.stride, 4, 2, 2);
        break;
    case common::ECF_YV12:
    case common::ECF_NV21:
    case common::ECF_NV12:
        for (std::size_t k = 0; k < sp.size() && k < dp.size(); ++k) {
            const int ps = sp[k].pixelSize;
            // The pixel size serves as step and channel count, so separate chroma planes are
            // averaged as one channel and interleaved ones as two.
            areaAverage<unsigned char, unsigned long long>(sp[k].data, sp[k].width, sp[k].height, sp[k].stride, ps,
                                                           dp[k].data, dp[k].width, dp[k].height, dp[k].stride, ps,
                                                           ps, 1);
        }
        break;
    case common::ECF_GRAY8:
    case common::ECF_FLIR8:
        resizeOneByte(source, destination);
        break;
    case common::ECF_D16:
        resizeDepth(source, destination);
        break;
    case common::ECF_UV32:
        // The sum is a float too, so the two components of a pixel keep their fractions.
        areaAverage<float, float>(s.data, s.width, s.height, s.stride, 2, d.data, d.width, d.height, d.stride, 2, 2,
                                  1);
        break;
    default:
        break;
    }
}

void scaleImage(const const_Image& source, Image& destination, int mode)
{
    // Mode 3 is area averaging and applies only when neither side grows. Changing 100x100 to
    // 50x200 therefore uses mode 4, the bilinear warp.
    if (mode == 3) {
        if (destination.getWidth() <= source.getWidth() && destination.getHeight() <= source.getHeight()) {
            resizeImage(source, destination);
            return;
        }
        mode = 4;
    }
    if (source.getWidth() <= 0 || source.getHeight() <= 0)
        return;
    // The matrix maps source to destination, which is why warpImage is told to invert it. Going
    // from width 200 to 100 stores 0.5, and after inversion destination column 10 samples source
    // column 20.
    math::FMatrix scale(3, 3, 0.0f);
    scale(0, 0) = static_cast<float>(destination.getWidth()) / static_cast<float>(source.getWidth());
    scale(1, 1) = static_cast<float>(destination.getHeight()) / static_cast<float>(source.getHeight());
    scale(2, 2) = 1.0f;
    warpImage(destination, source, scale, false, 0, mode);
}

// Scales so that the longer side becomes length, keeping the aspect ratio. The result is allocated
// here and belongs to the caller; null means that a size or length was not positive.
Image* scaleToFit(const const_Image& source, int length, int mode)
{
    const int w = source.getWidth();
    const int h = source.getHeight();
    if (w <= 0 || h <= 0 || length <= 0)
        return nullptr;
    int newWidth;
    int newHeight;
    if (h < w) {
        newWidth = length;
        // The shorter side is truncated to whole pixels: 640x480 with length 320 gives 0.75 * 320
        // = 240.
        newHeight = static_cast<int>(static_cast<float>(h) / static_cast<float>(w) * static_cast<float>(length));
    } else {
        newWidth = static_cast<int>(static_cast<float>(length) * static_cast<float>(w) / static_cast<float>(h));
        newHeight = length;
    }
    Image* result = new Image(newWidth, newHeight, source.getColorFormat());
    // Scaling keeps the row order of the source, so the new image must carry the same origin flag
    // to be read the same way up.
    result->setOriginIsUpperLeft(source.isOriginUpperLeft());
    scaleImage(source, *result, mode);
    return result;
}

// Fills the destination by looking up a source position for each of its pixels, so the matrix is
// needed in the direction from destination to source.
void warpImage(Image& destination, const const_Image& source, const math::FMatrix& matrix,
               bool mapsDestinationToSource, unsigned char background, int kind)
{
    if (matrix.rows != 3 || matrix.cols != 3 || !matrix.data || !destination.getData() || !source.getData())
        return;
    const int ps = destination.getBytesPerPixel();
    // The kernels exist for 1, 3 and 4 bytes per pixel and do not convert, so both images must
    // have the same pixel size. Equal size is all that is checked: RGB pixels go into a BGR image
    // with their byte order unchanged.
    if ((ps != 1 && ps != 3 && ps != 4) || source.getBytesPerPixel() != ps ||
        common::isPlanarFormat(destination.getColorFormat()) || common::isPlanarFormat(source.getColorFormat()))
        return;
    // Kind 4 selects bilinear sampling, 1 and 2 both select nearest neighbour; other values leave
    // the destination untouched.
    if (kind != 1 && kind != 2 && kind != 4)
        return;
    const math::FMatrix m = mapsDestinationToSource ? matrix : matrix.inverse();
    // An inverse of a different size is refused here, before nine entries are read from its data.
    if (m.rows != 3 || m.cols != 3)
        return;
    float H[9];
    for (int k = 0; k < 9; ++k)
        H[k] = m.data[k];
    unsigned char* dst = destination.getData();
    const unsigned char* src = source.getData();
    const int dw = destination.getWidth();
    const int dh = destination.getHeight();
    const int ds = destination.getStride();
    const int sw = source.getWidth();
    const int sh = source.getHeight();
    const int ss = source.getStride();
    if (kind == 4) {
        if (ps == 1)
            warpBilinearGray(dst, dw, dh, ds, src, sw, sh, ss, H, background);
        else if (ps == 3)
            warpBilinearRGB(dst, dw, dh, ds, src, sw, sh, ss, H, background);
        else
            warpBilinearRGBA(dst, dw, dh, ds, src, sw, sh, ss, H, background);
        return;
    }
    // Mind the argument order: this kernel takes the source first, the bilinear ones take the
    // destination first.
    warpNearest(src, sw, sh, ss, dst, dw, dh, ds, ps, H, background);
}

}  // namespace graphics
}  // namespace trelvo
