/*
 * Loads edge tracking configurations from XML snippets and checks what the sensor makes of them:
 * thresholds, search ranges, visibility tests, pose variation and model files. The fixture wraps
 * each snippet into a full configuration and loads it from a directory holding the box model.
 * Tests then read public members, the helper objects reached through getters, and messages
 * captured from stderr. Others build a bare sensor to pin its defaults and its handling of a
 * default pose, or send it a frame without a line model.
 */
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>

#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseRangeEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"
#include "Tracking/Framework/SensorFactory.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The box line model's bounding-box diagonal (100 x 60 x 40 mm).
const float BOX_DIAGONAL = std::sqrt(100.f * 100.f + 60.f * 60.f + 40.f * 40.f);

class EdgeSensorConfiguration : public testing::Test {
protected:
    // Only the reading of the document is checked here. Whether the sensor accepted its parameters
    // is left to the caller through the configured flag, because some tests expect it to be false.
    std::unique_ptr<ConfiguredEdgeSensor> load(const std::string& parameters) {
        std::unique_ptr<ConfiguredEdgeSensor> c(new ConfiguredEdgeSensor(edgeSensorConfiguration(parameters), files.dir.path));
        EXPECT_TRUE(c->loaded);
        return c;
    }
    // The first argument goes inside the EdgeAlignment element after the line model, the second
    // behind that element as its sibling.
    static std::string withLines(const std::string& alignment, const std::string& rest = "") {
        return "<EdgeAlignment><LineModel>box.txt</LineModel>" + alignment + "</EdgeAlignment>" + rest;
    }
    // The sensors returned by load() are locals of the test bodies and are gone before the fixture
    // and its files.
    EdgeBoxFiles files;
};

// All three names must lead to the same class. The cast confirms the concrete type, which the type
// number alone would not.
TEST_F(EdgeSensorConfiguration, FactoryCreatesTypeNineteenForItsNames) {
    for (const char* name : {"EdgeBasedTrackingSensor", "EdgeBasedTracking", "EdgeBasedInitializationSensorSource"}) {
        std::unique_ptr<ISensor> sensor(createSensor(name, ""));
        ASSERT_TRUE(sensor) << name;
        EXPECT_EQ(sensor->getSensorType(), 19) << name;
        EXPECT_NE(dynamic_cast<EdgeBasedTrackingSensor*>(sensor.get()), nullptr);
    }
}

TEST_F(EdgeSensorConfiguration, DefaultsOfANewSensor) {
    EdgeBasedTrackingSensor s(3);
    EXPECT_EQ(s.lostCount, 63);
    EXPECT_EQ(s.state, 0);
    EXPECT_FLOAT_EQ(s.minQualityInit, 0.56f);
    EXPECT_FLOAT_EQ(s.minQualityTrack, 0.45f);
    EXPECT_EQ(s.getRequiredSensors(), 7);
    EXPECT_FLOAT_EQ(s.getAcceptanceThreshold(), 490.f);
    EXPECT_EQ(s.getLineModel(), nullptr);
    EXPECT_FLOAT_EQ(s.fixedOffset[3], 1.f);
    EXPECT_FLOAT_EQ(s.searchRangeBoundsImageSizeInit->min, 0.05f);
    EXPECT_FLOAT_EQ(s.searchRangeBoundsPixelTrack->min, 5.f);
    // Only tracking has a default pixel bound. This pointer is null until the configuration gives
    // one, so it has to be checked before use.
    EXPECT_FALSE(s.searchRangeBoundsPixelInit);
}

