/*
 * Drives a map-based tracker with views rendered from a random point map, so the true pose and the
 * true matches are known. A Scene owns the map and gives every map point one lasting track id; its
 * view method projects the map into a frame, and the tracker receives a copy of the map. From
 * there detect finds a pose by descriptors, track carries correspondences on by id, and extendMap
 * triangulates new points from several views. The remaining tests take the correspondence set, the
 * triangulation candidate and the gravity check on their own.
 */
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace trelvo {
namespace tracking {
namespace {

// With a focal length of 600 and the map origin 600 away, one map unit near the origin covers
// about one pixel.
MobileCamera testCamera() { return MobileCamera(600.0f, 600.0f, 320.0f, 240.0f, 640, 480); }

// World -> camera: a small turn about y, the origin 600 in front.
math::FMatrix posed(float angleDegrees, float tx)
{
    const float a = angleDegrees * 0.017453292f;
    math::FMatrix p(4, 4);
    // This gives p(1,1) and p(3,3) their ones; the other two diagonal entries are overwritten by
    // the cosine below.
    p.setDiagonal(1.0f);
    p(0, 0) = std::cos(a);
    p(0, 2) = std::sin(a);
    p(2, 0) = -std::sin(a);
    p(2, 2) = std::cos(a);
    p(0, 3) = tx;
    // The camera looks along its negative z axis, so a point in front of it has a negative z.
    p(2, 3) = -600.0f;
    return p;
}

// Uses trace(aᵀb) = 1 + 2 cos(angle) on the upper 3x3 blocks and returns degrees. Equal rotations
// give trace 3, cosine 1 and angle 0. The clamp is needed because rounding can push the cosine
// just past 1, where acos returns NaN.
double rotationError(const math::FMatrix& a, const math::FMatrix& b)
{
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += a(k, i) * b(k, i);
    return std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2))) * 57.29577951308232;
}

// Overwrites the 36 descriptor bytes in place, so the feature must already hold a descriptor.
void randomDescriptor(Feature2D& f, std::mt19937& rng)
{
    for (int i = 0; i < 36; ++i)
        f.descriptor->data()[i] = static_cast<uint8_t>(rng() & 0xff);
    f.polarity = (rng() & 1) != 0;
}

// A map of points in a box around the origin and the tracked features that
// see them (same descriptors) with a pose.
struct Scene {
    explicit Scene(int count, uint32_t seed = 5) : map(3, 2000), rng(seed)
    {
        // Seen head-on from 600 away, x of up to 250 at depth 540 lands about 278 pixels from the
        // centre, inside the 320 available. Scaling y by 0.75 does the same for the lower image
        // height.
        std::uniform_real_distribution<float> xy(-250.0f, 250.0f), z(-60.0f, 60.0f);
        for (int i = 0; i < count; ++i) {
            FeatureMap3D::iterator it = map.add();
            it->second.x = xy(rng);
            it->second.y = xy(rng) * 0.75f;
            it->second.z = z(rng);
            randomDescriptor(it->second, rng);
        }
        // Every default-constructed id is a new one, so this fixes a distinct track id per map
        // point for the life of the scene.
        for (const auto& entry : map)
            keyOf.emplace(entry.first, TrackedFeatureID());
    }
    // Points that do not project or that fall outside the 640 by 480 image are left out, so the
    // result can be smaller than the map. A point keeps its id from one view to the next, which is
    // what lets track and extendMap connect frames.
    TrackedFeatureMap view(const MobileCamera& camera, const math::FMatrix& pose, int level = 0) const
    {
        TrackedFeatureMap tracked;
        for (const auto& entry : map) {
            float u, v;
            if (!camera.projectWithPose(&u, &v, &entry.second.x, &entry.second.y, &entry.second.z, pose.data))
                continue;
            if (u < 0 || v < 0 || u > 639 || v > 479)
                continue;
            Feature2D f(entry.second);
            f.x = u;
            f.y = v;
            f.level = level;
            tracked.emplace(keyOf.at(entry.first), f);
        }
        return tracked;
    }
    FeatureMap3D map;
    std::map<MapFeatureID, TrackedFeatureID> keyOf;
    std::mt19937 rng;
};

// The tracker gets its own copy of the map with the ids unchanged. Ids it reports can be looked up
// in scene.keyOf, while later changes to its map do not reach the scene.
std::unique_ptr<SLAMNavigationTracker> trackerFor(const Scene& scene)
{
    std::unique_ptr<SLAMNavigationTracker> t(new SLAMNavigationTracker(3, 6.0f, 9.0f));
    t->setCamera(testCamera());
    t->getFeatureContainer() = scene.map;
    return t;
}

