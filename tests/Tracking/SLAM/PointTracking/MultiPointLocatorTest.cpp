/*
 * Checks a locator that keeps one image patch per map reference and finds those patches again in a
 * new view. A scene built fresh in each test renders a textured plane, turns it into a keyframe
 * and hands the locator a patch for each observation. The tests then render the plane from another
 * pose, pass in a starting pose and judge the points, the count and the refined pose that come
 * back. The pose is written in place, so a test that repeats a run sets it again first. Settings
 * and previousPoints are changed between calls to single out one limit at a time.
 */
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tests/Tracking/SLAM/MapPointFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using namespace testsupport;
using Key = MultiPointLocator::ReferenceKey;

// The locator is given the address of map.shared. Members are destroyed in reverse order, so
// keeping it declared after the map means it goes first and cannot outlive the graph.
struct LocatorScene {
    TexturedPlane plane;
    MobileCamera camera = planeCamera();
    LockedGraph map;
    PlaneKeyframe keyframe;
    std::unique_ptr<MultiPointLocator> locator;

    explicit LocatorScene(int spacing = 14)
    {
        keyframe = addPlaneKeyframe(map.graph, plane, camera, overheadPose(0, 0, 400), spacing, 16);
        MultiPointLocator::Settings settings;
        settings.graph = &map.shared;
        settings.cameraModel = camera.getCameraModel();
        settings.minCorrelation = 0.75f;
        locator = createMultiPointLocator(settings);
        // Passing the pyramid as a shared_ptr gives the locator a share in its ownership. A failed
        // add is reported here, because later tests compare counts with the number of patches.
        for (std::size_t i = 0; i < keyframe.observations.size(); ++i)
            EXPECT_TRUE(locator->addPatch(keyframe.observations[i],
                                          std::shared_ptr<const graphics::ImagePyramid>(keyframe.pyramid), 0,
                                          keyframe.pixels[i].x(), keyframe.pixels[i].y(), 8, 8));
    }

    // Returns a copy in the order of the patch map, so a test can take the keys first and then
    // remove patches without losing them.
    std::vector<Key> allKeys() const
    {
        std::vector<Key> keys;
        for (const auto& e : locator->getPatches())
            keys.push_back(e.first);
        return keys;
    }

    // Pose is both the starting guess and the place where the refined result is written. An empty
    // candidate list is replaced by the keys of the whole cache, so a test that really wants no
    // candidates has to call locateCandidates itself.
    int locate(const Eigen::Matrix4f& truth, Eigen::Matrix4f& pose, std::vector<MultiPointLocator::LocatedPoint>& out,
               int& count, std::vector<Key> candidates = {})
    {
        if (candidates.empty())
            candidates = allKeys();
        // Rendering finishes before the pose is written, which is why callers may pass the same
        // matrix as truth and as pose.
        const auto current = makePyramid(plane.render(camera, truth));
        return locator->locateCandidates(candidates, *current, pose.data(), out, count);
    }
};

