/*
 * Keeps an image at several sizes and paints convex masks into all of them at matching scales.
 * Each level's size comes from nextLevelSize applied to the level above. build first fits the
 * levels to the source, then either resizes the source into each level or hands views of the
 * levels to the vision layer to be filled. The mask painters all end in fillPolygon, which turns
 * the corners into edge half-planes once and rescales those per level. Pointers from getLevel do
 * not survive a reallocation or an assignment.
 */
#include "Common/Images/ImagePyramid.h"

#include "Common/Images/ImageDrawing.h"
#include "Common/Images/ImageGeometry.h"

#include "TrelvoVisionLib/VisionScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace trelvo {

namespace visionutil {

PyramidView::PyramidView(int32_t levelCount_)
    : levels(nullptr), levelCount(levelCount_ > 0 ? levelCount_ : 0), scaleFactor(0.0f), filterKind(0)
{
    if (levelCount > 0) {
        // A failed allocation shows only as levelCount 0, so callers compare the count with what
        // they asked for, as build does.
        levels = new (std::nothrow) vision::ImageU8[static_cast<std::size_t>(levelCount)]();
        if (!levels)
            levelCount = 0;
    }
}

PyramidView::PyramidView(const PyramidView& other)
    : levels(nullptr), levelCount(0), scaleFactor(other.scaleFactor), filterKind(other.filterKind)
{
    *this = other;
}

PyramidView& PyramidView::operator=(const PyramidView& other)
{
    if (this == &other)
        return *this;
    // The new array is complete before the old one is released. If its allocation fails, the
    // object ends with a null array and count 0 but still takes the factor and kind.
    vision::ImageU8* copy = nullptr;
    int32_t count = 0;
    if (other.levelCount > 0 && other.levels) {
        copy = new (std::nothrow) vision::ImageU8[static_cast<std::size_t>(other.levelCount)];
        if (copy) {
            std::copy(other.levels, other.levels + other.levelCount, copy);
            count = other.levelCount;
        }
    }
    delete[] levels;
    levels = copy;
    levelCount = count;
    scaleFactor = other.scaleFactor;
    filterKind = other.filterKind;
    return *this;
}

PyramidView::~PyramidView()
{
    delete[] levels;
}

}  // namespace visionutil

namespace graphics {

namespace {

bool isPaintValue(int value)
{
    return value >= 0 && value < 256;
}

// (int)v with NaN as 0 and far values saturated.
int toInt(double v)
{
    if (std::isnan(v))
        return 0;
    // The limit of 2^30 leaves room for the + 1 that fillPolygon adds to results.
    if (v < -1073741824.0)
        return -1073741824;
    if (v > 1073741824.0)
        return 1073741824;
    return static_cast<int>(v);
}

}  // namespace

int32_t ImagePyramid::nextLevelSize(int32_t size, float factor)
{
    // Testing !(factor > 0) also rejects NaN. A size of 0 gives 0 again, so once a level is empty,
    // the ones below it are too.
    if (!(factor > 0.0f) || !std::isfinite(factor) || size <= 0)
        return 0;
    // With factor 1.5, 640 gives 426.67 + 0.5 and so 427. A valid size can still end at 0: 1 at
    // factor 3 gives 0.83.
    const double v = static_cast<double>(static_cast<float>(size) / factor) + 0.5;
    if (!(v < 2147483647.0))
        return 0;
    return static_cast<int32_t>(v);
}

ImagePyramid::ImagePyramid(int32_t width, int32_t height, int32_t levelCount, float scaleFactor_, int32_t buildMode_)
    : scaleFactor(scaleFactor_), buildMode(buildMode_)
{
    // Each size is rounded from the already rounded one above: at factor 2, 5 gives 3 and then 2,
    // where 5 / 4 rounded directly would give 1. resizeLevels has to repeat the same chain.
    for (int32_t i = 0; i < levelCount; ++i) {
        levels.emplace_back(width, height, common::ECF_GRAY8);
        width = nextLevelSize(width, scaleFactor);
        height = nextLevelSize(height, scaleFactor);
    }
}

ImagePyramid::ImagePyramid(const ImagePyramid& other) : scaleFactor(other.scaleFactor), buildMode(other.buildMode)
{
    levels.reserve(other.levels.size());
    for (const Image& level : other.levels)
        levels.push_back(level.clone());
}

ImagePyramid& ImagePyramid::operator=(const ImagePyramid& other)
{
    if (this != &other) {
        // Cloning into a local first means that an exception while copying leaves this pyramid as
        // it was.
        ImagePyramid copy(other);
        scaleFactor = copy.scaleFactor;
        buildMode = copy.buildMode;
        levels.swap(copy.levels);
    }
    return *this;
}

ImagePyramid::~ImagePyramid() = default;

const const_Image* ImagePyramid::getLevel(int32_t index) const
{
    if (index < 0 || index >= getNumberOfLevels())
        return nullptr;
    return &levels[static_cast<std::size_t>(index)];
}

Image* ImagePyramid::getLevel(int32_t index)
{
    if (index < 0 || index >= getNumberOfLevels())
        return nullptr;
    return &levels[static_cast<std::size_t>(index)];
}

void ImagePyramid::resizeLevels(int32_t width, int32_t height, common::ECOLOR_FORMAT colorFormat)
{
    if (levels.empty())
        return;
    const Image& first = levels.front();
    // Comparing level 0 is enough, because the sizes below it follow from it and scaleFactor. On a
    // match the old pixels stay.
    if (first.getWidth() == width && first.getHeight() == height && first.getColorFormat() == colorFormat)
        return;
    std::vector<Image> fresh;
    fresh.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        fresh.emplace_back(width, height, colorFormat);
        width = nextLevelSize(width, scaleFactor);
        height = nextLevelSize(height, scaleFactor);
    }
    levels.swap(fresh);
}

