/*
 * Checks how ObservationMiner queues announced references, turns them into patches and uses these
 * to add observations to keyframes. References and keyframes are put into a tracking map;
 * synchronizing the mapper map announces them to the miner, which listens to it, and a flush moves
 * the queue into the miner's locator. The first tests use noise pictures and look at the queues
 * and patches. The later ones render a known scene, mine keyframes and compare the result with the
 * true projections. The miner must be registered and given its map before the first
 * synchronization.
 */
#include "Tracking/SLAM/Mapping/ObservationMiner.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <Eigen/Core>

#include "Tracking/Features/FeatureExtractor.h"
#include "tests/Tracking/SLAM/RefinementFixtures.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"
#include "tests/support/MapPointScene.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::LinkedMaps;
using testsupport::noisePicture;
using testsupport::poseAt;
using testsupport::testCamera;


// A tracking map whose first keyframe observes a few references (noise
// pictures), and a miner listening to the mapper map.
struct MinerFixture {
    LinkedMaps maps;
    ObservationMiner miner;
    // Handles of the tracking map, in order of creation over all calls of
    // addKeyframeWithReferences().
    std::vector<ObservationGraph::Reference> refs;

    MinerFixture()
    {
        maps.mapper.addListener(&miner);
        miner.setMap(maps.mapper.sharedGraph());
        miner.setCameraModel(*testCamera().getCameraModel());
    }
    // The miner is declared after the maps and destroyed before them, so it has to leave the
    // listener list first.
    ~MinerFixture() { maps.mapper.removeListener(&miner); }

    // New references observed by a new keyframe of the tracking map.
    void addKeyframeWithReferences(int count)
    {
        std::vector<SLAMRawMap::LocatedPoint> points;
        {
            // The write lock ends with this block, before the map is asked to add the keyframe.
            // Points lie 20 pixels apart: three references get x = 60, 80 and 100.
            auto lock = maps.tracking.lockForWriting();
            for (int i = 0; i < count; ++i) {
                refs.push_back(lock->getReference(lock->addReference(ObservationGraph::Position(0.1 * i, 0, -2))));
                points.push_back({60.f + 20.f * i, 100.f, 0, refs.back()});
            }
        }
        maps.tracking.addCameraPoseAndLocated3dPointsToGraph(
            testsupport::pyramidOf(noisePicture(320, 240, 9)), poseAt(0, 0, 0),
            maps.tracking.getNumKeyframes() + 1.0, points, testCamera(), nullptr);
    }
    // The mapper map's index of a tracking-map reference.
    ObservationGraph::Reference inMapper(const ObservationGraph::Reference& r)
    {
        // The two maps may give one reference different indices, so the lookup goes by ID. An
        // unknown ID yields a default Reference.
        const ObservationGraph& g = maps.mapper.graph();
        const int index = g.findReferenceIndex(r.id);
        return index < 0 ? ObservationGraph::Reference() : g.getReference(index);
    }
    // The patches are keyed by handles of the mapper map; handles from refs go through inMapper()
    // first.
    bool locatorHas(const ObservationGraph::Reference& r) { return miner.locator().getPatches().count(r) == 1; }
};

TEST(ObservationMiner, QueuedAdditionsReachTheLocatorOnlyAtTheFlush)
{
    MinerFixture f;
    f.addKeyframeWithReferences(3);
    f.maps.mapper.synchronize();
    // The synchronization alone fills the queue, one entry for each of the three references, and
    // builds no patch yet.
    EXPECT_EQ(f.miner.pendingAdditions(), 3u);
    EXPECT_TRUE(f.miner.locator().getPatches().empty());
    f.miner.flushPending();
    EXPECT_EQ(f.miner.pendingAdditions(), 0u);
    for (const auto& r : f.refs)
        EXPECT_TRUE(f.locatorHas(f.inMapper(r)));
}

