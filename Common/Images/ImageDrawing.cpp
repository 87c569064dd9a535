/*
 * Draws lines and fills into images, samples them between pixels and warps them through 3 x 3
 * matrices. The warps walk the destination and use the matrix to find the source position of each
 * pixel, so they need the destination-to-source direction; rectifyImageToPlane builds a
 * source-to-destination matrix, warps with its inverse and returns the forward one. Positions off
 * the source give the border value. drawLine and sampleBilinear honour the origin flag by
 * mirroring y, while the fills and warps work on rows as stored.
 */
#include "Common/Images/ImageDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace trelvo {
namespace graphics {

namespace {

// (int)v for a v known to be finite; values beyond the int range saturate.
int truncToInt(double v)
{
    // The tests are negated so that the cast is reached only by values strictly inside the int
    // range, where it is defined.
    if (!(v > -2147483648.0))
        return std::numeric_limits<int>::min();
    if (!(v < 2147483647.0))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

unsigned char* rowOf(unsigned char* data, int row, int stride)
{
    return data + static_cast<std::ptrdiff_t>(row) * stride;
}

// H takes destination column j and row i to the source: x = (H[0] * j + H[1] * i + H[2]) / (H[6] *
// j + H[7] * i + H[8]), and y likewise with H[3] to H[5]. Source and destination must not overlap,
// since pixels are written while others are still to be read.
template <int PixelSize>
void warpBilinear(unsigned char* dst, int dstWidth, int dstHeight, int dstStride, const unsigned char* src,
                  int srcWidth, int srcHeight, int srcStride, const float H[9], unsigned char border)
{
    if (!dst || !src || !H)
        return;
    const float b = static_cast<float>(border);
    // These hold the part of the three sums that depends on the row; the end of the outer loop
    // advances them by H[1], H[4] and H[7].
    float rowX = H[2];
    float rowY = H[5];
    float rowW = H[8];
    for (int i = 0; i < dstHeight; ++i) {
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        for (int j = 0; j < dstWidth; ++j, out += PixelSize) {
            const float fj = static_cast<float>(j);
            // A zero denominator needs no test of its own: the division gives an infinity or NaN,
            // and both fail the range check.
            const float den = H[6] * fj + rowW;
            const float sx = (H[0] * fj + rowX) / den;
            const float sy = (H[3] * fj + rowY) / den;
            // Positions that are not numbers or lie off the source take the border.
            if (!(sx >= -1.0f && sx < static_cast<float>(srcWidth) && sy >= -1.0f &&
                  sy < static_cast<float>(srcHeight))) {
                std::memset(out, border, PixelSize);
                continue;
            }
            const int xi = static_cast<int>(std::floor(sx));
            const int yi = static_cast<int>(std::floor(sy));
            // Weight of the left column, and below of the upper row: sx = 2.25 gives xi = 2 and wx
            // = 0.75, so column 2 counts three times as much as column 3.
            float wx = static_cast<float>(xi + 1) - sx;
            float wy = static_cast<float>(yi + 1) - sy;
            const bool R = xi + 1 >= srcWidth;
            const bool T = yi < 0;
            const bool L = xi < 0;
            const bool B = yi + 1 >= srcHeight;
            if (R || T)
                wx = 1.0f;
            if (L || B)
                wy = 1.0f;
            // Near an edge these may point outside the source; the four flags keep such positions
            // from being read.
            const unsigned char* r0 = src + static_cast<std::ptrdiff_t>(yi) * srcStride;
            const unsigned char* r1 = r0 + srcStride;
            const std::ptrdiff_t c0 = static_cast<std::ptrdiff_t>(xi) * PixelSize;
            const std::ptrdiff_t c1 = c0 + PixelSize;
            for (int k = 0; k < PixelSize; ++k) {
                const float tl = (L || T) ? b : static_cast<float>(r0[c0 + k]);
                const float tr = (R || T) ? b : static_cast<float>(r0[c1 + k]);
                const float bl = (L || B) ? b : static_cast<float>(r1[c0 + k]);
                const float br = (R || B) ? b : static_cast<float>(r1[c1 + k]);
                // The 0.5 makes the truncating cast round to the nearest value: a blend of 124.6
                // becomes 125.1 and is stored as 125.
                const float v = wx * (wy * tl + (1.0f - wy) * bl) + 0.5f + (1.0f - wx) * (wy * tr + (1.0f - wy) * br);
                out[k] = static_cast<unsigned char>(std::min(255, std::max(0, static_cast<int>(v))));
            }
        }
        rowX += H[1];
        rowY += H[4];
        rowW += H[7];
    }
}

}  // namespace

// Steps along the axis with the larger extent, one pixel at a time, and lets the other coordinate
// follow the slope. With segmentOnly the line ends at its points, otherwise it is extended across
// the whole image. The colour must supply as many bytes as are written per pixel, at most three.
void drawLine(Image& image, float x0, float y0, float x1, float y1, const unsigned char* colour, bool segmentOnly)
{
    unsigned char* data = image.getData();
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (!data || !colour || width <= 0 || height <= 0)
        return;
    // In planar formats only the luma plane is drawn, with one byte a pixel.
    const int pixelSize = common::isPlanarFormat(image.getColorFormat()) ? 1 : image.getBytesPerPixel();
    if (pixelSize <= 0)
        return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    if (image.isOriginUpperLeft()) {
        // Input y counts from the bottom of the picture, so in an upper-left image of 480 rows y =
        // 0 becomes row 479.
        y0 = static_cast<float>(height - 1) - y0;
        y1 = static_cast<float>(height - 1) - y1;
    }
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // Two equal points give no direction, and the slopes below would divide by zero.
    if (dx == 0.0f && dy == 0.0f)
        return;
    const float sx = dx < 0.0f ? -1.0f : 1.0f;
    const float sy = dy < 0.0f ? -1.0f : 1.0f;
    float stepX;
    float stepY;
    float X;
    float Y;
    double n;
    bool xMajor = std::fabs(dy) < std::fabs(dx);
    if (xMajor) {
        stepX = sx;
        stepY = sy * std::fabs(dy) / std::fabs(dx);
        // Number of whole steps between the points: from x = 10 to x = 14.7 there are 4, which
        // draws up to 5 pixels.
        n = std::trunc(static_cast<double>(std::fabs(dx)));
        X = std::trunc(x0 + 0.5f);
        // The start was moved to a whole column, so Y is moved along the slope by the same amount;
        // otherwise the line would be shifted sideways.
        Y = y0 + (dy / dx) * (X - x0);
    } else {
        // Equal extents also come here, and dy cannot be zero, because it is at least as large as
        // dx and not both are zero.
        stepX = sx * std::fabs(dx) / std::fabs(dy);
        stepY = sy;
        n = std::trunc(static_cast<double>(std::fabs(dy)));
        Y = std::trunc(y0 + 0.5f);
        X = x0 + (dx / dy) * (Y - y0);
    }
    // The whole line runs without bound; the window below clips it to the image.
    double first = segmentOnly ? 0.0 : -std::numeric_limits<double>::infinity();
    double last = segmentOnly ? n : std::numeric_limits<double>::infinity();
    // The major coordinate moves one pixel a step: only a short run of steps
    // can land inside the image.
    {
        const double start = xMajor ? X : Y;
        const double size = xMajor ? width : height;
        const double unit = xMajor ? sx : sy;
        // Steps at which the major coordinate leaves the image on either side, with a pixel to
        // spare. In a width of 640, a line starting at X = 700 and running left gives 701 and 59;
        // after the swap and the extra step the window is 58 to 702, cut to the segment's own
        // steps if there are any.
        double a = (-1.0 - start) / unit;
        double c = (size + 1.0 - start) / unit;
        if (a > c)
            std::swap(a, c);
        first = std::max(first, std::floor(a) - 1.0);
        last = std::min(last, std::ceil(c) + 1.0);
    }
    // Far-off coordinates have no pixel precision left.
    if (first > last || first < -1e12 || last > 1e12)
        return;
    // Step counts a float holds exactly keep the start point; beyond them the
    // start moves (in double) to the first step of the window.
    if (std::fabs(first) > 4194304.0 || std::fabs(last) > 4194304.0) {
        X = static_cast<float>(static_cast<double>(X) + first * stepX);
        Y = static_cast<float>(static_cast<double>(Y) + first * stepY);
        // The loop now counts from the new start, so the end is shifted by the same number of
        // steps and the same pixels are visited.
        last -= first;
        first = 0.0;
    }
    const int stride = image.getStride();
    // In pixels of four bytes the last one keeps its old value.
    const int writeBytes = pixelSize <= 3 ? pixelSize : 3;
    for (long long i = static_cast<long long>(first); i <= static_cast<long long>(last); ++i) {
        const float fi = static_cast<float>(i);
        const float cx = X + fi * stepX + 0.5f;
        const float cy = Y + fi * stepY + 0.5f;
        // (int) truncates towards zero: -1 < v < size selects 0 <= (int)v < size.
        if (!(cx > -1.0f && cx < static_cast<float>(width) && cy > -1.0f && cy < static_cast<float>(height)))
            continue;
        const int column = static_cast<int>(cx);
        const int row = static_cast<int>(cy);
        // The signed row offset makes this work for bottom-up pictures with a negative stride as
        // well.
        std::memcpy(rowOf(data, row, stride) + static_cast<std::ptrdiff_t>(column) * pixelSize, colour,
                    static_cast<std::size_t>(writeBytes));
    }
}

// All bytes of a pixel are written, unlike in drawLine, so the colour must supply a full pixel.
// The rectangle is taken in stored rows, without regard to the origin flag.
void fillRect(Image& image, const Rect& rect, const unsigned char* colour)
{
    unsigned char* data = image.getData();
    const int pixelSize = image.getBytesPerPixel();
    if (!data || !colour || pixelSize <= 0)
        return;
    // Keep the rectangle inside the image and inside each row of the buffer.
    const long long rowPixels = std::min<long long>(image.getWidth(), std::abs(image.getStride()) / pixelSize);
    const long long x0 = std::max<long long>(rect.x, 0);
    const long long y0 = std::max<long long>(rect.y, 0);
    // Added in 64 bits, since x + width may not fit an int. The end is exclusive: x = -5 and width
    // 20 fill columns 0 to 14. A zero or negative width leaves nothing to fill.
    const long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, rowPixels);
    const long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, image.getHeight());
    if (x0 >= x1 || y0 >= y1)
        return;
    const int stride = image.getStride();
    for (long long y = y0; y < y1; ++y) {
        unsigned char* p = rowOf(data, static_cast<int>(y), stride) + x0 * pixelSize;
        if (image.getColorFormat() == common::ECF_GRAY8) {
            std::memset(p, colour[0], static_cast<std::size_t>((x1 - x0) * pixelSize));
        } else {
            for (long long x = x0; x < x1; ++x, p += pixelSize)
                std::memcpy(p, colour, static_cast<std::size_t>(pixelSize));
        }
    }
}

