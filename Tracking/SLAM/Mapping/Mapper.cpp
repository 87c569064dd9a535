/*
 * Runs the background loop that keeps the mapper map in step with tracking and refines it. run()
 * repeats step(), which sleeps while idle and otherwise synchronizes the map, hands over the
 * newest keyframe and does one unit of refinement. Other threads steer it through wakeUp() and
 * interrupt(): these cancel running passes and leave a reset request, which the next working step
 * carries out. m_mutex covers sleeping and waking, m_stateMutex the reset request; where both are
 * held, m_mutex is taken first.
 */
#include "Tracking/SLAM/Mapping/Mapper.h"

#include <chrono>

#include "Tracking/SLAM/Mapping/MapRefiner.h"
#include "Tracking/SLAM/Mapping/ObservationMiner.h"

namespace trelvo {
namespace tracking {

namespace {

constexpr int kMinKeyframesToRefine = 4;
constexpr int kMinObservationsToJudgeOutliers = 100;

}  // namespace

// The worker gets the graph before it is registered as a listener, so a callback can already look
// up references. m_idle starts true: a started thread sleeps until the first wakeUp().
Mapper::Mapper(std::unique_ptr<IMapRefiner> refiner, std::unique_ptr<IMapExtensionWorker> extensionWorker)
    : m_map(SLAMRawMap::MAPPER_MAP), m_refiner(refiner ? std::move(refiner) : std::make_unique<MapRefiner>()),
      m_extensionWorker(extensionWorker ? std::move(extensionWorker) : std::make_unique<ObservationMiner>()),
      m_referenceMiner(std::make_unique<ReferenceMiner>()), m_refinementContext(nullptr), m_lastProcessedKeyframeId(FrameID::fromValue(0)), m_resetRequested(false),
      m_waiting(false), m_idle(true), m_stopRequested(false)
{
    m_extensionWorker->setMap(m_map.sharedGraph());
    m_map.addListener(m_extensionWorker.get());
}

Mapper::~Mapper()
{
    // The thread must have ended before the listener is removed and the members it uses are
    // destroyed.
    join();
    m_map.removeListener(m_extensionWorker.get());
}

// The context is not owned. refine() copies the pointer and uses it after releasing the mutex, so
// a context must outlive a pass already running with it.
void Mapper::setRefinementContext(MapRefinementContext* context)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refinementContext = context;
}

void Mapper::clearMap()
{
    m_extensionWorker->clearPending();
    m_map.clear();
}

void Mapper::wakeUp() { interruptAndSetIdle(false); }

void Mapper::interrupt() { interruptAndSetIdle(true); }

void Mapper::interruptAndSetIdle(bool idle)
{
    bool first;
    {
        std::lock_guard<std::mutex> state(m_stateMutex);
        first = !m_resetRequested;
        // A second interrupt before the next step changes nothing.
        if (!first && idle)
            return;
        if (first) {
            // Cancelling needs only the state mutex, which step() does not hold during a pass, so
            // a running pass is told to stop before this thread waits for m_mutex.
            m_extensionWorker->cancel();
            m_refiner->cancel();
        }
    }
    {
        // One step under the mutex, so that a sleeping step never sees the
        // reset request of a wakeUp without its end of idleness.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (first) {
            std::lock_guard<std::mutex> state(m_stateMutex);
            m_resetRequested = true;
        }
        // Set even when a reset is already pending: a wakeUp() that follows an interrupt() still
        // has to end the idleness.
        m_idle = idle;
    }
    m_condition.notify_all();
}

// Callers hold m_mutex, so waitUntilIdle() cannot miss the change between its check and its wait.
void Mapper::setWaiting(bool waiting)
{
    m_waiting = waiting;
    if (waiting)
        m_waitingChanged.notify_all();
}

void Mapper::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The timed wait only guards against a thread that ends without telling.
    while (isRunning() && !m_waiting)
        m_waitingChanged.wait_for(lock, std::chrono::milliseconds(20));
}

void Mapper::shutdown()
{
    // The map is emptied only once the thread sleeps or has ended, so no pass is working on it.
    interrupt();
    waitUntilIdle();
    m_extensionWorker->clearPending();
    m_map.clear();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    m_condition.notify_all();
    join();
}

bool Mapper::join()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    m_condition.notify_all();
    const bool joined = common::Thread::join();
    // Cleared only once the thread has ended: a stop requested right after
    // start() is never lost by the thread clearing it on its way in.
    m_stopRequested = false;
    return joined;
}

