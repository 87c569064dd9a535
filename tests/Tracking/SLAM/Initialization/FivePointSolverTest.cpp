#include "Tracking/SLAM/Initialization/FivePointRansac.h"

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Common/Math/RandomUtils.h"

using trelvo::tracking::FivePointRansac;

namespace {

const float kPi = 3.14159265358979f;
const float kFocal = -500.f;  // stored negative: the camera looks along -z
const float kCx = 320.f;
const float kCy = 240.f;

// A relative motion given as the current camera's centre in the reference
// frame and its rotation: X_cur = R (X_ref - centre).
struct Motion {
    const char* name;
    Eigen::Vector3f centre;
    Eigen::Vector3f axis;
    float degrees;
};

const Motion kMotions[] = {
    {"sideways", {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, 0.f},
    {"sideways with yaw", {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, 8.f},
    {"sideways with yaw, short", {0.3f, 0.f, 0.f}, {0.f, 1.f, 0.f}, 3.f},
    {"upwards with pitch", {0.f, 0.6f, 0.f}, {1.f, 0.f, 0.f}, -5.f},
    {"forwards", {0.f, 0.f, -1.f}, {0.f, 0.f, 1.f}, 0.f},
    {"diagonal with roll", {0.6f, 0.3f, -0.4f}, {0.3f, 0.2f, 1.f}, 10.f},
};

// Noise-free correspondences in the solver's normalised coordinates
// (x / z, y / z of points in front, z < 0), seen in both views.
struct Correspondences {
    std::vector<float> reference;
    std::vector<float> current;
    int count() const { return static_cast<int>(reference.size() / 2); }
};

Correspondences makeCorrespondences(const Motion& motion, unsigned seed, int n)
{
    const Eigen::Matrix3f R = Eigen::AngleAxisf(motion.degrees * kPi / 180.f, motion.axis.normalized()).matrix();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.f, 640.f);
    std::uniform_real_distribution<float> v(0.f, 480.f);
    std::uniform_real_distribution<float> depth(3.f, 8.f);
    Correspondences out;
    while (out.count() < n) {
        const float xr = (u(rng) - kCx) / kFocal;
        const float yr = (v(rng) - kCy) / kFocal;
        const Eigen::Vector3f X = -depth(rng) * Eigen::Vector3f(xr, yr, 1.f);
        const Eigen::Vector3f Xc = R * (X - motion.centre);
        if (Xc.z() > -0.5f)
            continue;
        const float xc = Xc.x() / Xc.z();
        const float yc = Xc.y() / Xc.z();
        const float uc = kFocal * xc + kCx;
        const float vc = kFocal * yc + kCy;
        if (uc < 0.f || uc >= 640.f || vc < 0.f || vc >= 480.f)
            continue;
        out.reference.insert(out.reference.end(), {xr, yr});
        out.current.insert(out.current.end(), {xc, yc});
    }
    return out;
}

TEST(FivePointSolver, EverySampleOfTrueCorrespondencesExplainsAllOfThem)
{
    // One RANSAC iteration is one sample of five true pairs: the solver must
    // find the essential matrix that all 100 pairs satisfy, for every motion.
    const int kSeeds = 50;
    int total = 0;
    int explained = 0;
    for (const Motion& motion : kMotions) {
        int motionExplained = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const Correspondences c = makeCorrespondences(motion, static_cast<unsigned>(seed), 100);
            FivePointRansac ransac;
            ransac.setData(c.reference.data(), c.current.data(), c.count(), kFocal, kFocal, kCx, kCy, 2.f);
            trelvo::seedSharedRandom(static_cast<unsigned>(seed) * 7919u);
            float E[9], R[9], t[3];
            const bool solved = ransac.run(1, E, R, t);
            if (solved && ransac.countInliers(E) == c.count())
                ++motionExplained;
        }
        EXPECT_GE(motionExplained, kSeeds - 4) << motion.name;
        explained += motionExplained;
        total += kSeeds;
    }
    // Float arithmetic loses a few of the shortest baselines; an elimination
    // that meets zero pivots loses a quarter of all samples.
    EXPECT_GE(explained, total - 8);
    std::printf("samples explaining every pair: %d of %d\n", explained, total);
}

TEST(FivePointSolver, RansacAtTheStartDefaultsRecoversEveryMotion)
{
    // The two-view start's defaults: 20 samples, 2 squared pixels; three
    // pairs in ten wrong.
    for (const Motion& motion : kMotions) {
        for (unsigned seed : {3u, 17u, 29u}) {
            Correspondences c = makeCorrespondences(motion, seed, 200);
            std::mt19937 rng(seed + 1000u);
            std::uniform_real_distribution<float> anywhere(-0.6f, 0.6f);
            for (int i = 0; i < c.count(); i += 10)
                for (int k = i; k < i + 3; ++k) {
                    c.current[2 * k] = anywhere(rng);
                    c.current[2 * k + 1] = anywhere(rng);
                }
            FivePointRansac ransac;
            ransac.setData(c.reference.data(), c.current.data(), c.count(), kFocal, kFocal, kCx, kCy, 2.f);
            trelvo::seedSharedRandom(seed);
            float E[9], Rv[9], tv[3];
            ASSERT_TRUE(ransac.run(20, E, Rv, tv)) << motion.name;
            const Eigen::Matrix3f trueR =
                Eigen::AngleAxisf(motion.degrees * kPi / 180.f, motion.axis.normalized()).matrix();
            const Eigen::Vector3f trueT = -(trueR * motion.centre).normalized();
            const Eigen::Matrix3f R = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(Rv);
            const Eigen::Vector3f t = Eigen::Map<const Eigen::Vector3f>(tv).normalized();
            const float rotationError = Eigen::AngleAxisf(R * trueR.transpose()).angle() * 180.f / kPi;
            const float directionError = std::acos(std::min(1.f, t.dot(trueT))) * 180.f / kPi;
            EXPECT_LT(rotationError, 0.5f) << motion.name << " seed " << seed;
            EXPECT_LT(directionError, 1.f) << motion.name << " seed " << seed;
        }
    }
}

}  // namespace
