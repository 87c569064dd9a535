/*
 * Loads tracking configurations into a TrackingManager as XML text, file, keyword or nested
 * element, and checks what the manager then reports. Each case builds its text with the helpers
 * from the support header, hands it to a new manager and reads back sensor type, names, IDs and
 * tracking values. Failure cases capture stderr around the load and compare the log, then check
 * whether the earlier configuration survived or the manager is empty. One separate test calls
 * readPoseOffset directly and compares the resulting matrix.
 */
#include "TrackingManagerTestSupport.h"

#include "Common/Xml/Xml.h"
#include "Tracking/Framework/TrackingManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace trelvo {
namespace tracking {
namespace {

using namespace testing_support;

// The alias gives these tests their own suite name in the gtest output while they run on the
// shared fixture.
typedef ManagerTest TrackingManagerLoadTest;

// Order matters here: with no Connections the first system gets ID 1 and the second ID 2, which
// the initial state test relies on.
const std::string TWO_DUMMY_COS = dummyCos("First", 1, 2, 3) + dummyCos("Second", 0, 0, 50);

// Renames both systems: First becomes Left with ID 1, Second becomes Right with ID 2. Because the
// names differ, a test can tell whether a reported name comes from Connections or from the sensor.
std::string twoDummyConnections()
{
    return "<Connections>" + cosElement("Left", sourceElement("First")) + cosElement("Right", sourceElement("Second")) +
           "</Connections>";
}

TEST_F(TrackingManagerLoadTest, LoadsTheDummyConfigurationFromEverySource)
{
    const std::string xml = dummyConfiguration(TWO_DUMMY_COS, twoDummyConnections());
    const std::string file = writeFile(folder + "dummy.xml", xml);
    // A file name that starts with three capitals but is no keyword is a file.
    const std::string capitalFile = writeFile(folder + "ABCdummy.xml", xml);

    struct Case {
        const char* label;
        PathOrString configuration;
        std::vector<std::string> names;
    };
    // Three forms carry the same XML and must give the same two names. The keyword gives a single
    // system, DummyTracker, whether it arrives as text or wrapped in a path.
    const Case cases[] = {
        {"file", PathOrString(Path::fromUTF8(file.c_str())), {"Left", "Right"}},
        {"capitalised file", PathOrString(Path::fromUTF8(capitalFile.c_str())), {"Left", "Right"}},
        {"xml text", PathOrString(xml.c_str()), {"Left", "Right"}},
        {"keyword as text", PathOrString("DUMMY"), {"DummyTracker"}},
        {"keyword as path", PathOrString(Path::fromUTF8("DUMMY")), {"DummyTracker"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackingManager manager;
        // ASSERT leaves the whole test function, so after a failed load neither the checks below
        // nor the remaining cases run.
        ASSERT_TRUE(manager.setTrackingConfiguration(c.configuration));
        EXPECT_EQ(manager.getSensorType(), 2);
        EXPECT_EQ(manager.getSensorTypeName(), "DummySensorSource");
        EXPECT_EQ(manager.getNumberOfDefinedCoordinateSystems(), static_cast<int>(c.names.size()));
        const std::map<int32_t, TrackingValues> values = manager.copyTrackingValues();
        ASSERT_EQ(values.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            // IDs start at 1 while the vector starts at 0: names[0], "Left", has ID 1 and
            // names[1], "Right", has ID 2.
            const int id = static_cast<int>(i) + 1;
            EXPECT_EQ(manager.getCoordinateSystemName(id), c.names[i]);
            EXPECT_EQ(manager.getCoordinateSystemID(c.names[i]), id);
            const TrackingValues& v = values.at(id);
            EXPECT_EQ(v.coordinateSystemID, id);
            EXPECT_STREQ(v.cosName.c_str(), c.names[i].c_str());
            EXPECT_STREQ(v.sensor.c_str(), "DummySensorSource");
            // No frame has been processed yet, so the state is still the one set by loading.
            EXPECT_EQ(v.state, ETS_INITIALIZED);
        }
        // IDs outside 1 to n give an empty name instead of failing. With two names the probes are
        // 0 and 3, with the keyword 0 and 2.
        EXPECT_EQ(manager.getCoordinateSystemName(0), "");
        EXPECT_EQ(manager.getCoordinateSystemName(static_cast<int>(c.names.size()) + 1), "");
    }
}

// A system without a name is called COS plus its one-based position, not the count of unnamed
// ones: after "Mine" the second becomes COS2. The default takes part in the uniqueness check, so
// an explicit COS2 in first place followed by an unnamed system is refused just like "A" twice.
TEST_F(TrackingManagerLoadTest, NamesAreDefaultedExactAndUnique)
{
    struct Case {
        const char* label;
        std::string connections;
        bool loads;
        std::vector<std::string> names;
    };
    const std::string src = sourceElement("First");
    const Case cases[] = {
        {"two unnamed", "<Connections>" + cosElement("", src) + cosElement("", src) + "</Connections>", true,
         {"COS1", "COS2"}},
        {"named then unnamed", "<Connections>" + cosElement("Mine", src) + cosElement("", src) + "</Connections>",
         true, {"Mine", "COS2"}},
        {"clash with a default", "<Connections>" + cosElement("COS2", src) + cosElement("", src) + "</Connections>",
         false, {}},
        {"repeated name", "<Connections>" + cosElement("A", src) + cosElement("A", src) + "</Connections>", false,
         {}},
        {"no COS in Connections", "<Connections></Connections>", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackingManager manager;
        ::testing::internal::CaptureStderr();
        const bool loaded = manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS, c.connections).c_str());
        // Ends the capture started before the load. gtest allows one stderr capture at a time, so
        // this has to happen before the next case begins another.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads);
        if (!c.loads) {
            EXPECT_NE(errors.find("ERROR: \nParsing error: <Cos>/<Name> is not unique. Name: "), std::string::npos)
                << errors;
            // Nothing of the failed attempt stays defined.
            EXPECT_EQ(manager.getSensorType(), 0);
            EXPECT_EQ(manager.getCoordinateSystemName(1), "");
            EXPECT_EQ(manager.getCoordinateSystemID("A"), 0);
            EXPECT_EQ(manager.getNumberOfDefinedCoordinateSystems(), 0);
            continue;
        }
        // An empty Connections element loads but defines no systems, although the sensor has two.
        // That differs from leaving the element out, where the sensor's own systems are used.
        EXPECT_EQ(manager.getNumberOfDefinedCoordinateSystems(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(manager.getCoordinateSystemName(static_cast<int>(i) + 1), c.names[i]);
    }

    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS, twoDummyConnections()).c_str()));
    // The lookup is case sensitive, so "left" does not find "Left". An unknown or empty name gives
    // 0, which is no valid ID because IDs start at 1.
    EXPECT_EQ(manager.getCoordinateSystemID("left"), 0);
    EXPECT_EQ(manager.getCoordinateSystemID(""), 0);
}

// Two kinds of failure are told apart. Text that is no XML leaves the running configuration in
// place, while readable XML with unusable content ends with an empty manager, the previous setup
// gone too.
TEST_F(TrackingManagerLoadTest, BrokenConfigurationsFailWithTheirMessage)
{
    const std::string sensor = "<Sensor Type=\"DummySensorSource\"><SensorID>D</SensorID></Sensor>";
    struct Case {
        const char* label;
        std::string xml;
        // Null means that the wording of the log is not checked for this case.
        const char* message;
        bool previousStays;
    };
    const Case cases[] = {
        {"not xml", "not xml at all", nullptr, true},
        {"other root", "<Configuration><Sensors>" + sensor + "</Sensors></Configuration>",
         "ERROR: Found multiple XML root elements\n", false},
        {"no sensor", "<TrackingData><Sensors/></TrackingData>", "ERROR: Found more than one sensor\n", false},
        {"two sensors", "<TrackingData><Sensors>" + sensor + sensor + "</Sensors></TrackingData>",
         "ERROR: Found more than one sensor\n", false},
        {"unknown type", "<TrackingData><Sensors><Sensor Type=\"NoSuchSensor\"/></Sensors></TrackingData>",
         "ERROR: Could not create a sensor of type 'NoSuchSensor'; known types: MarkerBasedSensorSource, "
         "DummySensorSource, ", false},
        {"known type without class",
         "<TrackingData><Sensors><Sensor Type=\"VisualSearch\"/></Sensors></TrackingData>",
         "ERROR: Could not create a sensor of type 'VisualSearch'; known types: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackingManager manager;
        // A working configuration is loaded first so that there is something to keep or lose; on
        // an empty manager both outcomes would look alike.
        ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS, twoDummyConnections()).c_str()));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.setTrackingConfiguration(c.xml.c_str()));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        }
        // The marker occurs just in messages about a type that could not be created, so the list
        // checks are skipped for the other failures.
        const std::string::size_type known = errors.find("; known types: ");
        if (known != std::string::npos) {
            // The list names what can be made, and nothing that cannot.
            const std::string list = errors.substr(known, errors.find('\n', known) - known);
            for (const char* name : {"SLAMSensorSource", "ML3D", "Robust", "RGBDFaceSensor", "ScaleOffsetCalibration"})
                EXPECT_NE(list.find(std::string(name)), std::string::npos) << name << " in " << list;
            for (const char* name : {"VisualSearch", "OcrSensor", "DenseVisualOdometry"})
                EXPECT_EQ(list.find(std::string(name)), std::string::npos) << name << " in " << list;
        }
        // The dummy sensor reports type 2, and 0 means that no sensor is set.
        EXPECT_EQ(manager.getSensorType(), c.previousStays ? 2 : 0);
        EXPECT_EQ(manager.getCoordinateSystemName(1), c.previousStays ? "Left" : "");
        EXPECT_EQ(manager.copyTrackingValues().size(), c.previousStays ? 2u : 0u);
    }
}

