/*
 * Holds two flags and two lists that pass between threads by copy. The list setters prepare their
 * data first and take the mutex only to swap it in, and the getters return copies, so no caller
 * keeps a reference to guarded data. The three setters for references store the same kind of
 * handle and differ in how they obtain and check it.
 */
#include "Tracking/SLAM/Mapping/MapRefinementContext.h"

namespace trelvo {
namespace tracking {

void MapRefinementContext::setRefinementEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_enabledMutex);
    m_refinementEnabled = enabled;
}

bool MapRefinementContext::isRefinementEnabled() const
{
    std::lock_guard<std::mutex> lock(m_enabledMutex);
    return m_refinementEnabled;
}

// Independent of the enabled flag: setting one does not change the other.
void MapRefinementContext::setRefinementActive(bool active)
{
    std::lock_guard<std::mutex> lock(m_activeMutex);
    m_refinementActive = active;
}

bool MapRefinementContext::isRefinementActive() const
{
    std::lock_guard<std::mutex> lock(m_activeMutex);
    return m_refinementActive;
}

void MapRefinementContext::setFixedReferences(const ObservationGraph& graph, int from, int to)
{
    std::vector<ObservationGraph::Reference> references;
    // For a list 4, 7, 9 with from = 4 and to = 9, this keeps 4 and 7. If to is not met, the walk
    // runs to the end of the list; a negative from gives an empty list.
    for (int r = from; r >= 0 && r != to; r = graph.nextReference(r))
        references.push_back(graph.getReference(r));
    // Declared after the vector, so the mutex is released before the previous list, now in the
    // local, is freed.
    std::lock_guard<std::mutex> lock(m_referencesMutex);
    m_fixedReferences.swap(references);
}

void MapRefinementContext::setFixedReferences(const ObservationGraph& graph, const std::vector<int>& references)
{
    std::vector<ObservationGraph::Reference> handles;
    handles.reserve(references.size());
    for (int r : references)
        if (graph.isValidReferenceIndex(r))
            handles.push_back(graph.getReference(r));
    std::lock_guard<std::mutex> lock(m_referencesMutex);
    m_fixedReferences.swap(handles);
}

void MapRefinementContext::setFixedReferences(std::vector<int> references)
{
    std::vector<ObservationGraph::Reference> handles;
    handles.reserve(references.size());
    // There is no graph to check against, so the indices are stored as given; MapRefiner validates
    // them when it reads the handles.
    for (int r : references)
        handles.emplace_back(r, ReferenceID::fromValue(0));
    std::lock_guard<std::mutex> lock(m_referencesMutex);
    m_fixedReferences.swap(handles);
}

void MapRefinementContext::setFixedFrames(std::vector<int> frames)
{
    // Replaces the whole list. Frame indices are not checked here either; the refiner drops those
    // its graph does not have.
    std::lock_guard<std::mutex> lock(m_framesMutex);
    m_fixedFrames.swap(frames);
}

std::vector<int> MapRefinementContext::getFixedReferences() const
{
    std::lock_guard<std::mutex> lock(m_referencesMutex);
    std::vector<int> indices;
    indices.reserve(m_fixedReferences.size());
    // Without their identifiers the indices have meaning only in the graph they were listed from.
    for (const ObservationGraph::Reference& reference : m_fixedReferences)
        indices.push_back(reference.index);
    return indices;
}

std::vector<ObservationGraph::Reference> MapRefinementContext::getFixedReferenceHandles() const
{
    std::lock_guard<std::mutex> lock(m_referencesMutex);
    return m_fixedReferences;
}

std::vector<int> MapRefinementContext::fixedFrames() const
{
    std::lock_guard<std::mutex> lock(m_framesMutex);
    return m_fixedFrames;
}

void MapRefinementContext::clearLists()
{
    // Both mutexes are held until the return, so neither list can be refilled while the other is
    // emptied. Other code that needs both must take them in this order, or the two could deadlock.
    std::lock_guard<std::mutex> frames(m_framesMutex);
    std::lock_guard<std::mutex> references(m_referencesMutex);
    m_fixedFrames.clear();
    m_fixedReferences.clear();
}

}  // namespace tracking
}  // namespace trelvo
