/*
 * Runs the robust planar sensor on a synthetic sequence and on blank pictures, once through the
 * tracking manager and otherwise directly. Targets are written as XML, read into a sensor that is
 * then given the sequence's camera, and fed frames with rising timestamps; the tests then look at
 * poses, errors, targets and feature maps. Each test makes its own sequence and sensors, so they
 * share no state and can run in any order. Within a test the order of frames matters, because
 * tracking and the turn of the targets carry over from one frame to the next.
 */
#include "Tracking/Planar/Robust2DSensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "Common/Files/FileSystem.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/PlanarSequence.h"

namespace trelvo {
namespace tracking {
namespace {

namespace ts = trelvo::testsupport;

// Describes one target whose picture and size both come from the sequence, so pose errors are
// measured in matching units. The extra XML follows the reference inside the same target, which
// lets a test change settings for one target and leave the others at their defaults.
std::string referenceCos(const ts::PlanarSequence& seq, const std::string& name, const std::string& extra = "")
{
    return ts::planarCos(name, ts::embeddedReference(seq.reference(),
                                                     "WidthMM=\"" + std::to_string(seq.options().targetWidth) +
                                                         "\" HeightMM=\"" +
                                                         std::to_string(seq.options().targetHeight) + "\"") +
                                   extra);
}

// The parameters apply to the whole sensor, while coses is the text of any number of targets
// joined together, or empty for none. Null means that the XML did not parse or that the
// configuration was refused; one test below expects exactly that.
std::unique_ptr<Robust2DSensor> configured(const std::string& parameters, const std::string& coses,
                                           const MobileCamera& camera)
{
    std::unique_ptr<Robust2DSensor> sensor(new Robust2DSensor());
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    const std::string text = ts::planarSensor(parameters, coses, "Robust");
    if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true) ||
        !sensor->readConfiguration(*xml, "/Sensor", Path()))
        return nullptr;
    sensor->setCamera(camera);
    return sensor;
}

// With the reference features alone (no map growth): the sequence's target
// leaves the view within a few frames, and features grown onto the plane
// from the poses of that exit would keep a stale pose alive over the
// picture-fixed background.
TEST(Robust2DSensorSequence, TracksTheSyntheticSequenceThroughTheManagerWithThePlanarBounds)
{
    const ts::PlanarSequence seq;
    const auto& o = seq.options();
    TrackingManager manager;
    // SensorCosID has to match the name given to the sensor's target, or the connection would
    // refer to a target that does not exist.
    const std::string connections =
        "<Connections><COS><Name>Target</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource>"
        "<SensorID>Planar</SensorID><SensorCosID>Target</SensorCosID></SensorSource></COS></Connections>";
    const std::string text = ts::planarDocument(
        ts::planarSensor("", referenceCos(seq, "Target", "<NumExtensibleFeatures>0</NumExtensibleFeatures>"), "Robust"),
        connections);
    ASSERT_TRUE(manager.setTrackingConfiguration(text.c_str()));
    EXPECT_EQ(manager.getSensorType(), 26);
    manager.setCamera(seq.camera());
    const ts::SequenceRun run = ts::runSequence(manager, seq);
    ASSERT_TRUE(run.projected);
    for (float q : run.qualities)
        EXPECT_EQ(q, 1.0f);
    const std::vector<double>& errors = run.errors;
    const int firstFound = run.firstFound, refound = run.refound, posesAway = run.posesAway;
    const double median = ts::percentile(errors, 0.5), p95 = ts::percentile(errors, 0.95);
    std::printf("robust 2D sensor on the planar sequence: corner error median %.3f px, 95th percentile %.3f px, "
                "%zu of %d frames\n",
                median, p95, errors.size(), seq.size());
    EXPECT_EQ(firstFound, 0);
    // The target may still be out of view when its time away ends, so the deadline counts from the
    // first frame that shows it again. If awayEnd were 100 and the target came into view at 104, a
    // pose would be due between frames 100 and 107.
    int back = o.awayEnd;
    while (back < seq.size() && !seq.targetInView(back))
        ++back;
    EXPECT_GE(refound, o.awayEnd);
    EXPECT_LE(refound, back + 3);
    EXPECT_EQ(posesAway, 0);
    EXPECT_GT(errors.size(), static_cast<size_t>(0.75 * seq.size()));
    EXPECT_LT(median, 1.0);
    EXPECT_LT(p95, 3.0);
}

TEST(Robust2DSensorSequence, GrowsTheMapOnTheTargetWhileTracking)
{
    const ts::PlanarSequence seq;
    std::unique_ptr<Robust2DSensor> sensor = configured("", referenceCos(seq, "T"), seq.camera());
    ASSERT_TRUE(sensor);
    // Counted before the first frame, while the map has had no chance to grow.
    const int references = static_cast<int>(sensor->getTargets()[0].referenceFeatureIds.size());
    std::vector<double> errors;
    for (int k = 0; k < 150; ++k) {
        ts::PictureFrame f(seq.render(k), 1.0 + k / 30.0);
        sensor->processFrame(&f.frame);
        math::FMatrix pose;
        if (!sensor->getPose(1, pose))
            continue;
        const double e = ts::poseCornerError(seq, k, pose.data);
        // A negative error is no distance and would pull the percentiles down, so it ends the
        // test.
        ASSERT_GE(e, 0.0) << k;
        errors.push_back(e);
        EXPECT_EQ((*sensor->getQualities())[1], 1.0f);
    }
    const FeatureMap3D& map = sensor->getTargets()[0].tracker->getFeatureContainer();
    // At least one feature has to be added, and no more than the 500 that a map has room for
    // beyond its reference features by default.
    EXPECT_GT(map.size(), references);
    EXPECT_LE(map.size(), references + 500);
    // Two of the 150 frames may go without a pose.
    EXPECT_GE(errors.size(), 148u);
    EXPECT_LT(ts::percentile(errors, 0.5), 1.0);
    EXPECT_LT(ts::percentile(errors, 0.95), 3.0);
}

// With one detection allowed per frame and nothing to find in a flat grey picture, all three
// targets stay untracked and have to take turns. The numbers count from 1: the sensor tries 2, 3
// and 1, then starts over with 2.
TEST(Robust2DSensor, UntrackedTargetsAreTriedInTurnStartingWithTheSecond)
{
    const ts::PlanarSequence seq;
    std::unique_ptr<Robust2DSensor> sensor =
        configured("<MaxObjectsToDetectPerFrame>1</MaxObjectsToDetectPerFrame>",
                   referenceCos(seq, "A") + referenceCos(seq, "B") + referenceCos(seq, "C"), seq.camera());
    ASSERT_TRUE(sensor);
    ASSERT_EQ(sensor->getTargets().size(), 3u);
    std::vector<int32_t> tried;
    graphics::Image blank(320, 240, common::ECF_GRAY8);
    blank.fill(90);
    for (int k = 0; k < 4; ++k) {
        ts::PictureFrame f(blank, 1.0 + k);
        sensor->processFrame(&f.frame);
        ASSERT_EQ(sensor->getSteppedTargets().size(), 1u);
        tried.push_back(sensor->getSteppedTargets()[0]);
    }
    EXPECT_EQ(tried, (std::vector<int32_t>{2, 3, 1, 2}));
    EXPECT_EQ(sensor->getRequiredSensors(), 10);
    EXPECT_EQ(sensor->getMaxObjectsToTrackInParallel(), 1);
    // Reference features on the plane, centred, within the target's size.
    const FeatureMap3D& map = sensor->getTargets()[0].tracker->getFeatureContainer();
    // Nothing was tracked on the blank frames, so the map still holds just its reference features,
    // and its capacity is that number plus the room for 500 more.
    ASSERT_GT(map.size(), 200);
    EXPECT_EQ(map.capacity, map.size() + 500);
    for (const auto& entry : map) {
        // The plane is z = 0 with its origin in the middle of the target, so no coordinate may
        // exceed half the width or height.
        EXPECT_EQ(entry.second.z, 0.0f);
        EXPECT_LE(std::abs(entry.second.x), seq.options().targetWidth / 2);
        EXPECT_LE(std::abs(entry.second.y), seq.options().targetHeight / 2);
    }
}

TEST(Robust2DSensor, ConfigurationRulesAndCommands)
{
    const ts::PlanarSequence seq;
    testing::internal::CaptureStderr();
    std::unique_ptr<Robust2DSensor> fast = configured(
        "<FeatureOrientationAssignment>fast</FeatureOrientationAssignment>", referenceCos(seq, "A"), seq.camera());
    // The whole captured text is compared, so any further message on stderr would fail this too.
    // An unsupported mode is no error: the sensor is still configured and falls back to 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Feature orientation mode not supported.\n");
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->getFeatureOrientationAssignment(), 0);
    EXPECT_EQ(fast->getMaxObjectsToDetectPerFrame(), 5);

