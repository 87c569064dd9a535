/*
 * Follows loose image points from frame to frame and tops them up with fresh corners. The key set
 * lists the points held by the keypoint tracker, so adding and removing has to change both. track
 * first drops lost points, then marks occupied places, and only then looks for new corners.
 */
#include "Tracking/SLAM/Sensors/SLAMSensorCandidates.h"

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

constexpr int kDetectionCapacity = 2000;
constexpr float kDetectionThreshold = 0.6f;

}  // namespace

SLAMSensorCandidates::SLAMSensorCandidates() : m_tracker(kLevels), m_detected(3, kDetectionCapacity) {}

void SLAMSensorCandidates::clear()
{
    m_tracker.clear();
    m_keys.clear();
}

void SLAMSensorCandidates::forget(const std::vector<TrackedPointID>& ids)
{
    for (const TrackedPointID& id : ids) {
        m_tracker.removeKeypoint(id);
        m_keys.erase(id);
    }
}

// The output is rebuilt on each call. A null extractor still follows the existing candidates but
// adds none.
void SLAMSensorCandidates::track(const graphics::ImagePyramid& pyramid,
                                 const std::vector<MultiPointLocator::LocatedPoint>& mapPoints,
                                 FeatureExtractor* extractor, int budget, TrackedFeatures& out)
{
    out.clear();
    for (const TrackedPointKey& lost : m_tracker.trackAll(pyramid))
        m_keys.erase(lost);

    std::vector<Eigen::Vector2f> occupied;
    occupied.reserve(mapPoints.size() + m_keys.size());
    for (const MultiPointLocator::LocatedPoint& point : mapPoints)
        occupied.emplace_back(static_cast<float>(point.x), static_cast<float>(point.y));
    for (const TrackedPointID& key : m_keys) {
        TrackedKeypoint keypoint;
        if (!m_tracker.findTrack(key, keypoint))
            continue;
        out[key] = TrackedFeature{keypoint.x, keypoint.y, keypoint.level, {0, 0}};
        occupied.emplace_back(keypoint.x, keypoint.y);
    }

    // Detection waits until more than a quarter of the budget is missing. With a budget of 200 and
    // 150 candidates, 50 are missing and nothing happens; with 149 candidates, 51 are missing and
    // 102 corners are requested. The surplus makes up for corners rejected below.
    const int missing = budget - static_cast<int>(m_keys.size());
    if (!extractor || missing <= budget / 4)
        return;
    m_detected.clear();
    const int levels = std::min(kLevels, pyramid.getNumberOfLevels());
    extractor->detectAndDescribe(pyramid, m_detected, FeatureExtractor::distributeFeatureCount(missing * 2, levels, 1),
                                 nullptr, kDetectionThreshold);
    const float minSquared = kMinDistance * kMinDistance;
    int added = 0;
    for (const Feature2D& feature : m_detected.features) {
        if (added >= missing)
            break;
        if (feature.level < 0 || feature.level >= levels)
            continue;
        const Eigen::Vector2f position(feature.x, feature.y);
        bool free = true;
        // Distances are compared squared, against 8 * 8 = 64. An offset of (5, 6) gives 61 and is
        // rejected, while (8, 0) gives exactly 64 and is accepted.
        for (const Eigen::Vector2f& other : occupied)
            if ((other - position).squaredNorm() < minSquared) {
                free = false;
                break;
            }
        if (!free)
            continue;
        TrackedKeypoint keypoint;
        keypoint.x = feature.x;
        keypoint.y = feature.y;
        keypoint.level = feature.level;
        const TrackedPointID key;
        if (!m_tracker.addKeypoint(pyramid, keypoint, key))
            continue;
        m_keys.insert(key);
        // Marking the accepted corner keeps later corners of the same frame at a distance from it
        // too.
        occupied.push_back(position);
        out[key] = TrackedFeature{keypoint.x, keypoint.y, keypoint.level, {0, 0}};
        ++added;
    }
}

}  // namespace tracking
}  // namespace trelvo
