/*
 * Matches image features to map features by projecting the map into the image and comparing
 * descriptors only near each image feature. A generated scene with known pose is matched once
 * through the grid and once by a plain scan of the whole map, and both have to agree. A smaller
 * hand-placed scene then settles the rules for ties, sign, distance bound and viewing direction.
 */
#include "Tracking/SLAM/PointTracking/ProjectiveGridMatcher.h"

#include "Tracking/Features/DescriptorDistance.h"
#include "tests/support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

using namespace trelvo::tracking;
using trelvo::math::FMatrix;

namespace {

FMatrix poseMatrix(const float* p) {
    FMatrix m(4, 4);
    m.setFromArray(p);
    return m;
}

void randomDescriptor(std::mt19937& rng, Feature2D& f) {
    // Only the low byte of each random number is used, for all 36 bytes of the descriptor.
    for (int i = 0; i < 36; ++i) f.descriptor->data()[i] = uint8_t(rng() & 0xFF);
}

struct Scene {
    trelvo::testsupport::SyntheticScene s;
    UniqueFeatureContainer<Feature3D> map{3, 1000};
    std::vector<Feature2D> image;
};

// Map features at the scene's points; image features near their projections
// with slightly changed descriptors, plus a few without a counterpart.
Scene makeMatchScene(uint32_t seed, int n) {
    Scene sc;
    trelvo::testsupport::SceneOptions o;
    o.numPoints = n;
    sc.s = trelvo::testsupport::makeScene(seed, o);
    std::mt19937 rng(seed);
    // Offsets reach 1.5 in x and y, at most 2.12 pixels together, which is inside the radius of 4
    // that the matching test uses at level 0.
    std::uniform_real_distribution<float> off(-1.5f, 1.5f);
    for (int i = 0; i < n; ++i) {
        auto it = sc.map.add();
        Feature3D& f = it->second;
        f.x = sc.s.model[3 * i];
        f.y = sc.s.model[3 * i + 1];
        f.z = sc.s.model[3 * i + 2];
        f.polarity = (i % 2) == 0;
        randomDescriptor(rng, f);
        Feature2D q(3);
        q.x = sc.s.pixels[2 * i] + off(rng);
        q.y = sc.s.pixels[2 * i + 1] + off(rng);
        q.level = i % 3;
        q.polarity = f.polarity;
        // Changing the two lowest bits alters a byte by at most 3, so true pairs differ by no more
        // than 36 * 9 = 324, far below the bound of 1500.
        for (int k = 0; k < 36; ++k) q.descriptor->data()[k] = uint8_t(f.descriptor->data()[k] ^ (rng() & 3));
        sc.image.push_back(q);
    }
    // These extras come after the first n entries, so an index below n identifies an image feature
    // that has a counterpart.
    for (int i = 0; i < 10; ++i) {
        Feature2D q(3);
        q.x = 640.f * float(rng() % 1000) / 1000.f;
        q.y = 480.f * float(rng() % 1000) / 1000.f;
        randomDescriptor(rng, q);
        sc.image.push_back(q);
    }
    return sc;
}

TEST(ProjectiveGridMatcher, GridCellsAndSearchRadius) {
    EXPECT_EQ(30, ProjectiveGridMatcher::columnOf(639.5f, 640.f));
    // A coordinate exactly on the right or bottom edge still gets a cell, one beyond that of the
    // last half pixel.
    EXPECT_EQ(31, ProjectiveGridMatcher::columnOf(640.f, 640.f));
    EXPECT_EQ(22, ProjectiveGridMatcher::rowOf(479.5f, 480.f));
    EXPECT_EQ(23, ProjectiveGridMatcher::rowOf(480.f, 480.f));
    ProjectiveGridMatcher m(9.f);
    // The constructor takes a squared radius: sqrt(9) = 3, times 1.5 per level, plus a margin of
    // 0.1. Level 2 gives 3 * 2.25 + 0.1 = 6.85.
    EXPECT_NEAR(6.85f, m.searchRadius(2), 1e-5f);
    EXPECT_NEAR(3.1f, m.searchRadius(0), 1e-6f);
    // High levels share one radius, so it stops growing.
    EXPECT_FLOAT_EQ(m.searchRadius(7), m.searchRadius(12));
}

// Every match is the map feature that a scan of all map features under the
// same rules finds.
TEST(ProjectiveGridMatcher, MatchesAgreeWithExhaustiveSearch) {
    Scene sc = makeMatchScene(3, 300);
    ProjectiveGridMatcher m(16.f);
    // The matcher is itself a camera; this assignment replaces only that base part and leaves its
    // search radius alone.
    static_cast<trelvo::MobileCamera&>(m) = sc.s.camera;
    std::vector<GridMatch> out;
    const FMatrix pose = poseMatrix(sc.s.pose);
    m.match(out, sc.image, sc.map, pose, 1500);
    EXPECT_EQ(size_t(sc.map.size()), m.getPoolSize());
    std::vector<const Feature3D*> expected(sc.image.size(), nullptr);
    std::vector<int32_t> expectedDistance(sc.image.size(), INT_MAX);
    for (size_t i = 0; i < sc.image.size(); ++i) {
        const Feature2D& q = sc.image[i];
        // The margin of 0.1 is taken off again, since the distance test works with the bare
        // radius.
        const float limit = m.searchRadius(q.level) - 0.1f;
        float bestSquared = 3.4e38f;
        for (const auto& e : sc.map) {
            const Feature3D& f = e.second;
            float u, v;
            if (!sc.s.camera.projectWithPose(&u, &v, &f.x, &f.y, &f.z, sc.s.pose)) continue;
            const float d2 = (q.x - u) * (q.x - u) + (q.y - v) * (q.y - v);
            if (f.polarity != q.polarity || !(limit * limit > d2 * 1.0001f)) continue;
            const int32_t d = descriptorDistance(f.descriptor->data(), q.descriptor->data(), INT_MAX, DM_SSD, 3);
            // The smaller descriptor distance wins; when equal, the smaller distance in the image
            // decides.
            if (d < expectedDistance[i] || (d == expectedDistance[i] && d2 < bestSquared)) {
                expectedDistance[i] = d;
                expected[i] = &f;
                bestSquared = d2;
            }
        }
    }
    size_t k = 0, own = 0;
    for (size_t i = 0; i < sc.image.size(); ++i) {
        // Image features without a match leave no entry, so k advances only on a match, and
        // results must come in the order of the image features.
        if (expected[i] && expectedDistance[i] < 1500) {
            ASSERT_LT(k, out.size());
            EXPECT_EQ(int32_t(i), out[k].imageIndex);
            EXPECT_EQ(expected[i], out[k].feature);
            EXPECT_EQ(float(expectedDistance[i]), out[k].distance);
            if (i < 300) ++own;
            ++k;
        }
    }
    EXPECT_EQ(k, out.size());
    // Without this, two empty results would also agree.
    EXPECT_GT(own, 250u);
    // A second call on the recycled grid gives the same answer.
    std::vector<GridMatch> again;
    m.match(again, sc.image, sc.map, pose, 1500);
    ASSERT_EQ(out.size(), again.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].feature, again[i].feature);
}

