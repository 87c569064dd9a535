/*
 * Tests the map point tracker on rendered views of a textured plane, and the settings it is
 * created from. TrackerScene builds a one-keyframe map, applies the target settings, creates the
 * tracker and gives it a patch for each observation. A tracking test then renders a view at a
 * known pose, sets a start pose, calls trackFromMotion and compares the result with the known
 * pose. The remaining tests check single parts without images: motion smoothing, the point limit
 * and stored descriptors.
 */
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Tracking/SLAM/Sensors/SLAMTargetTracker.h"
#include "tests/Tracking/SLAM/MapPointFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using namespace testsupport;

// A plane map of one keyframe and a tracker with patches of its references.
struct TrackerScene {
    // The order of the members counts: camera is initialised before the constructor body uses it,
    // and tracker comes last, so it is destroyed before the map and settings it was created from.
    TexturedPlane plane;
    MobileCamera camera = planeCamera();
    LockedGraph map;
    PlaneKeyframe keyframe;
    SLAMTargetTracker settings;
    std::unique_ptr<Multi3dPointTracker> tracker;

    TrackerScene()
    {
        keyframe = addPlaneKeyframe(map.graph, plane, camera, overheadPose(0, 0, 400), 12, 16);
        settings.setCamera(camera);
        settings.setGraph(&map.shared);
        // Without this step the tracker would be created from the initial record, with a
        // minLocated of -1 and a minCorrelation of 1, which only a perfect match could reach.
        settings.applyTargetSettings();
        tracker = settings.createPointTracker();
        // observations and pixels run in parallel: patch i is cut from the keyframe's level 0 at
        // the pixel where observation i was made.
        for (std::size_t i = 0; i < keyframe.observations.size(); ++i)
            tracker->addPatch(keyframe.observations[i], keyframe.pyramid, 0, keyframe.pixels[i].x(),
                              keyframe.pixels[i].y(), 8, 8);
    }
};

TEST(SLAMTargetTracker, TheTargetValuesWaitInTheSecondRecord)
{
    SLAMTargetTracker t;
    // Before the target values are applied, the first record holds its own defaults. Checking them
    // here shows that the values further down come from applyTargetSettings and were not there
    // from the start.
    EXPECT_EQ(t.settings.minLocated, -1);
    EXPECT_FLOAT_EQ(t.settings.minCorrelation, 1.f);
    EXPECT_FLOAT_EQ(t.settings.motionDecay, 0.8f);
    EXPECT_EQ(t.targetSettings.minLocated, 30);
    EXPECT_FLOAT_EQ(t.targetSettings.minLocatedRatio, 0.1f);
    EXPECT_FLOAT_EQ(t.targetSettings.minCorrelation, 0.75f);
    EXPECT_EQ(t.targetSettings.maxPoints, 500);
    EXPECT_EQ(t.locatorSettings.searchRadius, 5);
    EXPECT_FLOAT_EQ(t.locatorSettings.minCorrelation, 0.7f);
    t.applyTargetSettings();
    EXPECT_EQ(t.settings.minLocated, 30);
    EXPECT_FLOAT_EQ(t.settings.minCorrelation, 0.75f);
}

TEST(SLAMTargetTracker, CreatesATrackerFromTheFirstRecord)
{
    TrackerScene scene;
    Multi3dPointTracker& tracker = *scene.tracker;
    EXPECT_EQ(tracker.minLocated, 30);
    EXPECT_FLOAT_EQ(tracker.minLocatedRatio, 0.1f);
    ASSERT_NE(tracker.getLocator(), nullptr);
    // The correlation limit of the locator comes from the applied target record (0.75) and not
    // from locatorSettings, which holds 0.7.
    EXPECT_FLOAT_EQ(tracker.getLocator()->minCorrelation, 0.75f);
    EXPECT_EQ(tracker.getLocator()->maxPoints, 500);
    EXPECT_EQ(tracker.getLocator()->searchRadius, 5);
    EXPECT_EQ(tracker.getLocator()->minCoarsePoints, 50);
    EXPECT_FLOAT_EQ(tracker.getMotionState()->decay, 0.8f);
    EXPECT_FLOAT_EQ(tracker.getMotionState()->alpha, 0.5f);
    // One patch for each observation, so none was refused or merged when the scene was built.
    EXPECT_EQ(tracker.getLocator()->getPatches().size(), scene.keyframe.observations.size());
}

