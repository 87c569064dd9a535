/*
 * Tests a solver that finds camera poses from three bearings and three points, giving up to four
 * solutions. Synthetic samples with a known pose go through computePoses, which returns 0 when it
 * has an answer, and getSolution then fetches each solution by an index from 1 to 4. Results are
 * compared with the true pose and with a slower double precision search written here. Refused
 * samples are skipped, so the tests also demand a minimum number of answers. Solutions are 3 by 4
 * matrices stored by rows.
 */
#include "Tracking/SLAM/PointTracking/P3PSolver.h"

#include "tests/support/SyntheticScene.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using trelvo::tracking::P3PSolver;
using namespace trelvo::testsupport;

namespace {

// Bearings and points are packed three values to a point, in matching order. The pose is a 4 by 4
// matrix stored by rows that takes points into the camera's frame.
struct Sample {
    float bearings[9];
    float points[9];
    float pose[16];
};

Sample makeSample(uint32_t seed) {
    SceneOptions o;
    o.numPoints = 3;
    SyntheticScene s = makeScene(seed, o);
    Sample out;
    std::copy(s.model.begin(), s.model.end(), out.points);
    std::copy(s.pose, s.pose + 16, out.pose);
    for (int i = 0; i < 3; ++i) {
        double p[3];
        for (int r = 0; r < 3; ++r)
            p[r] = double(s.pose[4 * r]) * s.model[3 * i] + double(s.pose[4 * r + 1]) * s.model[3 * i + 1] +
                   double(s.pose[4 * r + 2]) * s.model[3 * i + 2] + s.pose[4 * r + 3];
        // Dividing by the length leaves only the direction. The distance is what the solver has to
        // recover.
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int r = 0; r < 3; ++r) out.bearings[3 * i + r] = float(p[r] / n);
    }
    return out;
}

// Every pose with positive depths, found in double precision by scanning the
// first depth and solving the law of cosines for the other two.
std::vector<Eigen::Matrix4d> referenceSolutions(const float* fb, const float* pb) {
    Eigen::Vector3d f[3], P[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = Eigen::Vector3d(fb[3 * i], fb[3 * i + 1], fb[3 * i + 2]).normalized();
        P[i] = Eigen::Vector3d(pb[3 * i], pb[3 * i + 1], pb[3 * i + 2]);
    }
    // Each side is paired with the cosine of the angle between the two bearings that span it: a
    // with ca for points 1 and 2, b with cb for 0 and 2, and c with cg for 0 and 1.
    const double a = (P[1] - P[2]).norm(), b = (P[0] - P[2]).norm(), c = (P[0] - P[1]).norm();
    const double ca = f[1].dot(f[2]), cb = f[0].dot(f[2]), cg = f[0].dot(f[1]);
    // Beyond this first depth one of the two square roots below has a negative argument, so no
    // triangle fits. The smaller bound applies because both roots are needed.
    const double smax = std::min(c / std::sqrt(1 - cg * cg), b / std::sqrt(1 - cb * cb));
    std::vector<Eigen::Matrix4d> out;
    // Each of the other two depths solves a quadratic with two roots, which makes four sign
    // combinations to scan.
    for (int s2sign : {1, -1})
        for (int s3sign : {1, -1}) {
            auto depths = [&](double s1, double& s2, double& s3) {
                // From c^2 = s1^2 + s2^2 - 2 * s1 * s2 * cg, solved for s2. With cg = 0, c = 5 and
                // s1 = 3, q2 is 25 - 9 = 16 and the positive root gives s2 = 4.
                const double q2 = c * c - s1 * s1 * (1 - cg * cg), q3 = b * b - s1 * s1 * (1 - cb * cb);
                if (q2 < 0 || q3 < 0) return false;
                s2 = s1 * cg + s2sign * std::sqrt(q2);
                s3 = s1 * cb + s3sign * std::sqrt(q3);
                return s2 > 0 && s3 > 0;
            };
            // The first two sides are met by construction. This value is what remains for the
            // third, and it is zero where the depths form a valid pose.
            auto g = [&](double s1, double& value) {
                double s2, s3;
                if (!depths(s1, s2, s3)) return false;
                value = s2 * s2 + s3 * s3 - 2 * s2 * s3 * ca - a * a;
                return true;
            };
            const int steps = 20000;
            double prevS = 0, prevG = 0;
            bool prevOk = false;
            for (int k = 1; k <= steps; ++k) {
                const double s1 = smax * k / steps;
                double v;
                const bool ok = g(s1, v);
                // A sign change counts only between two neighbouring depths that are both valid,
                // since the value before a gap says nothing about a crossing.
                if (ok && prevOk && ((v > 0) != (prevG > 0))) {
                    double lo = prevS, hi = s1, glo = prevG;
                    // Bisection keeps the sign at lo equal to glo, so the crossing stays between
                    // lo and hi. 200 halvings are more than a double can resolve.
                    for (int it = 0; it < 200; ++it) {
                        const double mid = 0.5 * (lo + hi);
                        double gm;
                        if (!g(mid, gm)) break;
                        if ((gm > 0) == (glo > 0)) {
                            lo = mid;
                            glo = gm;
                        } else {
                            hi = mid;
                        }
                    }
                    const double s1r = 0.5 * (lo + hi);
                    double s2 = 0, s3 = 0;
                    depths(s1r, s2, s3);
                    Eigen::Matrix3d src, dst;
                    const double s[3] = {s1r, s2, s3};
                    for (int i = 0; i < 3; ++i) {
                        src.col(i) = P[i];
                        dst.col(i) = s[i] * f[i];
                    }
                    // The depths turn the bearings into points in the camera's frame. Passing
                    // false turns scaling off, so the fit is a rotation and a translation only.
                    out.push_back(Eigen::umeyama(src, dst, false));
                }
                prevOk = ok;
                prevS = s1;
                prevG = v;
            }
        }
    return out;
}

