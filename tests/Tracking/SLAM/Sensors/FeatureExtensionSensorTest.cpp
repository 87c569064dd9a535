/*
 * Drives a sensor that joins a nested marker configuration with a feature map which goes on
 * tracking once the marker is out of view. Small string builders assemble the sensor XML, and one
 * helper parses it and hands it to the sensor, so the tests differ mainly in the fragments they
 * pass. The early tests check parsing: which coordinate system takes which role, defaults, error
 * lines and how nested file names resolve. Later ones check commands and a point-in-quadrilateral
 * test. The last renders a camera pan and measures the extension's poses against the known camera
 * path.
 */
#include "Tracking/SLAM/Sensors/FeatureExtensionSensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

#include "Common/Files/FileSystem.h"
#include "Common/Math/Quadrilateral.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

namespace trelvo {
namespace tracking {
namespace {

namespace ts = trelvo::testsupport;

// The nested configuration asks for marker 3 with a 60 mm edge. The rendered scene draws the same
// id and size, and getCosSize is expected to answer 60, so these values have to change together.
const char* const kMarker = "<TrackingConfiguration>MARKERID=3SIZE=60</TrackingConfiguration>";

// Puts the sensor parameters before both coordinate systems. The order of first and second decides
// their one-based indices, which the tests use for index getters, pose keys and getCosSize.
std::string extensible(const std::string& first, const std::string& second, const std::string& parameters)
{
    return "<Sensor Type=\"Extensible\"><SensorID>X</SensorID><Parameters>" + parameters + "</Parameters>" + first +
           second + "</Sensor>";
}

// Inside this namespace the unqualified name means this XML builder, so the maths functions
// further down are written with std::.
std::string cos(const std::string& name, const std::string& parameters)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters>" + parameters + "</Parameters></SensorCOS>";
}

// The Type attribute is required: with the element missing, or present without Type, the
// configuration is refused.
const char* const kExtension = "<ExtensibleSensor Type=\"FeatureBasedSensorSource\"/>";

// Returns false both when the text is not parsed and when the sensor refuses it. A test that
// expects a refusal therefore also has to look at the log or at the sensor's state to tell the two
// apart.
bool configure(FeatureExtensionSensor& sensor, const std::string& text)
{
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true))
        return false;
    return sensor.readConfiguration(*xml, "/Sensor", Path());
}

// The role follows from the content, not the position: the coordinate system holding a
// TrackingConfiguration is the configuration and the other is the extension. Indices count from 1,
// and 0 means that no such system was seen. Refused input still leaves indices behind: two nested
// configurations end with 2 and 0, two plain ones with 0 and 1.
TEST(FeatureExtensionSensor, TheTwoCoordinateSystemsAreTheConfigurationAndTheExtension)
{
    struct Case {
        std::string first, second;
        bool ok;
        int configuration, extensionIndex;
        const char* message;
    } cases[] = {
        {cos("Marker", kMarker), cos("Map", "<MinMatches>9</MinMatches>"), true, 1, 2, ""},
        {cos("Map", "<MinMatches>9</MinMatches>"), cos("Marker", kMarker), true, 2, 1, ""},
        {cos("A", kMarker), cos("B", kMarker), false, 2, 0,
         "ERROR: Parsing error: Too many <SensorCos> specifying <TrackingConfiguration>. Just one is allowed\n"
         "ERROR: Parsing error: Two <SensorCOS> are needed for extensible tracking. One does specify "
         "<TrackingConfiguration> and the other one does not.\n"},
        {cos("A", ""), cos("B", ""), false, 0, 1,
         "ERROR: Parsing error: Too many <SensorCos> not specifying <TrackingConfiguration>. Just one is allowed\n"},
        {"", "", false, 0, 0,
         "ERROR: Parsing error: Two <SensorCOS> are needed for extensible tracking. One does specify "
         "<TrackingConfiguration> and the other one does not.\n"},
    };
    for (const Case& c : cases) {
        FeatureExtensionSensor sensor;
        testing::internal::CaptureStderr();
        EXPECT_EQ(configure(sensor, extensible(c.first, c.second, kExtension)), c.ok) << c.first;
        const std::string log = testing::internal::GetCapturedStderr();
        // An empty message skips the comparison, so the accepted cases do not require a silent
        // log.
        if (*c.message) {
            EXPECT_EQ(log, c.message);
        }
        EXPECT_EQ(sensor.getConfigurationCosIndex(), c.configuration);
        EXPECT_EQ(sensor.getExtensionCosIndex(), c.extensionIndex);
        if (c.ok) {
            // Parameters come from the coordinate system without a nested configuration.
            ASSERT_NE(sensor.getExtension(), nullptr);
            EXPECT_EQ(sensor.getExtension()->minMatches, 9);
        }
        // Expected for refused configurations too, so the answer does not depend on parsing having
        // succeeded.
        EXPECT_EQ(sensor.getRequiredSensors(), 2);
    }
}

