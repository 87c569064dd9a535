/*
 * Triangulation of a first two-view map and its joint refinement are tested here on synthetic
 * scenes with known answers. TwoViews projects world points into both cameras, stores the pixel
 * pairs as matches and can hand the true relative pose to a TwoViewInitializer, so no pose has to
 * be estimated. triangulateInitialMap then fills a feature container and writes its verdict into
 * each used match's ratio. The SLAMMapBuilder tests start from a deliberately wrong second pose,
 * triangulate with it, and let buildMapFromFeatures correct the poses and the points in place.
 * Matches, container and pose list therefore have to come from the same run.
 */
#include "Tracking/SLAM/Initialization/SLAMMapBuilder.h"
#include "Tracking/SLAM/Initialization/TwoViewInitializer.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using trelvo::MobileCamera;
using trelvo::math::FMatrix;
using namespace trelvo::tracking;

namespace {

// Two views of known points: the first camera is the world frame, the second
// sits at centre with rotation R (world to camera).
struct TwoViews {
    // Identity and zero translation put both cameras at the origin until placeSecond is called, so
    // a baseline exists only after that call.
    TwoViews() : camera(500.0f, 500.0f, 320.0f, 240.0f, 640, 480), R(Eigen::Matrix3f::Identity()), t(0, 0, 0) {}

    void placeSecond(const Eigen::Matrix3f& rotation, const Eigen::Vector3f& centre)
    {
        // A world point maps to R * (X - centre) = R * X + t, hence t = -R * centre. With no
        // rotation and centre (0.5, 0, 0), t is (-0.5, 0, 0). Comparisons with a solver's t must
        // use this value, not the camera centre.
        R = rotation;
        t = -rotation * centre;
    }

    // Depth must not be zero because of the division. Visible points have negative z, yet a point
    // with positive z still gets a pixel, which the "behind second" case depends on.
    bool pixel(const Eigen::Vector3f& Xc, float& u, float& v) const
    {
        return camera.normalizedToImage(Xc.x() / Xc.z(), Xc.y() / Xc.z(), &u, &v);
    }

    // A match of the world point, with optional pixel noise.
    void addMatch(const Eigen::Vector3f& X, float noise = 0.0f, std::mt19937* rng = nullptr)
    {
        // The matcher is given the feature's raw address, so the feature lives on the heap and
        // does not move when the vector grows.
        auto f = std::make_unique<Feature2D>(3);
        float u2, v2;
        pixel(X, f->x, f->y);
        pixel(R * X + t, u2, v2);
        // Noise is tied to the generator: without rng the noise argument has no effect. With it,
        // all four coordinates are disturbed independently, which the error estimate in the
        // refinement test counts on.
        if (rng) {
            std::normal_distribution<float> g(0.0f, noise);
            f->x += g(*rng);
            f->y += g(*rng);
            u2 += g(*rng);
            v2 += g(*rng);
        }
        Feature2D current(3);
        current.x = u2;
        current.y = v2;
        matches.addMatch(current, f.get(), 1.0f);
        features.push_back(std::move(f));
    }

    // Puts the exact pose where an estimated one would be, so a failure afterwards points at
    // triangulation and not at pose estimation.
    void solve(TwoViewInitializer& init) const
    {
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 3; ++c)
                init.R(r, c) = R(static_cast<int>(r), static_cast<int>(c));
        init.t = t;
    }

    MobileCamera camera;
    Eigen::Matrix3f R;
    Eigen::Vector3f t;
    // Declared before matches, so it is destroyed after it and the matcher's reference pointers
    // stay valid for its whole life.
    std::vector<std::unique_ptr<Feature2D>> features;
    FeatureMatcher matches;

    // Gives write access to the match state: above 0 means in use, 0 means not used, -1 means
    // rejected, and 1 is expected for a match that was kept.
    float& weight(int i) { return matches.matches[i]->ratio; }
};

