/*
 * Saving a feature map together with its tracking configuration is tested from the generated text
 * down to the files on disk. The configuration tests parse the XML back and query it by path,
 * while the fixture tests write into a temporary folder and look for the map and configuration
 * files. twoFeatures supplies the map for the file and export tests. The last test covers the text
 * export, whose caller-owned key set remembers what has already been reported.
 */
#include "Tracking/SLAM/Map/FeatureMapSaving.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureMapFile.h"

namespace trelvo {
namespace tracking {
namespace {

bool exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string scratchFolder()
{
    // mkdtemp overwrites the trailing X characters in place, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/trelvo-mapsave-XXXXXX";
    return mkdtemp(folder) ? std::string(folder) : std::string("/tmp");
}

// The coordinates are exact in binary, so the export test can compare their printed text
// literally. Capacity 10 leaves room for the third feature added there.
UniqueFeatureContainer<Feature3D> twoFeatures()
{
    UniqueFeatureContainer<Feature3D> map(3, 10);
    auto a = map.add();
    a->second.x = 1.5f;
    a->second.y = -2.0f;
    a->second.z = 3.25f;
    auto b = map.add();
    b->second.x = 100.0f;
    b->second.y = 0.125f;
    b->second.z = -7.0f;
    return map;
}

// SetUp and TearDown run around each test, so files written by one test cannot satisfy the checks
// of another.
class FeatureMapSaving : public ::testing::Test {
protected:
    void SetUp() override { folder = scratchFolder(); }
    void TearDown() override { common::removeDirectory(Path::fromUTF8(folder.c_str())); }
    std::string folder;
};

TEST(SavedMapConfiguration, TheWrittenTreeTracksTheMapWithTheSmoothingFuser)
{
    std::unique_ptr<xml::IXml> x(xml::createXml(false));
    const std::string text = savedMapsConfiguration({"map0.f3b"}, 0, Vector3d(0, 0, 0));
    ASSERT_TRUE(x->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false)) << text;
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u);
    // Common path prefix of the sensor entries. The Connections rows spell out their own path, and
    // their SensorID and SensorCosID must repeat the sensor's values, which is how a connection
    // names its source.
    const std::string s = "/TrackingData/Sensors/Sensor";
    struct Case {
        std::string xpath;
        std::string text;
    } cases[] = {
        {s + "/@Type", "FeatureBasedSensorSource"},
        {s + "/@Subtype", "ML3D"},
        {s + "/SensorID", "InstantTracker"},
        {s + "/Parameters/FeatureOrientationAssignment", "regular"},
        {s + "/SensorCOS/SensorCosID", "Map3D"},
        {s + "/SensorCOS/Parameters/NumExtensibleFeatures", "0"},
        {s + "/SensorCOS/Parameters/MinTriangulationAngle", "6"},
        {s + "/SensorCOS/Parameters/Map", "map0.f3b"},
        {"/TrackingData/Connections/COS/Name", "InstantTracker"},
        {"/TrackingData/Connections/COS/Fuser/@Type", "SmoothingFuser"},
        {"/TrackingData/Connections/COS/Fuser/Parameters/AlphaRotation", "0.5"},
        {"/TrackingData/Connections/COS/Fuser/Parameters/AlphaTranslation", "0.8"},
        {"/TrackingData/Connections/COS/Fuser/Parameters/GammaRotation", "0.5"},
        {"/TrackingData/Connections/COS/Fuser/Parameters/GammaTranslation", "0.8"},
        {"/TrackingData/Connections/COS/Fuser/Parameters/KeepPoseForNumberOfFrames", "1"},
        {"/TrackingData/Connections/COS/SensorSource/SensorID", "InstantTracker"},
        {"/TrackingData/Connections/COS/SensorSource/SensorCosID", "Map3D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x->getString(c.xpath.c_str()), c.text) << c.xpath;
    // A zero gravity vector means that no direction is given, so the element must be absent and
    // not written with zeros.
    EXPECT_EQ(x->getNodeCount(s + "/SensorCOS/Parameters/GravityVector"), 0);
    // Element order inside the COS parameters.
    const size_t n = text.find("<NumExtensibleFeatures>"), a = text.find("<MinTriangulationAngle>"),
                 m = text.find("<Map>");
    EXPECT_LT(n, a);
    EXPECT_LT(a, m);

    // Gravity mode and a gravity direction.
    const std::string gravity = savedMapsConfiguration({"map0.f3b"}, 2, Vector3d(0, -1, 0));
    std::unique_ptr<xml::IXml> g(xml::createXml(false));
    ASSERT_TRUE(g->loadFromMemory(gravity.c_str(), static_cast<int>(gravity.size()), false));
    EXPECT_EQ(g->getString((s + "/Parameters/FeatureOrientationAssignment").c_str()), "gravity");
    EXPECT_EQ(g->getString((s + "/SensorCOS/Parameters/GravityVector/Y").c_str()), "-1");
    EXPECT_GT(gravity.find("</Map><GravityVector>"), 0u);
}

TEST(SavedMapConfiguration, SeveralMapsAreListedInOneConfiguration)
{
    std::unique_ptr<xml::IXml> x(xml::createXml(false));
    const std::string text = savedMapsConfiguration({"map0.f3b", "map1.f3b", "map2.f3b"}, 0, Vector3d(0, 0, 0));
    ASSERT_TRUE(x->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false)) << text;
    // All maps share one sensor; each map adds a SensorCOS and a connection of its own.
    EXPECT_EQ(x->getNodeCount("/TrackingData/Sensors/Sensor"), 1);
    EXPECT_EQ(x->getNodeCount("/TrackingData/Sensors/Sensor/SensorCOS"), 3);
    EXPECT_EQ(x->getNodeCount("/TrackingData/Connections/COS"), 3);
    // XPath counts from 1 while the ids count from 0: SensorCOS[3] holds map2.f3b, and
    // SensorCOS[2] has the id Map3D_1. The second connection must name that same id, or it would
    // refer to a different map.
    EXPECT_EQ(x->getString("/TrackingData/Sensors/Sensor/SensorCOS[3]/Parameters/Map"), "map2.f3b");
    EXPECT_EQ(x->getString("/TrackingData/Sensors/Sensor/SensorCOS[2]/SensorCosID"), "Map3D_1");
    EXPECT_EQ(x->getString("/TrackingData/Connections/COS[2]/SensorSource/SensorCosID"), "Map3D_1");
    EXPECT_EQ(x->getString("/TrackingData/Connections/COS[1]/Name"), "InstantTracker");
}

TEST_F(FeatureMapSaving, DoNotSaveXmlSkipsTheConfigurationOnlyInItsExactCase)
{
    struct Case {
        // The wrong case, a trailing space and an empty string must all leave the configuration
        // switched on; just the exact word turns it off. The map file is expected in all four
        // cases.
        const char* parameter;
        bool configuration;
    } cases[] = {{"DoNotSaveXML", false}, {"donotsavexml", true}, {"DoNotSaveXML ", true}, {"", true}};
    const UniqueFeatureContainer<Feature3D> map = twoFeatures();
    for (const Case& c : cases) {
        // The address difference gives the row index and works because c is a reference into the
        // array. Folder 0 thus belongs to the exact "DoNotSaveXML" and is read back at the end.
        const std::string sub = folder + "/" + std::to_string(&c - cases);
        ASSERT_TRUE(common::createFolder(Path::fromUTF8(sub.c_str()), false));
        // The target folder follows the colon of the command, and the index 1 shows up in the file
        // name map1.f3b.
        saveFeatureMapWithConfiguration("saveMap:" + sub, c.parameter, map, 0, 1, Vector3d(0, 0, 0));
        EXPECT_TRUE(exists(sub + "/map1.f3b")) << c.parameter;
        EXPECT_EQ(exists(sub + "/TrackingData_ML3D.xml"), c.configuration) << c.parameter;
    }
    UniqueFeatureContainer<Feature3D> loaded(3, 100);
    // The value returned is 3 although two features are loaded, so it is not a feature count. The
    // count is checked separately through size().
    EXPECT_EQ(loadFeatureMap3D(loaded, createArchiveFileReader(Path::fromUTF8((folder + "/0/map1.f3b").c_str()))), 3);
    EXPECT_EQ(loaded.size(), 2);
}

TEST_F(FeatureMapSaving, AnEmptyFolderWritesTheMapBesideTheConfiguration)
{
    // An empty folder resolves against the working directory, which belongs to the whole process.
    // The test moves into its temporary folder for the save and returns before the checks and
    // before TearDown deletes that folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    saveFeatureMapWithConfiguration("saveMap:", "", twoFeatures(), 0, 0, Vector3d(0, 0, 0));
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_TRUE(exists(folder + "/TrackingData_ML3D.xml"));
    EXPECT_TRUE(exists(folder + "/map0.f3b"));
}

TEST_F(FeatureMapSaving, WhatCannotBeWrittenIsLoggedAndReportedFalse)
{
    // Below a plain file no folder can be made.
    std::ofstream(folder + "/blocker") << "x";
    const std::string missing = folder + "/blocker/maps";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeMapWithConfiguration("", "", twoFeatures(), 0, Path::fromUTF8(missing.c_str()),
                                           Path::fromUTF8("map0.f3b"), Vector3d(0, 0, 0)));
    // With the configuration switched off, a false result here has to come from the map file
    // itself.
    EXPECT_FALSE(writeMapWithConfiguration("", "DoNotSaveXML", twoFeatures(), 0, Path::fromUTF8(missing.c_str()),
                                           Path::fromUTF8("map0.f3b"), Vector3d(0, 0, 0)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("TrackingData_ML3D.xml' could not be saved"), std::string::npos) << log;
    EXPECT_NE(log.find("map0.f3b' could not be saved"), std::string::npos) << log;
    // The folder is writable this time; the empty file name alone must make the call fail.
    EXPECT_FALSE(writeMapWithConfiguration("", "", twoFeatures(), 0, Path::fromUTF8(folder.c_str()), Path(),
                                           Vector3d(0, 0, 0)));
}

TEST(ExportNewMapFeatures, ReportsEachFeatureOnceThenASingleSpace)
{
    UniqueFeatureContainer<Feature3D> map = twoFeatures();
    // The caller owns this set and each call adds the keys it reports. The second call therefore
    // finds nothing new and returns one space, and the third lists just the added feature.
    std::set<UniqueFeatureContainer<Feature3D>::Key> exported;
    EXPECT_EQ(exportNewMapFeatures(exported, map), "1.5 -2 3.25 100 0.125 -7 ");
    EXPECT_EQ(exportNewMapFeatures(exported, map), " ");
    auto c = map.add();
    c->second.x = 0.3f;
    // The unset y and z print as 0, and 0.3f prints as 0.3, so the text uses short rounded numbers
    // and not the full float expansion.
    EXPECT_EQ(exportNewMapFeatures(exported, map), "0.3 0 0 ");
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
