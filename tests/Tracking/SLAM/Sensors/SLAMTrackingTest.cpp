/*
 * Runs the tracking steps on a small map with a scripted point tracker in place of the real one,
 * so the checks are about what the steps ask for and how they change SLAMTrackingState. Keyframe k
 * sits at x = 40 k, which makes nearest and newest easy to tell from a frame index. Relocalisation
 * goes through the ordered keyframes in windows that move on failure, while tracking predicts from
 * the newest keyframe and the relative pose. The remaining tests cover the reset on a new map,
 * attitude prediction, key lookup and the counted image reference.
 */
#include "Tracking/SLAM/Sensors/SLAMTracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "tests/Tracking/SLAM/SlamTrackerDouble.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::SlamTrackerDouble;

// Principal point (160, 120), the centre about which the attitude test expects the points to turn.
MobileCamera camera() { return MobileCamera(300.f, 300.f, 160.f, 120.f, 320, 240); }

// Keyframe k looks down from x = 40 k: the newest keyframe is the last.
Eigen::Matrix4f keyframePose(int k)
{
    Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
    pose(0, 3) = -40.f * static_cast<float>(k);
    pose(2, 3) = -500.f;
    return pose;
}

// Joins a map, the tracking steps and the scripted tracker. Each test gets a new fixture with no
// keyframes, and adds as many as it needs.
struct SLAMTrackingSteps : testing::Test {
    SLAMTrackingSteps()
    {
        tracking.setGraph(&map.sharedGraph());
        tracking.setCamera(camera());
        tracking.createTrackers(0);
        tracker = new SlamTrackerDouble();
        // Ownership passes to tracking here; the raw pointer is kept just to script results and
        // read the recorded calls. It is installed after createTrackers so that nothing made there
        // can take its place.
        tracking.setPointTracker(std::unique_ptr<Slam3dPointTracker>(tracker));
        const graphics::Image picture = ::trelvo::testsupport::makeSyntheticTexture(320, 240, 17);
        pyramid.reset(new graphics::ImagePyramid(320, 240, 4, 1.5f, 0));
        pyramid->build(picture);
    }

    // Poses and timestamps start from k = 0 on each call, so a second call would repeat the same
    // positions. The indices in frames keep growing.
    void addKeyframes(int n)
    {
        const graphics::Image picture = ::trelvo::testsupport::makeSyntheticTexture(64, 48, 3);
        for (int k = 0; k < n; ++k) {
            const Eigen::Matrix4f pose = keyframePose(k);
            const int f = map.graph().addFrameWithPose(pose.data(), camera(), 1.0 + k);
            frames.push_back(f);
            // Images are stored under the frame's ID, not under its graph index.
            map.addKeyframeImage(map.graph().getFrameID(f), picture);
        }
    }

    // Window starts and sizes of successive failed relocalisations.
    std::vector<std::pair<int, int>> failedWindows(int attempts)
    {
        std::vector<std::pair<int, int>> windows;
        for (int i = 0; i < attempts; ++i) {
            Eigen::Matrix4f pose;
            std::vector<SLAMTracking::TrackedPoint> points;
            EXPECT_FALSE(tracking.relocalize(map, state, *pyramid, pose, points));
            windows.emplace_back(tracker->relocalizations.back().start, tracker->relocalizations.back().count);
        }
        return windows;
    }

    // Declared before tracking, which holds a pointer to this map's graph: members are destroyed
    // in reverse order, so the graph outlives its user.
    SLAMRawMap map;
    SLAMTracking tracking;
    // Owned by tracking, see the constructor.
    SlamTrackerDouble* tracker;
    SLAMTrackingState state;
    std::unique_ptr<graphics::ImagePyramid> pyramid;
    std::vector<int> frames;
};

using Windows = std::vector<std::pair<int, int>>;

// With 12 keyframes and windows of 5, the starts run 0, 5, 10; the third window is cut to 12 - 10
// = 2 entries, and the fourth attempt begins again at 0.
TEST_F(SLAMTrackingSteps, RelocalisationWindowsMoveAfterEachFailure)
{
    addKeyframes(12);
    state.poseHistory.push(keyframePose(4));
    EXPECT_EQ(failedWindows(4), (Windows{{0, 5}, {5, 5}, {10, 2}, {0, 5}}));
    EXPECT_EQ(state.failureCount, 4);
    EXPECT_TRUE(state.relativePose.isIdentity());
    const SlamTrackerDouble::Relocalization& last = tracker->relocalizations.back();
    EXPECT_TRUE(last.hadPriorPose);
    // The tracker receives the whole ordered list each time; start and count mark the part to try.
    EXPECT_EQ(last.frames.size(), 12u);
    EXPECT_GT(last.signOne + last.signZero, 0u);
    // Ordered from the history's pose: keyframe 4 first.
    EXPECT_EQ(last.frames[0], frames[4]);
}

