#ifndef TRELVO_TRACKING_SLAM_MAPGROWTH_H
#define TRELVO_TRACKING_SLAM_MAPGROWTH_H

// Per-frame growth of a SLAM target's map: depth points for the tracked
// features, triangulation of candidates seen under a wide enough angle (or
// confirmed by depth points), the candidates' observations in a new keyframe,
// and the promotion of triangulated candidates to map references.
//
// Camera poses are 4x4 float world-to-camera matrices (column-major). All of
// it runs on the processing thread; the tracking map's read lock is taken
// while rays are collected, its write lock while a point is promoted.

#include <map>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Ray.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SLAMRawMapGraph.h"

namespace trelvo {

class Frame;

namespace tracking {

// A feature the point tracker follows in the current frame.
struct TrackedFeature {
    float x;
    float y;
    int level;
    // The point tracker's own values, handed back when the feature is bound.
    int trackerData[2];
};

using TrackedFeatures = std::map<TrackedPointID, TrackedFeature>;

struct NewPoint {
    TrackedPointID id;
    Eigen::Vector3f position;
};

// The point tracker's side of a promotion: the feature now follows the map
// reference.
class TrackedFeatureBinding
{
public:
    virtual ~TrackedFeatureBinding() = default;
    virtual void bindToReference(const TrackedPointID& feature, int referenceIndex, int trackerData0,
                                 int trackerData1) = 0;
};

// Origin: the camera centre; direction: R^T (n, 1) / |(n, 1)|.
void makeWorldRay(const Eigen::Matrix4f& pose, const Eigen::Vector2f& normalized, math::Ray3f& ray);
// Some pair of rays with dot(direction_i, direction_j) <= cosThreshold.
bool hasWideBaselinePair(float cosThreshold, const std::vector<math::Ray3f>& rays);
// Of the depth points and the rays' intersection, the one with the smallest
// summed squared distance to the others; false with fewer than 3 candidates.
bool selectMedoidPoint(const std::vector<math::Ray3f>& rays, const std::vector<Eigen::Vector3f>& depthPoints,
                       Eigen::Vector3f& out);

void collectDepthPoints(const Frame* frame, const TrackedFeatures& features, const Eigen::Matrix4f& pose,
                        const MobileCamera& camera,
                        std::map<TrackedPointID, std::vector<Eigen::Vector3f>>& depthPoints);

void triangulateNewPoints(SLAMRawMap& map, const TrackedFeatures& features, const Eigen::Matrix4f& pose,
                          const SLAMRawMapGraph& candidates, const MobileCamera& camera, std::vector<NewPoint>& out);

// Records the features in the map's newest keyframe (just added).
void addFrameObservations(SLAMRawMap& map, const TrackedFeatures& features, const MobileCamera& camera,
                          SLAMRawMapGraph& candidates);

// binding may be null; frame (for its depth image) may be null.
void promoteTriangulatedPoints(SLAMRawMap& map, const TrackedFeatures& features, const std::vector<NewPoint>& points,
                               SLAMRawMapGraph& candidates, std::vector<ObservationGraph::Reference>& out,
                               TrackedFeatureBinding* binding, const Frame* frame);

}  // namespace tracking
}  // namespace trelvo

#endif
