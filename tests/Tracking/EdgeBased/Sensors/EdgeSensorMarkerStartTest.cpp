// The edge-based sensor started by a nested marker configuration: an ID
// marker printed on the ground beside the photo-textured box, frames drawn
// by OpenCV's exact homographies (blur and sensor noise), the box pose known.

#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Math/RandomUtils.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"
#include "tests/support/PhotoBoxScene.h"

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include "tests/support/OpenCvMarkerFrames.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

const int kMarkerId = 17;
const int kPrintSide = 240, kPrintMargin = 36;
const float kMarkerMM = 80.f;
// The print lies on the ground in front of the box's +z face.
const float kPrintX = 0.f, kPrintZ = 160.f;

// A marker configuration whose one coordinate system is the box: the
// marker's frame (x along the print's rows, y towards its top edge, z up)
// is carried into box coordinates by the connection's offset.
std::string markerStartConfiguration(const std::string& quality) {
    const std::string tracking =
        "<MarkerTrackingParameters><TrackingQuality>" + quality + "</TrackingQuality></MarkerTrackingParameters>";
    return "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>Markers</SensorID><Parameters>" +
           tracking + "</Parameters><SensorCOS><SensorCosID>M</SensorCosID><Parameters><MarkerParameters><Size>" +
           std::to_string(kMarkerMM) + "</Size><MatrixID>" + std::to_string(kMarkerId) +
           "</MatrixID></MarkerParameters></Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>Box"
           "</Name><Fuser Type=\"BestQualityFuser\"><Parameters/></Fuser><SensorSource><SensorID>Markers</SensorID>"
           "<SensorCosID>M</SensorCosID><COSOffset><TranslationOffset><X>" +
           std::to_string(-kPrintX) + "</X><Y>" + std::to_string(kPrintZ) +
           "</Y><Z>75</Z></TranslationOffset><RotationOffset><X>0.70710678</X><Y>0</Y><Z>0</Z><W>0.70710678</W>"
           "</RotationOffset></COSOffset></SensorSource></COS></Connections></TrackingData>";
}

struct StartResult {
    bool nestedFound = false;       // the sensor started from the marker
    double startDegrees = 0.0, startMillimetres = 0.0;  // the marker's pose of the box at the start
    int trackedFrames = 0;
    int wrongTrackedFrames = 0;     // reported tracking, beyond the bounds
    double worstDegrees = 0.0, worstMillimetres = 0.0;  // over frames reported tracking
};

