/*
 * Checks the graph that learns new map points while tracking. Keyframes enter with their tracked
 * correspondences and are dropped again if they show nothing new; map features become fixed
 * references, and tracked points without a feature become candidates until enough rays allow a
 * triangulation. A background worker then refines poses and points, and the positions are copied
 * back into the feature map. The tests hold mapMutex while they add keyframes or triangulate, and
 * let go of it before a worker cycle, since the worker shares the graph.
 */
#include "Tracking/SLAM/Map/RefinedObservationGraph.h"
#include "tests/support/BundleProblem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <Eigen/Geometry>

using trelvo::MobileCamera;
using trelvo::tracking::Feature2D;
using trelvo::tracking::FeatureContainer;
using trelvo::tracking::RefinedObservationGraph;
using trelvo::tracking::TrackedCorrespondence;
namespace ts = trelvo::testsupport;

namespace {

using FeatureMap = RefinedObservationGraph::FeatureMap;
using TrackedPointID = RefinedObservationGraph::TrackedPointID;

const double kPi = 3.14159265358979323846;
const int kDescriptorType = 3;

double radians(double degrees) { return degrees * kPi / 180.0; }

MobileCamera testCamera() { return MobileCamera(500.0f, 500.0f, 320.0f, 240.0f, 640, 480); }

// A camera on a horizontal circle of the radius around the origin, looking at it.
Eigen::Matrix4d circlePose(double degrees, double radius = 4.0)
{
    // 0 degrees puts the camera at (0, 0, radius) and 90 degrees at (radius, 0, 0).
    const double a = radians(degrees);
    return ts::lookAtPose(Eigen::Vector3d(radius * std::sin(a), 0.0, radius * std::cos(a)), Eigen::Vector3d::Zero());
}

// Copies the 16 values in Eigen's column order. The vector owns them, so the pointer handed to
// addKeyframe stays valid after the converted matrix is gone.
std::vector<float> floats(const Eigen::Matrix4d& pose)
{
    const Eigen::Matrix4f p = pose.cast<float>();
    return std::vector<float>(p.data(), p.data() + 16);
}

// Pixel of X seen from the pose, its viewing ray tilted about the camera's x
// axis by tiltDegrees.
Eigen::Vector2f pixelOf(const Eigen::Matrix4d& pose, const Eigen::Vector3d& X, double tiltDegrees = 0.0)
{
    Eigen::Vector3d Xc = pose.topLeftCorner<3, 3>() * X + pose.topRightCorner<3, 1>();
    // Applied after the change to camera coordinates, so the ray turns about the camera's own x
    // axis and the camera centre stays on it.
    Xc = Eigen::AngleAxisd(radians(tiltDegrees), Eigen::Vector3d::UnitX()) * Xc;
    Eigen::Vector2f pixel;
    EXPECT_TRUE(testCamera().normalizedToImage(static_cast<float>(Xc.x() / Xc.z()), static_cast<float>(Xc.y() / Xc.z()),
                                               &pixel.x(), &pixel.y()));
    return pixel;
}

// One untracked feature at a pixel, with a recognisable descriptor and sign.
FeatureContainer<Feature2D> oneFeature(const Eigen::Vector2f& pixel, int level)
{
    FeatureContainer<Feature2D> features(kDescriptorType, 1);
    Feature2D& f = *features.add();
    f.x = pixel.x();
    f.y = pixel.y();
    f.level = level;
    f.polarity = true;
    // The tests look for this byte in the finished map feature, to see that the descriptor came
    // along with the point.
    f.descriptor->data()[0] = 42;
    return features;
}

// Takes no lock despite its name; it only sets the camera, and each test locks mapMutex itself.
struct LockedGraph {
    LockedGraph() { graph.setCamera(testCamera()); }
    RefinedObservationGraph graph;
};

// Adds a keyframe at the pose that sees the map's features.
int addTrackedFrame(RefinedObservationGraph& g, const Eigen::Matrix4d& pose, const FeatureMap& map, bool* kept = nullptr)
{
    const std::vector<float> p = floats(pose);
    // The keyframe has to exist before extendWithFrame can judge it.
    const int frame = g.addKeyframe(p.data(), testCamera(), 1.0);
    std::vector<TrackedCorrespondence> correspondences;
    for (const auto& entry : map) {
        // Projected without a tilt, so these observations agree with the pose up to float
        // rounding.
        const Eigen::Vector2f px = pixelOf(pose, Eigen::Vector3d(entry.second.x, entry.second.y, entry.second.z));
        correspondences.emplace_back(entry.second.x, entry.second.y, entry.second.z, px.x(), px.y(), 0, 1.0f,
                                     TrackedPointID(), entry.first);
    }
    // False means that the keyframe was taken out again. The index returned below is then free,
    // and a later keyframe may receive it.
    const bool stays = g.extendWithFrame(frame, correspondences, map);
    if (kept)
        *kept = stays;
    return frame;
}

FeatureMap gridMap(int n)
{
    // Room for new features.
    FeatureMap map(kDescriptorType, n * n + 10);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // For n = 4 x and y run from -0.6 to 0.3 and z from -0.6 to 0.6. For n = 1 the single
            // feature lies at the origin.
            auto& f = map.add()->second;
            f.z = 0.2f * static_cast<float>(i - j);
            f.x = 0.3f * static_cast<float>(i - n / 2);
            f.y = 0.3f * static_cast<float>(j - n / 2);
        }
    }
    return map;
}

