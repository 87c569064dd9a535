#ifndef TRELVO_TRACKING_SLAM_SLAMSENSORCANDIDATES_H
#define TRELVO_TRACKING_SLAM_SLAMSENSORCANDIDATES_H

// The candidate points of one SLAM target while it is tracked: image
// features that are not map points yet, followed from frame to frame by a
// keypoint tracker and topped up from the frame's corners away from the map
// points being tracked. They are what the map grows from.

#include <set>
#include <vector>

#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"
#include "Tracking/SLAM/Mapping/MapGrowth.h"
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"

namespace trelvo {
namespace tracking {

class SLAMSensorCandidates
{
public:
    // Levels of the feature tracker.
    static constexpr int kLevels = 3;
    // No new candidate closer than this to a map point or candidate (pixels).
    static constexpr float kMinDistance = 8.0f;

    SLAMSensorCandidates();

    void clear();
    // Tracks the candidates into the pyramid, adds new ones up to budget,
    // and lists the tracked ones (positions in level-0 pixels).
    void track(const graphics::ImagePyramid& pyramid, const std::vector<MultiPointLocator::LocatedPoint>& mapPoints,
               FeatureExtractor* extractor, int budget, TrackedFeatures& out);
    // Candidates that became map points are no longer followed.
    void forget(const std::vector<TrackedPointID>& ids);
    std::size_t size() const { return m_keys.size(); }

private:
    KeypointTracker m_tracker;
    std::set<TrackedPointID> m_keys;
    FeatureContainer<Feature2D> m_detected;
};

}  // namespace tracking
}  // namespace trelvo

#endif
