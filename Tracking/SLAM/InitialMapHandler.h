#ifndef TRELVO_TRACKING_SLAM_INITIALMAPHANDLER_H
#define TRELVO_TRACKING_SLAM_INITIALMAPHANDLER_H

// What a SLAM target does with the first map its initializer produced.

#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

struct InitialKeyframe;
struct InitialMapPoint;

class IInitialMapHandler
{
public:
    virtual ~IInitialMapHandler() = default;
    // Writes the keyframes and points into the graph (the caller holds its
    // write lock); the new frame nodes' indices are appended in order.
    virtual void onInitialMap(const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                              const std::vector<InitialMapPoint>& points, ObservationGraph& graph,
                              std::vector<int>& frameIndices) = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
