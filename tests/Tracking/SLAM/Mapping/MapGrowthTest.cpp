/*
 * Checks how features tracked in several keyframes become 3D references of the map. Growth builds
 * a map whose keyframes observe one point and records that feature as a candidate; a test then
 * passes a current view to triangulateNewPoints and hands the result, or the known point itself,
 * to promoteTriangulatedPoints. The map, the candidate graph and the feature identifier are shared
 * between those steps, so keyframes and candidates must be recorded first. Depth point collection
 * and the ray helpers are tested on their own, without a map.
 */
#include "Tracking/SLAM/Mapping/MapGrowth.h"

#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::testsupport;

namespace {

const Eigen::Vector3f kPoint(0.2f, 0.1f, -2.0f);

// The pixel at which a camera at the pose sees the world point.
TrackedFeature seen(const Eigen::Matrix4f& pose, const Eigen::Vector3f& world)
{
    // The pose maps world to camera, so the camera centre lies at minus the offset: poseAt(-0.3f,
    // 0, 0) looks from x = +0.3. At offset 0, kPoint gives the normalised position (0.2 / -2, 0.1
    // / -2) = (-0.1, -0.05).
    const Eigen::Vector3f c = pose.topLeftCorner<3, 3>() * world + pose.block<3, 1>(0, 3);
    float u, v;
    EXPECT_TRUE(testCamera().normalizedToImage(c.x() / c.z(), c.y() / c.z(), &u, &v));
    // Level 1 and the pair 11, 22 are markers that the promotion test expects to find again in the
    // observations and in the binding call.
    return TrackedFeature{u, v, 1, {11, 22}};
}

class RecordingBinding : public TrackedFeatureBinding
{
public:
    void bindToReference(const TrackedPointID& feature, int reference, int a, int b) override
    {
        calls.push_back({feature, reference, a, b});
    }
    struct Call {
        TrackedPointID feature;
        int reference, a, b;
    };
    std::vector<Call> calls;
};

// A tracking map whose keyframes sit at the given x offsets, with the feature
// recorded as a candidate in each of them.
struct Growth {
    SLAMRawMap map;
    SLAMRawMapGraph candidates;
    MobileCamera camera = testCamera();
    // A default-built identifier is distinct from others, and each view of the feature carries
    // this same one, which ties the views together.
    TrackedPointID feature;

