/*
 * Drives a Mapper through its steps with doubles in place of the refiner and the extension worker,
 * and checks which calls each step makes. Keyframes enter a tracking map, and a step after
 * wakeUp() brings them into the mapper's own map, runs the two refinement phases one step at a
 * time, then lets the worker extend the map and goes idle. Tests without a thread call step()
 * themselves and read the doubles' counters afterwards. Tests with a thread call start() and poll,
 * so the state they share with that thread is atomic. One test takes the real refiner to see gross
 * outliers removed.
 */
#include "Tracking/SLAM/Mapping/Mapper.h"

#include "tests/Tracking/SLAM/RefinementFixtures.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::testsupport;

namespace {

// Polls about once a millisecond and gives up after ten seconds, so a missed event becomes a
// failed check and not a hang. The condition runs on the calling thread, so it should read only
// atomics or locked state when another thread changes the values.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// By default each phase is done after one pass, which makes the number of steps predictable. The
// counters and flags are atomic because the mapper thread writes them while a test reads; outliers
// is a plain vector and has to be set before the stepping starts.
class RefinerDouble : public IMapRefiner
{
public:
    void refineLocked(SLAMRawMap&, MapRefinementContext&) override
    {
        ++firstPasses;
        // The exchange makes the block one-shot: the next pass waits, and passes after it return
        // at once without the test having to clear the flag.
        if (blockFirstPass.exchange(false)) {
            inSlowPass = true;
            // Ends when cancel() sets the flag. The result is ignored, so without a cancel the
            // pass still returns after ten seconds.
            eventually([this] { return cancelled.load(); });
            inSlowPass = false;
        }
        // With firstConverges false the phase stays unfinished, so the mapper has a reason to ask
        // for another first pass.
        first = firstConverges.load();
    }
    std::vector<ObservationGraph::Reference> refine(SLAMRawMap& map, MapRefinementContext&) override
    {
        ++secondPasses;
        second = true;
        std::vector<ObservationGraph::Reference> handles;
        // The test names outliers by ID, but the mapper wants handles of its own map, so each ID
        // is looked up here. IDs the map does not know are skipped.
        for (const ReferenceID& id : outliers) {
            const int r = map.graph().findReferenceIndex(id);
            if (r != -1)
                handles.push_back(map.graph().getReference(r));
        }
        return handles;
    }
    void reset() override
    {
        // Clears the phase flags and the cancel but leaves the counters, so tests compare counts
        // before and after a reset.
        ++resets;
        first = false;
        second = false;
        cancelled = false;
    }
    void cancel() override
    {
        ++cancels;
        cancelled = true;
    }
    bool firstPhaseDone() const override { return first; }
    bool secondPhaseDone() const override { return second; }

    std::atomic<int> firstPasses{0}, secondPasses{0}, resets{0}, cancels{0};
    std::atomic<bool> first{false}, second{false}, cancelled{false}, blockFirstPass{false}, inSlowPass{false};
    std::atomic<bool> firstConverges{true};
    std::vector<ReferenceID> outliers;
};

// Stands in for the observation miner: it reads the map under its lock when
// told about a reference, as the miner does.
class WorkerDouble : public IMapExtensionWorker
{
public:
    void referenceAdded(int observation, const graphics::const_Image&, int, int, int, int, int) override
    {
        // The pointer is not checked, so setMap() must come before the first notification. An
        // observation that is no longer valid under the lock is not counted.
        auto lock = graph->lockForReading();
        if (lock->isValidObservation(observation))
            ++referencesAdded;
    }
    void referenceRemoved(const ObservationGraph::Reference& reference) override { removed.push_back(reference.id); }
    // Keeps the address and makes no copy, so the graph must outlive the notifications.
    void setMap(const SharedObservationGraph& g) override { graph = &g; }
    void setCameraModel(const ICameraModel&) override {}
    void cancel() override { ++cancels; }
    void clearCancel() override { ++clearCancels; }
    void clearPending() override { ++clearPendings; }
    void addKeyframe(SLAMRawMap& map, int frameIndex, const std::shared_ptr<graphics::ImagePyramid>& pyramid) override
    {
        // Stores the ID because a frame index belongs to one map, while the tests compare with IDs
        // from the tracking map.
        keyframes.push_back(map.graph().getFrameID(frameIndex));
        pyramids.push_back(pyramid);
    }
    void extend(SLAMRawMap&) override
    {
        ++extensions;
        // The hook runs inside the extension, on whichever thread is stepping, so a test can act
        // in the middle of a step.
        if (onExtend)
            onExtend();
    }
    std::function<void()> onExtend;