TEST(ProjectiveGridMatcher, TiesSignsBoundAndViewingDirection) {
    trelvo::testsupport::SyntheticScene s = trelvo::testsupport::makeScene(4, trelvo::testsupport::SceneOptions());
    const FMatrix pose = poseMatrix(s.pose);
    // Two map features 1 and 2 pixels from the query, equal descriptors.
    auto place = [&](UniqueFeatureContainer<Feature3D>& map, float du, bool polarity) -> Feature3D& {
        // Back-project pixel (320 + du, 240) at depth 4 into the model.
        float x, y;
        const float u = 320.f + du, v = 240.f;
        s.camera.imageToNormalized(&u, &v, &x, &y);
        // The camera looks along -z, so depth 4 is z = -4. The pose is stored by rows with the
        // translation at 3, 7 and 11; after subtracting it, the transposed rotation below leads
        // back into the model.
        const float pc[3] = {-4.f * x - s.pose[3], -4.f * y - s.pose[7], -4.f - s.pose[11]};
        Feature3D& f = map.add()->second;
        f.x = s.pose[0] * pc[0] + s.pose[4] * pc[1] + s.pose[8] * pc[2];
        f.y = s.pose[1] * pc[0] + s.pose[5] * pc[1] + s.pose[9] * pc[2];
        f.z = s.pose[2] * pc[0] + s.pose[6] * pc[1] + s.pose[10] * pc[2];
        f.polarity = polarity;
        return f;
    };
    UniqueFeatureContainer<Feature3D> map(3, 10);
    // These references are used after further features are added, so the container must not move
    // its elements.
    Feature3D& far = place(map, 2.f, true);
    Feature3D& near = place(map, 1.f, true);
    // Nearest in the image and with a descriptor equal to the query's, this one would win on both
    // counts if its sign matched.
    Feature3D& otherSign = place(map, 0.f, false);
    for (int k = 0; k < 36; ++k) {
        far.descriptor->data()[k] = 10;
        near.descriptor->data()[k] = 10;
        otherSign.descriptor->data()[k] = 0;
    }
    Feature2D q(3);
    q.x = 320.f;
    q.y = 240.f;
    q.polarity = true;
    for (int k = 0; k < 36; ++k) q.descriptor->data()[k] = 0;  // distance 36 * 100 to both
    ProjectiveGridMatcher m(25.f);
    static_cast<trelvo::MobileCamera&>(m) = s.camera;
    std::vector<GridMatch> out;
    m.match(out, {q}, map, pose, 4000);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(&near, out[0].feature);  // the nearer wins the tie; the other sign never counts
    EXPECT_EQ(3600.f, out[0].distance);
    // The old entry in out has to go as well, since each call replaces the previous result.
    m.match(out, {q}, map, pose, 3600);  // best equal to the bound: no match
    EXPECT_TRUE(out.empty());
    // A viewing-direction vector that disagrees with the ray removes a candidate.
    near.setNormal(trelvo::Vector3d(0.f, 0.f, 0.f));
    m.match(out, {q}, map, pose, 4000);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(&far, out[0].feature);
}

}  // namespace
