#ifndef TRELVO_TRACKING_SLAM_BUNDLEADJUSTERGRAPH_H
#define TRELVO_TRACKING_SLAM_BUNDLEADJUSTERGRAPH_H

// The working graph of a bundle adjustment: one observation graph with the
// per-node fixed flags, the solver's counters and the maps in which the solver
// keeps its work data. The maps observe the wrapped graph, so the working
// graph is built once and follows every frame, reference and observation
// added or removed later (as long as no solve runs at the same time).

#include <memory>

#include <Eigen/Core>

#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Mapping/BundleAdjuster.h"

namespace trelvo {
namespace tracking {

class BundleAdjuster::Graph
{
public:
    using Vector6d = Eigen::Matrix<double, 6, 1>;
    using Matrix6d = Eigen::Matrix<double, 6, 6>;
    using Matrix63d = Eigen::Matrix<double, 6, 3>;

    // The solver's work data, every map with an all-zero default.
    struct Maps {
        explicit Maps(BipartiteGraph& graph);

        BipartiteGraph::RedNodeMap<bool> singular;
        BipartiteGraph::BlueNodeMap<Eigen::Matrix4d> currentPose;
        BipartiteGraph::RedNodeMap<Eigen::Vector3d> currentPoint;
        BipartiteGraph::BlueNodeMap<Eigen::Matrix4d> candidatePose;
        BipartiteGraph::RedNodeMap<Eigen::Vector3d> candidatePoint;
        BipartiteGraph::EdgeMap<Eigen::Vector2d> measurement;
        BipartiteGraph::EdgeMap<Eigen::Vector3d> cameraPoint;
        BipartiteGraph::EdgeMap<Eigen::Vector2d> projection;
        BipartiteGraph::EdgeMap<Eigen::Vector2d> residual;
        BipartiteGraph::EdgeMap<double> depthResidual;
        BipartiteGraph::EdgeMap<double> squaredError;
        BipartiteGraph::EdgeMap<double> squaredDepthError;
        BipartiteGraph::EdgeMap<double> robustWeight;
        BipartiteGraph::EdgeMap<double> depthRobustWeight;
        BipartiteGraph::EdgeMap<Eigen::Vector2d> weightedResidual;
        BipartiteGraph::EdgeMap<double> weightedDepthResidual;
        BipartiteGraph::BlueNodeMap<Vector6d> poseGradient;
        BipartiteGraph::RedNodeMap<Eigen::Vector3d> pointGradient;
        BipartiteGraph::BlueNodeMap<Matrix6d> poseBlock;
        BipartiteGraph::RedNodeMap<Eigen::Matrix3d> pointBlock;
        BipartiteGraph::RedNodeMap<Eigen::Matrix3d> pointBlockInverse;
        BipartiteGraph::EdgeMap<Matrix63d> coupling;
        BipartiteGraph::EdgeMap<Matrix63d> scaledCoupling;
        BipartiteGraph::BlueNodeMap<unsigned int> freeFrameIndex;
        BipartiteGraph::BlueNodeMap<Vector6d> poseStep;
        BipartiteGraph::RedNodeMap<Eigen::Vector3d> pointStep;
    };

    // The observation graph must outlive the working graph.
    explicit Graph(ObservationGraph& graph);
    ~Graph();

    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Unfixes every frame and every reference.
    void resetFixedFlags();

    ObservationGraph& observationGraph() const { return *graph; }
    BipartiteGraph::NodeMap<bool>& fixed() const { return *fixedFlags; }
    Maps& work() const { return *maps; }

    // Incremented by the solver, never reset.
    int iterationCount;
    int tryCount;
    int acceptedStepCount;
    ObservationGraph* graph;
    // By node index (frames and references share the index space).
    std::unique_ptr<BipartiteGraph::NodeMap<bool>> fixedFlags;
    std::unique_ptr<Maps> maps;
};

}  // namespace tracking
}  // namespace trelvo

#endif
