/*
 * Checks a distance between camera poses and the keyframe order built on it. The distance between
 * the camera centres is divided by the cosine between the viewing axes; below a minimum cosine it
 * is divided by float epsilon instead, which pushes such views to the end. lookingAlong builds
 * poses with a chosen centre and cosine, so the expected distances can be worked out by hand.
 */
#include "Tracking/SLAM/Map/PoseDistance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/Tracking/SLAM/MapPointFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using namespace testsupport;

// A camera at the centre whose viewing axis (third row of R) is (0, s, c).
Eigen::Matrix4f lookingAlong(const Eigen::Vector3f& centre, float c)
{
    // Completes the unit vector (0, s, c). The clamp keeps a rounding error in 1 - c * c from
    // giving the root of a negative number.
    const float s = std::sqrt(std::max(0.f, 1.f - c * c));
    Eigen::Matrix3f R;
    R << 1, 0, 0, 0, c, -s, 0, s, c;
    Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
    pose.topLeftCorner<3, 3>() = R;
    // The translation is -R * centre, so a pose stores the centre only indirectly, and a distance
    // between centres has to undo the rotation.
    pose.topRightCorner<3, 1>() = -R * centre;
    return pose;
}

TEST(PoseDistance, OrdersKeyframesByCentreDistanceOverTheCosine)
{
    // 0.5235988 radians is 30 degrees, so the smallest cosine that still weighs is about 0.866.
    const PoseDistanceEuclideanWeightedByProjectedCosine distance(0.5235988f);
    const MobileCamera camera = planeCamera();
    LockedGraph map;
    const Eigen::Matrix4f T = lookingAlong(Eigen::Vector3f(0, 0, 0), 1.f);
    // Same centre, looking away: 0 whatever the angle.
    const int same = map.graph.addFrameWithPose(lookingAlong(Eigen::Vector3f(0, 0, 0), -0.5f).data(), camera, 0);
    // Equal distances; the second looks 20 degrees away.
    const int aligned = map.graph.addFrameWithPose(lookingAlong(Eigen::Vector3f(10, 0, 0), 1.f).data(), camera, 0);
    const int turned = map.graph.addFrameWithPose(
        lookingAlong(Eigen::Vector3f(-10, 0, 0), std::cos(20.f * static_cast<float>(M_PI) / 180.f)).data(), camera, 0);
    // Near but opposite: weighted by float epsilon.
    const int opposite = map.graph.addFrameWithPose(lookingAlong(Eigen::Vector3f(0, 1, 0), -1.f).data(), camera, 0);
    // Far and aligned.
    const int far = map.graph.addFrameWithPose(lookingAlong(Eigen::Vector3f(0, 0, 500), 1.f).data(), camera, 0);

    const std::vector<FrameID> order = distance.sortKeyframes(T.data(), map.shared);
    // The distances are 0, 10, 10 / cos 20 = 10.64 and 500. The opposite view is only 1 unit away,
    // but 1 / 1.19e-7 is about 8.4 million, so it comes last.
    const std::vector<int> expected = {same, aligned, turned, far, opposite};
    ASSERT_EQ(order.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(order[i], map.graph.getFrameID(expected[i])) << i;
}

TEST(PoseDistance, ExactlyAtTheAngleTheCosineWeighs)
{
    const PoseDistanceEuclideanWeightedByProjectedCosine distance(0.5235988f);
    const Eigen::Matrix4f T = lookingAlong(Eigen::Vector3f(0, 0, 0), 1.f);
    const float c = distance.minCosine;
    const struct {
        float cosine;
        float weight;
    } cases[] = {{c, c}, {std::nextafter(c, 0.f), 1.1920929e-7f}, {-0.3f, 1.1920929e-7f}, {1.f, 1.f}};
    for (const auto& k : cases) {
        // The axis of T is (0, 0, 1), so the dot product of the axes is k.cosine itself and no
        // rounding blurs the limit.
        const Eigen::Matrix4f P = lookingAlong(Eigen::Vector3f(0, 0, 4), k.cosine);
        EXPECT_FLOAT_EQ(distance.distance(T.data(), P.data()), 4.f / k.weight) << k.cosine;
    }
}

TEST(PoseDistance, NeverWritesPastTheCapacity)
{
    const PoseDistanceEuclideanWeightedByProjectedCosine distance(0.5235988f);
    const MobileCamera camera = planeCamera();
    LockedGraph map;
    for (int i = 0; i < 5; ++i)
        map.graph.addFrameWithPose(lookingAlong(Eigen::Vector3f(float(i), 0, 0), 1.f).data(), camera, 0);
    const Eigen::Matrix4f T = lookingAlong(Eigen::Vector3f(0, 0, 0), 1.f);
    // The caller sized for three keyframes; the map has five by now.
    std::vector<FrameID> ids(4, FrameID::fromValue(777));
    // Four slots, but a stated capacity of three: the 777 in the last slot must survive.
    EXPECT_EQ(distance.sortKeyframes(T.data(), map.shared, ids.data(), 3), 3);
    EXPECT_EQ(ids[0], map.graph.getFrameID(map.graph.findFrameIndex(ids[0])));
    EXPECT_EQ(ids[3], FrameID::fromValue(777));
    // The overload that returns a vector sizes itself and delivers all five keyframes.
    EXPECT_EQ(distance.sortKeyframes(T.data(), map.shared).size(), 5u);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
