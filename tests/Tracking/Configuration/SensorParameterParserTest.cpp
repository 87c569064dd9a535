/*
 * Checks how a SensorParameterParser turns one Sensor node into values: object counts, the feature
 * orientation mode, a flag and the paths of the SensorCOS children. sensorDocument() puts the XML
 * fragments of a test into a complete document, and the test then builds a parser on it with a
 * sensor path. Results are compared together with the exact stderr text where messages matter. The
 * document is held in a local declared before the parser, so it is destroyed after it.
 */
#include "Tracking/Configuration/SensorParameterParser.h"

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using trelvo::SensorParameterParser;

namespace {

// Selects the single Sensor that sensorDocument() writes; path indices start at 1.
const char* const kSensorPath = "/TrackingData/Sensors/Sensor[1]";

// The first text goes inside the Parameters element, the second beside it as further children of
// the Sensor. A fragment that breaks the XML is recorded as a failure at the load, but the
// document is returned all the same.
std::unique_ptr<trelvo::xml::IXml> sensorDocument(const std::string& parameters, const std::string& cosElements = "")
{
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    const std::string text = "<TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\"><Parameters>" +
                             parameters + "</Parameters>" + cosElements + "</Sensor></Sensors></TrackingData>";
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
    return xml;
}

// This text and the next are compared as a whole, so they have to match the output character for
// character, including the level prefix and the final newline.
const std::string kDetectBoth =
    "ERROR: Warning: <MaxObjectsToDetectPerFrame> and <MultipleReferenceImagesFast> are used to parameterize this "
    "sensor. <MultipleReferenceImagesFast> is an old specifier and was replaced with <MaxObjectsToDetectPerFrame>. "
    "Use only <MaxObjectsToDetectPerFrame> toavoid ambiguity\n";
const std::string kTrackBoth =
    "ERROR: Warning: <MaxObjectsToTrackInParallel> and <MaxNumCosesForInit> are used to parameterize this sensor. "
    "<MaxNumCosesForInit> is an old specifier and was replaced with <MaxObjectsToTrackInParallel>. Use only "
    "<MaxObjectsToTrackInParallel> toavoid ambiguity\n";

// One row of the table below. The name also becomes part of the test name, so it has to be unique
// and made of letters and digits.
struct CountCase {
    const char* name;
    bool track;  // getMaxObjectsToTrackInParallel, else getMaxObjectsToDetectPerFrame
    const char* parameters;
    // Differs from the numbers in the XML of the same row, so a result shows whether it came from
    // the element or from the default.
    int defaultValue;
    int expected;
    // Set only where the old and the new element occur together; an old name on its own is
    // accepted silently.
    bool warns;
};

class OlderParameterNames : public testing::TestWithParam<CountCase> {};

// The new name wins whatever the order of the elements: in detectBoth the old one comes first with
// 5, yet the result is 2. An empty element counts as absent and gives the default, 7. An element
// that holds only blanks counts as present and reads as 0, as does the text many.
TEST_P(OlderParameterNames, NewNameWinsOlderNameAccepted)
{
    const CountCase& c = GetParam();
    std::unique_ptr<trelvo::xml::IXml> xml = sensorDocument(c.parameters);
    SensorParameterParser parser(*xml, kSensorPath);
    // The capture starts after the parser is built, so only output of the getter itself is
    // compared.
    testing::internal::CaptureStderr();
    const int value = c.track ? parser.getMaxObjectsToTrackInParallel(c.defaultValue)
                              : parser.getMaxObjectsToDetectPerFrame(c.defaultValue);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.expected, value);
    // Rows without a warning expect completely empty output, so an additional message fails them
    // too.
    EXPECT_EQ(c.warns ? (c.track ? kTrackBoth : kDetectBoth) : std::string(), err);
}

// Failure messages name the case instead of printing its bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

