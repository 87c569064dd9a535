// The markerless 2D sensor: configuration rules and messages, the frame step
// (region of interest, candidate order, budgets) and the background
// preparation of reference features.

#include <gtest/gtest.h>

#include <memory>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Planar/Markerless2DSensor.h"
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

// XPath positions count from 1, so this is the first sensor of the document.
const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";

// One configured sensor with the document it was read from and what reading it returned and
// logged. The sensor is declared after the document and is therefore destroyed before it. Passing
// the same object to load again replaces the document but keeps the sensor, which the generation
// check relies on.
struct Loaded {
    std::unique_ptr<xml::IXml> xml;
    std::unique_ptr<Markerless2DSensor> sensor{new Markerless2DSensor()};
    bool result = false;
    std::string log;
};

// Wraps the parameters and patterns in a full document, parses it and lets the sensor read it,
// with the outcome left in l. It returns void because ASSERT_TRUE needs that; a failed assertion
// ends only this function, so callers check l.result themselves.
void load(Loaded& l, const std::string& sensorParameters, const std::string& cos)
{
    const std::string text = ts::planarDocument(ts::planarSensor(sensorParameters, cos));
    l.xml.reset(xml::createXml(true));
    ASSERT_TRUE(l.xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false));
    // The level is global to the process, so it is remembered here and put back below, or later
    // tests would run with this one. The parsing assertion comes earlier, so its early return
    // cannot leave the level changed.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    // Only one capture of stderr may be active at a time, and it must be ended by
    // GetCapturedStderr. It encloses the reading of the configuration alone, so parser output
    // never reaches l.log.
    CaptureStderr();
    l.result = l.sensor->readConfiguration(*l.xml, SENSOR_PATH, Path());
    l.log = GetCapturedStderr();
    setGlobalLogLevel(level);
}

// A quick pattern: plain features extracted at once, no background job.
std::string quickPattern(const std::string& name, uint32_t seed, const std::string& extra = "", int size = 96)
{
    static std::map<uint32_t, std::string> cache;
    const std::string key = std::to_string(seed) + "/" + std::to_string(size);
    (void)key;
    // With both switches off the features are there as soon as load returns, so tests need not
    // wait for a worker. The extra elements come last inside the pattern.
    return ts::planarCos(name, ts::embeddedReference(ts::makeSyntheticTexture(size, size, seed), "WidthMM=\"100\"") +
                                   "<InitializeAsynchronously>false</InitializeAsynchronously>"
                                   "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>" +
                                   extra);
}

// Builds P1 to Pn from seeds 101 onwards, so every pattern has its own texture and its name
// carries its coordinate system index, which starts at 1.
std::string patterns(int n)
{
    std::string cos;
    for (int i = 1; i <= n; ++i)
        cos += quickPattern("P" + std::to_string(i), 100 + i);
    return cos;
}

}  // namespace

TEST(Markerless2DSensor, FactoryCreatesTypeTwentyFive)
{
    for (const char* subtype : {"Fast", "PIC", ""}) {
        // The factory hands over ownership, so the pointer goes straight into a unique_ptr.
        std::unique_ptr<ISensor> s(createSensor("FeatureBasedSensorSource", subtype));
        // Stops the test on a wrong type or a null result, as the next lines use the pointer.
        ASSERT_NE(dynamic_cast<Markerless2DSensor*>(s.get()), nullptr) << subtype;
        EXPECT_EQ(s->getSensorType(), 25);
        EXPECT_EQ(s->getSensorTypeName(), "FeatureBasedSensorSource");
    }
}

// Checks the counts just outside the accepted range of 1 to 1000; the upper end itself is loaded
// in ThousandMappedPatternsLoad.
TEST(Markerless2DSensor, PatternCountLimits)
{
    const struct {
        int count;
        const char* log;
    } cases[] = {
        {0, "ERROR: \nError: Tracking data does not contain any pattern.\n\n"},
        {1001,
         "ERROR: \nError: More than 1000 pattern are not supported. Please reduce the amount of patterns in your "
         "configuration.\n\n"},
    };
    for (const auto& c : cases) {
        std::string cos;
        // Empty elements are enough: the log holds the count message alone, so the number is
        // refused before any pattern is examined.
        for (int i = 0; i < c.count; ++i)
            cos += "<SensorCOS/>";
        Loaded l;
        load(l, "", cos);
        EXPECT_FALSE(l.result);
        EXPECT_EQ(l.log, c.log);
    }
}

