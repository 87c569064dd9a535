/*
 * Compares the XML text written by the configuration export with expected strings, down to tabs
 * and line breaks. One test configures a whole sensor and matches its exported document against a
 * stored text, while the others call the single writer functions on a string stream. Together they
 * pin when an element is written plainly, commented out or left empty, and which text stands for
 * an index or flag.
 */
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Tracking/Configuration/TrackingConfigurationExport.h"
#include "tests/Tracking/EdgeBased/EdgeBasedTrackingExportGolden.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

TEST(EdgeSensorExport, ConfigurationIsTheCommentedDocument) {
    EdgeBoxFiles files;
    ConfiguredEdgeSensor c(edgeSensorConfiguration(
                               "<UseSensorsForPoseCreation>gravity</UseSensorsForPoseCreation>"
                               "<EdgeAlignment><LineModel>box.txt</LineModel><MinQuality>0.6</MinQuality>"
                               "<SearchRange>40</SearchRange><NumIterations>12</NumIterations>"
                               "<SearchRangeBounds><Pixel min=\"6\"/></SearchRangeBounds></EdgeAlignment>"
                               "<EdgeBasedTracking>1</EdgeBasedTracking>"
                               "<EdgeTracking><NumFramesToHold>3</NumFramesToHold><SearchRangeRelative>0.04"
                               "</SearchRangeRelative></EdgeTracking>"
                               "<AutoInit><Enabled>true</Enabled><PresetType>custom</PresetType></AutoInit>"),
                           files.dir.path);
    // A fatal check, because the command below makes sense only on a sensor that accepted its
    // configuration.
    ASSERT_TRUE(c.configured);
    const std::string text = c.sensor->sensorCommand("exportConfig", "");
    // With the environment variable set, the actual text is also written to the file it names.
    // This happens before the comparison, so the file exists even when the test fails. The
    // temporary stream closes at the end of the statement.
    if (const char* out = std::getenv("TRELVO_EXPORT_DUMP")) std::ofstream(out) << text;
    EXPECT_EQ(text, EDGE_EXPORT_GOLDEN);
}

}  // namespace

namespace {

TEST(EdgeSensorExport, OptionalAndRangeElements) {
    struct Case {
        OptionalParameter<float> value;
        const char* text;
    };
    // An element is active only if its value is set and not zero: 0.05 is written plainly, 0 is
    // commented out, and so is 12.5 because its flag is false. The commented forms still show the
    // value. Indent 2 becomes two tabs.
    const Case cases[] = {{OptionalParameter<float>(0.05f), "\t\t<SearchRange>0.05</SearchRange>\n"},
                          {OptionalParameter<float>(0.f), "\t\t<!--<SearchRange>0</SearchRange>-->\n"},
                          {OptionalParameter<float>(12.5f, false), "\t\t<!--<SearchRange>12.5</SearchRange>-->\n"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        writeExportOptionalElement(out, 2, "SearchRange", c.value);
        EXPECT_EQ(out.str(), c.text);
    }
    struct RangeCase {
        OptionalRange range;
        const char* text;
    };
    // The flag after each bound decides whether its attribute appears; the value does not. The
    // largest float is left out in the first row but written in the third, where the default
    // stream precision of six digits shortens it to 3.40282e+38. With both flags off an empty
    // element remains.
    const RangeCase ranges[] = {{OptionalRange(10.f, true, 3.4028235e38f, false), "\t<Pixel min=\"10\"/>\n"},
                                {OptionalRange(0.f, false, 0.f, false), "\t<Pixel/>\n"},
                                {OptionalRange(0.f, true, 3.4028235e38f, true), "\t<Pixel min=\"0\" max=\"3.40282e+38\"/>\n"}};
    for (const RangeCase& r : ranges) {
        std::ostringstream out;
        writeExportRangeElement(out, 1, "Pixel", r.range);
        EXPECT_EQ(out.str(), r.text);
    }
}

TEST(EdgeSensorExport, OriginCoordinatesOnlyForAllSensors) {
    EdgeBasedTrackingParameters p;
    p.originLatitude = 48.5f;
    p.originLongitude = 11.25f;
    // One parameter object serves all four usages and only the usage changes, so any difference in
    // the text comes from it. 48.5 and 11.25 have exact binary forms and print without rounding.
    for (int usage = 0; usage < 4; ++usage) {
        p.useSensorsForPoseCreation = usage;
        std::ostringstream out;
        writeEdgeBlock(out, 0, p, nullptr);
        const std::string text = out.str();
        // Comparing two truth values tests both directions: the empty element must be there for
        // usages 0 to 2 and must be absent for 3, where latitude and longitude are written
        // instead.
        EXPECT_EQ(text.find("<OriginCoordinates/>\n") != std::string::npos, usage != 3) << usage;
        EXPECT_EQ(text.find("\t<Latitude>48.5</Latitude>\n\t<Longitude>11.25</Longitude>\n") != std::string::npos,
                  usage == 3);
        // The hybrid export gives no feature-tracking part.
        EXPECT_EQ(text.find("<FeatureTracking>"), std::string::npos);
    }
}

TEST(EdgeSensorExport, EnumeratedTextsFallBackToTheFirst) {
    // These functions return C strings, so the texts are compared with EXPECT_STREQ; EXPECT_EQ
    // would compare addresses.
    EXPECT_STREQ(hybridModeText(2), "edge_only");
    // 7 and, further down, -1 are not valid indices, yet each must give a usable text, since the
    // result goes straight into the document.
    EXPECT_STREQ(hybridModeText(7), "hybrid");
    EXPECT_STREQ(preferredResultText(1), "edge_if_good");
    EXPECT_STREQ(executionText(true), "parallel");
    EXPECT_STREQ(autoInitPresetText(3), "off");
    EXPECT_STREQ(debugRenderingText(5), "bounding_boxes");
    EXPECT_STREQ(snappingMethodText(-1), "point_magnitude_based");
    EXPECT_EQ(exportPresetFromText("custom"), 0);
    EXPECT_EQ(exportRotationEstimationFromText("predict"), 0);
    EXPECT_EQ(exportRotationEstimationFromText("sensors"), 1);
    std::ostringstream learning;
    writeLearningBlock(learning, 0, 3, 5.f, 0.7f);
    // The default in the comment reads 5.0, while the value passed in goes through the stream and
    // prints as 5. With indent 0 neither line starts with a tab.
    EXPECT_NE(learning.str().find("Default: 5.0  -->\n<MinTriangulationAngle>5</MinTriangulationAngle>\n"),
              std::string::npos);
}

}  // namespace
