// The hybrid sensor on photo-textured frames made by exact homographies
// (OpenCV warps of the sample photos), against the known camera poses.

#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Math/RandomUtils.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"
#include "tests/Tracking/EdgeBased/HybridSensorTestSupport.h"
#include "tests/support/PhotoBoxScene.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// The camera path: a stretch of orbit around the box (650 mm away, 35 deg
// above the ground), then a slide sideways that carries the box's centre to
// the picture's edge and back, while the ground stays in view.
struct SlidePath {
    int orbitFrames = 60, slideFrames = 40;
    float startAzimuth = 20.f, sweep = 30.f, slide = 330.f;
    int frames() const { return orbitFrames + 2 * slideFrames; }
    void pose(int k, float* pose16) const
    {
        const float t = float(std::min(k, orbitFrames - 1)) / float(orbitFrames - 1);
        const float azimuth = startAzimuth + sweep * t;
        const int j = k - orbitFrames + 1;
        const float s = k < orbitFrames ? 0.f
                        : j <= slideFrames ? slide * float(j) / float(slideFrames)
                                           : slide * float(2 * slideFrames - j) / float(slideFrames);
        // Sideways: along the camera's x axis, on the ground plane.
        const float a = azimuth * float(M_PI) / 180.f;
        const float target[3] = {s * std::cos(a), 0.f, -s * std::sin(a)};
        PhotoBoxScene::lookAtPose(azimuth, 35.f, 650.f, target, pose16);
    }
};

// One slide: how far, the hybrid settings besides the documented ones, and
// the bounds.
struct SlideCase {
    float slide;        // mm sideways at the far end
    const char* hybrid; // extra HybridTracking elements
    double maxVisible;  // the least share of the box's outline in view is below this
    double maxDegrees, maxMillimetres;
    int minFeaturePoseFrames;  // frames reported with the feature pose
    // The feature pose's own bounds (0: not checked).
    double maxFeatureDegrees = 0.0, maxFeatureMillimetres = 0.0;
    // The random draws: the trackers' seed and the first of the frames' noise.
    const char* seed = "11";
    unsigned noiseDraws = 0;
    int minPlainLost = 30;  // frames the plain edge sensor loses at least
    bool parallel = false;  // the two trackers on their own threads
};

// The feature tracker's part of the configuration.
struct FeatureHalf {
    std::string hybrid;         // HybridTracking elements
    std::string section;        // Parameters children besides the EdgeTracker
    std::string cosParameters;  // what each SensorCOS holds
};

// How one run of the slide went.
struct SlideRun {
    int plainLost = 0, hybridLost = 0, featurePoseFrames = 0, edgeRestartsFromFeatures = 0;
    double minVisible = 1.0, worstDegrees = 0.0, worstMillimetres = 0.0;
    // The edge half's own poses on the frames it reports as tracked.
    double worstEdgeDegrees = 0.0, worstEdgeMillimetres = 0.0;
    // Frames reported with the feature pose.
    double worstFeatureDegrees = 0.0, worstFeatureMillimetres = 0.0;
    std::vector<double> lostMillimetres;  // where the plain sensor lost the box
};

class HybridPhotoScene : public testing::Test {
protected:
    // Tracks the slide with the plain edge sensor and the hybrid sensor side
    // by side, the random numbers seeded with seed.
    SlideRun trackSlide(const PhotoBoxScene& scene, const SlideCase& c, const FeatureHalf& half, const char* seed,
                        bool parallel);
    // One run, checked against the case's bounds.
    void runSlide(const PhotoBoxScene& scene, const SlideCase& c, const FeatureHalf& half);
    // The feature map file an edge sensor saves when asked "getMapPath" at
    // the first pose of the slide, copied into the scratch folder as name.
    bool saveEdgeMap(const PhotoBoxScene& scene, const std::string& edgeParameters, const std::string& name);
    ScratchDir dir{"trelvo-hybridphoto"};
};

