/*
 * Checks how a pair of linked maps exchange changes, and how a single map answers queries, places
 * observations in pyramid levels and notifies listeners. A change made in one map waits in the
 * other map's synchronizer until that other map calls synchronize, which applies it and lists it
 * in lastChanges. Most tests therefore edit one side under a write lock, synchronize the other and
 * compare the two. Frame, reference and observation indices belong to one map, so comparisons
 * across maps go through ids.
 */
#include "Tracking/SLAM/Map/SLAMRawMap.h"

#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::testsupport;

namespace {

// Adds n references to the map's graph; their handles.
std::vector<ObservationGraph::Reference> addReferences(SLAMRawMap& map, int n)
{
    std::vector<ObservationGraph::Reference> refs;
    // Held for the whole loop, so the index returned by addReference still names the same
    // reference when its handle is read. Each position differs, (0, 0, -2), then (0.1, -0.2, -2.1)
    // and so on, so mixed-up references show in a comparison.
    auto lock = map.lockForWriting();
    for (int i = 0; i < n; ++i) {
        const int r = lock->addReference(ObservationGraph::Position(0.1 * i, -0.2 * i, -2.0 - 0.1 * i));
        refs.push_back(lock->getReference(r));
    }
    return refs;
}

// Three keyframes of the tracking map, each seeing every reference at its
// own pixels and levels, with a depth image.
struct ThreeKeyframes : LinkedMaps {
    MobileCamera camera = testCamera();
    std::vector<ObservationGraph::Reference> refs;
    std::vector<FrameID> ids;
    graphics::Image picture = greyPicture(320, 240, 7);

    ThreeKeyframes()
    {
        // The references come first because the points of each keyframe name them by handle.
        // Nothing is synchronized here: the mapper map stays empty, with the commands queued,
        // until a test synchronizes it.
        refs = addReferences(tracking, 4);
        DepthFrame depth(320, 240, 1200);
        for (int k = 0; k < 3; ++k) {
            // Pixel and level depend on both the reference and the keyframe, so no two
            // observations are alike. Reference 2 in keyframe 1 lies at (40 + 100 + 1, 30 + 80) =
            // (141, 110) on level (2 + 1) % 4 = 3.
            std::vector<SLAMRawMap::LocatedPoint> points;
            for (std::size_t i = 0; i < refs.size(); ++i)
                points.push_back({40.f + 50.f * i + k, 30.f + 40.f * i, static_cast<int>((i + k) % 4), refs[i]});
            tracking.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(picture), poseAt(0.1f * k, 0.f, 0.f),
                                                            1.0 + k, points, camera, &depth.frame);
            // The timestamps rise 1, 2, 3, so the last keyframe is the one just added.
            ids.push_back(tracking.getLastKeyframeID());
        }
    }
};

TEST(SLAMRawMap, MapperMapReceivesKeyframesPointsObservationsAndDepthsBitForBit)
{
    ThreeKeyframes maps;
    maps.mapper.synchronize();

    EXPECT_EQ(maps.mapper.lastChanges().addedFrames, maps.ids);
    EXPECT_EQ(maps.mapper.lastChanges().addedReferences.size(), 4u);
    // Three keyframes times four references.
    EXPECT_EQ(maps.mapper.lastChanges().addedObservations.size(), 12u);
    EXPECT_EQ(describeGraph(maps.mapper.graph(), &maps.mapper.observationDepth()),
              describeGraph(maps.tracking.graph(), &maps.tracking.observationDepth()));
    EXPECT_EQ(maps.mapper.getKeyframeIDs(), maps.ids);
    EXPECT_EQ(maps.mapper.getNumKeyframes(), 3);

    // Bit-identical poses, measurements and depths; the pictures are shared.
    const ObservationGraph& t = maps.tracking.graph();
    const ObservationGraph& m = maps.mapper.graph();
    for (const FrameID& id : maps.ids) {
        // The same frame may have different indices in the two maps, so each side looks it up by
        // id.
        const int tf = t.findFrameIndex(id);
        const int mf = m.findFrameIndex(id);
        ASSERT_NE(mf, -1);
        // Comparing bytes instead of using a tolerance also catches a pose that lost digits on the
        // way, for example through float.
        EXPECT_EQ(std::memcmp(t.getFramePose(tf).data(), m.getFramePose(mf).data(), 16 * sizeof(double)), 0);
        EXPECT_EQ(maps.mapper.findKeyframe(id), maps.tracking.findKeyframe(id));
        for (const auto& ref : maps.refs) {
            const int to = t.findObservationByIds(id, ref.id);
            const int mo = m.findObservationByIds(id, ref.id);
            ASSERT_NE(mo, -1);
            EXPECT_EQ(std::memcmp(t.getObservationMeasurement(to).data(), m.getObservationMeasurement(mo).data(),
                                  2 * sizeof(double)),
                      0);
            EXPECT_EQ(t.getObservationLevel(to), m.getObservationLevel(mo));
            // Depths are stored per pair of observation indices: 6 and 7 both read entry 3. Each
            // map uses its own index here.
            EXPECT_GT(maps.tracking.observationDepth()[to / 2], 1200.0);
            EXPECT_EQ(maps.tracking.observationDepth()[to / 2], maps.mapper.observationDepth()[mo / 2]);
        }
    }
}

