// Two SLAM targets, each initialised from its own picture lying on the
// rendered plane at a different place, scheduled with one detection per
// frame: both initialise and then track along the camera path. Poses are
// checked against the path in each picture's own frame (origin at the
// picture's centre, axes along the scene's, millimetres).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "Tracking/SLAM/Sensors/SLAMConfiguration.h"
#include "Tracking/SLAM/Sensors/SLAMSensorParameters.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"
#include "tests/Tracking/SLAM/MapPointFixtures.h"
#include "tests/support/MapPointScene.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using trelvo::testsupport::SceneFrame;
using trelvo::testsupport::ScenePicture;
using trelvo::testsupport::SlamSceneGenerator;
using trelvo::testsupport::SlamSceneOptions;

// The path parameter in pathPose() divides by kFrames - 1, so the last frame lands exactly on the
// end of the path. The same number bounds the initialisation calls at the end of the test.
constexpr int kFrames = 48;

// Camera pose for frame i, taking scene points to the camera. The camera slides along x from -60
// mm at frame 0 to 60 mm at frame 47, about 2.55 mm a frame. The division is done in float because
// 120.f comes first.
Eigen::Matrix4f pathPose(int i)
{
    const float centre[3] = {-60.f + 120.f * i / (kFrames - 1), -220.f, 620.f};
    // The point looked at shares the camera's x, so the viewing direction stays the same and the
    // motion is a pure translation. The distance is sqrt(230² + 620²), about 661 mm.
    const float target[3] = {centre[0], 10.f, 0.f};
    const float up[3] = {0.f, 1.f, 0.f};
    float rowMajor[16];
    trelvo::testsupport::lookAtPose(centre, target, up, rowMajor);
    // Eigen's Matrix4f is column-major by default, so the array is read through a row-major map.
    // The conversion copies it out, as rowMajor ends with this function.
    return Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(rowMajor);
}

// With centres at x = -140 and 140 and a width of 160 mm, the pictures cover -220 to -60 and 60 to
// 220. They never overlap.
SlamSceneOptions twoPictures()
{
    SlamSceneOptions options;
    options.boxes.clear();
    options.pictures = {ScenePicture{-140.f, 10.f, 160.f, 120.f, 71}, ScenePicture{140.f, 20.f, 160.f, 120.f, 93}};
    return options;
}

// What the frame step does with a first map: insert it, give the point
// tracker the keyframe's patches and points, and start from its pose.
void takeInitialMap(SLAMTarget& target, const MobileCamera& camera, const std::vector<InitialKeyframe>& keyframes,
                    const std::vector<InitialMapPoint>& points, const graphics::Image& grey)
{
    // insertLocked() fills this with graph indices of the new frames. The tracking map is
    // addressed by frame ID instead, hence the getFrameID() calls below. ASSERT_ macros return
    // from the enclosing function, which is why this helper is void.
    std::vector<int> frames;
    target.initialization.initialMapListener->insertLocked(camera, keyframes, points, target.trackingMap, frames);
    ASSERT_FALSE(frames.empty());
    ObservationGraph& graph = target.trackingMap.graph();
    // Each new frame gets the image the map was started on. This comes before findKeyframe() asks
    // for the newest frame's pyramid, from which the patches are taken.
    for (int f : frames)
        target.trackingMap.addKeyframeImage(graph.getFrameID(f), grey);
    const int newest = frames.back();
    const std::shared_ptr<graphics::ImagePyramid> pyramid = target.trackingMap.findKeyframe(graph.getFrameID(newest));
    Slam3dPointTracker& tracker = *target.trackingState.getPointTracker();
    std::vector<SLAMTracking::TrackedPoint> located;
    // Walks the linked list of the newest frame's observations, which ends at -1. An observation
    // without an image position or without a patch is skipped, so the located points are those the
    // tracker holds a patch for.
    for (int o = graph.firstObservationOf(newest); o != -1; o = graph.nextObservationOf(o)) {
        float pixel[2];
        int level[2];
        if (!target.trackingMap.getObservationImagePosition(o, pixel) ||
            !target.trackingMap.getObservationInKeyframeImage(o, level))
            continue;
        const int l = graph.getObservationLevel(o);
        if (!tracker.addPatch(o, pyramid, l, level[0], level[1], 8, 8))
            continue;
        const ObservationGraph::Reference reference = graph.getObservationReference(o);
        SLAMTracking::TrackedPoint point{};
        // The cast drops the fraction, so 123.9 becomes 123.
        point.x = static_cast<int32_t>(pixel[0]);
        point.y = static_cast<int32_t>(pixel[1]);
        point.level = l;
        point.referenceIndex = reference.index;
        point.referenceId = reference.id;
        point.score = 1.f;
        located.push_back(point);
    }
    target.trackingState.onMapInitialized(target.trackingMap);
    tracker.setLocatedPoints(located);
    // The reset must come before the next two lines, since it would otherwise wipe the pose and
    // the located flag that tracking starts from.
    target.status.reset();
    target.status.previousPose = target.trackingMap.getLastKeyframePose();
    target.status.located = true;
    // The scheduler makes a target with failed attempts yield its slot, so the count starts again
    // from zero once a map exists.
    target.initialization.failedInitializationFrames = 0;
}