    const SharedObservationGraph* graph = nullptr;
    std::atomic<int> referencesAdded{0}, cancels{0}, clearCancels{0}, clearPendings{0}, extensions{0};
    std::vector<FrameID> keyframes;
    std::vector<std::shared_ptr<graphics::ImagePyramid>> pyramids;
    std::vector<ReferenceID> removed;
};

class ContextDouble : public MapRefinementContext
{
public:
    bool isRefinementActive() const override { return active; }
    std::atomic<bool> active{true};
};

// The mapper owns both doubles through its unique_ptr members; the raw pointers here are for
// inspection and hold as long as the mapper keeps them. They are declared before the mapper
// because its initializer reads them.
struct MapperFixture {
    RefinerDouble* refiner = new RefinerDouble;
    WorkerDouble* worker = new WorkerDouble;
    Mapper mapper{std::unique_ptr<IMapRefiner>(refiner), std::unique_ptr<IMapExtensionWorker>(worker)};
    SLAMRawMap tracking{SLAMRawMap::TRACKING_MAP};
    ContextDouble context;
    std::vector<ObservationGraph::Reference> refs;

    MapperFixture()
    {
        // Each map is the other's source: new keyframes travel to the mapper's map, and removals
        // made there travel back.
        tracking.setSynchronizationSource(&mapper.getMap());
        mapper.getMap().setSynchronizationSource(&tracking);
        mapper.setRefinementContext(&context);
        auto lock = tracking.lockForWriting();
        for (int i = 0; i < 3; ++i)
            refs.push_back(lock->getReference(lock->addReference(ObservationGraph::Position(0.1 * i, 0, -2))));
    }
    // The tracking map and the context are declared after the mapper and so destroyed before it.
    // Shutting down first keeps a running thread from using them.
    ~MapperFixture() { mapper.shutdown(); }

    // Every keyframe sees all of refs, at x = 100, 110 and 120 with three references. The time is
    // the keyframe count plus one, so successive keyframes get 1.0, 2.0, 3.0 and so on.
    FrameID addKeyframe()
    {
        std::vector<SLAMRawMap::LocatedPoint> points;
        for (std::size_t i = 0; i < refs.size(); ++i)
            points.push_back({100.f + 10.f * i, 100.f, 0, refs[i]});
        tracking.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(64, 48, 5)), poseAt(0, 0, 0),
                                                        tracking.getNumKeyframes() + 1.0, points, testCamera(),
                                                        nullptr);
        return tracking.getLastKeyframeID();
    }
};

TEST(Mapper, BelowFourKeyframesItSynchronizesHandsOverTheNewestAndGoesIdle)
{
    MapperFixture f;
    f.addKeyframe();
    f.addKeyframe();
    const FrameID newest = f.addKeyframe();
    f.mapper.wakeUp();
    // True means that nothing is left to do; false, in the tests below, asks for another step.
    EXPECT_TRUE(f.mapper.step());
    EXPECT_TRUE(f.mapper.isIdle());
    EXPECT_EQ(f.mapper.getMap().getNumKeyframes(), 3);
    EXPECT_EQ(f.worker->keyframes, std::vector<FrameID>{newest});
    // Comparing shared pointers shows that the worker got the very pyramid the tracking map holds,
    // not a copy.
    EXPECT_EQ(f.worker->pyramids[0], f.tracking.findKeyframe(newest));
    // Three keyframes see the same three references, yet each reference is announced once, not
    // nine times.
    EXPECT_EQ(f.worker->referencesAdded, 3);
    EXPECT_EQ(f.refiner->firstPasses + f.refiner->secondPasses, 0);
    EXPECT_EQ(f.refiner->resets, 1);
    // The same keyframe is not handed over twice.
    f.mapper.wakeUp();
    EXPECT_TRUE(f.mapper.step());
    EXPECT_EQ(f.worker->keyframes.size(), 1u);
}