TEST(FeatureExtensionSensor, ExtensionDefaultsGravityAndAReplacedTarget)
{
    FeatureExtensionSensor sensor;
    ASSERT_TRUE(configure(sensor, extensible(cos("Marker", kMarker), cos("Map", ""), kExtension)));
    // Kept so that its address can be compared after the second parse. It is read only before that
    // parse, because the sensor then holds another target.
    const FeatureExtensionSensor::FeatureExtensionTarget* first = sensor.getExtension();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tracker->getFeatureContainer().capacity, 500);
    EXPECT_EQ(first->tracker->getFeatureContainer().descriptorType, 3);
    EXPECT_EQ(first->tracker->getMinTriangulationAngle(), 6.0f);
    EXPECT_EQ(first->tracker->getInlierThreshold(), 9.0f);
    EXPECT_EQ(first->minMatches, 15);
    EXPECT_FALSE(first->tracked);
    // Without a GravityVector the cosine stays 0 and no calibrator exists. The second half of the
    // test adds the vector and sees both change.
    EXPECT_EQ(sensor.getGravityToleranceCosine(), 0.0f);
    EXPECT_FALSE(sensor.hasGravityCalibrator());

    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    // This document has SensorCOS as its root, with no Sensor around it, which is why
    // parseCosParameters gets the path "/SensorCOS" below.
    const std::string text = cos("Map", "<GravityVector><X>0</X><Y>-1</Y><Z>0</Z></GravityVector>"
                                        "<NumExtensibleFeatures>40</NumExtensibleFeatures>");
    ASSERT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
    // Parsing the coordinate system again replaces the whole extension target instead of editing
    // it, so the feature capacity goes from the default 500 to the 40 given here.
    EXPECT_EQ(sensor.parseCosParameters(*xml, "/SensorCOS"), 0);
    EXPECT_NE(sensor.getExtension(), first);
    // 0.9396926 is the cosine of 20 degrees, the tolerance in force once a gravity vector is given
    // without one of its own.
    EXPECT_NEAR(sensor.getGravityToleranceCosine(), 0.9396926f, 1e-6f);
    EXPECT_TRUE(sensor.hasGravityCalibrator());
    EXPECT_EQ(sensor.getExtension()->tracker->getFeatureContainer().capacity, 40);

    // Without the extensiblesensor type nothing could be tracked or saved: refused with a line.
    for (const char* parameters : {"", "<ExtensibleSensor/>", "<ExtensibleSensor Subtype=\"x\"/>"}) {
        // The three variants are no element, an element without attributes, and one with only a
        // Subtype. They must end in the same error line and leave no extension target.
        SCOPED_TRACE(parameters);
        FeatureExtensionSensor plain;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(configure(plain, extensible(cos("Marker", kMarker), cos("Map", ""), parameters)));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: Parsing error: <Parameters>/<ExtensibleSensor> needs a Type attribute"),
                  std::string::npos)
            << log;
        EXPECT_EQ(plain.getExtension(), nullptr);
    }
}