TEST(Multi3dPointTracker, ATrackNeedsEnoughPointsAndShare)
{
    // A shifted view sees part of the keyframe's points; ratio and minimum decide.
    TrackerScene scene;
    Multi3dPointTracker& tracker = *scene.tracker;
    const Eigen::Matrix4f truth = overheadPose(2, 1, 400);
    const auto pyramid = makePyramid(scene.plane.render(scene.camera, truth));
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    Eigen::Matrix4f pose;
    tracker.setPose(truth.data());
    ASSERT_TRUE(tracker.trackFromMotion(*pyramid, pose.data(), points));
    // The counts are measured first, so that the limits below can be set exactly at and just above
    // what this view gives.
    const int located = static_cast<int>(points.size());
    const int candidates = tracker.getNumberOfCandidates();
    ASSERT_GT(located, 30);
    const float share = static_cast<float>(located) / static_cast<float>(candidates);
    // Both limits are inclusive, so the measured values themselves pass. Each failing case breaks
    // one limit only: one point too few with a ratio of 0, then a ratio one float step above the
    // share with a minimum of 1.
    const struct {
        int minLocated;
        float ratio;
        bool ok;
    } cases[] = {{located, share, true}, {located + 1, 0.f, false}, {1, std::nextafter(share, 2.f), false},
                 {30, 0.1f, true}};
    for (const auto& c : cases) {
        tracker.minLocated = c.minLocated;
        tracker.minLocatedRatio = c.ratio;
        // The call before has moved the tracker's pose, so it is put back for each case to start
        // where the measuring call did.
        tracker.setPose(truth.data());
        EXPECT_EQ(tracker.trackFromMotion(*pyramid, pose.data(), points), c.ok) << c.minLocated << " " << c.ratio;
    }
}

TEST(Multi3dPointTracker, AnEmptyMapFailsWithoutDivisionAndStartsFromTheZeroPose)
{
    LockedGraph map;
    SLAMTargetTracker settings;
    settings.setCamera(planeCamera());
    settings.setGraph(&map.shared);
    settings.applyTargetSettings();
    auto tracker = settings.createPointTracker();
    TexturedPlane plane;
    const auto pyramid = makePyramid(plane.render(planeCamera(), overheadPose(0, 0, 400)));
    // Left uninitialised: the loop below checks all 16 values, so trackFromMotion has to write the
    // pose even when it returns false.
    float pose[16];
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    EXPECT_FALSE(tracker->trackFromMotion(*pyramid, pose, points));
    // With no candidates the located share would be 0 / 0, so the failure has to be decided
    // without computing it.
    EXPECT_EQ(tracker->getNumberOfCandidates(), 0);
    // The zero pose has 0 everywhere except 1 in the last element, so it is not the identity: its
    // rotation part is zero too.
    float expected[16] = {0.f};
    expected[15] = 1.f;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pose[i], expected[i]) << i;
}

TEST(Multi3dPointTracker, TracksAPathAndKeepsItsMotion)
{
    TrackerScene scene;
    Multi3dPointTracker& tracker = *scene.tracker;
    // Set once, before the path. Later frames have to be reached from the tracker's own last pose
    // and motion.
    tracker.setPose(overheadPose(0, 0, 400).data());
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    for (int i = 1; i <= 6; ++i) {
        // Position, height and turn all change a little per step: by step 6 the view is at (9,
        // -3), the height is 394 and the turn is 3.
        const Eigen::Matrix4f truth = overheadPose(1.5f * i, -0.5f * i, 400 - i, 0.5f * i);
        const auto pyramid = makePyramid(scene.plane.render(scene.camera, truth));
        Eigen::Matrix4f pose;
        ASSERT_TRUE(tracker.trackFromMotion(*pyramid, pose.data(), points)) << i;
        EXPECT_LT(rotationErrorDegrees(pose, truth), 0.5f) << i;
        EXPECT_LT(centreDistance(pose, truth), 4.f) << i;
        tracker.setLocatedPoints(points);
    }
    // The smoothed motion moves along +x, -y.
    EXPECT_GT(tracker.getMotionState()->motion[0], 0.f);
}