Eigen::Matrix3f yaw(float degrees)
{
    return Eigen::AngleAxisf(degrees * 3.14159265f / 180.0f, Eigen::Vector3f::UnitY()).toRotationMatrix();
}

TEST(TwoViewInitializer, TriangulatesMatchesAtTheirPoints)
{
    TwoViews views;
    // The baseline of 0.5 at depths 3 to 5 gives ray angles of several degrees, well above the 1
    // degree minimum passed below, so all three matches must survive.
    views.placeSecond(yaw(-5.0f), Eigen::Vector3f(0.5f, 0.0f, 0.0f));
    const std::vector<Eigen::Vector3f> points = {{0.2f, 0.1f, -4.0f}, {-0.5f, 0.3f, -5.0f}, {0.4f, -0.4f, -3.0f}};
    for (const Eigen::Vector3f& X : points)
        views.addMatch(X);
    // A marked id on the second match shows that a reference feature's id is carried over to the
    // 3D point made from it.
    views.features[1]->id = 42;
    TwoViewInitializer init(views.camera, &views.matches, 1.0f, 0, 0.0f);
    views.solve(init);
    UniqueFeatureContainer<Feature3D> map(3, 10);
    ASSERT_EQ(init.triangulateInitialMap(map, true), 3);
    int k = 0;
    // Comparing by running index also checks the order: the container must yield the points in the
    // order of their matches.
    for (const auto& entry : map) {
        const Feature3D& f = entry.second;
        EXPECT_NEAR(f.x, points[static_cast<std::size_t>(k)].x(), 1e-3f) << k;
        EXPECT_NEAR(f.y, points[static_cast<std::size_t>(k)].y(), 1e-3f) << k;
        EXPECT_NEAR(f.z, points[static_cast<std::size_t>(k)].z(), 1e-3f) << k;
        // The first camera sits at the origin, so the viewing ray to a point is the point itself
        // normalised, and the stored normal must equal that direction.
        const Eigen::Vector3f d = points[static_cast<std::size_t>(k)].normalized();
        EXPECT_NEAR(f.getNormal().x, d.x(), 1e-5f);
        EXPECT_NEAR(f.getNormal().z, d.z(), 1e-5f);
        if (k == 1) {
            EXPECT_EQ(f.id, 42);
        }
        ++k;
    }
    for (int i = 0; i < views.matches.count; ++i)
        EXPECT_EQ(views.weight(i), 1.0f);
}

struct RejectCase {
    const char* name;
    Eigen::Matrix3f rotation;
    Eigen::Vector3f centre;
    Eigen::Vector3f point;
};

// Matches whose rays do not meet in front of both views give no point and
// are marked rejected.
TEST(TwoViewInitializer, RejectsRaysThatDoNotMeetInFront)
{
    const RejectCase cases[] = {
        // No baseline: the same ray twice.
        {"parallel", Eigen::Matrix3f::Identity(), Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(0.2f, 0.1f, -4.0f)},
        // The second camera stands beyond the point, facing away from it.
        {"behind second", Eigen::Matrix3f::Identity(), Eigen::Vector3f(1.0f, 0.0f, -10.0f),
         Eigen::Vector3f(0.5f, 0.2f, -5.0f)},
    };
    for (const RejectCase& c : cases) {
        TwoViews views;
        views.placeSecond(c.rotation, c.centre);
        views.addMatch(c.point);
        views.addMatch(Eigen::Vector3f(0.0f, 0.0f, -1e6f));
        views.weight(1) = 0.0f;  // not used, left alone
        // The minimum angle is 0 and the angle check is switched off below, so the rejection has
        // to come from the ray geometry itself.
        TwoViewInitializer init(views.camera, &views.matches, 0.0f, 0, 0.0f);
        views.solve(init);
        UniqueFeatureContainer<Feature3D> map(3, 10);
        EXPECT_EQ(init.triangulateInitialMap(map, false), 0) << c.name;
        EXPECT_EQ(views.weight(0), -1.0f) << c.name;
        EXPECT_EQ(views.weight(1), 0.0f) << c.name;
    }
}