// The first keyframe stays, a second one from the same view goes and hands its
// handle to the next keyframe, a view 10 degrees away stays; map features
// become fixed references once.
TEST(RefinedObservationGraph, KeepsOnlyNovelKeyframesAndEntersTheMapOnce)
{
    LockedGraph s;
    RefinedObservationGraph& g = s.graph;
    const FeatureMap map = gridMap(4);
    std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());

    bool kept = false;
    const int first = addTrackedFrame(g, circlePose(0.0), map, &kept);
    EXPECT_TRUE(kept);
    EXPECT_EQ(g.firstKeyframeIndex(), first);
    // Each of the 4 x 4 map features is entered once, and as a fixed reference.
    EXPECT_EQ(g.getNumberOfReferences(), 16);
    EXPECT_EQ(g.fixedReferences().size(), 16u);
    // The references form a chain that ends with -1. Handles are not promised to be consecutive,
    // so the tests walk the chain instead of counting.
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        ASSERT_NE(map.find(g.mapFeatureId(r)), map.end());
        EXPECT_TRUE(g.isReferenceEnabled(r));
    }

    // Only one degree from the first view, so the keyframe is rejected.
    const int same = addTrackedFrame(g, circlePose(1.0), map, &kept);
    EXPECT_FALSE(kept);
    EXPECT_EQ(g.getNumberOfFrames(), 1);
    EXPECT_EQ(g.keyframes(), std::vector<int>{first});
    // The rejected keyframe must take its observations with it; a count of 2 would mean that some
    // were left behind.
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        EXPECT_EQ(g.getObservationCount(r), 1);

    const int novel = addTrackedFrame(g, circlePose(10.0), map, &kept);
    EXPECT_TRUE(kept);
    // The handle of the rejected keyframe is in use again, so an index kept from a rejected call
    // would now name a different view.
    EXPECT_EQ(novel, same);
    EXPECT_EQ(g.getNumberOfFrames(), 2);
    EXPECT_EQ(g.getNumberOfReferences(), 16);
    EXPECT_EQ(g.firstKeyframeIndex(), first);

    // A frame with no enabled observation is novel.
    const std::vector<float> p = floats(circlePose(10.5));
    const int blind = g.addKeyframe(p.data(), testCamera(), 2.0);
    // Half a degree from the previous keyframe would normally be too close, but without
    // correspondences there is no shared point to measure an angle at.
    EXPECT_TRUE(g.extendWithFrame(blind, {}, map));
}

