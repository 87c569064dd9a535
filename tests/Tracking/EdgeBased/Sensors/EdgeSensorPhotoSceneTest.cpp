// The edge-based sensor on photo-textured frames made by exact homographies
// (OpenCV warps of the sample photos), against the known camera poses.

#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "Common/Math/RandomUtils.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"
#include "tests/support/PhotoBoxScene.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// Rotation error up to the box's symmetries (half turns about its axes),
// which its edges cannot tell apart.
double symmetricRotationErrorDegrees(const float* reported, const float* truth) {
    double best = poseRotationErrorDegrees(reported, truth);
    for (int axis = 0; axis < 3; ++axis) {
        // truth * diag(flip): columns other than the axis change sign.
        float turned[16];
        for (int i = 0; i < 16; ++i) turned[i] = truth[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (c != axis) turned[4 * r + c] = -truth[4 * r + c];
        best = std::min(best, poseRotationErrorDegrees(reported, turned));
    }
    return best;
}

struct OrbitStats {
    int frames = 0;
    int reportedTracking = 0;
    int wrongTracking = 0;  // reported tracking, 50 mm or 10 degrees off
    double worstTrackedDegrees = 0.0, worstTrackedMillimetres = 0.0;
    float worstWrongQuality = 0.f;
};

class PhotoScene : public testing::Test {
protected:
    void SetUp() override {
        setenv(RANDOM_SEED_VARIABLE, "11", 1);
        seedRandomFromClock();
    }
    std::string parameters(const std::string& nested) const {
        return "<TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel>"
               "<VisibilityTest><Enabled>true</Enabled><TestRate>1</TestRate></VisibilityTest>"
               "</EdgeAlignment><EdgeBasedTracking>1</EdgeBasedTracking><TrackingConfiguration>" +
               nested + "</TrackingConfiguration>";
    }
    // Tracks n frames of the orbit from a nested start at the true first pose.
    OrbitStats track(const PhotoBoxScene& scene, int n, float blur, float noise, bool print, float sweep = 120.f,
                     float distance = 650.f, float elevation = 35.f, float startAzimuth = 20.f) {
        writePhotoBoxFiles(scene, dir.file("box.txt"), dir.file("box.obj"));
        float start[16];
        scene.orbitPose(0, n, start, startAzimuth, sweep, distance, elevation);
        ConfiguredEdgeSensor c(edgeSensorConfiguration(parameters(dummyPoseConfiguration(start))), dir.path);
        EXPECT_TRUE(c.configured);
        OrbitStats stats;
        if (!c.configured) return stats;
        EdgeBasedTrackingSensor& sensor = *c.sensor;
        sensor.setCamera(scene.camera());
        for (int k = 0; k < n; ++k) {
            float pose[16];
            scene.orbitPose(k, n, pose, startAzimuth, sweep, distance, elevation);
            PictureFrame frame(scene.render(pose, blur, noise, unsigned(k + 1)), 1.0 + k / 30.0);
            sensor.processFrame(&frame.frame);
            ++stats.frames;
            math::FMatrix reported;
            if (!sensor.getPose(1, reported)) continue;
            const float quality = (*sensor.getQualities())[1];
            const double degrees = symmetricRotationErrorDegrees(reported.data, pose);
            const double millimetres = poseTranslationError(reported.data, pose);
            if (print)
                std::printf("frame %3d state %d quality %.3f error %6.2f deg %6.2f mm resid %.3f\n", k, sensor.state,
                            double(quality), degrees, millimetres, double(sensor.getSnapping()->getResidualMedian()));
            if (!sensor.tracked) continue;
            ++stats.reportedTracking;
            if (degrees >= 10.0 || millimetres >= 50.0) {
                ++stats.wrongTracking;
                stats.worstWrongQuality = std::max(stats.worstWrongQuality, quality);
            } else {
                stats.worstTrackedDegrees = std::max(stats.worstTrackedDegrees, degrees);
                stats.worstTrackedMillimetres = std::max(stats.worstTrackedMillimetres, millimetres);
            }
        }
        return stats;
    }
    ScratchDir dir{"trelvo-edgephoto"};
};

// The scene with a tidy view (a third of an orbit at 650 mm): every frame
// tracked, and tracked right, through noise of deviation 10.
TEST_F(PhotoScene, NoisyFramesOfATidyViewAreAllTracked) {
    PhotoBoxScene scene("building.jpg", "fruits.jpg");
    if (!scene.ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
    const OrbitStats stats = track(scene, 150, 0.f, 10.f, std::getenv("TRELVO_PRINT_FRAMES") != nullptr);
    std::printf("tidy: %d frames, %d reported tracking, %d wrong, worst %.2f deg %.2f mm\n", stats.frames,
                stats.reportedTracking, stats.wrongTracking, stats.worstTrackedDegrees, stats.worstTrackedMillimetres);
    EXPECT_EQ(stats.reportedTracking, 150);
    EXPECT_EQ(stats.wrongTracking, 0);
    EXPECT_LT(stats.worstTrackedDegrees, 2.0);
    EXPECT_LT(stats.worstTrackedMillimetres, 6.0);
}

// Clean thirds of orbits that pass the views where two of the box's faces
// are seen edge-on (the front and back faces at 650 mm, 35 degrees up; the
// side faces at 700 mm, 30 degrees up, on the other photos) and just after,
// as slivers a few pixels wide: the two long sides of such a sliver lie
// within one search range, and points of its inner edge took the stronger
// outer edge (up to 1.1 and 2.4 degrees, 6.4 and 5 mm off). Every frame is
// tracked within 1 degree and 2 mm.
TEST_F(PhotoScene, FacesSeenEdgeOnKeepTheOrbitWithinADegree) {
    struct Orbit {
        const char* ground;
        const char* faces;
        float distance, elevation, startAzimuth;
    };
    const Orbit orbits[] = {{"building.jpg", "fruits.jpg", 650.f, 35.f, 20.f},
                            {"fruits.jpg", "building.jpg", 700.f, 30.f, 120.f}};
    for (const Orbit& o : orbits) {
        SCOPED_TRACE(o.ground);
        PhotoBoxScene scene(o.ground, o.faces);
        if (!scene.ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
        const OrbitStats stats = track(scene, 150, 0.f, 0.f, std::getenv("TRELVO_PRINT_FRAMES") != nullptr, 120.f,
                                       o.distance, o.elevation, o.startAzimuth);
        std::printf("edge-on: %d frames, %d reported tracking, %d wrong, worst %.2f deg %.2f mm\n", stats.frames,
                    stats.reportedTracking, stats.wrongTracking, stats.worstTrackedDegrees,
                    stats.worstTrackedMillimetres);
        EXPECT_EQ(stats.reportedTracking, 150);
        EXPECT_EQ(stats.wrongTracking, 0);
        EXPECT_LT(stats.worstTrackedDegrees, 1.0);
        EXPECT_LT(stats.worstTrackedMillimetres, 2.0);
    }
}

// A box printed with the same building photo as the ground, blurred and
// noisy, seen along half an orbit at 800 mm: where the tracker slides off,
// the target must be reported lost instead of tracked at the wrong pose
// (about half of the frames tracked wrong at first, then 7 of 91 while a
// slow drift kept its quality above the threshold).
TEST_F(PhotoScene, NoisyClutterLosesTrackingRatherThanReportingWrongPoses) {
    PhotoBoxScene scene("building.jpg", "building.jpg");
    if (!scene.ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
    const OrbitStats stats = track(scene, 150, 1.3f, 10.f, std::getenv("TRELVO_PRINT_FRAMES") != nullptr, 180.f,
                                   800.f, 35.f, 110.f);
    std::printf("cluttered: %d frames, %d reported tracking, %d of them wrong (quality up to %.3f), worst right "
                "%.2f deg %.2f mm\n",
                stats.frames, stats.reportedTracking, stats.wrongTracking, double(stats.worstWrongQuality),
                stats.worstTrackedDegrees, stats.worstTrackedMillimetres);
    EXPECT_GT(stats.reportedTracking, 60);
    EXPECT_LE(stats.wrongTracking * 50, stats.reportedTracking);
}

}  // namespace