// The lambda at the end labels each test with the row's name in place of a running number, which
// keeps a failing case easy to find and to run alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, OlderParameterNames,
    testing::Values(
        CountCase{"detectMissing", false, "", 4, 4, false},
        CountCase{"detectNew", false, "<MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame>", 1, 2, false},
        CountCase{"detectOld", false, "<MultipleReferenceImagesFast>3</MultipleReferenceImagesFast>", 1, 3, false},
        CountCase{"detectBoth", false,
                  "<MultipleReferenceImagesFast>5</MultipleReferenceImagesFast>"
                  "<MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame>",
                  1, 2, true},
        CountCase{"detectEmptyElementIsAbsent", false, "<MaxObjectsToDetectPerFrame/>", 7, 7, false},
        CountCase{"detectBlanksArePresent", false, "<MaxObjectsToDetectPerFrame>   </MaxObjectsToDetectPerFrame>", 7,
                  0, false},
        CountCase{"detectNamesInAnyCase", false, "<maxobjectstodetectperframe>6</maxobjectstodetectperframe>", 1, 6,
                  false},
        CountCase{"trackMissing", true, "", 9, 9, false},
        CountCase{"trackOld", true, "<MaxNumCosesForInit>4</MaxNumCosesForInit>", 1, 4, false},
        CountCase{"trackBoth", true,
                  "<MaxObjectsToTrackInParallel>8</MaxObjectsToTrackInParallel>"
                  "<MaxNumCosesForInit>4</MaxNumCosesForInit>",
                  1, 8, true},
        CountCase{"trackUnreadableIsZero", true, "<MaxObjectsToTrackInParallel>many</MaxObjectsToTrackInParallel>",
                  3, 0, false}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// The document is one that prints the warning in the table above. At log level 2 nothing is
// printed, while the value is still taken from the new name.
TEST(SensorParameterParser, OlderNameWarningFollowsTheLogLevel)
{
    std::unique_ptr<trelvo::xml::IXml> xml = sensorDocument(
        "<MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame>"
        "<MultipleReferenceImagesFast>5</MultipleReferenceImagesFast>");
    SensorParameterParser parser(*xml, kSensorPath);
    // The log level is shared by the whole process, so the old one is kept to be put back at the
    // end.
    const int previous = trelvo::getLogLevel();
    trelvo::setGlobalLogLevel(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, parser.getMaxObjectsToDetectPerFrame(1));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // EXPECT checks do not leave the function when they fail, so this line is reached and later
    // tests that compare stderr find the level they need.
    trelvo::setGlobalLogLevel(previous);
}

// The expected number is the position of the mode in the name list of OrientationNamesBothWays.
struct OrientationCase {
    const char* parameters;
    int expected;
    bool error;
};

// Names are matched in any case, and Strongest gives 0 without an error.
// FeatureDescriptorAlignment is used only if FeatureOrientationAssignment is missing or empty:
// with upright in the first and gravity_relative in the second, the result is 4 and no warning
// appears. An unknown name gives 0 and an error.
TEST(SensorParameterParser, FeatureOrientationAssignment)
{
    const OrientationCase cases[] = {
        {"", 0, false},
        {"<FeatureOrientationAssignment>GRAVITY</FeatureOrientationAssignment>", 2, false},
        {"<FeatureOrientationAssignment>Strongest</FeatureOrientationAssignment>", 0, false},
        {"<FeatureOrientationAssignment>fast</FeatureOrientationAssignment>", 5, false},
        {"<FeatureOrientationAssignment>sideways</FeatureOrientationAssignment>", 0, true},
        {"<FeatureDescriptorAlignment>upright</FeatureDescriptorAlignment>", 1, false},
        {"<FeatureDescriptorAlignment>upright</FeatureDescriptorAlignment>"
         "<FeatureOrientationAssignment>gravity_relative</FeatureOrientationAssignment>",
         4, false},
        {"<FeatureOrientationAssignment/><FeatureDescriptorAlignment>upright_relative</FeatureDescriptorAlignment>", 3,
         false},
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        std::unique_ptr<trelvo::xml::IXml> xml = sensorDocument(c.parameters);
        SensorParameterParser parser(*xml, kSensorPath);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.expected, parser.getFeatureOrientationAssignment());
        const std::string err = testing::internal::GetCapturedStderr();
        // The expected message contains the word sideways, so another row with an error would need
        // its own text.
        if (c.error)
            EXPECT_EQ("ERROR: SensorParameterParser::stringToFeatureOrientationAssignment(): orientation type "
                      "'sideways' not defined.\n",
                      err);
        else
            EXPECT_EQ("", err);
    }
}

