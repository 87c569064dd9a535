// The geo-coded marker sensor and the location-anchored compass sensor on
// rendered geo-coded markers.
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Location/LLACompassSensorSource.h"
#include "Tracking/Location/GPSCompassSensorSource.h"
#include "Tracking/Markers/GeoMarkerCode.h"
#include "Tracking/Markers/LLAMarkerSensor.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/Rotation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

// The index [1] picks the one Sensor element that document() writes; readConfiguration starts
// reading from there.
const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";
const double LATITUDE = 48.137154, LONGITUDE = 11.576124, ALTITUDE = 519.0;

// Builds a tracking configuration with exactly one sensor. The parameters and cos strings go in
// unescaped, so they must already be well-formed XML; either may be empty.
std::string document(const std::string& type, const std::string& parameters, const std::string& cos)
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"" + type +
           "\"><SensorID>Geo</SensorID><Parameters>" + parameters + "</Parameters>" + cos +
           "</Sensor></Sensors></TrackingData>";
}

std::string markerParameters(const std::string& inner)
{
    return "<MarkerTrackingParameters>" + inner + "</MarkerTrackingParameters>";
}

// One coordinate system entry. The size is a string so that a test can pass the text "0"; the id
// becomes the MatrixID, which is the key of getSizes() and is independent of the entry's position.
std::string geoCos(const std::string& name, int id, const std::string& size)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters><MarkerParameters><Size>" + size +
           "</Size><MatrixID>" + std::to_string(id) + "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
}

// Parses the text into doc and lets the sensor read it. The caller owns doc, and each call
// replaces the document of the call before. A parse failure is recorded by the EXPECT but does not
// stop the read, so callers also check the returned value.
template <typename S>
bool configure(S& sensor, std::unique_ptr<xml::IXml>& doc, const std::string& text)
{
    doc.reset(xml::createXml(true));
    EXPECT_TRUE(doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    return sensor.readConfiguration(*doc, SENSOR_PATH, Path());
}

// The 81 cells of a marker that encodes the given location. The mask is filled from
// geoMarkerMaskBit rather than a table of its own, so the rendered marker follows the masking rule
// of the tracking code.
std::array<uint8_t, 81> printedCells(double latitude, double longitude, double altitude)
{
    uint8_t mask[81];
    for (int k = 0; k < 81; ++k)
        mask[k] = static_cast<uint8_t>(geoMarkerMaskBit(k));
    return ts::geoMarkerCells(ts::geoWordFromValues(latitude, longitude, altitude), mask);
}

// Gives the frame its own heap copy of the image and releases the frame at scope end, which also
// covers a continue or an ASSERT that leaves the test early.
struct FrameHolder {
    Frame frame;
    explicit FrameHolder(const graphics::Image& img) { frame.setTrackingImage(new graphics::Image(img)); }
    ~FrameHolder() { frame.release(); }
};

// Compares a sensor pose with the rendered one. The true rotation is stored row by row, so element
// (r, c) is R[3 * r + c], and each element may differ by 0.05.
void expectPose(const math::FMatrix& pose, const ts::MarkerPose& truth)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(truth.R[3 * r + c], pose(r, c), 0.05f) << r << "," << c;
    // All three axes share one tolerance of 2 percent of the depth, so at a depth of 700 it is 14
    // units. The fabs is needed because poses in front of the camera have a negative z.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(truth.t[r], pose(r, 3), 0.02f * std::fabs(truth.t[2])) << r;
}

}  // namespace