// Relative names in the nested configuration resolve against the folder of the
// configuration that holds it, whatever the working folder is.
TEST(FeatureExtensionSensor, NestedConfigurationFilesResolveAgainstTheConfigurationFolder)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/trelvo-extension-base-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = std::string(folder) + "/";
    {
        // The enclosing block closes the stream, so the file is complete on disk before a sensor
        // reads it.
        std::ofstream nested(base + "nested.xml");
        nested << "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"DummySensorSource\">"
                  "<SensorID>D</SensorID><SensorCOS><SensorCosID>C</SensorCosID></SensorCOS></Sensor>"
                  "</Sensors></TrackingData>";
    }
    // The picture is missing on purpose. Loading then fails with a line naming the full path that
    // was tried, which makes the folder used for the lookup visible.
    const std::string embedded =
        "<TrackingConfiguration><TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\">"
        "<SensorID>F</SensorID><SensorCOS><SensorCosID>P</SensorCosID><Parameters><ReferenceImage>"
        "missing-picture.png</ReferenceImage></Parameters></SensorCOS></Sensor></Sensors></TrackingData>"
        "</TrackingConfiguration>";
    const struct {
        const char* label;
        std::string nested;
        bool loads;
        const char* mentioned;
    } cases[] = {
        {"file name", "<TrackingConfiguration>nested.xml</TrackingConfiguration>", true, ""},
        {"embedded TrackingData", embedded, false, "missing-picture.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        const std::string text = extensible(cos("Nested", c.nested), cos("Map", ""), kExtension);
        ASSERT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
        FeatureExtensionSensor sensor;
        testing::internal::CaptureStderr();
        // For the plain file name the result alone is the evidence: nested.xml was written only to
        // the temporary folder, so loading depends on the base path passed here.
        EXPECT_EQ(sensor.readConfiguration(*xml, "/Sensor", Path::fromUTF8(base.c_str())), c.loads);
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.mentioned) {
            // The embedded configuration looked for its picture in the configuration's folder.
            EXPECT_NE(log.find(base + c.mentioned), std::string::npos) << log;
        }
    }
    common::removeDirectory(Path::fromUTF8(folder));
}

TEST(FeatureExtensionSensor, CommandsSaveTheExtensionMapAndForwardTheCosSize)
{
    char folder[] = "/tmp/trelvo-extension-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string out = folder;
    // Before a configuration: nothing written, a blank answer.
    FeatureExtensionSensor fresh;
    fresh.setCamera(MobileCamera(500, 500, 320, 240, 640, 480));
    // The target folder is part of the command text after the colon, and the second argument stays
    // empty. The answer is a single blank whether or not something was saved, so the tests look
    // for the files instead.
    EXPECT_EQ(fresh.sensorCommand("saveMap:" + out, ""), " ");
    EXPECT_EQ(fresh.sensorCommand("getCosSize", "1"), " ");
    EXPECT_FALSE(std::ifstream(out + "/map0.f3b").good());

    FeatureExtensionSensor sensor;
    ASSERT_TRUE(configure(sensor, extensible(cos("Marker", kMarker), cos("Map", ""), kExtension)));
    // No frame has been processed yet, so saving needs a configured extension but no tracking
    // beforehand.
    EXPECT_EQ(sensor.sensorCommand("saveMap:" + out, ""), " ");
    EXPECT_TRUE(std::ifstream(out + "/map0.f3b").good());
    EXPECT_TRUE(std::ifstream(out + "/TrackingData_ML3D.xml").good());
    // The answer has the form index:size, where index 1 is the marker's coordinate system and the
    // size comes from the nested configuration. Command names are case sensitive, so the
    // upper-case spelling gets the blank answer.
    EXPECT_EQ(sensor.sensorCommand("getCosSize", "1"), "1:60.000000");
    EXPECT_EQ(sensor.sensorCommand("GETCOSSIZE", "1"), " ");
    EXPECT_EQ(sensor.sensorCommand("other", ""), " ");
    common::removeDirectory(Path::fromUTF8(folder));
}