// Text that is not well-formed XML is refused with the line of its first
// fault, never repaired into some other configuration; the loaded one stays.
TEST_F(TrackingManagerLoadTest, ConfigurationsThatAreNotWellFormedSaySo)
{
    const std::string mismatched = "<TrackingData>\n<Sensors>\n<Sensor Type=\"DummySensorSource\">"
                                   "<SensorID>D</SensorId></Sensor>\n</Sensors>\n</TrackingData>";
    // COS is still open when Connections closes. The line of the fault depends on the text
    // dummyConfiguration puts in front, so the expected message stops before the number.
    const std::string unclosed = dummyConfiguration(TWO_DUMMY_COS, "<Connections>\n<COS>\n</Connections>");
    const std::string file = writeFile(folder + "broken.xml", mismatched);
    struct Case {
        const char* label;
        PathOrString configuration;
        std::string message;
    };
    const Case cases[] = {
        {"mismatched tag", PathOrString(mismatched.c_str()),
         "ERROR: The tracking configuration is not well-formed XML: line 3: Opening and ending tag mismatch: "
         "SensorID line 3 and SensorId\n"},
        {"unclosed element", PathOrString(unclosed.c_str()),
         "ERROR: The tracking configuration is not well-formed XML: line "},
        {"file", PathOrString(Path::fromUTF8(file.c_str())),
         "ERROR: The tracking configuration '" + file + "' is not well-formed XML: line 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS, twoDummyConnections()).c_str()));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.setTrackingConfiguration(c.configuration));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match at index 0 alone, so this is a "starts
        // with" test: the message must open the log, and an earlier line would fail it.
        EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
        // A complaint about the sensor count would show that the broken text had been evaluated
        // beyond parsing.
        EXPECT_EQ(errors.find("more than one sensor"), std::string::npos) << errors;
        EXPECT_EQ(manager.getCoordinateSystemName(1), "Left");
    }
}

TEST_F(TrackingManagerLoadTest, MissingFileKeepsThePreviousConfiguration)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS).c_str()));
    // This name is not written in the test, so opening it must fail. The sensor type 2 checked at
    // the end then belongs to the configuration loaded before.
    const std::string missing = folder + "missing.xml";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.setTrackingConfiguration(PathOrString(Path::fromUTF8(missing.c_str()))));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ERROR: Could not create file reader for file '" + missing + "'.\n"), std::string::npos)
        << errors;
    EXPECT_EQ(manager.getSensorType(), 2);
}

