// The map point tracker on frames the engine renders of a textured plane with
// boxes: a map built from two keyframes with ground-truth 3D points, tracked
// along a known camera path, and relocalised from an unrelated start.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <Eigen/Geometry>

#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/Multi3dPointTracker.h"
#include "Tracking/SLAM/SLAMTargetTracker.h"
#include "tests/Tracking/SLAM/MapPointFixtures.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::centreDistance;
using testsupport::rotationErrorDegrees;
using trelvo::testsupport::SlamSceneGenerator;

// Frames run from 0 to 99. The first and last poses are the map's two keyframes, so the frames
// between them show views the map was not built from.
constexpr int kFrames = 100;

// Frame i of the path: the centre moves 2.3 mm (about 2 pixels at 700 mm)
// per frame while the view pans up to 8 degrees (at most 0.5 degree per
// frame). Column-major world to camera.
Eigen::Matrix4f pathPose(int i)
{
    // x runs from -115 at frame 0 to -115 + 2.3 * 99 = 112.7 at frame 99, while y and z stay put.
    const float centre[3] = {-115.f + 2.3f * i, -250.f, 650.f};
    // The target shares the centre's x, so before the pan every frame looks in the same direction,
    // (0, 250, -650), from sqrt(250^2 + 650^2) = 696 mm away.
    const float target[3] = {centre[0], 0.f, 0.f};
    const float up[3] = {0.f, 1.f, 0.f};
    float rowMajor[16];
    trelvo::testsupport::lookAtPose(centre, target, up, rowMajor);
    // lookAtPose fills the array row by row. The map reads it that way and the assignment reorders
    // it into Eigen's default column-major storage.
    Eigen::Matrix4f pose = Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(rowMajor);
    // The pan is one full sine period: 0 degrees at frame 0, 8 at frame 25, 0 at frame 50 and -8
    // at frame 75.
    const float pan = 8.f * std::sin(2.f * static_cast<float>(M_PI) * i / kFrames) * static_cast<float>(M_PI) / 180.f;
    Eigen::Matrix4f turn = Eigen::Matrix4f::Identity();
    turn.topLeftCorner<3, 3>() = Eigen::AngleAxisf(pan, Eigen::Vector3f::UnitY()).toRotationMatrix();
    // Multiplying from the left turns the view in camera space. Rotation and translation are
    // turned together, so the centre -R^T * t does not move.
    return turn * pose;
}

// makePyramid passes 1.5 as the scale between levels; addKeyframe relies on the same number when
// it converts feature positions to a level.
std::shared_ptr<graphics::ImagePyramid> pyramidOf(const graphics::Image& image)
{
    return testsupport::makePyramid(image);
}

// The tracker is given pointers to the extractor and, through the settings, to the map. It is
// declared after them and is therefore destroyed before them.
struct SceneMap {
    SlamSceneGenerator scene;
    MobileCamera camera;
    testsupport::LockedGraph map;
    FeatureExtractor extractor{3, 0};
    SLAMTargetTracker settings;
    std::unique_ptr<Multi3dPointTracker> tracker;
    int references = 0;

    SceneMap()
    {
        // Without a scene the tracker stays null and references stays 0, so a test has to assert
        // scene.ready() before it uses the tracker.
        if (!scene.ready())
            return;
        camera = scene.camera();
        extractor.setCamera(camera);
        settings.setCamera(camera);
        settings.setGraph(&map.shared);
        settings.applyTargetSettings();
        // The tracker has to exist before the keyframes are added, because addKeyframe stores
        // patches and descriptors in it.
        tracker = settings.createPointTracker();
        tracker->setFeatureExtractor(&extractor);
        addKeyframe(pathPose(0), 250);
        addKeyframe(pathPose(kFrames - 1), 250);
    }

