#include "Tracking/SLAM/Mapping/MapRefinementContext.h"

#include "Tracking/Graph/ObservationGraph.h"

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
    std::vector<int> references;
    for (int r = from; r >= 0 && r != to; r = graph.nextReference(r))
        references.push_back(r);
    setFixedReferences(std::move(references));
}

void MapRefinementContext::setFixedReferences(std::vector<int> references)
{
    std::lock_guard<std::mutex> lock(m_referencesMutex);
    m_fixedReferences.swap(references);
}

void MapRefinementContext::setFixedFrames(std::vector<int> frames)
{
    std::lock_guard<std::mutex> lock(m_framesMutex);
    m_fixedFrames.swap(frames);
}

std::vector<int> MapRefinementContext::getFixedReferences() const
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
    std::lock_guard<std::mutex> frames(m_framesMutex);
    std::lock_guard<std::mutex> references(m_referencesMutex);
    m_fixedFrames.clear();
    m_fixedReferences.clear();
}

}  // namespace tracking
}  // namespace trelvo
