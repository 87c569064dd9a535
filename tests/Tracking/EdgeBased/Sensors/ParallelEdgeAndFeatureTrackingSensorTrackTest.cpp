/*
 * Runs the hybrid edge and feature tracking sensor on rendered pictures of a box standing on a
 * floor and checks what it decides and reports for each frame. The fixture builds the
 * configuration text, the camera and the true pose, and most frames follow one path: compute the
 * pose, render it, call processFrame, then read lastDecisions, the poses and the qualities. Where
 * the feature side must be predictable, a scripted sensor replaces the inner SLAM sensor; this has
 * to happen after the configuration was read and before the first frame. The remaining tests use
 * edges alone or the real SLAM sensor.
 */
#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Common/Math/RandomUtils.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "tests/Tracking/EdgeBased/HybridSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// A SLAM sensor whose frame step reports a given pose for COS 1 and 2.
class ScriptedSlam : public SLAMSensor {
public:
    // The picture is ignored: the result is whatever the test wrote into pose beforehand. Old
    // results are cleared first, so a frame with report switched off ends with no pose and no
    // quality at all rather than with those of the frame before.
    void processFrame(Frame*) override
    {
        ++steps;
        poses.clear();
        qualities.clear();
        if (!report) return;
        math::FMatrix p(4, 4);
        p.setFromArray(pose);
        poses[1] = p;
        poses[2] = p;
        qualities[1] = 1.f;
        // COS 2 gets the same pose but quality 0, so a test can tell that both qualities were
        // taken from the feature side and not just the first.
        qualities[2] = 0.f;
    }
    // Row-major 4 x 4 matrix, so pose[3] is the x translation that the tests shift. It must be
    // filled before the frame is processed, because the initial zeros are no rigid pose.
    float pose[16] = {};
    bool report = true;
    int steps = 0;
};

// A hybrid sensor whose worker threads never start.
class NoThreadsHybrid : public ParallelEdgeAndFeatureTrackingSensor {
public:
    // Returning false reports that the thread could not be started, which forces the sensor to do
    // the worker's step itself.
    bool startWorker(TrackingThread&) override { return false; }
};


