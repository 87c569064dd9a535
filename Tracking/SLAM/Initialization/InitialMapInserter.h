#ifndef TRELVO_TRACKING_SLAM_INITIALMAPINSERTER_H
#define TRELVO_TRACKING_SLAM_INITIALMAPINSERTER_H

// Writes an initializer's keyframes and points into an observation graph:
// one reference per point, one frame node per keyframe, one observation per
// keyframe measurement (stored normalised).

#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class SLAMRawMap;

class InitialMapInserter
{
public:
    virtual ~InitialMapInserter();

    // The caller holds the graph exclusively. frameIndices receives the new
    // frame nodes in keyframe order.
    virtual void insert(const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                        const std::vector<InitialMapPoint>& points, ObservationGraph& graph,
                        std::vector<int>& frameIndices);

    // The same under the map's graph write lock (the mapper may read the
    // graph meanwhile).
    void insertLocked(const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                      const std::vector<InitialMapPoint>& points, SLAMRawMap& map, std::vector<int>& frameIndices);
};

}  // namespace tracking
}  // namespace trelvo

#endif
