#ifndef TRELVO_TRACKING_SLAM_MAPREFINEMENTCONTEXT_H
#define TRELVO_TRACKING_SLAM_MAPREFINEMENTCONTEXT_H

// What a SLAM target shares with its mapper: whether map refinement is
// wanted (the learning switch), whether it is active in this frame (set by
// the scheduler), and the references and frames of the map graph that stay
// fixed while the map is refined. Each value has its own mutex; the
// processing thread writes, the mapper thread reads.

#include <mutex>
#include <vector>

namespace trelvo {
namespace tracking {

class ObservationGraph;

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
    void setFixedReferences(std::vector<int> references);
    void setFixedFrames(std::vector<int> frames);
    std::vector<int> getFixedReferences() const;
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
    std::vector<int> m_fixedReferences;
    mutable std::mutex m_referencesMutex;
    std::vector<int> m_fixedFrames;
    mutable std::mutex m_framesMutex;
};

}  // namespace tracking
}  // namespace trelvo

#endif
