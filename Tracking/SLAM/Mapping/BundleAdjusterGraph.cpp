/*
 * Builds the solver's working storage on top of an observation graph and clears its fixed flags;
 * the maps are attached to the wrapped graph's nodes and edges, so all of them are created from
 * it.
 */
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"

namespace trelvo {
namespace tracking {

BundleAdjuster::Graph::Maps::Maps(BipartiteGraph& g)
    : singular(g, false), currentPose(g, Eigen::Matrix4d::Zero()), currentPoint(g, Eigen::Vector3d::Zero()),
      candidatePose(g, Eigen::Matrix4d::Zero()), candidatePoint(g, Eigen::Vector3d::Zero()),
      measurement(g, Eigen::Vector2d::Zero()), cameraPoint(g, Eigen::Vector3d::Zero()),
      projection(g, Eigen::Vector2d::Zero()), residual(g, Eigen::Vector2d::Zero()), depthResidual(g, 0.0),
      squaredError(g, 0.0), squaredDepthError(g, 0.0), robustWeight(g, 0.0), depthRobustWeight(g, 0.0),
      weightedResidual(g, Eigen::Vector2d::Zero()), weightedDepthResidual(g, 0.0),
      poseGradient(g, Vector6d::Zero()), pointGradient(g, Eigen::Vector3d::Zero()), poseBlock(g, Matrix6d::Zero()),
      pointBlock(g, Eigen::Matrix3d::Zero()), pointBlockInverse(g, Eigen::Matrix3d::Zero()),
      coupling(g, Matrix63d::Zero()), scaledCoupling(g, Matrix63d::Zero()), freeFrameIndex(g, 0u),
      poseStep(g, Vector6d::Zero()), pointStep(g, Eigen::Vector3d::Zero())
{
}

// Every node starts free because the flags default to false, so the caller fixes nodes before a
// run. The pointer kept to the observation graph does not own it.
BundleAdjuster::Graph::Graph(ObservationGraph& observationGraph)
    : iterationCount(0), tryCount(0), acceptedStepCount(0), graph(&observationGraph),
      fixedFlags(std::make_unique<BipartiteGraph::NodeMap<bool>>(observationGraph.graph(), false)),
      maps(std::make_unique<Maps>(observationGraph.graph()))
{
}

BundleAdjuster::Graph::~Graph()
{
    maps.reset();
    fixedFlags.reset();
}

// Frames are the blue nodes and references the red ones, so two walks cover both kinds. A solve
// never clears the flags, so call this before choosing new fixed nodes on a reused working graph.
void BundleAdjuster::Graph::resetFixedFlags()
{
    const BipartiteGraph& g = graph->graph();
    for (int frame = g.firstBlueNode(); frame != -1; frame = g.nextOfColour(frame))
        (*fixedFlags)[frame] = false;
    for (int reference = g.firstRedNode(); reference != -1; reference = g.nextOfColour(reference))
        (*fixedFlags)[reference] = false;
}

}  // namespace tracking
}  // namespace trelvo