// Touches only the pixels and leaves row and plane padding as it was, whereas Image::fill may
// overwrite it.
void fillImage(Image& image, unsigned char value)
{
    unsigned char* data = image.getData();
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int pixelSize = image.getBytesPerPixel();
    if (!data || pixelSize <= 0 || width <= 0 || height <= 0)
        return;
    const int stride = image.getStride();
    const common::ECOLOR_FORMAT format = image.getColorFormat();
    if (!common::isPlanarFormat(format)) {
        for (int y = 0; y < height; ++y)
            std::memset(rowOf(data, y, stride), value, static_cast<std::size_t>(width) * pixelSize);
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memset(rowOf(data, y, stride), value, static_cast<std::size_t>(width));
    // Chroma is looked up after the last luma row, which works only when rows run upwards in
    // memory; otherwise just the luma is set.
    if (stride <= 0)
        return;
    unsigned char* chroma = rowOf(data, height, stride) + image.getPlanePaddingOffset();
    if (format == common::ECF_YV12) {
        // Both chroma planes in one run, each with height / 2 rows: a height of 5 gives 2 * 2 = 4
        // rows.
        for (int y = 0; y < 2 * (height / 2); ++y)
            std::memset(rowOf(chroma, y, stride / 2), value, static_cast<std::size_t>(width / 2));
    } else {
        for (int y = 0; y < height / 2; ++y)
            std::memset(rowOf(chroma, y, stride), value, static_cast<std::size_t>(width));
    }
}

// The segment is a start point followed by its extent, not by an end point. The n points divide it
// into n + 1 equal parts and leave out both ends: {10, 20, 40, 0} with n = 3 gives x = 20, 30, 40.
// points needs room for 2 * n floats, and the returned pointer is just past the last one written,
// so calls can be chained.
float* samplePointsOnSegment(const float segment[4], int n, float* points)
{
    const float x = segment[0];
    const float y = segment[1];
    const float dx = segment[2];
    const float dy = segment[3];
    const float parts = static_cast<float>(n + 1);
    for (int k = 1; k <= n; ++k) {
        const float fk = static_cast<float>(k);
        *points++ = x + fk * dx / parts;
        *points++ = y + fk * dy / parts;
    }
    return points;
}

// Stops at the first point that cannot be sampled; values of the points before it have already
// been written by then. A count of 0 succeeds.
bool sampleBilinear(const float* points, int count, const const_Image& image, float* values)
{
    if (image.getColorFormat() != common::ECF_GRAY8)
        return false;
    const unsigned char* data = image.getData();
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int stride = image.getStride();
    const bool upperLeft = image.isOriginUpperLeft();
    for (int k = 0; k < count; ++k) {
        const float x = points[2 * k];
        float y = points[2 * k + 1];
        if (upperLeft)
            y = static_cast<float>(height - 1) - y;
        // x >= 0 and (int)x + 1 <= width - 1, i.e. x < width - 1 (likewise y).
        if (!data || !(x >= 0.0f && y >= 0.0f && x < static_cast<float>(width - 1) &&
                       y < static_cast<float>(height - 1)))
            return false;
        const int xi = static_cast<int>(x);
        const int yi = static_cast<int>(y);
        // Shares of the right column and the next stored row: x = 4.25 takes a quarter of column 5
        // and three quarters of column 4.
        const float fx = x - static_cast<float>(xi);
        const float fy = y - static_cast<float>(yi);
        const unsigned char* r0 = data + static_cast<std::ptrdiff_t>(yi) * stride;
        const unsigned char* r1 = r0 + stride;
        values[k] = (1.0f - fy) * (fx * r0[xi + 1] + (1.0f - fx) * r0[xi]) + fy * (fx * r1[xi + 1] + (1.0f - fx) * r1[xi]);
    }
    return true;
}

void warpBilinearRGB(unsigned char* dst, int dstWidth, int dstHeight, int dstStride, const unsigned char* src,
                     int srcWidth, int srcHeight, int srcStride, const float H[9], unsigned char border)
{
    warpBilinear<3>(dst, dstWidth, dstHeight, dstStride, src, srcWidth, srcHeight, srcStride, H, border);
}

void warpBilinearRGBA(unsigned char* dst, int dstWidth, int dstHeight, int dstStride, const unsigned char* src,
                      int srcWidth, int srcHeight, int srcStride, const float H[9], unsigned char border)
{
    warpBilinear<4>(dst, dstWidth, dstHeight, dstStride, src, srcWidth, srcHeight, srcStride, H, border);
}

// Copies whole pixels without blending and returns 0 when the destination was filled, 1 when
// nothing was done. Integer sums replace the float ones, so stepping through a row adds no
// rounding error.
int warpNearest(const unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                int dstWidth, int dstHeight, int dstStride, int pixelSize, const float H[9], unsigned char border)
{
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0)
        return 1;
    if (!src || !dst || !H || srcWidth < 0 || srcHeight < 0 || dstWidth < 0 || dstHeight < 0 || pixelSize <= 0)
        return 1;
    // Fixed point in 64 bits; entries are bounded so that no sum over the
    // destination can overflow.
    const double bound = static_cast<double>(std::numeric_limits<int64_t>::max() / 4) /
                         (static_cast<double>(dstWidth) + static_cast<double>(dstHeight) + 2.0);
    int64_t h[9];
    for (int k = 0; k < 9; ++k) {
        // The factor 1e6 cancels in the division: 0.5 becomes 500000, and for j = 3 with H[8] = 1
        // the column is 1500000 / 1000000 = 1. Entries smaller than one millionth become 0.
        double v = static_cast<double>(H[k]) * 1e6;
        if (std::isnan(v))
            v = 0.0;
        // Infinite entries end up at the bound. The later sums add at most width + height + 1
        // entries, so they stay below a quarter of the 64-bit range.
        v = std::max(-bound, std::min(bound, v));
        h[k] = static_cast<int64_t>(v);
    }
    int64_t rowX = h[2];
    int64_t rowY = h[5];
    int64_t rowW = h[8];
    for (int i = 0; i < dstHeight; ++i) {
        int64_t numX = rowX;
        int64_t numY = rowY;
        int64_t den = rowW;
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        for (int j = 0; j < dstWidth; ++j, out += pixelSize) {
            bool inside = false;
            if (den != 0) {
                // Division cuts towards zero, so position 1.9 selects column 1, and positions
                // between -1 and 0 select column 0.
                const int64_t c = numX / den;
                const int64_t r = numY / den;
                if (c >= 0 && c < srcWidth && r >= 0 && r < srcHeight) {
                    std::memcpy(out,
                                src + static_cast<std::ptrdiff_t>(r) * srcStride +
                                    static_cast<std::ptrdiff_t>(c) * pixelSize,
                                static_cast<std::size_t>(pixelSize));
                    inside = true;
                }
            }
            if (!inside)
                std::memset(out, border, static_cast<std::size_t>(pixelSize));
            numX += h[0];
            numY += h[3];
            den += h[6];
        }
        rowX += h[1];
        rowY += h[4];
        rowW += h[7];
    }
    return 0;
}

