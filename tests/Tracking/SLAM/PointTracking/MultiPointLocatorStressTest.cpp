// The locator on the processing thread while the mapper thread removes the
// references and keyframes it caches, as in a running SLAM target. Meant for
// ThreadSanitizer and AddressSanitizer as well as the plain build.

#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>

#include <sched.h>

#include "tests/support/LoopThread.h"
#include "tests/Tracking/SLAM/MapPointFixtures.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using namespace testsupport;

using trelvo::testsupport::LoopThread;

// Notes every reference the map says it removed.
class WatchedLocator : public MultiPointLocator
{
public:
    // The id is noted first and the call is then passed on, because the base class still has to
    // drop what it cached for the reference. The set has no lock and the test reads it on its own
    // thread, so these calls must arrive on that thread.
    void referenceRemoved(const ObservationGraph::Reference& reference) override
    {
        removed.insert(reference.id);
        MultiPointLocator::referenceRemoved(reference);
    }
    std::set<ReferenceID> removed;
};

TEST(MultiPointLocatorStress, LocatesWhileTheMapperRemovesCachedReferencesAndKeyframes)
{
    constexpr int kRounds = 120;
    LinkedMaps maps;
    const MobileCamera camera = planeCamera();
    const TexturedPlane plane;
    WatchedLocator locator;
    locator.setGraph(&maps.tracking.sharedGraph());
    locator.setCamera(camera.getCameraModel());
    locator.minCorrelation = 0.75f;
    // The map keeps the address of the locator, which is destroyed before maps, so it has to be
    // taken off the list again at the end of the test.
    maps.tracking.addListener(&locator);

    // A few views, rendered once.
    std::vector<Eigen::Matrix4f> poses;
    std::vector<std::shared_ptr<graphics::ImagePyramid>> pyramids;
    // Rendering is done before the second thread starts, so the rounds spend their time on the map
    // and the locator and the two threads overlap more.
    for (int k = 0; k < 4; ++k) {
        poses.push_back(overheadPose(4.f * k, -2.f * k, 400.f, 1.f * k));
        pyramids.push_back(makePyramid(plane.render(camera, poses.back())));
    }

    // These two are the only plain values both threads touch directly, hence atomic; everything
    // else is shared through the maps and their locks.
    std::atomic<bool> done{false};
    std::atomic<int> mapperRounds{0};
    LoopThread mapperThread([&] {
        int round = 0;
        while (!done) {
            maps.mapper.synchronize();
            {
                auto lock = maps.mapper.lockForWriting();
                ObservationGraph& g = lock.graph();
                // Up to three references go per round, taken from the front of the graph. The
                // check for -1 covers a graph that has run empty, which happens when the mapper is
                // faster than the keyframes arrive.
                for (int i = 0; i < 3; ++i) {
                    const int r = g.firstReference();
                    if (r != -1)
                        g.removeReference(r);
                }
                // True in rounds 8, 17, 26 and so on, and only while a second frame exists, so the
                // graph is never emptied of keyframes by this thread.
                if (round % 9 == 8 && g.getNumberOfFrames() > 1)
                    g.removeFrame(g.firstFrame());
            }
            {
                auto lock = maps.tracking.lockForReading();
                // Reads the tracking map from the mapper thread, to compete for its lock with the
                // other thread. volatile keeps the stored result from being optimised away.
                volatile int frames = lock->getNumberOfFrames();
                (void)frames;
            }
            ++round;
            ++mapperRounds;
            sched_yield();
        }
    });
    ASSERT_TRUE(mapperThread.start());

    int locatedTotal = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Done before anything else in the round, so that the candidates and the checks below work
        // on a map that has been brought up to date.
        maps.tracking.synchronize();
        const int view = round % 4;
        // 20 of the 120 rounds add a keyframe: 0, 6, 12 up to 114. The view alternates between 0
        // and 2, as 6 % 4 = 2 and 12 % 4 = 0.
        if (round % 6 == 0) {
            // A keyframe with new references, and their patches.
            std::vector<SLAMRawMap::LocatedPoint> points;
            {
                auto lock = maps.tracking.lockForWriting();
                // A grid of 10 rows by 14 columns gives at most 140 points; a ray that misses the
                // plane adds none.
                for (int v = 20; v < 220; v += 20)
                    for (int u = 20; u < 300; u += 20) {
                        Eigen::Vector3f X;
                        if (!TexturedPlane::castRay(camera, poses[view], float(u), float(v), X))
                            continue;
                        const int r = lock->addReference(X.data());
                        points.push_back({float(u), float(v), 0, lock->getReference(r)});
                    }
            }
            maps.tracking.addCameraPoseAndLocated3dPointsToGraph(pyramids[view], poses[view], round, points, camera,
                                                                 nullptr);
            // An observation belongs to a frame and a reference, so it can only be looked up once
            // the keyframe is in the graph. The list is filled in the order of points, which the
            // loop below relies on when it pairs them by index.
            std::vector<int> observations;
            {
                auto lock = maps.tracking.lockForReading();
                const int f = lock->findFrameIndex(maps.tracking.getLastKeyframeID());
                for (const auto& p : points)
                    observations.push_back(lock->findObservation(f, p.reference.index));
            }
            for (std::size_t i = 0; i < points.size(); ++i)
                locator.addPatch(observations[i], std::shared_ptr<const graphics::ImagePyramid>(pyramids[view]), 0,
                                 int(points[i].x), int(points[i].y), 8, 8);
        }

        // The keys are copied under the read lock, which is released before the search. The mapper
        // is therefore free to remove references while they are being located.
        std::vector<MultiPointLocator::ReferenceKey> candidates;
        {
            auto lock = maps.tracking.lockForReading();
            for (int r = lock->firstReference(); r != -1; r = lock->nextReference(r))
                candidates.push_back(lock->getReference(r));
        }
        std::sort(candidates.begin(), candidates.end());
        // The search starts at the true pose of the view after the one used for keyframes in this
        // round: round 0 adds view 0 and locates in view 1, so new patches are matched across a
        // change of view.
        Eigen::Matrix4f pose = poses[(round + 1) % 4];
        std::vector<MultiPointLocator::LocatedPoint> located;
        int count = 0;
        locator.locateCandidates(candidates, *pyramids[(round + 1) % 4], pose.data(), located, count);
        locatedTotal += static_cast<int>(located.size());
        // An id noted as removed must turn up neither among the located points nor in the cached
        // patches. This counts on ids not being given out twice, since the set keeps them for the
        // whole test.
        for (const auto& p : located)
            ASSERT_EQ(locator.removed.count(p.referenceId), 0u) << "round " << round;
        for (const auto& entry : locator.getPatches())
            ASSERT_EQ(locator.removed.count(entry.first.id), 0u) << "round " << round;
    }
    // The mapper loop ends only on this flag, so it has to be set before the join.
    done = true;
    ASSERT_TRUE(mapperThread.join());
    maps.tracking.removeListener(&locator);
    // These make sure the run was a real test: points were located, removals reached the locator
    // and the mapper got its turn.
    EXPECT_GT(locatedTotal, 0);
    EXPECT_FALSE(locator.removed.empty());
    EXPECT_GT(mapperRounds.load(), 0);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
