/*
 * Checks how the hybrid sensor turns its configuration XML and text commands into state, and how
 * it writes that state back as configuration text. The fixture wraps a few hybrid elements in a
 * complete configuration, so a test names just the settings it cares about and then inspects the
 * sensor and its two inner trackers. Many tests run a table of input texts against expected
 * values, where rejected input matters as much as accepted input. Two tests read a second
 * configuration into the same sensor to show that an unusable value leaves the earlier one in
 * place. The export tests compare against a golden text or single exact lines, and the command
 * tests compare replies.
 */
#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "tests/Tracking/EdgeBased/HybridExportGolden.h"
#include "tests/Tracking/EdgeBased/HybridSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// The fixture outlives the local sensors of a test body, so the folder with the box files is still
// there while a sensor uses it.
class HybridConfig : public testing::Test {
protected:
    // The sensor after reading a configuration with the hybrid content;
    // natural-feature trackers get no SensorCOS (they would need maps).
    std::unique_ptr<ConfiguredHybridSensor> read(const std::string& hybrid,
                                                 const std::string& edge = hybridEdgeTrackerSection(),
                                                 const std::string& slam = hybridSlamSection())
    {
        // The edge section comes before the SLAM section. The false argument is what leaves
        // SensorCOS out; a test that needs it builds its ConfiguredHybridSensor directly instead.
        return std::unique_ptr<ConfiguredHybridSensor>(
            new ConfiguredHybridSensor(hybridConfiguration(hybrid, edge + slam, false), files.dir.path));
    }
    // File names inside a configuration, such as box.txt or map.raw, are relative to this folder,
    // which is handed to the sensor together with the text.
    EdgeBoxFiles files;
};

TEST_F(HybridConfig, FactoryBuildsTypeTwenty)
{
    // The factory hands back a raw pointer that the caller owns, hence the immediate unique_ptr.
    std::unique_ptr<ISensor> sensor(createSensor("ParallelEdgeAndFeatureTrackingSensor", ""));
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->getSensorType(), 20);
    EXPECT_NE(dynamic_cast<ParallelEdgeAndFeatureTrackingSensor*>(sensor.get()), nullptr);
}

TEST_F(HybridConfig, FeatureTrackerTypeChoosesInnerSensor)
{
    // Two rules show here: an absent element or "slam" in either case gives type 21, and other
    // text gives 15. An unknown word such as "orb" therefore does not fall back to the type used
    // when the element is absent.
    struct Case {
        const char* element;  // null: absent
        int type;
    } cases[] = {{nullptr, 21}, {"slam", 21}, {"SLAM", 21}, {"natural", 15}, {"NATURAL", 15}, {"Natural", 15},
                 {"orb", 15},   {" natural", 15}};
    for (const Case& c : cases) {
        // For a null element the tag is left out altogether, which is a different input from an
        // empty tag.
        const std::string hybrid =
            c.element ? std::string("<FeatureTrackerType>") + c.element + "</FeatureTrackerType>" : std::string();
        auto h = read(hybrid);
        ASSERT_TRUE(h->configured) << (c.element ? c.element : "(absent)");
        ParallelEdgeAndFeatureTrackingSensor::FeatureTrackingSensor* wrapper = h->sensor->getFeatureTracker();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->getInnerType(), c.type) << (c.element ? c.element : "(absent)");
        // The wrapper reports the type of the sensor inside it as its own, so callers can tell 21
        // from 15 without unwrapping.
        EXPECT_EQ(wrapper->getSensorType(), c.type);
        if (c.type == 21)
            EXPECT_NE(dynamic_cast<SLAMSensor*>(wrapper->getInner()), nullptr);
        else
            EXPECT_NE(dynamic_cast<NaturalFeature3DSensor*>(wrapper->getInner()), nullptr);
    }
}