// Rays meeting at 3 degrees under a 5 degree minimum are rejected, at 8
// degrees kept; without the check both give points.
TEST(TwoViewInitializer, NarrowAnglesAreRejectedWhenChecked)
{
    for (bool check : {true, false}) {
        TwoViews views;
        views.placeSecond(Eigen::Matrix3f::Identity(), Eigen::Vector3f(0.2f, 0.0f, 0.0f));
        // Both points lie midway between the cameras, 0.1 to each side, so the rays meet at twice
        // the half angle. Depth 0.1 / tan(1.5 deg) is about 3.82 for 3 degrees, and 0.1 / tan(4
        // deg) is about 1.43 for 8 degrees.
        const float narrow = 0.1f / std::tan(1.5f * 3.14159265f / 180.0f);
        const float wide = 0.1f / std::tan(4.0f * 3.14159265f / 180.0f);
        views.addMatch(Eigen::Vector3f(0.1f, 0.0f, -narrow));
        views.addMatch(Eigen::Vector3f(0.1f, 0.0f, -wide));
        TwoViewInitializer init(views.camera, &views.matches, 5.0f, 0, 0.0f);
        views.solve(init);
        UniqueFeatureContainer<Feature3D> map(3, 10);
        EXPECT_EQ(init.triangulateInitialMap(map, check), check ? 1 : 2);
        EXPECT_EQ(views.weight(0), check ? -1.0f : 1.0f);
        EXPECT_EQ(views.weight(1), 1.0f);
        // The angle test is run directly on the rays left after triangulation, so this must come
        // after triangulateInitialMap. In the unchecked round it is what turns the narrow match
        // from 1 to -1; in the checked round the match is already at -1 and stays there.
        EXPECT_EQ(init.rejectNarrowAngleRays(views.matches, init.rays, 5.0f), 1);
        EXPECT_EQ(views.weight(0), -1.0f);
    }
}

TEST(TwoViewInitializer, AFullContainerTakesNoMorePoints)
{
    TwoViews views;
    views.placeSecond(yaw(-5.0f), Eigen::Vector3f(0.5f, 0.0f, 0.0f));
    views.addMatch(Eigen::Vector3f(0.2f, 0.1f, -4.0f));
    views.addMatch(Eigen::Vector3f(-0.2f, 0.1f, -4.0f));
    TwoViewInitializer init(views.camera, &views.matches, 1.0f, 0, 0.0f);
    views.solve(init);
    // Room for a single point while two matches are good.
    UniqueFeatureContainer<Feature3D> map(3, 1);
    EXPECT_EQ(init.triangulateInitialMap(map, true), 1);
    // The match that found no room keeps weight 1: a full container is no reason to mark a match
    // as rejected.
    EXPECT_EQ(views.weight(1), 1.0f);
}

// Builds the 4 x 4 world-to-camera matrix that SLAMMapBuilder takes. The loops write rows 0 to 2,
// so the last row keeps the 0, 0, 0, 1 that setDiagonal gave it.
FMatrix toFMatrix(const Eigen::Matrix3f& R, const Eigen::Vector3f& t)
{
    FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c)
            m(r, c) = R(static_cast<int>(r), static_cast<int>(c));
        m(r, 3) = t[static_cast<int>(r)];
    }
    return m;
}