    // A sensor without targets is a valid configuration, unlike one whose reference picture cannot
    // be found.
    std::unique_ptr<Robust2DSensor> none = configured("", "", seq.camera());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->getTargets().empty());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(configured("", ts::planarCos("Missing", "<ReferenceImage>none.png</ReferenceImage>"), seq.camera()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: Error Robust2DSensor: Reference image not found!"),
              std::string::npos);

    std::unique_ptr<Robust2DSensor> two =
        configured("", referenceCos(seq, "A") + referenceCos(seq, "B", "<MinMatches>9</MinMatches>"), seq.camera());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->getTargets()[1].minMatches, 9);
    // mkdtemp writes the name it chose over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/trelvo-robust-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The answer is a single space for the unknown command as well, so it says nothing about
    // success. That is why the files themselves are looked for: one map for each target, numbered
    // from 0, and one tracking configuration.
    EXPECT_EQ(two->sensorCommand(std::string("saveMap:") + folder, ""), " ");
    EXPECT_EQ(two->sensorCommand("anything", ""), " ");
    for (const char* name : {"/map0.f3b", "/map1.f3b", "/TrackingData_ML3D.xml"})
        EXPECT_TRUE(std::ifstream(std::string(folder) + name).good()) << name;
    common::removeDirectory(Path::fromUTF8(folder));
}

