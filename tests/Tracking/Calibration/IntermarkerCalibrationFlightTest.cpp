// The intermarker calibration end to end on frames OpenCV draws: a sheet with
// ID markers 1, 2 and 3 (100 mm; 2 at (200, 0, 0), 3 at (0, 150, 0) turned
// by 30 degrees) warped under known camera poses onto a photo. The sensor
// finishes by itself with its defaults, the offsets it writes match the
// sheet, and the written file tracks every marker as one coordinate system.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Common/Camera/MobileCamera.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Calibration/IntermarkerCalibrationSensor.h"
#include "Tracking/Framework/TrackingManager.h"

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include "tests/support/OpenCvMarkerSheet.h"
#include "tests/support/OpenCvPlanarFrames.h"
#include "tests/support/SyntheticMarkerObservations.h"
#include "tests/support/ScratchDir.h"
#endif

using namespace trelvo;
using namespace trelvo::tracking;
namespace fs = std::filesystem;

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES

namespace ts = trelvo::testsupport;

namespace {

// Used to draw the sheet and also for the tracking camera. The two must agree, or the estimated
// distances would be off by their ratio.
const float kFocal = 800.f;

// Each entry is id, x, y and turn in degrees. The order matters: the configuration is written in
// it, the result file is checked against it, and the views at the end refer to markers by index.
const std::vector<ts::SheetMarker> kSheet = {{1, 0, 0, 0}, {2, 200, 0, 0}, {3, 0, 150, 30}};

// The trace of a * transpose(b) is the sum of the products of matching entries, so no matrix
// product is needed. A rotation by an angle has trace 1 + 2 cos(angle): a trace of 1 gives a
// cosine of 0 and 90 degrees. Only the upper left 3 by 3 part is read, so full poses can be
// passed.
float rotationAngleDeg(const math::FMatrix& a, const math::FMatrix& b)
{
    // Angle of a * transpose(b).
    float trace = 0.f;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            trace += a(r, k) * b(r, k);
    // Rounding can push the cosine of two nearly equal rotations just above 1, where acos would
    // return NaN.
    const float c = std::max(-1.f, std::min(1.f, 0.5f * (trace - 1.f)));
    return std::acos(c) * 180.f / 3.14159265f;
}

// A flight over the sheet: the camera circles at several tilts, distances and
// turns about its axis, aiming at points spread over the sheet.
std::vector<ts::SheetPose> flight()
{
    std::vector<ts::SheetPose> poses;
    for (int k = 0; k < 60; ++k) {
        // The tilt runs through 8, 14, 20, 26 and 32 degrees, while azimuth and roll grow by 47
        // and 37 degrees a step, so the same tilt comes back from another side.
        const double tilt = 8.0 + 6.0 * (k % 5), azimuth = 47.0 * k, roll = 37.0 * k;
        // The aim stays between 20 and 180 in x and between 15 and 135 in y; the distance below
        // varies from 850 to 1050.
        const double aimX = 100.0 + 80.0 * std::cos(1.3 * k), aimY = 75.0 + 60.0 * std::sin(0.9 * k);
        poses.push_back(ts::lookAtSheet(aimX, aimY, 950.0 + 100.0 * std::sin(0.5 * k), tilt, azimuth, roll));
    }
    return poses;
}

}  // namespace