TEST(MultiPointLocator, AddPatchNeedsTheWholePatchInsideTheLevel)
{
    LocatorScene scene;
    const int o = scene.keyframe.observations[0];
    const auto& level = *scene.keyframe.pyramid->getLevel(1);
    const vision::ImageU8 view = imageView(level);
    const int w = level.getWidth(), h = level.getHeight();
    // An 8 by 8 patch needs 4 pixels on both sides of its centre, so x must satisfy x - 4 >= 0 and
    // x + 4 <= w - 1. In a level 100 wide, 95 passes because 95 + 4 is the last column, and 96
    // fails. The other coordinate stays at 20 so that one border is tested at a time.
    const struct {
        int x, y;
        bool ok;
    } cases[] = {{4, 20, true}, {3, 20, false}, {w - 5, 20, true}, {w - 4, 20, false},
                 {20, 4, true}, {20, 3, false}, {20, h - 5, true}, {20, h - 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(scene.locator->addPatch(o, view, 1, c.x, c.y, 8, 8), c.ok) << c.x << "," << c.y;
}

TEST(MultiPointLocator, AddPatchOfARemovedObservationFailsAndAddsNoEntry)
{
    LocatorScene scene;
    // The cache starts empty, so any entry found at the end could only come from the refused call.
    scene.locator->clearPatches();
    const int o = scene.keyframe.observations[3];
    scene.map.graph.removeObservation(o);
    EXPECT_FALSE(scene.locator->addPatch(o, std::shared_ptr<const graphics::ImagePyramid>(scene.keyframe.pyramid), 0,
                                         100, 100, 8, 8));
    EXPECT_TRUE(scene.locator->getPatches().empty());
}

TEST(MultiPointLocator, AReferenceKeepsTheLastPatchHandedIn)
{
    // Patches are filed under the reference, not under the observation. Adding one through a
    // second observation therefore replaces the entry instead of standing beside it.
    LocatorScene scene;
    const int reference = scene.map.graph.observationReferenceIndex(scene.keyframe.observations[0]);
    const Key key = scene.map.graph.getReference(reference);
    // A second keyframe sees the same reference.
    const int second = scene.map.graph.addFrameWithPose(overheadPose(5, 0, 400).data(), scene.camera, 1.0);
    const float n[2] = {0.f, 0.f};
    const int o2 = scene.map.graph.addObservation(second, reference, n, 0);
    ASSERT_NE(o2, -1);
    ASSERT_TRUE(scene.locator->addPatch(o2, std::shared_ptr<const graphics::ImagePyramid>(scene.keyframe.pyramid), 0,
                                        60, 60, 8, 8));
    // The source frame follows the observation that was passed in, although the pixels here still
    // come from the first keyframe's pyramid.
    EXPECT_EQ(scene.locator->getPatches().at(key).sourceFrame.index, second);
    const std::size_t before = scene.locator->getPatches().size();
    // The first keyframe's other entries go with it. The replaced one survives because it now
    // belongs to the second frame, and the check on the earlier size shows that something was
    // there to remove.
    scene.locator->removeFrame(scene.keyframe.frame);
    ASSERT_EQ(scene.locator->getPatches().size(), 1u);
    EXPECT_GT(before, 1u);
    EXPECT_EQ(scene.locator->getPatches().begin()->first, key);
}

TEST(MultiPointLocator, RemoveReferenceNeedsTheExactKey)
{
    LocatorScene scene;
    const Key key = scene.allKeys()[5];
    const std::size_t n = scene.locator->getPatches().size();
    // Same index but another ID. Matching on the index alone would delete the entry here.
    scene.locator->removeReference(Key(key.index, ReferenceID::fromValue(key.id.getValue() + 100000)));
    EXPECT_EQ(scene.locator->getPatches().size(), n);
    scene.locator->removeReference(key);
    EXPECT_EQ(scene.locator->getPatches().size(), n - 1);
    EXPECT_EQ(scene.locator->getPatches().count(key), 0u);
}

TEST(MultiPointLocator, LocatesAndRefinesAMovedView)
{
    LocatorScene scene;
    // The starting pose lies halfway between the keyframe's view and the true one: x is 3 between
    // 0 and 6, and the height is 395 between 400 and 390. Refinement has to cover the remaining
    // half.
    const Eigen::Matrix4f truth = overheadPose(6, -4, 390, 2.f);
    Eigen::Matrix4f pose = overheadPose(3, -2, 395, 1.f);
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    const int n = scene.locate(truth, pose, points, count);
    EXPECT_EQ(n, static_cast<int>(points.size()));
    EXPECT_GT(n, 150);
    // The count is the number of candidates taken up and the return value the number of points
    // found, so the count can be larger but not smaller.
    EXPECT_GE(count, n);
    EXPECT_LT(rotationErrorDegrees(pose, truth), 0.5f);
    EXPECT_LT(centreDistance(pose, truth), 2.f);
    for (const auto& p : points) {
        EXPECT_GE(p.score, 0.75f);
        ASSERT_TRUE(scene.map.graph.isValidReference(p.key()));
        Eigen::Vector2f uv;
        const Eigen::Vector3d X = scene.map.graph.getReferencePosition(p.referenceIndex);
        // The true pose takes the map position into camera coordinates, and its projection is
        // where the point should have been found.
        ASSERT_TRUE(scene.camera.project((truth * Eigen::Vector4f(X.x(), X.y(), X.z(), 1)).head<3>(), uv));
        EXPECT_NEAR(p.x, uv.x(), 2.6f);
        EXPECT_NEAR(p.y, uv.y(), 2.6f);
    }
}

TEST(MultiPointLocator, ACandidateWithoutPatchIsSkippedAndTheLaterOnesStillCount)
{
    LocatorScene scene;
    // The keys are taken before the removal, so the list still names the reference that loses its
    // patch. It stands first, so a loop that stopped at a missing patch would find nothing.
    const std::vector<Key> keys = scene.allKeys();
    // The first candidate's patch goes; the reference stays in the map.
    scene.locator->removeReference(keys.front());
    const Eigen::Matrix4f truth = overheadPose(2, 1, 400);
    Eigen::Matrix4f pose = truth;
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    EXPECT_GT(scene.locate(truth, pose, points, count, keys), 150);
    EXPECT_EQ(count, static_cast<int>(keys.size()) - 1);
}

TEST(MultiPointLocator, AfterClearPatchesNothingIsQueued)
{
    LocatorScene scene;
    const std::vector<Key> keys = scene.allKeys();
    scene.locator->clearPatches();
    Eigen::Matrix4f pose = overheadPose(0, 0, 400);
    std::vector<MultiPointLocator::LocatedPoint> points;
    // Starting at -1 shows that the call writes the count even when it has nothing to do.
    int count = -1;
    EXPECT_EQ(scene.locate(pose, pose, points, count, keys), 0);
    EXPECT_EQ(count, 0);
}

TEST(MultiPointLocator, TheCandidateCountIsCappedAtMaxPoints)
{
    LocatorScene scene;
    scene.locator->maxPoints = 40;
    Eigen::Matrix4f pose = overheadPose(0, 0, 400);
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    // The cap limits how many candidates are tried. Some of those 40 may fail to match, so the
    // number found only has an upper bound, while the count is exact.
    EXPECT_LE(scene.locate(pose, pose, points, count), 40);
    EXPECT_EQ(count, 40);
}

TEST(MultiPointLocator, WithoutRefinementIterationsThePoseStays)
{
    LocatorScene scene;
    // With no iterations the matching still runs from the starting guess, but the pose has to come
    // back equal in each element, without even a rounding difference.
    scene.locator->refinementIterations = 0;
    const Eigen::Matrix4f truth = overheadPose(2, 1, 400);
    Eigen::Matrix4f pose = overheadPose(1, 0, 400);
    const Eigen::Matrix4f start = pose;
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    EXPECT_GT(scene.locate(truth, pose, points, count), 100);
    EXPECT_EQ(pose, start);
}

TEST(MultiPointLocator, AMatchScoringExactlyTheMinimumIsAccepted)
{
    LocatorScene scene;
    const Eigen::Matrix4f truth = overheadPose(0, 0, 400);
    // Refinement is off so that the three runs work from the same pose and their scores can be
    // compared exactly.
    scene.locator->refinementIterations = 0;
    scene.locator->minCorrelation = 0.f;
    Eigen::Matrix4f pose = truth;
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    scene.locate(truth, pose, points, count);
    ASSERT_FALSE(points.empty());
    float lowest = 2.f;
    for (const auto& p : points)
        lowest = std::min(lowest, p.score);
    const std::size_t all = points.size();
    // The weakest score of the first run becomes the minimum. The same number of points shows that
    // the comparison includes equality, and one float step higher must lose at least that point.
    scene.locator->minCorrelation = lowest;
    pose = truth;
    scene.locate(truth, pose, points, count);
    EXPECT_EQ(points.size(), all);
    scene.locator->minCorrelation = std::nextafter(lowest, 2.f);
    pose = truth;
    scene.locate(truth, pose, points, count);
    EXPECT_LT(points.size(), all);
}

TEST(MultiPointLocator, FollowsThePreviousFramesPointsWithoutCandidates)
{
    LocatorScene scene;
    const Eigen::Matrix4f first = overheadPose(1, 0, 400);
    Eigen::Matrix4f pose = first;
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    const int n = scene.locate(first, pose, points, count);
    ASSERT_GT(n, 100);
    // Points from one frame are handed over as the starting set for the next. The pose also
    // carries over from the first run, so the second begins with the view of the previous frame.
    scene.locator->previousPoints = points;
    const Eigen::Matrix4f second = overheadPose(2.5f, 1, 400);
    std::vector<MultiPointLocator::LocatedPoint> followed;
    const auto current = makePyramid(scene.plane.render(scene.camera, second));
    // Called directly because the helper would fill the empty list with the cached keys. What is
    // found can then only come from previousPoints.
    EXPECT_GT(scene.locator->locateCandidates({}, *current, pose.data(), followed, count), n / 2);
    EXPECT_EQ(count, static_cast<int>(followed.size()));
    EXPECT_LT(centreDistance(pose, second), 1.f);
    // The call uses up previousPoints, so a caller has to set them again for each frame.
    EXPECT_TRUE(scene.locator->previousPoints.empty());
}

TEST(MultiPointLocator, EntriesKeepTheirKeyframePixelsWhenTheMapDropsThePyramid)
{
    LocatorScene scene;
    // Nobody but the cache holds the keyframe pyramid any more.
    std::weak_ptr<graphics::ImagePyramid> watch = scene.keyframe.pyramid;
    // The scene gives up its own share. The watch stays alive through the cache entries, and
    // clearing them below releases the last one.
    scene.keyframe.pyramid.reset();
    EXPECT_FALSE(watch.expired());
    const Eigen::Matrix4f truth = overheadPose(2, 1, 400);
    Eigen::Matrix4f pose = truth;
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    EXPECT_GT(scene.locate(truth, pose, points, count), 150);
    scene.locator->clearPatches();
    EXPECT_TRUE(watch.expired());
}

TEST(MultiPointLocator, PreviousPointsOfLevelsBeyondThePyramidAreClamped)
{
    LocatorScene scene;
    // Level 9 lies beyond the levels 0 to 3 that the results are held to. Used unclamped as an
    // index, it would reach past the pyramid.
    MultiPointLocator::LocatedPoint odd{100, 100, 9, scene.allKeys()[0].index, scene.allKeys()[0].id, 1.f};
    scene.locator->previousPoints = {odd};
    Eigen::Matrix4f pose = overheadPose(0, 0, 400);
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    // The one candidate has a different key from the odd point, so the two do not compete for the
    // same reference.
    scene.locate(pose, pose, points, count, {scene.allKeys()[1]});
    for (const auto& p : points)
        EXPECT_LT(p.level, 4);
}

TEST(MultiPointLocator, LocateAllLeavesOutTheKeyframesOwnReferences)
{
    LocatorScene scene;
    // A second keyframe that observes the first 20 references.
    const Eigen::Matrix4f second = overheadPose(2, 1, 400);
    // Only observations are added for this frame and no patches. The cache keeps its size, and the
    // expected count is that size less the 20 shared references.
    const int frame = scene.map.graph.addFrameWithPose(second.data(), scene.camera, 1.0);
    std::set<ReferenceID> own;
    for (int i = 0; i < 20; ++i) {
        const int r = scene.map.graph.observationReferenceIndex(scene.keyframe.observations[static_cast<std::size_t>(i)]);
        const float n[2] = {0.f, 0.f};
        scene.map.graph.addObservation(frame, r, n, 0);
        own.insert(scene.map.graph.getReferenceID(r));
    }
    const auto pyramid = makePyramid(scene.plane.render(scene.camera, second));
    Eigen::Matrix4f pose = second;
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    EXPECT_GT(scene.locator->locateAll(frame, *pyramid, pose.data(), points, count), 100);
    EXPECT_EQ(count, static_cast<int>(scene.locator->getPatches().size()) - 20);
    for (const auto& p : points)
        EXPECT_EQ(own.count(p.referenceId), 0u);
}

TEST(MultiPointLocator, APointExactlyAtTheReprojectionLimitStays)
{
    LocatorScene scene;
    scene.locator->refinementIterations = 0;
    // The view angle and reprojection limits are opened wide, so the first run also returns the
    // points that lie far from their projection.
    scene.locator->setMaxViewAngle(95.f);
    scene.locator->maxReprojectionFactor = 1e6f;
    const Eigen::Matrix4f truth = overheadPose(1.3f, 0.6f, 400);
    std::vector<MultiPointLocator::LocatedPoint> points;
    int count = 0;
    Eigen::Matrix4f pose = truth;
    scene.locate(truth, pose, points, count);
    ASSERT_FALSE(points.empty());
    // The point farthest from its projection, and its squared distance as validation computes it.
    float worst = -1.f;
    MultiPointLocator::LocatedPoint target{};
    for (const auto& p : points) {
        const Eigen::Vector3d X = scene.map.graph.getReferencePosition(p.referenceIndex);
        const float x[3] = {float(X.x()), float(X.y()), float(X.z())};
        // Eigen stores the matrix by columns, so T[12 + i] is the translation. The sums are kept
        // in float and in this order because another order could round differently, and the test
        // depends on the last bit.
        const float* T = truth.data();
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = T[i] * x[0] + T[4 + i] * x[1] + T[8 + i] * x[2] + T[12 + i];
        Eigen::Vector2f uv;
        ASSERT_TRUE(scene.camera.getCameraModel()->project(Eigen::Vector3f(c[0], c[1], c[2]), uv));
        const float dx = uv.x() - static_cast<float>(p.x), dy = uv.y() - static_cast<float>(p.y);
        if (dx * dx + dy * dy > worst) {
            worst = dx * dx + dy * dy;
            target = p;
        }
    }
    // A distance of zero would give a factor of zero, and the second loop below would then never
    // end, since 0 >= 0 holds at each step.
    ASSERT_GT(worst, 0.f);
    // The smallest factor whose limit reaches that distance, and the one below it.
    const float scale = scene.locator->getScaleTable().scale(target.level);
    // The root and the division both round, so the factor may be slightly off. The first loop
    // raises it until the limit reaches the distance, and the second lowers it while the next
    // smaller float still does. With scale 1 and a squared distance of 4 it starts at 2 and stays
    // there, as the float below 2 squares to less than 4.
    float factor = std::sqrt(worst) / scale;
    while ((scale * factor) * (scale * factor) < worst)
        factor = std::nextafter(factor, 1e9f);
    while ((scale * std::nextafter(factor, 0.f)) * (scale * std::nextafter(factor, 0.f)) >= worst)
        factor = std::nextafter(factor, 0.f);
    // Repeats the run from the true pose with one factor and tells whether the chosen point is
    // among the results.
    auto kept = [&](float f) {
        scene.locator->maxReprojectionFactor = f;
        Eigen::Matrix4f p = truth;
        std::vector<MultiPointLocator::LocatedPoint> out;
        int c = 0;
        scene.locate(truth, p, out, c);
        for (const auto& q : out)
            if (q.referenceIndex == target.referenceIndex)
                return true;
        return false;
    };
    // Together the two checks show that the limit includes equality: the point stays at the
    // smallest sufficient factor and is lost one float below it.
    EXPECT_TRUE(kept(factor));
    EXPECT_FALSE(kept(std::nextafter(factor, 0.f)));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
