#include "Tracking/SLAM/Mapping/MapRefiner.h"

#include <cmath>
#include <limits>

#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {

namespace {

constexpr float kLargestError = std::numeric_limits<float>::max();

}  // namespace

MapRefiner::MapRefiner()
    : m_allKeyframesDone(false), m_converged(false), m_globalAdjuster(std::make_unique<BundleAdjuster>()),
      m_globalThreshold(1e-4f), m_globalLastError(kLargestError), m_anchoredThreshold(1e-4f),
      m_anchoredLastError(kLargestError), m_cancelled(false), m_marksGraph(nullptr)
{
    m_anchoredAdjuster.maxIterations = kAnchoredIterations;
    m_anchoredAdjuster.initialDamping = static_cast<double>(1e-4f);
}

MapRefiner::~MapRefiner() = default;

void MapRefiner::requestCancel()
{
    m_cancelled = true;
    m_globalAdjuster->cancelRequested = true;
    m_anchoredAdjuster.cancelRequested = true;
}

void MapRefiner::reset()
{
    m_cancelled = false;
    m_globalAdjuster->cancelRequested = false;
    m_anchoredAdjuster.cancelRequested = false;
    m_globalLastError = kLargestError;
    m_anchoredLastError = kLargestError;
    m_allKeyframesDone = false;
    m_converged = false;
}

void MapRefiner::detach()
{
    m_marks.reset();
    m_marksGraph = nullptr;
}

void MapRefiner::attachMarks(SLAMRawMap& map)
{
    if (m_marks && m_marksGraph == &map.graph())
        return;
    // The marks' storage registers with the graph: a write.
    SharedObservationGraph::WriteHandle lock = map.lockForWriting();
    m_marks.reset();
    m_marks = std::make_unique<BundleAdjuster::Graph>(map.graph());
    m_marksGraph = &map.graph();
}

void MapRefiner::collectValidFixedFrames(const ObservationGraph& graph, const MapRefinementContext& context)
{
    m_fixedFrames.clear();
    for (int frame : context.fixedFrames())
        if (frame >= 0 && graph.isValidFrameIndex(frame))
            m_fixedFrames.push_back(frame);
}

void MapRefiner::collectValidFixedReferences(const ObservationGraph& graph, const MapRefinementContext& context)
{
    // Listed with an identifier: found by it, since the refined copy of the
    // map need not share the listing graph's indices and a removed
    // reference's slot may hold another one by now.
    m_fixedReferences.clear();
    for (const ObservationGraph::Reference& reference : context.getFixedReferenceHandles()) {
        const int r = reference.id.getValue() != 0 ? graph.findReferenceIndex(reference.id)
                      : (reference.index >= 0 && graph.isValidReferenceIndex(reference.index)) ? reference.index
                                                                                              : -1;
        if (r >= 0)
            m_fixedReferences.push_back(r);
    }
}

void MapRefiner::holdFixedNodes(BipartiteGraph::NodeMap<bool>& fixed) const
{
    for (int frame : m_fixedFrames)
        fixed[frame] = true;
    for (int reference : m_fixedReferences)
        fixed[reference] = true;
}

// The cost is the mean squared error in normalised image units (about 1e-6
// for errors of a pixel), so the absolute stop values end a run after its
// first step and a phase after its second pass. Held by fixed references
// the map has one solution: then a run goes on while its steps lower the
// cost and a phase ends when a pass changes it by less than the threshold's
// share of it.
void MapRefiner::prepare(BundleAdjuster& adjuster) const
{
    adjuster.minCostDecrease = m_fixedReferences.empty() ? kMinCostDecrease : 0.0;
}

bool MapRefiner::changeIsBelow(float error, float lastError, float threshold) const
{
    const float limit = m_fixedReferences.empty() ? threshold : threshold * lastError;
    return std::fabs(error - lastError) < limit;
}

double MapRefiner::adjust(BundleAdjuster& adjuster, BundleAdjuster::Graph& marks)
{
    adjuster.optimize(marks);
    return adjuster.cost;
}