TEST_F(HybridConfig, SlamTrackerReadsTheSlamSectionAndSharesBuffers)
{
    // With no hybrid elements the feature tracker is a SLAM sensor, which the cast below relies
    // on.
    auto h = read("");
    ASSERT_TRUE(h->configured);
    SLAMSensor* slam = dynamic_cast<SLAMSensor*>(h->sensor->getFeatureTracker()->getInner());
    ASSERT_NE(slam, nullptr);
    // An assertion, because the name lookup that follows needs the target. Coordinate system ids
    // start at 1, while the target list is indexed from 0.
    ASSERT_EQ(slam->getTargets().size(), 1u);
    EXPECT_EQ(slam->getCoordinateSystemName(1), "SLAM");
    // Comparing the buffer handles themselves proves that the edge tracker works on the hybrid
    // sensor's images and not on a set of its own.
    EXPECT_EQ(h->sensor->getEdgeTracker()->getImageBuffers(), h->sensor->getImageBuffers());
    // The sensor, the edge tracker, the wrapper and the SLAM sensor's handle.
    EXPECT_GE(h->sensor->getImageBuffers()->referenceCount(), 4);
}

TEST_F(HybridConfig, ExecutionTexts)
{
    // "yes" is not a known text. It yields true because a new sensor starts out parallel, as the
    // getExecution reply in CommandReplies also shows.
    struct Case {
        const char* text;
        bool parallel;
    } cases[] = {{"1", true},      {"PARALLEL", true}, {"parallel", true}, {"0", false},
                 {"Sequential", false}, {"yes", true}};
    for (const Case& c : cases) {
        auto h = read(std::string("<Execution>") + c.text + "</Execution>");
        ASSERT_TRUE(h->configured);
        EXPECT_EQ(h->sensor->parallelExecution, c.parallel) << c.text;
    }
    // An unknown text keeps what an earlier configuration set.
    auto h = read("<Execution>sequential</Execution>");
    // The second reading must start from sequential: "yes" on a new sensor gives parallel, so only
    // a value that stays false proves that the unknown text was ignored.
    const std::string again = hybridConfiguration("<Execution>yes</Execution>",
                                                  hybridEdgeTrackerSection() + hybridSlamSection(), false);
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromMemory(again.data(), int(again.size()), true));
    // XPath positions count from 1, so Sensor[1] is the first sensor of the configuration.
    ASSERT_TRUE(h->sensor->readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]",
                                             Path::fromUTF8(files.dir.path.c_str())));
    EXPECT_FALSE(h->sensor->parallelExecution);
}

TEST_F(HybridConfig, MapCreationQualityThreshold)
{
    // A threshold is accepted above 0 and up to 1 inclusive. Thus 0.7 and 1 set it, while 0, -0.1
    // and 1.5 leave isSet false and the value 0.
    struct Case {
        const char* text;
        bool set;
        float value;
    } cases[] = {{"0", false, 0.f}, {"0.7", true, 0.7f}, {"1.5", false, 0.f}, {"-0.1", false, 0.f}, {"1", true, 1.f}};
    for (const Case& c : cases) {
        // Both thresholds get the same text in one configuration, so the same range rule is
        // checked for each of them.
        auto h = read(std::string("<EBSMapCreationQualityThreshold>") + c.text + "</EBSMapCreationQualityThreshold>" +
                      "<EBSVerificationQualityThreshold>" + c.text + "</EBSVerificationQualityThreshold>");
        ASSERT_TRUE(h->configured);
        EXPECT_EQ(h->sensor->ebsMapCreationQualityThreshold.isSet, c.set) << c.text;
        EXPECT_FLOAT_EQ(h->sensor->ebsMapCreationQualityThreshold.value, c.value) << c.text;
        EXPECT_EQ(h->sensor->ebsVerificationQualityThreshold.isSet, c.set) << c.text;
    }
    // 1.5 after 0.7 keeps the earlier, set state.
    auto h = read("<EBSMapCreationQualityThreshold>0.7</EBSMapCreationQualityThreshold>");
    const std::string again = hybridConfiguration("<EBSMapCreationQualityThreshold>1.5</EBSMapCreationQualityThreshold>",
                                                  hybridEdgeTrackerSection() + hybridSlamSection(), false);
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromMemory(again.data(), int(again.size()), true));
    ASSERT_TRUE(h->sensor->readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]",
                                             Path::fromUTF8(files.dir.path.c_str())));
    EXPECT_TRUE(h->sensor->ebsMapCreationQualityThreshold.isSet);
    EXPECT_FLOAT_EQ(h->sensor->ebsMapCreationQualityThreshold.value, 0.7f);
}

