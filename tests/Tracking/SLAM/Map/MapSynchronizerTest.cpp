/*
 * Checks how changes to one observation graph reach another. The synchronizer listens to a source
 * graph and queues a command for each change it carries; takeChanges replays the queue into a
 * target and returns what was applied. Tests that need both graphs begin with Pair, which leaves
 * them equal with an empty queue, and then change the source. Results are looked up in the target
 * by identifier, because the indices of the two graphs need not match.
 */
#include "Tracking/SLAM/Map/MapSynchronizer.h"

#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::testsupport;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The synchronizer is declared after the graphs, so it is destroyed before the graph it listens
// to.
struct Pair {
    ObservationGraph source;
    ObservationGraph target;
    MapSynchronizer sync;
    int frame = -1, reference = -1, observation = -1;

    Pair()
    {
        // Has to come before the additions, since only changes made while attached are queued.
        sync.attach(source);
        frame = source.addFrameWithPose(kIdentity, testCamera(), 1.0);
        const float x[3] = {0, 0, -2};
        reference = source.addReference(x);
        const float m[2] = {0.1f, 0.2f};
        observation = source.addObservation(frame, reference, m, 1);
        // Brings the target level with the source and empties the queue, so a test sees only its
        // own changes. The observation starts at level 1.
        sync.takeChanges(&target);
    }
};

TEST(MapSynchronizer, OnlyPoseAndCameraUpdatesOfFramesAreCarried)
{
    struct Case {
        int kind;
        bool carried;
    } cases[] = {{ObservationGraph::FRAME_POSE, true},
                 {ObservationGraph::FRAME_CAMERA, true},
                 {ObservationGraph::FRAME_TIMESTAMP, false},
                 {ObservationGraph::FRAME_IDENTIFIER, false}};
    for (const Case& c : cases) {
        Pair p;
        p.source.framePoseMap()[p.frame](0, 3) = 4.0;
        // The pose was written in place and the listener is called by hand, so the kind alone
        // decides what is carried.
        p.sync.frameChanged(p.source.getFrame(p.frame), c.kind);
        const MapChanges changes = p.sync.takeChanges(&p.target);
        EXPECT_EQ(changes.updatedFrames.size(), c.carried ? 1u : 0u) << c.kind;
        const int t = p.target.findFrameIndex(p.source.getFrameID(p.frame));
        // A camera update lists the frame as updated but copies no pose: the target keeps 0
        // although the source already holds 4.
        EXPECT_EQ(p.target.getFramePose(t)(0, 3), c.kind == ObservationGraph::FRAME_POSE ? 4.0 : 0.0) << c.kind;
    }
}

TEST(MapSynchronizer, ObservationUpdatesAboveLevelKindChangeNothing)
{
    for (int kind : {0, 1, 2, 7}) {
        Pair p;
        p.source.setObservation(p.observation, ObservationGraph::Measurement(0.5, 0.6), 3);
        // Drops whatever setObservation queued itself, so that only the notification below, with
        // the kind under test, can have an effect.
        p.sync.discardCommands();
        p.sync.observationChanged(p.source.getFrame(p.frame), p.source.getReference(p.reference), kind);
        const MapChanges changes = p.sync.takeChanges(&p.target);
        const int t = p.target.findObservationByIds(p.source.getFrameID(p.frame),
                                                    p.source.getReferenceID(p.reference));
        const bool carried = kind <= 1;
        EXPECT_EQ(changes.updatedObservations.size(), carried ? 1u : 0u) << kind;
        // The source is at level 3 and the target still at 1, which tells a carried update from an
        // ignored one.
        EXPECT_EQ(p.target.getObservationLevel(t), carried ? 3 : 1) << kind;
    }
}

TEST(MapSynchronizer, ReplayIntoTheListenedGraphAppliesNothingAndDiscardsTheQueue)
{
    Pair p;
    p.source.addFrameWithPose(kIdentity, testCamera(), 2.0);
    EXPECT_EQ(p.sync.commandCount(), 1u);
    // Replaying into the source would add its own frame a second time. Nothing is applied, yet the
    // queue is emptied and the frame count stays at 2.
    EXPECT_TRUE(p.sync.takeChanges(&p.source).empty());
    EXPECT_EQ(p.sync.commandCount(), 0u);
    EXPECT_EQ(p.source.getNumberOfFrames(), 2);
    EXPECT_TRUE(p.sync.takeChanges(nullptr).empty());
}

TEST(MapSynchronizer, ObservationOfAFrameMissingInTheTargetIsSkippedOthersRun)
{
    Pair p;
    const int frame2 = p.source.addFrameWithPose(kIdentity, testCamera(), 2.0);
    p.sync.discardCommands();  // the target never hears of frame2
    const float m[2] = {0.3f, 0.3f};
    // This command names a frame that the target does not know; the reference queued after it must
    // still arrive.
    p.source.addObservation(frame2, p.reference, m, 0);
    const float x[3] = {1, 1, -3};
    p.source.addReference(x);
    const MapChanges changes = p.sync.takeChanges(&p.target);
    EXPECT_TRUE(changes.addedObservations.empty());
    EXPECT_EQ(changes.addedReferences.size(), 1u);
    EXPECT_EQ(p.target.getNumberOfReferences(), 2);
}

TEST(MapSynchronizer, RemovalsReachTheTargetByIdentifier)
{
    Pair p;
    p.source.removeReference(p.reference);
    p.source.removeFrame(p.frame);
    const MapChanges changes = p.sync.takeChanges(&p.target);
    // The observation goes together with its reference and is reported once, although its frame is
    // removed as well.
    EXPECT_EQ(changes.removedObservations.size(), 1u);
    EXPECT_EQ(changes.removedReferences.size(), 1u);
    EXPECT_EQ(changes.removedFrames.size(), 1u);
    EXPECT_EQ(p.target.getNumberOfFrames(), 0);
    EXPECT_EQ(p.target.getNumberOfReferences(), 0);
}

TEST(MapSynchronizer, DetachesWhenTheListenedGraphGoesAway)
{
    MapSynchronizer sync;
    {
        // The inner scope destroys the graph before the synchronizer, the reverse of Pair; the
        // pointer must become null and not dangle.
        ObservationGraph source;
        sync.attach(source);
        EXPECT_EQ(sync.listenedGraph(), &source);
    }
    EXPECT_EQ(sync.listenedGraph(), nullptr);
}

}  // namespace
