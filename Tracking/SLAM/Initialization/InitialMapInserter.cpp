/*
 * Copies an initializer's result into the observation graph in two passes: points first, then
 * keyframes with their measurements. The order matters because an observation is linked through
 * the id table that the first pass fills. The locked variant runs the same virtual insertion while
 * it holds the map's write handle.
 */
#include "Tracking/SLAM/Initialization/InitialMapInserter.h"

#include <unordered_map>

#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {

InitialMapInserter::~InitialMapInserter() = default;

void InitialMapInserter::insert(const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                                const std::vector<InitialMapPoint>& points, ObservationGraph& graph,
                                std::vector<int>& frameIndices)
{
    // Initializer point id -> reference index; the first point with an id keeps it.
    std::unordered_map<int32_t, int> referenceOfPoint;
    referenceOfPoint.reserve(points.size());
    for (const InitialMapPoint& point : points) {
        const int reference = graph.addReference(point.position);
        // emplace leaves an existing entry alone: two points with id 7 both become references, but
        // observations of 7 go to the first.
        referenceOfPoint.emplace(point.id, reference);
    }

    for (const InitialKeyframe& keyframe : keyframes) {
        const int frame = graph.addFrameWithPose(keyframe.pose, camera, keyframe.timestamp);
        // Appended without clearing, so indices already in the vector stay in front.
        frameIndices.push_back(frame);
        for (const InitialObservation& observation : keyframe.observations) {
            float normalized[2];
            if (!camera.imageToNormalized(&observation.position[0], &observation.position[1], &normalized[0],
                                          &normalized[1]))
                continue;
            const auto found = referenceOfPoint.find(observation.pointId);
            // A measurement of an unknown point is dropped; its frame node stays in the graph.
            if (found == referenceOfPoint.end())
                continue;
            graph.addObservation(frame, found->second, normalized, observation.level);
        }
    }
}

void InitialMapInserter::insertLocked(const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                                      const std::vector<InitialMapPoint>& points, SLAMRawMap& map,
                                      std::vector<int>& frameIndices)
{
    SharedObservationGraph::WriteHandle lock = map.lockForWriting();
    // The call is virtual, so the extra work of an override also happens while the handle is
    // alive.
    insert(camera, keyframes, points, lock.graph(), frameIndices);
}

}  // namespace tracking
}  // namespace trelvo
