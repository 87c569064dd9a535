/*
 * Creates, wraps, reads, draws on and frees images through small header records, and builds 8-bit
 * pyramids from them. The per-type create and release functions forward to two templates that
 * borrow a full vision::Image for the library call. Pixel accessors share one bounds test that
 * logs through assertFailed, while drawing clips silently. Rows start at y times stride bytes, so
 * row padding is not taken for pixels. createPyramid and destroyPyramid must agree on whether
 * level 0 borrows its pixels.
 */
#include "TrelvoVisionUtil/MV_Util.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "Common/System/Logging.h"

namespace trelvo {
namespace visionutil {

namespace detail {
// Logs and hands the code straight back without stopping the program, so a caller can report and
// fail in one return statement.
int assertFailed(const char* text, int code)
{
    logError("MV_Util: assertion failed: %s", text);
    return code;
}
}  // namespace detail

namespace {

// Carries only pointer and layout over from a full library image. After a failure data is null, so
// a later release has no pixels to free.
template <class Record>
int createTyped(Record* image, int32_t width, int32_t height, int32_t type, int bytesPerPixel)
{
    if (!image) return detail::assertFailed("false", 2);
    vision::Image full{};
    if (vision::createImage(&full, width, height, type, 0, 0) != 0) {
        image->data = nullptr;
        return 2;
    }
    image->data = full.data;
    image->width = width;
    image->height = height;
    image->stride = full.stride;
    // The stride must hold a whole row: width 100 at 2 bytes per pixel needs at least 200. The
    // 64-bit product keeps a large width from overflowing.
    if (full.stride < int64_t(width) * bytesPerPixel) {
        vision::freeImage(&full);
        image->data = nullptr;
        return 2;
    }
    return 0;
}

// The library frees through vision::Image, so the bare pointer is wrapped in a temporary one.
// Clearing data keeps a second release from passing on the freed pointer.
template <class Record>
void releaseTyped(Record* image)
{
    if (!image) return;
    vision::Image full{};
    full.data = image->data;
    vision::freeImage(&full);
    image->data = nullptr;
}

template <class Record>
bool inside(const Record* image, int32_t x, int32_t y)
{
    if (!image) {
        detail::assertFailed("pImage && \"input image is NULL\"", 0);
        return false;
    }
    if (!(0 <= x && x < image->width)) {
        detail::assertFailed("0 <= x && x < pImage->width && \"x index out of range\"", 0);
        return false;
    }
    if (!(0 <= y && y < image->height)) {
        detail::assertFailed("0 <= y && y < pImage->height && \"y index out of range\"", 0);
        return false;
    }
    return true;
}

// Row-major product, element (i, j) at i * N + j. Sums are kept in long double and rounded to
// float once. The result is built in r and copied last, so out may be the same array as a or b.
template <int N>
void multiply(float* out, const float* a, const float* b)
{
    float r[N * N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            long double s = 0;
            for (int k = 0; k < N; ++k) s += (long double)a[i * N + k] * (long double)b[k * N + j];
            r[i * N + j] = float(s);
        }
    std::memcpy(out, r, sizeof(r));
}

}  // namespace

int createGreyImage(GreyImage* image, int32_t width, int32_t height)
{
    return createTyped(image, width, height, vision::PF_GRAY8, 1);
}
int createImageType11(ImageType11* image, int32_t width, int32_t height)
{
    return createTyped(image, width, height, 11, 2);
}
int createImageType12(ImageType12* image, int32_t width, int32_t height)
{
    return createTyped(image, width, height, 12, 2);
}
int createImageType13(ImageType13* image, int32_t width, int32_t height)
{
    return createTyped(image, width, height, 13, 4);
}
void releaseGreyImage(GreyImage* image) { releaseTyped(image); }
void releaseImageType11(ImageType11* image) { releaseTyped(image); }
void releaseImageType12(ImageType12* image) { releaseTyped(image); }
void releaseImageType13(ImageType13* image) { releaseTyped(image); }

void setPixel8(GreyImage* image, int32_t x, int32_t y, uint8_t value)
{
    if (inside(image, x, y)) image->data[ptrdiff_t(y) * image->stride + x] = value;
}

uint8_t getPixel8(const GreyImage* image, int32_t x, int32_t y)
{
    return inside(image, x, y) ? image->data[ptrdiff_t(y) * image->stride + x] : 0;
}

void setPixel16(ImageType11* image, int32_t x, int32_t y, uint16_t value)
{
    if (inside(image, x, y)) std::memcpy(image->data + ptrdiff_t(y) * image->stride + 2 * x, &value, 2);
}

uint16_t getPixel16(const ImageType11* image, int32_t x, int32_t y)
{
    uint16_t v = 0;
    if (inside(image, x, y)) std::memcpy(&v, image->data + ptrdiff_t(y) * image->stride + 2 * x, 2);
    return v;
}

int wrapGreyImage(GreyImage* image, uint8_t* data, int32_t width, int32_t height, int32_t stride)
{
    if (!image || !data) return detail::assertFailed("false", 4);
    *image = GreyImage{data, width, height, stride};
    return vision::validateImageU8(image);
}

int wrapTypedImage(TypedImage* image, uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t type)
{
    if (!image || !data) return detail::assertFailed("false", 4);
    *image = TypedImage{data, width, height, stride, vision::PixelFormat(type), 0, 0};
    return vision::validateImage(image);
}

// Draws two diagonals, an X: column x + i is set at rows y + i and y - i. A halfSize of 2 covers
// five columns; a negative one draws nothing.
void drawCross(GreyImage* image, int32_t x, int32_t y, int32_t halfSize, uint8_t value)
{
    for (int32_t i = -halfSize; i <= halfSize; ++i)
        for (int32_t yy : {y + i, y - i}) {
            const int32_t xx = x + i;
            if (xx >= 0 && xx < image->width && yy >= 0 && yy < image->height)
                image->data[ptrdiff_t(yy) * image->stride + xx] = value;
        }
}

// Steps one pixel along the longer axis and a fraction along the other, both ends included. From
// (0, 0) to (4, 2) the steps are 1 and 0.5 with n = 4, giving columns 0 to 4 on rows 0, 1, 1, 2,
// 2. The pixel is copied as elementSize raw bytes.
void drawLineElements(uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1, const void* element, int32_t elementSize)
{
    const float dx = float(x1 - x0), dy = float(y1 - y0);
    // Equal end points draw nothing; without this return the else branch would divide by ady = 0.
    if (dx == 0.f && dy == 0.f) return;
    const float sx = dx >= 0.f ? 1.f : -1.f, sy = dy >= 0.f ? 1.f : -1.f;
    const float adx = std::fabs(dx), ady = std::fabs(dy);
    float stepX, stepY;
    int32_t n;
    if (adx > ady) {
        stepX = sx;
        stepY = sy * ady / adx;
        n = int32_t(adx);
    } else {
        stepX = sx * adx / ady;
        stepY = sy;
        n = int32_t(ady);
    }
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t c = int32_t(float(x0) + float(i) * stepX + 0.5f);
        const int32_t r = int32_t(float(y0) + float(i) * stepY + 0.5f);
        if (c >= 0 && c < width && r >= 0 && r < height)
            std::memcpy(data + ptrdiff_t(r) * stride + ptrdiff_t(c) * elementSize, element, size_t(elementSize));
    }
}

void drawLine(GreyImage* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value)
{
    drawLineElements(image->data, image->width, image->height, image->stride, x0, y0, x1, y1, &value, 1);
}

void fillImage(GreyImage* image, uint8_t value)
{
    for (int32_t y = 0; y < image->height; ++y)
        std::memset(image->data + ptrdiff_t(y) * image->stride, value, size_t(image->width));
}

void copyImage(GreyImage* destination, const GreyImage* source)
{
    if (destination->width != source->width) detail::assertFailed("pDstImage->width == pSrcImage->width", 0);
    if (destination->height != source->height) detail::assertFailed("pDstImage->height == pSrcImage->height", 0);
    if (destination->width != source->width || destination->height != source->height) return;
    vision::copyImage(destination, source);
}

// Takes two passes, as the mean must be known before deviations are summed. Pixels 1 and 3 give
// mean 2 and sum 1 + 1 = 2.
void meanAndSquaredDeviation(float* mean, float* sum, const GreyImage* image)
{
    double total = 0;
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x) total += image->data[ptrdiff_t(y) * image->stride + x];
    const float m = float(total) / (float(image->width) * float(image->height));
    float s = 0.f;
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x) {
            const float d = float(image->data[ptrdiff_t(y) * image->stride + x]) - m;
            s += d * d;
        }
    *mean = m;
    *sum = s;
}