// A 40 x 40 pattern with an embedded planar feature map (type 3).
std::string mappedPattern(const std::string& name, uint32_t seed, int features)
{
    // The map is a packed byte string: three 32-bit header values, then for each feature two
    // 32-bit floats, 36 descriptor bytes and one final byte. That makes 45 bytes per feature, so
    // 12 features take 12 + 540 = 552 bytes before the base64 encoding.
    std::string map;
    // Appends the four bytes as they lie in memory, so the map is in the byte order of the
    // machine. The argument must point to a 4-byte value.
    auto put32 = [&map](const void* v) { map.append(static_cast<const char*>(v), 4); };
    const int32_t magic = 20222020, version = 2;
    put32(&magic);
    put32(&version);
    put32(&features);
    for (int i = 0; i < features; ++i) {
        // The remainder keeps both coordinates between 5 and 34, inside the 40 x 40 picture. For i
        // = 1 and seed 1, x = 5 + 8 = 13 and y = 5 + 12 = 17.
        const float x = 5.f + (i * 7 + seed) % 30, y = 5.f + (i * 11 + seed) % 30;
        put32(&x);
        put32(&y);
        for (int b = 0; b < 36; ++b)
            map.push_back(static_cast<char>((seed * 31 + i * 17 + b * 5) % 40));
        map.push_back(static_cast<char>(i % 2));
    }
    std::string b64;
    common::base64Encode(map, b64);
    // A picture of this size without a map is refused as too small in PatternParameters; with the
    // map it loads.
    return ts::planarCos(name, ts::embeddedReference(ts::makeSyntheticTexture(40, 40, seed), "WidthMM=\"40\"") +
                                   "<Map Type=\"base64Binary\">" + b64 + "</Map>");
}

TEST(Markerless2DSensor, ThousandMappedPatternsLoad)
{
    std::string cos;
    for (int i = 1; i <= 1000; ++i)
        cos += mappedPattern("M" + std::to_string(i), static_cast<uint32_t>(i), 12);
    Loaded l;
    load(l, "", cos);
    // A failure could log a line for many patterns, so only the first 400 characters are shown.
    ASSERT_TRUE(l.result) << l.log.substr(0, 400);
    EXPECT_EQ(l.log, "");
    EXPECT_EQ(l.sensor->getNumberOfCoordinateSystems(), 1000);
    ASSERT_NE(l.sensor->getClassifier(), nullptr);  // 20 patterns and more
    // Coordinate systems count from 1, so 1000 is the last one. Its 12 features are exactly those
    // written into the map, none extracted from the picture.
    EXPECT_EQ(l.sensor->getTracker(1000)->getReferenceFeatures()->size(), 12);
    // Features that come ready made leave nothing to prepare in the background.
    EXPECT_FALSE(l.sensor->usesAsynchronousInit());
}