// Four keyframes are enough for refinement. Step one synchronizes and converges the first phase,
// step two runs the second phase, step three extends and goes idle, and step four finds nothing to
// do, so every counter stays at one.
TEST(Mapper, SynchronousStepsRunBothPhasesThenExtendAndGoIdle)
{
    MapperFixture f;
    for (int i = 0; i < 4; ++i)
        f.addKeyframe();
    f.mapper.wakeUp();
    std::vector<bool> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(f.mapper.step());
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(f.refiner->firstPasses, 1);
    EXPECT_EQ(f.refiner->secondPasses, 1);
    EXPECT_EQ(f.worker->extensions, 1);
    EXPECT_TRUE(f.mapper.isIdle());
}

TEST(Mapper, WakeUpDuringTheFinalExtensionRoundKeepsTheMapperAwake)
{
    MapperFixture f;
    for (int i = 0; i < 4; ++i)
        f.addKeyframe();
    f.mapper.wakeUp();
    f.mapper.step();
    f.mapper.step();
    // The new keyframe and the wake-up arrive while the third step is still extending. Going idle
    // at the end of that step would lose the request.
    f.worker->onExtend = [&] {
        f.addKeyframe();
        f.mapper.wakeUp();
    };
    EXPECT_FALSE(f.mapper.step());
    EXPECT_FALSE(f.mapper.isIdle());
    // Without this, a later extension would add a further keyframe and wake the mapper again.
    f.worker->onExtend = nullptr;
    const int resets = f.refiner->resets;
    f.mapper.step();
    EXPECT_EQ(f.refiner->resets, resets + 1);
    EXPECT_EQ(f.mapper.getMap().getNumKeyframes(), 5);
}

TEST(Mapper, StepWithoutAThreadNeverBlocks)
{
    // Three reasons not to refine: no wake-up, an inactive context, and no context at all. Five
    // keyframes would be enough, so zero passes come from the case and not from the count.
    struct Case {
        bool wake;
        bool contextActive;
        bool withContext;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        MapperFixture f;
        for (int i = 0; i < 5; ++i)
            f.addKeyframe();
        f.context.active = c.contextActive;
        if (!c.withContext)
            f.mapper.setRefinementContext(nullptr);
        if (c.wake)
            f.mapper.wakeUp();
        EXPECT_TRUE(f.mapper.step());
        // A woken mapper synchronizes even when it may not refine, hence 5; without a wake-up the
        // map is not touched, hence 0.
        EXPECT_EQ(f.mapper.getMap().getNumKeyframes(), c.wake ? 5 : 0);
        EXPECT_EQ(f.refiner->firstPasses, 0);
    }
}

TEST(Mapper, PauseAndShutdownOfAMapperThatNeverStartedReturnAtOnce)
{
    MapperFixture f;
    const auto start = std::chrono::steady_clock::now();
    f.mapper.pause();
    f.mapper.pause();
    // The fixture's destructor calls shutdown() once more, so a repeated shutdown has to return as
    // well.
    f.mapper.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(f.refiner->cancels, 1);  // the second interrupt did nothing
}