// Noisy matches triangulated with a slightly wrong second pose: the joint
// refinement brings the map back onto its measurements, the first pose
// stays as it was.
TEST(SLAMMapBuilder, RefinesTheSecondViewAndThePointsWithTheFirstFixed)
{
    TwoViews views;
    views.placeSecond(yaw(-8.0f), Eigen::Vector3f(0.6f, 0.05f, 0.0f));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Eigen::Vector3f> points;
    for (int i = 0; i < 80; ++i) {
        points.emplace_back(u(rng), u(rng), -4.0f + u(rng));
        views.addMatch(points.back(), 0.5f, &rng);
    }
    TwoViewInitializer init(views.camera, &views.matches, 1.0f, 0, 0.0f);
    views.solve(init);
    // The solver's pose is off by a little.
    const Eigen::Matrix3f wrongR = Eigen::AngleAxisf(0.03f, Eigen::Vector3f(1, 1, 0).normalized()).toRotationMatrix() * views.R;
    init.t = views.t + Eigen::Vector3f(0.05f, -0.1f, 0.05f);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            init.R(r, c) = wrongR(static_cast<int>(r), static_cast<int>(c));
    UniqueFeatureContainer<Feature3D> map(3, 100);
    const int n = init.triangulateInitialMap(map, true);
    ASSERT_GT(n, 70);

    // Root mean square reprojection error per pixel coordinate over both views, for whatever poses
    // are passed in and the current state of the map. Running it before and after the build
    // therefore measures the refinement.
    auto reprojection = [&](const std::vector<FMatrix>& poses) {
        double sum = 0.0;
        int count = 0;
        auto feature = map.begin();
        for (int i = 0; i < views.matches.count; ++i) {
            const Match<Feature2D>& m = *views.matches.matches[i];
            // Rejected matches produced no point, so the map iterator must not advance for them.
            // The pairing holds only while map order equals the order of the matches with positive
            // ratio. The negated test also skips a NaN ratio.
            if (!(m.ratio > 0.0f))
                continue;
            const Eigen::Vector3f X(feature->second.x, feature->second.y, feature->second.z);
            ++feature;
            const float pixels[2][2] = {{m.reference->x, m.reference->y}, {m.imageX, m.imageY}};
            for (int view = 0; view < 2; ++view) {
                const FMatrix& P = view == 0 ? poses.front() : poses.back();
                Eigen::Vector3f Xc;
                for (uint32_t r = 0; r < 3; ++r)
                    Xc[static_cast<int>(r)] = P(r, 0) * X.x() + P(r, 1) * X.y() + P(r, 2) * X.z() + P(r, 3);
                float pu, pv;
                views.camera.normalizedToImage(Xc.x() / Xc.z(), Xc.y() / Xc.z(), &pu, &pv);
                sum += (pu - pixels[view][0]) * (pu - pixels[view][0]) + (pv - pixels[view][1]) * (pv - pixels[view][1]);
                // Two coordinates per view make four terms per match, so the result is an error
                // per coordinate and not per point.
                count += 2;
            }
        }
        return std::sqrt(sum / count);
    };

    std::vector<FMatrix> poses = {toFMatrix(Eigen::Matrix3f::Identity(), Eigen::Vector3f::Zero()),
                                  toFMatrix(wrongR, init.t)};
    const FMatrix first = poses.front();
    const double before = reprojection(poses);
    SLAMMapBuilder builder(views.camera);
    builder.buildMapFromFeatures(views.matches, map, poses);
    const double after = reprojection(poses);

    // Pixel noise 0.5: four measurements and three unknowns per point leave
    // about 0.25 at the optimum.
    EXPECT_GT(before, 0.6);
    // With one of four measurements per point left over, the expected error is 0.5 * sqrt(1 / 4) =
    // 0.25. The limit of 0.3 leaves some margin for the random draw.
    EXPECT_LT(after, 0.3);
    Eigen::Matrix3f refined;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            refined(static_cast<int>(r), static_cast<int>(c)) = poses.back()(r, c);
    // The product with the transposed true rotation is what remains of the error. It must fall
    // from 0.03 rad to below 0.01.
    EXPECT_LT(Eigen::AngleAxisf(refined * views.R.transpose()).angle(), 0.01f);
    // A bytewise comparison demands that the first pose is untouched, not merely close.
    EXPECT_EQ(0, std::memcmp(poses.front().data, first.data, sizeof(float) * 16));
    EXPECT_EQ(map.size(), n);
    // The builder's graph must be empty again after the build; the results are read from map and
    // poses.
    EXPECT_EQ(builder.graph().getNumberOfFrames(), 0);
    EXPECT_EQ(builder.graph().getNumberOfReferences(), 0);
    EXPECT_EQ(builder.graph().firstFrame(), -1);
}