// A finer level replaces the stored measurement, a coarser one does not.
TEST(RefinedObservationGraph, AFinerCorrespondenceReplacesTheObservation)
{
    LockedGraph s;
    RefinedObservationGraph& g = s.graph;
    // One feature at the origin, so the frame has a single reference and a single observation to
    // follow.
    FeatureMap map = gridMap(1);
    std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
    const std::vector<float> p = floats(circlePose(0.0));
    const int frame = g.addKeyframe(p.data(), testCamera(), 1.0);
    const auto& feature = *map.begin();
    // Only the column and the level change between calls; the feature is the same one, so each
    // call meets the observation already stored.
    const auto correspondence = [&](float u, int level) {
        return TrackedCorrespondence(0, 0, 0, u, 240.0f, level, 1.0f, TrackedPointID(), feature.first);
    };
    g.extendWithFrame(frame, {correspondence(330.0f, 2)}, map);
    g.extendWithFrame(frame, {correspondence(340.0f, 3)}, map);
    const int reference = g.firstReference();
    const int observation = g.findObservation(frame, reference);
    // Level 3 is coarser than the stored level 2, so the second call changes neither the level nor
    // the measurement.
    EXPECT_EQ(g.getObservationLevel(observation), 2);
    // Measurements are stored normalised: (330 - 320) / 500 = 0.02, where the ignored call would
    // have given 0.04. The sign is left open by the absolute value.
    EXPECT_NEAR(std::abs(g.getObservationMeasurement(observation).x()), 10.0 / 500.0, 1e-7);
    g.extendWithFrame(frame, {correspondence(350.0f, 1)}, map);
    // The same observation handle is read again: a finer measurement is written in place. The
    // column 350 gives 30 / 500 = 0.06.
    EXPECT_EQ(g.getObservationLevel(observation), 1);
    EXPECT_NEAR(std::abs(g.getObservationMeasurement(observation).x()), 30.0 / 500.0, 1e-7);
}

// Candidates follow tracked points: new ones are disabled at the origin with
// a copy of the descriptor, known ones gain observations, unseen ones go.
TEST(RefinedObservationGraph, CandidatesFollowTheTrackedPoints)
{
    LockedGraph s;
    RefinedObservationGraph& g = s.graph;
    // An empty map adds no fixed references, so the reference counts below are candidates alone.
    const FeatureMap empty(kDescriptorType, 0);
    std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
    // Each default-constructed id is a new one, which is what makes a and b two different points.
    const TrackedPointID a, b;

    const int f1 = addTrackedFrame(g, circlePose(0.0), empty);
    FeatureContainer<Feature2D> two(kDescriptorType, 2);
    for (int i = 0; i < 2; ++i) {
        Feature2D& f = *two.add();
        f.x = 300.0f + 10.0f * static_cast<float>(i);
        f.y = 200.0f;
        f.level = i;
        f.descriptor->data()[0] = static_cast<std::uint8_t>(7 + i);
    }
    // Ids and features are paired by position: a gets level 0 and descriptor byte 7, b gets level
    // 1 and byte 8.
    g.trackCandidateReferences(f1, {a, b}, two);
    ASSERT_EQ(g.getNumberOfReferences(), 2);
    int ra = -1;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        EXPECT_FALSE(g.isReferenceEnabled(r));
        EXPECT_EQ(g.getReferencePosition(r), Eigen::Vector3d::Zero());
        if (g.trackedPointId(r) == a)
            ra = r;
    }
    ASSERT_NE(ra, -1);
    ASSERT_NE(g.descriptor(ra).descriptor, nullptr);
    // Another address but the same byte: the candidate holds its own copy and does not depend on
    // the list it came from.
    EXPECT_NE(g.descriptor(ra).descriptor, two[0].descriptor);
    EXPECT_EQ(g.descriptor(ra).descriptor->data()[0], 7);
    EXPECT_EQ(g.getObservationLevel(g.findObservation(f1, ra)), 0);

    const int f2 = addTrackedFrame(g, circlePose(10.0), empty);
    g.trackCandidateReferences(f2, {a}, oneFeature(Eigen::Vector2f(310.0f, 200.0f), 1));
    // Point b is missing from this frame, so its candidate is removed at once, while a keeps its
    // handle and gains a second observation.
    EXPECT_EQ(g.getNumberOfReferences(), 1);
    EXPECT_EQ(g.firstReference(), ra);
    EXPECT_EQ(g.getObservationCount(ra), 2);

    const int f3 = addTrackedFrame(g, circlePose(20.0), empty);
    // A frame in which nothing is tracked clears the last candidate too, even though it already
    // had two rays.
    g.trackCandidateReferences(f3, {}, FeatureContainer<Feature2D>(kDescriptorType, 0));
    EXPECT_EQ(g.getNumberOfReferences(), 0);
}

