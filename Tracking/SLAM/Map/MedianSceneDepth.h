#ifndef TRELVO_TRACKING_SLAM_MEDIANSCENEDEPTH_H
#define TRELVO_TRACKING_SLAM_MEDIANSCENEDEPTH_H

// Median scene depth of keyframes: the median distance, along a keyframe's
// optical axis, of the points it observes. The recomputer answers the depths
// of all keyframes of a graph, recomputed after each invalidate(); the cached
// recomputer gives the same answers but recomputes only the keyframes whose
// pose, observations or observed points changed since its last answer.

#include <map>
#include <set>
#include <vector>

#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

// |z| of the element at index n / 2 of the frame's observed points' camera
// z values (the upper middle one for even n); 0, with two log lines, for a
// frame without observations. scratch is working memory, left empty.
float computeMedianDepth(const ObservationGraph& graph, int frame, std::vector<float>& scratch);

class MedianSceneDepthRecomputer
{
public:
    explicit MedianSceneDepthRecomputer(const ObservationGraph* graph);
    virtual ~MedianSceneDepthRecomputer();

    MedianSceneDepthRecomputer(const MedianSceneDepthRecomputer&) = delete;
    MedianSceneDepthRecomputer& operator=(const MedianSceneDepthRecomputer&) = delete;

    virtual void invalidate() { m_dirty = true; }
    // Frame index -> median depth of every frame, recomputed first when dirty.
    std::map<int, float> getDepths() { return currentDepths(); }
    // The same without a copy; valid until the next call.
    const std::map<int, float>& currentDepths();

protected:
    virtual void recompute();

    const ObservationGraph* m_graph;
    std::vector<float> m_depthScratch;
    std::map<int, float> m_depths;
    bool m_dirty;
};

class CachedMedianSceneDepthRecomputer : public MedianSceneDepthRecomputer, private ObservationGraph::Listener
{
public:
    // Listens to the graph; the graph may go away first.
    explicit CachedMedianSceneDepthRecomputer(ObservationGraph& graph);
    ~CachedMedianSceneDepthRecomputer() override;

    // Frames recomputed by the last answer (for tests and benchmarks).
    int lastRecomputedCount() const { return m_lastRecomputed; }

protected:
    void recompute() override;

private:
    void markFrame(int frame) { m_stale.insert(frame); }
    void frameAdded(const ObservationGraph::Frame& frame) override { markFrame(frame.index); }
    void referenceAdded(const ObservationGraph::Reference&) override {}
    void observationAdded(const ObservationGraph::Frame& frame, const ObservationGraph::Reference&) override
    {
        markFrame(frame.index);
    }
    void frameChanged(const ObservationGraph::Frame& frame, int) override { markFrame(frame.index); }
    void referenceChanged(const ObservationGraph::Reference& reference, int) override;
    void observationChanged(const ObservationGraph::Frame&, const ObservationGraph::Reference&, int) override {}
    void frameRemoved(const ObservationGraph::Frame& frame) override;
    void referenceRemoved(const ObservationGraph::Reference&) override {}
    void observationRemoved(const ObservationGraph::Frame& frame, const ObservationGraph::Reference&) override
    {
        markFrame(frame.index);
    }
    void graphDestroyed() override;

    ObservationGraph* m_listened;
    std::set<int> m_stale;
    int m_lastRecomputed;
};

}  // namespace tracking
}  // namespace trelvo

#endif