TEST_F(HybridConfig, DerivedThresholdsWithoutSettings)
{
    auto h = read("");
    ASSERT_TRUE(h->configured);
    const float qa = h->sensor->getEdgeTracker()->getMinQualityInit();
    const float qb = h->sensor->getEdgeTracker()->getMinQualityTrack();
    // An exponent below 1 raises a quality between 0 and 1, and one above 1 lowers it. With
    // qualities 0.6 and 0.5, creating a map would need 0.6^0.9, about 0.63, while verification
    // would accept 0.5^1.25, about 0.42. The cap at 1 matters when a quality is above 1.
    EXPECT_NEAR(h->sensor->mapCreationQualityThreshold(), std::min(std::pow(std::max(qa, qb), 0.9f), 1.f), 1e-6f);
    EXPECT_NEAR(h->sensor->verificationQualityThreshold(), std::pow(std::min(qa, qb), 1.25f), 1e-6f);
}

TEST_F(HybridConfig, GravityOffsetDegrees)
{
    // The angle is stored as its cosine: 30 degrees becomes 0.866 and 60 becomes 0.5. The -1 rows
    // stand for angles that do not switch the test on: 0, negative ones, and 90 or more.
    struct Case {
        const char* text;
        float cosine;  // NaN: the test stays off
    } cases[] = {{"30", 0.866025f}, {"60", 0.5f}, {"90", -1.f}, {"120", -1.f}, {"-5", -1.f}, {"0", -1.f}};
    for (const Case& c : cases) {
        auto h = read(std::string("<MaxGravityOffsetInDegreesForEBSPose>") + c.text +
                      "</MaxGravityOffsetInDegreesForEBSPose>");
        ASSERT_TRUE(h->configured);
        // A positive expectation is compared as a number. For the other rows it is enough that the
        // stored value is not above zero; a NaN would fail EXPECT_LE, since comparisons with NaN
        // are false.
        if (c.cosine > 0.f)
            EXPECT_NEAR(h->sensor->maxGravityOffsetCosine, c.cosine, 1e-6f) << c.text;
        else
            EXPECT_LE(h->sensor->maxGravityOffsetCosine, 0.f) << c.text;
    }
}

TEST_F(HybridConfig, NumDesiredInitialFeaturesReachesEdgeTracker)
{
    // Zero and negative counts end up at 128, the same as leaving the element out.
    struct Case {
        const char* element;
        int expected;
    } cases[] = {{nullptr, 128}, {"0", 128}, {"-4", 128}, {"50", 50}};
    for (const Case& c : cases) {
        auto h = read(c.element ? std::string("<NumDesiredInitialFeatures>") + c.element + "</NumDesiredInitialFeatures>"
                                : std::string());
        ASSERT_TRUE(h->configured);
        EXPECT_EQ(h->sensor->numDesiredInitialFeatures, c.expected);
        // The count is checked in the edge tracker as well, because it has to be passed on and not
        // just stored in the hybrid sensor.
        EXPECT_EQ(h->sensor->getEdgeTracker()->numDesiredFeaturesInMap, c.expected);
    }
}

