/*
 * Exercises the bundle adjustment worker on a synthetic map that gains one keyframe at a time.
 * SharedMap owns the graph, the mutex, the first-keyframe index and the set of fixed references;
 * the worker gets pointers to them, so the map is declared first and outlives it. One test runs
 * the real thread and takes the mutex around its changes to the graph once the worker has started.
 * The other never starts the thread and calls cycle() itself, so the effect of a single cycle can
 * be compared exactly.
 */
#include "Tracking/SLAM/Mapping/BAThread.h"
#include "tests/support/BundleProblem.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

using trelvo::common::Mutex;
using trelvo::tracking::BAThread;
using trelvo::tracking::ObservationGraph;
namespace ts = trelvo::testsupport;

namespace {

// Frames must be added in the order 0, 1, 2 and so on: frames[k] is looked up by position, and the
// references are created together with frame 0.
struct SharedMap {
    explicit SharedMap(const ts::BundleProblemOptions& options) : data(ts::makeBundleProblem(5, options)) {}

    // Adds frame k with its observations of every point added so far.
    void addFrame(std::size_t k)
    {
        // Held until the frame has all its observations, so the worker never sees it half filled.
        mutex.lock();
        const trelvo::MobileCamera camera;
        frames.push_back(graph.addFrameWithPose(data.startPoses[k], camera, static_cast<double>(k)));
        if (k == 0) {
            first = frames[0];
            for (const Eigen::Vector3d& X : data.startPoints)
                references.push_back(graph.addReference(X));
        }
        for (const ts::BundleProblem::Observation& ob : data.observations)
            if (static_cast<std::size_t>(ob.frame) == k)
                graph.addObservation(frames[k], references[static_cast<std::size_t>(ob.point)], ob.measurement, 0);
        mutex.unlock();
    }

    // Needs at least one frame with observations, since the sum is divided by their number.
    double rms()
    {
        mutex.lock();
        double sum = 0.0;
        int n = 0;
        for (const ts::BundleProblem::Observation& ob : data.observations) {
            // Skips observations of frames that have not been added yet.
            if (static_cast<std::size_t>(ob.frame) >= frames.size())
                continue;
            const Eigen::Matrix4d& pose = graph.getFramePose(frames[static_cast<std::size_t>(ob.frame)]);
            const Eigen::Vector3d Xc = pose.topLeftCorner<3, 3>() *
                                           graph.getReferencePosition(references[static_cast<std::size_t>(ob.point)]) +
                                       pose.topRightCorner<3, 1>();
            sum += (ob.measurement - Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z())).squaredNorm();
            // Counts both coordinates, so the result is per coordinate: residuals of (0.001,
            // 0.001) throughout give 0.001.
            n += 2;
        }
        mutex.unlock();
        return std::sqrt(sum / n);
    }

    ts::BundleProblem data;
    ObservationGraph graph;
    Mutex mutex;
    // Stays -1 until frame 0 is added. The worker holds its address and so sees the later value.
    int first = -1;
    std::set<int> fixedReferences;
    std::vector<int> frames;
    std::vector<int> references;
};

ts::BundleProblemOptions options()
{
    ts::BundleProblemOptions o;
    o.points = 150;
    return o;
}

// Adds up the CPU time of all threads of the process, so a worker that polls instead of sleeping
// shows up even while the test thread sleeps.
double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

