// The classification detection sensor: detector parameters, teaching from
// reference images or classification data, stable-frame gating, nested
// planar tracking and the reported coordinate systems.

#include <gtest/gtest.h>

#include <memory>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Classification/ClassificationDetectionSensor.h"
#include "Tracking/Classification/LearningModeDetector.h"
#include "Tracking/Framework/SensorFactory.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/ClassificationData.h"
#include "tests/support/PlanarSequence.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// XPath counts from 1, so this is the first Sensor element, the one load() writes.
const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";

struct Loaded {
    std::unique_ptr<xml::IXml> xml;
    std::unique_ptr<ClassificationDetectionSensor> sensor{new ClassificationDetectionSensor()};
    bool result = false;
    std::string log;
    // Null when no detector has this name, since dynamic_cast passes null through, and also when
    // the detector is of another class.
    LearningModeDetector* detector() const
    {
        return dynamic_cast<LearningModeDetector*>(sensor->getDetector("Detector1"));
    }
};

// Returns void because ASSERT_TRUE needs it. A document that does not parse ends this function but
// not the calling test; l.result then stays false, so callers have to check it themselves.
void load(Loaded& l, const std::string& inner)
{
    const std::string text = ts::planarDocument("<Sensor Type=\"ClassificationDetectionSensorSource\"><SensorID>"
                                                "Classes</SensorID>" +
                                                inner + "</Sensor>");
    l.xml.reset(xml::createXml(true));
    ASSERT_TRUE(l.xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false));
    // The level is process-wide, so it is saved and put back. The parse check stands before this
    // point, because a return from between these lines would leave the level changed and stderr
    // captured for later tests.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    CaptureStderr();
    l.result = l.sensor->readConfiguration(*l.xml, SENSOR_PATH, Path());
    l.log = GetCapturedStderr();
    setGlobalLogLevel(level);
}

// One object to be taught, with its picture embedded. Ids follow the order in which these strings
// are joined: the first object becomes 1, the next 2.
std::string object(const std::string& name, const graphics::Image& picture, const std::string& attributes = "")
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters><Detector1 " + attributes + ">" +
           ts::embeddedReference(picture, "") + "</Detector1></Parameters></SensorCOS>";
}

// Drawn from the top row down.
graphics::Image texture(uint32_t seed)
{
    graphics::Image picture = ts::makeSyntheticTexture(320, 240, seed);
    picture.setOriginIsUpperLeft(true);
    return picture;
}

}  // namespace

TEST(ClassificationDetectionSensor, FactoryCreatesTypeTen)
{
    for (const char* name : {"ClassificationDetectionSensorSource", "VisualClassificationSensorSource"}) {
        std::unique_ptr<ISensor> s(createSensor(name, ""));
        ASSERT_NE(dynamic_cast<ClassificationDetectionSensor*>(s.get()), nullptr) << name;
        EXPECT_EQ(s->getSensorType(), 10);
        EXPECT_EQ(s->getRequiredSensors(), 2);
    }
}

TEST(ClassificationDetectionSensor, DetectorParameters)
{
    // The expected minimum matches fit 1 / value - 1 cut down to a whole number: 0.25 gives 3, 0.5
    // gives 1. The float nearest to 0.1 lies slightly above it, so the result is just under 9 and
    // becomes 8; 0.05 becomes 18 in the same way. Zero has no reciprocal and gives 99999.
    // DefaultSensitivity is inverted too, 0.5 to 2 and 0 to 10000. NormalizeScores is case
    // sensitive: True counts as false.
    const struct {
        const char* parameters;
        int minimumMatches;
        float defaultSensitivity;
        bool normalize;
    } cases[] = {
        {"", 10, 3.3f, false},
        {"<DefaultAbsoluteSensitivity>0.25</DefaultAbsoluteSensitivity>", 3, 3.3f, false},
        {"<DefaultAbsoluteSensitivity>0.5</DefaultAbsoluteSensitivity>", 1, 3.3f, false},
        {"<DefaultAbsoluteSensitivity>1</DefaultAbsoluteSensitivity>", 0, 3.3f, false},
        {"<DefaultAbsoluteSensitivity>0</DefaultAbsoluteSensitivity>", 99999, 3.3f, false},
        {"<DefaultAbsoluteSensitivity>0.1</DefaultAbsoluteSensitivity>", 8, 3.3f, false},
        {"<DefaultAbsoluteSensitivity>0.05</DefaultAbsoluteSensitivity>", 18, 3.3f, false},
        {"<DefaultSensitivity>0.5</DefaultSensitivity><NormalizeScores>true</NormalizeScores>", 10, 2.f, true},
        {"<DefaultSensitivity>0</DefaultSensitivity><NormalizeScores>True</NormalizeScores>", 10, 10000.f, false},
    };
    for (const auto& c : cases) {
        Loaded l;
        load(l, std::string("<Parameters><Detector1>") + c.parameters + "</Detector1></Parameters>" +
                    object("A", texture(1)));
        ASSERT_TRUE(l.result) << l.log;
        ASSERT_NE(l.detector(), nullptr);
        EXPECT_EQ(l.detector()->getMinimumMatches(), c.minimumMatches) << c.parameters;
        EXPECT_FLOAT_EQ(l.detector()->getDefaultSensitivity(), c.defaultSensitivity) << c.parameters;
        EXPECT_EQ(l.detector()->getNormalizeScores(), c.normalize) << c.parameters;
        EXPECT_EQ(l.detector()->getMinDetectionsInARow(), -1);
    }
    // An object's own sensitivity: below 0.001 the ratio threshold 1e-8.
    Loaded s;
    load(s, object("A", texture(1), "Sensitivity=\"0.0005\"") + object("B", texture(2), "Sensitivity=\"0.4\"") +
                object("C", texture(3)));
    ASSERT_TRUE(s.result);
    EXPECT_FLOAT_EQ(s.detector()->getClassThresholds().at(1), 1e-8f);
    // The attribute 0.4 arrives as the threshold itself, while C, which has none, gets the
    // reciprocal of the default 3.3, about 0.303.
    EXPECT_FLOAT_EQ(s.detector()->getClassThresholds().at(2), 0.4f);
    EXPECT_FLOAT_EQ(s.detector()->getClassThresholds().at(3), 1.f / 3.3f);
    EXPECT_EQ(s.sensor->getNumberOfCoordinateSystems(), 3);
    EXPECT_EQ(s.sensor->getCoordinateSystemName(2), "B");
}