TEST(SLAMMultiTargetScene, TwoPicturesInitialiseAndTrackWithinTheDetectionLimit)
{
    const SlamSceneOptions options = twoPictures();
    const std::vector<ScenePicture>& pictures = options.pictures;
    SlamSceneGenerator scene(options);
    ASSERT_TRUE(scene.ready()) << scene.error();
    const MobileCamera camera = scene.camera();

    SLAMSensorParameters parameters;
    // Below the default of 2, so that two new targets cannot both initialise in the same frame and
    // have to take turns.
    parameters.maxObjectsToDetectPerFrame = 1;
    // The unique pointers own the targets, while the raw list in the same order is what schedule()
    // and the count functions take.
    std::vector<std::unique_ptr<SLAMTarget>> owned;
    std::vector<SLAMTarget*> targets;
    for (size_t p = 0; p < 2; ++p) {
        SLAMCosConfiguration cos;
        cos.name = p == 0 ? "Left" : "Right";
        cos.initializationType = "image";
        cos.referenceImage = std::make_shared<graphics::Image>(scene.pictureImage(p).clone());
        // Matches the picture's size in the scene. This gives the map its millimetre scale, so
        // poses can be compared with the path without aligning the scale.
        cos.referenceImageWidthMM = 160.f;
        cos.referenceImageHeightMM = 120.f;
        owned.emplace_back(new SLAMTarget());
        SLAMTarget& target = *owned.back();
        target.cosId = parameters.nextId();
        // createInitializer() receives just the target and the camera, so the type and reference
        // image have to be in the target before it is called.
        SLAMConfiguration::applyToTarget(cos, target);
        target.trackingState.setCamera(camera);
        target.createTrackers(0);
        SLAMConfiguration::createInitializer(target, camera);
        ASSERT_TRUE(target.initialization.initializer);
        targets.push_back(&target);
    }
    EXPECT_EQ(targets[0]->cosId, 1);
    EXPECT_EQ(targets[1]->cosId, 2);

    // -1 stands for a target that never initialised.
    int initialisedAt[2] = {-1, -1};
    int trackedFrames[2] = {0, 0};
    int framesAfterStart[2] = {0, 0};
    float worstRotation = 0.f, worstCentre = 0.f;
    float targetRotation[2] = {0.f, 0.f}, targetCentre[2] = {0.f, 0.f};
    int initialisationCalls = 0;
    for (int i = 0; i < kFrames; ++i) {
        const Eigen::Matrix4f truth = pathPose(i);
        graphics::Image grey;
        ASSERT_TRUE(trelvo::testsupport::renderColumnMajor(scene, truth, grey));
        SceneFrame frame(grey, 1.0 + i / 30.0);
        const std::shared_ptr<graphics::ImagePyramid> pyramid = trelvo::testsupport::slamPyramid(grey);

        // Must run before the targets are stepped: it sets the mode flags read below, using the
        // located flags and failure counts left by the previous frame.
        parameters.schedule(targets);
        EXPECT_LE(SLAMSensorParameters::countInitializing(targets) + SLAMSensorParameters::countRelocalizing(targets),
                  parameters.maxObjectsToDetectPerFrame)
            << "frame " << i;
        for (size_t k = 0; k < targets.size(); ++k) {
            SLAMTarget& target = *targets[k];
            if (target.initializing) {
                ++initialisationCalls;
                target.initialization.initializerPyramid->build(grey);
                std::vector<InitialKeyframe> keyframes;
                std::vector<InitialMapPoint> points;
                // The counter advances per attempt of this target, not per camera frame. The first
                // attempt sees 0 even if the other target had the slot for several frames before.
                if (target.initialization.initializer->initialize(target.initialization.initializationFrameCount++,
                                                                  &frame.frame, keyframes, points) &&
                    !keyframes.empty()) {
                    takeInitialMap(target, camera, keyframes, points, grey);
                    initialisedAt[k] = i;
                } else {
                    // This count is what makes the target give up the single detection slot at a
                    // following schedule(), so the other one gets its turn.
                    ++target.initialization.failedInitializationFrames;
                }
                SLAMSensorParameters::startTracking(target);
            } else if (target.tracking) {
                // Counts the frames in which the target is in tracking mode after its start. The
                // start frame itself went through the branch above.
                if (initialisedAt[k] < i)
                    ++framesAfterStart[k];
                Eigen::Matrix4f pose;
                std::vector<SLAMTracking::TrackedPoint> points;
                // The result is kept in the status because the next schedule() decides from it
                // whether the target goes on tracking.
                target.status.located = target.trackingState.trackMapPoints(target.trackingMap, target.status,
                                                                            *pyramid, pose, points);
                if (!target.status.located)
                    continue;
                // The points found in this frame replace the tracker's located points. On a lost
                // frame the continue above leaves the earlier ones in place.
                target.trackingState.getPointTracker()->setLocatedPoints(points);
                ++trackedFrames[k];
                // The map frame of a picture: its centre on the picture plane
                // (1 mm above the ground), axes along the scene's, millimetres.
                Eigen::Matrix4f sceneToMap = Eigen::Matrix4f::Identity();
                // For the left picture the translation is (140, -10, -1), which takes its centre
                // (-140, 10, 1) in the scene to the map's origin.
                sceneToMap(0, 3) = -pictures[k].centerX;
                sceneToMap(1, 3) = -pictures[k].centerY;
                sceneToMap(2, 3) = -1.f;
                // The estimated pose takes map points to the camera. Applying sceneToMap first
                // makes it a scene-to-camera pose like the truth.
                const Eigen::Matrix4f inScene = pose * sceneToMap;
                targetRotation[k] = std::max(targetRotation[k], testsupport::rotationErrorDegrees(inScene, truth));
                targetCentre[k] = std::max(targetCentre[k], testsupport::centreDistance(inScene, truth));
            }
        }
    }
    worstRotation = std::max(targetRotation[0], targetRotation[1]);
    worstCentre = std::max(targetCentre[0], targetCentre[1]);
    RecordProperty("leftInitialisedAt", initialisedAt[0]);
    RecordProperty("leftTracked", trackedFrames[0]);
    RecordProperty("rightTracked", trackedFrames[1]);
    RecordProperty("leftWorstCentre", std::to_string(targetCentre[0]));
    RecordProperty("rightWorstCentre", std::to_string(targetCentre[1]));
    RecordProperty("leftWorstRotation", std::to_string(targetRotation[0]));
    RecordProperty("rightWorstRotation", std::to_string(targetRotation[1]));
    RecordProperty("rightInitialisedAt", initialisedAt[1]);
    RecordProperty("worstRotationDegrees", std::to_string(worstRotation));
    RecordProperty("worstCentreMillimetres", std::to_string(worstCentre));
    for (int k = 0; k < 2; ++k) {
        EXPECT_GE(initialisedAt[k], 0) << "target " << k;
        // Tracked in nearly every frame after its map started.
        EXPECT_GE(trackedFrames[k], framesAfterStart[k] * 9 / 10) << "target " << k;
        // Without a minimum, a target with no frames after its start would pass the share check
        // above as 0 >= 0. That check uses integer division: 45 frames ask for 405 / 10 = 40
        // tracked ones.
        EXPECT_GE(framesAfterStart[k], 10) << "target " << k;
    }
    // One detection per frame: the two targets took turns.
    EXPECT_NE(initialisedAt[0], initialisedAt[1]);
    EXPECT_LE(initialisationCalls, kFrames);
    // Each picture covers about a tenth of the view at about 660 mm: its pose
    // is known to about a degree (measured 0.98 degrees, 12.3 mm).
    EXPECT_LT(worstRotation, 1.5f);
    // 3 % of the distance, which is 19.8 mm.
    EXPECT_LT(worstCentre, 0.03f * 660.f);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
