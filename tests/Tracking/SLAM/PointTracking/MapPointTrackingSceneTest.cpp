// The map point tracker on frames the engine renders of a textured plane with
// boxes: a map built from two keyframes with ground-truth 3D points, tracked
// along a known camera path, and relocalised from an unrelated start.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <Eigen/Geometry>

#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"
#include "Tracking/SLAM/Sensors/SLAMTargetTracker.h"
#include "tests/Tracking/SLAM/MapPointFixtures.h"
#include "tests/support/MapPointScene.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::centreDistance;
using testsupport::rotationErrorDegrees;
using trelvo::testsupport::SlamSceneGenerator;

constexpr int kFrames = trelvo::testsupport::kMapPointPathFrames;
using trelvo::testsupport::mapPointPathPose;
using trelvo::testsupport::renderColumnMajor;
using trelvo::testsupport::slamPyramid;

// A map of 500 references from the path's first and last views.
struct SceneMap {
    SlamSceneGenerator scene;
    MobileCamera camera;
    testsupport::LockedGraph map;
    FeatureExtractor extractor{3, 0};
    SLAMTargetTracker settings;
    // Declared after the map, the extractor and the settings it is built from. Members are
    // destroyed in reverse order, so the tracker goes before the objects whose addresses were
    // passed on.
    std::unique_ptr<Multi3dPointTracker> tracker;
    int references = 0;

    SceneMap()
    {
        // Returning here leaves tracker null, so a test has to assert scene.ready() before it
        // dereferences m.tracker.
        if (!scene.ready())
            return;
        camera = scene.camera();
        extractor.setCamera(camera);
        settings.setCamera(camera);
        settings.setGraph(&map.shared);
        // Has to run before createPointTracker, which builds the tracker from the values this call
        // puts in place.
        settings.applyTargetSettings();
        tracker = settings.createPointTracker();
        tracker->setFeatureExtractor(&extractor);
        // Each of the two views is asked for 250 references, but a view may yield fewer. The sum
        // is kept so that a test can check that the map came out nearly full; 480 is accepted.
        for (int frame : {0, kFrames - 1})
            references += trelvo::testsupport::addFeatureKeyframe(scene, map.graph, extractor, *tracker,
                                                                  mapPointPathPose(frame), 250);
    }
};

TEST(MapPointTrackingScene, TracksEveryFrameOfTheRenderedPath)
{
    SceneMap m;
    ASSERT_TRUE(m.scene.ready()) << m.scene.error();
    EXPECT_GE(m.references, 480);
    Multi3dPointTracker& tracker = *m.tracker;
    // The only true pose the tracker is given. Frame 0 serves as the start, so the loop begins at
    // 1, and from there each frame builds on the tracker's own results, which lets drift show up
    // in the worst errors.
    tracker.setPose(mapPointPathPose(0).data());
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    float worstRotation = 0.f, worstCentre = 0.f;
    // Starts above any real count, so the first frame's count replaces it.
    int fewest = 1 << 30;
    for (int i = 1; i < kFrames; ++i) {
        const Eigen::Matrix4f truth = mapPointPathPose(i);
        graphics::Image image;
        ASSERT_TRUE(renderColumnMajor(m.scene, truth, image));
        Eigen::Matrix4f pose;
        ASSERT_TRUE(tracker.trackFromMotion(*slamPyramid(image), pose.data(), points)) << "frame " << i;
        // The located points come back to the caller, and passing them to the tracker again is a
        // separate step that belongs before the next frame.
        tracker.setLocatedPoints(points);
        worstRotation = std::max(worstRotation, rotationErrorDegrees(pose, truth));
        worstCentre = std::max(worstCentre, centreDistance(pose, truth));
        fewest = std::min(fewest, static_cast<int>(points.size()));
    }
    // Scene depth about 700 mm.
    EXPECT_LT(worstRotation, 0.5f);
    // 7 mm at 700 mm is one percent, or about 0.57 degrees as seen from the camera, so the two
    // limits allow errors of similar size.
    EXPECT_LT(worstCentre, 7.f);
    EXPECT_GE(fewest, 30);
    // Recorded in the test report even when the limits hold, so that a slow loss of accuracy can
    // be seen before a limit is crossed.
    RecordProperty("worstRotationDegrees", std::to_string(worstRotation));
    RecordProperty("worstCentreMillimetres", std::to_string(worstCentre));
    RecordProperty("fewestLocated", fewest);
}