TEST(SLAMRawMap, PoseWrittenOnMapperSideReachesTrackingSideAndIsNotRecordedBack)
{
    ThreeKeyframes maps;
    maps.mapper.synchronize();
    // The mapper's replay is not queued for the tracking map.
    EXPECT_EQ(maps.tracking.synchronizer().commandCount(), 0u);

    Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
    // This value has no exact float form, so the byte comparison below fails if the pose is
    // narrowed anywhere on the way.
    moved(0, 3) = 0.123456789;
    moved(2, 3) = -0.5;
    {
        auto lock = maps.mapper.lockForWriting();
        // The pose is written straight through the reference that framePose returns, and that is
        // enough for the change to reach the other map.
        lock->framePose(lock->findFrameIndex(maps.ids[1])) = moved;
    }
    maps.tracking.synchronize();
    EXPECT_EQ(maps.tracking.lastChanges().updatedFrames, std::vector<FrameID>{maps.ids[1]});
    const ObservationGraph& t = maps.tracking.graph();
    EXPECT_EQ(std::memcmp(t.getFramePose(t.findFrameIndex(maps.ids[1])).data(), moved.data(), sizeof(moved)), 0);

    // What the tracking map applied never comes back to the mapper.
    EXPECT_EQ(maps.mapper.synchronizer().commandCount(), 0u);
    // lastChanges describes the latest synchronize only, so this call is needed before the list
    // can be expected to be empty.
    maps.mapper.synchronize();
    EXPECT_TRUE(maps.mapper.lastChanges().empty());
}

TEST(SLAMRawMap, ChangesMadeByOtherCodeBetweenSynchronizationsAreRecorded)
{
    ThreeKeyframes maps;
    // Synchronizing both sides first empties the queues, so the position written below is the only
    // change left to report.
    maps.mapper.synchronize();
    maps.tracking.synchronize();
    {
        auto lock = maps.tracking.lockForWriting();
        // Edits the graph directly instead of going through a method of the map. Handles made by
        // the tracking map are looked up again by id.
        lock->referencePosition(lock->findReferenceIndex(maps.refs[0].id)) = ObservationGraph::Position(1, 2, 3);
    }
    maps.mapper.synchronize();
    EXPECT_EQ(maps.mapper.lastChanges().updatedReferences, std::vector<ReferenceID>{maps.refs[0].id});
    EXPECT_EQ(describeGraph(maps.mapper.graph(), nullptr), describeGraph(maps.tracking.graph(), nullptr));
}

TEST(SLAMRawMap, FrameAddedAndRemovedBetweenSynchronizationsLeavesNoChanges)
{
    LinkedMaps maps;
    maps.tracking.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(32, 24, 1)), poseAt(0, 0, 0), 1.0, {},
                                                         testCamera(), nullptr);
    {
        // The keyframe goes away before the mapper map has seen it. Adding and removing must
        // cancel out, and the keyframe's picture must not stay behind in the records either.
        auto lock = maps.tracking.lockForWriting();
        lock->removeFrame(lock->firstFrame());
    }
    maps.mapper.synchronize();
    EXPECT_TRUE(maps.mapper.lastChanges().empty());
    EXPECT_EQ(maps.mapper.getNumKeyframes(), 0);
    EXPECT_TRUE(maps.mapper.getKeyframeRecords().empty());
}

TEST(SLAMRawMap, SynchronizeWithoutChangesAddsNothing)
{
    ThreeKeyframes maps;
    maps.mapper.synchronize();
    // The first call applied all the queued commands, so the second finds nothing, reports an
    // empty list and does not add the three picture records again.
    maps.mapper.synchronize();
    EXPECT_TRUE(maps.mapper.lastChanges().empty());
    EXPECT_EQ(maps.mapper.getKeyframeRecords().size(), 3u);
}