    // A keyframe whose features become references at their ray-cast points.
    void addKeyframe(const Eigen::Matrix4f& pose, int count)
    {
        graphics::Image image;
        // The scene reads row-major poses and the graph column-major ones, so both forms are kept.
        const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = pose;
        // A fatal assertion returns from this function alone. The constructor carries on, and the
        // keyframe then adds nothing to references.
        ASSERT_TRUE(scene.render(rowMajor.data(), image));
        const auto pyramid = pyramidOf(image);
        FeatureContainer<Feature2D> features(3, 2 * count);
        // Twice the wanted number is requested, 500 for 250, because features can still drop out
        // below when their ray hits nothing or their patch is refused.
        extractor.extractFeatures(image, features, 2 * count, 0, 0.1f, nullptr, false);
        const int frame = map.graph.addFrameWithPose(pose.data(), camera, 0.0);
        int added = 0;
        for (int i = 0; i < features.size() && added < count; ++i) {
            const Feature2D& f = features[i];
            float world[3], depth;
            if (!scene.castRay(rowMajor.data(), f.x, f.y, world, &depth))
                continue;
            float n[2];
            if (!camera.imageToNormalized(&f.x, &f.y, &n[0], &n[1]))
                continue;
            const int r = map.graph.addReference(world);
            const int o = map.graph.addObservation(frame, r, n, f.level);
            // Feature positions are in full-size pixels while the patch is cut from the feature's
            // own level. At level 2 the scale is 1 / 2.25, so x = 100 becomes 44.4 and rounds to
            // 44.
            const float s = std::pow(1.5f, -static_cast<float>(f.level));
            if (!tracker->addPatch(o, pyramid, f.level, static_cast<int>(f.x * s + 0.5f),
                                   static_cast<int>(f.y * s + 0.5f), 8, 8)) {
                // A reference whose patch was refused is taken out again, so each one counted in
                // added has both a patch and a descriptor.
                map.graph.removeReference(r);
                continue;
            }
            tracker->setReferenceDescriptor(r, f);
            ++added;
        }
        references += added;
    }
};

TEST(MapPointTrackingScene, TracksEveryFrameOfTheRenderedPath)
{
    SceneMap m;
    ASSERT_TRUE(m.scene.ready()) << m.scene.error();
    // Two keyframes of at most 250 references give 500 at best, so 20 may be missing.
    EXPECT_GE(m.references, 480);
    Multi3dPointTracker& tracker = *m.tracker;
    // The true pose is given for the start alone. From there each frame builds on the tracker's
    // own results, so drift would add up and show in the worst errors.
    tracker.setPose(pathPose(0).data());
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    float worstRotation = 0.f, worstCentre = 0.f;
    // Starts above any real count, so the first frame replaces it.
    int fewest = 1 << 30;
    for (int i = 1; i < kFrames; ++i) {
        const Eigen::Matrix4f truth = pathPose(i);
        graphics::Image image;
        const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = truth;
        ASSERT_TRUE(m.scene.render(rowMajor.data(), image));
        Eigen::Matrix4f pose;
        ASSERT_TRUE(tracker.trackFromMotion(*pyramidOf(image), pose.data(), points)) << "frame " << i;
        tracker.setLocatedPoints(points);
        worstRotation = std::max(worstRotation, rotationErrorDegrees(pose, truth));
        worstCentre = std::max(worstCentre, centreDistance(pose, truth));
        fewest = std::min(fewest, static_cast<int>(points.size()));
    }
    // Scene depth about 700 mm.
    EXPECT_LT(worstRotation, 0.5f);
    // 7 mm is about 1 percent of the viewing distance.
    EXPECT_LT(worstCentre, 7.f);
    EXPECT_GE(fewest, 30);
    RecordProperty("worstRotationDegrees", std::to_string(worstRotation));
    RecordProperty("worstCentreMillimetres", std::to_string(worstCentre));
    RecordProperty("fewestLocated", fewest);
}

TEST(MapPointTrackingScene, RelocalisesFromAnUnrelatedStartPose)
{
    SceneMap m;
    ASSERT_TRUE(m.scene.ready()) << m.scene.error();
    Multi3dPointTracker& tracker = *m.tracker;
    // None of these is a keyframe, and their pans differ: about 7.6, -2.5 and -7.6 degrees.
    for (int frame : {20, 55, 80}) {
        const Eigen::Matrix4f truth = pathPose(frame);
        graphics::Image image;
        const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = truth;
        ASSERT_TRUE(m.scene.render(rowMajor.data(), image));
        const auto pyramid = pyramidOf(image);
        FeatureContainer<Feature2D> features(3, 600);
        m.extractor.extractFeatures(image, features, 600, 0, 0.1f, nullptr, false);
        // Lost: the last pose says something else entirely.
        tracker.setPose(testsupport::overheadPose(400, 400, 100, 90).data());
        Eigen::Matrix4f pose;
        std::vector<Multi3dPointTracker::LocatedPoint> points;
        ASSERT_TRUE(tracker.relocalizeAll(*pyramid, features, pose.data(), points)) << "frame " << frame;
        EXPECT_LT(rotationErrorDegrees(pose, truth), 1.f) << frame;
        EXPECT_LT(centreDistance(pose, truth), 10.f) << frame;
        EXPECT_GE(points.size(), 30u);
        // Tracking goes on from the recovered pose.
        tracker.setLocatedPoints(points);
        // The same picture is tracked again, which needs the points just handed over to be usable
        // as a starting state.
        EXPECT_TRUE(tracker.trackFromMotion(*pyramid, pose.data(), points));
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
