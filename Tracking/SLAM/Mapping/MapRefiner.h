#ifndef TRELVO_TRACKING_SLAM_MAPREFINER_H
#define TRELVO_TRACKING_SLAM_MAPREFINER_H

// The mapper's refinement of its map copy, in two phases:
// 1. refineAllKeyframes: one adjustment of all keyframes with only the
//    target's fixed frames and fixed references held, repeated until the
//    error stops changing (skipped below 7 keyframes);
// 2. refineAnchored: short passes (5 iterations) with the first keyframe, the
//    fixed frames and the fixed references held (the points of a known
//    picture keep the map in the picture's frame), repeated until the error
//    stops changing (with fixed references: relative to the error, each run
//    going on while it lowers the error); after
//    each pass the references whose observations are mostly rejected (beyond
//    the robust scale) are reported for removal.
// Runs on the mapper thread; requestCancel may come from any thread. The
// keyframe mutex is taken only to count and list keyframes; the adjusted
// results are written back under the graph's write lock.

#include <atomic>
#include <memory>
#include <vector>

#include "Tracking/SLAM/Mapping/BundleAdjuster.h"
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"
#include "Tracking/SLAM/Mapping/MapperCollaborators.h"

namespace trelvo {
namespace tracking {

class MapRefiner : public IMapRefiner
{
public:
    using RemovedReference = ObservationGraph::Reference;

    static constexpr int kMinKeyframesForGlobalPass = 7;
    // A rejected observation: its robust weight is below this, or its error
    // lies beyond the adjuster's robust scale.
    static constexpr double kRejectedWeight = 2.220446049250313e-16;
    // The adjusters' stop value without fixed references.
    static constexpr double kMinCostDecrease = static_cast<double>(1e-8f);
    // Iterations of one pass over the whole map: without fixed references,
    // and held by them (where slow directions, such as the tilt a flat
    // picture hardly tells from a shift, need more steps to settle).
    static constexpr int kAnchoredIterations = 5;
    static constexpr int kHeldAnchoredIterations = 20;

    MapRefiner();
    ~MapRefiner() override;

    MapRefiner(const MapRefiner&) = delete;
    MapRefiner& operator=(const MapRefiner&) = delete;

    // --- Mapper interface ---------------------------------------------------------
    void refineLocked(SLAMRawMap& map, MapRefinementContext& context) override { refineAllKeyframes(map, context); }
    std::vector<ObservationGraph::Reference> refine(SLAMRawMap& map, MapRefinementContext& context) override
    {
        return refineAnchored(map, context);
    }
    void reset() override;
    void cancel() override { requestCancel(); }
    bool firstPhaseDone() const override { return m_allKeyframesDone; }
    bool secondPhaseDone() const override { return m_converged; }

    void requestCancel();
    void refineAllKeyframes(SLAMRawMap& map, const MapRefinementContext& context);
    std::vector<RemovedReference> refineAnchored(SLAMRawMap& map, const MapRefinementContext& context);

    bool isCancelled() const { return m_cancelled; }
    const std::vector<int>& freeFrames() const { return m_freeFrames; }
    const std::vector<int>& fixedFrames() const { return m_fixedFrames; }
    // The fixed references of the last pass, as indices of the refined graph.
    const std::vector<int>& fixedReferences() const { return m_fixedReferences; }
    float globalLastError() const { return m_globalLastError; }
    float anchoredLastError() const { return m_anchoredLastError; }
    BundleAdjuster& globalAdjuster() { return *m_globalAdjuster; }
    BundleAdjuster& anchoredAdjuster() { return m_anchoredAdjuster; }
    // The marks of the last pass (null before one).
    const BundleAdjuster::Graph* marks() const { return m_marks.get(); }

    // Releases the marks' storage on the graph (before the graph goes).
    void detach();

protected:
    // One adjustment over the marks; the adjuster's final error.
    virtual double adjust(BundleAdjuster& adjuster, BundleAdjuster::Graph& marks);

private:
    void attachMarks(SLAMRawMap& map);
    void collectValidFixedFrames(const ObservationGraph& graph, const MapRefinementContext& context);
    void collectValidFixedReferences(const ObservationGraph& graph, const MapRefinementContext& context);
    void holdFixedNodes(BipartiteGraph::NodeMap<bool>& fixed) const;
    void prepare(BundleAdjuster& adjuster) const;
    bool changeIsBelow(float error, float lastError, float threshold) const;
    void collectOutliers(const ObservationGraph& graph, std::vector<RemovedReference>& out) const;

    std::atomic<bool> m_allKeyframesDone;
    std::atomic<bool> m_converged;
    std::vector<int> m_freeFrames;
    std::vector<int> m_fixedFrames;
    std::vector<int> m_fixedReferences;
    std::unique_ptr<BundleAdjuster> m_globalAdjuster;
    float m_globalThreshold;
    float m_globalLastError;
    std::vector<int> m_frameScratch;
    BundleAdjuster m_anchoredAdjuster;
    float m_anchoredThreshold;
    float m_anchoredLastError;
    std::atomic<bool> m_cancelled;
    // The fixed (1) / free (0) mark of every node of the attached graph.
    std::unique_ptr<BundleAdjuster::Graph> m_marks;
    const ObservationGraph* m_marksGraph;
};

}  // namespace tracking
}  // namespace trelvo

#endif