// The coordinate system has no picture, so there is nothing to teach. Configuration succeeds and
// the coordinate system still counts, but code asking for the detector must allow for null.
TEST(ClassificationDetectionSensor, WithoutObjectsTheDetectorIsRemoved)
{
    Loaded l;
    load(l, "<Parameters><UseGravityIfAvailable>false</UseGravityIfAvailable></Parameters>"
            "<SensorCOS><SensorCosID>A</SensorCosID></SensorCOS>");
    EXPECT_TRUE(l.result);
    EXPECT_EQ(l.sensor->getDetector("Detector1"), nullptr);
    EXPECT_TRUE(l.sensor->getUseGravityIfAvailable());
    EXPECT_EQ(l.sensor->getNumberOfCoordinateSystems(), 1);
}

TEST(ClassificationDetectionSensor, ClassificationData)
{
    // Data made from a taught detector; objects take its classes in order.
    LearningModeDetector teacher(5, -1, 3, 3.3f);
    teacher.startLearningMode();
    const graphics::Image a = texture(11), b = texture(12);
    // A sensitivity of -1 stands for the detector's default. Teaching has to lie between start and
    // stop, and the tree is read after the stop.
    teacher.learnFromImage("a", &a, -1.f, 0.f);
    teacher.learnFromImage("b", &b, -1.f, 0.f);
    teacher.stopLearningMode();
    const std::vector<uint8_t> bytes = ts::writeTreeV7(teacher.getSearchTree());
    std::string b64;
    common::base64Encode(bytes.data(), bytes.size(), b64, false);
    Loaded l;
    // The names first and second were never taught, so classes are assigned by position alone: the
    // first object takes class 1, the second class 2.
    load(l, "<Parameters><Detector1><ClassificationData Type=\"base64Binary\">" + b64 +
                "</ClassificationData></Detector1></Parameters>" + object("first", a) + object("second", b));
    ASSERT_TRUE(l.result) << l.log;
    EXPECT_TRUE(l.detector()->hasPrecomputedData());
    EXPECT_EQ(l.detector()->getClassThresholds().size(), 2u);
    // Picture b was taught second, so coordinate system 2 must answer and 1 must not; swapped
    // classes would show here.
    ts::PictureFrame f(b, 1.0);
    l.sensor->processFrame(&f.frame);
    math::FMatrix pose;
    EXPECT_TRUE(l.sensor->getPose(2, pose));
    EXPECT_FALSE(l.sensor->getPose(1, pose));

    Loaded bad;
    // The object carries a usable picture, yet unusable data fails the whole configuration: there
    // is no fallback to teaching from the picture.
    load(bad, "<Parameters><Detector1><ClassificationData Type=\"base64Binary\">AAAA</ClassificationData>"
              "</Detector1></Parameters>" +
                  object("first", a));
    EXPECT_FALSE(bad.result);
    EXPECT_EQ(bad.log, "ERROR: Classification data could not be loaded\nERROR: File Error or unsupported version\n");
}