TEST(SLAMNavigationTracker, DetectsAndTracksAMapFromDescriptorMatches)
{
    Scene scene(220);
    std::unique_ptr<SLAMNavigationTracker> tracker = trackerFor(scene);
    const math::FMatrix truth = posed(8.0f, 20.0f);
    math::FMatrix pose(4, 4);
    // Detection starts from the identity, far from the true pose, so the result has to come from
    // the matches.
    pose.setDiagonal(1.0f);
    const TrackedFeatureMap tracked = scene.view(testCamera(), truth);
    ASSERT_GT(tracked.size(), 150u);
    const int found = tracker->detect(tracked, pose);
    EXPECT_EQ(found, static_cast<int>(tracked.size()));
    EXPECT_LT(rotationError(pose, truth), 0.05);
    EXPECT_NEAR(pose(0, 3), truth(0, 3), 0.5f);
    EXPECT_NEAR(pose(2, 3), truth(2, 3), 0.5f);
    // Descriptor matches carry their best / second-best ratio (0 here).
    for (const TrackedCorrespondence& c : tracker->getCorrespondences())
        EXPECT_EQ(c.getWeight(), 0.0f);

    // The next frame: correspondences carried by id, the pose refined.
    const math::FMatrix next = posed(9.0f, 24.0f);
    // The pose still holds the last frame's result, one degree and 4 units away from the new
    // truth. The count may drop below the first frame's, as points near the border can leave the
    // image.
    const int kept = tracker->track(scene.view(testCamera(), next), pose);
    EXPECT_GT(kept, 140);
    EXPECT_LT(rotationError(pose, next), 0.05);
    EXPECT_NEAR(pose(0, 3), next(0, 3), 0.5f);
}

TEST(SLAMNavigationTracker, TooLittleSupportDetectsNothingAndLeavesNoCorrespondences)
{
    for (int count : {0, 2, 5}) {
        Scene scene(count);
        std::unique_ptr<SLAMNavigationTracker> tracker = trackerFor(scene);
        math::FMatrix pose(4, 4);
        pose.setDiagonal(1.0f);
        // Five exact correspondences score at most 5, below 8.
        EXPECT_EQ(tracker->detect(scene.view(testCamera(), posed(0.0f, 0.0f)), pose), 0) << count;
        EXPECT_TRUE(tracker->getCorrespondences().empty());
        EXPECT_EQ(pose(0, 0), 1.0f);
    }
}

TEST(SLAMNavigationTracker, ReprojectionOutliersAreCutAtTheLevelScaledThreshold)
{
    Scene scene(4);
    std::unique_ptr<SLAMNavigationTracker> tracker = trackerFor(scene);
    const math::FMatrix pose = posed(0.0f, 0.0f);
    struct Case {
        int level;
        float factor;
        bool kept;
    } cases[] = {{0, 0.999f, true}, {0, 1.001f, false}, {2, 0.999f, true}, {2, 1.001f, false}, {3, 0.99f, true}};
    for (const Case& c : cases) {
        tracker->getCorrespondences().clear();
        const Feature3D& m = scene.map.begin()->second;
        float u, v;
        ASSERT_TRUE(testCamera().projectWithPose(&u, &v, &m.x, &m.y, &m.z, pose.data));
        // The limit applies to the squared pixel distance. At level 0 it is 1.2 * 9 = 10.8, a
        // distance of 3.29 pixels; at level 2 it is 5.0625 * 10.8 = 54.7, or 7.39 pixels. The
        // factor in each case then puts the feature just inside or just outside.
        const float limit = std::pow(1.5f, 2.0f * c.level) * 1.2f * 9.0f;
        Feature2D f(3);
        f.x = u + std::sqrt(limit) * c.factor;
        f.y = v;
        f.level = c.level;
        tracker->getCorrespondences().addCorrespondence(f, TrackedFeatureID(), m, scene.map.begin()->first, 1.0f);
        tracker->removeOutliers(pose);
        EXPECT_EQ(tracker->getCorrespondences().size(), c.kept ? 1 : 0) << c.level << " " << c.factor;
    }
    EXPECT_FLOAT_EQ(std::pow(1.5f, 4.0f), 5.0625f);
}