struct TriangulationCase {
    const char* name;
    // At most four, the number of tilt signs in the test below.
    int rays;
    // The angle between the first and the last camera; the others are spread evenly between them.
    double spanDegrees;
    // Each ray tilted by this much, alternately up and down.
    double errorDegrees;
    int level;
    // A feature, a removed candidate, or a candidate left waiting.
    enum Outcome { FEATURE, REMOVED, CANDIDATE } outcome;
};

// Level thresholds: 0.1 degree at level 0, times 1.5 per level; deeper
// levels keep the level 3 threshold (0.3375 degrees).
TEST(RefinedObservationGraph, TriangulatesCandidatesWithEnoughWellMetRays)
{
    // Level 2 allows 0.1 * 1.5 * 1.5 = 0.225 degrees, so 0.2 passes and 0.25 fails, although 0.2
    // fails at level 0. Level 7 stops at 0.3375, so 0.3 passes and 0.4 fails. The first two cases
    // have perfect rays but too few of them or too small an angle, so they wait and are not thrown
    // away.
    const TriangulationCase cases[] = {
        {"three rays wait", 3, 20.0, 0.0, 0, TriangulationCase::CANDIDATE},
        {"four rays under 6 degrees wait", 4, 5.0, 0.0, 0, TriangulationCase::CANDIDATE},
        {"level 0, 0.05 degree", 4, 20.0, 0.05, 0, TriangulationCase::FEATURE},
        {"level 0, 0.2 degree", 4, 20.0, 0.2, 0, TriangulationCase::REMOVED},
        {"level 2, 0.2 degree", 4, 20.0, 0.2, 2, TriangulationCase::FEATURE},
        {"level 2, 0.25 degree", 4, 20.0, 0.25, 2, TriangulationCase::REMOVED},
        {"level 7, 0.3 degree", 4, 20.0, 0.3, 7, TriangulationCase::FEATURE},
        {"level 7, 0.4 degree", 4, 20.0, 0.4, 7, TriangulationCase::REMOVED},
    };
    for (const TriangulationCase& c : cases) {
        SCOPED_TRACE(c.name);
        LockedGraph s;
        RefinedObservationGraph& g = s.graph;
        FeatureMap map(kDescriptorType, 10);
        std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
        const TrackedPointID id;
        const Eigen::Vector3d truth(0.0, 0.0, 0.0);
        // Up-down-down-up keeps the configuration symmetric, so the rays meet
        // near the point and each misses it by about the tilt.
        const double tilts[] = {1.0, -1.0, -1.0, 1.0};
        for (int k = 0; k < c.rays; ++k) {
            // For four rays over 20 degrees this gives -10, -3.33, 3.33 and 10. The test on the
            // ray count avoids a division by zero for a single ray.
            const double angle = c.rays > 1 ? -0.5 * c.spanDegrees + c.spanDegrees * k / (c.rays - 1) : 0.0;
            const Eigen::Matrix4d pose = circlePose(angle);
            // The map is still empty, so no enabled point is seen and each keyframe stays however
            // close the views are; the count after the loop confirms it.
            const int frame = addTrackedFrame(g, pose, map);
            // The same id in each frame joins the rays into one candidate.
            g.trackCandidateReferences(frame, {id}, oneFeature(pixelOf(pose, truth, tilts[k] * c.errorDegrees), c.level));
        }
        ASSERT_EQ(g.getNumberOfFrames(), c.rays);
        // Read before the triangulation, because a successful candidate keeps its handle and only
        // changes from disabled to enabled.
        const int r = g.firstReference();
        std::vector<TrackedCorrespondence> correspondences;
        g.triangulateNewReferences(map, correspondences);

        switch (c.outcome) {
        case TriangulationCase::CANDIDATE:
            EXPECT_EQ(g.getNumberOfReferences(), 1);
            EXPECT_FALSE(g.isReferenceEnabled(r));
            EXPECT_TRUE(map.empty());
            EXPECT_TRUE(correspondences.empty());
            break;
        // Rays that miss each other by too much delete the candidate, and neither the map nor the
        // correspondences receive a trace of it.
        case TriangulationCase::REMOVED:
            EXPECT_EQ(g.getNumberOfReferences(), 0);
            EXPECT_TRUE(map.empty());
            EXPECT_TRUE(correspondences.empty());
            break;
        case TriangulationCase::FEATURE: {
            ASSERT_EQ(g.getNumberOfReferences(), 1);
            EXPECT_TRUE(g.isReferenceEnabled(r));
            ASSERT_EQ(map.size(), 1);
            const auto& feature = *map.begin();
            // The reference is linked to the new map feature, which is how later position updates
            // find their way back.
            EXPECT_EQ(g.mapFeatureId(r), feature.first);
            // 4 m away, a tilt of 0.3 degree moves a ray by 2 cm.
            EXPECT_LT((Eigen::Vector3d(feature.second.x, feature.second.y, feature.second.z) - truth).norm(), 0.03);
            EXPECT_LT((g.getReferencePosition(r) - truth).norm(), 0.03);
            ASSERT_NE(feature.second.descriptor, nullptr);
            // Descriptor and polarity come from the tracked feature made by oneFeature.
            EXPECT_EQ(feature.second.descriptor->data()[0], 42);
            EXPECT_TRUE(feature.second.polarity);
            // Viewed along the newest ray: from the last camera towards the point.
            EXPECT_TRUE(feature.second.hasNormal);
            // The last camera stands at +10 degrees, so its ray to the origin has z = -cos 10 =
            // -0.985; negated, that is above 0.9.
            EXPECT_GT(feature.second.getNormal().z * -1.0f, 0.9f);
            ASSERT_EQ(correspondences.size(), 1u);
            const TrackedCorrespondence& t = correspondences[0];
            EXPECT_EQ(t.getFeatureID(), feature.first);
            EXPECT_EQ(t.getTrackedPointID(), id);
            // The returned correspondence ties the tracked point to its new feature but holds no
            // measured pixel: image position 0, 0, level 0 and a low weight.
            EXPECT_FLOAT_EQ(t.getWeight(), 0.01f);
            EXPECT_EQ(t.getLevel(), 0);
            EXPECT_EQ(t.getImageX(), 0.0f);
            EXPECT_EQ(t.getImageY(), 0.0f);
            EXPECT_EQ(t.getX(), feature.second.x);
            break;
        }
        }
    }
}