// The limit delays just the first move. Failures 1 and 2 leave the window at 0, failure 3 moves it
// to 5, and failure 4 moves it again at once to 10, since the failure count is not cleared by a
// move.
TEST_F(SLAMTrackingSteps, ThreeFailuresBeforeTheWindowFirstMoves)
{
    addKeyframes(12);
    state.poseHistory.push(keyframePose(0));
    state.failuresBeforeAdvance = 3;
    EXPECT_EQ(failedWindows(5), (Windows{{0, 5}, {0, 5}, {0, 5}, {5, 5}, {10, 2}}));
}

// A success clears the window, the failure count and the keyframe order, and takes the oldest
// entry off the histories. The pose history has two entries, so one remains; the other two have
// one each and end up empty.
TEST_F(SLAMTrackingSteps, ASuccessResetsTheWindowAndThePoseHistoryAdvances)
{
    addKeyframes(12);
    state.poseHistory.push(keyframePose(9));
    state.poseHistory.push(keyframePose(2));
    state.pyramidHistory.push(nullptr);
    state.indexListHistory.push({1, 2});
    failedWindows(2);
    // Two failures have moved the start from 0 to 5 and then to 10, so the successful attempt
    // below works on the last, short window.
    ASSERT_EQ(state.windowStart, 10);

    tracker->relocalizeResult = true;
    Eigen::Matrix4f pose;
    std::vector<SLAMTracking::TrackedPoint> points;
    ASSERT_TRUE(tracking.relocalize(map, state, *pyramid, pose, points));
    EXPECT_EQ(tracker->relocalizations.back().start, 10);
    EXPECT_EQ(state.failureCount, 0);
    EXPECT_EQ(state.windowStart, 0);
    EXPECT_TRUE(state.relocalizationKeyframes.empty());
    EXPECT_TRUE(state.pyramidHistory.empty);
    EXPECT_TRUE(state.indexListHistory.empty);
    ASSERT_FALSE(state.poseHistory.empty);
    EXPECT_TRUE(state.poseHistory.current()->isApprox(keyframePose(2)));
    // The relative pose refers to the newest keyframe, number 11, which is the one tracking
    // predicts from in the next frame.
    EXPECT_TRUE((state.relativePose * keyframePose(11)).isApprox(pose, 1e-5f));

    // The next attempt orders the keyframes anew, from the next history pose.
    tracker->relocalizeResult = false;
    failedWindows(1);
    EXPECT_EQ(tracker->relocalizations.back().start, 0);
    // Keyframe 2 comes first because the entry for keyframe 9 was taken off the history. An order
    // kept from before would still start with keyframe 9.
    EXPECT_EQ(tracker->relocalizations.back().frames[0], frames[2]);
}

// With no earlier pose to sort by there is no window: each attempt covers 0 to 12, and failures do
// not move it.
TEST_F(SLAMTrackingSteps, WithoutPoseHistoryEveryAttemptCoversAllKeyframesFromTheNewest)
{
    addKeyframes(12);
    EXPECT_EQ(failedWindows(3), (Windows{{0, 12}, {0, 12}, {0, 12}}));
    const SlamTrackerDouble::Relocalization& last = tracker->relocalizations.back();
    EXPECT_FALSE(last.hadPriorPose);
    // The reference pose is the newest keyframe's.
    EXPECT_EQ(last.frames[0], frames[11]);
}

// The start pose given to the tracker is relativePose * newest keyframe pose. The tracked result
// then replaces the motion model, and a failed track sets the relative pose back to the identity.
TEST_F(SLAMTrackingSteps, TrackingPredictsFromTheKeyframeAndUpdatesTheMotionModel)
{
    addKeyframes(2);
    Eigen::Matrix4f relative = Eigen::Matrix4f::Identity();
    relative(1, 3) = 7.f;
    state.relativePose = relative;
    state.previousPose = relative * keyframePose(1);
    Eigen::Matrix4f truth = state.previousPose;
    // The tracked pose is 3 units off the prediction, so a step that returned its own prediction
    // would be noticed.
    truth(0, 3) += 3.f;
    for (int i = 0; i < 16; ++i)
        tracker->trackedPose[i] = truth.data()[i];

    Eigen::Matrix4f pose;
    std::vector<SLAMTracking::TrackedPoint> points;
    ASSERT_TRUE(tracking.trackMapPoints(map, state, *pyramid, pose, points));
    const Eigen::Matrix4f predicted = Eigen::Map<const Eigen::Matrix4f>(tracker->pose.data());
    EXPECT_TRUE(predicted.isApprox(relative * keyframePose(1)));
    EXPECT_TRUE(pose.isApprox(truth));
    EXPECT_TRUE(state.previousPose.isApprox(truth));
    EXPECT_TRUE((state.relativePose * keyframePose(1)).isApprox(truth, 1e-5f));

    tracker->trackResult = false;
    EXPECT_FALSE(tracking.trackMapPoints(map, state, *pyramid, pose, points));
    EXPECT_TRUE(state.relativePose.isIdentity());
}

