/*
 * Pins down the memory that tracking carries from frame to frame: ring buffers of recent data, the
 * relocalisation window and a motion model of two poses. The ring is tested alone first, then the
 * state's defaults, what reset restores and what it leaves, and the pose updates. One relation
 * runs through the pose tests: relativePose * keyframe pose = current pose, with poses as 4 x 4
 * matrices whose translation is in the last column.
 */
#include "Tracking/SLAM/Sensors/SLAMTrackingState.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

namespace trelvo {
namespace tracking {
namespace {

// Builds a rotation by angle, in radians, about axis, followed by the translation t. The axis need
// not have unit length because it is normalised here; AngleAxisf itself expects a unit axis.
Eigen::Matrix4f rigid(float angle, const Eigen::Vector3f& axis, const Eigen::Vector3f& t)
{
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m.block<3, 3>(0, 0) = Eigen::AngleAxisf(angle, axis.normalized()).toRotationMatrix();
    m.block<3, 1>(0, 3) = t;
    return m;
}

// The ring reads from its oldest entry, and a push into a full ring drops that entry. Popping an
// empty ring does nothing.
TEST(CircularBuffer, PushPopAndResizeFollowTheRing)
{
    CircularBuffer<int> ring(5);
    EXPECT_TRUE(ring.empty);
    EXPECT_EQ(ring.current(), nullptr);
    for (int v = 1; v <= 6; ++v)
        ring.push(v);
    // Six into five slots: the last five stay, the oldest is the second pushed.
    EXPECT_EQ(ring.first, 1);
    // Values 1 to 5 fill slots 0 to 4, then 6 overwrites slot 0 and first moves on to slot 1. With
    // first equal to next the ring is full here, yet the same equality holds when it is empty, so
    // the separate empty flag has to tell the two apart.
    EXPECT_EQ(ring.next, 1);
    EXPECT_EQ(ring.size(), 5);
    ASSERT_NE(ring.current(), nullptr);
    EXPECT_EQ(*ring.current(), 2);
    // Reads slots 1, 2, 3, 4 and then 0, so this also covers the wrap at the end of the storage.
    for (int expected = 2; expected <= 6; ++expected) {
        ASSERT_NE(ring.current(), nullptr);
        EXPECT_EQ(*ring.current(), expected);
        ring.pop();
    }
    EXPECT_TRUE(ring.empty);
    ring.pop();  // nothing to pop
    EXPECT_TRUE(ring.empty);

    ring.push(7);
    ring.resize(5);  // same capacity: kept
    EXPECT_EQ(*ring.current(), 7);
    ring.resize(1);  // below 2: ignored
    EXPECT_EQ(ring.capacity, 5);
    // A real change of capacity discards the content, here the 7, and puts both indices back to 0.
    ring.resize(3);
    EXPECT_EQ(ring.capacity, 3);
    EXPECT_TRUE(ring.empty);
    EXPECT_EQ(ring.first, 0);
    EXPECT_EQ(ring.next, 0);
}

TEST(SLAMTrackingState, ConstructionGivesDefaultsAndRingsOfFive)
{
    SLAMTrackingState state;
    EXPECT_FALSE(state.located);
    EXPECT_TRUE(state.previousPose.isIdentity());
    EXPECT_TRUE(state.relativePose.isIdentity());
    EXPECT_EQ(state.indexListHistory.capacity, 5);
    EXPECT_EQ(state.pyramidHistory.capacity, 5);
    EXPECT_EQ(state.poseHistory.capacity, 5);
    EXPECT_TRUE(state.indexListHistory.empty && state.pyramidHistory.empty && state.poseHistory.empty);
    EXPECT_EQ(state.windowLength, 5);
    EXPECT_EQ(state.failuresBeforeAdvance, 1);
    EXPECT_EQ(state.maxNumberOfFeaturesToTrack, 500);
    EXPECT_EQ(state.maxNumberOfFeaturesToRelocate, 200);
    EXPECT_FLOAT_EQ(state.maximumReprojectionError, 1.7f);
    EXPECT_FLOAT_EQ(state.trackingSimilarityThreshold, 0.7f);
    EXPECT_TRUE(state.useAttitudeForMotionPrediction);
    EXPECT_EQ(state.historyLength, 5);
}

// reset separates three groups: per-run values and window settings go back to their defaults,
// feature limits such as the 123 stay, and the histories stay as long as historyLength still
// matches their capacity.
TEST(SLAMTrackingState, ResetKeepsHistoryOfUnchangedLengthButRestoresPosesAndWindow)
{
    SLAMTrackingState state;
    // Not a valid pose on purpose: the 2 at (0, 0) marks this entry, so it can be recognised after
    // the reset.
    state.poseHistory.push(Eigen::Matrix4f::Identity() * 2.f);
    state.indexListHistory.push({1, 2, 3});
    state.located = true;
    state.previousPose(0, 3) = 5.f;
    state.relativePose(1, 3) = 5.f;
    state.windowStart = 3;
    state.failureCount = 4;
    // The default is 5, and 1 for the next field. Unlike the feature limit set below, both are
    // overwritten by reset.
    state.windowLength = 9;
    state.failuresBeforeAdvance = 7;
    state.relocalizationKeyframes.resize(3);
    state.maxNumberOfFeaturesToTrack = 123;

    state.reset();
    EXPECT_FALSE(state.located);
    EXPECT_TRUE(state.previousPose.isIdentity());
    EXPECT_TRUE(state.relativePose.isIdentity());
    EXPECT_EQ(state.windowStart, 0);
    EXPECT_EQ(state.failureCount, 0);
    EXPECT_EQ(state.windowLength, 5);
    EXPECT_EQ(state.failuresBeforeAdvance, 1);
    EXPECT_TRUE(state.relocalizationKeyframes.empty());
    EXPECT_EQ(state.maxNumberOfFeaturesToTrack, 123);
    ASSERT_FALSE(state.poseHistory.empty);
    EXPECT_FLOAT_EQ((*state.poseHistory.current())(0, 0), 2.f);
    EXPECT_EQ(state.indexListHistory.current()->size(), 3u);

    // A new length empties the rings.
    state.historyLength = 4;
    state.reset();
    EXPECT_TRUE(state.poseHistory.empty);
    EXPECT_EQ(state.poseHistory.capacity, 4);
}

// updatePose gets no keyframe. The keyframe is implied by the two stored matrices, as
// inverse(relativePose) * previousPose, so both must be updated together or the relation breaks
// for the following frames.
TEST(SLAMTrackingState, PoseUpdatesKeepThePoseRelativeToTheKeyframe)
{
    SLAMTrackingState state;
    const Eigen::Matrix4f keyframe = rigid(0.3f, {0, 1, 0}, {10, -20, -600});
    const Eigen::Matrix4f first = rigid(0.35f, {0.1f, 1, 0}, {15, -18, -590});
    state.setRelocalizedPose(keyframe, first);
    EXPECT_TRUE(state.previousPose.isApprox(first));
    EXPECT_TRUE((state.relativePose * keyframe).isApprox(first, 1e-5f));

    // The next frame: the relative pose follows, still against the keyframe.
    const Eigen::Matrix4f second = rigid(0.4f, {0.2f, 1, 0.1f}, {22, -15, -585});
    state.updatePose(second);
    EXPECT_TRUE(state.previousPose.isApprox(second));
    // Looser than the 1e-5 above, since the result now passes through a chain of single-precision
    // products with translations of several hundred.
    EXPECT_TRUE((state.relativePose * keyframe).isApprox(second, 1e-4f));

    // The same pose again leaves the relative pose as it was.
    const Eigen::Matrix4f before = state.relativePose;
    state.updatePose(second);
    EXPECT_TRUE(state.relativePose.isApprox(before, 1e-5f));

    // A singular keyframe pose does not poison the motion model.
    state.setRelocalizedPose(Eigen::Matrix4f::Zero(), first);
    EXPECT_TRUE(state.relativePose.allFinite());
    EXPECT_TRUE(state.previousPose.isApprox(first));
}

// In a new state both matrices are the identity, so the implied keyframe is the identity too and
// the relative pose equals the pose itself.
TEST(SLAMTrackingState, FirstUpdateAfterResetMakesTheRelativePoseThePose)
{
    SLAMTrackingState state;
    const Eigen::Matrix4f pose = rigid(0.2f, {1, 1, 0}, {1, 2, -300});
    state.updatePose(pose);
    EXPECT_TRUE(state.relativePose.isApprox(pose, 1e-5f));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