// A sideways move tracked accurately across the motion (noise only along the
// epipolar lines): the measurements pin the baseline direction, and the
// refinement must carry a solver pose a degree off all the way to it, not
// stop once the mean cost is small.
TEST(SLAMMapBuilder, SettlesTheBaselineDirectionOfASidewaysMove)
{
    struct Case {
        const char* name;
        // The true baseline direction is (-1, 0, 0), so these tilts are perpendicular to it. A
        // tilt of 0.02 turns it by about 1.15 degrees, and (0, 0.01, -0.02) by about 1.28.
        Eigen::Vector3f tilt;  // added to the unit baseline of the solver's pose
        float rotationError;   // radians
    };
    const Case cases[] = {
        {"forward", Eigen::Vector3f(0.0f, 0.0f, 0.02f), 0.001f},
        {"up and back", Eigen::Vector3f(0.0f, 0.01f, -0.02f), 0.0005f},
        {"rotated only", Eigen::Vector3f::Zero(), 0.003f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoViews views;
        const Eigen::Vector3f centre(0.4f, 0.0f, 0.0f);
        views.placeSecond(Eigen::Matrix3f::Identity(), centre);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::normal_distribution<float> along(0.0f, 0.5f);
        for (int i = 0; i < 150; ++i) {
            // The extremes stay inside the image: x reaches -1.9 in the second camera at depth
            // 3.5, which is 1.9 / 3.5 * 500 = 271 pixels from the centre, under the 320 available.
            views.addMatch(Eigen::Vector3f(1.5f * u(rng), 1.1f * u(rng), -4.0f + 0.5f * u(rng)));
            // For a pure sideways move the epipolar lines are image rows, so noise in x slides a
            // point along its line while y stays exact. Index i is the match just added.
            views.matches.matches[i]->imageX += along(rng);
        }
        TwoViewInitializer init(views.camera, &views.matches, 1.0f, 0, 0.0f);
        const Eigen::Vector3f trueDirection = views.t.normalized();
        const Eigen::Matrix3f wrongR =
            Eigen::AngleAxisf(c.rotationError, Eigen::Vector3f(1, 2, 3).normalized()).toRotationMatrix();
        // Rescaling to the true length leaves an error in direction alone. Two views do not
        // determine the length, so it is not checked afterwards either.
        init.t = (trueDirection + c.tilt).normalized() * views.t.norm();
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t k = 0; k < 3; ++k)
                init.R(r, k) = wrongR(static_cast<int>(r), static_cast<int>(k));
        UniqueFeatureContainer<Feature3D> map(3, 200);
        ASSERT_GT(init.triangulateInitialMap(map, true), 140);

        std::vector<FMatrix> poses = {toFMatrix(Eigen::Matrix3f::Identity(), Eigen::Vector3f::Zero()),
                                      toFMatrix(wrongR, init.t)};
        SLAMMapBuilder builder(views.camera);
        builder.buildMapFromFeatures(views.matches, map, poses);
        Eigen::Matrix3f refinedR;
        Eigen::Vector3f refinedT;
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t k = 0; k < 3; ++k)
                refinedR(static_cast<int>(r), static_cast<int>(k)) = poses.back()(r, k);
            refinedT[static_cast<int>(r)] = poses.back()(r, 3);
        }
        const float degrees = 180.0f / 3.14159265f;
        // Rounding can push the dot product of two unit vectors just above 1, where acos returns
        // NaN; the clamp prevents that.
        EXPECT_LT(std::acos(std::min(1.0f, refinedT.normalized().dot(trueDirection))) * degrees, 0.01f);
        // The true rotation is the identity, so the angle of the refined rotation is itself the
        // error.
        EXPECT_LT(Eigen::AngleAxisf(refinedR).angle() * degrees, 0.005f);
    }
}

}  // namespace