TEST_F(EdgeSensorConfiguration, QualityThresholdsAndSearchRanges) {
    // The messages appear while the configuration is loaded, so capturing has to begin before
    // load().
    CaptureStderr();
    auto c = load(withLines("<ScoreRatioThreshold>0.3</ScoreRatioThreshold><MinQuality>0.7</MinQuality>"
                            "<SearchRange>100</SearchRange><SearchRangeRelative>0.2</SearchRangeRelative>",
                            "<EdgeTracking><MinQuality>1.5</MinQuality></EdgeTracking>"));
    const std::string log = GetCapturedStderr();
    ASSERT_TRUE(c->configured);
    EdgeBasedTrackingSensor& s = *c->sensor;
    // ScoreRatioThreshold and MinQuality are both given, and the 0.7 of MinQuality is the one that
    // counts.
    EXPECT_FLOAT_EQ(s.minQualityInit, 0.7f);
    EXPECT_FLOAT_EQ(s.getQualityEvaluator()->getThreshold(), 0.7f);
    // 1.5 lies outside the valid range and is ignored, so the default of 0.45 stays.
    EXPECT_FLOAT_EQ(s.minQualityTrack, 0.45f);
    EXPECT_NE(log.find("relative one is used"), std::string::npos) << log;
    // With both ranges given, the relative one decides: 0.2 * 123.288 = 24.66. The snapping object
    // must receive the same length, while the absolute 100 is merely remembered.
    EXPECT_NEAR(s.searchRangeInit, 0.2f * BOX_DIAGONAL, 1e-3f);
    EXPECT_NEAR(s.getSnapping()->getNormalLength(), 0.2f * BOX_DIAGONAL, 1e-3f);
    EXPECT_FLOAT_EQ(s.absoluteSearchRangeInit, 100.f);
    EXPECT_TRUE(s.absoluteSearchRangeGivenInit);
    // No tracking range: 0.05 of the diagonal.
    EXPECT_NEAR(s.searchRangeTrack, 0.05f * BOX_DIAGONAL, 1e-3f);
    EXPECT_EQ(s.sensorCommand("getSearchRangeRelative", ""), "0.2");
}

TEST_F(EdgeSensorConfiguration, SearchRangeBoundsFromTheAttributesGiven) {
    struct Case {
        const char* element;
        bool replaced;
        float min, max;
    };
    // One given attribute replaces the whole default range, and the side left out opens fully: 0
    // for a minimum, 1 for an image-size maximum and FLT_MAX for pixels. An element without
    // attributes keeps the default of 0.05 to 0.5.
    const Case cases[] = {{"<ImageSize max=\"0.4\"/>", true, 0.f, 0.4f},
                          {"<ImageSize/>", false, 0.05f, 0.5f},
                          {"<ImageSize min=\"0.1\"/>", true, 0.1f, 1.f},
                          {"<Pixel min=\"3\"/>", true, 3.f, FLT_MAX}};
    for (const Case& k : cases) {
        auto c = load(withLines(std::string("<SearchRangeBounds>") + k.element + "</SearchRangeBounds>"));
        ASSERT_TRUE(c->configured);
        const bool pixel = std::string(k.element).find("Pixel") != std::string::npos;
        const FloatRangePtr& bound =
            pixel ? c->sensor->searchRangeBoundsPixelInit : c->sensor->searchRangeBoundsImageSizeInit;
        // Fatal, because the pointer is dereferenced next and the pixel bound is null unless the
        // element created it.
        ASSERT_TRUE(bound) << k.element;
        EXPECT_FLOAT_EQ(bound->min, k.min) << k.element;
        EXPECT_FLOAT_EQ(bound->max, k.max) << k.element;
    }
}

TEST_F(EdgeSensorConfiguration, VisibilityTestRateAndEnabledTexts) {
    struct Case {
        const char* test;
        int stride;
        int method;
        bool warns;
    };
    // The stride is the reciprocal of the rate, so 0.1 gives 10, and a rate of 2 ends at 1. A rate
    // of 0 leaves the sample distance of 7 alone, and without either the stride is 4. For Enabled,
    // "true" turns the ray method into the fast one and "0" switches it off, while the unknown
    // "yes" warns and keeps the chosen method.
    const Case cases[] = {
        {"<TestRate>0.1</TestRate>", 10, EVTM_OFF, false},
        {"<TestRate>2</TestRate>", 1, EVTM_OFF, false},
        {"<RayFastSampleDistance>7</RayFastSampleDistance><TestRate>0</TestRate>", 7, EVTM_OFF, false},
        {"<Method>ray</Method><Enabled>yes</Enabled>", 4, EVTM_RAY, true},
        {"<Method>ray</Method><Enabled>true</Enabled>", 4, EVTM_RAY_FAST, false},
        {"<Method>ray</Method><Enabled>0</Enabled>", 4, EVTM_OFF, false},
    };
    for (const Case& k : cases) {
        CaptureStderr();
        auto c = load(std::string("<TriangleMesh>box.obj</TriangleMesh>") +
                      withLines(std::string("<VisibilityTest>") + k.test + "</VisibilityTest>"));
        const std::string log = GetCapturedStderr();
        ASSERT_TRUE(c->configured) << k.test;
        const GeometryBasedVisibilityTester& v = c->sensor->getSnapping()->getControlPointSampler().getVisibilityTester();
        EXPECT_EQ(v.getTestRate(), k.stride) << k.test;
        EXPECT_EQ(v.getMethod(), k.method) << k.test;
        // Compares two truth values, so a warning in a row that expects none fails as well.
        EXPECT_EQ(log.find("Unknown value 'yes'") != std::string::npos, k.warns) << log;
    }
}

