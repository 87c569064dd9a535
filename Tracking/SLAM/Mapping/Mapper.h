#ifndef TRELVO_TRACKING_SLAM_MAPPER_H
#define TRELVO_TRACKING_SLAM_MAPPER_H

// The background worker of one SLAM target. It owns the mapper map (whose
// synchronization source the target sets to the tracking map), the map
// refiner and the map-extension worker. The processing thread adds a
// keyframe to the tracking map and calls wakeUp(); the mapper pulls the
// changes in, hands the newest keyframe to the extension worker, refines
// until both phases converge, extends the map once more and goes idle. In
// synchronous mode nobody starts the thread and the caller runs step().
//
// Locks: mutex before stateMutex; the map locks are taken inside step()
// without stateMutex. Call wakeUp, interrupt and pause without holding a
// map lock.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/System/Thread.h"
#include "Tracking/SLAM/Mapping/MapperCollaborators.h"
#include "Tracking/SLAM/Mapping/ReferenceMiner.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {

class Mapper : public common::Thread
{
public:
    // Null collaborators are replaced by the map refiner and the
    // observation miner.
    explicit Mapper(std::unique_ptr<IMapRefiner> refiner = nullptr,
                    std::unique_ptr<IMapExtensionWorker> extensionWorker = nullptr);
    // Stops and joins a running thread; owners call shutdown() first.
    ~Mapper() override;

    void setCameraModel(const ICameraModel& model) { m_extensionWorker->setCameraModel(model); }
    void setRefinementContext(MapRefinementContext* context);
    SLAMRawMap& getMap() { return m_map; }
    IMapRefiner& refiner() { return *m_refiner; }
    IMapExtensionWorker& extensionWorker() { return *m_extensionWorker; }
    const ReferenceMiner& referenceMiner() const { return *m_referenceMiner; }

    // Drops the extension worker's pending work and empties the mapper map.
    void clearMap();
    void wakeUp();
    // Cancels the running passes and asks the next working step to reset.
    void interrupt();
    // Returns once the thread sleeps in step() or does not run.
    void waitUntilIdle();
    void pause()
    {
        interrupt();
        waitUntilIdle();
    }
    void shutdown();

    // One unit of work; true when there is nothing more to do for now.
    bool step();

    bool isIdle() const { return m_idle.load(); }
    bool isWaiting() const { return m_waiting.load(); }

    // Wakes a sleeping run() before it joins.
    bool join() override;

protected:
    void run() override;

private:
    void interruptAndSetIdle(bool idle);
    void refine();
    void removeOutlierReferences(const std::vector<ObservationGraph::Reference>& outliers);
    void setWaiting(bool waiting);

    // The map outlives the collaborators, whose storage observes its graph.
    SLAMRawMap m_map;
    std::unique_ptr<IMapRefiner> m_refiner;
    std::unique_ptr<IMapExtensionWorker> m_extensionWorker;
    std::unique_ptr<ReferenceMiner> m_referenceMiner;
    MapRefinementContext* m_refinementContext;
    FrameID m_lastProcessedKeyframeId;
    std::atomic<bool> m_resetRequested;
    std::mutex m_stateMutex;
    std::condition_variable m_condition;
    std::atomic<bool> m_waiting;
    std::condition_variable m_waitingChanged;
    std::mutex m_mutex;
    std::atomic<bool> m_idle;
    std::atomic<bool> m_stopRequested;
};

}  // namespace tracking
}  // namespace trelvo

#endif