TEST(Robust2DSensor, BackgroundReferenceFeaturesReplaceOnlyTheReferenceFeatures)
{
    const ts::PlanarSequence seq;
    std::unique_ptr<Robust2DSensor> sensor = configured(
        "", referenceCos(seq, "A", "<InitializeAsynchronously>true</InitializeAsynchronously>"
                                   "<OptimizeReferenceImageFeatures>true</OptimizeReferenceImageFeatures>"),
        seq.camera());
    ASSERT_TRUE(sensor);
    EXPECT_TRUE(sensor->usesAsynchronousInit());
    // A copy, not a reference, because the sensor's own set is replaced later and the old IDs are
    // needed for the comparison.
    const std::set<MapFeatureID> plain = sensor->getTargets()[0].referenceFeatureIds;
    ASSERT_FALSE(plain.empty());
    // Waiting first makes the result independent of how long the background work takes; the frames
    // that follow let the sensor take it over.
    sensor->waitForInitJobs();
    for (int k = 0; k < 3; ++k) {
        ts::PictureFrame f(seq.render(k), 1.0 + k);
        sensor->processFrame(&f.frame);
    }
    const Robust2DSensor::TargetSpecificInformation& target = sensor->getTargets()[0];
    for (const MapFeatureID& id : plain)
        EXPECT_EQ(target.referenceFeatureIds.count(id), 0u);
    EXPECT_FALSE(target.referenceFeatureIds.empty());
    // Not an equality, since the map may also hold features grown during the three frames.
    EXPECT_GE(target.tracker->getFeatureContainer().size(), static_cast<int>(target.referenceFeatureIds.size()));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