bool HybridPhotoScene::saveEdgeMap(const PhotoBoxScene& scene, const std::string& edgeParameters,
                                   const std::string& name)
{
    ConfiguredEdgeSensor mapper(edgeSensorConfiguration(edgeParameters), dir.path);
    if (!mapper.configured) return false;
    mapper.sensor->setCamera(scene.camera());
    SlidePath path;
    float pose[16];
    path.pose(0, pose);
    PictureFrame frame(scene.render(pose, 0.f, 2.f, 1u), 1.0);
    mapper.sensor->processFrame(&frame.frame);
    if (!mapper.sensor->tracked) return false;
    // The sensor saves into the temporary folder: this test's own.
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", dir.path.c_str(), 1);
    const std::string configuration = mapper.sensor->sensorCommand("getMapPath", "");
    if (previous)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    if (configuration.empty()) return false;
    const std::filesystem::path saved = std::filesystem::path(configuration).parent_path() / "map.raw";
    std::error_code error;
    std::filesystem::copy_file(saved, dir.file(name), std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

SlideRun HybridPhotoScene::trackSlide(const PhotoBoxScene& scene, const SlideCase& c, const FeatureHalf& half,
                                      const char* seed, bool parallel)
{
    SlideRun run;
    setenv(RANDOM_SEED_VARIABLE, seed, 1);
    seedRandomFromClock();
    SlidePath path;
    path.slide = c.slide;
    float start[16];
    path.pose(0, start);
    const std::string edgeParameters =
        "<TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel>"
        "<VisibilityTest><Enabled>true</Enabled></VisibilityTest></EdgeAlignment>"
        "<EdgeBasedTracking>1</EdgeBasedTracking><TrackingConfiguration>" +
        dummyPoseConfiguration(start) + "</TrackingConfiguration>";
    ConfiguredEdgeSensor plain(edgeSensorConfiguration(edgeParameters), dir.path);
    EXPECT_TRUE(plain.configured);
    // With the map refined within each frame step; in sequence every run
    // draws the same random numbers in the same order (in parallel the two
    // trackers share the draws); both ways decide alike.
    ConfiguredHybridSensor hybrid(
        hybridConfiguration("<Mode>hybrid</Mode><PreferredResult>edge_if_good</PreferredResult><Execution>" +
                                std::string(parallel ? "parallel" : "sequential") + "</Execution>" + half.hybrid +
                                std::string(c.hybrid),
                            "<EdgeTracker><Parameters>" + edgeParameters + "</Parameters></EdgeTracker>" +
                                half.section,
                            true, half.cosParameters),
        dir.path);
    EXPECT_TRUE(hybrid.configured);
    if (!plain.configured || !hybrid.configured) return run;
    plain.sensor->setCamera(scene.camera());
    hybrid.sensor->setCamera(scene.camera());
    if (hybrid.sensor->getFeatureTracker()->getInnerType() == 21) {
        EXPECT_NE(hybrid.sensor->sensorCommand("enableSynchronousMapRefinement", "1").find("synchronous now"),
                  std::string::npos);
    }

    const bool print = std::getenv("TRELVO_PRINT_FRAMES") != nullptr;
    int previousEdgeState = 0;
    for (int k = 0; k < path.frames(); ++k) {
        float pose[16];
        path.pose(k, pose);
        math::FMatrix truth(4, 4);
        truth.setFromArray(pose);
        run.minVisible = std::min(run.minVisible, double(hybrid.sensor->visibleRatio(truth)));
        const graphics::Image picture = scene.render(pose, 0.f, 2.f, c.noiseDraws + unsigned(k + 1));
        PictureFrame a(picture, 1.0 + k / 30.0), b(picture, 1.0 + k / 30.0);
        plain.sensor->processFrame(&a.frame);
        hybrid.sensor->processFrame(&b.frame);
        EdgeBasedTrackingSensor& edgeHalf = *hybrid.sensor->getEdgeTracker();
        // A lost edge tracker that aligns again from the feature pose.
        if (edgeHalf.tracked && previousEdgeState == 2 && hybrid.sensor->lastFeaturePoseValid)
            ++run.edgeRestartsFromFeatures;
        previousEdgeState = edgeHalf.state;
        math::FMatrix edgePose;
        if (edgeHalf.tracked && edgeHalf.getPose(1, edgePose)) {
            run.worstEdgeDegrees = std::max(run.worstEdgeDegrees, poseRotationErrorDegrees(edgePose.data, pose));
            run.worstEdgeMillimetres = std::max(run.worstEdgeMillimetres, poseTranslationError(edgePose.data, pose));
        }

        math::FMatrix reported;
        const float quality = hybrid.sensor->getPose(1, reported) ? (*hybrid.sensor->getQualities())[1] : 0.f;
        if (!(quality > 0.f)) {
            ++run.hybridLost;
            continue;
        }
        // The feature pose is written with quality 1.
        if (quality == 1.f) ++run.featurePoseFrames;
        const double degrees = poseRotationErrorDegrees(reported.data, pose);
        const double millimetres = poseTranslationError(reported.data, pose);
        run.worstDegrees = std::max(run.worstDegrees, degrees);
        run.worstMillimetres = std::max(run.worstMillimetres, millimetres);
        if (quality == 1.f) {
            run.worstFeatureDegrees = std::max(run.worstFeatureDegrees, degrees);
            run.worstFeatureMillimetres = std::max(run.worstFeatureMillimetres, millimetres);
        }
        if (!plain.sensor->tracked) {
            ++run.plainLost;
            run.lostMillimetres.push_back(millimetres);
        }
        if (print)
            std::printf("frame %3d plain %d hybrid quality %.2f error %5.2f deg %6.2f mm\n", k,
                        plain.sensor->tracked ? 1 : 0, double(quality), degrees, millimetres);
    }
    std::printf("seed %s, %s: box down to %.2f in view: plain edge sensor lost %d of %d frames; hybrid lost %d, "
                "feature pose on %d, edge tracker restarted from it %d times; worst %.2f deg %.2f mm (edge tracker "
                "%.2f deg %.2f mm, feature pose %.2f deg %.2f mm), median %.2f mm where the plain sensor lost the "
                "box\n",
                seed, parallel ? "parallel" : "sequential", run.minVisible, run.plainLost, path.frames(),
                run.hybridLost, run.featurePoseFrames, run.edgeRestartsFromFeatures, run.worstDegrees,
                run.worstMillimetres, run.worstEdgeDegrees, run.worstEdgeMillimetres, run.worstFeatureDegrees,
                run.worstFeatureMillimetres, percentile(run.lostMillimetres, 0.5));
    return run;
}

void HybridPhotoScene::runSlide(const PhotoBoxScene& scene, const SlideCase& c, const FeatureHalf& half)
{
    const SlideRun run = trackSlide(scene, c, half, c.seed, c.parallel);
    EXPECT_LT(run.minVisible, c.maxVisible);
    EXPECT_GE(run.plainLost, c.minPlainLost);
    EXPECT_EQ(run.hybridLost, 0);
    EXPECT_GE(run.featurePoseFrames, c.minFeaturePoseFrames);
    EXPECT_GE(run.edgeRestartsFromFeatures, 1);
    EXPECT_LT(run.worstDegrees, c.maxDegrees);
    EXPECT_LT(run.worstMillimetres, c.maxMillimetres);
    if (c.maxFeatureDegrees > 0.0) {
        EXPECT_LT(run.worstFeatureDegrees, c.maxFeatureDegrees);
        EXPECT_LT(run.worstFeatureMillimetres, c.maxFeatureMillimetres);
    }
    EXPECT_LT(percentile(run.lostMillimetres, 0.5), 10.0);
}

// The box slides sideways, partly out of view, and comes back, on a rich
// ground: the plain edge sensor loses the box on the way and does not find it
// again; the hybrid sensor in its documented configuration (a SLAM block with
// its map target) keeps reporting it, with the feature pose while the edges
// fail and the edge tracker started again from the feature pose.
TEST_F(HybridPhotoScene, FeatureHalfTracksTheBoxWhileItIsPartlyOutOfView)
{
    PhotoBoxScene scene("graf1.png", "fruits.jpg");
    if (!scene.ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
    writePhotoBoxFiles(scene, dir.file("box.txt"), dir.file("box.obj"));
    // Measured: the box's centre to the picture's edge (59 % of its outline in
    // view), 2.4 deg / 9.2 mm; further (21 % in view) the edge pose, good on
    // a fifth of the outline, is 17 deg / 110 mm off at worst, unless the
    // edge result must see half of the outline: 1.9 deg / 12 mm (in
    // sequence; run in parallel at most 4.5 deg and 37 mm over 52 runs, see
    // the far-slide test below).
    const SlideCase cases[] = {{330.f, "", 0.65, 3.0, 20.0, 3},
                               {400.f, "<EBSRequiredModelVisibilityRatio>0.5</EBSRequiredModelVisibilityRatio>", 0.3,
                                3.0, 20.0, 3}};
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.slide);
        runSlide(scene, c, {"", hybridSlamSection(), ""});
    }
}

// The same slide with the natural-feature tracker: a feature map file per
// SensorCOS (the one an edge sensor saves), replaced by a map of the box's
// surface at each start from a good edge pose, where the target starts
// tracking, and grown along the box and onto the ground. The edge tracker,
// started again from the feature pose, keeps the box where the plain edge
// sensor loses it, over different random draws of the trackers and of the
// frames' noise.
TEST_F(HybridPhotoScene, NaturalFeatureHalfTracksTheBoxWhileItIsPartlyOutOfView)
{
    PhotoBoxScene scene("graf1.png", "fruits.jpg");
    if (!scene.ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
    writePhotoBoxFiles(scene, dir.file("box.txt"), dir.file("box.obj"));
    float start[16];
    SlidePath().pose(0, start);
    ASSERT_TRUE(saveEdgeMap(scene,
                            "<TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel>"
                            "</EdgeAlignment><EdgeBasedTracking>1</EdgeBasedTracking><TrackingConfiguration>" +
                                dummyPoseConfiguration(start) + "</TrackingConfiguration>",
                            "map.raw"));
    // Measured over 12 seeds with each of two noise sequences: no frame lost
    // (the plain edge sensor lost 21 to 58), the feature pose at worst 1.3
    // deg / 13 mm, the reported pose at worst 3.7 deg / 22 mm (edge poses
    // passing on a part of the box), median 0.3 to 4.6 mm where the plain
    // sensor lost the box. In parallel (the two trackers sharing the random
    // draws, so that runs differ) over 404 runs of 43 seeds: the feature pose
    // at worst 1.3 deg / 22 mm, the reported pose 4.2 deg / 24 mm, except in
    // one run where an edge re-alignment 16 deg off restarted the feature
    // tracker from itself (seed 27 without noise: 0.3 deg / 8 mm and 2.5 deg
    // / 20 mm at worst over 50 runs).
    SlideCase cases[] = {{330.f, "", 0.65, 4.5, 25.0, 1, 2.0, 16.0, "11", 0},
                         {330.f, "", 0.65, 4.5, 25.0, 1, 2.0, 16.0, "13", 0},
                         {330.f, "", 0.65, 4.5, 25.0, 1, 2.0, 16.0, "18", 1000, 20},
                         {330.f, "", 0.65, 4.5, 25.0, 1, 2.0, 16.0, "27", 0, 30, true}};
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(std::string("seed ") + c.seed + ", noise from draw " + std::to_string(c.noiseDraws) +
                     (c.parallel ? ", parallel" : ", sequential"));
        runSlide(scene, c,
                 {"<FeatureTrackerType>natural</FeatureTrackerType>", "",
                  "<Parameters><Map>map.raw</Map><TriangleMesh>box.obj</TriangleMesh>"
                  "<MeshBasedMapExtensionMethod>mesh_and_environment</MeshBasedMapExtensionMethod></Parameters>"});
    }
}

// The far slide, where little of the box is left in view, with random draws
// that let wrong edge poses through before: a snap that ran out of edges
// (the pose metres away, scored on the few control points left) or turned
// the pose by 41 deg in one tracked frame, a wide re-alignment from the
// feature pose pulled onto the ground's texture (12.7 deg off at a quality
// of 0.6), and an edge pose that kept half of the model in the picture while
// the box left it; each could restart the feature tracker from itself. In
// sequence and in parallel the reported pose now stays on the box, and the
// edge tracker's own tracked poses stay near it.
TEST_F(HybridPhotoScene, NoWrongEdgePoseRestartsTheFeatureHalfOnTheFarSlide)
{
    PhotoBoxScene scene("graf1.png", "fruits.jpg");
    if (!scene.ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
    writePhotoBoxFiles(scene, dir.file("box.txt"), dir.file("box.obj"));
    const SlideCase far = {400.f, "<EBSRequiredModelVisibilityRatio>0.5</EBSRequiredModelVisibilityRatio>", 0.3, 0.0,
                           0.0, 0};
    struct Run {
        const char* seed;
        bool parallel;
        double maxDegrees, maxMillimetres;
    };
    // Before, in sequence: seed 6 39 deg / 202 mm reported, seed 10 60 deg
    // / 21 m (the edge tracker too). In parallel the draws differ from run
    // to run: over 52 runs under load at most 4.5 deg and 37 mm (before: 6
    // of 40 runs beyond 8 deg, up to 15.7 deg).
    const Run runs[] = {{"6", false, 5.0, 30.0}, {"10", false, 5.0, 30.0}, {"6", true, 8.0, 80.0}};
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string("seed ") + r.seed + (r.parallel ? " parallel" : " sequential"));
        const SlideRun run = trackSlide(scene, far, {"", hybridSlamSection(), ""}, r.seed, r.parallel);
        EXPECT_EQ(run.hybridLost, 0);
        EXPECT_LT(run.worstDegrees, r.maxDegrees);
        EXPECT_LT(run.worstMillimetres, r.maxMillimetres);
        // Tracking on a fifth of the outline the edge tracker can be off by
        // up to about 20 deg at a low quality, never far away.
        EXPECT_LT(run.worstEdgeDegrees, 45.0);
        EXPECT_LT(run.worstEdgeMillimetres, 500.0);
    }
}

}  // namespace
