/*
 * Relative pose estimation from pixel pairs is tested against a synthetic motion, along with the
 * five-point functions called directly. Scene draws random pixels and depths, moves the points by
 * the known R and t, and fills a FeatureMatcher while recording which pairs are genuine. The
 * recovery test runs estimateRelativePose, then getPose, then markEpipolarInliers, comparing pose
 * and match marks with the scene. The failure tests preset R, t and F with recognisable values and
 * require them to survive a false return.
 */
#include "Tracking/SLAM/Initialization/TwoViewInitializer.h"

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Tracking/SLAM/Initialization/FivePointRansac.h"

using trelvo::MobileCamera;
using trelvo::math::FMatrix;
using trelvo::tracking::Feature2D;
using trelvo::tracking::FeatureMatcher;
using trelvo::tracking::TwoViewInitializer;

namespace {

const float kPi = 3.14159265358979f;

// Correspondences of a known motion X_cur = R X_ref + t seen by a pinhole
// camera looking along -z, projected here by hand.
struct Scene {
    Eigen::Matrix3f R;
    Eigen::Vector3f t;
    MobileCamera camera{500.f, 500.f, 320.f, 240.f, 640, 480};
    // The matcher keeps pointers to these features. A deque does not move its elements on
    // emplace_back, so earlier pointers stay valid while the scene grows.
    std::deque<Feature2D> references;
    FeatureMatcher matcher;
    // Entry i belongs to match i, because both are appended once per accepted pair.
    std::vector<bool> inlier;

    // Draws until count pairs have been accepted. Rejected draws add nothing, so the matcher,
    // references and inlier stay in step.
    Scene(int count, float outlierShare, uint32_t seed)
    {
        R = Eigen::AngleAxisf(5.f * kPi / 180.f, Eigen::Vector3f::UnitY()).toRotationMatrix();
        t = Eigen::Vector3f(-1.f, 0.f, 0.f);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.f, 640.f);
        std::uniform_real_distribution<float> v(0.f, 480.f);
        std::uniform_real_distribution<float> depth(3.f, 8.f);
        // Rounding instead of truncating keeps the number exact when the float product falls just
        // under an integer: 200 * 0.3 gives 60.
        const int outliers = static_cast<int>(std::lround(count * outlierShare));
        const float f = 500.f;  // stored as -500
        while (static_cast<int>(references.size()) < count) {
            const float ur = u(rng);
            const float vr = v(rng);
            const float d = depth(rng);
            // Normalised (x, y) = ((u - cx) / -f, (v - cy) / -f); the point is -d (x, y, 1).
            const Eigen::Vector3f xRef(-d * (ur - 320.f) / -f, -d * (vr - 240.f) / -f, -d);
            const Eigen::Vector3f xCur = R * xRef + t;
            // Points in front have negative z. Those behind the second camera or closer than 0.1
            // are dropped, which also keeps the divisions below away from zero.
            if (xCur.z() > -0.1f)
                continue;
            float uc = -f * xCur.x() / xCur.z() + 320.f;
            float vc = -f * xCur.y() / xCur.z() + 240.f;
            if (uc < 0.f || uc >= 640.f || vc < 0.f || vc >= 480.f)
                continue;
            // The size is read before the new feature is added, so the first accepted pairs become
            // the outliers: matches 0 to 59 of 200 at a share of 0.3.
            const bool isOutlier = static_cast<int>(references.size()) < outliers;
            if (isOutlier) {
                // The true projection is replaced by an unrelated pixel, which can still land near
                // the epipolar line by chance.
                uc = u(rng);
                vc = v(rng);
            }
            references.emplace_back(1);
            references.back().x = ur;
            references.back().y = vr;
            Feature2D query(1);
            query.x = uc;
            query.y = vc;
            // The starting ratio 0.5 is neither 1 nor -1, so the recovery test can tell that
            // marking has overwritten each match.
            matcher.addMatch(query, &references.back(), 0.5f);
            inlier.push_back(!isOutlier);
        }
    }
};

float angleDegrees(const Eigen::Matrix3f& a, const Eigen::Matrix3f& b)
{
    return Eigen::AngleAxisf(a * b.transpose()).angle() * 180.f / kPi;
}

Eigen::Matrix3f toEigen3(const FMatrix& m)
{
    Eigen::Matrix3f out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = m(r, c);
    return out;
}

class TwoViewRecoveryTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TwoViewRecoveryTest, RecoversTheMotionOfSyntheticCorrespondencesWithOutliers)
{
    Scene scene(200, 0.3f, GetParam());
    ASSERT_EQ(scene.matcher.count, 200);
    TwoViewInitializer pose(scene.camera, &scene.matcher, 6.f, 100, 2.f);
    // The argument sets the length of the returned translation. The scene's own baseline is 1, and
    // the norm of 100 checked below comes from this call.
    ASSERT_TRUE(pose.estimateRelativePose(100.f));

    EXPECT_LT(angleDegrees(toEigen3(pose.R), scene.R), 0.5f);
    // The dot product is used with its sign, so a translation pointing the opposite way would show
    // as an error near 180 degrees and fail. The clamp keeps acos away from NaN.
    const float directionError =
        std::acos(std::min(1.f, pose.t.normalized().dot(scene.t.normalized()))) * 180.f / kPi;
    EXPECT_LT(directionError, 1.f);
    EXPECT_NEAR(pose.t.norm(), 100.f, 1e-3f);