// Runs in two halves: the sensor calibrates from rendered frames and writes its result file, then
// a separate tracking manager loads that file and has to find the sheet from any single marker.
TEST(IntermarkerCalibrationFlight, CalibratesASheetOfThreeMarkersIntoOneCoordinateSystem)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::MarkerSheetScene scene(dir + "/home.jpg", kSheet, 100.0, kFocal);
    ASSERT_TRUE(scene.valid());

    const ts::ScratchDir folder("flight");
    const fs::path out = folder.path;
    std::string cos;
    for (const ts::SheetMarker& m : kSheet)
        cos += "<SensorCOS><SensorCosID>Marker" + std::to_string(m.id) +
               "</SensorCosID><Parameters><MarkerParameters><Size>100</Size><MatrixID>" + std::to_string(m.id) +
               "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before the sensor's configuration, which names it, is read.
    std::ofstream(out / "markers.xml")
        << "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>Markers</SensorID>" << cos
        << "</Sensor></Sensors></TrackingData>";
    const std::string text = "<TrackingData><Sensors><Sensor Type=\"IntermarkerCalibration\"><SensorID>Calib"
                             "</SensorID><Parameters><TrackerConfigXML>markers.xml</TrackerConfigXML></Parameters>"
                             "</Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    IntermarkerCalibrationSensor sensor;
    // The configuration names markers.xml without a folder, so the base path has to point to the
    // scratch folder; it ends in a slash.
    const Path base = Path::fromUTF8((folder.path + "/").c_str());
    ASSERT_TRUE(sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor", base));
    // The centre of a 640 by 480 image when pixel centres lie on whole numbers: (640 - 1) / 2 =
    // 319.5.
    const MobileCamera camera(kFocal, kFocal, 319.5f, 239.5f, 640, 480);
    sensor.setCamera(camera);

    int frames = 0, seen = 0;
    uint32_t seed = 1;
    for (const ts::SheetPose& pose : flight()) {
        std::vector<float> corners;
        // Poses for which the corner projection fails are skipped and do not count as frames.
        if (!scene.projectCorners(pose, corners, 12.0))
            continue;
        ++frames;
        ts::processSheetImage(scene.render(pose, 0.7f, 2.f, seed++), [&](Frame* f) { sensor.processFrame(f); });
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        seen += poses.size() == 3 ? 1 : 0;
        // Nothing tells the sensor to finish; the flight ends at the first frame after which it
        // reports being done.
        if (sensor.sensorCommand("isCalibrationDone", "") == "true")
            break;
    }
    // Asked again because the loop also ends when the poses run out. The message then shows how
    // many frames had all three markers.
    ASSERT_EQ("true", sensor.sensorCommand("isCalibrationDone", "")) << frames << " frames, all three seen in " << seen;
    EXPECT_GE(seen, 5);

    // The written file: three sources in configuration order, offsets near the truth.
    const fs::path result = out / "InterMarkerCalibrationResult.xml";
    std::unique_ptr<xml::IXml> written(xml::createXml(true));
    ASSERT_TRUE(written->loadFromFile(Path::fromUTF8(result.c_str()), true));
    const std::string sources = "/TrackingData/Connections/COS/SensorSource";
    ASSERT_EQ(3, written->getNodeCount(sources));
    EXPECT_EQ("COS1", written->getString("/TrackingData/Connections/COS/Name/text()"));
    for (size_t i = 0; i < kSheet.size(); ++i) {
        // XPath positions start at 1, so marker index 0 is source [1].
        const std::string s = sources + "[" + std::to_string(i + 1) + "]";
        EXPECT_EQ("Marker" + std::to_string(kSheet[i].id), written->getString(s, "/SensorCosID/text()"));
        const Vector3d t = written->getVector3d(s, "/COSOffset/TranslationOffset");
        const Vector4d q = written->getVector4d(s, "/COSOffset/RotationOffset");
        // Truth: sheet (reference) coordinates into the marker's frame.
        const math::FMatrix truth =
            ts::rigidPose(static_cast<float>(kSheet[i].turnDeg), 0, 0, 1, static_cast<float>(kSheet[i].x),
                          static_cast<float>(kSheet[i].y), 0).inverse();
        math::FMatrix got;
        ASSERT_TRUE(sensor.getCalibration().getMarkerPose(kSheet[i].id, got));
        SCOPED_TRACE(kSheet[i].id);
        EXPECT_NEAR(truth(0, 3), t.x, 1.0);
        EXPECT_NEAR(truth(1, 3), t.y, 1.0);
        EXPECT_NEAR(truth(2, 3), t.z, 1.0);
        // The file is compared with the pose in memory much more tightly than with the truth, so a
        // writing error is not hidden by the calibration tolerance of 1 mm.
        EXPECT_NEAR(got(0, 3), t.x, 1e-3);
        EXPECT_LT(rotationAngleDeg(got, truth), 0.5f);
        EXPECT_NEAR(1.0, q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1e-5);
    }
    // The first marker is the reference, so its rotation is the identity, written with ten
    // decimals.
    EXPECT_EQ("1.0000000000", written->getString(sources, "[1]/COSOffset/RotationOffset/W/text()"));

    // The file loads as a tracking configuration: every marker reports the sheet's pose.
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(Path::fromUTF8(result.c_str()))));
    manager.setCamera(camera);
    // Three markers but one coordinate system, since all are sources of the same COS.
    EXPECT_EQ(1, manager.getNumberOfDefinedCoordinateSystems());
    struct View {
        double aimX, aimY, distance;
        size_t onlyMarker;  // the one marker in view, or 3 for all
    };
    // At distance 300 and focal length 800 the image covers 240 by 180 mm. A neighbour 200 mm away
    // begins at 150, beyond the half width of 120, so the close views show one marker.
    const View views[] = {{100, 75, 850, 3}, {200, 0, 300, 1}, {0, 150, 300, 2}, {0, 0, 300, 0}};
    for (const View& v : views) {
        SCOPED_TRACE(v.onlyMarker);
        const ts::SheetPose pose = ts::lookAtSheet(v.aimX, v.aimY, v.distance, 12.0, 30.0, 5.0);
        if (v.onlyMarker < 3) {
            // Confirms that the other markers really are out of view; otherwise one of them could
            // supply the pose and hide a wrong offset.
            for (size_t m = 0; m < kSheet.size(); ++m)
                ASSERT_EQ(m == v.onlyMarker, scene.markerInView(pose, m, 1.0)) << "marker " << m;
        }
        std::map<int32_t, TrackingValues> values;
        ts::processSheetImage(scene.render(pose, 0.7f, 2.f, seed++), [&](Frame* f) {
            manager.processFrame(f);
            values = f->getTrackingValues();
        });
        ASSERT_EQ(1u, values.count(1));
        const TrackingValues& tv = values[1];
        // The manager may report a marker it has just detected as found instead of tracking; both
        // carry a pose.
        ASSERT_TRUE(tv.state == ETS_FOUND || tv.state == ETS_TRACKING);
        // The truth is the pose of the sheet, whichever marker is seen. If the offset of marker 2
        // were not applied, the error would be about 200 mm.
        const math::FMatrix truth = ts::sheetPoseMatrix(pose);
        const double error = std::sqrt(std::pow(tv.translation.x - truth(0, 3), 2) +
                                       std::pow(tv.translation.y - truth(1, 3), 2) +
                                       std::pow(tv.translation.z - truth(2, 3), 2));
        // One percent of the distance: 8.5 mm for the wide view and 3 mm for the close ones.
        EXPECT_LT(error, 0.01 * v.distance);
    }
}

#else

// The same test name is kept without OpenCV, so the run lists it as skipped instead of leaving it
// out.
TEST(IntermarkerCalibrationFlight, CalibratesASheetOfThreeMarkersIntoOneCoordinateSystem)
{
    GTEST_SKIP() << "OpenCV is not installed";
}

#endif