// Shared ground for the tests: box files, camera, true pose and a slightly wrong start pose, plus
// helpers that configure a sensor, script its feature side and compare two sensors' results.
class HybridTrack : public testing::Test {
protected:
    void SetUp() override
    {
        // The variable has to be set before the seeding call below for the fixed seed to take
        // effect. The last argument overwrites a value already present in the environment, so
        // every test starts from the same random sequence.
        setenv(RANDOM_SEED_VARIABLE, "11", 1);
        seedRandomFromClock();
        edgeBoxPose(truth);
        camera = edgeBoxCamera();
        const float axis[3] = {0.4f, 1, 0.2f}, offset[3] = {1.2f, -1.f, 1.2f};
        // The edge tracker's start is 1 degree and sqrt(1.44 + 1 + 1.44), about 2 mm, off the true
        // pose, so the first frame has something to correct. truth must be filled before this
        // call.
        perturbEdgeBoxPose(truth, axis, 1.f, offset, nestedStart);
    }
    // Frame k: the box turns slowly about its vertical axis on its floor.
    void framePose(int k, float* out) const
    {
        // Elements 1, 5 and 9 are the second column of the rotation, that is the box's y axis as
        // the camera sees it. Turning about it keeps the box upright.
        const float axis[3] = {truth[1], truth[5], truth[9]};
        const float offset[3] = {0.02f * float(k), 0.f, 0.03f * float(k)};
        // Frame 0 is the true pose itself. Frame 39, for instance, is turned by 39 * 0.15 = 5.85
        // degrees and moved by 0.78 and 1.17 mm, so neighbouring frames differ by only a small
        // step.
        perturbEdgeBoxPose(truth, axis, 0.15f * float(k), offset, out);
    }
    std::string configuration(const std::string& hybrid) const
    {
        // The nested edge tracker gets nestedStart as its configured pose, and learning is
        // switched off in the SLAM section. The hybrid text is inserted as given, which lets each
        // test choose mode, execution and thresholds.
        return hybridConfiguration(hybrid, hybridEdgeTrackerSection(dummyPoseConfiguration(nestedStart)) +
                                               hybridSlamSection("<Learning enabled=\"false\"/>"));
    }
    // A template, so that the same steps also serve the subclass without threads. Returns false
    // when the text does not parse or the sensor rejects it; callers assert on this before
    // processing a frame.
    template <class Sensor>
    bool configure(Sensor& sensor, const std::string& hybrid)
    {
        const std::string text = configuration(hybrid);
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        if (!xml->loadFromMemory(text.data(), int(text.size()), true)) return false;
        // The camera must be known before the configuration is read, because the SLAM targets are
        // read with it. It is set once more afterwards, so that the camera used for rendering is
        // in force whatever the reading did.
        sensor.setCamera(camera);
        const bool ok =
            sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path::fromUTF8(files.dir.path.c_str()));
        sensor.setCamera(camera);
        return ok;
    }
    // Puts a scripted SLAM sensor into the configured sensor's wrapper.
    ScriptedSlam* script(ParallelEdgeAndFeatureTrackingSensor& sensor)
    {
        // The wrapper takes ownership. The returned pointer is only for scripting and dangles as
        // soon as the wrapper replaces its inner sensor, as a reinitialisation does.
        ScriptedSlam* slam = new ScriptedSlam();
        sensor.getFeatureTracker()->setInner(std::unique_ptr<ISensor>(slam));
        return slam;
    }
    // Compares bit for bit, without tolerance, because a sensor that passes on another's result
    // should not alter it. With equal sizes, finding each id of the first map in the second proves
    // that the ids are the same.
    static bool samePoses(ISensor& a, ISensor& b)
    {
        std::map<int, math::FMatrix> pa, pb;
        a.getPoses(pa);
        b.getPoses(pb);
        if (pa.size() != pb.size() || *a.getQualities() != *b.getQualities()) return false;
        for (const auto& e : pa) {
            const auto it = pb.find(e.first);
            if (it == pb.end() || std::memcmp(e.second.data, it->second.data, 16 * sizeof(float)) != 0) return false;
        }
        return true;
    }
    EdgeBoxFiles files;
    // Pose of the box in frame 0, as a row-major 4 x 4 matrix; framePose derives the later frames
    // from it.
    float truth[16];
    float nestedStart[16];
    MobileCamera camera;
};

// In edge_only mode the hybrid sensor has to pass on the edge tracker's poses and qualities
// unchanged, and the feature side must neither run nor be initialised. The accuracy check shows
// that the poses passed on are also useful ones.
TEST_F(HybridTrack, EdgeOnlyReportsExactlyTheEdgeTrackersResults)
{
    ParallelEdgeAndFeatureTrackingSensor sensor;
    ASSERT_TRUE(configure(sensor, "<Mode>edge_only</Mode>"));
    double worstDegrees = 0, worstMillimetres = 0;
    for (int k = 0; k < 40; ++k) {
        float pose[16];
        framePose(k, pose);
        // Timestamps start at 1 second and advance by 1/30 second, as from a camera with 30 frames
        // per second.
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
        EXPECT_TRUE(sensor.lastDecisions.edgeRan);
        EXPECT_FALSE(sensor.lastDecisions.featureRan);
        EXPECT_FALSE(sensor.featureTrackingInitialized);
        EXPECT_TRUE(samePoses(sensor, *sensor.getEdgeTracker())) << k;
        math::FMatrix reported(4, 4);
        ASSERT_TRUE(sensor.getPose(1, reported));
        // Frame 0 is left out because it begins at the deliberately wrong start pose. Frames with
        // quality 0 carry no tracked pose and would spoil the maximum.
        if (k >= 1 && (*sensor.getQualities())[1] > 0.f) {
            worstDegrees = std::max(worstDegrees, poseRotationErrorDegrees(reported.data, pose));
            worstMillimetres = std::max(worstMillimetres, poseTranslationError(reported.data, pose));
        }
    }
    EXPECT_LT(worstDegrees, 1.5);
    EXPECT_LT(worstMillimetres, 6.0);
}