void Mapper::run()
{
    while (isRunning())
        step();
    std::lock_guard<std::mutex> lock(m_mutex);
    setWaiting(true);
}

bool Mapper::step()
{
    if (m_stopRequested) {
        std::lock_guard<std::mutex> lock(m_mutex);
        setWaiting(true);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    if (m_idle) {
        // Idleness is checked again under the mutex, so that the reset
        // request of a wakeUp that just came is not dropped with it.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_idle)
            return true;
        {
            std::lock_guard<std::mutex> state(m_stateMutex);
            m_resetRequested = false;
        }
        if (isRunning()) {
            setWaiting(true);
            // An interrupt() also ends this wait; the next step finds m_idle still set, drops the
            // request and sleeps again.
            m_condition.wait(lock, [this] { return m_resetRequested || m_stopRequested || !m_idle || !isRunning(); });
            setWaiting(false);
        }
        return true;
    }

    if (!m_idle) {
        std::unique_lock<std::mutex> lock(m_mutex);
        {
            std::lock_guard<std::mutex> state(m_stateMutex);
            if (m_resetRequested) {
                // Both cancel flags are cleared before the request is, all under the state mutex,
                // so a new cancel cannot fall in between and be wiped out.
                m_refiner->reset();
                m_extensionWorker->clearCancel();
                m_resetRequested = false;
            }
        }
        m_map.synchronize();
        const int keyframes = m_map.getNumKeyframes();
        if (keyframes >= 1) {
            const FrameID newest = m_map.getLastKeyframeID();
            // Only the newest keyframe is handed over: if two arrived since the last step, the
            // older one is not passed on here.
            if (newest != m_lastProcessedKeyframeId) {
                m_extensionWorker->addKeyframe(m_map, m_map.graph().findFrameIndex(newest), m_map.findKeyframe(newest));
                m_lastProcessedKeyframeId = newest;
            }
        }
        // With 3 keyframes the third has been handed over, but nothing is refined and the mapper
        // goes idle. From 4 on it refines, though the default refiner skips its global phase below
        // 7.
        if (keyframes < kMinKeyframesToRefine) {
            m_idle = true;
            return true;
        }
        // Released before the long passes, so that wakeUp() and interrupt() can get the mutex
        // meanwhile.
        lock.unlock();
        m_condition.notify_all();
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_refinementContext || !m_refinementContext->isRefinementActive())
            return true;
    }
    refine();
    return m_idle;
}

void Mapper::refine()
{
    MapRefinementContext* context;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        context = m_refinementContext;
    }
    if (!context)
        return;
    // Each call does one pass of one phase and returns, so step() picks up new keyframes and
    // resets between passes.
    if (!m_refiner->firstPhaseDone()) {
        m_refiner->refineLocked(m_map, *context);
        return;
    }
    if (!m_refiner->secondPhaseDone()) {
        removeOutlierReferences(m_refiner->refine(m_map, *context));
        return;
    }
    m_extensionWorker->extend(m_map);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> state(m_stateMutex);
    // A wakeUp during the round asked for another pass: stay awake for it.
    if (!m_resetRequested)
        m_idle = true;
}

// Removes an outlier only if every frame observing it has at least 100 observations; seen in
// frames with 250 and 80, it stays, so that sparse frames lose no support. A reference listed
// twice is no longer valid the second time and is skipped.
void Mapper::removeOutlierReferences(const std::vector<ObservationGraph::Reference>& outliers)
{
    std::vector<ObservationGraph::Reference> removed;
    {
        auto lock = m_map.lockForWriting();
        ObservationGraph& graph = lock.graph();
        for (const ObservationGraph::Reference& reference : outliers) {
            if (!graph.isValidReference(reference))
                continue;
            bool keep = false;
            for (int h = graph.firstObservationOf(reference.index); h != -1 && !keep; h = graph.nextObservationOf(h))
                keep = graph.getObservationCount(graph.observationFrameIndex(h)) < kMinObservationsToJudgeOutliers;
            if (keep)
                continue;
            graph.removeReference(reference.index);
            removed.push_back(reference);
        }
    }
    // The worker hears only of references really removed, and after the write lock is released.
    for (const ObservationGraph::Reference& reference : removed)
        m_extensionWorker->referenceRemoved(reference);
}

}  // namespace tracking
}  // namespace trelvo
