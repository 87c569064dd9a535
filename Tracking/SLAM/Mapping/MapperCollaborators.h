#ifndef TRELVO_TRACKING_SLAM_MAPPERCOLLABORATORS_H
#define TRELVO_TRACKING_SLAM_MAPPERCOLLABORATORS_H

// What the mapper thread drives: the map refiner (bundle-adjustment passes
// over the mapper map, in two phases), the map-extension worker (finds
// existing references again in keyframes; a listener of the mapper map) and
// the refinement context of its target (whether refinement is wanted now).
// cancel() is called from other threads while a pass runs.

#include <memory>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Mapping/MapRefinementContext.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

class IMapRefiner
{
public:
    virtual ~IMapRefiner() = default;
    // First phase: one pass over all keyframes with the context's fixed
    // frames held; done at once with fewer than 7 keyframes.
    virtual void refineLocked(SLAMRawMap& map, MapRefinementContext& context) = 0;
    // Second phase: one pass over the map with the first keyframe and the
    // fixed frames held; the references judged outliers.
    virtual std::vector<ObservationGraph::Reference> refine(SLAMRawMap& map, MapRefinementContext& context) = 0;
    // Costs to the largest float, convergence and cancel flags cleared.
    virtual void reset() = 0;
    // Stops a running pass at its next check; any thread.
    virtual void cancel() = 0;
    virtual bool firstPhaseDone() const = 0;
    virtual bool secondPhaseDone() const = 0;
};

class IMapExtensionWorker : public SLAMRawMap::Listener
{
public:
    virtual void setMap(const SharedObservationGraph& graph) = 0;
    virtual void setCameraModel(const ICameraModel& model) = 0;
    // Any thread.
    virtual void cancel() = 0;
    virtual void clearCancel() = 0;
    // Drops the queued keyframes and points.
    virtual void clearPending() = 0;
    virtual void addKeyframe(SLAMRawMap& map, int frameIndex, const std::shared_ptr<graphics::ImagePyramid>& pyramid) = 0;
    // One map-extension round.
    virtual void extend(SLAMRawMap& map) = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