// Compares a feature pose that is slightly off with one that is far off. The limit of 10 px lies
// between the two cases, so only the 12 mm shift may lead to a reinitialisation, and it must do so
// within the same frame.
TEST_F(HybridTrack, DisagreeingFeaturePoseReinitialisesInThatFrame)
{
    // Feature poses 2 mm and 12 mm sideways of the box at 400 mm: about 2.5
    // and 15 px of mean reprojection error.
    struct Case {
        float shift;
        bool reinit;
    } cases[] = {{2.f, false}, {12.f, true}};
    for (const Case& c : cases) {
        ParallelEdgeAndFeatureTrackingSensor sensor;
        // Sequential execution keeps the steps in a fixed order. The quality threshold is given
        // here so that the check of edgeMapQualityOk further down does not depend on the default.
        ASSERT_TRUE(configure(sensor, "<Execution>sequential</Execution>"
                                      "<EBSMapCreationQualityThreshold>0.2</EBSMapCreationQualityThreshold>"));
        ScriptedSlam* slam = script(sensor);
        int k = 0;
        float pose[16];
        // Until the first good edge pose starts the feature tracker.
        for (; k < 10 && !sensor.featureTrackingInitialized; ++k) {
            framePose(k, pose);
            std::memcpy(slam->pose, pose, sizeof(pose));
            PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
            sensor.processFrame(&frame.frame);
        }
        ASSERT_TRUE(sensor.featureTrackingInitialized);
        // Starting the feature tracker has to keep the scripted sensor; if it were exchanged here,
        // the shift below would have no effect.
        ASSERT_EQ(sensor.getFeatureTracker()->getInner(), slam);
        EXPECT_FALSE(sensor.getFeatureTracker()->isFresh());

        framePose(k, pose);
        std::memcpy(slam->pose, pose, sizeof(pose));
        // Only the feature pose is shifted. The picture is rendered from the unshifted pose, so
        // the edge tracker stays right and the two disagree by c.shift.
        slam->pose[3] += c.shift;
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        testing::internal::CaptureStderr();
        sensor.processFrame(&frame.frame);
        const std::string log = testing::internal::GetCapturedStderr();
        const auto& d = sensor.lastDecisions;
        // These conditions must hold first. Without a good and visible edge pose, the absence of a
        // reinitialisation would say nothing about the size of the disagreement.
        ASSERT_TRUE(d.edgeGood);
        ASSERT_TRUE(d.edgeMapQualityOk && d.edgeMapVisible && d.edgeVisible);
        EXPECT_EQ(d.reinitialized, c.reinit) << c.shift << " mm, " << d.reprojectionError << " px";
        if (c.reinit) {
            EXPECT_GT(d.reprojectionErrorBeforeReinit, 10.f);
            // A fresh SLAM sensor from the kept configuration took the start.
            SLAMSensor* fresh = dynamic_cast<SLAMSensor*>(sensor.getFeatureTracker()->getInner());
            ASSERT_NE(fresh, nullptr);
            // slam may point to a deleted object by now, so only its address is compared.
            EXPECT_NE(fresh, static_cast<SLAMSensor*>(slam));
            EXPECT_EQ(fresh->getTargets().size(), 1u);
            EXPECT_EQ(fresh->getCamera().getWidth(), camera.getWidth());
            // It read its targets with that camera, not a default one.
            EXPECT_EQ(log.find("using default camera"), std::string::npos) << log;
        } else {
            EXPECT_LE(d.reprojectionError, 10.f);
            EXPECT_TRUE(d.posesAgree);
            EXPECT_EQ(sensor.getFeatureTracker()->getInner(), slam);
        }
    }
}