TEST(ClassificationDetectionSensor, ReportsTheObjectInView)
{
    Loaded l;
    const graphics::Image a = texture(21), b = texture(22);
    // The value acts as a ratio threshold: the best class is accepted when the runner-up scores
    // less than 0.9 of it.
    load(l, "<Parameters><Detector1><DefaultSensitivity>0.9</DefaultSensitivity></Detector1></Parameters>" +
                object("a", a) + object("b", b));
    ASSERT_TRUE(l.result) << l.log;
    l.sensor->setCamera(ts::PlanarSequence().camera());
    // Shows a, b, a in turn, so each answer has to replace the one before and not add to it. The
    // pose tells which object is seen, not where it is.
    for (int k = 0; k < 3; ++k) {
        ts::PictureFrame f(k == 1 ? b : a, 1.0 + k);
        l.sensor->processFrame(&f.frame);
        std::map<int, math::FMatrix> poses;
        l.sensor->getPoses(poses);
        ASSERT_EQ(poses.size(), 1u) << k;
        EXPECT_EQ(poses.begin()->first, k == 1 ? 2 : 1);
        EXPECT_EQ(poses.begin()->second(0, 0), 1.f);
        EXPECT_EQ(poses.begin()->second(0, 3), 0.f);
    }
    // A frame without an image keeps the poses.
    Frame empty;
    l.sensor->processFrame(&empty);
    std::map<int, math::FMatrix> poses;
    l.sensor->getPoses(poses);
    EXPECT_EQ(poses.size(), 1u);
}

// The picture is the same in each frame, so gravity alone decides. With three stable frames
// required, frames 0 to 2 report nothing and frame 3 is the first with a pose. Without gravity the
// sensor stays silent rather than detecting anyway.
TEST(ClassificationDetectionSensor, WaitsForStableGravity)
{
    const graphics::Image a = texture(31);
    const struct {
        bool gravity;
        int reportedFrom;  // -1: never
    } cases[] = {{true, 3}, {false, -1}};
    for (const auto& c : cases) {
        Loaded l;
        load(l, "<Parameters><NumberOfStableFramesBeforeStartingDetection>3"
                "</NumberOfStableFramesBeforeStartingDetection></Parameters>" +
                    object("a", a));
        ASSERT_TRUE(l.result);
        EXPECT_EQ(l.sensor->getRequiredStableFrames(), 3);
        for (int k = 0; k < 6; ++k) {
            ts::PictureFrame f(a, 1.0 + k);
            if (c.gravity) {
                // Gravity drifts by 0.01 per frame, which still counts as stable.
                f.frame.sensorValues.gravity = Vector3d(0.f, -1.f, 0.01f * k);
                f.frame.sensorValues.gravityTimestamp = 1.0 + k;
            }
            l.sensor->processFrame(&f.frame);
            math::FMatrix pose;
            const bool reported = l.sensor->getPose(1, pose);
            EXPECT_EQ(reported, c.reportedFrom >= 0 && k >= c.reportedFrom) << c.gravity << " frame " << k;
        }
    }
}

// Patterns of the nested tracker are numbered after the sensor's own objects: a is 1, Poster 2.
// Object a is out of view, so it must stay without a pose while Poster has one.
TEST(ClassificationDetectionSensor, NestedPlanarTrackingReportsTrackedPatterns)
{
    ts::PlanarSequenceOptions o;
    o.seed = 51;
    const ts::PlanarSequence seq(o);
    // The pattern must be ready for the single frame processed below, so it is not initialised
    // asynchronously.
    const std::string nested =
        "<Markerless2DTrackingConfiguration><TrackingData><Sensors>" +
        ts::planarSensor("",
                         ts::planarCos("Poster", ts::embeddedReference(seq.reference(), "WidthMM=\"200\"") +
                                                     "<InitializeAsynchronously>false</InitializeAsynchronously>"
                                                     "<OptimizeReferenceImageFeatures>false"
                                                     "</OptimizeReferenceImageFeatures>")) +
        "</Sensors><Connections><COS><Name>Poster</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource>"
        "<SensorID>Planar</SensorID><SensorCosID>Poster</SensorCosID></SensorSource></COS></Connections>"
        "</TrackingData></Markerless2DTrackingConfiguration>";
    Loaded l;
    load(l, nested + object("a", texture(61)));
    ASSERT_TRUE(l.result) << l.log;
    l.sensor->getNestedManager().setCamera(seq.camera());
    ts::PictureFrame f(seq.render(0), 1.0);
    l.sensor->processFrame(&f.frame);
    EXPECT_EQ(l.sensor->getCosByName().at("Poster"), 2);
    EXPECT_EQ(l.sensor->getCoordinateSystemName(2), "Poster");
    math::FMatrix pose;
    EXPECT_TRUE(l.sensor->getPose(2, pose));
    EXPECT_FALSE(l.sensor->getPose(1, pose));
    // The poster gone: the nested configuration tracks nothing, the detector
    // does not see its object either.
    graphics::Image blank(640, 480, common::ECF_GRAY8);
    // An evenly grey picture offers no features. Unlike a frame without an image, it has to clear
    // the Poster pose of the frame before.
    blank.fill(100);
    ts::PictureFrame g(blank, 2.0);
    l.sensor->processFrame(&g.frame);
    std::map<int, math::FMatrix> poses;
    l.sensor->getPoses(poses);
    EXPECT_TRUE(poses.empty());
}
