/*
 * Drives a configured edge tracking sensor through its text commands and through rendered frames,
 * then checks replies, public members and the state number. The fixture builds a new sensor for
 * each test, with a box line model and a nested configuration that supplies a fixed pose. The
 * command tests cover replies, search ranges, touch offsets and the commands passed on to the
 * nested tracking manager. The frame tests show a visible box first and blank images afterwards,
 * and follow the state from 3 through 4 and 5 back to 2.
 */
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "Common/Images/ImageDrawing.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

class EdgeSensorCommands : public testing::Test {
protected:
    void SetUp() override {
        // The pose has to be filled in first, because its numbers are written into the nested
        // configuration text just below.
        edgeBoxPose(truth);
        configured.reset(new ConfiguredEdgeSensor(
            edgeSensorConfiguration("<EdgeAlignment><LineModel>box.txt</LineModel></EdgeAlignment>"
                                    "<TrackingConfiguration>" +
                                    dummyPoseConfiguration(truth) + "</TrackingConfiguration>"),
            files.dir.path));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // sensor pointer without checking it.
        ASSERT_TRUE(configured->configured);
        sensor = configured->sensor.get();
        sensor->setCamera(edgeBoxCamera());
    }
    // Members are destroyed in reverse order, so the configured sensor goes before the files it
    // was loaded from. Keep this declaration ahead of it.
    EdgeBoxFiles files;
    float truth[16];
    std::unique_ptr<ConfiguredEdgeSensor> configured;
    // Borrowed from configured, which owns the sensor.
    EdgeBasedTrackingSensor* sensor = nullptr;
};

// All rows go to the same sensor and run from top to bottom, so the table is a script and its
// order matters. A rejected value must leave the earlier one in place: "many" still answers 30
// from the first row, and getMinQuality still gives 0.56 after 1.2 was refused.
TEST_F(EdgeSensorCommands, RepliesOfTheCommandTable) {
    struct Case {
        const char* command;
        const char* parameter;
        const char* reply;
    };
    // Some replies show the value that took effect instead of the one sent: -3 frames to hold
    // becomes 0, and asking for all sensors answers "off" because the request is refused. The map
    // status changes from "Not Available" to "Not Done" only because edge tracking is switched on
    // between the two requests.
    const Case cases[] = {
        {"VQA_Set_NumIterations:30", "", "30"},
        {"VQA_Set_PoseOptimization_numDoF:5", "", ""},
        {"VQA_Set_PoseOptimization_numDoF:4", "", "4"},
        {"VQA_Set_NumIterations:many", "", "30"},
        {"VQA_Set_AngleThreshold_in_rad:0.3", "", "0.3"},
        {"VQA_Set_SnappingMethod_string:POINT_ANGLE_BASED", "", "point_angle_based"},
        {"setMinQuality", "1.2", "value out of range"},
        {"getMinQuality", "", "0.56"},
        {"setMinQuality", "0.5", "Done"},
        {"getMinQuality", "", "0.5"},
        {"setMinQualityTrack", "-0.1", "value out of range"},
        {"setNumFramesToHold", "-3", "Done"},
        {"getNumFramesToHold", "", "0"},
        {"setVisibilityTestRate", "0.005", "Done"},
        {"getVisibilityTestSamplingRate", "", "101"},
        {"setVisibilityTestRate", "1", "Done"},
        {"getVisibilityTestSamplingRate", "", "1"},
        {"setVisibilityTestRate", "0", "Rate not in ]0.0, 1.0]"},
        {"setVisibilityTestEnabled", "maybe", "unknown parameter"},
        {"setVisibilityTestDepthBias", "-1", "Depth bias needs to be bigger than 0.0 (around 1.0)"},
        {"setFeatureTrackingMapExtensionMethod", "WIDE", "Done"},
        {"getFeatureTrackingMapExtensionMethod", "", "wide"},
        {"setFeatureTrackingMapExtensionMethod", "far", "invalid parameter"},
        {"requestMapStatus", "", "Not Available"},
        {"setEdgeTrackingActive", "on", "Done"},
        {"requestMapStatus", "", "Not Done"},
        {"getEdgeTrackingMode", "", "true"},
        {"setSearchRange", "50", "Done"},
        {"getSearchRange", "", "50"},
        {"setSensorUsage", "all", "off"},
        {"setSensorUsage", "gravity", "gravity"},
        {"setSensorUsage", "off", "off"},
        {"createMapFromCurrentView", "", "false"},
        {"getMapPath", "", ""},
        {"touchesMoved:3 4", "", "Done"},
        {"no such command", "", ""},
        {"reset", "", "Done"},
    };
    // A non-fatal check, so one wrong reply does not hide the rows after it. A row that depends on
    // the failed one may then fail as well.
    for (const Case& c : cases) EXPECT_EQ(sensor->sensorCommand(c.command, c.parameter), c.reply) << c.command;
    EXPECT_TRUE(sensor->isFourDoF());
    EXPECT_EQ(sensor->state, 2);
    // Without in-plane gravity the touch offset stays.
    EXPECT_FLOAT_EQ(sensor->poseOffset(0, 3), 0.f);
    EXPECT_FLOAT_EQ(sensor->poseOffset(1, 3), 0.f);
}