// Both trackers deliver a pose and PreferredResult decides which one is reported. The feature pose
// lies 1 mm beside the true one, so the x translation reveals the source. A last part checks the
// fallback when the edge result fails.
TEST_F(HybridTrack, ResultChoiceBetweenEdgeAndFeature)
{
    struct Case {
        const char* preferred;
        bool featureWins;
    } cases[] = {{"edge", false}, {"edge_if_good", false}, {"feature", true}};
    int edgeIfGoodEdgeFrames = 0;
    for (const Case& c : cases) {
        ParallelEdgeAndFeatureTrackingSensor sensor;
        ASSERT_TRUE(configure(sensor, std::string("<Execution>sequential</Execution><PreferredResult>") + c.preferred +
                                          "</PreferredResult><EBSMapCreationQualityThreshold>0.2"
                                          "</EBSMapCreationQualityThreshold>"));
        ScriptedSlam* slam = script(sensor);
        for (int k = 0; k < 6; ++k) {
            float pose[16];
            framePose(k, pose);
            std::memcpy(slam->pose, pose, sizeof(pose));
            slam->pose[3] += 1.f;  // close enough to agree, yet distinguishable
            PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
            sensor.processFrame(&frame.frame);
            const auto& d = sensor.lastDecisions;
            // Early frames, before the feature tracker was started, offer no choice. The check of
            // featureTrackingInitialized after the loop makes sure that the start did take place.
            if (!d.featureRan) continue;
            math::FMatrix reported(4, 4);
            ASSERT_TRUE(sensor.getPose(1, reported));
            // edge_if_good keeps the edge pose only while it is good for a map.
            const bool featureWins = c.featureWins || (std::string(c.preferred) == "edge_if_good" &&
                                                       !(d.edgeMapQualityOk && d.edgeVisible));
            ASSERT_TRUE(d.edgeGood);
            if (featureWins) {
                EXPECT_FLOAT_EQ(reported.data[3], slam->pose[3]) << c.preferred;
                EXPECT_FLOAT_EQ((*sensor.getQualities())[1], 1.f);
                EXPECT_FLOAT_EQ((*sensor.getQualities())[2], 0.f);
            } else {
                EXPECT_TRUE(samePoses(sensor, *sensor.getEdgeTracker())) << c.preferred;
                // Counted because edge_if_good may legally report either pose. Without the count,
                // the test would pass even if the edge pose had not been chosen once.
                if (std::string(c.preferred) == "edge_if_good") ++edgeIfGoodEdgeFrames;
            }
        }
        EXPECT_TRUE(sensor.featureTrackingInitialized);
    }
    EXPECT_GT(edgeIfGoodEdgeFrames, 0);
    // A failed edge result hands COS 1 to the feature pose (edge preferred).
    ParallelEdgeAndFeatureTrackingSensor sensor;
    ASSERT_TRUE(configure(sensor, "<Execution>sequential</Execution>"));
    ScriptedSlam* slam = script(sensor);
    float pose[16];
    // Three good frames get the feature tracker started, which is asserted after the loop;
    // otherwise there would be no feature pose to fall back on.
    for (int k = 0; k < 3; ++k) {
        framePose(k, pose);
        std::memcpy(slam->pose, pose, sizeof(pose));
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
    }
    ASSERT_TRUE(sensor.featureTrackingInitialized);
    // A picture without the box: the edge result fails.
    graphics::Image blank = renderEdgeBoxOnFloor(files.box, pose, camera);
    // Rendering first gives an image of the right size and format; overwriting it with one grey
    // value then removes all edges. Stride times height also covers padding at the row ends.
    std::memset(blank.getData(), 90, size_t(blank.getStride()) * size_t(blank.getHeight()));
    PictureFrame frame(blank, 2.0);
    sensor.processFrame(&frame.frame);
    EXPECT_FALSE(sensor.lastDecisions.edgeGood);
    math::FMatrix reported(4, 4);
    ASSERT_TRUE(sensor.getPose(1, reported));
    // slam->pose still holds the pose of the third frame, and the blank frame must report exactly
    // these bytes.
    EXPECT_EQ(std::memcmp(reported.data, slam->pose, sizeof(pose)), 0);
    EXPECT_FLOAT_EQ((*sensor.getQualities())[1], 1.f);
}

