/*
 * Tests when a new keyframe is requested and how the scene depth behind that decision is computed.
 * The selector needs a gap of calls before it can say yes, and then compares the camera's distance
 * to similarly oriented keyframes with their median depth. The last part applies random edits to a
 * graph and requires the cached depths to equal a full recomputation after each step.
 */
#include "Tracking/SLAM/Mapping/KeyframeSelector.h"

#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>
#include <random>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::testsupport;

namespace {

// A keyframe at the pose seeing points at the given camera-space depths.
int addKeyframe(ObservationGraph& g, const Eigen::Matrix4d& pose, const std::vector<double>& zs)
{
    const int f = g.addFrameWithPose(pose, testCamera(), 1.0);
    // Points are specified in camera space and moved to the world through the inverse pose, so the
    // keyframe sees exactly the depths in zs whatever its orientation. The measurements stay zero
    // because only depth matters here.
    const Eigen::Matrix4d inverse = pose.inverse();
    for (std::size_t i = 0; i < zs.size(); ++i) {
        const Eigen::Vector4d camera(0.01 * i, -0.01 * i, zs[i], 1.0);
        const Eigen::Vector4d world = inverse * camera;
        const int r = g.addReference(ObservationGraph::Position(world.x(), world.y(), world.z()));
        g.addObservation(f, r, ObservationGraph::Measurement(0, 0), 0);
    }
    return f;
}

Eigen::Matrix4d rotationAboutY(double degrees)
{
    const double a = degrees * M_PI / 180.0;
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose(0, 0) = std::cos(a);
    pose(0, 2) = std::sin(a);
    pose(2, 0) = -std::sin(a);
    pose(2, 2) = std::cos(a);
    return pose;
}

// The answer of the 21st question for the pose.
bool answerAfterGap(SLAMRawMap& map, const Eigen::Matrix4f& pose)
{
    // A fresh selector starts its gap at zero, so the 20 refusals checked below use up the gap,
    // and the final answer depends on the pose alone.
    auto selector = createKeyframeSelector(map, nullptr);
    const std::vector<FrameID> ids = map.getKeyframeIDs();
    for (int i = 0; i < 20; ++i) {
        selector->invalidate();
        EXPECT_FALSE(selector->isKeyframe(map.graph(), ids, pose)) << i;
    }
    selector->invalidate();
    return selector->isKeyframe(map.graph(), ids, pose);
}

// The answers at indices 20 and 41 are 21 calls apart: saying yes restarts the count from zero.
TEST(KeyframeSelector, WithoutKeyframesTheTwentyFirstCallSaysYesAndRestartsTheGap)
{
    SLAMRawMap map;
    auto selector = createKeyframeSelector(map, nullptr);
    std::vector<bool> answers;
    for (int i = 0; i < 42; ++i)
        answers.push_back(selector->isKeyframe(map.graph(), {}, Eigen::Matrix4f::Identity()));
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(answers[i], i == 20 || i == 41) << i;
}

TEST(KeyframeSelector, DistanceIsMeasuredAgainstTheMedianDepthOfKeyframesLookingTheSameWay)
{
    // The sorted depths are 1.5, 2, 2, 2.5 and 3, so the median is 2. The answer flips between
    // 0.19 and 0.21, which is around a tenth of that median.
    struct Case {
        float offset;
        bool expected;
    } cases[] = {{0.0f, false}, {0.15f, false}, {0.19f, false}, {0.21f, true}, {0.25f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        SLAMRawMap map;
        {
            // The inner block releases the write lock before the selector reads the map.
            auto lock = map.lockForWriting();
            addKeyframe(lock.graph(), Eigen::Matrix4d::Identity(), {-2.0, -1.5, -2.0, -2.5, -3.0});
        }
        EXPECT_EQ(answerAfterGap(map, poseAt(-c.offset, 0.f, 0.f)), c.expected) << c.offset;
    }
}

// These keyframes differ from the query by rotation only, so their centres coincide with it. If
// compared, the zero distance would give no, as it does at 20 degrees; yes at 40 degrees shows
// that they were left out.
TEST(KeyframeSelector, KeyframesLookingFortyDegreesAwayAreNotCompared)
{
    SLAMRawMap map;
    {
        auto lock = map.lockForWriting();
        addKeyframe(lock.graph(), rotationAboutY(40), {-2.0, -2.0, -2.0});
        addKeyframe(lock.graph(), rotationAboutY(-40), {-2.0, -2.0, -2.0});
    }
    EXPECT_TRUE(answerAfterGap(map, Eigen::Matrix4f::Identity()));
    SLAMRawMap near;
    {
        auto lock = near.lockForWriting();
        addKeyframe(lock.graph(), rotationAboutY(20), {-2.0, -2.0, -2.0});
    }
    EXPECT_FALSE(answerAfterGap(near, Eigen::Matrix4f::Identity()));
}

TEST(MedianSceneDepth, UpperMiddleAbsoluteValue)
{
    // The middle is picked from the signed depths and the sign dropped afterwards. -4, -3, -2, -1
    // gives the entry at index 4 / 2 = 2, so 2; sorting absolute values would give 3. No points
    // give 0.
    struct Case {
        std::vector<double> zs;
        float expected;
    } cases[] = {
        {{-1, -2, -3, -4}, 2.f}, {{-4, -1, -3, -2}, 2.f}, {{-5}, 5.f}, {{-3, -1, -2}, 2.f}, {{}, 0.f}, {{2, -1}, 2.f},
    };
    for (const Case& c : cases) {
        ObservationGraph g;
        const int f = addKeyframe(g, rotationAboutY(10), c.zs);
        std::vector<float> scratch;
        EXPECT_NEAR(computeMedianDepth(g, f, scratch), c.expected, 1e-5f) << c.zs.size();
        // The buffer comes back empty, so one vector can be handed to call after call.
        EXPECT_TRUE(scratch.empty());
    }
}

TEST(MedianSceneDepth, CachedDepthsEqualFullRecomputationUnderEdits)
{
    ObservationGraph g;
    MedianSceneDepthRecomputer full(&g);
    CachedMedianSceneDepthRecomputer cached(g);
    // A fixed seed repeats the same edit sequence, so a failing step number can be reproduced.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<int> refs;
    for (int step = 0; step < 600; ++step) {
        const int op = static_cast<int>(random() % 8);
        std::vector<int> frames;
        // Handles are collected anew in each step because earlier edits may have removed nodes.
        for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
            frames.push_back(f);
        std::vector<int> liveRefs;
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
            liveRefs.push_back(r);
        // Also taken when there are no frames, which keeps the modulo by frames.size() in the
        // later branches from dividing by zero.
        if (op <= 1 || frames.empty()) {
            Eigen::Matrix4d pose = rotationAboutY(30 * unit(random));
            pose(0, 3) = unit(random);
            const int f = g.addFrameWithPose(pose, testCamera(), step);
            for (int k = 0; k < 4; ++k) {
                const int r = g.addReference(ObservationGraph::Position(unit(random), unit(random), -3 + unit(random)));
                g.addObservation(f, r, ObservationGraph::Measurement(0, 0), 0);
            }
            // Links the new frame to older references, so that a later edit of one reference can
            // affect several frames. liveRefs was gathered before the four additions, so none of
            // those is observed twice.
            for (int r : liveRefs)
                if (random() % 4 == 0)
                    g.addObservation(f, r, ObservationGraph::Measurement(0, 0), 0);
        } else if (op == 2) {
            // The value is changed through the returned reference, after the accessor has
            // finished, so a cache cannot pick up the new depth during that call.
            g.framePose(frames[random() % frames.size()])(2, 3) += unit(random);
        } else if (op == 3 && !liveRefs.empty()) {
            g.referencePosition(liveRefs[random() % liveRefs.size()]).z() += unit(random);
        } else if (op == 4 && !liveRefs.empty()) {
            g.removeReference(liveRefs[random() % liveRefs.size()]);
        } else if (op == 5) {
            const int f = frames[random() % frames.size()];
            g.removeObservation(g.firstObservationOf(f));
        } else if (op == 6 && random() % 5 == 0) {
            // Removals of frames, and clearing below, are made rarer so that the graph has time to
            // grow. When the extra draw fails, the step edits nothing and still compares.
            g.removeFrame(frames[random() % frames.size()]);
        } else if (op == 7 && random() % 40 == 0) {
            g.clear();
        }
        full.invalidate();
        cached.invalidate();
        // Exact equality: both ways must arrive at identical numbers, in the same order.
        ASSERT_EQ(cached.getDepths(), full.getDepths()) << "step " << step;
    }
    // Nothing was edited since the last comparison, so invalidating alone must not cause any
    // recomputation. This shows that the cache really reuses its results, which equal depths alone
    // would not.
    cached.invalidate();
    cached.getDepths();
    EXPECT_EQ(cached.lastRecomputedCount(), 0);
}

}  // namespace