    // The angle limit is handed over as a cosine, so a wider angle means a smaller value: 5
    // degrees become about 0.9962.
    Growth(const std::vector<float>& keyframeXs, int minObservations, float minAngleDegrees)
        : candidates(minObservations, std::cos(minAngleDegrees * static_cast<float>(M_PI) / 180.f))
    {
        double t = 1.0;
        for (float x : keyframeXs) {
            // The keyframe gets no located points, so the map starts without references and the
            // feature is known only to the candidate graph.
            map.addCameraPoseAndLocated3dPointsToGraph(pyramidOf(greyPicture(32, 24, 1)), poseAt(x, 0, 0), t++, {},
                                                       camera, nullptr);
            addFrameObservations(map, features(poseAt(x, 0, 0)), camera, candidates);
        }
    }
    TrackedFeatures features(const Eigen::Matrix4f& pose) const { return {{feature, seen(pose, kPoint)}}; }
};

TEST(MapGrowth, CandidateOfOneKeyframeIsNeitherTriangulatedNorPromoted)
{
    // The rays from the keyframe and the current view meet at about 14 degrees, well over the 5
    // asked for; what falls short is the number of views, two against a minimum of 3.
    Growth growth({0.f}, 3, 5.f);
    const Eigen::Matrix4f now = poseAt(-0.5f, 0, 0);
    std::vector<NewPoint> points;
    triangulateNewPoints(growth.map, growth.features(now), now, growth.candidates, growth.camera, points);
    EXPECT_TRUE(points.empty());

    std::vector<ObservationGraph::Reference> added;
    // The exact point is handed in, so the refusal here comes from the promotion's own check and
    // not from a failed triangulation.
    promoteTriangulatedPoints(growth.map, growth.features(now), {{growth.feature, kPoint}}, growth.candidates, added,
                              nullptr, nullptr);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(growth.map.graph().getNumberOfReferences(), 0);
    EXPECT_EQ(growth.candidates.referenceIndexById.size(), 1u);
}

TEST(MapGrowth, WideBaselineCandidateBecomesAMapReferenceWithItsKeyframeObservations)
{
    struct Case {
        bool withDepth;
        bool expectDepth;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        // The camera centres lie at x = 0, 0.3 and 0.6; the outer two rays meet at about 17
        // degrees.
        Growth growth({0.f, -0.3f}, 3, 5.f);
        const Eigen::Matrix4f now = poseAt(-0.6f, 0, 0);
        const TrackedFeatures features = growth.features(now);
        std::vector<NewPoint> points;
        triangulateNewPoints(growth.map, features, now, growth.candidates, growth.camera, points);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_LT((points[0].position - kPoint).norm(), 1e-3f);

        DepthFrame depth(320, 240, 2000);
        RecordingBinding binding;
        std::vector<ObservationGraph::Reference> added;
        promoteTriangulatedPoints(growth.map, features, points, growth.candidates, added, &binding,
                                  c.withDepth ? &depth.frame : nullptr);
        ASSERT_EQ(added.size(), 1u);
        const ObservationGraph& g = growth.map.graph();
        ASSERT_TRUE(g.isValidReference(added[0]));
        // Two observations and not three: the current view helped to triangulate but is no
        // keyframe of the map.
        EXPECT_EQ(g.getObservationCount(added[0].index), 2);
        // An observation handle is halved to index the per-observation arrays, and -1 ends the
        // list.
        for (int h = g.firstObservationOf(added[0].index); h != -1; h = g.nextObservationOf(h)) {
            EXPECT_EQ(g.getObservationLevel(h), 1);
            EXPECT_EQ(growth.map.observationDepth()[h / 2] > 0.0, c.expectDepth);
        }
        // A promoted feature must leave the candidates entirely, or it could be promoted a second
        // time.
        EXPECT_TRUE(growth.candidates.referenceIndexById.empty());
        EXPECT_EQ(growth.candidates.graph.firstRedNode(), -1);
        ASSERT_EQ(binding.calls.size(), 1u);
        EXPECT_EQ(binding.calls[0].reference, added[0].index);
        EXPECT_EQ(binding.calls[0].a, 11);
        EXPECT_EQ(binding.calls[0].b, 22);
    }
}

// The current view's measurement off across the baseline (the best point
// then misses it by two thirds of the shift): a point that misses a
// measurement by more than a pixel stays a candidate.
TEST(MapGrowth, CandidateWhoseRaysMissAMeasurementByMoreThanAPixelStaysACandidate)
{
    // The shift is spread over three views, so the best point takes up a third of it: 1.2 leaves
    // 0.8 pixels and passes, 2 leaves 1.33 and fails.
    struct Case {
        float shiftPixels;
        bool triangulated;
    } cases[] = {{0.f, true}, {1.2f, true}, {2.f, false}, {3.f, false}};
    for (const Case& c : cases) {
        Growth growth({0.f, -0.3f}, 3, 5.f);
        const Eigen::Matrix4f now = poseAt(-0.6f, 0, 0);
        TrackedFeatures features = growth.features(now);
        // The cameras are offset along x only, so a shift in y cannot be absorbed by moving the
        // point in depth.
        features.begin()->second.y += c.shiftPixels;
        std::vector<NewPoint> points;
        triangulateNewPoints(growth.map, features, now, growth.candidates, growth.camera, points);
        EXPECT_EQ(points.size(), c.triangulated ? 1u : 0u) << c.shiftPixels;
    }
}

TEST(MapGrowth, NarrowRaysNeedDepthPointsToTriangulate)
{
    // Keyframes 0.1 apart at 2 m: the rays meet at about 3 degrees.
    struct Case {
        int depthPoints;
        bool triangulated;
    } cases[] = {{0, false}, {1, false}, {2, true}};  // medoid needs 3 candidates
    for (const Case& c : cases) {
        // With a minimum of 2 the number of views suffices, which leaves the narrow angle as the
        // obstacle; the current view sits between the keyframes and does not widen it.
        Growth growth({0.f, -0.1f}, 2, 5.f);
        const Eigen::Matrix4f now = poseAt(-0.05f, 0, 0);
        for (int i = 0; i < c.depthPoints; ++i)
            growth.candidates.depthPoints[growth.feature].push_back(kPoint + Eigen::Vector3f(0.01f * i, 0, 0));
        std::vector<NewPoint> points;
        triangulateNewPoints(growth.map, growth.features(now), now, growth.candidates, growth.camera, points);
        EXPECT_EQ(points.size(), c.triangulated ? 1u : 0u) << c.depthPoints;
    }
}

TEST(MapGrowth, PromotionSkipsKeyframesRemovedFromTheMap)
{
    Growth growth({0.f, -0.3f, -0.6f}, 3, 5.f);
    {
        // The removal comes after the candidates were recorded, so one candidate observation now
        // names a keyframe that the map no longer has. The block ends the write lock before the
        // promotion changes the map.
        auto lock = growth.map.lockForWriting();
        lock->removeFrame(lock->firstFrame());
    }
    const Eigen::Matrix4f now = poseAt(-0.9f, 0, 0);
    std::vector<ObservationGraph::Reference> added;
    promoteTriangulatedPoints(growth.map, growth.features(now), {{growth.feature, kPoint}}, growth.candidates, added,
                              nullptr, nullptr);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(growth.map.graph().getObservationCount(added[0].index), 2);
}

TEST(MapGrowth, DepthPointsComeFromTheFilteredDepthAtTheRoundedPixel)
{
    DepthFrame depth(320, 240, 1000);
    const TrackedPointID inside, border;
    // The first feature rounds to pixel (160, 120). Around the second, at column 1, a window
    // reaching 3 columns to each side would leave the picture, so it yields no point.
    const TrackedFeatures features = {{inside, {159.6f, 120.4f, 0, {0, 0}}}, {border, {1.f, 120.f, 0, {0, 0}}}};
    std::map<TrackedPointID, std::vector<Eigen::Vector3f>> points;
    collectDepthPoints(&depth.frame, features, Eigen::Matrix4f::Identity(), testCamera(), points);
    ASSERT_EQ(points.count(inside), 1u);
    EXPECT_EQ(points.count(border), 0u);
    float u = 160.f, v = 120.f, nx, ny;
    ASSERT_TRUE(testCamera().imageToNormalized(&u, &v, &nx, &ny));
    // Window over columns 157..163: base + x / 16 is 1009 for all of them.
    EXPECT_FLOAT_EQ(points[inside][0].z(), -1009.f);
    EXPECT_FLOAT_EQ(points[inside][0].x(), nx);

    points.clear();
    collectDepthPoints(nullptr, features, Eigen::Matrix4f::Identity(), testCamera(), points);
    Frame plain;
    collectDepthPoints(&plain, features, Eigen::Matrix4f::Identity(), testCamera(), points);
    EXPECT_TRUE(points.empty());
}

TEST(MapGrowth, RayHelpers)
{
    math::Ray3f a, b;
    makeWorldRay(poseAt(-1.f, 0, 0), Eigen::Vector2f(0, 0), a);
    EXPECT_TRUE(a.origin.isApprox(Eigen::Vector3f(1, 0, 0)));
    EXPECT_TRUE(a.direction.isApprox(Eigen::Vector3f(0, 0, 1)));
    makeWorldRay(Eigen::Matrix4f::Identity(), Eigen::Vector2f(0.1f, 0), b);
    // Using the exact cosine of the pair as the limit shows that the comparison includes equality;
    // lowering it by 1e-4 asks for a slightly wider angle and fails.
    const float cosAngle = a.direction.dot(b.direction);
    EXPECT_TRUE(hasWideBaselinePair(cosAngle, {a, b}));
    EXPECT_FALSE(hasWideBaselinePair(cosAngle - 1e-4f, {a, b}));
    EXPECT_FALSE(hasWideBaselinePair(-1.f, {a}));

    Eigen::Vector3f out;
    EXPECT_FALSE(selectMedoidPoint({}, {Eigen::Vector3f::Zero(), Eigen::Vector3f::Ones()}, out));
    // The medoid is the input point with the smallest total distance to the others: the sums are
    // 10, 9 and 17, so (1, 0, 0) wins. The mean would lie at 3.33, dragged off by the outlier.
    EXPECT_TRUE(selectMedoidPoint({}, {Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(1, 0, 0), Eigen::Vector3f(9, 0, 0)},
                                  out));
    EXPECT_EQ(out, Eigen::Vector3f(1, 0, 0));
}

}  // namespace
