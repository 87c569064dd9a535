#include "Tracking/SLAM/Sensors/SLAMConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"

namespace trelvo {
namespace tracking {
namespace {

const char* const kSensor = "/TrackingData/Sensors/Sensor";

std::unique_ptr<xml::IXml> document(const std::string& sensorAttributes, const std::string& body)
{
    const std::string text = "<TrackingData><Sensors><Sensor Type=\"SLAMSensorSource\" " + sensorAttributes + ">" +
                             "<SensorID>SLAM</SensorID>" + body + "</Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
    return xml;
}

std::string cos(const std::string& id, const std::string& parameters)
{
    return "<SensorCOS><SensorCosID>" + id + "</SensorCosID><Parameters>" + parameters + "</Parameters></SensorCOS>";
}

struct Parsed {
    bool valid = false;
    bool parsed = false;
    std::string errors;
    std::vector<SLAMCosConfiguration> records;
    SLAMConfiguration::TrackingParameters limits;
};

// validate, the object limits and every COS, the way the SLAM sensor reads them.
Parsed readAll(const std::string& sensorAttributes, const std::string& body)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    std::unique_ptr<xml::IXml> xml = document(sensorAttributes, body);
    SLAMConfiguration configuration;
    Parsed out;
    testing::internal::CaptureStderr();
    out.valid = configuration.validate(*xml, kSensor);
    if (out.valid) {
        configuration.getTrackingParameters(out.limits);
        configuration.parseObjectLimits(*xml, kSensor, out.limits);
        out.parsed = true;
        for (const std::string& path : out.limits.cosPaths) {
            SLAMCosConfiguration record = configuration.defaults;
            if (!configuration.parse(*xml, kSensor, path, record)) {
                out.parsed = false;
                break;
            }
            out.records.push_back(record);
        }
    }
    out.errors = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(level);
    return out;
}

TEST(SLAMConfiguration, Layout2DefaultsOfACosWithoutSections)
{
    const Parsed p = readAll("Version=\"2\"",
                             "<Parameters><MaxObjectsToDetectPerFrame>0</MaxObjectsToDetectPerFrame></Parameters>" +
                                 cos("A", ""));
    ASSERT_TRUE(p.valid && p.parsed) << p.errors;
    ASSERT_EQ(p.records.size(), 1u);
    const SLAMCosConfiguration& c = p.records[0];
    EXPECT_EQ(c.name, "A");
    EXPECT_EQ(c.initializationType, "baseline");
    EXPECT_EQ(c.coordinateSystemOrigin, "dominantplane");
    EXPECT_EQ(c.maxNumberOfFeaturesToTrack, 400);
    EXPECT_EQ(c.maxNumberOfFeaturesToRelocate, 300);
    EXPECT_FLOAT_EQ(c.maximumReprojectionError, 2.5f);
    EXPECT_FLOAT_EQ(c.trackingSimilarityThreshold, 0.7f);
    EXPECT_FLOAT_EQ(c.initializationSimilarityThreshold, 0.7f);
    EXPECT_FLOAT_EQ(c.learningSimilarityThreshold, 0.8f);
    EXPECT_EQ(c.maxNumberOfFeaturesToLearn, 200);
    EXPECT_EQ(c.minNumberOfObservations, 3);
    EXPECT_FLOAT_EQ(c.minTriangulationAngle, 5.f);
    EXPECT_FLOAT_EQ(c.baselineMinTriangulationAngle, 5.f);
    EXPECT_TRUE(c.learningEnabled);
    EXPECT_TRUE(c.drawFeaturesDuringInitialization);
    EXPECT_FALSE(c.drawFeatures);
    EXPECT_FALSE(c.alignZAxisWithGravity);
    EXPECT_FALSE(c.useAttitudeForMotionPrediction);
    EXPECT_EQ(p.limits.maxObjectsToDetectPerFrame, 2);
    EXPECT_EQ(p.limits.maxObjectsToTrackInParallel, 5);
    EXPECT_EQ(p.errors, "");
}

TEST(SLAMConfiguration, Layout2ReadsEverySection)
{
    const Parsed p = readAll(
        "Version=\"2\"",
        "<Parameters><MaxObjectsToDetectPerFrame>3</MaxObjectsToDetectPerFrame>"
        "<MaxObjectsToTrackInParallel>0</MaxObjectsToTrackInParallel></Parameters>" +
            cos("Floor",
                "<Initialization Type=\"BASELINE\"><DrawFeatures>FALSE</DrawFeatures>"
                "<MinTriangulationAngle>7.5</MinTriangulationAngle>"
                "<CoordinateSystemOrigin>FirstCamera</CoordinateSystemOrigin></Initialization>"
                "<Tracking><AlignZAxisWithGravity>true</AlignZAxisWithGravity>"
                "<UseAttitudeForMotionPrediction>True</UseAttitudeForMotionPrediction>"
                "<SimilarityThreshold>0.65</SimilarityThreshold><MaximumReprojectionError>3</MaximumReprojectionError>"
                "<DrawFeatures>TRUE</DrawFeatures><MaxNumberOfFeaturesToTrack>250</MaxNumberOfFeaturesToTrack>"
                "<MaxNumberOfFeaturesToRelocate>-4</MaxNumberOfFeaturesToRelocate></Tracking>"
                "<Learning Enabled=\"false\"><MinNumberOfObservations>4</MinNumberOfObservations>"
                "<MinTriangulationAngle>2</MinTriangulationAngle><SimilarityThreshold>0.9</SimilarityThreshold>"
                "<MaxNumberOfFeaturesToLearn>50</MaxNumberOfFeaturesToLearn></Learning>") +
            cos("Poster", "<Initialization Type=\"image\"><ReferenceImage WidthMM=\"210\">poster.png</ReferenceImage>"
                          "<SimilarityThreshold>0.75</SimilarityThreshold></Initialization>") +
            cos("Saved", "<Initialization Type=\"Map\"><Map>maps/room.slam</Map></Initialization>") +
            cos("Depth", "<Initialization Type=\"rgbd\"><CoordinateSystemOrigin>DepthImageCenter"
                         "</CoordinateSystemOrigin></Initialization>"));
    ASSERT_TRUE(p.valid && p.parsed) << p.errors;
    ASSERT_EQ(p.records.size(), 4u);
    EXPECT_EQ(p.limits.maxObjectsToDetectPerFrame, 3);
    EXPECT_EQ(p.limits.maxObjectsToTrackInParallel, 5);  // 0 keeps the default

    const SLAMCosConfiguration& floor = p.records[0];
    EXPECT_EQ(floor.initializationType, "baseline");
    EXPECT_FALSE(floor.drawFeaturesDuringInitialization);
    EXPECT_FLOAT_EQ(floor.baselineMinTriangulationAngle, 7.5f);
    EXPECT_EQ(floor.coordinateSystemOrigin, "firstcamera");
    EXPECT_TRUE(floor.alignZAxisWithGravity);
    EXPECT_TRUE(floor.useAttitudeForMotionPrediction);
    EXPECT_FLOAT_EQ(floor.trackingSimilarityThreshold, 0.65f);
    EXPECT_FLOAT_EQ(floor.maximumReprojectionError, 3.f);
    EXPECT_TRUE(floor.drawFeatures);  // upper-case TRUE is lower-cased first
    EXPECT_EQ(floor.maxNumberOfFeaturesToTrack, 250);
    EXPECT_EQ(floor.maxNumberOfFeaturesToRelocate, 300);  // negative keeps the default
    EXPECT_FALSE(floor.learningEnabled);
    EXPECT_EQ(floor.minNumberOfObservations, 4);
    EXPECT_FLOAT_EQ(floor.minTriangulationAngle, 2.f);
    EXPECT_FLOAT_EQ(floor.learningSimilarityThreshold, 0.9f);
    EXPECT_EQ(floor.maxNumberOfFeaturesToLearn, 50);

    const SLAMCosConfiguration& poster = p.records[1];
    EXPECT_EQ(poster.initializationType, "image");
    EXPECT_STREQ(poster.referenceImagePath.asUTF8(), "poster.png");
    EXPECT_EQ(poster.referenceImageXPath,
              "/TrackingData/Sensors/Sensor/SensorCOS[2]/Parameters/Initialization/ReferenceImage/");
    EXPECT_FLOAT_EQ(poster.referenceImageWidthMM, 210.f);
    EXPECT_FLOAT_EQ(poster.referenceImageHeightMM, 0.f);
    EXPECT_FLOAT_EQ(poster.initializationSimilarityThreshold, 0.75f);
    EXPECT_EQ(poster.coordinateSystemOrigin, "dominantplane");

    EXPECT_EQ(p.records[2].initializationType, "map");
    EXPECT_STREQ(p.records[2].mapPath.asUTF8(), "maps/room.slam");
    EXPECT_EQ(p.records[3].initializationType, "rgbd");
    EXPECT_EQ(p.records[3].coordinateSystemOrigin, "depthimagecenter");
}

TEST(SLAMConfiguration, InvalidConfigurationsFailWithTheirMessages)
{
    struct Case {
        const char* name;
        std::string attributes;
        std::string body;
        std::string errors;
    };
    const Case cases[] = {
        {"version 3", "Version=\"3\"", cos("A", "<Initialization Type=\"plane\"/>"),
         "ERROR: passed XML configuration file has unsupported version\n"},
        {"unknown type", "Version=\"2\"", cos("A", "") + cos("B", "<Initialization Type=\"plane\"/>"),
         "ERROR: <Initialization>-tag of <SensorCOS> with ID 'B' has invalid type \"plane\"; "
         "valid types: baseline, image, map, rgbd\n"},
        {"extern is not a layout-2 type", "Version=\"2\"", cos("A", "<Initialization Type=\"extern\"/>"),
         "ERROR: <Initialization>-tag of <SensorCOS> with ID 'A' has invalid type \"extern\"; "
         "valid types: baseline, image, map, rgbd\n"},
        {"layout 1 without Version", "",
         "<Parameters><Initialization Type=\"Plane\"/></Parameters>" + cos("A", ""),
         "ERROR: <Initialization>-tag of <Sensor> has invalid type \"plane\"; "
         "valid types: baseline, extern, image, markerless2d, rgbd\n"},
        {"layout 1", "Version=\"1\"", "<Parameters><Initialization Type=\"map3d\"/></Parameters>" + cos("A", ""),
         "ERROR: <Initialization>-tag of <Sensor> has invalid type \"map3d\"; "
         "valid types: baseline, extern, image, markerless2d, rgbd\n"},
        {"map without Map", "Version=\"2\"", cos("M", "<Initialization Type=\"map\"/>"),
         "ERROR: <Map>-tag is missing at <Initialization> section of <SensorCOS> with ID 'M'\n"},
        {"image without ReferenceImage", "Version=\"2\"",
         cos("P", "<Initialization Type=\"image\"><SimilarityThreshold>0.8</SimilarityThreshold></Initialization>"),
         "ERROR: <ReferenceImage>-tag is missing at <Initialization> section of <SensorCOS> with ID 'P'\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = readAll(c.attributes, c.body);
        EXPECT_FALSE(p.valid) << c.name;
        EXPECT_EQ(p.errors, c.errors) << c.name;
    }
}

TEST(SLAMConfiguration, Layout1SensorAndCosLevels)
{
    struct Case {
        const char* name;
        std::string body;
        bool parses;
        std::function<void(const std::vector<SLAMCosConfiguration>&)> check;
    };
    const Case cases[] = {
        {"one COS without type is baseline", cos("A", ""), true,
         [](const std::vector<SLAMCosConfiguration>& r) { EXPECT_EQ(r[0].initializationType, "baseline"); }},
        {"two COS without type keep none unless they name a picture or a map",
         cos("A", "") + cos("B", "<ReferenceImage>b.png</ReferenceImage>") +
             cos("C", "<SerializationName>c.slam</SerializationName>"),
         true,
         [](const std::vector<SLAMCosConfiguration>& r) {
             EXPECT_EQ(r[0].initializationType, "none");
             EXPECT_EQ(r[1].initializationType, "markerless2d");
             EXPECT_EQ(r[2].initializationType, "map");
             EXPECT_STREQ(r[2].mapPath.asUTF8(), "c.slam");
             EXPECT_FALSE(r[2].learningEnabled);
             EXPECT_TRUE(r[1].learningEnabled);
         }},
        {"Markerless2D without picture fails",
         "<Parameters><Initialization Type=\"Markerless2D\"/></Parameters>" + cos("A", ""), false, nullptr},
        {"Markerless2D with a sensor-level picture",
         "<Parameters><Initialization Type=\"Markerless2D\"/><ReferenceImage>p.png</ReferenceImage></Parameters>" +
             cos("A", ""),
         true,
         [](const std::vector<SLAMCosConfiguration>& r) {
             EXPECT_EQ(r[0].initializationType, "markerless2d");
             EXPECT_STREQ(r[0].referenceImagePath.asUTF8(), "p.png");
         }},
        {"a type with two COS fails", "<Parameters><Initialization Type=\"baseline\"/></Parameters>" + cos("A", "") +
                                          cos("B", ""),
         false, nullptr},
        {"MinTriangulationAngle 1.0 ignored at sensor level, taken at COS level",
         "<Parameters><MinTriangulationAngle>1.0</MinTriangulationAngle></Parameters>" +
             cos("A", "<MinTriangulationAngle>1.0</MinTriangulationAngle>"),
         true, [](const std::vector<SLAMCosConfiguration>& r) { EXPECT_FLOAT_EQ(r[0].minTriangulationAngle, 1.f); }},
        {"MinTriangulationAngle 1.0 at sensor level alone leaves the default",
         "<Parameters><MinTriangulationAngle>1.0</MinTriangulationAngle></Parameters>" + cos("A", ""), true,
         [](const std::vector<SLAMCosConfiguration>& r) { EXPECT_FLOAT_EQ(r[0].minTriangulationAngle, 5.f); }},
        {"sensor-level values reach every COS",
         "<Parameters><SimilarityThreshold>0.6</SimilarityThreshold><MinNumberOfObservations>1"
         "</MinNumberOfObservations><MinTriangulationAngle>3</MinTriangulationAngle>"
         "<ShowFeaturesDuringInitialization>false</ShowFeaturesDuringInitialization>"
         "<AlignZAxisWithGravity>true</AlignZAxisWithGravity><DrawFeatures>TRUE</DrawFeatures></Parameters>" +
             cos("A", "") + cos("B", "<SimilarityThreshold>0.9</SimilarityThreshold>"),
         true,
         [](const std::vector<SLAMCosConfiguration>& r) {
             for (const SLAMCosConfiguration& c : r) {
                 EXPECT_FLOAT_EQ(c.trackingSimilarityThreshold, 0.6f);
                 EXPECT_EQ(c.minNumberOfObservations, 3);  // 1 is ignored at sensor level
                 EXPECT_FLOAT_EQ(c.minTriangulationAngle, 3.f);
                 EXPECT_FALSE(c.drawFeaturesDuringInitialization);
                 EXPECT_TRUE(c.alignZAxisWithGravity);
                 EXPECT_FALSE(c.drawFeatures);  // TRUE is not "true" at sensor level
             }
             EXPECT_FLOAT_EQ(r[0].initializationSimilarityThreshold, 0.7f);
             EXPECT_FLOAT_EQ(r[1].initializationSimilarityThreshold, 0.9f);
         }},
        {"COS-level booleans are exact; TRUE clears",
         cos("A", "<DrawFeatures>TRUE</DrawFeatures><UseAttitudeForMotionPrediction>true"
                  "</UseAttitudeForMotionPrediction><MinNumberOfObservations>1</MinNumberOfObservations>"),
         true,
         [](const std::vector<SLAMCosConfiguration>& r) {
             EXPECT_FALSE(r[0].drawFeatures);
             EXPECT_TRUE(r[0].useAttitudeForMotionPrediction);
             EXPECT_EQ(r[0].minNumberOfObservations, 1);
         }},
        {"learning stays on for learning types",
         cos("A", "<MapExtension enableLearning=\"false\"/>"), true,
         [](const std::vector<SLAMCosConfiguration>& r) { EXPECT_TRUE(r[0].learningEnabled); }},
    };
    for (const Case& c : cases) {
        const Parsed p = readAll("", c.body);
        ASSERT_TRUE(p.valid) << c.name << p.errors;
        EXPECT_EQ(p.parsed, c.parses) << c.name;
        if (c.parses && c.check)
            c.check(p.records);
    }
}

TEST(SLAMConfiguration, Layout1ObsoleteKeysOnlyWarn)
{
    const Parsed p = readAll(
        "Version=\"1\"",
        "<Parameters><FeatureOrientationAssignment>regular</FeatureOrientationAssignment>"
        "<FeatureDescriptorAlignment>x</FeatureDescriptorAlignment></Parameters>" +
            cos("A", "<ReferenceImage>a.png</ReferenceImage>"
                     "<SerializationName deserializeOnStartup=\"true\" writeKFImagesAtSerialization=\"1\">a.slam"
                     "</SerializationName><MapExtension enableMapRefinement=\"true\"/>"));
    ASSERT_TRUE(p.valid && p.parsed) << p.errors;
    EXPECT_EQ(p.records[0].initializationType, "map");
    const char* const expected[] = {
        "Warning: XML parameter \"FeatureOrientationAssignment\" is not supported any longer",
        "Warning: XML parameter \"FeatureDescriptorAlignment\" is not supported any longer",
        "Warning: override initialization type of COS 'A' with \"markerless2d\"",
        "Warning: XML attribute \"deserializeOnStartup\" is not supported any longer",
        "Warning: XML attribute \"writeKFImagesAtSerialization\" is not supported any longer",
        "Warning: XML attribute \"enableMapRefinement\" is not supported any longer",
    };
    for (const char* line : expected)
        EXPECT_NE(p.errors.find(line), std::string::npos) << line;
}

TEST(SLAMConfiguration, ParseBoolRecognisesOnlyTrueAndFalse)
{
    const struct {
        const char* text;
        bool recognised;
        bool value;
    } cases[] = {{"true", true, true},
                 {"false", true, false},
                 {"TRUE", false, true},
                 {"1", false, true},
                 {"", false, true}};
    for (const auto& c : cases) {
        bool value = true;
        EXPECT_EQ(SLAMConfiguration::parseBool(c.text, value), c.recognised) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