TEST_F(TrackingManagerLoadTest, FailingSensorConfigurationLeavesNoSensor)
{
    // Has to be set before the load, since the sensor reads its configuration during that call.
    probe().failConfiguration = true;
    TrackingManager manager;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.setTrackingConfiguration(
        probeConfiguration(1, "<Connections>" + cosElement("X", sourceElement("P1")) + "</Connections>").c_str()));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ERROR: Sensor 'Probe' could not be initialized from XML configuration\n"),
              std::string::npos)
        << errors;
    // The manager must not hold on to a sensor that refused its configuration, nor to the name X
    // from Connections.
    EXPECT_EQ(manager.getSensorType(), 0);
    EXPECT_EQ(manager.getCoordinateSystemName(1), "");
}

// The state text is matched with its exact case: "ets_found" counts as unknown. Unknown or empty
// text does not fail the load but falls back to ETS_INITIALIZED.
TEST_F(TrackingManagerLoadTest, InitialTrackingStateIsReadExactly)
{
    struct Case {
        const char* text;
        ETRACKING_STATE state;
    };
    const Case cases[] = {
        {"ETS_FOUND", ETS_FOUND},       {"ETS_LOST", ETS_LOST},         {"ets_found", ETS_INITIALIZED},
        {"ETS_UNKNOWN", ETS_INITIALIZED}, {"whatever", ETS_INITIALIZED}, {"", ETS_INITIALIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TrackingManager manager;
        const std::string extra = std::string("<InitialTrackingState>") + c.text + "</InitialTrackingState>";
        // The empty second argument leaves out Connections, so the values come straight from the
        // sensor, under its own names.
        ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS, "", extra).c_str()));
        const std::map<int32_t, TrackingValues> values = manager.copyTrackingValues();
        // Stops here on a wrong count, because at(1) and at(2) below throw when an entry is
        // missing.
        ASSERT_EQ(values.size(), 2u);
        for (const auto& entry : values)
            EXPECT_EQ(entry.second.state, c.state);
        // Without Connections the values carry the sensor's names.
        EXPECT_STREQ(values.at(1).cosName.c_str(), "First");
        EXPECT_STREQ(values.at(2).cosName.c_str(), "Second");
    }
}

