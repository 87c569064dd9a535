#ifndef TRELVO_TRACKING_SLAM_BATHREAD_H
#define TRELVO_TRACKING_SLAM_BATHREAD_H

// Background bundle adjustment of a shared observation graph. Each cycle
// brings a private copy up to date from a structure recorder (under the map
// mutex), chooses the fixed frames and references, solves on the copy with
// no lock held, and writes every pose and enabled position back into the
// shared graph (under the map mutex again).
//
// When the shared graph has not changed since a cycle and that cycle left
// nothing to improve, the worker sleeps until the next change.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "Common/System/Mutex.h"
#include "Common/System/Thread.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/Graph/ObservationGraphStructureRecorder.h"
#include "Tracking/SLAM/Mapping/BundleAdjuster.h"
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"

namespace trelvo {
namespace tracking {

class BAThread : public common::Thread
{
public:
    // The source must be empty and outlive the worker; its changes and the
    // owner's writes of the fixed set and the first keyframe happen under
    // mapMutex.
    BAThread(ObservationGraph& source, common::Mutex* mapMutex, const int* firstKeyframe,
             const std::set<int>* fixedReferences);
    ~BAThread() override;

    // Wakes an idle worker, then stops it after its current cycle.
    bool join() override;

    // One cycle on the calling thread (run() repeats it).
    void cycle();

    // Minimum angle the viewing rays of a reference must span for it to move.
    std::atomic<float> angleDegrees;
    // Re-derive every fixed flag each cycle.
    std::atomic<bool> refixEachCycle;

    BundleAdjuster& adjuster() { return bundleAdjuster; }
    // Cycles run so far.
    int cycleCount() const { return m_cycles.load(); }
    // True while the worker sleeps and no change is pending.
    bool isIdle() const;

protected:
    void run() override;

private:
    // Hears the source's changes so that an idle worker wakes up.
    class ChangeListener : public ObservationGraph::Listener
    {
    public:
        explicit ChangeListener(BAThread& owner) : m_owner(owner) {}
        void frameAdded(const ObservationGraph::Frame&) override { m_owner.sourceChanged(); }
        void referenceAdded(const ObservationGraph::Reference&) override { m_owner.sourceChanged(); }
        void observationAdded(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override
        {
            m_owner.sourceChanged();
        }
        void frameChanged(const ObservationGraph::Frame&, int) override { m_owner.sourceChanged(); }
        void referenceChanged(const ObservationGraph::Reference&, int) override { m_owner.sourceChanged(); }
        void observationChanged(const ObservationGraph::Frame&, const ObservationGraph::Reference&, int) override
        {
            m_owner.sourceChanged();
        }
        void frameRemoved(const ObservationGraph::Frame&) override { m_owner.sourceChanged(); }
        void referenceRemoved(const ObservationGraph::Reference&) override { m_owner.sourceChanged(); }
        void observationRemoved(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override
        {
            m_owner.sourceChanged();
        }
        void graphDestroyed() override {}

    private:
        BAThread& m_owner;
    };

    bool isWellConstrained(int reference, float cosAngle);
    void setFixedFlags(float cosAngle, int firstKeyframeIndex);
    void adoptEnabledReferences();
    void writeBack();
    void sourceChanged();
    // Sleeps while nothing changed and the last cycle had nothing to improve.
    void waitForChange();

    ObservationGraph* sourceGraph;
    ObservationGraphStructureRecorder recorder;
    ObservationGraph copy;
    BundleAdjuster::Graph workingGraph;
    common::Mutex* mapMutex;
    const std::set<int>* sourceFixedReferences;
    std::set<int> fixedReferences;
    const int* firstKeyframe;
    BundleAdjuster bundleAdjuster;
    std::mutex runMutex;
    int lastFrameCount;

    ChangeListener m_listener;
    // Under the map mutex: the worker's own write-back is not a change.
    bool m_writingBack;
    mutable std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_changed;
    bool m_converged;
    std::atomic<int> m_cycles;
    bool m_idle;
};

}  // namespace tracking
}  // namespace trelvo

#endif