// Each row gives the sensor parameters and the values expected after reading them. Bad values
// never make the configuration fail here: they are replaced or clamped, some with a message and
// some silently.
TEST(Markerless2DSensor, SensorParameters)
{
    const struct {
        const char* parameters;
        // The range includes its ends: -1 is taken as it is, while 1.5 falls back to the default
        // 0.7 with a warning.
        float similarity;
        // X, Y, width and height as fractions of the image. The region is cut to the image: X =
        // 0.8 with width 0.5 keeps a width of 0.2, and a negative X or width becomes 0. If
        // attributes are missing the whole image stays in use, with an error logged only when the
        // element contains text.
        float roi[4];
        // Small requests are raised: asking for 10 gives 50.
        int cameraFeatures;
        // An IterationsFast of 0 is silently replaced by the default 5.
        int iterations;
        const char* log;
    } cases[] = {
        {"", 0.7f, {0, 0, 1, 1}, 316, 5, ""},
        {"<SimilarityThreshold>1.5</SimilarityThreshold>", 0.7f, {0, 0, 1, 1}, 316, 5,
         "Warning: <SimilarityThreshold> parameter out of required range [-1.0,1.0]. SimilarityThreshold is set to "
         "the default value.\n"},
        {"<SimilarityThreshold>-1</SimilarityThreshold><IterationsFast>0</IterationsFast>", -1.f, {0, 0, 1, 1}, 316,
         5, ""},
        {"<IterationsFast>9</IterationsFast><NumberOfRequestedCameraImageFeatures>10"
         "</NumberOfRequestedCameraImageFeatures>",
         0.7f, {0, 0, 1, 1}, 50, 9, ""},
        {"<RegionOfInterest X=\"0.8\" Y=\"0.1\" Width=\"0.5\" Height=\"0.3\"/>", 0.7f, {0.8f, 0.1f, 0.2f, 0.3f}, 316,
         5, ""},
        {"<RegionOfInterest X=\"-1\" Y=\"0.5\" Width=\"-2\" Height=\"0.7\"/>", 0.7f, {0, 0.5f, 0, 0.5f}, 316, 5, ""},
        {"<RegionOfInterest X=\"0.3\"></RegionOfInterest>", 0.7f, {0, 0, 1, 1}, 316, 5, ""},
        {"<RegionOfInterest X=\"0.3\">roi</RegionOfInterest>", 0.7f, {0, 0, 1, 1}, 316, 5,
         "ERROR: Please set all attributes for parameter node <RegionOfInterest>\n"},
    };
    for (const auto& c : cases) {
        Loaded l;
        load(l, c.parameters, quickPattern("A", 1));
        SCOPED_TRACE(c.parameters);
        EXPECT_TRUE(l.result);
        EXPECT_EQ(l.log, c.log);
        EXPECT_FLOAT_EQ(l.sensor->getSimilarityThreshold(), c.similarity);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(l.sensor->getRegionOfInterest()[i], c.roi[i]);
        EXPECT_EQ(l.sensor->getNumberOfRequestedCameraImageFeatures(), c.cameraFeatures);
        EXPECT_EQ(l.sensor->getIterationsFast(), c.iterations);
        EXPECT_EQ(l.sensor->getRequiredSensors(), 0);
        EXPECT_EQ(l.sensor->getNumberOfCoordinateSystems(), 1);
        EXPECT_EQ(l.sensor->getCoordinateSystemName(1), "A");
    }
    // The camera request spreads geometrically over the four levels.
    const FeatureExtractor::LevelCounts counts = FeatureExtractor::distributeFeatureCount(316, 4, 1);
    // Each level gets two thirds of the one before. The exact shares 131.3, 87.5, 58.3 and 38.9
    // are cut to whole numbers, so the sum is 314 and not 316.
    EXPECT_EQ(counts, (FeatureExtractor::LevelCounts{{0, 131}, {1, 87}, {2, 58}, {3, 38}}));
    Loaded g;
    load(g, "<FeatureOrientationAssignment>gravity</FeatureOrientationAssignment>", quickPattern("A", 1));
    // Without gravity orientation the same call gives 0 in the cases above; asking for it makes
    // the sensor depend on further input.
    EXPECT_EQ(g.sensor->getRequiredSensors(), 2);
}

