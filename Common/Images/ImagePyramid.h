#ifndef TRELVO_COMMON_IMAGEPYRAMID_H
#define TRELVO_COMMON_IMAGEPYRAMID_H

// An image at several resolutions: level 0 has the source's size, each
// further level is smaller by the scale factor, (int)(size / factor + 0.5)
// of the level above.

#include "Common/Images/Image.h"

#include "TrelvoVisionLib/VisionImage.h"

#include <trelvo/Config.h>

#include <array>
#include <cstdint>
#include <vector>

namespace trelvo {

namespace visionutil {

// Plain description of pyramid levels for the vision layer.
class TRELVO_API PyramidView {
public:
    // Allocates the views; the caller sets them, the factor and the kind.
    explicit PyramidView(int32_t levelCount);
    PyramidView(const PyramidView& other);
    PyramidView& operator=(const PyramidView& other);
    ~PyramidView();

    vision::ImageU8* levels;
    int32_t levelCount;
    float scaleFactor;
    // 0 generic downscale, 1 factor 1.5, 2 factor 2, 3 and 4 as 1 and 2 after smoothing.
    int32_t filterKind;
};

}  // namespace visionutil

namespace graphics {

class TRELVO_API ImagePyramid {
public:
    // Build modes.
    enum { BUILD_DOWNSCALE = 0, BUILD_SMOOTHED = 1, BUILD_AREA_AVERAGE = 2 };

    // levelCount ECF_GRAY8 levels; pixels not initialised.
    ImagePyramid(int32_t width, int32_t height, int32_t levelCount, float scaleFactor, int32_t buildMode);
    ImagePyramid(const ImagePyramid& other);
    ImagePyramid& operator=(const ImagePyramid& other);
    virtual ~ImagePyramid();

    int32_t getNumberOfLevels() const { return static_cast<int32_t>(levels.size()); }
    // Null for an index outside the levels.
    const const_Image* getLevel(int32_t index) const;
    Image* getLevel(int32_t index);
    float getScaleFactor() const { return scaleFactor; }
    int32_t getBuildMode() const { return buildMode; }

    // Reallocates the levels when level 0 differs in size or format.
    void resizeLevels(int32_t width, int32_t height, common::ECOLOR_FORMAT colorFormat);
    // Refills every level from the source.
    void build(const const_Image& source);

    // Paints a convex quadrilateral mask into every level. corners: the four
    // x values, then the four y values, in level-0 pixels. Values 0..255 are
    // painted, others leave those pixels alone. A positive margin (pixels)
    // shrinks the region.
    void fillQuad(const float corners[8], int insideValue, int outsideValue, float margin);
    void fillQuads(const std::vector<std::array<float, 8>>& quads, int insideValue, int outsideValue, float margin);
    // The same for a triangle (three x values, then three y values); only the
    // rows the triangle spans are visited.
    void fillTriangle(const float corners[6], int insideValue, int outsideValue, float margin);

    // Size of the level below one of the given size.
    static int32_t nextLevelSize(int32_t size, float scaleFactor);

private:
    void fillPolygon(const float* xs, const float* ys, int count, int insideValue, int outsideValue, float margin,
                     bool onlySpannedRows);

    float scaleFactor;
    std::vector<Image> levels;
    int32_t buildMode;
};

}  // namespace graphics
}  // namespace trelvo

#endif