TEST(SLAMNavigationTracker, ProjectedMatchesCarryTheFixedWeightAndPoseRefinementNeedsFour)
{
    Scene scene(120);
    std::unique_ptr<SLAMNavigationTracker> tracker = trackerFor(scene);
    const math::FMatrix pose = posed(3.0f, 0.0f);
    const TrackedFeatureMap tracked = scene.view(testCamera(), pose);
    tracker->addProjectedMatches(tracked, pose);
    // A few features may stay unmatched, but more than nine in ten must find a map point.
    EXPECT_GT(tracker->getCorrespondences().size(), static_cast<int>(tracked.size()) * 9 / 10);
    for (const TrackedCorrespondence& c : tracker->getCorrespondences()) {
        EXPECT_EQ(c.getWeight(), 0.123456f);
        // Compares the track id with the one the scene assigned to that map point, so a match to a
        // wrong neighbour fails even when it lies close in the image.
        EXPECT_EQ(scene.keyOf.at(c.getFeatureID()), c.getTrackedPointID());
    }
    // Three correspondences: refinement fails and the pose stays.
    tracker->getCorrespondences().eraseIf([](const TrackedCorrespondence&) { return true; });
    auto it = tracked.begin();
    for (int i = 0; i < 3; ++i, ++it) {
        // keyOf leads from map id to track id, so the map point behind a track is found by
        // searching the whole map.
        for (const auto& m : scene.map)
            if (scene.keyOf.at(m.first) == it->first)
                tracker->getCorrespondences().addCorrespondence(it->second, it->first, m.second, m.first, 0.5f);
    }
    // The three features were seen with a shift of 0, so a refinement that went ahead would pull
    // the 5 towards 0. Finding 5 unchanged shows that the failure left the pose alone.
    math::FMatrix moved = posed(4.0f, 5.0f);
    EXPECT_FALSE(tracker->refinePose(moved));
    EXPECT_EQ(moved(0, 3), 5.0f);
}

TEST(CorrespondenceSet, RefreshRemovesExactlyTheLostKeyAndTakesCurrentPositions)
{
    Scene scene(3);
    SLAMNavigationTracker::CorrespondenceSet set;
    TrackedFeatureMap tracked;
    std::vector<TrackedFeatureID> keys(3);
    auto m = scene.map.begin();
    for (int i = 0; i < 3; ++i, ++m) {
        Feature2D f(3);
        f.x = 10.0f * i;
        f.level = i;
        tracked.emplace(keys[static_cast<size_t>(i)], f);
        set.addCorrespondence(f, keys[static_cast<size_t>(i)], m->second, m->first, 0.25f * i);
    }
    // The middle entry loses its track, one image position moves and one map point moves in depth.
    // After refresh the third correspondence must sit at index 1 with its own level and weight,
    // which a mix-up during removal would break.
    tracked.erase(keys[1]);
    tracked.at(keys[2]).x = 99.0f;
    scene.map.begin()->second.z = 7.0f;
    set.refresh(tracked, scene.map);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set.at(0).getTrackedPointID(), keys[0]);
    EXPECT_EQ(set.at(0).getZ(), 7.0f);
    EXPECT_EQ(set.at(1).getTrackedPointID(), keys[2]);
    EXPECT_EQ(set.at(1).getImageX(), 99.0f);
    EXPECT_EQ(set.at(1).getLevel(), 2);
    EXPECT_EQ(set.at(1).getWeight(), 0.5f);
    // A map feature that left the map takes its correspondence along.
    scene.map.features.erase(std::next(scene.map.begin(), 2));
    set.refresh(tracked, scene.map);
    EXPECT_EQ(set.size(), 1);
    std::vector<TrackedFeatureID> untrackedKeys;
    // Two tracks are left, and only the first still has a correspondence, so the second is
    // returned together with its key.
    EXPECT_EQ(set.collectUntrackedFeatures(tracked, untrackedKeys).size(), 1u);
    EXPECT_EQ(untrackedKeys, std::vector<TrackedFeatureID>{keys[2]});
}

TEST(CorrespondenceSet, MatchingKeepsTheBestMatchOfEveryMapFeature)
{
    Scene scene(30);
    TrackedFeatureMap tracked;
    const Feature3D& target = scene.map.begin()->second;
    Feature2D exact(target), close(target), twin(target);
    // Flipping the two lowest bits of one byte leaves this feature a near match of the same map
    // point, though a worse one than the exact copy.
    close.descriptor->data()[0] = static_cast<uint8_t>(close.descriptor->data()[0] ^ 3);
    const TrackedFeatureID a, b;
    tracked.emplace(a, exact);
    tracked.emplace(b, close);
    SLAMNavigationTracker::CorrespondenceSet set;
    set.match(tracked, scene.map);
    ASSERT_EQ(set.size(), 1);
    EXPECT_EQ(set.at(0).getTrackedPointID(), a);
    // Equal distances both stay.
    const TrackedFeatureID c;
    // The exact feature and its twin now compete for one map point with the same distance, and
    // neither is better, so neither is dropped.
    tracked.erase(b);
    tracked.emplace(c, twin);
    set.clear();
    set.match(tracked, scene.map);
    EXPECT_EQ(set.size(), 2);
}