// Separates what only produces a message from what stops the configuration. A threshold out of
// range and a mismatched aspect ratio still load; an unreadable picture or one that is too small
// fails, and the log then ends with the pattern that caused it.
TEST(Markerless2DSensor, PatternParameters)
{
    const ts::PlanarSequence seq;
    // 96 x 72 is 4:3, whereas the row below that uses it declares 200 x 100, which is 2:1, to
    // provoke the aspect ratio message.
    const graphics::Image wide = ts::makeSyntheticTexture(96, 72, 3);
    const struct {
        std::string cos;
        bool result;
        const char* log;
    } cases[] = {
        {quickPattern("A", 1, "<SimilarityThreshold>1.5</SimilarityThreshold>"), true,
         "Warning: <SimilarityThreshold> parameter out of required range [-1.0,1.0]. SimilarityThreshold is set to "
         "the default value.\n"},
        {ts::planarCos("A", ts::embeddedReference(wide, "WidthMM=\"200\" HeightMM=\"100\"") +
                                "<InitializeAsynchronously>false</InitializeAsynchronously>"
                                "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>"),
         true,
         "ERROR: Dimension of the template image has been determined as 200.000000 x 100.000000, while the pixel "
         "dimension is 96 x 72. The aspect ratios differ too much for the tracker to work correctly. \n"},
        {ts::planarCos("A", "<ReferenceImage>missing.png</ReferenceImage>"), false,
         "ERROR: Could not read image 'missing.png' ('missing.png')\nERROR: Error Markerless2DSensor: Reference "
         "image not found!\nERROR: Problem in XML detected: coordinate system 1 (name: 1) causes interruption of "
         "initialization\n"},
        {ts::planarCos("A", ts::embeddedReference(ts::makeSyntheticTexture(40, 40, 4), "")), false,
         "ERROR: The pattern size is too small.\nERROR: Configuration does not contain the required information to configure a tracker.\nERROR: Problem in "
         "XML detected: coordinate system 1 (name: 1) causes interruption of initialization\n"},
        {ts::planarCos("A", ts::embeddedReference(ts::makeSyntheticTexture(50, 50, 4), "") +
                                "<TrackingDiameter Fine=\"64\"/>"),
         false,
         "ERROR: The pattern size is too small.\nERROR: Configuration does not contain the required information to "
         "configure a tracker.\nERROR: Problem in XML detected: coordinate system 1 (name: 1) causes interruption "
         "of initialization\n"},
    };
    for (const auto& c : cases) {
        Loaded l;
        load(l, "", c.cos);
        EXPECT_EQ(l.result, c.result);
        // The whole log is compared, so the order of the messages counts as well as their wording.
        EXPECT_EQ(l.log, c.log);
    }
}

// By default the classifier appears from 20 patterns on, hence the rows with 19 and 20. The force
// element overrides the count in both directions, and its value may be written in capitals.
TEST(Markerless2DSensor, ClassifierDecision)
{
    const struct {
        int patterns;
        const char* force;
        bool classifier;
    } cases[] = {{19, "", false}, {20, "", true}, {20, "<ForceClassificationForDetection>false"
                                                      "</ForceClassificationForDetection>",
                                                  false},
                 {1, "<ForceClassificationForDetection>TRUE</ForceClassificationForDetection>", true}};
    for (const auto& c : cases) {
        Loaded l;
        load(l, c.force, patterns(c.patterns));
        ASSERT_TRUE(l.result) << l.log;
        EXPECT_EQ(l.sensor->getClassifier() != nullptr, c.classifier) << c.patterns << c.force;
        if (c.classifier) {
            // One class per pattern.
            EXPECT_EQ(l.sensor->getClassifier()->getObjectNames().size(), static_cast<size_t>(c.patterns));
            // Learning has finished by the time readConfiguration returns, so the classifier is
            // ready for the first frame.
            EXPECT_FALSE(l.sensor->getClassifier()->isLearning());
        }
    }
}

// Data that cannot be used costs a warning, not the configuration. Both spellings of the type
// attribute must lead to the same result.
TEST(Markerless2DSensor, UnusableClassificationDataIsLearnedOnline)
{
    for (const char* data : {"<ClassificationData Type=\"base64Binary\">AAAA</ClassificationData>",
                             "<ClassificationData Type=\"Base64Binary\">AAAA</ClassificationData>"}) {
        Loaded l;
        // Two patterns are far below the count of 20, so the classifier asserted further down
        // exists because of the data element.
        load(l, data, patterns(2));
        EXPECT_TRUE(l.result);
        EXPECT_EQ(l.log,
                  "Warning: The classifier data could not be loaded from the specified file. It is therefore "
                  "generated online.\n");
        ASSERT_NE(l.sensor->getClassifier(), nullptr);
        // getClassifier returns a pointer to const, while hasPrecomputedData is not a const
        // method.
        EXPECT_FALSE(const_cast<LearningModeDetector*>(l.sensor->getClassifier())->hasPrecomputedData());
        EXPECT_EQ(l.sensor->getDescriptorType(), 3);
        EXPECT_EQ(l.sensor->getClassifier()->getClassFeatureCounts().size(), 2u);
        EXPECT_GT(l.sensor->getClassifier()->getClassFeatureCounts().at(1), 0);
    }
}