// A candidate that passes the angle and ray-count tests but cannot become a
// feature stays a candidate: when a keyframe's pose came out as NaN its ray
// meets nothing (the intersection is singular, no feature at a meaningless
// point), and a full feature map takes no new feature.
TEST(RefinedObservationGraph, ACandidateThatCannotBecomeAFeatureWaits)
{
    const struct {
        const char* name;
        bool brokenLastPose;
        int mapCapacity;
    } cases[] = {{"singular intersection", true, 10}, {"full map", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockedGraph s;
        RefinedObservationGraph& g = s.graph;
        FeatureMap map(kDescriptorType, c.mapCapacity);
        std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
        const TrackedPointID id;
        for (int k = 0; k < 4; ++k) {
            // The same -10 to 10 degrees as in the successful cases, so the angle is not what
            // makes the candidate wait.
            Eigen::Matrix4d pose = circlePose(-10.0 + 20.0 * k / 3.0);
            // Computed before the pose is damaged, so the feature itself has a valid pixel and
            // only the keyframe is bad.
            const Eigen::Vector2f pixel = pixelOf(pose, Eigen::Vector3d::Zero());
            if (c.brokenLastPose && k == 3)
                pose(0, 0) = std::numeric_limits<double>::quiet_NaN();
            const int frame = addTrackedFrame(g, pose, map);
            g.trackCandidateReferences(frame, {id}, oneFeature(pixel, 0));
        }
        // All four rays are present, which rules out the ray count as the reason for waiting.
        ASSERT_EQ(g.getObservationCount(g.firstReference()), 4);
        std::vector<TrackedCorrespondence> correspondences;
        g.triangulateNewReferences(map, correspondences);
        ASSERT_EQ(g.getNumberOfReferences(), 1);
        // Still there and still disabled: the candidate is neither removed nor half turned into a
        // feature.
        EXPECT_FALSE(g.isReferenceEnabled(g.firstReference()));
        EXPECT_TRUE(map.empty());
        EXPECT_TRUE(correspondences.empty());
    }
}

// Positions flow back into the map; a feature removed from it is skipped.
TEST(RefinedObservationGraph, UpdatesFeaturePositionsOfFeaturesStillInTheMap)
{
    LockedGraph s;
    RefinedObservationGraph& g = s.graph;
    FeatureMap map = gridMap(2);
    std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
    addTrackedFrame(g, circlePose(0.0), map);
    // A copy of the key, because the entry it comes from is erased below.
    const auto removed = map.begin()->first;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        g.referencePosition(r) += Eigen::Vector3d(1.0, 2.0, 3.0);
    // Moving the references did not touch the map, so this copy still holds the old positions.
    const FeatureMap before = map;
    map.features.erase(removed);
    g.updateFeaturePositions(map);
    // The fourth reference still has a moved position, but its feature must not come back into the
    // map.
    EXPECT_EQ(map.size(), 3);
    for (const auto& entry : map) {
        const auto& old = before.find(entry.first)->second;
        EXPECT_FLOAT_EQ(entry.second.x, old.x + 1.0f);
        EXPECT_FLOAT_EQ(entry.second.y, old.y + 2.0f);
        EXPECT_FLOAT_EQ(entry.second.z, old.z + 3.0f);
    }
}

// A map learning session: keyframes of a perturbed trajectory around a
// loaded map, refined in the background from the fifth keyframe on.
struct LearningSession {
    LearningSession()
    {
        ts::BundleProblemOptions o;
        o.frames = 8;
        o.points = 120;
        o.arcDegrees = 70.0;
        // The map starts at the true points, so the error at the start comes from the poses and
        // the measurement noise.
        o.pointPerturbation = 0.0;
        // In normalised units; at a focal length of 500 pixels this is a quarter of a pixel.
        o.measurementNoise = 0.0005;
        problem = ts::makeBundleProblem(11, o);
        map = FeatureMap(kDescriptorType, o.points + 10);
        for (const Eigen::Vector3d& X : problem.truePoints) {
            auto& f = map.add()->second;
            f.x = static_cast<float>(X.x());
            f.y = static_cast<float>(X.y());
            f.z = static_cast<float>(X.z());
        }
        // Collected after the last insertion, so no later add can disturb the stored iterators.
        // addFrame looks them up by point number, so the map has to be walked in insertion order.
        for (auto it = map.begin(); it != map.end(); ++it)
            features.push_back(it);
        graph.setCamera(testCamera());
    }

    // Keyframe k with the tracker's (perturbed) pose and noisy pixels.
    int addFrame(std::size_t k)
    {
        // Held for the whole frame, so the worker cannot change the graph between adding the
        // keyframe and copying the positions back.
        std::lock_guard<trelvo::common::Mutex> lock(graph.mapMutex());
        const std::vector<float> p = floats(problem.startPoses[k]);
        const int frame = graph.addKeyframe(p.data(), testCamera(), static_cast<double>(k));
        std::vector<TrackedCorrespondence> correspondences;
        for (const ts::BundleProblem::Observation& ob : problem.observations) {
            if (static_cast<std::size_t>(ob.frame) != k)
                continue;
            const auto it = features[static_cast<std::size_t>(ob.point)];
            float u = 0.0f, v = 0.0f;
            // The problem supplies normalised measurements, while correspondences carry pixels.
            testCamera().normalizedToImage(static_cast<float>(ob.measurement.x()),
                                           static_cast<float>(ob.measurement.y()), &u, &v);
            correspondences.emplace_back(it->second.x, it->second.y, it->second.z, u, v, 0, 1.0f, TrackedPointID(),
                                         it->first);
        }
        EXPECT_TRUE(graph.extendWithFrame(frame, correspondences, map));
        // Called after every keyframe; the graph itself decides when there are enough to start the
        // worker.
        graph.startRefinementWhenReady();
        // Writes the refined positions into the map, so the next frame's correspondences already
        // use them.
        graph.updateFeaturePositions(map);
        frames.push_back(frame);
        return frame;
    }

    // RMS of the normalised residuals of every observation so far.
    double rms()
    {
        // The worker may be writing poses and points, so both are read under the lock.
        std::lock_guard<trelvo::common::Mutex> lock(graph.mapMutex());
        double sum = 0.0;
        int n = 0;
        for (int f : frames) {
            const Eigen::Matrix4d& pose = graph.getFramePose(f);
            for (int h = graph.firstObservationOf(f); h != -1; h = graph.nextObservationOf(h)) {
                const Eigen::Vector3d Xc =
                    pose.topLeftCorner<3, 3>() * graph.getReferencePosition(graph.observationReferenceIndex(h)) +
                    pose.topRightCorner<3, 1>();
                sum += (graph.getObservationMeasurement(h) - Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z()))
                           .squaredNorm();
                // Each observation adds two residuals, x and y. At least one observation is
                // needed, otherwise the result is 0 / 0.
                n += 2;
            }
        }
        return std::sqrt(sum / n);
    }

    ts::BundleProblem problem;
    // Only a placeholder until the constructor assigns the real map, which must happen before
    // iterators into it are stored.
    FeatureMap map{kDescriptorType, 0};
    // The map's features in the order of the problem's points.
    std::vector<FeatureMap::iterator> features;
    RefinedObservationGraph graph;
    std::vector<int> frames;
};