void ImagePyramid::build(const const_Image& source)
{
    resizeLevels(source.getWidth(), source.getHeight(), source.getColorFormat());
    if (levels.empty() || !source.getData())
        return;
    if (buildMode == BUILD_AREA_AVERAGE) {
        for (Image& level : levels)
            resizeImage(source, level);
        return;
    }
    visionutil::PyramidView view(getNumberOfLevels());
    // A shorter view means its allocation failed; the build then stops before any pixel is
    // written.
    if (view.levelCount != getNumberOfLevels())
        return;
    // The views are taken after resizeLevels, which may have replaced the images they describe.
    for (int32_t i = 0; i < view.levelCount; ++i)
        view.levels[i] = levels[static_cast<std::size_t>(i)].toPlaneView();
    view.scaleFactor = scaleFactor;
    view.filterKind = getPyramidKindCode(buildMode, scaleFactor);
    vision::ImageU8 sourceView = source.toPlaneView();
    const vision::ImageU8* input = &sourceView;
    // The vision layer copies level 0 only between equal strides: copy a
    // differently laid out source here and build from level 0 itself.
    if (sourceView.stride != view.levels[0].stride) {
        if (source.getData() != levels[0].getData())
            Image::copyPixels(source.getWidth(), source.getHeight(), source.getColorFormat(), source.getData(),
                              source.getStride(), levels[0].getData(), levels[0].getStride(),
                              source.getPlanePaddingOffset(), levels[0].getPlanePaddingOffset());
        input = &view.levels[0];
    }
    std::unique_ptr<unsigned char[]> scratch;
    std::size_t scratchSize = 0;
    // Kinds 3 and 4 get a work buffer of two planes of height times stride bytes, 614400 for 640 x
    // 480 at stride 640. The other kinds pass null and size 0.
    if (view.filterKind == 3 || view.filterKind == 4) {
        scratchSize = static_cast<std::size_t>(input->height) * static_cast<std::size_t>(std::abs(input->stride)) * 2;
        scratch.reset(new (std::nothrow) unsigned char[scratchSize]);
        if (!scratch)
            return;
    }
    vision::Pyramid pyramid{view.levels, view.levelCount, view.scaleFactor, view.filterKind};
    vision::buildImagePyramid(&pyramid, input, scratch.get(), scratchSize);
}

void ImagePyramid::fillQuad(const float corners[8], int insideValue, int outsideValue, float margin)
{
    fillPolygon(corners, corners + 4, 4, insideValue, outsideValue, margin, false);
}

void ImagePyramid::fillQuads(const std::vector<std::array<float, 8>>& quads, int insideValue, int outsideValue,
                             float margin)
{
    // Each quad is a complete fillQuad, so with a paintable outsideValue a later quad overwrites
    // what earlier ones painted outside it.
    for (const auto& quad : quads)
        fillQuad(quad.data(), insideValue, outsideValue, margin);
}

void ImagePyramid::fillTriangle(const float corners[6], int insideValue, int outsideValue, float margin)
{
    fillPolygon(corners, corners + 3, 3, insideValue, outsideValue, margin, true);
}