TEST_F(EdgeSensorConfiguration, AutoInitCustomStepsAndPresets) {
    // Step counts the steps on each side of zero: 2 gives 2 * 2 + 1 = 5 values for Z, and 5 gives
    // 2 * 5 + 1 = 11 for the compass. Fast variation is turned off so that the pose variation
    // sampler is used.
    auto c = load(withLines("", "<AutoInit><Enabled>true</Enabled><FastVariation><Enabled>false</Enabled></FastVariation>"
                                "<Z><MaxMM>100</MaxMM><Step>2</Step></Z><Compass><MaxDeg>370</MaxDeg><Step>5</Step>"
                                "</Compass><MaxNumVariationIterations>0</MaxNumVariationIterations></AutoInit>"));
    ASSERT_TRUE(c->configured);
    EdgeBasedTrackingSensor& s = *c->sensor;
    EXPECT_EQ(s.variationPreset, EVT_CUSTOM);
    EXPECT_TRUE(s.usePoseVariation);
    ASSERT_TRUE(s.getPoseVariationSampler());
    // 5 z steps times 11 compass steps.
    PoseVariationSampler& sampler = *s.getPoseVariationSampler();
    // The loop is bounded at 1000 so that a sampler which never ends fails the count below instead
    // of hanging the test. The iteration maximum of 0 in the configuration must not cut the 55
    // variations short.
    int produced = 0;
    while (sampler.next() && produced < 1000) ++produced;
    EXPECT_EQ(produced, 55);

    // Enabling automatic initialisation without further elements also gives the custom preset, but
    // with fast variation in place of the pose variation sampler.
    auto fast = load(withLines("", "<AutoInit><Enabled>true</Enabled></AutoInit>"));
    EXPECT_EQ(fast->sensor->variationPreset, EVT_CUSTOM);
    EXPECT_TRUE(fast->sensor->useFastVariation);
    EXPECT_FALSE(fast->sensor->usePoseVariation);

    // Naming a preset is enough to turn fast variation on, even without an Enabled element. The
    // coordinate system is read from the sampler inside the pose range evaluator.
    auto indoor = load(withLines("", "<AutoInit><PresetType>Indoor</PresetType></AutoInit>"));
    EXPECT_EQ(indoor->sensor->variationPreset, EVT_INDOOR);
    EXPECT_TRUE(indoor->sensor->useFastVariation);
    EXPECT_EQ(indoor->sensor->getPoseRangeEvaluator()->getVariationSampler().getCoordinateSystem(),
              EVC_YR_WORLD_REST_CAMERA);
}