TEST(ReadPoseOffsetTest, OffsetsFromTranslationAndQuaternion)
{
    struct Case {
        const char* label;
        const char* offset;
        bool result;
        // The upper three rows of the 4x4 pose, row by row, so element (r, col) is at r * 4 + col.
        // The translation sits in the last column, at indices 3, 7 and 11.
        float expected[12];
    };
    // A quaternion of length zero describes no rotation, so it counts as no offset. In the quarter
    // turn z = w = 0.7071, which gives 1 - 2zz = 0 on the diagonal, -2zw = -1 at (0,1) and 2zw = 1
    // at (1,0). That case also writes its elements in lower case, and they are still found.
    const Case cases[] = {
        {"absent", "", false, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"zero quaternion", "<RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>0</W></RotationOffset>", false,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"pure translation",
         "<TranslationOffset><X>0</X><Y>0</Y><Z>10</Z></TranslationOffset>"
         "<RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset>",
         true, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10}},
        {"quarter turn about z",
         "<translationoffset><x>1</x><y>2</y><z>3</z></translationoffset>"
         "<rotationoffset><x>0</x><y>0</y><z>0.70710678</z><w>0.70710678</w></rotationoffset>",
         true, {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<xml::IXml> doc(xml::createXml(true));
        const std::string text = std::string("<Root><COSOffset>") + c.offset + "</COSOffset></Root>";
        ASSERT_TRUE(doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
        math::FMatrix pose(4, 4);
        // The pose is compared for false results too: without a usable offset it must hold the
        // identity.
        EXPECT_EQ(readPoseOffset(*doc, "/Root/COSOffset", pose), c.result);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(pose(r, col), c.expected[r * 4 + col], 1e-5f) << r << "," << col;
        // The bottom row lies outside the expected values. It must stay that of a rigid transform,
        // with 0 in its first and 1 in its last element.
        EXPECT_EQ(pose(3, 0), 0.0f);
        EXPECT_EQ(pose(3, 3), 1.0f);
    }
}

TEST_F(TrackingManagerLoadTest, NestedConfigurationsAreFoundInEveryForm)
{
    const std::string inner = dummyConfiguration(dummyCos("Inner", 0, 0, 1));
    // The relative and absolute file name cases read this file, so it must exist before the loop.
    writeFile(folder + "inner.xml", inner);
    std::string innerEscaped = inner;
    // Escapes each "<" so that the XML parser sees plain text; ">" may stay as it is. Stepping by
    // 4 passes the inserted "&lt;": for "<A>" the first match is at 0 and the search goes on at 4,
    // on the "A".
    for (size_t at = 0; (at = innerEscaped.find('<', at)) != std::string::npos; at += 4)
        innerEscaped.replace(at, 1, "&lt;");

    struct Case {
        const char* label;
        std::string outer;
        const char* expectedName;
    };
    // The embedded case starts at the root element, since an XML declaration may stand only at the
    // very beginning of a document. The relative name has blanks around it, which must be ignored.
    const Case cases[] = {
        {"embedded element", "<Outer><Nested>" + inner.substr(inner.find("<TrackingData>")) + "</Nested></Outer>",
         "Inner"},
        {"relative file name", "<Outer><Nested> inner.xml </Nested></Outer>", "Inner"},
        {"absolute file name", "<Outer><Nested>" + folder + "inner.xml</Nested></Outer>", "Inner"},
        {"xml as text", "<Outer><Nested>" + innerEscaped + "</Nested></Outer>", "Inner"},
        {"keyword", "<Outer><Nested>DUMMY</Nested></Outer>", "DummyTracker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<xml::IXml> doc(xml::createXml(true));
        ASSERT_TRUE(doc->loadFromMemory(c.outer.data(), static_cast<int>(c.outer.size()), true));
        TrackingManager manager;
        // The folder is the base for relative names: "inner.xml" is found because it was written
        // there.
        ASSERT_TRUE(manager.setTrackingConfigurationFromXml(*doc, "/Outer/Nested", Path::fromUTF8(folder.c_str())));
        EXPECT_EQ(manager.getSensorType(), 2);
        const std::map<int32_t, TrackingValues> values = manager.copyTrackingValues();
        ASSERT_EQ(values.size(), 1u);
        EXPECT_STREQ(values.at(1).cosName.c_str(), c.expectedName);
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