TEST(Markerless2DSensor, RegionOfInterestFiltersFeaturesAndPoses)
{
    ts::PlanarSequenceOptions o;
    o.seed = 41;
    const ts::PlanarSequence seq(o);
    const std::string cos = ts::planarCos(
        "Target", ts::embeddedReference(seq.reference(), "WidthMM=\"200\" HeightMM=\"150\"") +
                      "<InitializeAsynchronously>false</InitializeAsynchronously>"
                      "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>");
    // The target's origin projects near the image centre in frame 0.
    const struct {
        const char* roi;
        bool found;
        // The region in whole pixels of the 640 x 480 frame: 0.25 * 640 = 160, 0.3 * 480 = 144 and
        // 0.8 * 480 = 384.
        int pixels[4];
    } cases[] = {
        {"", true, {0, 0, 640, 480}},
        {"<RegionOfInterest X=\"0.25\" Y=\"0.25\" Width=\"0.5\" Height=\"0.5\"/>", true, {160, 120, 320, 240}},
        {"<RegionOfInterest X=\"0.0\" Y=\"0.0\" Width=\"0.3\" Height=\"0.3\"/>", false, {0, 0, 192, 144}},
        // Restricted in one direction only: that direction is still checked.
        {"<RegionOfInterest X=\"0\" Y=\"0\" Width=\"1\" Height=\"0.3\"/>", false, {0, 0, 640, 144}},
        {"<RegionOfInterest X=\"0\" Y=\"0.2\" Width=\"1\" Height=\"0.8\"/>", true, {0, 96, 640, 384}},
    };
    for (const auto& c : cases) {
        Loaded l;
        load(l, c.roi, cos);
        ASSERT_TRUE(l.result) << l.log;
        // The camera is set before the first frame, as a pose depends on it.
        l.sensor->setCamera(seq.camera());
        ts::PictureFrame f(seq.render(0), 1.0);
        l.sensor->processFrame(&f.frame);
        int32_t px[4];
        l.sensor->getRegionOfInterestPixels(px);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(px[i], c.pixels[i]) << c.roi;
        // Features may lie on the far edge as well, so both ends are compared inclusively.
        for (const Feature2D& feature : l.sensor->getCameraFeatures()) {
            EXPECT_GE(feature.x, px[0]);
            EXPECT_LE(feature.x, px[0] + px[2]);
            EXPECT_GE(feature.y, px[1]);
            EXPECT_LE(feature.y, px[1] + px[3]);
        }
        math::FMatrix pose;
        // With its origin near (320, 240) the target is lost when the region ends at row 144, even
        // if all columns are allowed.
        EXPECT_EQ(l.sensor->getPose(1, pose), c.found) << c.roi;
        EXPECT_EQ(l.sensor->isTracked(1), c.found);
    }
}