// Runs the same frames once sequentially and once with worker threads, records each frame's
// decisions and pose, and compares the two records. Threads may change the timing but not the
// outcome.
TEST_F(HybridTrack, SequentialAndParallelDecideTheSame)
{
    std::vector<ParallelEdgeAndFeatureTrackingSensor::FrameDecisions> runs[2];
    std::vector<std::vector<float>> reported[2];
    for (int run = 0; run < 2; ++run) {
        // Seeded again for each run. SetUp seeded only once, so the second run would otherwise
        // continue the random sequence where the first one left it.
        setenv(RANDOM_SEED_VARIABLE, "11", 1);
        seedRandomFromClock();
        ParallelEdgeAndFeatureTrackingSensor sensor;
        ASSERT_TRUE(configure(sensor, run == 0 ? "<Execution>sequential</Execution>" : "<Execution>parallel</Execution>"));
        ScriptedSlam* slam = script(sensor);
        // Compared after the scripted sensor may have been replaced (and deleted).
        const ISensor* scripted = slam;
        for (int k = 0; k < 30; ++k) {
            float pose[16];
            framePose(k, pose);
            std::memcpy(slam->pose, pose, sizeof(pose));
            // At the end the feature pose jumps away and is replaced.
            if (k == 25) slam->pose[3] += 15.f;
            PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
            sensor.processFrame(&frame.frame);
            runs[run].push_back(sensor.lastDecisions);
            math::FMatrix p(4, 4);
            ASSERT_TRUE(sensor.getPose(1, p)) << k;
            ASSERT_TRUE(p.rows == 4 && p.cols == 4) << k;
            // Copies the 16 floats, since p lives only until the end of this frame.
            reported[run].emplace_back(p.data, p.data + 16);
            // Keep scripting the first inner sensor only.
            if (sensor.getFeatureTracker()->getInner() != scripted) break;
        }
    }
    // Checked with ASSERT because the loop below uses one index for both runs. Frames 0 to 25 make
    // 26 records, the last being the one with the jump.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(runs[0].size(), 26u);
    EXPECT_TRUE(runs[0].back().reinitialized);
    for (size_t k = 0; k < runs[0].size(); ++k) {
        const auto &a = runs[0][k], &b = runs[1][k];
        EXPECT_EQ(a.featureRan, b.featureRan) << k;
        EXPECT_EQ(a.edgeRan, b.edgeRan) << k;
        EXPECT_EQ(a.edgeGood, b.edgeGood) << k;
        EXPECT_EQ(a.edgeMapQualityOk, b.edgeMapQualityOk) << k;
        EXPECT_EQ(a.edgeVisible, b.edgeVisible) << k;
        EXPECT_EQ(a.featureValid, b.featureValid) << k;
        EXPECT_EQ(a.posesAgree, b.posesAgree) << k;
        EXPECT_EQ(a.reinitNeeded, b.reinitNeeded) << k;
        EXPECT_EQ(a.reinitialized, b.reinitialized) << k;
        // Exact equality of all 16 floats, with no tolerance.
        EXPECT_EQ(reported[0][k], reported[1][k]) << k;
    }
}

// Asks for parallel execution while every thread start fails. The sensor must then run the edge
// step on the calling thread within the same frame, neither skipping it nor waiting for a worker.
TEST_F(HybridTrack, WorkerThatCannotStartRunsInline)
{
    NoThreadsHybrid sensor;
    ASSERT_TRUE(configure(sensor, "<Execution>parallel</Execution><Mode>edge_only</Mode>"));
    for (int k = 0; k < 5; ++k) {
        float pose[16];
        framePose(k, pose);
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
        // This frame's edge step ran, and its result is what is reported.
        EXPECT_EQ(sensor.getEdgeTracker()->currentFrame, &frame.frame) << k;
        EXPECT_TRUE(samePoses(sensor, *sensor.getEdgeTracker())) << k;
        EXPECT_GT((*sensor.getQualities())[1], 0.f) << k;
    }
}

// A frame that carries only sensor values must leave poses and qualities as the last picture set
// them, yet its gravity has to be taken over.
TEST_F(HybridTrack, FrameWithoutImageKeepsThePreviousResult)
{
    ParallelEdgeAndFeatureTrackingSensor sensor;
    ASSERT_TRUE(configure(sensor, "<Mode>edge_only</Mode>"));
    float pose[16];
    framePose(0, pose);
    PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0);
    sensor.processFrame(&frame.frame);
    std::map<int, math::FMatrix> before;
    sensor.getPoses(before);
    // A copy, because getQualities points to the sensor's own map, which the next frame could
    // change.
    const std::map<int, float> qualitiesBefore = *sensor.getQualities();
    Frame empty;
    empty.sensorValues.gravity = Vector3d(0.f, -9.81f, 0.f);
    empty.sensorValues.gravityTimestamp = 1.0;
    sensor.processFrame(&empty);
    std::map<int, math::FMatrix> after;
    sensor.getPoses(after);
    EXPECT_EQ(*sensor.getQualities(), qualitiesBefore);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after[1].data, before[1].data, 16 * sizeof(float)), 0);
    EXPECT_FLOAT_EQ(sensor.gravity.y, -9.81f);
}

