/*
 * Keeps one point tracker per pyramid level and converts between level-0 pixels, which callers
 * use, and level pixels, which the trackers use. addKeypoint scales down and rounds, findTrack
 * scales back up, and trackAll passes the motion of each level on to the next finer one. Keys are
 * looked up level by level, as no index across levels is kept.
 */
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"

#include <cmath>

#include "Tracking/Features/FeatureExtractor.h"

namespace trelvo {
namespace tracking {

namespace {

// Level l to full resolution: 1.5^l, and back: (2/3)^l.
float upscale(int32_t level)
{
    // The tables cover levels 0 to 7; a level must not be negative.
    return level < 8 ? kLevelScale[level] : std::pow(1.5f, static_cast<float>(level));
}

float downscale(int32_t level)
{
    return level < 8 ? kInverseLevelScale[level] : std::pow(2.0f / 3.0f, static_cast<float>(level));
}

int32_t roundHalfAway(float v)
{
    // The cast cuts towards zero, so half is added away from zero first: 4.5 becomes 5 and -4.5
    // becomes -5. Adding 0.5 to both would turn -4.5 into -4 and bias motion to one side.
    return static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
}

}  // namespace

KeypointTracker::KeypointTracker(int32_t levels) : threshold(DEFAULT_THRESHOLD)
{
    for (int32_t i = 0; i < levels; ++i)
        trackers.emplace_back(new PointTracker());
}

KeypointTracker::~KeypointTracker()
{
    while (!trackers.empty())
        trackers.pop_back();
}

int32_t KeypointTracker::getNumTrackedPoints(int32_t level) const
{
    if (level < 0 || level >= getNumLevels())
        return 0;
    return trackers[static_cast<size_t>(level)]->numPoints;
}

bool KeypointTracker::addKeypoint(const graphics::ImagePyramid& pyramid, const TrackedKeypoint& keypoint,
                                  const TrackedPointKey& key)
{
    const int32_t level = keypoint.level;
    if (level < 0 || level >= getNumLevels())
        return false;
    PointTracker& tracker = *trackers[static_cast<size_t>(level)];
    if (tracker.numPoints >= PointTracker::MAX_POINTS)
        return false;
    const graphics::const_Image* image = pyramid.getLevel(level);
    if (!image)
        return false;
    const float scale = downscale(level);
    // Whole level pixels cost precision: on level 1, x = 31 becomes 20.67 and is stored as 21,
    // which findTrack returns as 31.5.
    const int32_t x = static_cast<int32_t>(keypoint.x * scale + 0.5f);
    const int32_t y = static_cast<int32_t>(keypoint.y * scale + 0.5f);
    return tracker.addPoint(*image, x, y, key);
}

void KeypointTracker::clear()
{
    for (auto& tracker : trackers)
        tracker->clear();
}

void KeypointTracker::removeKeypoint(const TrackedPointKey& key)
{
    // Goes through all levels, because one key may be held on several: addKeypoint asks only the
    // tracker of the keypoint's own level.
    for (auto& tracker : trackers)
        tracker->removeTrack(key);
}

bool KeypointTracker::findTrack(const TrackedPointKey& key, TrackedKeypoint& out) const
{
    for (size_t level = 0; level < trackers.size(); ++level) {
        const PointTracker& tracker = *trackers[level];
        if (tracker.slotOfKey.find(key) == tracker.slotOfKey.end())
            continue;
        const Vector2di p = tracker.getPosition(key);
        const float scale = upscale(static_cast<int32_t>(level));
        // out.state belongs to the caller and is not written.
        out.x = p.x * scale;
        out.y = p.y * scale;
        out.level = static_cast<int32_t>(level);
        return true;
    }
    return false;
}

std::set<TrackedPointKey> KeypointTracker::trackAll(const graphics::ImagePyramid& pyramid)
{
    std::set<TrackedPointKey> lost;
    int32_t dx = 0, dy = 0;
    const float s = pyramid.getScaleFactor();
    // Starts at the coarsest level with no predicted motion; dx and dy then carry the motion from
    // level to level.
    for (int32_t level = getNumLevels() - 1; level >= 0; --level) {
        const graphics::const_Image* image = pyramid.getLevel(level);
        PointTracker& tracker = *trackers[static_cast<size_t>(level)];
        if (!image) {
            // No picture for this level: its points cannot be followed.
            for (const auto& entry : tracker.getTracks())
                lost.insert(entry.first);
            tracker.clear();
            // No motion was measured here, so the next finer level starts without a prediction.
            dx = dy = 0;
            continue;
        }
        // Set before every run, so a change of the public threshold takes effect at the next
        // trackAll.
        tracker.setMinCorrelation(threshold);
        const std::set<TrackedPointKey> levelLost = tracker.track(*image, dx, dy);
        lost.insert(levelLost.begin(), levelLost.end());
        if (level > 0) {
            // The same motion spans more pixels on the finer level: with a factor of 1.5, 3 pixels
            // become 4.5 and round to 5.
            dx = roundHalfAway(dx * s);
            dy = roundHalfAway(dy * s);
        }
    }
    return lost;
}

std::set<TrackedPointKey> KeypointTracker::removeMaskedTracks(const graphics::ImagePyramid& maskPyramid)
{
    std::set<TrackedPointKey> removed;
    for (int32_t level = getNumLevels() - 1; level >= 0; --level) {
        const graphics::const_Image* mask = maskPyramid.getLevel(level);
        // A level without a mask keeps its tracks, unlike a missing picture in trackAll, which
        // loses them.
        if (!mask || !mask->getData())
            continue;
        PointTracker& tracker = *trackers[static_cast<size_t>(level)];
        for (const auto& entry : tracker.getTracks()) {
            const Vector2di p = entry.second;
            // Points outside the mask are kept; the test also keeps the byte access below within
            // the mask.
            if (p.x < 0 || p.y < 0 || p.x >= mask->getWidth() || p.y >= mask->getHeight())
                continue;
            // One byte per pixel, with rows stride bytes apart: at stride 16, point (3, 2) reads
            // byte 35.
            if (mask->getData()[p.y * mask->getStride() + p.x] == 0) {
                tracker.removeTrack(entry.first);
                removed.insert(entry.first);
            }
        }
    }
    return removed;
}

}  // namespace tracking
}  // namespace trelvo