TEST(ObservationMiner, AReferenceAddedAndRemovedBeforeTheFlushNeverReachesTheLocator)
{
    MinerFixture f;
    f.addKeyframeWithReferences(3);
    f.maps.mapper.synchronize();
    // The handle is taken before the removal, because afterwards the map no longer finds the ID.
    const ObservationGraph::Reference gone = f.inMapper(f.refs[1]);
    {
        auto lock = f.maps.mapper.lockForWriting();
        lock->removeReference(gone.index);
    }
    // The test announces the removal itself. At the flush it meets the queued addition of the same
    // reference and the two cancel out, while the neighbours still get their patches.
    f.miner.referenceRemoved(gone);
    f.miner.flushPending();
    EXPECT_FALSE(f.locatorHas(gone));
    EXPECT_TRUE(f.locatorHas(f.inMapper(f.refs[0])));
    EXPECT_TRUE(f.locatorHas(f.inMapper(f.refs[2])));
    EXPECT_EQ(f.miner.pendingRemovals(), 0u);
}

TEST(ObservationMiner, OfTwoEqualRemovalsOneIsConsumedByTheAdditionAndTheOtherForwarded)
{
    MinerFixture f;
    f.addKeyframeWithReferences(2);
    f.maps.mapper.synchronize();
    // This flush gives both references a patch, so the removal below has something to take away.
    f.miner.flushPending();
    const ObservationGraph::Reference r = f.inMapper(f.refs[0]);
    ASSERT_TRUE(f.locatorHas(r));

    // The same reference announced once more and removed twice.
    const auto& g = f.maps.mapper.graph();
    const int observation = g.firstObservationOf(r.index);
    const auto pyramid = testsupport::pyramidOf(noisePicture(320, 240, 9));
    f.miner.referenceAddedWithPyramid(observation, pyramid, 0, 60, 140, 8, 8);
    // The queue now holds one addition and two equal removals. One removal uses up the addition;
    // the other must still reach the locator and delete the patch from the first flush. Dropping
    // both removals with the addition would leave that patch behind.
    f.miner.referenceRemoved(r);
    f.miner.referenceRemoved(r);
    f.miner.flushPending();
    EXPECT_FALSE(f.locatorHas(r));
    EXPECT_TRUE(f.locatorHas(f.inMapper(f.refs[1])));
}

TEST(ObservationMiner, ClearPendingDropsTheQueuesAndThePatches)
{
    MinerFixture f;
    f.addKeyframeWithReferences(2);
    f.maps.mapper.synchronize();
    f.miner.flushPending();
    f.addKeyframeWithReferences(2);
    f.maps.mapper.synchronize();
    // Now there is something in each place: two patches from the first flush, two queued additions
    // and this queued removal.
    f.miner.referenceRemoved(f.inMapper(f.refs[0]));
    ASSERT_EQ(f.miner.pendingAdditions(), 2u);
    f.miner.clearPending();
    EXPECT_EQ(f.miner.pendingAdditions(), 0u);
    EXPECT_EQ(f.miner.pendingRemovals(), 0u);
    EXPECT_TRUE(f.miner.locator().getPatches().empty());
}

TEST(ObservationMiner, ABareLevelPictureIsCopiedForTheLocator)
{
    MinerFixture f;
    f.addKeyframeWithReferences(1);
    f.maps.mapper.synchronize();
    // Empties the queue filled by the synchronization, so a patch found at the end can come only
    // from the bare picture.
    f.miner.clearPending();
    const ObservationGraph::Reference r = f.inMapper(f.refs[0]);
    const int observation = f.maps.mapper.graph().firstObservationOf(r.index);
    {
        graphics::Image level = noisePicture(320, 240, 4);
        f.miner.referenceAdded(observation, level, 0, 60, 140, 8, 8);
    }  // the caller's picture is gone before the flush
    f.miner.flushPending();
    EXPECT_TRUE(f.locatorHas(r));
}

// requestCancel() and cancel() set the same flag and clearCancel() resets it. No mining runs here;
// its use of the flag is checked in the test of all keyframes below.
TEST(ObservationMiner, CancelIsAnAtomicFlagConsumedByTheMiningLoop)
{
    MinerFixture f;
    f.miner.requestCancel();
    EXPECT_TRUE(f.miner.isCancelRequested());
    f.miner.clearCancel();
    EXPECT_FALSE(f.miner.isCancelRequested());
    f.miner.cancel();
    EXPECT_TRUE(f.miner.isCancelRequested());
}