TEST_F(HybridConfig, OtherSettingsAndTheirRejections)
{
    // Usable and unusable values are mixed on purpose: a rejected element must neither fail the
    // configuration nor disturb its neighbours.
    auto h = read("<Mode>EDGE_ONLY</Mode><PreferredResult>Feature</PreferredResult><DrawFeatures>1</DrawFeatures>"
                  "<LostLocalTrackingRestartThreshold>-3</LostLocalTrackingRestartThreshold>"
                  "<ReprojectionErrorThreshold>0</ReprojectionErrorThreshold>"
                  "<EBSRequiredModelVisibilityRatio>0.3</EBSRequiredModelVisibilityRatio>"
                  "<EBSMapCreationRequiredModelVisibilityRatio>1.2</EBSMapCreationRequiredModelVisibilityRatio>"
                  "<EnableAutoInitAfterFirstSnap>TRUE</EnableAutoInitAfterFirstSnap>"
                  "<ForceGravityAlignmentOfAllPoses>1</ForceGravityAlignmentOfAllPoses>");
    ASSERT_TRUE(h->configured);
    ParallelEdgeAndFeatureTrackingSensor& s = *h->sensor;
    EXPECT_EQ(s.mode, EM_EDGE_ONLY);
    EXPECT_EQ(s.preferredResult, EPTR_FEATURE);
    EXPECT_TRUE(s.drawFeatures);
    // The drawing flag has to reach the feature tracker wrapper too.
    EXPECT_TRUE(s.getFeatureTracker()->getDrawFeatures());
    // -3 is refused and leaves 80. Zero is a legal threshold, as the second configuration below
    // shows.
    EXPECT_EQ(s.lostLocalTrackingRestartThreshold, 80);
    // Zero is refused here, unlike for the restart threshold, and 10 remains.
    EXPECT_FLOAT_EQ(s.reprojectionErrorThreshold, 10.f);
    EXPECT_FLOAT_EQ(s.ebsRequiredModelVisibilityRatio, 0.3f);
    // A ratio of 1.2 lies above 1 and leaves 0.5, while 0.3 for the other ratio is taken.
    EXPECT_FLOAT_EQ(s.ebsMapCreationRequiredModelVisibilityRatio, 0.5f);
    // This switch is case-sensitive: "TRUE" leaves it off, "true" in the second configuration
    // turns it on.
    EXPECT_FALSE(s.enableAutoInitAfterFirstSnap);
    EXPECT_TRUE(s.forceGravityAlignmentOfAllPoses);

    auto g = read("<Mode>sideways</Mode><PreferredResult>best</PreferredResult>"
                  "<EnableAutoInitAfterFirstSnap>true</EnableAutoInitAfterFirstSnap>"
                  "<LostLocalTrackingRestartThreshold>0</LostLocalTrackingRestartThreshold>");
    ASSERT_TRUE(g->configured);
    // Unknown words for the mode and the preferred result do not fail the reading; they give
    // hybrid and edge.
    EXPECT_EQ(g->sensor->mode, EM_HYBRID);
    EXPECT_EQ(g->sensor->preferredResult, EPTR_EDGE);
    EXPECT_TRUE(g->sensor->enableAutoInitAfterFirstSnap);
    EXPECT_EQ(g->sensor->lostLocalTrackingRestartThreshold, 0);
}

TEST_F(HybridConfig, FailingEdgeTrackerFailsTheConfiguration)
{
    // The edge section names a file that is not in the folder.
    auto h = read("", hybridEdgeTrackerSection(std::string(), "missing.txt"));
    // Checked apart from configured, so that the failure is known to come from reading the
    // sensor's sections and not from malformed XML.
    ASSERT_TRUE(h->loaded);
    EXPECT_FALSE(h->configured);
    // The feature tracker was made before the edge tracker failed.
    EXPECT_NE(h->sensor->getFeatureTracker(), nullptr);
    // The failed edge tracker stays reachable, so a non-null pointer does not mean that the
    // configuration succeeded.
    EXPECT_NE(h->sensor->getEdgeTracker(), nullptr);
}

