#ifndef TRELVO_TRACKING_SLAM_POSEDISTANCE_H
#define TRELVO_TRACKING_SLAM_POSEDISTANCE_H

// Orders the keyframes of a map by how close their camera is to a pose, so
// that trackers look first at the points the most similar keyframes see.

#include <vector>

#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

class PoseDistance
{
public:
    virtual ~PoseDistance() = default;
    // pose: column-major world to camera. Writes at most capacity ids,
    // nearest first; returns how many it wrote. Takes the graph's read lock.
    virtual int sortKeyframes(const float* pose, const SharedObservationGraph& graph, FrameID* ids,
                              int capacity) const = 0;
    // All keyframes, nearest first.
    std::vector<FrameID> sortKeyframes(const float* pose, const SharedObservationGraph& graph) const;
};

// Distance between the camera centres divided by the cosine between the
// viewing axes; keyframes looking more than the angle away are weighted by
// float epsilon and so sort last.
class PoseDistanceEuclideanWeightedByProjectedCosine : public PoseDistance
{
public:
    explicit PoseDistanceEuclideanWeightedByProjectedCosine(float angleRadians);

    int sortKeyframes(const float* pose, const SharedObservationGraph& graph, FrameID* ids,
                      int capacity) const override;
    using PoseDistance::sortKeyframes;

    // The value a keyframe pose (column-major, float) gets against the pose.
    float distance(const float* pose, const float* keyframePose) const;

    float angle;
    float minCosine;
};

}  // namespace tracking
}  // namespace trelvo

#endif