// Converts each mode to its name and back. Numbers outside the list give regular and an error,
// which leaves callers with a usable name.
TEST(SensorParameterParser, OrientationNamesBothWays)
{
    // The position in this array is the mode number, so the order matters, and the loop bound
    // below has to grow with the list.
    const char* const names[] = {"regular", "upright", "gravity", "upright_relative", "gravity_relative", "fast"};
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(names[mode], SensorParameterParser::featureOrientationAssignmentToString(mode));
        EXPECT_EQ(mode, SensorParameterParser::stringToFeatureOrientationAssignment(names[mode]));
    }
    // One below the first mode, and the first two numbers past the last one.
    for (int mode : {-1, 6, 7}) {
        SCOPED_TRACE(mode);
        testing::internal::CaptureStderr();
        EXPECT_EQ("regular", SensorParameterParser::featureOrientationAssignmentToString(mode));
        EXPECT_EQ("ERROR: SensorParameterParser::featureOrientationAssignmentToString(): orientation type '" +
                      std::to_string(mode) + "' not defined.\n",
                  testing::internal::GetCapturedStderr());
    }
    // Outside text is printed, never used as a format.
    testing::internal::CaptureStderr();
    // Taken as a printf format, %s would read and %n would write through arguments that were not
    // passed; the expected output shows both unchanged.
    EXPECT_EQ(0, SensorParameterParser::stringToFeatureOrientationAssignment("%s%n"));
    EXPECT_EQ("ERROR: SensorParameterParser::stringToFeatureOrientationAssignment(): orientation type '%s%n' not "
              "defined.\n",
              testing::internal::GetCapturedStderr());
}

// Only true in lower case and 1 switch the flag on. True, blanks or other text give false even
// when the default is true, while a missing or empty element gives the default.
TEST(SensorParameterParser, UseAttitudeForMotionPrediction)
{
    struct Case {
        const char* parameters;
        bool defaultValue;
        bool expected;
    };
    // Rows whose text decides the result use the opposite value as default, so the default cannot
    // make them pass by accident.
    const Case cases[] = {
        {"", true, true},
        {"", false, false},
        {"<UseAttitudeForMotionPrediction/>", true, true},
        {"<UseAttitudeForMotionPrediction>true</UseAttitudeForMotionPrediction>", false, true},
        {"<UseAttitudeForMotionPrediction>1</UseAttitudeForMotionPrediction>", false, true},
        {"<UseAttitudeForMotionPrediction>True</UseAttitudeForMotionPrediction>", true, false},
        {"<UseAttitudeForMotionPrediction>  </UseAttitudeForMotionPrediction>", true, false},
        {"<UseAttitudeForMotionPrediction>false</UseAttitudeForMotionPrediction>", true, false},
    };
    for (const Case& c : cases) {
        // The empty fragment occurs twice, so the default is needed to tell the rows apart.
        SCOPED_TRACE(std::string(c.parameters) + (c.defaultValue ? " default true" : " default false"));
        std::unique_ptr<trelvo::xml::IXml> xml = sensorDocument(c.parameters);
        SensorParameterParser parser(*xml, kSensorPath);
        EXPECT_EQ(c.expected, parser.getUseAttitudeForMotionPrediction(c.defaultValue));
    }
}

// The paths are the sensor path plus a child index that starts at 1, so three children end in 1, 2
// and 3. A sensor without children gives an empty list.
TEST(SensorParameterParser, SensorCOSPaths)
{
    struct Case {
        const char* cosElements;
        std::vector<std::string> expected;
    };
    const std::string p = kSensorPath;
    const Case cases[] = {
        {"", {}},
        {"<SensorCOS/><SensorCOS/><SensorCOS/>", {p + "/SensorCOS[1]", p + "/SensorCOS[2]", p + "/SensorCOS[3]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cosElements);
        std::unique_ptr<trelvo::xml::IXml> xml = sensorDocument("", c.cosElements);
        SensorParameterParser parser(*xml, kSensorPath);
        const std::vector<std::string> paths = parser.getSensorCOSPaths();
        EXPECT_EQ(c.expected, paths);
        // Each path has to select exactly one node of the document, not merely look right.
        for (const std::string& path : paths)
            EXPECT_EQ(1, xml->getNodeCount(path));
    }
}

TEST(SensorParameterParser, SensorPathSelectingNothingGivesDefaults)
{
    std::unique_ptr<trelvo::xml::IXml> xml =
        sensorDocument("<MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame>", "<SensorCOS/>");
    // The document has only one Sensor. Its count of 2 and its SensorCOS must not show up in the
    // results, so the default of 5 and an empty list are expected.
    SensorParameterParser parser(*xml, "/TrackingData/Sensors/Sensor[2]");
    EXPECT_EQ(5, parser.getMaxObjectsToDetectPerFrame(5));
    EXPECT_EQ(0, parser.getFeatureOrientationAssignment());
    EXPECT_TRUE(parser.getUseAttitudeForMotionPrediction(true));
    EXPECT_TRUE(parser.getSensorCOSPaths().empty());
}

}  // namespace
