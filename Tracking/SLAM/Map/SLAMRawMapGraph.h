#ifndef TRELVO_TRACKING_SLAM_SLAMRAWMAPGRAPH_H
#define TRELVO_TRACKING_SLAM_SLAMRAWMAPGRAPH_H

// The candidate points of a SLAM target: features the point tracker follows
// that are not map points yet, each with the keyframes it was seen in. Frames
// (blue nodes) stand for map keyframes by identifier; candidates (red nodes)
// count their observations; an observation holds the normalised measurement
// and the pyramid level. Depth points gathered from depth images are kept per
// feature. Belongs to the processing thread alone.

#include <map>
#include <vector>

#include <Eigen/Core>

#include "Tracking/Features/UniqueID.h"
#include "Tracking/Graph/BipartiteGraph.h"
#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

using TrackedPointID = UniqueID<UNIQUE_ID_TRACKED_POINT>;

class SLAMRawMapGraph
{
public:
    // Triangulation settings until the configuration sets them.
    SLAMRawMapGraph() : SLAMRawMapGraph(0, 1.f) {}
    SLAMRawMapGraph(int minObservations, float cosMinAngle)
        : frameIds(graph, FrameID::fromValue(0)), observationCounts(graph, 0),
          measurements(graph, Eigen::Vector2f::Zero()), levels(graph, 0), minNumberOfObservations(minObservations),
          cosMinTriangulationAngle(cosMinAngle)
    {
    }

    SLAMRawMapGraph(const SLAMRawMapGraph&) = delete;
    SLAMRawMapGraph& operator=(const SLAMRawMapGraph&) = delete;

    BipartiteGraph graph;
    BipartiteGraph::BlueNodeMap<FrameID> frameIds;
    BipartiteGraph::RedNodeMap<int> observationCounts;
    BipartiteGraph::EdgeMap<Eigen::Vector2f> measurements;
    BipartiteGraph::EdgeMap<int> levels;
    std::map<TrackedPointID, int> referenceIndexById;
    int minNumberOfObservations;
    float cosMinTriangulationAngle;
    std::map<TrackedPointID, std::vector<Eigen::Vector3f>> depthPoints;
    // Further triangulation values, at their initial settings.
    int triangulationState = 0;
    int maxTriangulationCandidates = 300;
    float triangulationThreshold = 0.7f;
};

}  // namespace tracking
}  // namespace trelvo

#endif