// --- Export ------------------------------------------------------------------

std::string defaultEdgeBlock()
{
    // Default parameters give the middle part of the golden export, which sits between the fixed
    // head and tail.
    std::ostringstream out;
    writeEdgeBlock(out, 6, EdgeBasedTrackingParameters(), nullptr);
    return out.str();
}

// The line of the text that holds the tag, with its tabs and line end.
std::string lineWith(const std::string& text, const std::string& tag)
{
    // The first match counts, even inside an XML comment, which is how the commented-out threshold
    // line is found further down.
    const size_t at = text.find(tag);
    if (at == std::string::npos) return std::string();
    // For a tag on the first line rfind returns npos, and adding 1 wraps to 0, the start of the
    // text. Example: in "a\n\t<X>1</X>\n" the tag is at 3, the start at 2 and the line end at 11,
    // so ten characters are returned, tab and line end included.
    const size_t start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start + 1);
}

TEST_F(HybridConfig, ExportBeforeAnyConfigurationIsTheGolden)
{
    ParallelEdgeAndFeatureTrackingSensor sensor;
    const std::string text = sensor.exportConfig();
    EXPECT_EQ(text, std::string(HYBRID_EXPORT_HEAD) + defaultEdgeBlock() + HYBRID_EXPORT_TAIL);
    // The command and the method must return the same text.
    EXPECT_EQ(sensor.sensorCommand("exportConfig", ""), text);
}

TEST_F(HybridConfig, ExportOfAConfiguredSensor)
{
    // The values differ from the defaults where possible, so that an export that ignored the
    // configuration would show.
    auto h = read("<Execution>0</Execution><Mode>initialize_once</Mode><PreferredResult>edge_if_good</PreferredResult>"
                  "<EBSMapCreationQualityThreshold>0.7</EBSMapCreationQualityThreshold>"
                  "<NumDesiredInitialFeatures>64</NumDesiredInitialFeatures>"
                  "<MaxGravityOffsetInDegreesForEBSPose>30</MaxGravityOffsetInDegreesForEBSPose>",
                  hybridEdgeTrackerSection(),
                  hybridSlamSection("<Learning enabled=\"false\"><MinNumberOfObservations>5</MinNumberOfObservations>"
                                    "<SimilarityThreshold>0.8</SimilarityThreshold></Learning>"));
    ASSERT_TRUE(h->configured);
    const std::string text = h->sensor->exportConfig();
    // The input was "0"; the export writes the word instead.
    EXPECT_EQ(lineWith(text, "<Execution>"), "\t\t\t\t\t<Execution>sequential</Execution>\n");
    // The blank before the line end belongs to the exact format of the Mode and PreferredResult
    // lines.
    EXPECT_EQ(lineWith(text, "<Mode>"), "\t\t\t\t\t<Mode>initialize_once</Mode> \n");
    EXPECT_EQ(lineWith(text, "<PreferredResult>"), "\t\t\t\t\t<PreferredResult>edge_if_good</PreferredResult> \n");
    EXPECT_EQ(lineWith(text, "<EBSMapCreationQualityThreshold>"),
              "\t\t\t\t\t<EBSMapCreationQualityThreshold>0.7</EBSMapCreationQualityThreshold>\n");
    // A threshold that was never set is still written, but commented out with the value 0, so
    // reading the export again does not set it.
    EXPECT_EQ(lineWith(text, "<EBSVerificationQualityThreshold>"),
              "\t\t\t\t\t<!--<EBSVerificationQualityThreshold>0</EBSVerificationQualityThreshold>-->\n");
    EXPECT_EQ(lineWith(text, "<NumDesiredInitialFeatures>"),
              "\t\t\t\t\t<NumDesiredInitialFeatures>64</NumDesiredInitialFeatures>\n");
    // The edge tracker's own settings.
    EXPECT_EQ(lineWith(text, "<LineModel>"), "\t\t\t\t\t\t\t<LineModel>box.txt</LineModel>\n");
    EXPECT_EQ(lineWith(text, "<TriangleMesh>"), "\t\t\t\t\t\t<TriangleMesh>box.obj</TriangleMesh>\n");
    // The SLAM values read from the configuration, the fuser's from the first connection.
    EXPECT_EQ(lineWith(text, "<Learning "), "\t\t\t\t\t\t\t<Learning enabled=\"false\">\n");
    EXPECT_EQ(lineWith(text, "<MinNumberOfObservations>"),
              "\t\t\t\t\t\t\t\t<MinNumberOfObservations>5</MinNumberOfObservations>\n");
    EXPECT_EQ(lineWith(text, "<SimilarityThreshold>"), "\t\t\t\t\t\t\t\t<SimilarityThreshold>0.8</SimilarityThreshold>\n");
    EXPECT_EQ(lineWith(text, "<AlphaTranslation>"), "\t\t\t\t\t<AlphaTranslation>0.8</AlphaTranslation>\n");
    EXPECT_EQ(lineWith(text, "<KeepPoseForNumberOfFrames>"),
              "\t\t\t\t\t<KeepPoseForNumberOfFrames>3</KeepPoseForNumberOfFrames>\n");
    // Settings the export does not carry.
    EXPECT_EQ(text.find("FeatureTrackerType"), std::string::npos);
    // A prefix of the element name is enough here, since no form of it may appear.
    EXPECT_EQ(text.find("MaxGravityOffset"), std::string::npos);
    EXPECT_EQ(text.find("EnableAutoInit"), std::string::npos);
}