    FMatrix T;
    pose.getPose(T);
    ASSERT_EQ(T.rows, 4u);
    ASSERT_EQ(T.cols, 4u);
    for (int r = 0; r < 3; ++r) {
        // Exact equality is intended: the pose matrix must hold the same values as R and t, not
        // recomputed ones.
        EXPECT_EQ(T(r, 3), pose.t[r]);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(T(r, c), pose.R(r, c));
    }
    EXPECT_EQ(T(3, 0), 0.f);
    EXPECT_EQ(T(3, 1), 0.f);
    EXPECT_EQ(T(3, 2), 0.f);
    EXPECT_EQ(T(3, 3), 1.f);

    const int inliers = pose.markEpipolarInliers();
    int plusOnes = 0;
    int outliersTaken = 0;
    for (int i = 0; i < scene.matcher.count; ++i) {
        const float w = scene.matcher.matches[i]->ratio;
        ASSERT_TRUE(w == 1.f || w == -1.f) << w;
        plusOnes += w == 1.f ? 1 : 0;
        // Genuine pairs are free of noise, so each of them has to be kept; outliers are merely
        // counted, since a few may fit by accident.
        if (scene.inlier[i])
            EXPECT_EQ(w, 1.f) << i;
        else
            outliersTaken += w == 1.f ? 1 : 0;
    }
    EXPECT_EQ(inliers, plusOnes);
    EXPECT_LE(outliersTaken, 3);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoViewRecoveryTest, ::testing::Values(7u, 21u, 99u));

TEST(TwoViewRelativePoseTest, FewerThanFivePairsChangeNothing)
{
    Scene scene(4, 0.f, 11);
    TwoViewInitializer pose(scene.camera, &scene.matcher, 6.f, 20, 2.f);
    // Recognisable values instead of defaults, so that any write during the failed estimate would
    // be noticed.
    pose.R.setDiagonal(7.f);
    pose.t = Eigen::Vector3f(1.f, 2.f, 3.f);
    pose.F.setDiagonal(5.f);
    const FMatrix R0 = pose.R;
    const FMatrix F0 = pose.F;
    EXPECT_FALSE(pose.estimateRelativePose(100.f));
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(pose.R.data[k], R0.data[k]);
        EXPECT_EQ(pose.F.data[k], F0.data[k]);
    }
    EXPECT_EQ(pose.t, Eigen::Vector3f(1.f, 2.f, 3.f));
}

TEST(TwoViewRelativePoseTest, ExactlyFivePairsGiveAnEpipolarPose)
{
    // Five pairs are the smallest sample and may admit several motions, so the result is not
    // compared with the scene. It must be a proper rotation (determinant 1, not -1), have the
    // requested length and fit all five pairs.
    Scene scene(5, 0.f, 13);
    TwoViewInitializer pose(scene.camera, &scene.matcher, 6.f, 20, 2.f);
    ASSERT_TRUE(pose.estimateRelativePose(100.f));
    EXPECT_NEAR(pose.t.norm(), 100.f, 1e-3f);
    EXPECT_NEAR(toEigen3(pose.R).determinant(), 1.f, 1e-4f);
    EXPECT_EQ(pose.markEpipolarInliers(), 5);
}

TEST(TwoViewRelativePoseTest, NoInlierIsAFailureThatChangesNothing)
{
    // No pair can lie strictly below a zero threshold.
    Scene scene(50, 0.f, 17);
    // There are plenty of pairs here, so unlike the four-pair case the failure comes from finding
    // no inlier. R, t and F must still be left alone.
    TwoViewInitializer pose(scene.camera, &scene.matcher, 6.f, 20, 0.f);
    pose.R.setDiagonal(1.f);
    pose.t = Eigen::Vector3f(0.f, 0.f, 1.f);
    pose.F.setDiagonal(2.f);
    EXPECT_FALSE(pose.estimateRelativePose(100.f));
    EXPECT_EQ(toEigen3(pose.R), Eigen::Matrix3f::Identity());
    EXPECT_EQ(pose.t, Eigen::Vector3f(0.f, 0.f, 1.f));
    EXPECT_EQ(pose.F(0, 0), 2.f);
    EXPECT_EQ(pose.F(0, 1), 0.f);
}

TEST(FivePointRansacTest, EssentialMatrixNeedsFivePairs)
{
    // Four pairs pass the first check but cannot be sampled.
    const float reference[8] = {0.1f, 0.2f, -0.1f, 0.3f, 0.2f, -0.2f, 0.0f, 0.05f};
    const float current[8] = {0.12f, 0.2f, -0.08f, 0.3f, 0.22f, -0.2f, 0.02f, 0.05f};
    // E is not initialised, so the zeros expected at the end can only have been written by the
    // calls.
    float E[9];
    float R[9];
    float t[3];
    EXPECT_FALSE(trelvo::tracking::estimateEssentialMatrix(-500.f, -500.f, 320.f, 240.f, 3, reference, current, 2.f,
                                                           20, E, R, t));
    EXPECT_FALSE(trelvo::tracking::estimateEssentialMatrix(-500.f, -500.f, 320.f, 240.f, 4, reference, current, 2.f,
                                                           20, E, R, t));
    for (float v : E)
        EXPECT_EQ(v, 0.f);
}

TEST(FivePointRansacTest, SymmetricEpipolarErrorOfAKnownLine)
{
    // F = [t]x for t = (1, 0, 0): epipolar lines are the rows y = const.
    const float F[9] = {0.f, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, 1.f, 0.f};
    const float ref[3] = {10.f, 5.f, 1.f};
    const float cur[3] = {30.f, 8.f, 1.f};
    // d = cur^T F ref = 3 (or -3); each line has unit normal length.
    EXPECT_FLOAT_EQ(trelvo::tracking::symmetricEpipolarError(F, cur, ref), 18.f);
}

}  // namespace