// Starts with left-over points and a pose in the tracker, then announces an empty map and after
// that one with keyframes. The start pose is the identity for the former and the newest keyframe's
// pose for the latter.
TEST_F(SLAMTrackingSteps, MapInitialisationResetsThePointTracker)
{
    tracker->located.resize(3);
    tracker->setPose(keyframePose(3).data());
    tracking.onMapInitialized(map);  // empty map: identity
    EXPECT_TRUE(Eigen::Map<const Eigen::Matrix4f>(tracker->pose.data()).isIdentity());
    EXPECT_EQ(tracker->motion, std::vector<float>(6, 0.f));
    EXPECT_TRUE(tracker->located.empty());
    EXPECT_EQ(tracker->extractor, tracking.getFeatureExtractor());

    addKeyframes(3);
    tracking.onMapInitialized(map);
    EXPECT_TRUE(Eigen::Map<const Eigen::Matrix4f>(tracker->pose.data()).isApprox(keyframePose(2)));
}

// A turn about the optical axis moves each point on a circle about the principal point: its
// distance stays and its angle changes by the same 10 degrees. The sign is left open by the fabs
// below.
TEST_F(SLAMTrackingSteps, AttitudeTurnsPredictedPointsAboutThePrincipalPoint)
{
    const int positions[][2] = {{260, 120}, {160, 40}, {60, 200}, {230, 190}};
    std::vector<SLAMTracking::TrackedPoint> points;
    for (const auto& p : positions) {
        SLAMTracking::TrackedPoint point{};
        point.x = p[0];
        point.y = p[1];
        points.push_back(point);
    }
    tracker->located = points;

    Frame frame;
    tracking.predictFromAttitude(frame);  // no attitude: untouched
    ASSERT_EQ(tracker->located.size(), points.size());
    EXPECT_EQ(tracker->located[0].x, 260);

    frame.sensorValues.attitude.setFromAxisAngle(Vector4d(0, 0, 1, 10.0 * M_PI / 180.0));
    frame.sensorValues.attitudeTimestamp = 1.0;
    tracking.predictFromAttitude(frame);
    ASSERT_EQ(tracker->located.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const float x0 = points[i].x - 160.f, y0 = points[i].y - 120.f;
        const float x1 = tracker->located[i].x - 160.f, y1 = tracker->located[i].y - 120.f;
        EXPECT_NEAR(std::hypot(x1, y1), std::hypot(x0, y0), 1.5f) << i;
        float turn = std::atan2(y1, x1) - std::atan2(y0, x0);
        turn = std::remainder(turn, 2.f * static_cast<float>(M_PI));
        // The point nearest the centre, (160, 40), is 80 pixels away, so 0.02 radians allow it
        // about 1.6 pixels. The remainder above keeps the difference within half a turn: from 179
        // to -171 degrees gives 10, not -350.
        EXPECT_NEAR(std::fabs(turn), 10.f * static_cast<float>(M_PI) / 180.f, 0.02f) << i;
    }
}

// The result keeps the order and length of the keys; a key not in the graph gives -1 in its place
// instead of being dropped.
TEST_F(SLAMTrackingSteps, KeyframeKeysBecomeFrameIndices)
{
    addKeyframes(3);
    const std::vector<FrameID> keys = {map.graph().getFrameID(frames[2]), FrameID::fromValue(987654321),
                                       map.graph().getFrameID(frames[0])};
    EXPECT_EQ(SLAMTracking::keyframeIndicesForKeys(map.graph(), keys), (std::vector<int>{frames[2], -1, frames[0]}));
}

// Follows the reference count of one image: 1 held by the test, 2 while tracking holds it, and 1
// again once tracking is destroyed at the end of the inner block.
TEST(SLAMTrackingImage, TheFeatureTrackerImageNeedsTrackers)
{
    const int level = getLogLevel();
    // The message is compared word for word, so the level is set explicitly and put back at the
    // end. The checks are EXPECTs, which do not leave the function early, so that last line is
    // reached after a failed check too.
    setGlobalLogLevel(1);
    ImageBuffers* buffers = new ImageBuffers();
    buffers->addReference();
    {
        SLAMTracking tracking;
        testing::internal::CaptureStderr();
        tracking.setTrackerImage(buffers);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: No multi feature tracker\n");
        EXPECT_EQ(tracking.getTrackerImage(), nullptr);

        tracking.createTrackers(0);
        tracking.setTrackerImage(buffers);
        EXPECT_EQ(tracking.getTrackerImage(), buffers);
        // Exactly 2 also shows that the refused call before createTrackers took no reference.
        EXPECT_EQ(buffers->referenceCount(), 2);
    }
    EXPECT_EQ(buffers->referenceCount(), 1);
    buffers->release();
    setGlobalLogLevel(level);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
