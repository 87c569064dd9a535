/*
 * Checks image records, obtains and frees pixel memory, and crops, copies, subsamples or sums
 * pixels row by row through the stride. Memory comes from the active accelerator when there is one
 * and from the heap otherwise. That choice is made again at release, so a block has to be freed
 * under the same accelerator state it was obtained in. Subsampling and view creation validate
 * their inputs first, while the two plain copy routines leave the fitting of sizes to the caller.
 */
#include "TrelvoVisionLib/VisionImage.h"

#include "TrelvoVisionLib/VisionAcc.h"

#include <cstring>
#include <limits>
#include <new>

namespace trelvo {
namespace vision {

namespace {

void* obtainBlock(std::size_t size)
{
    if (const AccMemory* acc = activeAccMemory())
        return acc->allocMem(size);
    // The non-throwing form turns heap exhaustion into a null pointer, which createImage and
    // allocBuffer turn into a result code.
    return new (std::nothrow) uint8_t[size];
}

void releaseBlock(void* block)
{
    if (!block)
        return;
    if (const AccMemory* acc = activeAccMemory()) {
        acc->freeMem(block);
        return;
    }
    delete[] static_cast<uint8_t*>(block);
}

}  // namespace

int bytesPerPixel(int32_t format)
{
    switch (format) {
    case PF_RGB24:
    case PF_BGR24:
        return 3;
    case PF_RGBA32:
    case PF_BGRA32:
    case 13:
        return 4;
    case PF_GRAY8:
        return 1;
    // Planar samples average one and a half bytes per pixel; createImage sizes its rows with this
    // larger figure, while validateImage asks for just one byte per pixel of stride.
    case PF_NV12:
    case PF_NV21:
    case PF_YV12:
    case PF_YUYV:
    case PF_GRAY16:
    case 12:
        return 2;
    // -1 makes createImage refuse the format, while validateImage merely skips its stride check.
    default:
        return -1;
    }
}

bool isPlanarFormat(int32_t format)
{
    return format == PF_NV12 || format == PF_NV21 || format == PF_YV12;
}

int validateImage(const Image* image)
{
    if (!image || !image->data)
        return 4;
    if (image->width <= 0 || image->height <= 0)
        return 6;
    if (image->format == PF_UNKNOWN)
        return 5;
    const bool planar = isPlanarFormat(image->format);
    if (planar && (image->height & 1))
        return 3;
    if (image->format == PF_YV12 && (image->stride & 1))
        return 3;
    if (planar) {
        if (image->stride < image->width)
            return 6;
    } else {
        const int bpp = bytesPerPixel(image->format);
        if (bpp > 0 && static_cast<int64_t>(image->stride) < static_cast<int64_t>(image->width) * bpp)
            return 6;
    }
    return 0;
}

int validateImageU8(const ImageU8* image)
{
    if (!image || !image->data)
        return 4;
    if (image->width <= 0 || image->height <= 0)
        return 6;
    if (image->stride < image->width)
        return 6;
    return 0;
}

int validateImageU16(const ImageU16* image)
{
    if (!image || !image->data)
        return 4;
    if (image->width <= 0 || image->height <= 0)
        return 6;
    if (static_cast<int64_t>(image->stride) < 2 * static_cast<int64_t>(image->width))
        return 6;
    return 0;
}

// Writes the fields before checking sizes, so a refused record holds null data rather than a stale
// pointer. An earlier buffer in the record is not released here; call freeImage first. Note that
// aux2 comes before aux1 in the parameters.
int createImage(Image* image, int32_t width, int32_t height, int32_t format, int32_t aux2, int32_t aux1)
{
    if (!image)
        return 2;
    const int bpp = bytesPerPixel(format);
    image->data = nullptr;
    image->width = width;
    image->height = height;
    image->format = static_cast<PixelFormat>(format);
    image->aux1 = aux1;
    image->aux2 = aux2;
    image->stride = 0;
    // Sizes that cannot describe a buffer are refused before allocating.
    if (bpp <= 0 || width <= 0 || height <= 0)
        return 2;
    // Adding 15 and clearing the low four bits rounds up: an RGB24 row of 10 pixels is 30 bytes
    // and gets a stride of 32.
    const int64_t stride = (static_cast<int64_t>(width) * bpp + 15) & ~static_cast<int64_t>(15);
    // Planar images get half as many rows again for chroma, so an NV12 image of 6 x 4 has stride
    // 16 and 6 rows, 96 bytes.
    const int64_t rows = isPlanarFormat(format) ? static_cast<int64_t>(height) + height / 2 : height;
    if (stride > std::numeric_limits<int32_t>::max())
        return 2;
    const int64_t bytes = stride * rows;
    if (static_cast<uint64_t>(bytes) > std::numeric_limits<std::size_t>::max() / 2)
        return 2;
    image->stride = static_cast<int32_t>(stride);
    image->data = static_cast<uint8_t*>(obtainBlock(static_cast<std::size_t>(bytes)));
    // This one test catches a failed allocation, through the null data, and an odd planar height;
    // both end with code 2 and no buffer held.
    if (validateImage(image) != 0) {
        releaseBlock(image->data);
        image->data = nullptr;
        return 2;
    }
    return 0;
}

void freeImage(Image* image)
{
    if (!image)
        return;
    releaseBlock(image->data);
    image->data = nullptr;
}

int allocBuffer(void** buffer, std::size_t size)
{
    if (!buffer)
        return 1;
    *buffer = obtainBlock(size);
    return *buffer ? 0 : 1;
}

void freeBuffer(void** buffer)
{
    if (!buffer)
        return;
    releaseBlock(*buffer);
    *buffer = nullptr;
}

int makeImageView(ImageU8* view, const ImageU8* source, const Rect* rect)
{
    const int rc = validateImageU8(source);
    if (rc != 0)
        return rc;
    if (!rect || !view)
        return 4;
    // The exclusive corner is held to the last column and row as well: in a source 10 wide, x0 = 2
    // and x1 = 9 give 7 columns, 2 to 8.
    if (rect->x0 < 0 || rect->x0 > source->width - 1 || rect->x1 < 0 || rect->x1 > source->width - 1 ||
        rect->y0 < 0 || rect->y0 > source->height - 1 || rect->y1 < 0 || rect->y1 > source->height - 1)
        return 6;
    if (rect->x0 >= rect->x1 || rect->y0 >= rect->y1)
        return 1;
    view->data = source->data + static_cast<std::ptrdiff_t>(rect->y0) * source->stride + rect->x0;
    view->width = rect->x1 - rect->x0;
    view->height = rect->y1 - rect->y0;
    view->stride = source->stride;
    return 0;
}

// Sizes come from the destination alone, so the source must be at least as large, and the buffers
// must not overlap because rows go through memcpy.
void copyImage(ImageU8* destination, const ImageU8* source)
{
    if (!destination || !source || !destination->data || !source->data || destination->width <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(destination->width);
    for (int32_t y = 0; y < destination->height; ++y)
        std::memcpy(destination->data + static_cast<std::ptrdiff_t>(y) * destination->stride,
                    source->data + static_cast<std::ptrdiff_t>(y) * source->stride, n);
}

void extractSubImage(ImageU8* destination, const ImageU8* source, int32_t x, int32_t y)
{
    if (!destination || !source || !destination->data || !source->data || destination->width <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(destination->width);
    const uint8_t* s = source->data + static_cast<std::ptrdiff_t>(y) * source->stride + x;
    for (int32_t r = 0; r < destination->height; ++r)
        std::memcpy(destination->data + static_cast<std::ptrdiff_t>(r) * destination->stride,
                    s + static_cast<std::ptrdiff_t>(r) * source->stride, n);
}

int subsampleImage(Image* destination, const Image* source, int32_t step, bool bottomUp)
{
    int rc = validateImage(source);
    if (rc != 0)
        return rc;
    rc = validateImage(destination);
    if (rc != 0)
        return rc;
    if (step <= 0)
        return 2;
    // An odd destination width or height gives up one column or row: a source 16 wide with step 2
    // and a destination 7 wide yields 8 - 1 = 7 columns.
    int32_t cols = source->width / step - destination->width % 2;
    int32_t rows = source->height / step - destination->height % 2;
    // Never write past the destination's own rows and columns.
    if (cols > destination->width)
        cols = destination->width;
    if (rows > destination->height)
        rows = destination->height;
    if (cols <= 0 || rows <= 0)
        return 0;
    for (int32_t r = 0; r < rows; ++r) {
        // Going upwards starts at the last row of the last step group: 4 rows with step 2 read
        // source rows 7, 5, 3, 1, against 0, 2, 4, 6 going down. As rows * step never exceeds the
        // source height, the index stays inside.
        const int64_t sr = bottomUp ? static_cast<int64_t>(rows) * step - 1 - static_cast<int64_t>(r) * step
                                    : static_cast<int64_t>(r) * step;
        const uint8_t* __restrict s = source->data + sr * source->stride;
        uint8_t* __restrict d = destination->data + static_cast<std::ptrdiff_t>(r) * destination->stride;
        if (step == 1) {
            std::memcpy(d, s, static_cast<std::size_t>(cols));
        } else {
            for (int32_t c = 0; c < cols; ++c)
                d[c] = s[static_cast<std::ptrdiff_t>(c) * step];
        }
    }
    return 0;
}

int imageSum(uint32_t* sum, const ImageU8* image)
{
    if (!sum || !image)
        return 4;
    uint32_t total = 0;
    // An image without data counts as a sum of 0 and still succeeds.
    if (image->data) {
        for (int32_t y = 0; y < image->height; ++y) {
            const uint8_t* __restrict row = image->data + static_cast<std::ptrdiff_t>(y) * image->stride;
            uint32_t rowSum = 0;
            for (int32_t x = 0; x < image->width; ++x)
                rowSum += row[x];
            total += rowSum;
        }
    }
    *sum = total;
    return 0;
}

}  // namespace vision
}  // namespace trelvo
