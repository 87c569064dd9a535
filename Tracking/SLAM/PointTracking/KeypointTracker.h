#ifndef TRELVO_TRACKING_SLAM_KEYPOINTTRACKER_H
#define TRELVO_TRACKING_SLAM_KEYPOINTTRACKER_H

// Follows image keypoints from frame to frame on an image pyramid: one point
// tracker per level, every keypoint on the level it was detected at, known
// by the key the caller gives. Tracking runs coarse to fine, the mean motion
// of one level (scaled by the pyramid factor) predicting the next finer one.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Common/Images/ImagePyramid.h"
#include "Tracking/SLAM/PointTracking/PointTracker.h"

namespace trelvo {
namespace tracking {

// A keypoint: position in level-0 pixels, its pyramid level and a state the
// caller keeps.
struct TrackedKeypoint {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    int32_t state = 0;
};

class KeypointTracker {
public:
    static constexpr float DEFAULT_THRESHOLD = 0.55f;

    explicit KeypointTracker(int32_t levels);
    virtual ~KeypointTracker();

    KeypointTracker(const KeypointTracker&) = delete;
    KeypointTracker& operator=(const KeypointTracker&) = delete;

    int32_t getNumLevels() const { return static_cast<int32_t>(trackers.size()); }
    int32_t getNumTrackedPoints(int32_t level) const;
    // Adds the keypoint at its level position (x, y times (2/3)^level,
    // rounded). False when the level is full (500 points) or out of range,
    // the key is held, or the template does not fit into the level image.
    bool addKeypoint(const graphics::ImagePyramid& pyramid, const TrackedKeypoint& keypoint,
                     const TrackedPointKey& key);
    void clear();
    void removeKeypoint(const TrackedPointKey& key);
    // The first level (from 0) that holds the key gives its position in
    // level-0 pixels and the level; false, out untouched, for an unknown key.
    bool findTrack(const TrackedPointKey& key, TrackedKeypoint& out) const;
    // Tracks every level into the new pyramid; returns the keys lost.
    std::set<TrackedPointKey> trackAll(const graphics::ImagePyramid& pyramid);
    // Removes the tracks that lie on a zero byte of the mask of their level.
    std::set<TrackedPointKey> removeMaskedTracks(const graphics::ImagePyramid& maskPyramid);

    float threshold;

private:
    std::vector<std::unique_ptr<PointTracker>> trackers;
};

}  // namespace tracking
}  // namespace trelvo

#endif