TEST(Mapper, ShutdownRightAfterStartEndsTheThread)
{
    // A stop that reaches the thread before its first step must not be lost
    // (the shutdown would wait for ever). Run from a watchdog thread.
    std::atomic<int> done{0};
    std::thread runner([&] {
        for (int i = 0; i < 200; ++i) {
            MapperFixture f;
            // A failed ASSERT returns from the lambda only. The count then stays below 200 and the
            // loop outside runs into its deadline.
            ASSERT_TRUE(f.mapper.start());
            f.mapper.shutdown();
            EXPECT_FALSE(f.mapper.isRunning());
            ++done;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done < 200) {
        runner.detach();
        FAIL() << "a shutdown hung";
    }
    runner.join();
}

TEST(Mapper, WakeUpDuringASlowPassCancelsItAndTheNextStepResetsTheRefiner)
{
    MapperFixture f;
    for (int i = 0; i < 4; ++i)
        f.addKeyframe();
    // Both settings come before start(), so the first pass the thread makes already blocks.
    f.refiner->blockFirstPass = true;
    f.refiner->firstConverges = false;
    ASSERT_TRUE(f.mapper.start());
    f.mapper.wakeUp();
    ASSERT_TRUE(eventually([&] { return f.refiner->inSlowPass.load(); }))
        << "passes " << f.refiner->firstPasses << " resets " << f.refiner->resets << " cancels "
        << f.refiner->cancels << " idle " << f.mapper.isIdle() << " waiting " << f.mapper.isWaiting() << " keyframes "
        << f.mapper.getMap().getNumKeyframes();
    // Both counts are taken while the pass is blocked, so the increases seen later belong to the
    // second wake-up.
    const int resetsBefore = f.refiner->resets;
    const int workerCancelsBefore = f.worker->cancels;
    f.mapper.wakeUp();
    EXPECT_TRUE(f.refiner->cancelled);
    EXPECT_EQ(f.worker->cancels, workerCancelsBefore + 1);
    ASSERT_TRUE(eventually([&] { return f.refiner->resets > resetsBefore; }));
    // Refinement starts again from the first phase.
    const int passes = f.refiner->firstPasses;
    ASSERT_TRUE(eventually([&] { return f.refiner->firstPasses > passes; }));
    f.refiner->firstConverges = true;
    // isWaiting() is read directly, without polling: pause() has to return only once the thread is
    // parked.
    f.mapper.pause();
    EXPECT_TRUE(f.mapper.isWaiting());
}

TEST(Mapper, OutlierSeenByAKeyframeWithFewerThanAHundredObservationsStays)
{
    MapperFixture f;
    // Keyframe A sees 99 points, B, C and D 101 or more.
    std::vector<ObservationGraph::Reference> fillers;
    ObservationGraph::Reference kept, dropped;
    {
        auto lock = f.tracking.lockForWriting();
        for (int i = 0; i < 100; ++i)
            fillers.push_back(lock->getReference(lock->addReference(ObservationGraph::Position(0, 0, -2))));
        kept = lock->getReference(lock->addReference(ObservationGraph::Position(0, 0, -2)));
        dropped = lock->getReference(lock->addReference(ObservationGraph::Position(0, 0, -2)));
    }
    auto keyframe = [&](const std::vector<ObservationGraph::Reference>& seen) {
        std::vector<SLAMRawMap::LocatedPoint> points;
        // All points share one pixel and one position, because only the number of observations per
        // keyframe matters here.
        for (const auto& r : seen)
            points.push_back({100.f, 100.f, 0, r});
        f.tracking.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(64, 48, 5)), poseAt(0, 0, 0),
                                                          f.tracking.getNumKeyframes() + 1.0, points, testCamera(),
                                                          nullptr);
    };
    // A gets 98 fillers and kept, 99 in all; B gets 102, C 101 and D the 100 fillers. The outlier
    // kept is seen by A, which is below a hundred, so it stays. The outlier dropped is seen by B
    // and C, so it can go. D brings the map to the four keyframes refinement needs.
    std::vector<ObservationGraph::Reference> a(fillers.begin(), fillers.begin() + 98);
    a.push_back(kept);
    keyframe(a);
    std::vector<ObservationGraph::Reference> b = fillers;
    b.push_back(kept);
    b.push_back(dropped);
    keyframe(b);
    std::vector<ObservationGraph::Reference> c = fillers;
    c.push_back(dropped);
    keyframe(c);
    keyframe(fillers);
    // The default ID goes through the lookup in refine(), which passes on nothing for an ID the
    // map does not find.
    f.refiner->outliers = {kept.id, dropped.id, ReferenceID()};

    f.mapper.wakeUp();
    f.mapper.step();  // synchronizes, first phase converges
    f.mapper.step();  // second phase: outliers judged
    const ObservationGraph& m = f.mapper.getMap().graph();
    EXPECT_NE(m.findReferenceIndex(kept.id), -1);
    EXPECT_EQ(m.findReferenceIndex(dropped.id), -1);
    EXPECT_EQ(f.worker->removed, std::vector<ReferenceID>{dropped.id});
    // The removal has to travel back: after synchronizing, the tracking map reports just that
    // reference, and both graphs have the same description.
    f.tracking.synchronize();
    EXPECT_EQ(f.tracking.lastChanges().removedReferences, std::vector<ReferenceID>{dropped.id});
    EXPECT_EQ(describeGraph(f.tracking.graph(), nullptr), describeGraph(m, nullptr));
}