TEST(Markerless2DSensor, CandidatesByFewestFailures)
{
    Loaded l;
    load(l, "<MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame>", patterns(3));
    ASSERT_TRUE(l.result) << l.log;
    // Reading the configuration does not supply the camera used here, so each test that processes
    // frames sets one.
    l.sensor->setCamera(ts::PlanarSequence().camera());
    graphics::Image blank(640, 480, common::ECF_GRAY8);
    // A single grey level offers nothing to detect, so an attempt can only fail.
    blank.fill(90);
    // Every attempt fails: two per frame, fewest failures first, ties by index.
    const int expected[][3] = {{1, 1, 0}, {2, 1, 1}, {2, 2, 2}, {3, 3, 2}, {4, 3, 3},
                               {4, 4, 4}, {5, 5, 4}, {6, 5, 5}, {0, 1, 1}};
    // Traced from the start: frame 0 tries 1 and 2, as all counts are equal. Frame 1 takes 3 with
    // its 0 failures, then 1 on the tie, which gives {2, 1, 1}. Frame 2 tries 2 and 3 and evens
    // the counts at 2.
    for (int k = 0; k < 9; ++k) {
        ts::PictureFrame f(blank, 1.0 + k);
        l.sensor->processFrame(&f.frame);
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(l.sensor->getDetectionFailures(c), expected[k][c - 1]) << k << " " << c;
    }
    // At {6, 5, 5} every pattern had failed 5 times: the counters restarted,
    // while that frame still tried by the old counts (2 and 3). Now by the new.
    ts::PictureFrame f(blank, 20.0);
    l.sensor->processFrame(&f.frame);
    // The counts stood at {0, 1, 1}, so pattern 1 goes first and the tie between 2 and 3 is won by
    // 2; pattern 3 keeps its 1.
    EXPECT_EQ(l.sensor->getDetectionFailures(1), 1);
    EXPECT_EQ(l.sensor->getDetectionFailures(2), 2);
    EXPECT_EQ(l.sensor->getDetectionFailures(3), 1);

    // A budget of 0 means no attempts at all and not an unlimited number, so the failure counter
    // never moves.
    Loaded none;
    load(none, "<MaxObjectsToDetectPerFrame>0</MaxObjectsToDetectPerFrame>", patterns(1));
    none.sensor->setCamera(ts::PlanarSequence().camera());
    ts::PictureFrame g(blank, 1.0);
    none.sensor->processFrame(&g.frame);
    EXPECT_EQ(none.sensor->getDetectionFailures(1), 0);
}

TEST(Markerless2DSensor, TrackingSkipsExtractionAndFramesWithoutImages)
{
    const ts::PlanarSequence seq;
    Loaded l;
    load(l, "", ts::planarCos("T", ts::embeddedReference(seq.reference(), "WidthMM=\"200\" HeightMM=\"150\"") +
                                       "<InitializeAsynchronously>false</InitializeAsynchronously>"
                                       "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>"));
    ASSERT_TRUE(l.result) << l.log;
    l.sensor->setCamera(seq.camera());
    {
        ts::PictureFrame f(seq.render(0), 1.0);
        l.sensor->processFrame(&f.frame);
    }
    ASSERT_TRUE(l.sensor->isTracked(1));
    // The first frame has no pose to continue from, so features had to be extracted once.
    EXPECT_EQ(l.sensor->getCameraExtractions(), 1);
    {
        ts::PictureFrame f(seq.render(1), 2.0);
        l.sensor->processFrame(&f.frame);
    }
    EXPECT_TRUE(l.sensor->isTracked(1));
    // The only pattern was followed from its last pose, so the counter stands still.
    EXPECT_EQ(l.sensor->getCameraExtractions(), 1);
    // No image: nothing changes, not even the poses.
    Frame empty;
    l.sensor->processFrame(&empty);
    math::FMatrix pose;
    EXPECT_TRUE(l.sensor->getPose(1, pose));
    // Qualities use the same index as coordinate systems, starting at 1. The value from the last
    // real frame is still there.
    EXPECT_GT((*l.sensor->getQualities())[1], 0.7f);
}