TEST(ObservationMiner, MiningAnInvalidFrameAddsNothing)
{
    MinerFixture f;
    f.addKeyframeWithReferences(3);
    f.maps.mapper.synchronize();
    // Sums the observations over all references, here three seen once each. The lambda is called
    // on the spot so that its read lock is released before mining starts.
    const int before = [&] {
        auto lock = f.maps.mapper.lockForReading();
        int n = 0;
        for (int r = lock->firstReference(); r != -1; r = lock->nextReference(r))
            n += lock->getObservationCount(r);
        return n;
    }();
    // One index lies far beyond the few nodes of this graph and the other is the value that marks
    // the end of an iteration; both must be turned down without a change.
    f.miner.mineKeyframe(f.maps.mapper, 12345, testsupport::pyramidOf(noisePicture(320, 240, 9)));
    f.miner.mineKeyframe(f.maps.mapper, -1, testsupport::pyramidOf(noisePicture(320, 240, 9)));
    int after = 0;
    for (int r = f.maps.mapper.graph().firstReference(); r != -1; r = f.maps.mapper.graph().nextReference(r))
        after += f.maps.mapper.graph().getObservationCount(r);
    EXPECT_EQ(after, before);
}

// --- On rendered keyframes -----------------------------------------------------------

class RenderedMining : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene.reset(new trelvo::testsupport::SlamSceneGenerator());
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on a
        // scene that could not be built.
        ASSERT_TRUE(scene->ready()) << scene->error();
        camera = scene->camera();
        maps.mapper.addListener(&miner);
        miner.setMap(maps.mapper.sharedGraph());
        miner.setCameraModel(*camera.getCameraModel());
    }
    void TearDown() override { maps.mapper.removeListener(&miner); }

    // Keyframe at the pose; with references, one per feature whose ray hits the
    // scene (at the true surface point).
    std::shared_ptr<graphics::ImagePyramid> addKeyframe(const Eigen::Matrix4f& pose, double time, int references)
    {
        graphics::Image image;
        EXPECT_TRUE(trelvo::testsupport::renderColumnMajor(*scene, pose, image));
        auto pyramid = trelvo::testsupport::slamPyramid(image);
        std::vector<SLAMRawMap::LocatedPoint> points;
        if (references > 0) {
            FeatureExtractor extractor(3, 0);
            // Asks for twice the features needed, 240 for 120 references, because those whose ray
            // misses the scene are dropped.
            FeatureContainer<Feature2D> features(3, 2 * references);
            extractor.extractFeaturesPerLevel(*pyramid, features, 2 * references, nullptr, 0.1f, 1);
            // Eigen stores Matrix4f by columns, while the scene reads sixteen floats by rows. The
            // assignment reorders them; passing the pose's own data would hand over the transpose.
            const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = pose;
            auto lock = maps.tracking.lockForWriting();
            for (const Feature2D& feature : features) {
                float world[3], depth;
                // The count is tested first, so no ray is cast once enough points are found. The
                // values in world are used only after a hit.
                if (static_cast<int>(points.size()) >= references ||
                    !scene->castRay(rowMajor.data(), feature.x, feature.y, world, &depth))
                    continue;
                const int r = lock->addReference(world);
                truth.push_back(Eigen::Vector3f(world[0], world[1], world[2]));
                points.push_back({feature.x, feature.y, feature.level, lock->getReference(r)});
            }
        }
        // With zero references the point list is empty and the keyframe starts without
        // observations, which is what the mining tests need.
        maps.tracking.addCameraPoseAndLocated3dPointsToGraph(pyramid, pose, time, points, camera, nullptr);
        return pyramid;
    }

    // Returns -1 for an index that is no frame, so a missing keyframe differs from one with zero
    // observations.
    int observationsOfFrame(int frame)
    {
        auto lock = maps.mapper.lockForReading();
        return lock->isValidFrameIndex(frame) ? lock->getObservationCount(frame) : -1;
    }

    std::unique_ptr<trelvo::testsupport::SlamSceneGenerator> scene;
    MobileCamera camera;
    LinkedMaps maps;
    ObservationMiner miner;
    std::vector<Eigen::Vector3f> truth;
};