TEST(SLAMNavigationTracker, ThreeWideRaysTriangulateANewMapPoint)
{
    Scene scene(25, 9);
    // Built without trackerFor because the map has to start empty; every point in it later comes
    // from triangulation.
    SLAMNavigationTracker tracker(3, 6.0f, 9.0f);
    tracker.setCamera(testCamera());
    tracker.getFeatureContainer().setCapacity(100);
    // Sideways steps of 2.5 degrees seen from the map's centre.
    for (int k = 0; k < 3; ++k) {
        // The translation is fixed in camera space, so turning the pose moves the camera along a
        // circle of radius 600 around the origin. Each 2.5 degree step shifts it by about 26
        // units, which gives the rays their different directions.
        const math::FMatrix pose = posed(-2.5f + 2.5f * k, 0.0f);
        tracker.extendMap(scene.view(testCamera(), pose), pose);
    }
    const FeatureMap3D& grown = tracker.getFeatureContainer();
    EXPECT_GE(grown.size(), 20);
    EXPECT_EQ(tracker.getCorrespondences().size(), grown.size());
    for (const auto& entry : grown) {
        // Track ids are not compared here; each new point is measured against its nearest true
        // point, which must lie within half a unit.
        double best = 1e9;
        for (const auto& truth : scene.map)
            best = std::min<double>(best, std::hypot(std::hypot(entry.second.x - truth.second.x, entry.second.y - truth.second.y),
                                             entry.second.z - truth.second.z));
        EXPECT_LT(best, 0.5);
        EXPECT_TRUE(entry.second.hasNormal);
    }
    for (const TrackedCorrespondence& c : tracker.getCorrespondences())
        EXPECT_EQ(c.getWeight(), 0.123456f);
    // Those still waiting for a wide enough third ray stay candidates.
    EXPECT_LE(static_cast<size_t>(grown.size()) + tracker.getTriangulator().candidates.size(), 25u);
}

TEST(TriangulationCandidate, NeverTakesAFourthRayNorOneTooCloseToAHeldRay)
{
    TriangulationCandidate c{Feature2D(3)};
    // Two degrees are 0.0349 radians. The ray at 0.03 is therefore too close to the first one,
    // while those at 0.05 and -0.05 are far enough from it and 0.1 apart from each other.
    const float cos2 = std::cos(2.0f * 0.017453292f);
    const Eigen::Vector3f o(0, 0, 0);
    EXPECT_TRUE(c.addFirstRay(o, Eigen::Vector3f(0, 0, -1)));
    EXPECT_FALSE(c.addRay(o, Eigen::Vector3f(std::sin(0.03f), 0, -std::cos(0.03f)), cos2));
    EXPECT_TRUE(c.addRay(o, Eigen::Vector3f(std::sin(0.05f), 0, -std::cos(0.05f)), cos2));
    EXPECT_TRUE(c.addRay(o, Eigen::Vector3f(-std::sin(0.05f), 0, -std::cos(0.05f)), cos2));
    // At 0.5 radians this ray is wide enough, so the refusal comes from the three rays already
    // held.
    EXPECT_FALSE(c.addRay(o, Eigen::Vector3f(0, std::sin(0.5f), -std::cos(0.5f)), cos2));
    EXPECT_EQ(c.count, 3);
}

TEST(SLAMNavigationTracker, MatchedRatiosAndGravityConsistency)
{
    SLAMNavigationTracker tracker(3, 6.0f, 9.0f);
    EXPECT_EQ(tracker.computeMatchedRatios(TrackedFeatureMap()), (LevelRatios{0.0f, 0.0f, 0.0f, 0.0f}));
    const math::FMatrix turned = posed(90.0f, 0.0f);
    // The target direction is turned into camera space and compared with the measured one against
    // a least cosine of 0.94, about 20 degrees. A zero measurement is accepted as no evidence
    // against the pose. The other cases have cosines of 1, -1 and 0, well away from the limit.
    struct Case {
        Vector3d measured;
        Vector3d target;
        bool consistent;
    } cases[] = {{Vector3d(0, 0, 0), Vector3d(0, -1, 0), true},
                 {Vector3d(0, -1, 0), Vector3d(0, -1, 0), true},
                 {Vector3d(0, 1, 0), Vector3d(0, -1, 0), false},
                 // The pose turns the target's x axis onto the camera's -z.
                 {Vector3d(0, 0, -1), Vector3d(1, 0, 0), true},
                 {Vector3d(1, 0, 0), Vector3d(1, 0, 0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(checkGravityConsistency(turned, c.measured, c.target, 0.94f), c.consistent);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
