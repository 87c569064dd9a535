/*
 * Builds the description in a local view and assigns it to the output once complete, so a failed
 * level array leaves an empty view, not a half-filled one.
 */
#include "Common/Images/VisionPyramid.h"

#include "Common/Images/ImageDrawing.h"

namespace trelvo {

bool toVisionPyramid(visionutil::PyramidView& view, const graphics::ImagePyramid& pyramid)
{
    const int32_t count = pyramid.getNumberOfLevels();
    visionutil::PyramidView filled(count);
    if (count > 0 && !filled.levels) {
        view = visionutil::PyramidView(0);
        return false;
    }
    filled.scaleFactor = pyramid.getScaleFactor();
    filled.filterKind = graphics::getPyramidKindCode(pyramid.getBuildMode(), pyramid.getScaleFactor());
    for (int32_t i = 0; i < count; ++i) {
        const graphics::const_Image* level = pyramid.getLevel(i);
        // A null level is skipped but keeps its slot, so indices still match.
        if (level)
            filled.levels[i] = level->toPlaneView();
    }
    view = filled;
    return count == 0 || view.levels != nullptr;
}

}  // namespace trelvo
