/*
 * Keeps the state that concrete detectors share: class names with their ids, the region of
 * interest and the default sensitivity. A derived class overrides the learning and detection
 * calls, which do nothing here. The two name maps are filled together by getClassId, and derived
 * scoring code counts on their ids having no gaps.
 */
#include "Tracking/Classification/Classifier.h"

#include <algorithm>

namespace trelvo {
namespace tracking {

Classifier::Classifier() : precomputedDataLoaded(false), defaultSensitivity(1.f), regionOfInterest{0.f, 0.f, 1.f, 1.f}
{
}

Classifier::~Classifier() = default;

bool Classifier::startLearningMode()
{
    return false;
}

bool Classifier::learnFromPrecomputedData(const std::string&, float)
{
    return false;
}

bool Classifier::learnFromReferenceString(const std::string&, const std::string&)
{
    return false;
}

bool Classifier::learnFromImage(const std::string&, const graphics::const_Image*, float, float)
{
    return false;
}

bool Classifier::stopLearningMode()
{
    return false;
}

std::set<std::string> Classifier::detect(const graphics::const_Image&, const Vector3d*)
{
    return std::set<std::string>();
}

void Classifier::setCamera(const MobileCamera&) {}

void Classifier::setDefaultSensitivity(float value)
{
    // Affects only thresholds worked out afterwards; LearningModeDetector keeps those it has
    // already stored per class.
    defaultSensitivity = value;
}

void Classifier::setRegionOfInterest(float x, float y, float width, float height)
{
    // With this argument order a NaN coordinate also ends up as 0.
    x = std::min(1.f, std::max(0.f, x));
    y = std::min(1.f, std::max(0.f, y));
    // The negated test catches NaN as well as zero and negative sizes.
    if (!(width > 0.f))
        width = 1.f;
    if (!(height > 0.f))
        height = 1.f;
    // The origin wins over the size: x 0.75 with width 0.5 leaves width 0.25.
    if (x + width > 1.f)
        width = 1.f - x;
    if (y + height > 1.f)
        height = 1.f - y;
    regionOfInterest[0] = x;
    regionOfInterest[1] = y;
    regionOfInterest[2] = width;
    regionOfInterest[3] = height;
    roiRect.reset(new PixelRect());
}

bool Classifier::hasPrecomputedData()
{
    return precomputedDataLoaded;
}

void Classifier::computeRegionOfInterest(const graphics::const_Image& image, const float* roi, PixelRect& rect)
{
    const float W = static_cast<float>(image.getWidth());
    const float H = static_cast<float>(image.getHeight());
    // Adding 0.5 before truncation rounds to the nearest pixel: 0.25 of 639 is 159.75 and gives
    // 160.
    rect.x = static_cast<int32_t>(roi[0] * W + 0.5f);
    rect.y = static_cast<int32_t>(roi[1] * H + 0.5f);
    rect.width = static_cast<int32_t>(roi[2] * W + 0.5f);
    rect.height = static_cast<int32_t>(roi[3] * H + 0.5f);
}

void Classifier::setGravity(const Vector3d*) {}

int32_t Classifier::getClassId(const std::string& name)
{
    std::map<std::string, int32_t>::const_iterator it = nameToId.find(name);
    if (it != nameToId.end())
        return it->second;
    // Names are never removed, so size plus one is always a free id, and 0 stays available for "no
    // class".
    const int32_t id = static_cast<int32_t>(nameToId.size()) + 1;
    nameToId[name] = id;
    idToName[id] = name;
    return id;
}

std::set<std::string> Classifier::getObjectNames() const
{
    std::set<std::string> names;
    for (const auto& e : nameToId)
        names.insert(e.first);
    return names;
}

}  // namespace tracking
}  // namespace trelvo