template <class P>
bool waitFor(P predicate, double seconds)
{
    // Uses the steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The predicate is tested before the deadline, so a condition that already holds succeeds even
    // with a limit of 0 seconds.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The worker refines while keyframes keep arriving, the first keyframe never
// moves, and once nothing changes and nothing improves it sleeps.
TEST(BAThread, RefinesAGrowingMapAndIdlesWhenItStopsChanging)
{
    SharedMap map(options());
    BAThread worker(map.graph, &map.mutex, &map.first, &map.fixedReferences);
    for (std::size_t k = 0; k < 5; ++k)
        map.addFrame(k);
    // Read without the mutex, which is fine as the worker has not been started.
    const Eigen::Matrix4d firstPose = map.graph.getFramePose(map.first);
    ASSERT_TRUE(worker.start());
    for (std::size_t k = 5; k < map.data.startPoses.size(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        map.addFrame(k);
    }

    ASSERT_TRUE(waitFor([&] { return worker.isIdle(); }, 60.0));
    // Taken after the worker went idle; an equal count 300 ms later shows that no further cycle
    // ran. The CPU limit of 0.03 s is a tenth of that time on one core.
    const int cycles = worker.cycleCount();
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double idleCpu = processCpuSeconds() - cpuBefore;
    EXPECT_LT(idleCpu, 0.03);
    EXPECT_EQ(worker.cycleCount(), cycles);

    EXPECT_LT(map.rms(), 1.3 * 0.001);
    map.mutex.lock();
    // Compares the bits of all 16 values: the first pose must be untouched, not merely close.
    EXPECT_EQ(0, std::memcmp(map.graph.getFramePose(map.first).data(), firstPose.data(), sizeof(double) * 16));
    map.mutex.unlock();

    // A change wakes it.
    map.mutex.lock();
    // The position itself is not altered; the notification alone has to wake the worker.
    map.graph.notifyReferenceChanged(map.references[0], ObservationGraph::REFERENCE_POSITION);
    map.mutex.unlock();
    EXPECT_TRUE(waitFor([&] { return worker.cycleCount() > cycles; }, 5.0));

    // Asks a running adjustment to stop early, so join() need not wait for it to converge.
    worker.adjuster().cancelRequested = true;
    EXPECT_TRUE(worker.join());
}

// Cycles run on the test thread: fixed flags and damping seeds.
TEST(BAThread, CyclesFixTheFirstKeyframeAndNarrowReferencesAndReseedTheDamping)
{
    SharedMap map(options());
    BAThread worker(map.graph, &map.mutex, &map.first, &map.fixedReferences);
    for (std::size_t k = 0; k < 6; ++k)
        map.addFrame(k);
    // The first six keyframes span 33 degrees: under a 45 degree minimum no
    // reference moves, under 1 degree they do.
    worker.angleDegrees = 45.0f;
    const Eigen::Vector3d narrow = map.graph.getReferencePosition(map.references[3]);
    const Eigen::Matrix4d firstPose = map.graph.getFramePose(map.first);
    worker.cycle();
    // Exact equality is intended, because a fixed reference is not written with a slightly
    // different value.
    EXPECT_EQ(map.graph.getReferencePosition(map.references[3]), narrow);
    EXPECT_EQ(map.graph.getFramePose(map.first), firstPose);

    worker.angleDegrees = 1.0f;
    // Read before the cycle, which runs a new adjustment and leaves its own final damping behind.
    const double damping = worker.adjuster().finalDamping;
    worker.cycle();
    // The seed passes through a float, so the expected value is rounded the same way. Comparing
    // with the unrounded double could fail in the last digits.
    EXPECT_EQ(worker.adjuster().initialDamping, static_cast<double>(static_cast<float>(damping)));
    EXPECT_NE(map.graph.getReferencePosition(map.references[3]), narrow);
    EXPECT_EQ(map.graph.getFramePose(map.first), firstPose);

    map.addFrame(6);
    worker.cycle();
    // A new keyframe makes the worker drop the carried damping and begin from 1e-4 again.
    EXPECT_EQ(worker.adjuster().initialDamping, static_cast<double>(1e-4f));

    // Without re-fixing, listed references stay where they are.
    worker.refixEachCycle = false;
    // Inserted by hand. The minimum angle is still 1 degree, so the listing is what is expected to
    // hold this reference in place.
    map.fixedReferences.insert(map.references[9]);
    const Eigen::Vector3d listed = map.graph.getReferencePosition(map.references[9]);
    worker.cycle();
    EXPECT_EQ(map.graph.getReferencePosition(map.references[9]), listed);
    EXPECT_EQ(map.graph.getFramePose(map.first), firstPose);
}

}  // namespace
