#ifndef TRELVO_TRACKING_SLAM_INITIALMAPHANDLER_H
#define TRELVO_TRACKING_SLAM_INITIALMAPHANDLER_H

// What a SLAM target does with the first map its initializer produced: the
// inserter writes it into the graph; for an image-initialised target the
// picture's points then stay fixed while the map is refined.

#include <vector>

#include "Tracking/SLAM/Initialization/InitialMapInserter.h"
#include "Tracking/SLAM/Mapping/MapRefinementContext.h"

namespace trelvo {
namespace tracking {

using IInitialMapHandler = InitialMapInserter;
using InitialMapWriter = InitialMapInserter;

class ImageInitialMapWriter : public InitialMapInserter
{
public:
    explicit ImageInitialMapWriter(MapRefinementContext* context) : m_context(context) {}

    // Inserts the map, then every reference of the graph becomes fixed.
    void insert(const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                const std::vector<InitialMapPoint>& points, ObservationGraph& graph,
                std::vector<int>& frameIndices) override
    {
        InitialMapInserter::insert(camera, keyframes, points, graph, frameIndices);
        if (m_context)
            m_context->setFixedReferences(graph, graph.firstReference(), -1);
    }

    MapRefinementContext* context() const { return m_context; }

private:
    MapRefinementContext* m_context;
};

}  // namespace tracking
}  // namespace trelvo

#endif
