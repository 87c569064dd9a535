/*
 * Follows a set of corners from one image to the next. Each update builds the image pyramid, lets
 * the keypoint tracker follow its tracks and drops the lost ones, then marks the surroundings of
 * the survivors in a mask pyramid so that the extractor finds new corners elsewhere. tracker and
 * points share the same keys and have to change together. The order matters: tracking frees
 * places, the mask needs the tracked positions, and detection needs both.
 */
#include "Tracking/Location/FeaturePointTracker.h"

#include <algorithm>
#include <cstring>

#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"

namespace trelvo {
namespace tracking {

namespace {

// Level-0 positions are multiplied by these to reach a level. Each entry is 1 / kScale to the
// power of the level, so x = 90 becomes 40 on level 2; the table has to change with kScale.
const float kLevelToImage[FeaturePointTracker::kLevels] = {1.0f, 0.6666667f, 0.44444445f, 0.2962963f};
const int32_t kBox = 8;

}  // namespace

FeaturePointTracker::FeaturePointTracker(int32_t maxPoints_, float threshold)
    : extractor(3, 0), tracker(kLevels), maxPoints(std::max(maxPoints_, 0)), detectionThreshold(threshold)
{
}

FeaturePointTracker::~FeaturePointTracker()
{
    imagePyramid.reset();
    maskPyramid.reset();
    newCorners.clear();
    points.clear();
}

void FeaturePointTracker::blockAround(int32_t level, float x, float y)
{
    if (level < 0 || level >= kLevels)
        return;
    graphics::Image* mask = maskPyramid->getLevel(level);
    if (!mask || !mask->getData())
        return;
    const int32_t cx = static_cast<int32_t>(x * kLevelToImage[level] + 0.5f);
    const int32_t cy = static_cast<int32_t>(y * kLevelToImage[level] + 0.5f);
    // Clipped to the level: points near the border block only what lies inside.
    const int32_t left = std::max(cx - kBox / 2, 0), top = std::max(cy - kBox / 2, 0);
    // The ends are exclusive: a centre at 40 blocks 36 to 43, and a centre at 2 blocks 0 to 5.
    const int32_t right = std::min(cx - kBox / 2 + kBox, mask->getWidth());
    const int32_t bottom = std::min(cy - kBox / 2 + kBox, mask->getHeight());
    for (int32_t r = top; r < bottom; ++r) {
        // A centre far outside the level gives right below left, and the negative width would turn
        // into a huge size_t.
        if (right > left)
            std::memset(mask->getData() + static_cast<size_t>(r) * mask->getStride() + left, 0,
                        static_cast<size_t>(right - left));
    }
}

void FeaturePointTracker::update(const graphics::const_Image& image)
{
    if (!image.getData() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;
    if (!imagePyramid) {
        imagePyramid.reset(new graphics::ImagePyramid(image.getWidth(), image.getHeight(), kLevels, kScale,
                                                      graphics::ImagePyramid::BUILD_DOWNSCALE));
        maskPyramid.reset(new graphics::ImagePyramid(image.getWidth(), image.getHeight(), kLevels, kScale,
                                                     graphics::ImagePyramid::BUILD_DOWNSCALE));
    }
    imagePyramid->build(image);
    for (const TrackedPointKey& lost : tracker.trackAll(*imagePyramid))
        points.erase(lost);

    // The mask is set back to 1 on each frame, so the places of points since lost are open again.
    for (int32_t l = 0; l < maskPyramid->getNumberOfLevels(); ++l) {
        graphics::Image* level = maskPyramid->getLevel(l);
        if (level && level->getData())
            std::memset(level->getData(), 1, static_cast<size_t>(level->getStride()) * level->getHeight());
    }
    for (auto& entry : points) {
        TrackedKeypoint track;
        if (!tracker.findTrack(entry.first, track))
            continue;
        Corner& c = entry.second.corner;
        c.x = track.x;
        c.y = track.y;
        c.level = track.level;
        c.flagA = 0;
        c.flagB = 1;
        c.score = -1.0f;
        blockAround(track.level, track.x, track.y);
    }

    FeatureExtractor::LevelCounts quotas = FeatureExtractor::distributeFeatureCount(maxPoints, kLevels, 1);
    for (auto& entry : quotas) {
        const int32_t held = tracker.getNumTrackedPoints(entry.first);
        entry.second = MultiTargetTracker::wantedCount(entry.second, held);
    }
    newCorners.clear();
    extractor.detectPerLevel(*imagePyramid, quotas, newCorners, detectionThreshold / 100.0f, maskPyramid.get());
    for (const FeatureKeypoint& k : newCorners) {
        TrackedKeypoint keypoint;
        keypoint.x = k.x;
        keypoint.y = k.y;
        keypoint.level = k.level;
        // The same key goes into both containers, so a key that trackAll later reports as lost
        // finds its entry in points.
        const TrackedPointKey key;
        if (!tracker.addKeypoint(*imagePyramid, keypoint, key))
            continue;
        Point p;
        p.key = key;
        p.corner.x = k.x;
        p.corner.y = k.y;
        p.corner.level = k.level;
        points.emplace(key, p);
    }
}

}  // namespace tracking
}  // namespace trelvo