void MapRefiner::refineAllKeyframes(SLAMRawMap& map, const MapRefinementContext& context)
{
    if (map.getNumKeyframes() < kMinKeyframesForGlobalPass) {
        m_allKeyframesDone = true;
        return;
    }
    // The mapper thread alone writes its map: it reads the graph unlocked.
    const ObservationGraph& graph = map.graph();
    m_frameScratch.clear();
    m_frameScratch.reserve(5);
    for (const FrameID& id : map.getKeyframeIDs()) {
        const int frame = graph.findFrameIndex(id);
        if (frame >= 0)
            m_frameScratch.push_back(frame);
    }
    m_freeFrames = m_frameScratch;
    collectValidFixedFrames(graph, context);
    collectValidFixedReferences(graph, context);

    attachMarks(map);
    if (m_freeFrames.empty())
        return;
    BipartiteGraph::NodeMap<bool>& fixed = m_marks->fixed();
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f))
        fixed[f] = true;
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r))
        fixed[r] = true;
    for (int frame : m_freeFrames) {
        fixed[frame] = false;
        for (int h = graph.firstObservationOf(frame); h != -1; h = graph.nextObservationOf(h))
            fixed[graph.observationReferenceIndex(h)] = false;
    }
    holdFixedNodes(fixed);

    m_globalAdjuster->depthMeasurements = &map.observationDepth();
    m_globalAdjuster->writeBackLock = &map.sharedGraph();
    prepare(*m_globalAdjuster);
    const float error = static_cast<float>(adjust(*m_globalAdjuster, *m_marks));
    if (changeIsBelow(error, m_globalLastError, m_globalThreshold))
        m_allKeyframesDone = true;
    else
        m_globalLastError = error;
}

std::vector<MapRefiner::RemovedReference> MapRefiner::refineAnchored(SLAMRawMap& map,
                                                                     const MapRefinementContext& context)
{
    std::vector<RemovedReference> outliers;
    attachMarks(map);
    const ObservationGraph& graph = map.graph();
    m_marks->resetFixedFlags();
    BipartiteGraph::NodeMap<bool>& fixed = m_marks->fixed();
    if (map.getNumKeyframes() >= 1) {
        const int first = graph.findFrameIndex(map.getFirstKeyframeID());
        if (first >= 0)
            fixed[first] = true;
    }
    collectValidFixedFrames(graph, context);
    collectValidFixedReferences(graph, context);
    holdFixedNodes(fixed);

    m_anchoredAdjuster.depthMeasurements = &map.observationDepth();
    m_anchoredAdjuster.writeBackLock = &map.sharedGraph();
    prepare(m_anchoredAdjuster);
    // A pass of few steps moves a held map so little along its slow
    // directions that the phase ends there: a picture start's keyframes
    // then keep the tilt their tracked poses had.
    m_anchoredAdjuster.maxIterations = m_fixedReferences.empty() ? kAnchoredIterations : kHeldAnchoredIterations;
    const float error = static_cast<float>(adjust(m_anchoredAdjuster, *m_marks));
    if (changeIsBelow(error, m_anchoredLastError, m_anchoredThreshold))
        m_converged = true;
    else
        m_anchoredLastError = error;

    collectOutliers(graph, outliers);
    return outliers;
}

void MapRefiner::collectOutliers(const ObservationGraph& graph, std::vector<RemovedReference>& out) const
{
    const BipartiteGraph::EdgeMap<double>& weight = m_marks->work().robustWeight;
    const BipartiteGraph::EdgeMap<double>& squaredError = m_marks->work().squaredError;
    // The biweight is flat beyond its scale: such an observation no longer
    // pulls on the solution, but its weight never reaches zero.
    const double scale = static_cast<double>(m_anchoredAdjuster.reprojectionScale);
    const double squaredScale = m_anchoredAdjuster.robust ? scale * scale : std::numeric_limits<double>::infinity();
    const BipartiteGraph::NodeMap<bool>& fixed = m_marks->fixed();
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        const double half = 0.5 * graph.getObservationCount(r);
        int rejected = 0;
        for (int h = graph.firstObservationOf(r); h != -1; h = graph.nextObservationOf(h)) {
            // A fixed reference seen from a fixed frame was not adjusted:
            // its values are not this pass's.
            if (fixed[r] && fixed[graph.observationFrameIndex(h)])
                continue;
            const bool isRejected = weight[h / 2] < kRejectedWeight || squaredError[h / 2] > squaredScale;
            if (isRejected && ++rejected > half) {
                out.push_back(graph.getReference(r));
                break;
            }
        }
    }
}

}  // namespace tracking
}  // namespace trelvo
