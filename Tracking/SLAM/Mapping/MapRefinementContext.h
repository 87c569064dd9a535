#ifndef TRELVO_TRACKING_SLAM_MAPREFINEMENTCONTEXT_H
#define TRELVO_TRACKING_SLAM_MAPREFINEMENTCONTEXT_H

// What a SLAM target shares with its mapper: whether map refinement is
// wanted (the learning switch), whether it is active in this frame (set by
// the scheduler), and the references and frames of the map graph that stay
// fixed while the map is refined. Each value has its own mutex; the
// processing thread writes, the mapper thread reads.

#include <mutex>
#include <vector>

#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

class MapRefinementContext
{
public:
    virtual ~MapRefinementContext() = default;

    void setRefinementEnabled(bool enabled);
    bool isRefinementEnabled() const;
    void setRefinementActive(bool active);
    virtual bool isRefinementActive() const;

    // The graph's references from `from` along the reference list up to
    // (not including) `to` (-1: the end) become the fixed references.
    void setFixedReferences(const ObservationGraph& graph, int from, int to);
    // The listed references of the graph (invalid indices are dropped).
    void setFixedReferences(const ObservationGraph& graph, const std::vector<int>& references);
    // Indices alone: the references carry no identifier.
    void setFixedReferences(std::vector<int> references);
    void setFixedFrames(std::vector<int> frames);
    std::vector<int> getFixedReferences() const;
    // The fixed references with the identifiers they had when listed (zero
    // when listed by index alone): another copy of the map finds them by
    // identifier, and a removed reference whose slot was reused is told apart.
    std::vector<ObservationGraph::Reference> getFixedReferenceHandles() const;
    // Frame indices of the mapper map that refinement must keep fixed (the
    // refiner reads them through this one).
    virtual std::vector<int> fixedFrames() const;
    std::vector<int> getFixedFrames() const { return fixedFrames(); }
    // Empties both lists (the frames' mutex first).
    void clearLists();

private:
    bool m_refinementEnabled = false;
    mutable std::mutex m_enabledMutex;
    bool m_refinementActive = false;
    mutable std::mutex m_activeMutex;
    std::vector<ObservationGraph::Reference> m_fixedReferences;
    mutable std::mutex m_referencesMutex;
    std::vector<int> m_fixedFrames;
    mutable std::mutex m_framesMutex;
};

}  // namespace tracking
}  // namespace trelvo

#endif