// The worker starts with the fifth keyframe, once; with re-fixing each cycle
// the first keyframe never moves while the others are pulled onto the map.
TEST(RefinedObservationGraph, RefinesInTheBackgroundFromTheFifthKeyframe)
{
    LearningSession session;
    // One keyframe short of the start, so the worker must still be idle.
    for (std::size_t k = 0; k < 4; ++k)
        session.addFrame(k);
    EXPECT_FALSE(session.graph.worker().isRunning());
    // Copied by value, since the worker will run on the graph's own poses before the comparison at
    // the end.
    const Eigen::Matrix4d firstPose = session.graph.getFramePose(session.frames[0]);
    const double before = session.rms();
    // Starting above ten times the noise, 0.005, makes sure that the final limit cannot be met
    // without any refinement.
    ASSERT_GT(before, 10.0 * 0.0005);

    session.addFrame(4);
    const auto started = std::chrono::steady_clock::now();
    // The worker starts on its own time, so the test polls for up to five seconds. It holds no
    // lock meanwhile, so the worker can reach the graph.
    while (!session.graph.worker().isRunning() && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(session.graph.worker().isRunning());
    for (std::size_t k = 5; k < session.problem.startPoses.size(); ++k) {
        // The pause gives the worker time between keyframes, so the later ones arrive while it is
        // refining.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        session.addFrame(k);
    }
    EXPECT_TRUE(session.graph.worker().isRunning());

    // An upper limit only; the loop ends as soon as the worker has nothing left to do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!session.graph.worker().isIdle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(session.graph.worker().isIdle());

    // Back at the measurement noise (0.0005).
    EXPECT_LT(session.rms(), 1.5 * 0.0005);
    // Taken after rms has returned, because rms locks the same mutex itself.
    std::lock_guard<trelvo::common::Mutex> lock(session.graph.mapMutex());
    // Compared byte by byte: the first keyframe anchors the solution, and even a rounding change
    // would mean that it had been moved.
    EXPECT_EQ(0, std::memcmp(session.graph.getFramePose(session.frames[0]).data(), firstPose.data(),
                             sizeof(double) * 16));
}

// A candidate triangulated after the worker's copy was made is refined by
// the next cycle like any other point.
TEST(RefinedObservationGraph, TheWorkerRefinesNewlyTriangulatedPoints)
{
    LockedGraph s;
    RefinedObservationGraph& g = s.graph;
    FeatureMap map = gridMap(4);
    const TrackedPointID id;
    const Eigen::Vector3d truth(0.1, 0.2, 0.3);
    g.setTriangulationAngle(1.0f);
    std::vector<Eigen::Matrix4d> poses;
    {
        std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
        for (int k = 0; k < 4; ++k) {
            poses.push_back(circlePose(-15.0 + 10.0 * k));
            const int frame = addTrackedFrame(g, poses.back(), map);
            // The tilts alternate between -0.03 and 0.03 degrees. At 4 m that moves a ray by about
            // 2 mm, enough to leave the refinement something to improve.
            g.trackCandidateReferences(frame, {id},
                                       oneFeature(pixelOf(poses.back(), truth, k % 2 ? 0.03 : -0.03), 0));
        }
    }
    // Run directly on this thread and without the lock. The candidate is still disabled, so the
    // worker's first copy of the graph is made before the point is usable.
    g.worker().cycle();
    int r = -1;
    Eigen::Vector3d triangulated;
    {
        std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
        std::vector<TrackedCorrespondence> correspondences;
        g.triangulateNewReferences(map, correspondences);
        // The 16 map features are references too, so the new point is found by its tracked id.
        for (int q = g.firstReference(); q != -1; q = g.nextReference(q))
            if (g.trackedPointId(q) == id)
                r = q;
        ASSERT_NE(r, -1);
        ASSERT_EQ(g.getObservationCount(r), 4);
        ASSERT_EQ(g.getNumberOfFrames(), 4);
        ASSERT_TRUE(g.isReferenceEnabled(r));
        // A copy of the value, needed to see whether the next cycle moves the point.
        triangulated = g.getReferencePosition(r);
    }
    g.worker().cycle();
    std::lock_guard<trelvo::common::Mutex> lock(g.mapMutex());
    // An unchanged position would mean that the second cycle worked on the old copy and left the
    // new point out.
    EXPECT_NE(g.getReferencePosition(r), triangulated);
    // The refined point must also lie within 1 cm of the true one, so a move in the wrong
    // direction does not pass.
    EXPECT_LT((g.getReferencePosition(r) - truth).norm(), 0.01);
}

}  // namespace