void ImagePyramid::fillPolygon(const float* xsIn, const float* ysIn, int count, int insideValue, int outsideValue,
                               float margin, bool onlySpannedRows)
{
    const bool paintOutside = isPaintValue(outsideValue);
    const bool paintInside = isPaintValue(insideValue);
    if (!paintOutside && !paintInside)
        return;
    // With both values paintable, each level is filled once with outsideValue and the rows only
    // paint the inside run over it.
    const bool prefilled = paintOutside && paintInside;
    if (prefilled) {
        for (Image& level : levels)
            level.fill(static_cast<unsigned char>(outsideValue));
    }
    float xs[4];
    float ys[4];
    for (int i = 0; i < count; ++i) {
        xs[i] = xsIn[i];
        ys[i] = ysIn[i];
    }
    // The normals below point inwards only for a positive cross product, so the opposite winding
    // is reversed. The square (0,0), (10,0), (10,10), (0,10) gives 100 and stays as it is.
    const float cross = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (ys[1] - ys[0]) * (xs[2] - xs[0]);
    if (cross < 0.0f) {
        std::reverse(xs, xs + count);
        std::reverse(ys, ys + count);
    }
    struct Edge {
        float nx;
        float ny;
        float c;
        int sign;
    };
    Edge edges[4];
    int edgeCount = 0;
    for (int i = 0; i < count; ++i) {
        const int k = (i + 1) % count;
        const float dx = xs[k] - xs[i];
        const float dy = ys[k] - ys[i];
        const float length = std::sqrt(dx * dx + dy * dy);
        // A corner given twice has no edge to test.
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        Edge& e = edges[edgeCount++];
        // Inside means nx * x + ny * y >= c with a unit normal. For that square, the edge at x =
        // 10 has normal (-1, 0) and c = -10. The sign says whether the edge limits a row on the
        // left (1), on the right (-1) or not at all (0).
        e.nx = -dy / length;
        e.ny = dx / length;
        e.c = e.nx * xs[i] + e.ny * ys[i];
        e.sign = std::fabs(e.nx) <= 1e-8f ? 0 : (e.nx > 0.0f ? 1 : -1);
    }
    const float minY = *std::min_element(ys, ys + count);
    const float maxY = *std::max_element(ys, ys + count);
    const bool usableFactor = scaleFactor > 0.0f && std::isfinite(scaleFactor);
    float scale = 1.0f;
    for (Image& level : levels) {
        // scale moves on before the skip below, so a level without pixels still counts for the
        // next one's scale.
        const float s = scale;
        if (usableFactor)
            scale /= scaleFactor;
        unsigned char* data = level.getData();
        const int width = level.getWidth();
        const int height = level.getHeight();
        const int pixelBytes = common::isPlanarFormat(level.getColorFormat()) ? 1 : level.getBytesPerPixel();
        if (!data || width <= 0 || height <= 0 || pixelBytes <= 0)
            continue;
        float c[4];
        // Unit normals make margin a distance in the level's own pixels. At factor 2 and margin 1,
        // the edge x = 10 has c = -9 on level 0 and -4 on level 1, so x may reach 9 and 4.
        for (int i = 0; i < edgeCount; ++i)
            c[i] = edges[i].c * s + margin;
        int firstRow = 0;
        int endRow = height;
        if (onlySpannedRows) {
            firstRow = std::max(0, toInt(std::ceil(minY * s)));
            endRow = std::min(height, toInt(maxY * s) + 1);
        }
        // Clips the run to the row. memset gives every byte of a pixel the same value, so all
        // channels of a packed format receive it.
        auto paint = [&](unsigned char* row, int from, int to, int value) {
            from = std::max(from, 0);
            to = std::min(to, width);
            if (from < to)
                std::memset(row + static_cast<std::ptrdiff_t>(from) * pixelBytes, value,
                            static_cast<std::size_t>(to - from) * pixelBytes);
        };
        for (int y = firstRow; y < endRow; ++y) {
            unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * level.getStride();
            const float fy = static_cast<float>(y);
            int left = 0;
            int right = width;
            bool inside = true;
            for (int i = 0; i < edgeCount; ++i) {
                const Edge& e = edges[i];
                if (e.sign != 0) {
                    // Solves the edge for x on this row. A left bound rounds up (2.3 starts at
                    // column 3, 2.0 at 2); a right bound rounds down and is exclusive (9.0 gives
                    // 10).
                    const float x = (c[i] - e.ny * fy) / e.nx;
                    if (e.sign > 0)
                        left = std::max(left, toInt(static_cast<double>(x) + 0.9999999));
                    else
                        right = std::min(right, toInt(x) + 1);
                } else if (e.ny * fy - c[i] < 0.0f) {
                    // A nearly horizontal edge cannot be solved for x, so it accepts or rejects
                    // the whole row.
                    inside = false;
                    break;
                }
            }
            if (inside) {
                if (paintInside)
                    paint(row, left, right, insideValue);
                if (paintOutside && !prefilled) {
                    // If left has passed right, the inside run is empty and these two runs
                    // overlap, so the whole row still gets outsideValue.
                    paint(row, 0, std::min(left, width), outsideValue);
                    paint(row, std::max(right, 0), width, outsideValue);
                }
            } else if (paintOutside && !prefilled) {
                paint(row, 0, width, outsideValue);
            }
        }
    }
}

}  // namespace graphics
}  // namespace trelvo
