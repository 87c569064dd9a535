/*
 * Runs rounds of bundle adjustment on a private copy of the observation graph, so the map mutex is
 * held only for copying in and copying out. The worker loop alternates cycle, which solves, with
 * waitForChange, which sleeps once a solve has converged. Both graphs are addressed with the same
 * frame and reference indices, so the recorder must be replayed before values cross between them.
 * Where both locks are needed, the map mutex is taken before the wake mutex.
 */
#include "Tracking/SLAM/Mapping/BAThread.h"

#include <cmath>
#include <vector>

namespace trelvo {
namespace tracking {

BAThread::BAThread(ObservationGraph& source, common::Mutex* mutex, const int* first, const std::set<int>* fixed)
    : angleDegrees(6.0f), refixEachCycle(true), sourceGraph(&source), workingGraph(copy), mapMutex(mutex),
      sourceFixedReferences(fixed), firstKeyframe(first), lastFrameCount(0), m_listener(*this),
      m_writingBack(false), m_changed(true), m_converged(false), m_cycles(0), m_idle(false)
{
    bundleAdjuster.maxIterations = 5;
    source.addListener(&m_listener);
    recorder.attach(source);
}

BAThread::~BAThread()
{
    // Cancellation is requested first because join waits for the cycle in progress; the listener
    // goes only after the worker has stopped.
    bundleAdjuster.cancelRequested = true;
    join();
    sourceGraph->removeListener(&m_listener);
    bundleAdjuster.releaseBuffers();
}

bool BAThread::join()
{
    {
        // Clearing the flag under the wake mutex keeps the stop from falling between the worker's
        // predicate test and its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_running = false;
        m_wake.notify_all();
    }
    return Thread::join();
}

void BAThread::run()
{
    std::lock_guard<std::mutex> running(runMutex);
    while (isRunning()) {
        cycle();
        waitForChange();
    }
}

void BAThread::sourceChanged()
{
    // Without this test each write-back would count as a change and the worker would never sleep.
    if (m_writingBack)
        return;
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_changed = true;
    m_wake.notify_all();
}

bool BAThread::isIdle() const
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    // A change sets m_changed before the sleeper has woken and cleared m_idle, so both are tested.
    return m_idle && !m_changed;
}

void BAThread::waitForChange()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    if (!m_converged)
        return;
    m_idle = true;
    // A change that arrived during the solve has already set m_changed, so the wait then returns
    // at once.
    m_wake.wait(lock, [this] { return m_changed || !isRunning(); });
    m_idle = false;
}

bool BAThread::isWellConstrained(int reference, float cosAngle)
{
    std::vector<Eigen::Vector3f> directions;
    for (int h = copy.firstObservationOf(reference); h != -1; h = copy.nextObservationOf(h))
        directions.push_back(copy.observationViewDirection(h));
    // The smallest dot product belongs to the widest pair of rays. At 6 degrees the threshold is
    // about 0.9945: rays 10 degrees apart give 0.985 and pass, rays 3 degrees apart give 0.9986
    // and fail. With fewer than two observations the value stays 1 and the reference is held
    // fixed.
    float smallest = 1.0f;
    for (std::size_t i = 0; i < directions.size(); ++i)
        for (std::size_t j = i + 1; j < directions.size(); ++j)
            smallest = std::fmin(smallest, directions[i].dot(directions[j]));
    return cosAngle > smallest;
}

void BAThread::setFixedFlags(float cosAngle, int first)
{
    BipartiteGraph::NodeMap<bool>& fixed = workingGraph.fixed();
    if (refixEachCycle.load()) {
        workingGraph.resetFixedFlags();
        if (copy.isValidFrameIndex(first))
            fixed[first] = true;
        for (ObservationGraph::EnabledReferenceIterator it(copy); it.isValid(); ++it)
            fixed[*it] = !isWellConstrained(*it, cosAngle);
        return;
    }
    for (ObservationGraph::EnabledReferenceIterator it(copy); it.isValid(); ++it)
        fixed[*it] = fixedReferences.count(*it) ? true : !isWellConstrained(*it, cosAngle);
}

void BAThread::cycle()
{
    const float cosAngle = std::cos(angleDegrees.load() * 3.14159265f / 180.0f);

    mapMutex->lock();
    recorder.replay(copy);
    recorder.reset();
    adoptEnabledReferences();
    // The set and the first keyframe are copied under the mutex because setFixedFlags uses them
    // after it is released.
    fixedReferences = *sourceFixedReferences;
    const int first = *firstKeyframe;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        // Cleared while the map mutex is still held, so a later change to the source sets it again
        // and is not lost.
        m_changed = false;
    }
    mapMutex->unlock();

    setFixedFlags(cosAngle, first);

    const int frames = copy.getNumberOfFrames();
    if (frames == lastFrameCount) {
        // With an unchanged frame count the solver resumes from the damping it last ended with; a
        // different count restarts it at 1e-4.
        bundleAdjuster.initialDamping = static_cast<double>(static_cast<float>(bundleAdjuster.finalDamping));
    } else {
        lastFrameCount = frames;
        bundleAdjuster.initialDamping = static_cast<double>(1e-4f);
    }
    const int acceptedBefore = workingGraph.acceptedStepCount;
    const int iterationsBefore = workingGraph.iterationCount;
    bundleAdjuster.optimize(workingGraph);
    // A run that stopped before its iteration cap has converged (or could not
    // take a step); one that used every iteration may have more to gain.
    const bool improved = workingGraph.acceptedStepCount != acceptedBefore &&
                          workingGraph.iterationCount - iterationsBefore >= bundleAdjuster.maxIterations;

    mapMutex->lock();
    // Structural changes made during the solve are replayed first, so that writeBack walks the
    // frames and references the source has now.
    recorder.replay(copy);
    recorder.reset();
    m_writingBack = true;
    writeBack();
    m_writingBack = false;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_converged = !improved;
    }
    mapMutex->unlock();
    ++m_cycles;
}

// The recorder carries values of new items only: a reference the source has
// enabled since (a triangulated candidate) comes over with its position here.
void BAThread::adoptEnabledReferences()
{
    for (int r = copy.firstReference(); r != -1; r = copy.nextReference(r)) {
        if (copy.isReferenceEnabled(r) || !sourceGraph->isReferenceEnabled(r))
            continue;
        copy.referencePosition(r) = sourceGraph->getReferencePosition(r);
        copy.setReferenceEnabled(r, true);
    }
}

void BAThread::writeBack()
{
    for (int f = copy.firstFrame(); f != -1; f = copy.nextFrame(f)) {
        copy.notifyFrameChanged(f, ObservationGraph::FRAME_POSE);
        sourceGraph->notifyFrameChanged(f, ObservationGraph::FRAME_POSE);
        sourceGraph->framePoseMap()[f] = copy.getFramePose(f);
    }
    for (ObservationGraph::EnabledReferenceIterator it(copy); it.isValid(); ++it) {
        copy.notifyReferenceChanged(*it, ObservationGraph::REFERENCE_POSITION);
        sourceGraph->notifyReferenceChanged(*it, ObservationGraph::REFERENCE_POSITION);
        sourceGraph->referencePositionMap()[*it] = copy.getReferencePosition(*it);
    }
}

}  // namespace tracking
}  // namespace trelvo