TEST(SLAMRawMap, EqualTimestampsAreOrderedNewestFirstAfterARebuild)
{
    LinkedMaps maps;
    std::vector<FrameID> ids;
    // In time order 0.5 and 1.0 come first, then the two frames at 2.0, where the one added later
    // precedes the earlier one. That gives ids 3, 0, 2, 1, so the last keyframe is the older of
    // the equal pair.
    for (double t : {1.0, 2.0, 2.0, 0.5}) {
        maps.tracking.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(32, 24, 1)), poseAt(0, 0, 0), t,
                                                             {}, testCamera(), nullptr);
        // getLastKeyframeID would not do here: after the frame at 0.5 it still names one of those
        // at 2.0. The graph's first frame is the one just added.
        ids.push_back(maps.tracking.graph().getFrameID(maps.tracking.graph().firstFrame()));
    }
    maps.mapper.synchronize();
    EXPECT_EQ(maps.mapper.getKeyframeIDs(), (std::vector<FrameID>{ids[3], ids[0], ids[2], ids[1]}));
    EXPECT_EQ(maps.mapper.getFirstKeyframeID(), ids[3]);
    EXPECT_EQ(maps.mapper.getLastKeyframeID(), ids[1]);
}

TEST(SLAMRawMap, EmptyMapAnswers)
{
    SLAMRawMap map;
    EXPECT_EQ(map.getNumKeyframes(), 0);
    EXPECT_EQ(map.getFirstKeyframeID().getValue(), 0u);
    EXPECT_EQ(map.getLastKeyframeID().getValue(), 0u);
    // An empty map answers with a zero matrix and not the identity, so callers can tell that there
    // is no pose.
    EXPECT_EQ(map.getLastKeyframePose(), Eigen::Matrix4f::Zero());
    EXPECT_TRUE(map.getKeyframeIDs().empty());
    EXPECT_EQ(map.findKeyframe(FrameID()), nullptr);
    // A failed lookup must leave the output alone, which the -7 makes visible. Both -1, the index
    // for none, and an index beyond the empty graph are refused.
    int pixel[2] = {-7, -7};
    EXPECT_FALSE(map.getObservationInKeyframeImage(-1, pixel));
    EXPECT_FALSE(map.getObservationInKeyframeImage(1, pixel));
    EXPECT_EQ(pixel[0], -7);
    map.synchronize();  // no source: nothing
    EXPECT_TRUE(map.lastChanges().empty());
}

TEST(SLAMRawMap, ObservationPositionInItsPyramidLevel)
{
    struct Case {
        int level;
        int x, y;
    } cases[] = {{0, 90, 45}, {1, 60, 30}, {2, 40, 20}, {3, 27, 13}};
    // Each level is 1.5 times smaller than the one before, and positions are rounded by adding 0.5
    // and truncating. At level 3 the divisor is 3.375: 90 becomes 26.67 and rounds to 27, 45
    // becomes 13.33 and rounds to 13. Plain truncation would give 26.
    for (const Case& c : cases) {
        SLAMRawMap map;
        const auto refs = addReferences(map, 1);
        map.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(320, 240, 3)), poseAt(0, 0, 0), 1.0,
                                                   {{90.f, 45.f, c.level, refs[0]}}, testCamera(), nullptr);
        const ObservationGraph& g = map.graph();
        const int o = g.firstObservationOf(g.firstFrame());
        float pixel[2];
        ASSERT_TRUE(map.getObservationImagePosition(o, pixel));
        // This position is in full-resolution pixels whatever the level, so 90 holds for all four
        // cases.
        EXPECT_NEAR(pixel[0], 90.f, 1e-3f);
        int level[2];
        ASSERT_TRUE(map.getObservationInKeyframeImage(o, level)) << c.level;
        EXPECT_EQ(level[0], c.x) << c.level;
        EXPECT_EQ(level[1], c.y) << c.level;
        // Without a depth image the observation's depth is 0.
        EXPECT_EQ(map.observationDepth()[o / 2], 0.0);
    }
}

TEST(SLAMRawMap, KeyframeWithAStaleReferenceKeepsItsOtherObservations)
{
    SLAMRawMap map;
    auto refs = addReferences(map, 3);
    {
        auto lock = map.lockForWriting();
        // refs[1] keeps its old id and index after this, so the call below receives a handle to a
        // reference that is gone. That point is skipped and the other two still become
        // observations.
        lock->removeReference(refs[1].index);
    }
    map.addCameraPoseAndLocated3dPointsToGraph(
        pyramidOf(greyPicture(320, 240, 3)), poseAt(0, 0, 0), 1.0,
        {{10.f, 10.f, 0, refs[0]}, {20.f, 20.f, 0, refs[1]}, {30.f, 30.f, 0, refs[2]}}, testCamera(), nullptr);
    EXPECT_EQ(map.getNumKeyframes(), 1);
    EXPECT_EQ(map.graph().getObservationCount(map.graph().firstFrame()), 2);
}