// The natural-feature tracker takes the sensor's SensorCOS as its targets,
// each with a feature map file; the first one receives the edge tracker's maps.
TEST_F(HybridConfig, NaturalFeatureTargetsComeFromTheSensorCos)
{
    // The map holds no features and must exist before any configuration that names it is read.
    ASSERT_TRUE(saveFeatureMap3D(FeatureMap3D(3, 0), createSimpleFileWriter(Path::fromUTF8(files.dir.file("map.raw").c_str()))));
    const std::string natural = "<FeatureTrackerType>natural</FeatureTrackerType>";
    const std::string rest = hybridEdgeTrackerSection();
    // No SensorCOS at all is accepted and gives no targets. Once SensorCOS are present, a map that
    // is not named or cannot be found fails the whole configuration. The accepted case gives two
    // targets from the same parameters.
    struct Case {
        const char* name;
        bool sensorCos;
        const char* cosParameters;
        bool configured;
        size_t targets;
    } cases[] = {{"no SensorCOS", false, "", true, 0},
                 {"a map each", true, "<Parameters><Map>map.raw</Map><MinMatches>8</MinMatches></Parameters>", true, 2},
                 {"no map", true, "", false, 0},
                 {"a missing map", true, "<Parameters><Map>none.raw</Map></Parameters>", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly because read() fixes the SensorCOS argument to false.
        ConfiguredHybridSensor h(hybridConfiguration(natural, rest, c.sensorCos, c.cosParameters), files.dir.path);
        ASSERT_TRUE(h.loaded);
        EXPECT_EQ(h.configured, c.configured);
        if (!c.configured) continue;
        ParallelEdgeAndFeatureTrackingSensor::FeatureTrackingSensor& wrapper = *h.sensor->getFeatureTracker();
        auto* inner = dynamic_cast<NaturalFeature3DSensor*>(wrapper.getInner());
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(inner->getTargets().size(), c.targets);
        // Without a target there is nothing to start from the edge tracker.
        EXPECT_EQ(wrapper.hasConfiguredTargets(), c.targets > 0);
        if (c.targets == 0) continue;
        EXPECT_EQ(inner->getTargets()[0]->cosId, 1u);
        EXPECT_EQ(inner->getCoordinateSystemName(1), "TrackingPose");
        EXPECT_EQ(inner->getTargets()[0]->minMatches, 8);
        // The edge tracker's map replaces the first target's features.
        FeatureMap3D edgeMap(3, 10);
        // add() returns an iterator, and end() would mean that nothing was added, so it is checked
        // before the feature is written through it.
        auto added = edgeMap.add();
        ASSERT_NE(added, edgeMap.end());
        added->second.x = 1.f;
        added->second.y = 2.f;
        added->second.z = 3.f;
        // The 1 matches the cosId of the first target, which is index 0 in the list.
        wrapper.setTargetFeatures(edgeMap, 1);
        EXPECT_EQ(inner->getTargets()[0]->navigationTracker->getFeatureContainer().size(), 1);
        // The second target keeps its empty map from the file.
        EXPECT_EQ(inner->getTargets()[1]->navigationTracker->getFeatureContainer().size(), 0);
    }
}

TEST_F(HybridConfig, NaturalFeatureExportWritesSlamDefaults)
{
    // The SLAM section carries values that differ from the defaults. With the natural tracker
    // chosen they must not show up in the export.
    auto h = read("<FeatureTrackerType>natural</FeatureTrackerType>", hybridEdgeTrackerSection(),
                  "<SLAM version=\"3\"><SensorCOS><SensorCosID>SLAM</SensorCosID><Parameters>"
                  "<Learning enabled=\"false\"><MinNumberOfObservations>5</MinNumberOfObservations></Learning>"
                  "</Parameters></SensorCOS></SLAM>");
    ASSERT_TRUE(h->configured);
    // The SLAM section as the defaults write it.
    auto slamSection = [](const std::string& t) {
        const size_t from = t.find("\t\t\t\t<!-- Parameters for SLAM feature tracking -->");
        const size_t to = t.find("\t\t\t\t</SLAM>\n", from);
        // Yields an empty string if either marker is absent; otherwise the text from the heading
        // up to, but without, the closing tag.
        return from == std::string::npos || to == std::string::npos ? std::string() : t.substr(from, to - from);
    };
    const std::string section = slamSection(h->sensor->exportConfig());
    // Needed because two empty sections would compare equal below and hide a marker that was not
    // found.
    EXPECT_FALSE(section.empty());
    EXPECT_EQ(section, slamSection(HYBRID_EXPORT_TAIL));
}

// --- Commands ----------------------------------------------------------------

TEST_F(HybridConfig, CommandReplies)
{
    // Starting from edge_only makes the fallback to hybrid visible in the table.
    auto h = read("<Mode>edge_only</Mode>");
    ASSERT_TRUE(h->configured);
    ParallelEdgeAndFeatureTrackingSensor& s = *h->sensor;
    // The rows run in order on one sensor, so a get row shows what the set rows before it did. A
    // refused setExecution changes nothing, but a refused setMode still switches to hybrid. The
    // commands disagree on texts: setExecution refuses "0" although the configuration accepts it,
    // and "OFF" is false for setParallelEdgeTrackingActive but true for drawFeatures.
    struct Case {
        const char* command;
        const char* value;
        const char* reply;
    } cases[] = {
        {"setExecution", "1", "illegal parameter"},
        {"getExecution", "", "parallel"},
        {"SETEXECUTION", "Sequential", "Done"},
        {"getExecution", "", "sequential"},
        {"setExecution", "0", "illegal parameter"},
        {"getExecution", "", "sequential"},
        {"getMode", "", "edge_only"},
        {"setMode", "sideways", "Invalid mode string"},
        {"getMode", "", "hybrid"},
        {"setMode", "Initialize_Once", "Done"},
        {"getMode", "", "initialize_once"},
        {"setPreferredResult", "best", "Invalid preferred result string"},
        {"getPreferredResult", "", "edge"},
        {"setPreferredResult", "FEATURE", "Done"},
        {"getPreferredResult", "", "feature"},
        {"setParallelEdgeTrackingActive", "OFF", "false"},
        {"setParallelEdgeTrackingActive", "no", "true"},
        {"setParallelEdgeTrackingActive", "0", "false"},
        {"setParallelFeatureTrackingActive", "False", "false"},
        {"setParallelFeatureTrackingActive", "", "true"},
        {"drawFeatures", "0", "Done"},
        {"isDrawingFeatures", "", "false"},
        {"drawFeatures", "OFF", "Done"},
        {"isDrawingFeatures", "", "true"},
        {"drawFeatures", "FALSE", "Done"},
        {"isDrawingFeatures", "", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.sensorCommand(c.command, c.value), c.reply) << c.command << " " << c.value;
}

TEST_F(HybridConfig, UnknownCommandsGoToBothTrackers)
{
    auto h = read("");
    ASSERT_TRUE(h->configured);
    ParallelEdgeAndFeatureTrackingSensor& s = *h->sensor;
    for (const char* command : {"getMinQuality", "noSuchCommand", "getNumFramesToHold"}) {
        // The trackers are asked directly first, and the sensor's reply must be the edge reply
        // followed by the SLAM reply, with no separator. This needs commands that answer the same
        // when asked twice.
        const std::string edge = s.getEdgeTracker()->sensorCommand(command, "");
        const std::string slam = s.getFeatureTracker()->getInner()->sensorCommand(command, "");
        EXPECT_EQ(s.sensorCommand(command, ""), edge + slam) << command;
    }
    // Without trackers the reply is empty.
    ParallelEdgeAndFeatureTrackingSensor bare;
    EXPECT_EQ(bare.sensorCommand("noSuchCommand", ""), "");
}

TEST_F(HybridConfig, ResetClearsTheFeatureStartAndTheDefaultPose)
{
    auto h = read("");
    ASSERT_TRUE(h->configured);
    ParallelEdgeAndFeatureTrackingSensor& s = *h->sensor;
    // The flags are set by hand, because no frame is processed here that could set them.
    s.featureTrackingInitialized = true;
    s.lastFeaturePoseValid = true;
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.f);
    s.getEdgeTracker()->setDefaultPose(pose);
    // The direct resets supply the expected reply. They reach the inner trackers alone, so the two
    // hybrid flags have to be cleared by the sensor's own reset below.
    const std::string edge = s.getEdgeTracker()->sensorCommand("reset", "");
    const std::string slam = s.getFeatureTracker()->getInner()->sensorCommand("reset", "");
    EXPECT_EQ(s.sensorCommand("reset", ""), edge + slam);
    EXPECT_FALSE(s.featureTrackingInitialized);
    EXPECT_FALSE(s.lastFeaturePoseValid);
    EXPECT_FALSE(s.getEdgeTracker()->hasDefaultPose);
}

TEST_F(HybridConfig, TextConversions)
{
    // Numbers outside the enumerations give the same fallback names as unknown texts do.
    EXPECT_EQ(hybridModeToString(7), "hybrid");
    EXPECT_EQ(preferredResultToString(-1), "edge");
    bool ok = true;
    // The trailing blank is not trimmed, so the text is unknown. Before each of the two checks ok
    // holds the opposite of the expected value, which proves that the function writes it on
    // failure and on success.
    EXPECT_EQ(stringToHybridMode("edge_only ", &ok), EM_HYBRID);
    EXPECT_FALSE(ok);
    EXPECT_EQ(stringToPreferredResult("Edge_If_Good", &ok), EPTR_EDGE_IF_GOOD);
    EXPECT_TRUE(ok);
    EXPECT_EQ(stringToFeatureTrackerType("Slam"), 21);
}

}  // namespace