// The largest absolute difference over the 12 entries. The solution is indexed by rows by hand,
// while Eigen's m(i, j) does not depend on its storage order.
double difference(const float* sol, const Eigen::Matrix4d& m) {
    double d = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) d = std::max(d, std::fabs(sol[4 * i + j] - m(i, j)));
    return d;
}

TEST(P3PSolver, SolvesQuarticsInClosedForm) {
    // (x - 0.5)(x + 0.25)(x - 0.75)(x + 0.9) expanded.
    const double r[4] = {0.5, -0.25, 0.75, -0.9};
    const double e1 = r[0] + r[1] + r[2] + r[3];
    const double e2 = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
    const double e3 = r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3];
    const double e4 = r[0] * r[1] * r[2] * r[3];
    float roots[4];
    // The coefficients are the symmetric sums of the roots with alternating signs. The factor 2
    // makes sure that the solver divides by the leading coefficient. Here e1 is 0.1, so the second
    // coefficient is -0.2.
    P3PSolver::solveQuartic(2.f, float(-2 * e1), float(2 * e2), float(-2 * e3), float(2 * e4), roots);
    std::vector<float> got(roots, roots + 4);
    // The roots may come in any order, so they are sorted before the comparison.
    std::sort(got.begin(), got.end());
    const float expected[4] = {-0.9f, -0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], got[i], 1e-5f);
}

TEST(P3PSolver, OneSolutionIsTheTruePose) {
    P3PSolver solver;
    int answered = 0, precise = 0;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        Sample s = makeSample(seed);
        if (solver.computePoses(s.bearings, s.points) != 0) continue;
        ++answered;
        double best = 1e9;
        for (int k = 1; k <= 4; ++k) {
            float sol[12];
            if (!solver.getSolution(k, sol)) continue;
            float full[16] = {0};
            // The 12 values fill the first three rows, and the last row becomes 0, 0, 0, 1 for the
            // comparison with the full pose.
            std::copy(sol, sol + 12, full);
            full[15] = 1.f;
            // The solver cannot tell which solution is the true one, so the nearest counts. If
            // none were returned, best would stay at 1e9 and fail the check.
            best = std::min(best, maxPoseDifference(full, s.pose));
        }
        EXPECT_LT(best, 0.02) << seed;
        if (best < 2e-3) ++precise;
    }
    EXPECT_GT(answered, 35);
    EXPECT_GE(precise, answered * 9 / 10);
}