TEST_F(EdgeSensorCommands, RelativeSearchRangeAfterAnAbsoluteOne) {
    // The square root of 15200, about 123.29, is the model size to which relative ranges refer.
    const float diagonal = std::sqrt(100.f * 100.f + 60.f * 60.f + 40.f * 40.f);
    EXPECT_EQ(sensor->sensorCommand("setSearchRangeRelative", "0.2"), "Done");
    EXPECT_EQ(sensor->sensorCommand("getSearchRangeRelative", ""), "0.2");
    // An absolute range replaces the relative one set before and is converted back on request:
    // 12.329 / 123.288 = 0.1. The text from std::to_string has six decimals, hence the tolerance
    // in the next check.
    EXPECT_EQ(sensor->sensorCommand("setSearchRange", std::to_string(0.1f * diagonal)), "Done");
    EXPECT_NEAR(std::stof(sensor->sensorCommand("getSearchRangeRelative", "")), 0.1f, 1e-4f);
    EXPECT_NEAR(std::stof(sensor->sensorCommand("getLineModelSize", "")), diagonal, 1e-3f);
}

TEST_F(EdgeSensorCommands, TouchesMoveTheOffsetAlongTheRolledImageAxes) {
    // Gravity is set directly on the member. Without it the touch command still answers "Done" but
    // leaves the offset at zero, as the command table shows.
    sensor->gravity = Vector3d(0.f, -1.f, 0.f);
    EXPECT_EQ(sensor->sensorCommand("touchesMoved:2 1", ""), "Done");
    // u = 0, w = 1: tx -= 5 dx, ty += 5 dy.
    EXPECT_FLOAT_EQ(sensor->poseOffset(0, 3), -10.f);
    EXPECT_FLOAT_EQ(sensor->poseOffset(1, 3), 5.f);
}

// Records the commands the nested configuration's sensor receives.
TEST_F(EdgeSensorCommands, InitialPoseCommandsGoToTheNestedConfiguration) {
    TrackingManager* nested = sensor->getInnerTrackingManager();
    ASSERT_NE(nested, nullptr);
    const std::string before = sensor->sensorCommand("getInitialPoseTransformationWorld", "");
    EXPECT_EQ(before, nested->sensorCommand("getTransformationWorld", ""));
    EXPECT_FALSE(before.empty());
    // Command names are matched without regard to case.
    EXPECT_EQ(sensor->sensorCommand("GETINITIALPOSETRANSFORMATIONWORLD", ""), before);
    EXPECT_EQ(sensor->sensorCommand("rotatePose", "30 20"), "Done");
    EXPECT_NE(sensor->sensorCommand("getInitialPoseTransformationWorld", ""), before);
    // The two arguments may be evaluated in either order. Both calls set the initial pose, so the
    // pose is back at its start whichever runs last, and the next check relies on that.
    EXPECT_EQ(sensor->sensorCommand("resetInitialPose", ""), nested->sensorCommand("setTransformationWorld", sensor->initialPoseText));
    EXPECT_EQ(sensor->sensorCommand("getInitialPoseTransformationWorld", ""), before);

    // Without a nested configuration nothing is forwarded.
    EdgeBasedTrackingSensor bare(3);
    EXPECT_EQ(bare.sensorCommand("rotateInitialPoseWorldDeg", "0 0 10"), "");
    EXPECT_EQ(bare.sensorCommand("getNumFramesToHold", ""), "0");
    // Without a configuration the getter still answers 0, while the setter reports that there is
    // nothing to apply the value to.
    EXPECT_EQ(bare.sensorCommand("setNumFramesToHold", "3"), "No refiner");
    EXPECT_EQ(bare.sensorCommand("VQA_Set_NumIterations:30", ""), "");
    EXPECT_EQ(bare.sensorCommand("exportConfig", ""), "");
}

// The numbers of a pose text.
std::vector<float> numbers(const std::string& text) {
    // Extraction ends at the first token that is not a number, so only the leading run of numbers
    // is returned.
    std::istringstream s(text);
    std::vector<float> out;
    float v;
    while (s >> v) out.push_back(v);
    return out;
}

// Poses reached by different routes can differ in their last digits, so the numbers are compared
// with a tolerance instead of the texts. The fatal size check keeps the loop within both lists; it
// leaves this helper only, not the calling test.
void expectSamePose(const std::string& a, const std::string& b) {
    const std::vector<float> x = numbers(a), y = numbers(b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-4f) << i;
}

