#ifndef TRELVO_TRACKING_SLAM_BUNDLEADJUSTER_H
#define TRELVO_TRACKING_SLAM_BUNDLEADJUSTER_H

// Sparse Levenberg-Marquardt bundle adjustment of an observation graph's frame
// poses and reference positions. Points are eliminated by a Schur complement,
// the reduced system over the free poses is solved densely. Residuals carry a
// per-level weight and a Tukey weight whose scale is re-estimated at every
// evaluation; observations with a measured depth add an inverse-depth term.
//
// The working graph (fixed flags, counters and work maps) is
// BundleAdjuster::Graph (BundleAdjusterGraph.h). optimize takes no lock; only
// cancelRequested may be written from another thread during a run.

#include <atomic>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include "Tracking/Graph/BipartiteGraph.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

class BundleAdjuster
{
public:
    class Graph;

    BundleAdjuster();

    BundleAdjuster(const BundleAdjuster&) = delete;
    BundleAdjuster& operator=(const BundleAdjuster&) = delete;

    // One run on the working graph; refined poses and points are written back
    // into its observation graph with listener notifications. Without memory
    // for its work data the graph stays untouched and cost is NaN.
    void optimize(Graph& graph);

    // Frees every list and matrix (the level weights too); the adjuster is
    // not run again afterwards.
    void releaseBuffers();

    // --- Settings -------------------------------------------------------
    int maxIterations;
    double initialDamping;
    double minCostDecrease;
    // A free point whose undamped block has a determinant at or below this
    // is left out of the iteration.
    double singularityThreshold;
    bool robust;
    float reprojectionScale;
    float depthScale;
    // By pyramid level; levels past the table take its last entry.
    std::vector<float> levelWeights;
    std::atomic<bool> cancelRequested;
    // Measured depth per observation (0: none), on the same graph; may be null.
    BipartiteGraph::EdgeMap<double>* depthMeasurements;
    // When set, the results are written back under its write lock (other
    // threads may read the graph while a run reads it).
    const SharedObservationGraph* writeBackLock;

    // --- Results ----------------------------------------------------------
    double cost;
    double finalDamping;

private:
    using Vector6d = Eigen::Matrix<double, 6, 1>;

    void run(Graph& graph);
    void setUp();
    void collectFreeReferences();
    void collectFreeFrames();
    void countObservations();
    void allocateReducedSystem();
    double evaluateCost();
    void computeResiduals();
    void estimateReprojectionScale();
    void estimateDepthScale();
    float robustScale(std::vector<double>& errors, float scale) const;

    void linearize();
    void applyDamping(double lambda);
    void invertPointBlocks();
    void buildReducedSystem();
    void solveReducedSystem();
    void backSubstitute();

    void updateCandidatePoints();
    void updateCandidatePoses();
    void swapStates();
    void writeBack();

    bool isFree(int node) const;
    bool hasFreeEnd(int halfEdge) const;
    double levelWeight(int level) const;
    double depthOf(int halfEdge) const;

    Graph* m_graph;
    double appliedDamping;
    std::vector<int> freeFrames;
    std::vector<int> freeReferences;
    int freeObservationCount;
    int depthObservationCount;
    std::vector<double> squaredErrors;
    std::vector<double> squaredDepthErrors;
    Eigen::MatrixXd reducedMatrix;
    Eigen::VectorXd reducedRhs;
    Eigen::LDLT<Eigen::MatrixXd, Eigen::Upper> factorization;

    // The free-frame observations of one point while its Schur terms are formed.
    struct PointView {
        Eigen::Index frame;
        const Eigen::Matrix<double, 6, 3>* coupling;
        const Eigen::Matrix<double, 6, 3>* scaledCoupling;
    };
    std::vector<PointView> pointViews;
};

}  // namespace tracking
}  // namespace trelvo

#endif