TEST(Multi3dPointTracker, MotionStateBlendsAndDecays)
{
    PointTrackerMotionState state;
    state.decay = 0.8f;
    state.alpha = 0.5f;
    const float before[6] = {1, 0, 0, 0, 0, 0};
    std::memcpy(state.motion, before, sizeof(before));
    // The update is decay * (alpha * measured + (1 - alpha) * previous). The old x motion of 1
    // adds 0.5 inside the bracket, while the turn starts from 0 and gives 0.8 * 0.5 * -0.2 =
    // -0.08. Elements 0 to 2 hold the translation and 3 to 5 the rotation, with z in element 5.
    const Eigen::Matrix4f placement =
        poseFrom(Eigen::Vector3f(2, 0, 0), Eigen::AngleAxisf(0.2f, Eigen::Vector3f::UnitZ()).toRotationMatrix());
    state.update(placement.data());
    EXPECT_NEAR(state.motion[0], 0.8f * (0.5f * placement(0, 3) + 0.5f), 1e-5f);
    EXPECT_NEAR(state.motion[5], 0.8f * 0.5f * -0.2f, 1e-5f);
    EXPECT_NEAR(state.motion[3], 0.f, 1e-6f);
}

TEST(Multi3dPointTracker, GravityAlignmentFollowsTheLastVector)
{
    TrackerScene scene;
    Multi3dPointTracker& tracker = *scene.tracker;
    tracker.setAlignWithGravity(true);
    const Eigen::Matrix4f truth = overheadPose(1, 0, 400);
    const auto pyramid = makePyramid(scene.plane.render(scene.camera, truth));
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    Eigen::Matrix4f pose;
    // Gravity along the camera's x: the aligned rotation's third column follows -g.
    const float g[3] = {-1.f, 0.f, 0.f};
    tracker.setGravity(g);
    tracker.setPose(truth.data());
    ASSERT_TRUE(tracker.trackFromMotion(*pyramid, pose.data(), points));
    // Row 0 of the third column: -g is (1, 0, 0). The view itself looks straight down on the
    // plane, where this element would be near 0, so the value can only come from the alignment.
    EXPECT_NEAR(pose(0, 2), 1.f, 1e-4f);
    // Null withdraws the vector while alignment stays switched on. The pose then keeps the
    // rotation found from the points, whose third column is close to z.
    tracker.setGravity(nullptr);
    tracker.setPose(truth.data());
    ASSERT_TRUE(tracker.trackFromMotion(*pyramid, pose.data(), points));
    EXPECT_NEAR(pose(2, 2), 1.f, 0.01f);
}

TEST(Multi3dPointTracker, LocatedPointsAreCutToMaxPoints)
{
    TrackerScene scene;
    Multi3dPointTracker& tracker = *scene.tracker;
    tracker.setMaxNumberOfPoints(3);
    // The five points differ only in their index, which shows which of them are kept: the first
    // three, so the last one left has index 2.
    std::vector<Multi3dPointTracker::LocatedPoint> in(5), out;
    for (int i = 0; i < 5; ++i)
        in[static_cast<std::size_t>(i)].referenceIndex = i;
    tracker.setLocatedPoints(in);
    tracker.getLocatedPoints(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].referenceIndex, 2);
}

TEST(Multi3dPointTracker, ReferenceDescriptorsRoundTripWithTheirSign)
{
    TrackerScene scene;
    Multi3dPointTracker& tracker = *scene.tracker;
    const int r = scene.map.graph.firstReference();
    // A reference without a stored descriptor gives null, so callers have to check before they use
    // the result.
    EXPECT_EQ(tracker.getReferenceDescriptor(r), nullptr);
    Feature2D feature(3);
    // 42 is only a marker that can be recognised on the way back. The polarity travels separately
    // and returns as a sign of 1.
    feature.descriptor->data()[0] = 42;
    feature.polarity = true;
    tracker.setReferenceDescriptor(r, feature);
    const std::unique_ptr<SignedDescriptor> back = tracker.getReferenceDescriptor(r);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sign, 1);
    EXPECT_EQ(back->descriptor->data()[0], 42);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
