#ifndef TRELVO_TRACKING_SLAM_MAPCHANGES_H
#define TRELVO_TRACKING_SLAM_MAPCHANGES_H

// The identifiers that one replay of recorded map changes really added,
// updated and removed in the target graph.

#include <utility>
#include <vector>

#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

struct MapChanges {
    using ObservationKey = std::pair<FrameID, ReferenceID>;

    std::vector<FrameID> addedFrames;
    std::vector<ReferenceID> addedReferences;
    std::vector<ObservationKey> addedObservations;
    std::vector<FrameID> updatedFrames;
    std::vector<ReferenceID> updatedReferences;
    std::vector<ObservationKey> updatedObservations;
    std::vector<FrameID> removedFrames;
    std::vector<ReferenceID> removedReferences;
    std::vector<ObservationKey> removedObservations;

    bool empty() const
    {
        return addedFrames.empty() && addedReferences.empty() && addedObservations.empty() &&
               updatedFrames.empty() && updatedReferences.empty() && updatedObservations.empty() &&
               removedFrames.empty() && removedReferences.empty() && removedObservations.empty();
    }
};

}  // namespace tracking
}  // namespace trelvo

#endif
