/*
 * Holds what the initializers share: a packed copy of a grey picture, the identity start pose, the
 * region of interest with its switch, and the conversion between the two pose layouts.
 */
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

#include <cstring>

#include "Common/Images/Image.h"

namespace trelvo {
namespace tracking {

std::shared_ptr<InitialKeyframeImage> InitialKeyframeImage::copyOf(const graphics::const_Image& image)
{
    auto copy = std::make_shared<InitialKeyframeImage>();
    // The returned pointer is non-null even here; an unsuitable image shows as zero size and no
    // pixels.
    if (!image.getData() || image.getColorFormat() != common::ECF_GRAY8 || image.getWidth() <= 0 ||
        image.getHeight() <= 0)
        return copy;
    copy->width = image.getWidth();
    copy->height = image.getHeight();
    copy->stride = copy->width;
    copy->pixels.resize(static_cast<size_t>(copy->width) * copy->height);
    // Copied row by row because source rows lie getStride() bytes apart, while the copy has no
    // padding.
    for (int32_t y = 0; y < copy->height; ++y)
        std::memcpy(copy->pixels.data() + static_cast<size_t>(y) * copy->width,
                    image.getData() + static_cast<size_t>(y) * image.getStride(), copy->width);
    return copy;
}

InitialKeyframe::InitialKeyframe() : pose{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, frameNumber(0), timestamp(0.0) {}

SlamInitializer::SlamInitializer() : m_regionOfInterestEnabled(false), m_regionOfInterest{0, 0, 0, 0} {}

SlamInitializer::~SlamInitializer() = default;

bool SlamInitializer::isUsable() { return true; }

void SlamInitializer::setRegionOfInterest(const RegionOfInterest& region)
{
    m_regionOfInterest = region;
    m_regionOfInterestEnabled = true;
}

// The rectangle keeps its last values; only the flag tells whether it applies.
void SlamInitializer::clearRegionOfInterest() { m_regionOfInterestEnabled = false; }

void transposePose4x4(const float* in, float* out)
{
    // The temporary allows in and out to be the same array.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = in[r * 4 + c];
    std::memcpy(out, t, sizeof(t));
}

}  // namespace tracking
}  // namespace trelvo