// This and the two wrappers below take rows without padding, as their strides come from the width
// alone. Pictures with padded or bottom-up rows must call warpNearest with their own strides.
int warpNearestGray(const unsigned char* src, const float H[9], unsigned char* dst, int srcWidth, int srcHeight,
                    int dstWidth, int dstHeight, unsigned char border)
{
    return warpNearest(src, srcWidth, srcHeight, srcWidth, dst, dstWidth, dstHeight, dstWidth, 1, H, border);
}

int warpNearestRGB(const unsigned char* src, const float H[9], unsigned char* dst, int srcWidth, int srcHeight,
                   int dstWidth, int dstHeight, unsigned char border)
{
    return warpNearest(src, srcWidth, srcHeight, srcWidth * 3, dst, dstWidth, dstHeight, dstWidth * 3, 3, H, border);
}

int warpNearestRGBA(const unsigned char* src, const float H[9], unsigned char* dst, int srcWidth, int srcHeight,
                    int dstWidth, int dstHeight, unsigned char border)
{
    return warpNearest(src, srcWidth, srcHeight, srcWidth * 4, dst, dstWidth, dstHeight, dstWidth * 4, 4, H, border);
}

// Projects the picture onto two perpendicular axes lying in the plane with normal n, which need
// not have unit length. The caller owns the returned image and must delete it. H receives the
// matrix from source to result pixels and is left alone when null is returned.
Image* rectifyImageToPlane(const float n[3], const const_Image& image, float H[9])
{
    if (!n || !H || image.getColorFormat() != common::ECF_GRAY8 || !image.getData() || image.getWidth() <= 0 ||
        image.getHeight() <= 0)
        return nullptr;
    const float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The negated test rejects a zero vector and NaN, the second one an overflowed length.
    if (!(nn > 0.0f) || !std::isfinite(nn))
        return nullptr;
    // The image's y axis with its share along n removed. Nothing remains when n itself points
    // along y, which the next check refuses.
    float u[3] = {-(n[1] / nn) * n[0], 1.0f - (n[1] / nn) * n[1], -(n[1] / nn) * n[2]};
    const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    if (!(uu > 0.0f))
        return nullptr;
    // The x axis with its shares along n and u removed, so it is perpendicular to both. For n =
    // (0, 0, 1) this gives w = (1, 0, 0) and u = (0, 1, 0), and the picture keeps its shape.
    float w[3] = {1.0f - (n[0] / nn) * n[0] - (u[0] / uu) * u[0], -(n[0] / nn) * n[1] - (u[0] / uu) * u[1],
                  -(n[0] / nn) * n[2] - (u[0] / uu) * u[2]};
    const float ul = std::sqrt(uu);
    const float wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (!(wl > 0.0f))
        return nullptr;
    for (int k = 0; k < 3; ++k) {
        u[k] /= ul;
        w[k] /= wl;
    }
    // Only the x and y parts are needed, because source pixels have no depth. For n = (0.6, 0,
    // 0.8) the matrix is about {0.8, 0, 0, 1}, which narrows the picture to four fifths.
    const float L[4] = {w[0], w[1], u[0], u[1]};
    const float cw = static_cast<float>(image.getWidth() - 1);
    const float ch = static_cast<float>(image.getHeight() - 1);
    const float cx[4] = {0.0f, cw, 0.0f, cw};
    const float cy[4] = {0.0f, 0.0f, ch, ch};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The map is linear, so the four corners bound the whole projected picture.
    for (int k = 0; k < 4; ++k) {
        const float px = L[0] * cx[k] + L[1] * cy[k];
        const float py = L[2] * cx[k] + L[3] * cy[k];
        if (k == 0 || px < minX) minX = px;
        if (k == 0 || px > maxX) maxX = px;
        if (k == 0 || py < minY) minY = py;
        if (k == 0 || py > maxY) maxY = py;
    }
    // Subtracting the minima moves the projected picture to start at pixel (0, 0).
    const float m[9] = {L[0], L[1], -minX, L[2], L[3], -minY, 0.0f, 0.0f, 1.0f};
    // Inverse of m: adjugate over determinant.
    const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                      m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The determinant approaches zero when the plane is seen edge-on; a NaN passes the first test
    // and is stopped by the second.
    if (!(det != 0.0f) || !std::isfinite(det))
        return nullptr;
    const float inv[9] = {
        (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
        (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
        (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det,
    };
    // Corners are pixel centres, so one is added: an unrotated width of 640 spans 0 to 639 and
    // gives 640 again.
    const int outWidth = truncToInt(static_cast<double>(maxX - minX)) + 1;
    const int outHeight = truncToInt(static_cast<double>(maxY - minY)) + 1;
    Image* out = new Image(outWidth, outHeight, common::ECF_GRAY8);
    if (!out->getData()) {
        delete out;
        return nullptr;
    }
    out->setOriginIsUpperLeft(image.isOriginUpperLeft());
    warpBilinearGray(out->getData(), outWidth, outHeight, out->getStride(), image.getData(), image.getWidth(),
                     image.getHeight(), image.getStride(), inv, 100);
    // The forward matrix goes to the caller, while the warp above was given its inverse.
    std::memcpy(H, m, sizeof(m));
    return out;
}

// The factors are compared exactly, which works because 1.5 and 2.0 have exact float values; a
// factor that was computed and is slightly off gives 0, as does any other mode.
int getPyramidKindCode(int mode, float scaleFactor)
{
    if (mode == 0 && scaleFactor == 1.5f)
        return 1;
    if (mode == 0 && scaleFactor == 2.0f)
        return 2;
    if (mode == 1 && scaleFactor == 1.5f)
        return 3;
    if (mode == 1 && scaleFactor == 2.0f)
        return 4;
    return 0;
}

}  // namespace graphics
}  // namespace trelvo