TEST_F(EdgeSensorCommands, RotateAndTranslatePoseParameters) {
    // "rotatePose" 30 20 moves the nested pose as "rotateWorld" 0.2 0 0.3
    // sent directly does; "translatePose" 4 -2 as "translateCamera" -4 -2 0.
    TrackingManager* nested = sensor->getInnerTrackingManager();
    // The start pose is kept as text and set again before each route, so that both movements begin
    // at the same pose.
    const std::string start = nested->sensorCommand("getTransformationWorld", "");
    // Both numbers are scaled by 0.01 and change places: 20 becomes the first angle, 0.2, and 30
    // the third, 0.3.
    sensor->sensorCommand("rotatePose", "30 20");
    const std::string viaSensor = nested->sensorCommand("getTransformationWorld", "");
    nested->sensorCommand("setTransformationWorld", start);
    nested->sensorCommand("rotateWorld", "0.2 0 0.3");
    expectSamePose(nested->sensorCommand("getTransformationWorld", ""), viaSensor);
    // Rules out that both routes agree merely because neither moved the pose.
    EXPECT_NE(viaSensor, start);
    nested->sensorCommand("setTransformationWorld", start);
    // Only the first number changes sign: 4 becomes -4, while -2 is passed on as it is.
    sensor->sensorCommand("translatePose", "4 -2");
    const std::string translated = nested->sensorCommand("getTransformationWorld", "");
    nested->sensorCommand("setTransformationWorld", start);
    nested->sensorCommand("translateCamera", "-4 -2 0");
    expectSamePose(nested->sensorCommand("getTransformationWorld", ""), translated);
    EXPECT_NE(translated, start);
}

// A frame with nothing but background.
graphics::Image blankFrame() {
    graphics::Image img(640, 480, common::ECF_GRAY8);
    // A uniform grey value has no gradients, so the line model finds no edges to snap to.
    graphics::fillImage(img, 35);
    img.setOriginIsUpperLeft(true);
    return img;
}

// The sensor starts from a default pose slightly off the true one, locks on to the box, and then
// loses it for 61 frames. Each lost frame must show the right state and the qualities that go with
// it.
TEST_F(EdgeSensorCommands, HoldThenReinitialiseThenStartAgain) {
    EdgeBox box;
    float start[16];
    const float axis[3] = {0, 1, 0}, offset[3] = {1, -1, 2};
    perturbEdgeBoxPose(truth, axis, 1.f, offset, start);
    math::FMatrix pose(4, 4);
    pose.setFromArray(start);
    sensor->setDefaultPose(pose);
    sensor->sensorCommand("setEdgeTrackingActive", "true");
    double t = 1.0;
    {
        PictureFrame seen(renderEdgeBox(box, truth, edgeBoxCamera()), t);
        sensor->processFrame(&seen.frame);
    }
    ASSERT_EQ(sensor->state, 3);
    // 0.45 is the default quality threshold for tracking.
    EXPECT_GT((*sensor->getQualities())[1], 0.45f);
    const graphics::Image blank = blankFrame();
    for (int k = 1; k <= 61; ++k) {
        PictureFrame lost(blank, t += 1.0);
        sensor->processFrame(&lost.frame);
        const std::map<int, float>& q = *sensor->getQualities();
        // Lost frames 1 and 2 are held in state 4, frames 3 to 60 are in state 5, and frame 61
        // falls back to state 2.
        const int expected = k <= 2 ? 4 : k <= 60 ? 5 : 2;
        ASSERT_EQ(sensor->state, expected) << "lost frame " << k;
        if (expected == 4) {
            // While the pose is held, entry 1 still reports the last score times the last ratio.
            // From state 5 on it drops to 0 and entry 2 rises to 1.
            EXPECT_FLOAT_EQ(q.at(1), sensor->lastScore * sensor->lastRatio);
            EXPECT_FLOAT_EQ(q.at(2), 0.f);
        } else {
            EXPECT_FLOAT_EQ(q.at(1), 0.f);
            EXPECT_FLOAT_EQ(q.at(2), 1.f);
        }
    }
    // Found again from the default pose.
    PictureFrame seen(renderEdgeBox(box, truth, edgeBoxCamera()), t += 1.0);
    sensor->processFrame(&seen.frame);
    EXPECT_EQ(sensor->state, 3);
}

TEST_F(EdgeSensorCommands, NoReinitialisationWindowGoesStraightToInitialisation) {
    EdgeBox box;
    math::FMatrix pose(4, 4);
    pose.setFromArray(truth);
    sensor->setDefaultPose(pose);
    sensor->sensorCommand("setEdgeTrackingActive", "true");
    // With a window of 0 the sensor must never enter state 5.
    sensor->sensorCommand("setNumFramesToReinit", "0");
    PictureFrame seen(renderEdgeBox(box, truth, edgeBoxCamera()), 1.0);
    sensor->processFrame(&seen.frame);
    ASSERT_EQ(sensor->state, 3);
    const graphics::Image blank = blankFrame();
    // The two held frames stay as before, and the third lost frame already leads to state 2.
    const int expected[] = {4, 4, 2, 2};
    for (int k = 0; k < 4; ++k) {
        PictureFrame lost(blank, 2.0 + k);
        sensor->processFrame(&lost.frame);
        EXPECT_EQ(sensor->state, expected[k]) << k;
    }
}

}  // namespace
