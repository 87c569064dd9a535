/*
 * Computes the median camera depth of the points each frame observes and keeps the results by
 * frame index. currentDepths calls the virtual recompute when the dirty flag is set: the base
 * class rebuilds the whole map, the cached class redoes the frames its graph notifications marked
 * as stale. Those notifications do not set the dirty flag, so invalidate() is still needed before
 * new values show.
 */
#include "Tracking/SLAM/Map/MedianSceneDepth.h"

#include <algorithm>
#include <cmath>

#include "Common/System/Logging.h"

namespace trelvo {
namespace tracking {

float computeMedianDepth(const ObservationGraph& graph, int frame, std::vector<float>& scratch)
{
    const int n = graph.getObservationCount(frame);
    // Returning here also keeps the median step below from indexing an empty vector.
    if (n <= 0) {
        logError("No observations found while computing median scene depth. Returning depth equal to 0.");
        logError("m_depthValues is zero!!!!!");
        return 0.f;
    }
    const ObservationGraph::Pose& q = graph.getFramePose(frame);
    scratch.clear();
    scratch.reserve(static_cast<std::size_t>(n));
    for (int h = graph.firstObservationOf(frame); h != -1; h = graph.nextObservationOf(h)) {
        const ObservationGraph::Position& x = graph.getReferencePosition(graph.observationReferenceIndex(h));
        // The third row of the pose is enough, as it alone yields the camera z.
        scratch.push_back(static_cast<float>(q(2, 0) * x.x() + q(2, 1) * x.y() + q(2, 2) * x.z() + q(2, 3)));
    }
    const std::size_t middle = scratch.size() / 2;
    // Puts just the middle element in its sorted place, which is cheaper than a full sort. For 1,
    // 2, 5, 9 the index is 2 and the result 5.
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(middle), scratch.end());
    // The sign is dropped after the selection: -3, -2, 4 gives 2, whereas the median of the
    // absolute values would be 3.
    const float depth = std::fabs(scratch[middle]);
    // Clearing keeps the capacity, so the next frame can reuse the memory.
    scratch.clear();
    return depth;
}

// --- Full recomputation --------------------------------------------------------

MedianSceneDepthRecomputer::MedianSceneDepthRecomputer(const ObservationGraph* graph) : m_graph(graph), m_dirty(true)
{
}

MedianSceneDepthRecomputer::~MedianSceneDepthRecomputer() = default;

const std::map<int, float>& MedianSceneDepthRecomputer::currentDepths()
{
    if (m_dirty) {
        recompute();
        m_dirty = false;
    }
    return m_depths;
}

void MedianSceneDepthRecomputer::recompute()
{
    // Building a fresh map and swapping it in drops frames that no longer exist; without a graph
    // the result is empty.
    std::map<int, float> depths;
    if (m_graph)
        for (int f = m_graph->firstFrame(); f != -1; f = m_graph->nextFrame(f))
            depths[f] = computeMedianDepth(*m_graph, f, m_depthScratch);
    m_depths.swap(depths);
}

// --- Cached recomputation ------------------------------------------------------

CachedMedianSceneDepthRecomputer::CachedMedianSceneDepthRecomputer(ObservationGraph& graph)
    : MedianSceneDepthRecomputer(&graph), m_listened(&graph), m_lastRecomputed(0)
{
    graph.addListener(this);
}

CachedMedianSceneDepthRecomputer::~CachedMedianSceneDepthRecomputer() { graphDestroyed(); }

void CachedMedianSceneDepthRecomputer::graphDestroyed()
{
    // The base class holds a const pointer, so this second one is needed to unregister. Both
    // become null, and the destructor can call this again after the graph has gone.
    if (m_listened)
        m_listened->removeListener(this);
    m_listened = nullptr;
    m_graph = nullptr;
}

void CachedMedianSceneDepthRecomputer::referenceChanged(const ObservationGraph::Reference& reference, int)
{
    if (!m_graph || !m_graph->isValidReferenceIndex(reference.index))
        return;
    // Moving a point changes the depth of every frame that observes it, so all of them are marked.
    for (int h = m_graph->firstObservationOf(reference.index); h != -1; h = m_graph->nextObservationOf(h))
        markFrame(m_graph->observationFrameIndex(h));
}

void CachedMedianSceneDepthRecomputer::frameRemoved(const ObservationGraph::Frame& frame)
{
    // A later frame may get the same index and must not inherit this depth. Erasing it also keeps
    // the size comparison in recompute() valid.
    m_stale.erase(frame.index);
    m_depths.erase(frame.index);
}

void CachedMedianSceneDepthRecomputer::recompute()
{
    m_lastRecomputed = 0;
    if (!m_graph) {
        m_depths.clear();
        m_stale.clear();
        return;
    }
    for (int f : m_stale) {
        // A marked index may no longer belong to a frame by the time of the answer.
        if (!m_graph->isValidFrameIndex(f))
            continue;
        m_depths[f] = computeMedianDepth(*m_graph, f, m_depthScratch);
        ++m_lastRecomputed;
    }
    m_stale.clear();
    // A cleared graph tells no listener; every frame added since is stale, so
    // entries of frames that went with the clear show as a surplus.
    if (static_cast<int>(m_depths.size()) != m_graph->getNumberOfFrames()) {
        // Also covers frames older than this object: with 5 frames present at construction and
        // none marked, the map holds 0 entries, 0 differs from 5, and all are computed.
        MedianSceneDepthRecomputer::recompute();
        m_lastRecomputed = static_cast<int>(m_depths.size());
    }
}

}  // namespace tracking
}  // namespace trelvo