void multiply3x3(float* out, const float* a, const float* b) { multiply<3>(out, a, b); }
void multiply4x4(float* out, const float* a, const float* b) { multiply<4>(out, a, b); }

// Without a source the levels are allocated but not filled here. The pyramid is reset before the
// arguments are checked, and a failure after the level table exists goes through destroyPyramid,
// so a failed call leaves it empty.
int createPyramid(Pyramid* pyramid, int32_t width, int32_t height, int32_t levelCount, float scale, int32_t method,
                  int32_t, const GreyImage* source, void* workBuffer, size_t workBufferSize)
{
    if (!pyramid) return detail::assertFailed("false", 4);
    *pyramid = Pyramid{nullptr, 0, scale, method};
    if (levelCount < 1 || levelCount > 64 || !(scale > 0.f)) return detail::assertFailed("false", 2);
    pyramid->levels = static_cast<GreyImage*>(std::calloc(size_t(levelCount), sizeof(GreyImage)));
    if (!pyramid->levels) return 2;
    pyramid->levelCount = levelCount;
    int32_t w = width, h = height;
    for (int32_t i = 0; i < levelCount; ++i) {
        GreyImage& level = pyramid->levels[i];
        if (i == 0 && source) {
            // Only the header is copied: level 0 aliases the source pixels, so the pyramid must
            // later be destroyed with firstLevelShared = true.
            level = *source;
            level.width = w;
            level.height = h;
        } else if (createGreyImage(&level, w, h) != 0) {
            // A level that could not be allocated keeps its size with null data, and the verdict
            // is left to the library calls after the loop.
            level = GreyImage{nullptr, w, h, 0};
        }
        // Each size derives from the previous rounded one, not from level 0: at scale 1.2, 640 x
        // 480 gives 533 x 400, then 444 x 333.
        w = int32_t(float(w) / scale + 0.5f);
        h = int32_t(float(h) / scale + 0.5f);
    }
    if (source) {
        const int rc = vision::buildImagePyramid(pyramid, source, workBuffer, workBufferSize);
        if (rc != 0) {
            destroyPyramid(pyramid, true);
            return rc;
        }
    }
    if (vision::validatePyramid(pyramid) != 0) {
        destroyPyramid(pyramid, source != nullptr);
        return 2;
    }
    return 0;
}

// Skips level 0 when its pixels belong to the source. The final reset leaves a repeated call with
// nothing to free.
void destroyPyramid(Pyramid* pyramid, bool firstLevelShared)
{
    if (!pyramid) return;
    if (pyramid->levels)
        for (int32_t i = firstLevelShared ? 1 : 0; i < pyramid->levelCount; ++i) releaseGreyImage(&pyramid->levels[i]);
    std::free(pyramid->levels);
    *pyramid = Pyramid{nullptr, 0, 0.f, 0};
}

}  // namespace visionutil
}  // namespace trelvo