class MarkerStart : public testing::Test {
protected:
    void SetUp() override {
        scene.reset(new PhotoBoxScene("building.jpg", "fruits.jpg"));
        if (!scene->ok()) return;
        scene->setGroundPrint(idMarkerPrint(kMarkerId, kPrintSide, kPrintMargin), kPrintX, kPrintZ,
                              kMarkerMM * float(kPrintSide + 2 * kPrintMargin) / float(kPrintSide));
        writePhotoBoxFiles(*scene, dir.file("box.txt"), dir.file("box.obj"));
    }
    // Tracks the first frames of an orbit starting at the seed's azimuth,
    // the frames noisy by the seed.
    StartResult run(unsigned seed, const std::string& quality, int frames, bool print) {
        setenv(RANDOM_SEED_VARIABLE, std::to_string(seed).c_str(), 1);
        seedRandomFromClock();
        const float startAzimuth = 24.f + 0.5f * float(seed % 30);
        const std::string parameters =
            "<TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel>"
            "<VisibilityTest><Enabled>true</Enabled><TestRate>1</TestRate></VisibilityTest>"
            "</EdgeAlignment><EdgeBasedTracking>1</EdgeBasedTracking><TrackingConfiguration>" +
            markerStartConfiguration(quality) + "</TrackingConfiguration>";
        ConfiguredEdgeSensor c(edgeSensorConfiguration(parameters), dir.path);
        EXPECT_TRUE(c.configured);
        StartResult result;
        if (!c.configured) return result;
        EdgeBasedTrackingSensor& sensor = *c.sensor;
        sensor.setCamera(scene->camera());
        for (int k = 0; k < frames; ++k) {
            float pose[16];
            scene->orbitPose(k, 150, pose, startAzimuth, 120.f);
            PictureFrame frame(scene->render(pose, 1.3f, 10.f, seed * 97u + unsigned(k)), 1.0 + k / 30.0);
            const int32_t before = sensor.state;
            sensor.processFrame(&frame.frame);
            if ((before == 0 || before == 2) && (sensor.state == 3 || sensor.state == 1)) {
                std::map<int, math::FMatrix> poses;
                sensor.getPoses(poses);
                if (poses.count(2)) {
                    result.nestedFound = true;
                    result.startDegrees = poseRotationErrorDegrees(poses[2].data, pose);
                    result.startMillimetres = poseTranslationError(poses[2].data, pose);
                }
            }
            math::FMatrix reported;
            if (!sensor.tracked || !sensor.getPose(1, reported)) continue;
            const double degrees = poseRotationErrorDegrees(reported.data, pose);
            const double millimetres = poseTranslationError(reported.data, pose);
            if (print)
                std::printf("seed %2u frame %d state %d quality %.3f error %6.2f deg %6.2f mm\n", seed, k,
                            sensor.state, double((*sensor.getQualities())[1]), degrees, millimetres);
            ++result.trackedFrames;
            if (degrees > 2.0 || millimetres > 6.0) ++result.wrongTrackedFrames;
            result.worstDegrees = std::max(result.worstDegrees, degrees);
            result.worstMillimetres = std::max(result.worstMillimetres, millimetres);
        }
        return result;
    }
    std::unique_ptr<PhotoBoxScene> scene;
    ScratchDir dir{"trelvo-edgemarker"};
};

// Thirty seeds of blurred, noisy frames (azimuths 24 to 38.5 degrees): the
// marker gives the box's pose within a degree on the first frame it is seen,
// and the edge tracker must start from it and stay on the box, not lock onto
// ground texture beside it (one seed started 9.7 degrees / 15 mm off and
// stayed there before).
TEST_F(MarkerStart, EverySeedStartsOnTheBoxAndStaysThere) {
    if (!scene->ok()) GTEST_SKIP() << "OpenCV's sample photos are missing (opencv-doc)";
    const bool print = std::getenv("TRELVO_PRINT_FRAMES") != nullptr;
    int started = 0, wrongSeeds = 0;
    double worstStartDegrees = 0.0, worstStartMillimetres = 0.0, worstDegrees = 0.0, worstMillimetres = 0.0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // Odd seeds with the marker tracker's fast mode, even ones robust.
        const StartResult r = run(seed, seed % 2 ? "fast" : "robust", 6, print);
        if (!r.nestedFound) continue;
        ++started;
        worstStartDegrees = std::max(worstStartDegrees, r.startDegrees);
        worstStartMillimetres = std::max(worstStartMillimetres, r.startMillimetres);
        worstDegrees = std::max(worstDegrees, r.worstDegrees);
        worstMillimetres = std::max(worstMillimetres, r.worstMillimetres);
        if (r.wrongTrackedFrames > 0) {
            ++wrongSeeds;
            ADD_FAILURE() << "seed " << seed << ": " << r.wrongTrackedFrames << " of " << r.trackedFrames
                          << " tracked frames off, worst " << r.worstDegrees << " deg " << r.worstMillimetres
                          << " mm (start " << r.startDegrees << " deg " << r.startMillimetres << " mm)";
        }
    }
    std::printf("marker start: %d of 30 seeds started, %d off; marker pose worst %.2f deg %.2f mm; tracked worst "
                "%.2f deg %.2f mm\n",
                started, wrongSeeds, worstStartDegrees, worstStartMillimetres, worstDegrees, worstMillimetres);
    EXPECT_EQ(started, 30);
    EXPECT_EQ(wrongSeeds, 0);
}

}  // namespace

#endif
