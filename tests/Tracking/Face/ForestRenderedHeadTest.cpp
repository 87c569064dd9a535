// The forest estimator end to end on depth frames the engine renders of a
// head moving in front of the depth camera, with a test-written forest: the
// estimated head centre follows the head and the pose is reported in the
// camera frame. (The forest is synthetic: the bounds are about the plumbing,
// not about learned accuracy.)
#include "Tracking/Face/ForestHeadPoseEstimator.h"

#include <trelvo/Rotation.h>

#include "Common/Types/Frame.h"
#include "tests/support/FaceForestFiles.h"
#include "tests/support/HeadDepthRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

const float RADIUS = 90.0f;

// The head's box in the image, normalised, with a margin.
Face::Bounds faceRectangle(const float* centre)
{
    const float u = 319.5f + 1.0f + 525.0f * centre[0] / centre[2];
    const float v = 239.5f + 1.0f + 525.0f * centre[1] / centre[2];
    const float r = 1.25f * 525.0f * RADIUS / (centre[2] - RADIUS);
    return Face::Bounds{(u - r) / 640.0f, (v - r) / 480.0f, 2.0f * r / 640.0f, 2.0f * r / 480.0f};
}

TEST(ForestRenderedHead, HeadCentreFollowsTheRenderedHead)
{
    ts::HeadDepthRenderer renderer;
    if (!renderer.init())
        GTEST_SKIP() << "no OpenGL pbuffer on the surfaceless EGL display";

    // The renderer draws what the trees assume: the head's front at its depth, nothing around it.
    const float straight[3] = {0.0f, 0.0f, 800.0f};
    {
        const graphics::Image image = renderer.render(straight, RADIUS);
        auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(image.getData() + y * image.getStride())[x]; };
        EXPECT_EQ(at(5, 5), 0);
        EXPECT_NEAR(at(340, 240), 800 - RADIUS, 6);     // head surface beside the nose
        EXPECT_LT(at(320, 252), 800 - RADIUS);          // the nose sticks out
        EXPECT_NEAR(at(320 + 40, 240), 800 - std::sqrt(RADIUS * RADIUS - std::pow(40 * 710.0f / 525.0f, 2.0f)), 8);
    }

    const int patch = 24;
    const float angles[3] = {5.0f, -10.0f, 20.0f};
    ts::ForestFolder folder;
    folder.writeForest({ts::treeText(ts::sphereTree(patch, RADIUS, angles)),
                        ts::treeText(ts::sphereTree(patch, RADIUS, angles))},
                       patch, patch);
    std::shared_ptr<IHeadPoseEstimator> estimator = createForestHeadPoseEstimator(Path::fromUTF8(folder.path.c_str()));
    ASSERT_NE(estimator, nullptr);

    const float path[][3] = {{0, 0, 800}, {30, -20, 820}, {60, -10, 840}, {90, 10, 850}, {60, 30, 830}};
    float previous[3] = {0, 0, 0};
    for (size_t i = 0; i < sizeof(path) / sizeof(path[0]); ++i) {
        const float* head = path[i];
        SCOPED_TRACE(testing::Message() << "head at " << head[0] << ", " << head[1] << ", " << head[2]);
        Frame frame;
        ASSERT_TRUE(frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(renderer.render(head, RADIUS))));
        HeadPoses poses;
        estimator->estimate(faceRectangle(head), &frame, poses);
        frame.release();
        ASSERT_EQ(poses.count(1), 1u);
        const math::FMatrix& pose = poses[1];
        // Camera frame: x right, y up, the head in front along -z.
        const float found[3] = {pose(0, 3), -pose(1, 3), -pose(2, 3)};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(found[k], head[k], 10.0f) << k;
        if (i > 0) {
            // The step between frames is the head's step.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(found[k] - previous[k], head[k] - path[i - 1][k], 8.0f) << k;
        }
        for (int k = 0; k < 3; ++k)
            previous[k] = found[k];

        Rotation r;
        const float d = 0.01745329238474369f;
        r.setFromEulerAngleRadians(Vector3d(angles[0] * d, -angles[1] * d, -angles[2] * d));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(pose(row, col), r(row, col), 1e-4f);
    }

    // The head gone: no pose.
    Frame empty;
    ASSERT_TRUE(empty.addConvertedImage(common::ECF_D16, 1, new graphics::Image(ts::depthImage(640, 480, 0))));
    HeadPoses poses;
    estimator->estimate(faceRectangle(path[0]), &empty, poses);
    empty.release();
    EXPECT_TRUE(poses.empty());
}

}  // namespace