TEST(GeoMarkerSensor, Configuration)
{
    struct Case {
        const char* parameters;
        bool robust;
        int iterations;
        int threshold;
    };
    // Rejected values leave the defaults of 5 iterations and threshold 120: 0 and 20 iterations
    // and threshold 255 are refused, while 14 and 70 are taken. The quality word is matched
    // without regard to case, and "fast" leaves robust off.
    const Case cases[] = {
        {"", false, 5, 120},
        {"<TrackingQuality>robust</TrackingQuality>", true, 5, 120},
        {"<TrackingQuality>ROBUST</TrackingQuality>", true, 5, 120},
        {"<TrackingQuality>fast</TrackingQuality>", false, 5, 120},
        {"<NumberOfSearchIterations>20</NumberOfSearchIterations>", false, 5, 120},
        {"<NumberOfSearchIterations>14</NumberOfSearchIterations>", false, 14, 120},
        {"<NumberOfSearchIterations>0</NumberOfSearchIterations>", false, 5, 120},
        {"<ThresholdOffset>255</ThresholdOffset>", false, 5, 120},
        {"<ThresholdOffset>70</ThresholdOffset>", false, 5, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // A new sensor for each case is required: a rejected value keeps the earlier one, so a
        // shared sensor would carry settings from one case into the next.
        LLAMarkerSensor sensor;
        std::unique_ptr<xml::IXml> doc;
        EXPECT_TRUE(configure(sensor, doc,
                              document("LLAMarkerBasedSensorSource", markerParameters(c.parameters),
                                       geoCos("A", 1, "300") + geoCos("B", 4, "0"))));
        EXPECT_EQ(c.robust, sensor.isRobust());
        EXPECT_EQ(c.iterations, sensor.getSearchIterations());
        EXPECT_EQ(c.threshold, sensor.getThreshold());
        EXPECT_EQ(300.0f, sensor.getSizes().at(1));
        EXPECT_EQ(1.0f, sensor.getSizes().at(4));  // Size 0 gives 1
        // Names are looked up by position counted from 1, sizes by MatrixID: B is coordinate
        // system 2 but has the size key 4.
        EXPECT_EQ("B", sensor.getCoordinateSystemName(2));
        EXPECT_EQ(3, sensor.getSensorType());
    }
    // An earlier value stays when the new one is out of range.
    LLAMarkerSensor sensor;
    std::unique_ptr<xml::IXml> doc;
    configure(sensor, doc, document("LLAMarkerBasedSensorSource",
                                    markerParameters("<NumberOfSearchIterations>9</NumberOfSearchIterations>"), ""));
    // 15 is one above the accepted 14. The result must be the earlier 9, not the default 5, so
    // reading a configuration again does not reset the sensor first.
    configure(sensor, doc, document("LLAMarkerBasedSensorSource",
                                    markerParameters("<NumberOfSearchIterations>15</NumberOfSearchIterations>"), ""));
    EXPECT_EQ(9, sensor.getSearchIterations());
}

TEST(GeoMarkerSensor, TracksRenderedMarkersInEveryQuarterTurn)
{
    LLAMarkerSensor sensor;
    std::unique_ptr<xml::IXml> doc;
    ASSERT_TRUE(configure(sensor, doc, document("LLAMarkerBasedSensorSource", "", geoCos("Geo", 1, "150"))));
    ts::MarkerScene scene(640, 480, 600.0f);
    // The rendered size of 150 has to equal the configured Size, because the distance computed
    // from an image scales with the assumed marker size.
    scene.addGeoMarker(printedCells(LATITUDE, LONGITUDE, ALTITUDE), 150.0f, ts::facingPose(700.0f, 0.0f, 0.0f, 0.0f));
    {
        // Before setCamera: no pose, no location.
        FrameHolder f(scene.render(ts::RenderOptions()));
        sensor.processFrame(&f.frame);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        EXPECT_TRUE(poses.empty());
        LLACoordinate lla;
        EXPECT_FALSE(sensor.getLLA(lla));
        EXPECT_EQ(-1.0, lla.accuracy);
    }
    // Quarter turns and an odd angle, without noise and with three noise
    // seeds. Noise next to a corner can add a fifth vertex to the outer
    // contour (the only border a geo-coded marker is read by), so a few noisy
    // frames go without a pose; the noise-free ones never do.
    int frames = 0, found = 0;
    for (float roll : {0.0f, 90.0f, 180.0f, 270.0f, 33.0f}) {
        SCOPED_TRACE(roll);
        int foundHere = 0;
        for (unsigned seed = 0; seed <= 3; ++seed) {
            ts::MarkerScene turned(640, 480, 600.0f);
            turned.addGeoMarker(printedCells(LATITUDE, LONGITUDE, ALTITUDE), 150.0f,
                                ts::facingPose(700.0f, 40.0f, -30.0f, roll, 15.0f, -10.0f));
            sensor.setCamera(turned.camera());
            ts::RenderOptions options;
            options.blurSigma = 0.6f;
            // Seed 0 stands for the noise-free frame; seeds 1 to 3 add noise of sigma 2. The blur
            // is the same for all four.
            options.noiseSigma = seed == 0 ? 0.0f : 2.0f;
            options.seed = seed;
            FrameHolder f(turned.render(options));
            sensor.processFrame(&f.frame);
            ++frames;
            math::FMatrix pose;
            if (!sensor.getPose(1, pose)) {
                // Turns a missing pose into a failure when the frame had no noise, and lets a
                // noisy miss pass on to the count below.
                EXPECT_NE(0u, seed);
                continue;
            }
            ++found;
            ++foundHere;
            // The scene numbers its markers from 0 and the sensor its coordinate systems from 1,
            // so pose 1 belongs to scene marker 0.
            expectPose(pose, turned.pose(0));
            LLACoordinate lla;
            ASSERT_TRUE(sensor.getLLA(lla));
            // 2e-6 degrees of latitude is roughly 0.2 m on the ground.
            EXPECT_NEAR(LATITUDE, lla.latitude, 2e-6);
            EXPECT_NEAR(LONGITUDE, lla.longitude, 2e-6);
            EXPECT_NEAR(ALTITUDE, lla.altitude, 1.01);
            EXPECT_EQ(1.0, lla.accuracy);
        }
        EXPECT_GE(foundHere, 1);
    }
    // Five rolls with four seeds make 20 frames, so at least 15 must give a pose. The check inside
    // the loop keeps the misses from all falling on one roll.
    EXPECT_GE(found, frames * 75 / 100) << found << " of " << frames;
    // An ID marker is no geo-coded marker.
    FrameHolder f(scene.render(ts::RenderOptions()));
    ts::MarkerScene idScene(640, 480, 600.0f);
    // Same size and distance as the geo-coded marker, so only the printed code differs. The camera
    // set in the loop still applies, and a pose left from the last loop frame would make the check
    // fail.
    idScene.addIdMarker(ts::idMarkerCells(1, ID_MARKER_MASK), 150.0f, ts::facingPose(700.0f, 0.0f, 0.0f, 0.0f));
    FrameHolder g(idScene.render(ts::RenderOptions()));
    sensor.processFrame(&g.frame);
    math::FMatrix pose;
    EXPECT_FALSE(sensor.getPose(1, pose));
}

TEST(LLACompassSensor, OrientationMarkerPoseAndRememberedLocation)
{
    std::unique_ptr<ISensor> created(createSensor("LLACompassSensorSource", ""));
    ASSERT_NE(nullptr, dynamic_cast<LLACompassSensorSource*>(created.get()));
    LLACompassSensorSource sensor;
    std::unique_ptr<xml::IXml> doc;
    ASSERT_TRUE(configure(sensor, doc,
                          document("LLACompassSensorSource",
                                   "<IgnoreCompass>true</IgnoreCompass>" +
                                       markerParameters("<ThresholdOffset>70</ThresholdOffset>"),
                                   geoCos("Compass", 0, "1") + geoCos("Marker", 1, "150"))));
    EXPECT_EQ(5, sensor.getSensorType());
    EXPECT_EQ(2, sensor.getNumberOfCoordinateSystems());
    EXPECT_EQ("", sensor.getCoordinateSystemName(1));
    EXPECT_EQ(ISensorsComponent::SENSOR_LOCATION | ISensorsComponent::SENSOR_GRAVITY |
                  ISensorsComponent::SENSOR_HEADING | ISensorsComponent::SENSOR_ATTITUDE,
              sensor.getRequiredSensors());
    // The check above uses the flag names; this one also pins their combined numeric value to the
    // lowest four bits.
    EXPECT_EQ(0xF, sensor.getRequiredSensors());

    // Before any marker: true with 0, 0, 0 and accuracy -1.
    LLACoordinate lla;
    // Unlike LLAMarkerSensor, this sensor returns true even when it has no location, so callers
    // have to look at the accuracy to tell.
    EXPECT_TRUE(sensor.getLLA(lla));
    EXPECT_EQ(0.0, lla.latitude);
    EXPECT_EQ(-1.0, lla.accuracy);

    ts::MarkerScene scene(640, 480, 600.0f);
    scene.addGeoMarker(printedCells(LATITUDE, LONGITUDE, ALTITUDE), 150.0f, ts::facingPose(800.0f, 0.0f, 0.0f, 20.0f));
    ts::MarkerScene empty(640, 480, 600.0f);
    sensor.setCamera(scene.camera());
    struct Step {
        const ts::MarkerScene* scene;
        bool markerPose;
    };
    // The order matters: the first empty frame shows the state before any marker, the last one
    // shows that the marker pose disappears while its location stays.
    const Step steps[] = {{&empty, false}, {&scene, true}, {&empty, false}};
    for (const Step& s : steps) {
        FrameHolder f(s.scene->render(ts::RenderOptions()));
        f.frame.sensorValues.attitude = Rotation();
        f.frame.sensorValues.attitudeTimestamp = 1.0;
        sensor.processFrame(&f.frame);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        // Pose 1 is expected in the empty scene too, so it cannot depend on a marker in view. The
        // marker's own coordinate system 1 appears here as 2.
        EXPECT_TRUE(poses.count(1));
        EXPECT_EQ(s.markerPose, poses.count(2) == 1);
        if (s.markerPose)
            expectPose(poses[2], scene.pose(0));
        EXPECT_TRUE(sensor.getQualities()->empty());
        LLACoordinate now;
        EXPECT_TRUE(sensor.getLLA(now));
        // Comparing addresses tells the first step from the third, which use the same scene. This
        // works only because s is a reference into steps; with a copy the second condition would
        // hold in the first step as well.
        if (s.scene == &scene || &s != &steps[0]) {
            // The marker's location, kept after the marker is lost.
            EXPECT_NEAR(LATITUDE, now.latitude, 2e-6);
            EXPECT_NEAR(LONGITUDE, now.longitude, 2e-6);
        } else {
            EXPECT_EQ(0.0, now.latitude);
        }
    }
}

TEST(LLACompassSensor, LLAKeywordPutsTheMarkerLocationIntoTheTrackingValues)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString("LLA")));
    ts::MarkerScene scene(640, 480, 600.0f);
    scene.addGeoMarker(printedCells(LATITUDE, LONGITUDE, ALTITUDE), 300.0f, ts::facingPose(1500.0f, 0.0f, 0.0f, 0.0f, 10.0f));
    manager.setCamera(scene.camera());
    FrameHolder f(scene.render(ts::RenderOptions()));
    f.frame.sensorValues.attitude = Rotation();
    f.frame.sensorValues.attitudeTimestamp = 1.0;
    manager.processFrame(&f.frame);
    const std::map<int32_t, TrackingValues>& values = f.frame.getTrackingValues();
    ASSERT_EQ(2u, values.size());
    const TrackingValues& marker = values.at(2);
    EXPECT_GT(marker.quality, 0.0f);
    // The tolerance of 30 is 2 percent of the distance. It also checks the size that the keyword's
    // configuration assumes: with 150 instead of the rendered 300, z would come out near -750.
    EXPECT_NEAR(-1500.0f, marker.translation.z, 30.0f);
    EXPECT_NEAR(LATITUDE, marker.llaCoordinate.latitude, 2e-6);
    EXPECT_NEAR(LONGITUDE, marker.llaCoordinate.longitude, 2e-6);
    EXPECT_NEAR(ALTITUDE, marker.llaCoordinate.altitude, 1.01);
}

