// Two threads share a target's two maps as the processing thread and the
// mapper thread do: one grows the tracking map and synchronizes it, the other
// synchronizes the mapper map, edits poses and points and removes points.
// Meant for ThreadSanitizer as well as the plain build.
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"
#include "Tracking/SLAM/Mapping/KeyframeSelector.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

#include "tests/support/LoopThread.h"
#include "Tracking/Graph/ObservationGraphStructureRecorder.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>

#include <sched.h>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::testsupport;

namespace {

using trelvo::testsupport::LoopThread;

// Both threads run for 3000 rounds, and after the joins the two graphs, their depths and their
// keyframe lists must be equal. trackingRound paces the mapper thread's edits and trackingDone
// ends it.
TEST(SLAMRawMapStress, TrackingAndMapperThreadsKeepBothMapsInStep)
{
    constexpr int kRounds = 3000;
    LinkedMaps maps;
    ObservationGraphStructureRecorder recorder;
    // Attached while the maps are still empty, so the replay at the end can rebuild the graph from
    // nothing.
    recorder.attach(maps.tracking.graph());
    auto selector = createKeyframeSelector(maps.tracking, nullptr);
    const auto pyramid = pyramidOf(greyPicture(64, 48, 9));
    const MobileCamera camera = testCamera();
    DepthFrame depth(320, 240, 1500);
    std::atomic<bool> trackingDone{false};
    std::atomic<int> mapperRounds{0};
    std::atomic<int> trackingRound{0};

    LoopThread mapperThread([&] {
        int seen = -1;
        int roundsAfterTracking = 0;
        // The flag is read before synchronize, so each of the twenty counted passes starts after
        // the last tracking round and picks up whatever that round left queued.
        while (roundsAfterTracking < 20) {
            if (trackingDone)
                ++roundsAfterTracking;
            maps.mapper.synchronize();
            // Edits happen at most once per value of trackingRound. Because seen starts at -1, the
            // very first pass gets through even at round 0, and mapperRounds ends above zero
            // whatever the scheduling.
            const int now = trackingRound.load();
            if (now == seen) {
                sched_yield();
                continue;
            }
            seen = now;
            {
                // Each lock sits in its own block, so neither thread holds locks on both maps at
                // once. Keep it so when adding steps, since the threads visit the maps in
                // different orders.
                auto lock = maps.mapper.lockForWriting();
                ObservationGraph& g = lock.graph();
                const int f = g.firstFrame();
                if (f != -1)
                    g.framePose(f)(0, 3) += 1e-3;
                const int r = g.firstReference();
                if (r != -1 && now % 3 == 0)
                    g.removeReference(r);
                else if (r != -1)
                    g.referencePosition(r).z() -= 1e-3;
            }
            {
                // The mapper reads the tracking map, as its workers do.
                auto lock = maps.tracking.lockForReading();
                // volatile keeps the compiler from dropping the read that this block exists for.
                volatile int frames = lock->getNumberOfFrames();
                (void)frames;
            }
            ++mapperRounds;
        }
    });
    ASSERT_TRUE(mapperThread.start());

    LoopThread trackingThread([&] {
        std::mt19937 random(11);
        for (int round = 0; round < kRounds; ++round) {
            maps.tracking.synchronize();
            std::vector<SLAMRawMap::LocatedPoint> points;
            {
                // The handles collected here are used after the lock is released. They stay valid
                // because this thread alone changes the tracking graph; the mapper thread's
                // removals arrive through the synchronize at the top of the round.
                auto lock = maps.tracking.lockForWriting();
                ObservationGraph& g = lock.graph();
                for (int i = 0; i < 2; ++i)
                    g.addReference(ObservationGraph::Position(0.01 * (random() % 100), 0.0, -2.0));
                // Up to five points: x goes from 20 to 140 in steps of 30, y from 40 to 89 with
                // the round, all inside the depth image. Round 0 has just two references and so
                // two points.
                int n = 0;
                for (int r = g.firstReference(); r != -1 && n < 5; r = g.nextReference(r), ++n)
                    points.push_back({20.f + 30.f * n, 40.f + round % 50, n % 3, g.getReference(r)});
            }
            maps.tracking.addCameraPoseAndLocated3dPointsToGraph(pyramid, poseAt(0.01f * round, 0, 0), round, points,
                                                                 camera, &depth.frame);
            if (round % 40 == 39) {
                auto lock = maps.tracking.lockForWriting();
                lock->removeFrame(lock->firstFrame());
            }
            // Raised after the keyframe and a possible removal are in, so a new value means a
            // complete round.
            trackingRound = round + 1;
            selector->invalidate();
            selector->isKeyframe(maps.tracking.graph(), maps.tracking.getKeyframeIDs(), poseAt(0, 0, 0));
            {
                auto lock = maps.mapper.lockForReading();
                volatile int frames = lock->getNumberOfFrames();
                (void)frames;
            }
        }
        trackingDone = true;
    });
    ASSERT_TRUE(trackingThread.start());
    trackingThread.join();
    mapperThread.join();

    // The tracking map first takes over the mapper thread's last edits, then the mapper map takes
    // what is still queued for it.
    maps.tracking.synchronize();
    maps.mapper.synchronize();
    EXPECT_GT(mapperRounds.load(), 0);
    EXPECT_EQ(describeGraph(maps.mapper.graph(), &maps.mapper.observationDepth()),
              describeGraph(maps.tracking.graph(), &maps.tracking.observationDepth()));
    EXPECT_EQ(maps.mapper.getKeyframeIDs(), maps.tracking.getKeyframeIDs());
    // Rounds 39, 79 and so on to 2999 each removed a frame, 75 in all, which leaves 2925.
    EXPECT_EQ(maps.mapper.getNumKeyframes(), kRounds - kRounds / 40);
    for (const auto& record : maps.mapper.getKeyframeRecords())
        EXPECT_EQ(record.pyramid, pyramid);

    // The structure recorder's copy of the tracking map has the mapper map's shape.
    ObservationGraph replayed;
    recorder.replay(replayed);
    const ObservationGraph& m = maps.mapper.graph();
    EXPECT_EQ(replayed.getNumberOfFrames(), m.getNumberOfFrames());
    EXPECT_EQ(replayed.getNumberOfReferences(), m.getNumberOfReferences());
    int replayedObservations = 0, mapperObservations = 0;
    for (int f = replayed.firstFrame(); f != -1; f = replayed.nextFrame(f))
        replayedObservations += replayed.getObservationCount(f);
    for (int f = m.firstFrame(); f != -1; f = m.nextFrame(f))
        mapperObservations += m.getObservationCount(f);
    EXPECT_EQ(replayedObservations, mapperObservations);
    // Keeps the equality above from passing on two maps that hold no observations.
    EXPECT_GT(mapperObservations, 1000);
}

TEST(SLAMRawMapStress, KeyframePicturesAreAddedWhileAnotherThreadLooksThemUp)
{
    SLAMRawMap map;
    const graphics::Image picture = greyPicture(16, 12, 3);
    std::vector<FrameID> ids(400);
    std::atomic<int> added{0};
    LoopThread writer([&] {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            map.addKeyframeImage(ids[i], picture);
            // Raised after the picture is in, so the other thread looks up only ids that were
            // already added.
            ++added;
        }
    });
    ASSERT_TRUE(writer.start());
    int found = 0;
    while (added < static_cast<int>(ids.size()))
        for (int i = 0; i < added; ++i)
            found += map.findKeyframe(ids[static_cast<std::size_t>(i)]) != nullptr;
    writer.join();
    EXPECT_EQ(map.getKeyframeRecords().size(), ids.size());
    // The writer may finish before the loop first reads added, which leaves found at 0, so zero is
    // a valid result.
    EXPECT_GE(found, 0);
}

TEST(SLAMRawMapStress, ImageBuffersUpdatedFromTwoThreads)
{
    ImageBuffers buffers;
    buffers.ensureSize(32, 24, 3);
    const graphics::Image picture = greyPicture(32, 24, 3);
    auto updates = [&](int parity) {
        // Each thread uses every timestamp twice, 0 to 999 for parity 0 and 1 to 1000 for parity
        // 1, so the buffers get repeated and older timestamps as well as new ones.
        for (int t = 0; t < 2000; ++t) {
            buffers.updateImageForTimestamp(t / 2 + parity, picture);
            buffers.updatePyramidForTimestamp(t / 2 + parity);
            auto image = buffers.getImage();
            EXPECT_EQ(image->getWidth(), 32);
        }
    };
    LoopThread other([&] { updates(1); });
    ASSERT_TRUE(other.start());
    updates(0);
    other.join();
    // Whichever thread updates last does so with 999 or 1000, so the bound holds for any
    // interleaving.
    EXPECT_GE(buffers.imageTimestamp(), 999.0);
}

}  // namespace