// Whenever the solver answers, every positive-depth pose that a double
// precision search finds is among its four solutions.
TEST(P3PSolver, ReturnsEveryRealSolution) {
    P3PSolver solver;
    int answered = 0, checked = 0, precise = 0;
    for (uint32_t seed = 100; seed < 300; ++seed) {
        Sample s = makeSample(seed);
        if (solver.computePoses(s.bearings, s.points) != 0) continue;
        ++answered;
        for (const Eigen::Matrix4d& ref : referenceSolutions(s.bearings, s.points)) {
            ++checked;
            double best = 1e9;
            for (int k = 1; k <= 4; ++k) {
                float sol[12];
                if (solver.getSolution(k, sol)) best = std::min(best, difference(sol, ref));
            }
            // Float coefficients: a root of the quartic can lose digits when
            // its terms cancel, so a few of the poses are only near.
            EXPECT_LT(best, 0.15) << "seed " << seed;
            if (best < 5e-3) ++precise;
        }
    }
    // Samples whose quartic has a complex pair with a real part outside
    // (-1, 1) are refused as a whole.
    EXPECT_GT(answered, 150);
    // Asks for at least one reference pose per answered sample on average, so a search that found
    // nothing could not pass.
    EXPECT_GE(checked, answered);
    EXPECT_GE(precise, checked * 95 / 100);
}

TEST(P3PSolver, DegenerateInputFailsAndKeepsThePreviousSolutions) {
    P3PSolver solver;
    Sample good = makeSample(7);
    // A good sample first, so there is a stored solution that the failing calls below could
    // damage.
    ASSERT_EQ(0, solver.computePoses(good.bearings, good.points));
    float before[12];
    ASSERT_TRUE(solver.getSolution(1, before));

    Sample collinear = good;
    // The third point becomes 2 * P1 - P0, which puts the second point midway between the other
    // two on one line.
    for (int j = 0; j < 3; ++j) collinear.points[6 + j] = 2.f * good.points[3 + j] - good.points[j];
    EXPECT_EQ(-1, solver.computePoses(collinear.bearings, collinear.points));

    Sample sameBearing = good;
    std::copy(good.bearings, good.bearings + 3, sameBearing.bearings + 3);
    EXPECT_EQ(-1, solver.computePoses(sameBearing.bearings, sameBearing.points));

    Sample coincident = good;
    std::copy(good.points, good.points + 3, coincident.points + 3);
    EXPECT_EQ(-1, solver.computePoses(coincident.bearings, coincident.points));

    Sample nan = good;
    nan.bearings[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(-1, solver.computePoses(nan.bearings, nan.points));
    // Starting again from the good sample leaves the infinite coordinate as the only bad value.
    nan = good;
    nan.points[5] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(-1, solver.computePoses(nan.bearings, nan.points));

    float after[12];
    ASSERT_TRUE(solver.getSolution(1, after));
    // Exact equality is meant: a refused call must not write to the stored solutions at all.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(before[i], after[i]);

    float untouched[12];
    std::fill(untouched, untouched + 12, 42.f);
    // Valid indices run from 1 to 4. Just outside that range the call returns false and leaves the
    // caller's buffer as it was.
    EXPECT_FALSE(solver.getSolution(0, untouched));
    EXPECT_FALSE(solver.getSolution(5, untouched));
    for (float v : untouched) EXPECT_EQ(42.f, v);
}

TEST(P3PSolver, ValidSolutionsAreFiniteRigidMotions) {
    P3PSolver solver;
    for (uint32_t seed = 400; seed < 450; ++seed) {
        Sample s = makeSample(seed);
        if (solver.computePoses(s.bearings, s.points) != 0) continue;
        for (int k = 1; k <= 4; ++k) {
            float sol[12];
            if (!solver.getSolution(k, sol)) continue;
            for (float v : sol) ASSERT_TRUE(std::isfinite(v));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    float d = 0;
                    // The dot product of rows i and j of the rotation part, with the translation
                    // in column 3 left out. Orthonormal rows give 1 for a row with itself and 0
                    // otherwise.
                    for (int m = 0; m < 3; ++m) d += sol[4 * i + m] * sol[4 * j + m];
                    EXPECT_NEAR(i == j ? 1.f : 0.f, d, 1e-3f);
                }
        }
    }
}

}  // namespace