// With a gravity limit configured but no gravity given to the frames, the edge pose cannot be
// checked and must not count as good. The feature tracker, which waits for a good edge pose, then
// stays uninitialised as well.
TEST_F(HybridTrack, GravityTestWithoutGravityBlocksEveryEdgeResult)
{
    ParallelEdgeAndFeatureTrackingSensor sensor;
    ASSERT_TRUE(configure(sensor, "<Execution>sequential</Execution>"
                                  "<MaxGravityOffsetInDegreesForEBSPose>30</MaxGravityOffsetInDegreesForEBSPose>"));
    script(sensor);
    for (int k = 0; k < 5; ++k) {
        float pose[16];
        framePose(k, pose);
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
        EXPECT_FALSE(sensor.lastDecisions.edgeGood);
        EXPECT_FALSE(sensor.featureTrackingInitialized);
    }
}

// Both real trackers on their worker threads, frame after frame (the run
// that ThreadSanitizer checks).
TEST_F(HybridTrack, SlamBlockWithoutTargetWarnsOnceAndTracksWithEdges)
{
    // A SLAM block that names no SensorCOS: the SLAM sensor has nothing to
    // track; its warning comes once, at load, not again on every frame.
    const std::string text = hybridConfiguration(
        "", hybridEdgeTrackerSection(dummyPoseConfiguration(nestedStart)) + "<SLAM version=\"2\"/>");
    // The steps of configure() are written out here because its text always contains a SLAM
    // section with a target, which this test must leave out.
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromMemory(text.data(), int(text.size()), true));
    ParallelEdgeAndFeatureTrackingSensor sensor;
    sensor.setCamera(camera);
    // Capturing starts before the configuration is read and ends after the last frame, so the
    // count covers the warning at load and any repetition while tracking.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]",
                                         Path::fromUTF8(files.dir.path.c_str())));
    sensor.setCamera(camera);
    int edgeFrames = 0;
    for (int k = 0; k < 30; ++k) {
        float pose[16];
        framePose(k, pose);
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
        edgeFrames += sensor.lastDecisions.edgeGood ? 1 : 0;
        EXPECT_FALSE(sensor.featureTrackingInitialized);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    size_t warnings = 0;
    // Each search resumes one character after the last hit, so every occurrence is counted once.
    for (size_t at = log.find("no COS defined"); at != std::string::npos; at = log.find("no COS defined", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_EQ(log.find("Failed to initialize feature tracking"), std::string::npos) << log;
    EXPECT_EQ(edgeFrames, 30);
}

// Long run with the real SLAM sensor and worker threads, in which both trackers have to
// contribute. Accuracy is judged only on frames whose result comes from the edges.
TEST_F(HybridTrack, TwoHundredParallelFramesWithTheSlamTracker)
{
    ParallelEdgeAndFeatureTrackingSensor sensor;
    ASSERT_TRUE(configure(sensor, "<Execution>parallel</Execution>"));
    int featureFrames = 0, edgeFrames = 0;
    double worstDegrees = 0, worstMillimetres = 0;
    for (int k = 0; k < 200; ++k) {
        float pose[16];
        // The motion starts over at frame 100, while the timestamps go on. The box then jumps back
        // by 99 * 0.15 = 14.85 degrees and about 2 and 3 mm in one frame, which the tracking has
        // to survive.
        framePose(k % 100, pose);
        PictureFrame frame(renderEdgeBoxOnFloor(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
        featureFrames += sensor.lastDecisions.featureRan ? 1 : 0;
        // With a good edge result and no valid feature pose, the reported pose can only be the
        // edge tracker's, so the tight limits below apply to it.
        if (sensor.lastDecisions.edgeGood && !sensor.lastDecisions.featureValid) {
            ++edgeFrames;
            math::FMatrix reported(4, 4);
            ASSERT_TRUE(sensor.getPose(1, reported));
            worstDegrees = std::max(worstDegrees, poseRotationErrorDegrees(reported.data, pose));
            worstMillimetres = std::max(worstMillimetres, poseTranslationError(reported.data, pose));
        }
    }
    // Without these two checks the error limits would also pass if no frame had been measured,
    // since the maxima start at 0.
    EXPECT_GT(featureFrames, 0);
    EXPECT_GT(edgeFrames, 0);
    EXPECT_LT(worstDegrees, 1.5);
    EXPECT_LT(worstMillimetres, 6.0);
}

}  // namespace