TEST(MapPointTrackingScene, RelocalisesFromAnUnrelatedStartPose)
{
    SceneMap m;
    ASSERT_TRUE(m.scene.ready()) << m.scene.error();
    Multi3dPointTracker& tracker = *m.tracker;
    for (int frame : {20, 55, 80}) {
        const Eigen::Matrix4f truth = mapPointPathPose(frame);
        graphics::Image image;
        ASSERT_TRUE(renderColumnMajor(m.scene, truth, image));
        const auto pyramid = slamPyramid(image);
        FeatureContainer<Feature2D> features(3, 600);
        m.extractor.extractFeatures(image, features, 600, 0, 0.1f, nullptr, false);
        // Lost: the last pose says something else entirely.
        tracker.setPose(testsupport::overheadPose(400, 400, 100, 90).data());
        Eigen::Matrix4f pose;
        std::vector<Multi3dPointTracker::LocatedPoint> points;
        // No prior is passed in: pose is only written here, and the pose set just before is wrong
        // on purpose. The result therefore has to come from matching the features against the map.
        ASSERT_TRUE(tracker.relocalizeAll(*pyramid, features, pose.data(), points)) << "frame " << frame;
        // The limits are wider than the 0.5 degrees and 7 mm of the path test, as there is no
        // nearby previous pose to start from.
        EXPECT_LT(rotationErrorDegrees(pose, truth), 1.f) << frame;
        EXPECT_LT(centreDistance(pose, truth), 10.f) << frame;
        EXPECT_GE(points.size(), 30u);
        // Tracking goes on from the recovered pose.
        tracker.setLocatedPoints(points);
        // No setPose call comes in between, so this succeeds only if the recovery left the tracker
        // with a usable start in place of the wrong pose.
        EXPECT_TRUE(tracker.trackFromMotion(*pyramid, pose.data(), points));
    }
}

TEST(MapPointTrackingScene, RelocalisesInTheNearestKeyframesByStoredOrReprojectedDescriptors)
{
    SceneMap m;
    ASSERT_TRUE(m.scene.ready()) << m.scene.error();
    Multi3dPointTracker& tracker = *m.tracker;
    const Eigen::Matrix4f truth = mapPointPathPose(30);
    graphics::Image image;
    ASSERT_TRUE(renderColumnMajor(m.scene, truth, image));
    const auto pyramid = slamPyramid(image);
    FeatureContainer<Feature2D> features(3, 600);
    m.extractor.extractFeatures(image, features, 600, 0, 0.1f, nullptr, false);
    // The two polarities are passed as separate groups, so a feature must land in the group of its
    // own sign.
    SignedFeatureGroup one, zero;
    for (int i = 0; i < features.size(); ++i)
        (features[i].polarity ? one : zero).add(features[i].descriptor, features[i].x, features[i].y, features[i].level);
    std::vector<int> keyframes;
    // The graph is walked by index and -1 ends the walk. The list is passed on whole below, so
    // both keyframes can be matched.
    for (int f = m.map.graph.firstFrame(); f != -1; f = m.map.graph.nextFrame(f))
        keyframes.push_back(f);
    // A prior 0.2 degree off (about 2 pixels), for the reprojected descriptors.
    const Eigen::Matrix4f prior = Eigen::Affine3f(Eigen::AngleAxisf(0.0035f, Eigen::Vector3f::UnitX())).matrix() * truth;
    // Both modes get the same features, keyframes and prior, so a failure in one of them points to
    // its way of getting descriptors and not to the input.
    for (int mode : {0, 1}) {
        Eigen::Matrix4f pose;
        std::vector<Multi3dPointTracker::LocatedPoint> points;
        // The bounds 0 and keyframes.size() cover the complete list. The prior is a separate input
        // from pose, which is only filled with the result.
        ASSERT_TRUE(tracker.relocalizeInKeyframes(one, zero, keyframes, 0, static_cast<int>(keyframes.size()), mode,
                                                  prior.data(), *pyramid, pose.data(), points))
            << "mode " << mode;
        EXPECT_LT(rotationErrorDegrees(pose, truth), 1.f) << mode;
        EXPECT_GE(points.size(), 30u) << mode;
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