// Points on an edge count as outside: (0, 5) lies on the left side of the square and is rejected.
// A repeated corner rejects as well. The degenerate shape is really the triangle (0,0), (10,10),
// (0,10), and (2, 5) lies strictly within it, yet the result is false.
TEST(PointInConvexQuadrilateral, EitherWindingAndDegenerateEdges)
{
    const float ccw[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    const float cw[8] = {0, 0, 0, 10, 10, 10, 10, 0};
    const float degenerate[8] = {0, 0, 0, 0, 10, 10, 0, 10};
    struct Case {
        const float* corners;
        float x, y;
        bool inside;
    } cases[] = {{ccw, 5, 5, true}, {cw, 5, 5, true}, {ccw, 11, 5, false}, {cw, 5, -1, false},
                 {ccw, 0, 5, false}, {degenerate, 2, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(math::isPointInConvexQuadrilateral(c.corners, c.x, c.y), c.inside) << c.x << " " << c.y;
}

// A marker lying on a textured sheet, the camera panning along the sheet
// until the marker has left the view.
class ExtensionScene {
public:
    // The fixed seed gives the same random black and white cells in each run, so the tracking
    // bounds below are tested on a repeatable texture.
    ExtensionScene() : rng(3), cells(80 * 80)
    {
        for (uint8_t& c : cells)
            c = static_cast<uint8_t>(rng() & 1);
    }
    // Camera centre above sheet point (cx, 0), 420 mm away, looking straight down.
    graphics::Image render(float cx, ts::MarkerScene& scene) const
    {
        // The sheet is added before the marker, which is therefore drawn over it and has scene
        // index 1 in the visibility query. With 80 cells over 1200 mm a cell is 15 mm wide. The
        // sheet reaches 600 mm from its centre, and the last view ends at 345 + 224 = 569 mm, so
        // texture fills the picture for the whole pan.
        scene.addCellGridMarker(cells, 80, 1200.0f, ts::facingPose(420.0f, -cx, 0.0f, 0.0f), 0.0f);
        scene.addIdMarker(ts::idMarkerCells(3, ID_MARKER_MASK), 60.0f, ts::facingPose(420.0f, -cx, 0.0f, 0.0f));
        ts::RenderOptions options;
        options.noiseSigma = 1.0f;
        return scene.render(options);
    }
    std::mt19937 rng;
    std::vector<uint8_t> cells;
};

// The camera moves 5 mm per frame for 70 frames, ending at 345 mm. While the marker is in view
// both sources can work; afterwards only coordinate system 2 may deliver a pose.
TEST(FeatureExtensionSensorScene, AMarkerExtendedIntoItsSurroundingsKeepsTrackingAfterItLeaves)
{
    FeatureExtensionSensor sensor;
    ASSERT_TRUE(configure(sensor, extensible(cos("Marker", kMarker), cos("Map", ""), kExtension)));
    ExtensionScene scene;
    // Exists only to supply the camera, so its size and focal length must match those of the scene
    // built for each frame.
    ts::MarkerScene probe(640, 480, 600.0f);
    sensor.setCamera(probe.camera());
    const int frames = 70;
    int extensionAfterLeaving = 0, framesAfterLeaving = 0, nestedWhileVisible = 0, visible = 0;
    double worstTranslation = 0, worstAngle = 0;
    for (int k = 0; k < frames; ++k) {
        const float cx = 5.0f * k;
        // A new scene is used per frame because render adds its markers to the scene it is given.
        // It outlives the call so that visibility can be asked for the same camera position.
        ts::MarkerScene frameScene(640, 480, 600.0f);
        ts::PictureFrame f(scene.render(cx, frameScene), 1.0 + k / 30.0);
        sensor.processFrame(&f.frame);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        const bool markerVisible = frameScene.fullyVisible(1, 2.0f);
        if (markerVisible) {
            ++visible;
            nestedWhileVisible += poses.count(1) ? 1 : 0;
        }
        // Gone entirely: the marker's nearest edge left the picture.
        if (cx - 30.0f > 420.0f * 320.0f / 600.0f + 5.0f) {
            ++framesAfterLeaving;
            EXPECT_EQ(poses.count(1), 0u) << k;
            auto extension = poses.find(2);
            if (extension != poses.end()) {
                ++extensionAfterLeaving;
                // The marker frame: the camera above (cx, 0) at 420 mm.
                const double dx = extension->second(0, 3) - (-cx), dy = extension->second(1, 3),
                             dz = extension->second(2, 3) + 420.0;
                worstTranslation = std::max(worstTranslation, std::sqrt(dx * dx + dy * dy + dz * dz));
                // The true rotation is the identity, so the whole measured rotation is error: its
                // angle is acos((trace - 1) / 2). The min keeps a trace rounded slightly above 3
                // from turning acos into NaN.
                const double trace = extension->second(0, 0) + extension->second(1, 1) + extension->second(2, 2);
                worstAngle = std::max(worstAngle, std::acos(std::min(1.0, (trace - 1) / 2)) * 57.29577951308232);
            }
        }
    }
    std::printf("extension: %d of %d frames after the marker left tracked, worst translation error %.2f mm, "
                "angle %.3f deg\n",
                extensionAfterLeaving, framesAfterLeaving, worstTranslation, worstAngle);
    // Up to two visible frames may lack a marker pose, which leaves room for a start-up delay.
    EXPECT_GE(nestedWhileVisible, visible - 2);
    // Without enough frames after the marker has left, the checks below would pass on almost no
    // data, hence the ASSERT.
    ASSERT_GT(framesAfterLeaving, 10);
    EXPECT_GE(extensionAfterLeaving, framesAfterLeaving - 1);
    // The map is made in the frame of the marker's own poses (smoothed by the
    // nested configuration's fuser), whose tilt a 60 mm marker at 420 mm pins
    // only to a few degrees: the bounds are those of the marker poses.
    EXPECT_LT(worstTranslation, 0.04 * 420.0);
    EXPECT_LT(worstAngle, 5.0);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