TEST_F(EdgeSensorConfiguration, SensorUsageAndLineModelFiles) {
    CaptureStderr();
    // Asking for all sensors is reduced to gravity with a message, and the configuration still
    // succeeds. The setter refuses the same value by returning false.
    auto all = load("<UseSensorsForPoseCreation>all</UseSensorsForPoseCreation>");
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(all->configured);
    EXPECT_EQ(all->sensor->sensorUsage, ESU_GRAVITY);
    EXPECT_NE(log.find("Disabling GPS and compass."), std::string::npos);
    EXPECT_FALSE(all->sensor->setSensorUsage(ESU_ALL));

    // OBJ in capitals is read with the OBJ line reader; other extensions fail.
    {
        // The inner block closes the stream, so the whole file is on disk before it is loaded.
        std::ofstream obj(files.dir.file("LINES.OBJ"));
        // Vertex numbers in OBJ start at 1. The two l records join vertices 1-2 and 2-3, which
        // gives the two segments expected below.
        obj << "v 0 0 0\nv 100 0 0\nv 100 60 0\nl 1 2\nl 2 3\n";
    }
    auto objLines = load("<EdgeAlignment><LineModel>LINES.OBJ</LineModel></EdgeAlignment>");
    EXPECT_TRUE(objLines->configured);
    EXPECT_EQ(objLines->sensor->getLineModel()->getSegmentCount(), 2);
    CaptureStderr();
    auto wrong = load("<EdgeAlignment><LineModel>box.lines</LineModel></EdgeAlignment>");
    log = GetCapturedStderr();
    EXPECT_FALSE(wrong->configured);
    EXPECT_NE(log.find("ERROR: Unable to load edge-model (line model)!"), std::string::npos);

    // loadAsOctree="FALSE": a plain triangle model.
    auto plain = load("<TriangleMesh loadAsOctree=\"FALSE\">box.obj</TriangleMesh>");
    ASSERT_TRUE(plain->sensor->surfaceModel);
    EXPECT_EQ(plain->sensor->surfaceModel->getType(), scene::TriangleModelType);
    // Without the attribute the mesh is loaded as an octree.
    auto octree = load("<TriangleMesh>box.obj</TriangleMesh>");
    EXPECT_EQ(octree->sensor->surfaceModel->getType(), scene::OctreeModelType);
    CaptureStderr();
    auto missing = load("<TriangleMesh>none.obj</TriangleMesh>");
    log = GetCapturedStderr();
    EXPECT_FALSE(missing->configured);
    EXPECT_NE(log.find("ERROR: Loading failed, could not open file"), std::string::npos);
}

TEST_F(EdgeSensorConfiguration, WithoutLineModelEveryFrameReportsTheFailure) {
    // Reading stops before EdgeBasedTracking without a line model: tracking
    // is switched on by command.
    auto c = load("<EdgeBasedTracking>1</EdgeBasedTracking>");
    // A missing line model does not fail the configuration; it leaves the snapping object null,
    // and the error appears only when frames arrive.
    ASSERT_TRUE(c->configured);
    EXPECT_EQ(c->sensor->getSnapping(), nullptr);
    EXPECT_FALSE(c->sensor->edgeTrackingActive);
    EXPECT_EQ(c->sensor->sensorCommand("setEdgeTrackingActive", "true"), "Done");
    EdgeBox box;
    float pose[16];
    edgeBoxPose(pose);
    PictureFrame frame(renderEdgeBox(box, pose, edgeBoxCamera()), 1.0);
    for (int i = 0; i < 2; ++i) {
        // Capturing starts anew for each frame, so the second pass shows that the message is
        // repeated and not limited to the first failure.
        CaptureStderr();
        c->sensor->processFrame(&frame.frame);
        const std::string log = GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: Sensor is not initialized. Tracking failed."), std::string::npos);
        EXPECT_EQ(c->sensor->state, 2);
    }
}

TEST_F(EdgeSensorConfiguration, DefaultPoseOnlyFourByFour) {
    EdgeBasedTrackingSensor s(3);
    CaptureStderr();
    // The call returns true for the 3x3 matrix too, so the return value does not tell whether the
    // pose was taken. The message and the hasDefaultPose flag do.
    EXPECT_TRUE(s.setDefaultPose(math::FMatrix(3, 3, 0.f)));
    EXPECT_NE(GetCapturedStderr().find("Only 4x4 matrices are allowed."), std::string::npos);
    EXPECT_FALSE(s.hasDefaultPose);
    math::FMatrix pose(4, 4, 0.f);
    // Ones on the diagonal of the zero matrix make the identity pose.
    pose.setDiagonal(1.f);
    EXPECT_TRUE(s.setDefaultPose(pose));
    EXPECT_TRUE(s.hasDefaultPose);
}

}  // namespace