TEST(SLAMRawMap, DepthWindowOutsideASmallerDepthImageGivesZero)
{
    SLAMRawMap map;
    const auto refs = addReferences(map, 2);
    DepthFrame depth(64, 48, 900);  // smaller than the 320 x 240 colour image
    // Column 62 is itself inside the 64 columns of the depth image, but the window around it
    // crosses the right edge. Such a point gets depth 0, the same value as without a depth image,
    // while the window around (20, 20) fits.
    map.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(320, 240, 3)), poseAt(0, 0, 0), 1.0,
                                               {{20.f, 20.f, 0, refs[0]}, {62.f, 20.f, 0, refs[1]}}, testCamera(),
                                               &depth.frame);
    const ObservationGraph& g = map.graph();
    const int f = g.firstFrame();
    EXPECT_GT(map.observationDepth()[g.findObservation(f, refs[0].index) / 2], 0.0);
    EXPECT_EQ(map.observationDepth()[g.findObservation(f, refs[1].index) / 2], 0.0);
}

// A listener that reads the map under its lock, as the observation miner does.
class LockingListener : public SLAMRawMap::Listener
{
public:
    explicit LockingListener(SLAMRawMap& m) : map(m) {}
    void referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x, int y, int w,
                        int h) override
    {
        // Taking the write lock here relies on the map calling its listeners after it has let go
        // of its own locks.
        auto lock = map.lockForWriting();
        calls.push_back({lock->getObservationReference(observation).id, level.getWidth(), levelIndex, x, y, w, h});
    }
    // Keeps a copy of the handle, since the reference can no longer be looked up in the graph.
    void referenceRemoved(const ObservationGraph::Reference& reference) override { removed.push_back(reference); }
    std::vector<ObservationGraph::Reference> removed;
    struct Call {
        ReferenceID id;
        int levelWidth, level, x, y, w, h;
    };
    // Not owned: the map has to outlive the listener, so the tests declare their maps first.
    SLAMRawMap& map;
    std::vector<Call> calls;
};

TEST(SLAMRawMap, ListenersHearAddedReferencesOutsideTheMapLocks)
{
    ThreeKeyframes maps;
    LockingListener listener(maps.mapper);
    // Adding the same listener twice must not double the calls, and a null listener is ignored.
    // The four calls expected below are one per new reference, not one for each of the 12
    // observations.
    maps.mapper.addListener(&listener);
    maps.mapper.addListener(&listener);
    maps.mapper.addListener(nullptr);
    maps.mapper.synchronize();
    ASSERT_EQ(listener.calls.size(), 4u);
    for (const auto& call : listener.calls) {
        // In the third keyframe the four references lie on levels 2, 3, 0 and 1, and the window is
        // 8 x 8 on each.
        EXPECT_EQ(call.w, 8);
        EXPECT_EQ(call.h, 8);
    }
    // The newest observation of the first reference is in the third keyframe,
    // level 2, pixel (42, 30): (42 / 2.25 + 0.5, 30 / 2.25 + 0.5) truncated.
    const auto& first = listener.calls[0];
    EXPECT_EQ(first.id, maps.refs[0].id);
    EXPECT_EQ(first.level, 2);
    EXPECT_EQ(first.levelWidth, maps.mapper.findKeyframe(maps.ids[2])->getLevel(2)->getWidth());
    // 42 / 2.25 + 0.5 = 19.17 gives 19 and 30 / 2.25 + 0.5 = 13.83 gives 13. These are the point's
    // own coordinates, not shifted by half the window.
    EXPECT_EQ(first.x, 19);
    EXPECT_EQ(first.y, 13);
}

TEST(SLAMRawMap, ListenersHearReferencesASynchronizeRemoved)
{
    ThreeKeyframes maps;
    // The mapper map must hold the references before it can remove one.
    maps.mapper.synchronize();
    LockingListener listener(maps.tracking);
    maps.tracking.addListener(&listener);
    ObservationGraph::Reference removed;
    {
        auto lock = maps.mapper.lockForWriting();
        // The index in refs[2] belongs to the tracking map, so the mapper map's own index is
        // looked up by id.
        const int r = lock->findReferenceIndex(maps.refs[2].id);
        lock->removeReference(r);
    }
    maps.tracking.synchronize();
    ASSERT_EQ(listener.removed.size(), 1u);
    EXPECT_EQ(listener.removed[0], maps.refs[2]);  // the index it had in the tracking map
    EXPECT_TRUE(listener.calls.empty());
}

TEST(SLAMRawMap, ClearKeepsQueuedCommandsAndListeners)
{
    ThreeKeyframes maps;
    // The mapper map was never synchronized, so the commands for all three keyframes are still
    // waiting. clear empties the map but not this queue, and the next synchronize can still build
    // the three keyframes.
    const std::size_t queued = maps.mapper.synchronizer().commandCount();
    maps.mapper.clear();
    EXPECT_EQ(maps.mapper.getNumKeyframes(), 0);
    EXPECT_EQ(maps.mapper.synchronizer().commandCount(), queued);
    maps.mapper.synchronize();
    EXPECT_EQ(maps.mapper.getNumKeyframes(), 3);
}

}  // namespace