TEST(Markerless2DSensor, BackgroundPreparationReplacesPlainFeatures)
{
    const ts::PlanarSequence seq;
    const std::string ref = ts::embeddedReference(seq.reference(), "WidthMM=\"200\" HeightMM=\"150\"");
    // Optimised in the background, plain features at once.
    Loaded l;
    load(l, "", ts::planarCos("T", ref));
    ASSERT_TRUE(l.result) << l.log;
    EXPECT_TRUE(l.sensor->usesAsynchronousInit());
    // A copy, because the container's contents are expected to be replaced once the worker's
    // result is installed.
    const std::vector<Feature2D> plain = l.sensor->getTracker(1)->getReferenceFeatures()->features;
    EXPECT_GT(plain.size(), 50u);
    // The installed features are read only after both this wait and a processed frame: the wait
    // makes sure that the job has ended, and the frame step takes over its result.
    l.sensor->waitForInitJobs();
    l.sensor->setCamera(seq.camera());
    ts::PictureFrame f(seq.render(0), 1.0);
    l.sensor->processFrame(&f.frame);
    const FeatureContainer<Feature2D>* installed = l.sensor->getTracker(1)->getReferenceFeatures();
    EXPECT_GT(installed->size(), 20);
    // A different count settles the matter at once, and the loop is then skipped, so plain is
    // never indexed past its end. With equal counts the positions are compared up to the first
    // difference.
    bool same = installed->size() == static_cast<int>(plain.size());
    for (int i = 0; same && i < installed->size(); ++i)
        same = (*installed)[i].x == plain[static_cast<size_t>(i)].x && (*installed)[i].y == plain[static_cast<size_t>(i)].y;
    EXPECT_FALSE(same);
    // The new selection must also be good enough to find the target in the very frame that
    // installed it.
    EXPECT_TRUE(l.sensor->isTracked(1));

    // Without optimisation nothing is there until the worker delivers.
    Loaded late;
    load(late, "", ts::planarCos("T", ref + "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>"));
    ASSERT_TRUE(late.result);
    late.sensor->waitForInitJobs();
    ts::PictureFrame g(seq.render(0), 1.0);
    late.sensor->setCamera(seq.camera());
    late.sensor->processFrame(&g.frame);
    EXPECT_GT(late.sensor->getTracker(1)->getReferenceFeatures()->size(), 50);

    // Reconfiguring raises the generation, so older results are dropped; the
    // unload joins a worker still busy with an optimised selection.
    Loaded again;
    load(again, "", ts::planarCos("T", ref));
    // Read before the second load, which configures the same sensor object again; a new sensor
    // would have nothing to compare with.
    const int before = again.sensor->getGeneration(1);
    load(again, "", ts::planarCos("T", ref));
    EXPECT_EQ(again.sensor->getGeneration(1), before + 1);
}

// Jobs queued while the worker may be ending are all delivered.
TEST(Markerless2DSensor, JobsQueuedAsTheWorkerEndsAreNotLost)
{
    Loaded l;
    // Only the optimisation is switched off. Asynchronous preparation stays on by default, which
    // the assertion below confirms.
    const std::string background = "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>";
    load(l, "",
         ts::planarCos("A", ts::embeddedReference(ts::makeSyntheticTexture(96, 96, 1), "") + background) +
             ts::planarCos("B", ts::embeddedReference(ts::makeSyntheticTexture(96, 96, 2), "") + background));
    ASSERT_TRUE(l.result);
    ASSERT_TRUE(l.sensor->usesAsynchronousInit());
    // The two sizes tell the results apart: features of the 160 x 160 picture may lie at 64 or
    // beyond, those of the 64 x 64 picture cannot.
    const graphics::Image big = ts::makeSyntheticTexture(160, 160, 6);
    const graphics::Image small = ts::makeSyntheticTexture(64, 64, 5);
    // The last job of each pattern comes from the small picture; earlier ones
    // may still be running or finishing when it is queued.
    for (int round = 0; round < 40; ++round) {
        // Rounds 38 and 39 are the last jobs of patterns 1 and 2, since 38 % 2 = 0 and 39 % 2 = 1.
        const bool last = round >= 38;
        ASSERT_TRUE(l.sensor->addInitDetectionJob(1 + round % 2, last ? small : big, 60, false));
        // Rounds 0, 7, 14, 21, 28 and 35 drain the queue, so that the next job arrives when the
        // worker has just run out of work. The other rounds queue without a pause.
        if (round % 7 == 0)
            l.sensor->waitForInitJobs();
    }
    l.sensor->waitForInitJobs();
    ts::PictureFrame f(small, 1.0);
    l.sensor->setCamera(ts::PlanarSequence().camera());
    // Brings the finished results into the trackers before they are inspected.
    l.sensor->processFrame(&f.frame);
    for (int c = 1; c <= 2; ++c) {
        const FeatureContainer<Feature2D>* installed = l.sensor->getTracker(c)->getReferenceFeatures();
        // Without this check an empty container would pass the loop below unnoticed.
        EXPECT_GT(installed->size(), 10);
        for (const Feature2D& feature : *installed) {
            // A coordinate of 64 or more would show that an earlier job, or the 96 x 96 picture of
            // the configuration, had the last word.
            EXPECT_LT(feature.x, 64.f);
            EXPECT_LT(feature.y, 64.f);
        }
    }
}