namespace {

// A marker part that reports a pose for its coordinate system 3 only.
class ThirdOnlyMarkerPart : public LLAMarkerSensor {
public:
    // Ignores the frame and writes straight into the inherited pose map, so the test needs no
    // image and no rendered marker.
    void processFrame(Frame*) override
    {
        poses.clear();
        math::FMatrix pose(4, 4);
        pose.setDiagonal(1.0f);
        poses[3] = pose;
    }
};

}  // namespace

TEST(LLACompassSensor, MarkerPosesWithoutTheFirstGiveNoSecondPose)
{
    LLACompassSensorSource sensor(new ThirdOnlyMarkerPart(), new GPSCompassSensorSource());
    Frame frame;
    frame.sensorValues.attitude = Rotation();
    frame.sensorValues.attitudeTimestamp = 1.0;
    sensor.processFrame(&frame);
    std::map<int, math::FMatrix> poses;
    sensor.getPoses(poses);
    // A size of 1 also shows that the marker part's pose 3 is not passed on under another number.
    EXPECT_EQ(1u, poses.size());
    EXPECT_TRUE(poses.count(1));
    EXPECT_FALSE(poses.count(2));  // no empty matrix for coordinate system 2

    // Without parts: nothing to process, no coordinate systems.
    LLACompassSensorSource none(nullptr, nullptr);
    none.processFrame(&frame);
    EXPECT_EQ(0, none.getNumberOfCoordinateSystems());
    LLACoordinate lla;
    EXPECT_TRUE(none.getLLA(lla));
    EXPECT_EQ(-1.0, lla.accuracy);
}