TEST_F(RenderedMining, ANewKeyframeGetsObservationsOfTheReferencesItSeesWhereTheyAre)
{
    const Eigen::Matrix4f first = trelvo::testsupport::mapPointPathPose(0);
    const Eigen::Matrix4f second = trelvo::testsupport::mapPointPathPose(6);
    // The first keyframe brings up to 120 references, whose patches the miner needs; the second
    // brings none, so every observation it has later was mined.
    addKeyframe(first, 1.0, 120);
    auto pyramid = addKeyframe(second, 2.0, 0);
    maps.mapper.synchronize();
    const int frame = maps.mapper.graph().findFrameIndex(maps.mapper.getLastKeyframeID());
    ASSERT_GE(frame, 0);
    ASSERT_EQ(observationsOfFrame(frame), 0);

    miner.mineKeyframe(maps.mapper, frame, pyramid);
    const int mined = observationsOfFrame(frame);
    // At most 120 references can be found, so this asks for more than half of them.
    EXPECT_GT(mined, 60) << "of " << truth.size();

    // Every mined observation lies where the true point projects, and has no depth.
    const ObservationGraph& g = maps.mapper.graph();
    const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = second;
    int checked = 0;
    for (int h = g.firstObservationOf(frame); h != -1; h = g.nextObservationOf(h)) {
        const int r = g.observationReferenceIndex(h);
        const Eigen::Vector3d X = g.getReferencePosition(r);
        const float world[3] = {static_cast<float>(X.x()), static_cast<float>(X.y()), static_cast<float>(X.z())};
        float u, v;
        // Projects the surface point found by the ray cast, which gives the pixel where a correct
        // match must lie.
        ASSERT_TRUE(scene->project(rowMajor.data(), world, &u, &v));
        const Eigen::Vector2d m = g.getObservationMeasurement(h);
        float pu, pv;
        // The stored measurement is normalized, so it is taken back to pixels before the
        // comparison; the bound of 2.5 is then a distance in the picture.
        ASSERT_TRUE(camera.normalizedToImage(static_cast<float>(m.x()), static_cast<float>(m.y()), &pu, &pv));
        EXPECT_LT(std::hypot(pu - u, pv - v), 2.5f) << "reference " << r;
        // There is one depth entry for every two handle values: handles 6 and 7 both read entry 3.
        EXPECT_EQ(maps.mapper.observationDepth()[h / 2], 0.0);
        ++checked;
    }
    // Guards the loop itself: a broken iteration that visits too few observations would otherwise
    // pass.
    EXPECT_EQ(checked, mined);
}

TEST_F(RenderedMining, MiningAllKeyframesAddsTheSightingsEveryKeyframeMissed)
{
    addKeyframe(trelvo::testsupport::mapPointPathPose(0), 1.0, 80);
    addKeyframe(trelvo::testsupport::mapPointPathPose(4), 2.0, 0);
    addKeyframe(trelvo::testsupport::mapPointPathPose(8), 3.0, 0);
    maps.mapper.synchronize();
    std::vector<int> frames;
    // The checks below take frames[0] as the keyframe that brought the references, so the IDs must
    // come in the order of addition.
    for (const FrameID& id : maps.mapper.getKeyframeIDs())
        frames.push_back(maps.mapper.graph().findFrameIndex(id));
    ASSERT_EQ(frames.size(), 3u);
    const int firstBefore = observationsOfFrame(frames[0]);

    // A cancel is consumed by the first keyframe with located points:
    // nothing is added.
    miner.requestCancel();
    // The return value is 0 here and after the full round below as well, so the observation counts
    // are what tells the two apart.
    EXPECT_EQ(miner.mineAllKeyframes(maps.mapper), 0);
    // The mining clears the flag itself; the next round works without a call of clearCancel().
    EXPECT_FALSE(miner.isCancelRequested());
    EXPECT_EQ(observationsOfFrame(frames[1]), 0);
    EXPECT_EQ(observationsOfFrame(frames[2]), 0);

    // The queued patches were flushed by the first round and stay known.
    EXPECT_EQ(miner.mineAllKeyframes(maps.mapper), 0);
    EXPECT_GT(observationsOfFrame(frames[1]), 40);
    EXPECT_GT(observationsOfFrame(frames[2]), 30);
    // The keyframe the patches come from gains nothing.
    EXPECT_EQ(observationsOfFrame(frames[0]), firstBefore);

    // A second round finds the same sightings: the graph refuses duplicates.
    const int second = observationsOfFrame(frames[1]);
    // The patches are still known, so this round searches again. An unchanged count shows that
    // repeated sightings are not stored twice.
    miner.mineAllKeyframes(maps.mapper);
    EXPECT_EQ(observationsOfFrame(frames[1]), second);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