// Gross outliers through the real refiner: references whose observations
// are mostly far beyond the robust scale are reported and removed by the
// step; the 146 references without a wrong view all stay.
TEST(Mapper, StepsWithTheRealRefinerRemoveReferencesWithGrossErrors)
{
    // Views of 5 that are 100-230 px off, for the first 4 references.
    for (int wrongViews : {3, 4, 5}) {
        SCOPED_TRACE(wrongViews);
        WorkerDouble* worker = new WorkerDouble;
        // The null refiner makes the mapper use its real one.
        Mapper mapper{nullptr, std::unique_ptr<IMapExtensionWorker>(worker)};
        ContextDouble context;
        mapper.setRefinementContext(&context);
        // Five keyframes each see all 150 points (0.5 px of noise at f = 500).
        trelvo::testsupport::BundleProblem problem = smallProblem(5, 150, 23);
        // Fixed seeds give the same noise and the same outliers on every run.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> offPixels(100.0, 230.0), angle(0.0, 6.283185307179586);
        const int kWrongReferences = 4;
        // Picks the last wrongViews frames: with 3 these are frames 2, 3 and 4, with 5 all of
        // them. The wrong views are thus the majority in each case.
        for (auto& ob : problem.observations)
            if (ob.point < kWrongReferences && ob.frame >= 5 - wrongViews) {
                const double a = angle(rng);
                // Measurements are in normalized coordinates, so pixels are divided by the focal
                // length: 100 px becomes 0.2 and 230 px becomes 0.46, in a random direction.
                ob.measurement += offPixels(rng) / 500.0 * Eigen::Vector2d(std::cos(a), std::sin(a));
            }
        trelvo::testsupport::BundleGraphNodes nodes;
        {
            auto lock = mapper.getMap().lockForWriting();
            nodes = trelvo::testsupport::fillObservationGraph(problem, lock.graph());
        }
        // IDs are noted before stepping, since the steps remove references. Four wrong and six
        // right ones are checked by name; the total of 146 further down covers the rest.
        std::vector<ReferenceID> wrong, right;
        for (int p = 0; p < 10; ++p)
            (p < kWrongReferences ? wrong : right)
                .push_back(mapper.getMap().graph().getReferenceID(nodes.references[static_cast<size_t>(p)]));
        for (int frame : nodes.frames)
            mapper.getMap().addKeyframeImage(mapper.getMap().graph().getFrameID(frame), greyPicture(64, 48, 3));

        mapper.wakeUp();
        int steps = 0;
        // Stops at the first true answer. The limit turns a refinement that does not settle into a
        // failure instead of an endless loop.
        while (!mapper.step() && steps < 1000)
            ++steps;
        ASSERT_LT(steps, 1000);
        EXPECT_GE(worker->extensions.load(), 1);
        const ObservationGraph& g = mapper.getMap().graph();
        for (const ReferenceID& id : wrong)
            EXPECT_EQ(g.findReferenceIndex(id), -1);
        for (const ReferenceID& id : right)
            EXPECT_NE(g.findReferenceIndex(id), -1);
        EXPECT_EQ(g.getNumberOfReferences(), 150 - kWrongReferences);
        EXPECT_EQ(worker->removed.size(), static_cast<size_t>(kWrongReferences));
        mapper.shutdown();
    }
}

TEST(Mapper, ClearMapDropsPendingWorkAndTheMapperMap)
{
    MapperFixture f;
    f.addKeyframe();
    f.mapper.wakeUp();
    f.mapper.step();
    // No thread was started here, so the pause just interrupts; the map is then cleared while
    // nothing steps.
    f.mapper.pause();
    f.mapper.clearMap();
    EXPECT_EQ(f.worker->clearPendings, 1);
    EXPECT_EQ(f.mapper.getMap().getNumKeyframes(), 0);
}

}  // namespace
