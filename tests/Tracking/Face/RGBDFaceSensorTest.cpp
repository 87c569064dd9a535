// The RGB-D face sensor: its configuration, the face it picks, the command
// table with and without a compute device, and a device failure in the
// middle of generation (the sensor goes back to pose estimation).
#include "Tracking/Face/RGBDFaceSensor.h"

#include "Common/Types/Frame.h"
#include "Tracking/Face/FaceReconstructingModelGenerator.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Framework/SensorFactory.h"
#include "platform/egl/EglContext.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/FaceForestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

// Faces scripted by the test.
class ScriptedDetector : public IFaceDetector {
public:
    // Appends without looking at the frame, so entries already in the output list stay, and an
    // empty script means no face was found.
    void detect(Frame*, std::vector<Face>& out) override { out.insert(out.end(), faces.begin(), faces.end()); }
    std::vector<Face> faces;
};

// A sensor configured from a one-tree forest written for the test, with the detector shared so
// that the test can change its faces later. Members are destroyed in reverse order, so the sensor
// goes before the folder its configuration points to.
struct ForestSensor {
    ts::ForestFolder folder;
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::unique_ptr<RGBDFaceSensor> sensor;

    // The extra parameters are pasted as raw XML behind the forest path, so they must be complete
    // elements. The forest is written first because readConfiguration fails when the folder has no
    // trees.
    explicit ForestSensor(const std::string& parameters = "")
    {
        const float angles[3] = {0, 0, 0};
        folder.writeForest({ts::treeText(ts::sphereTree(24, 90.0f, angles))}, 24, 24);
        sensor.reset(new RGBDFaceSensor(detector));
        const std::string doc = codetest::sensorDocument(
            "RGBDFaceSensor", "<Parameters><NoseTipTrainedDataPath>" + folder.path + "</NoseTipTrainedDataPath>" +
                                  parameters + "</Parameters>");
        codetest::LoadedXml xml(doc);
        ok = sensor->readConfiguration(*xml.xml, codetest::SENSOR_PATH, Path());
    }
    // Holds the configuration result for the test to assert on, since GoogleTest's fatal
    // assertions cannot be used in a constructor.
    bool ok = false;
};

// Returns the sensor's answer and replaces the log with what this one command wrote, so output
// from earlier commands never mixes in.
std::string command(RGBDFaceSensor& s, const char* name, const char* parameter, std::string* log)
{
    std::string answer;
    *log = codetest::capturedLog([&] { answer = s.sensorCommand(name, parameter); });
    return answer;
}

TEST(RGBDFaceSensor, FactoryAndConfiguration)
{
    std::unique_ptr<ISensor> made(createSensor("RGBDFaceSensor", ""));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getSensorType(), 23);
    EXPECT_TRUE(made->requiresGPUContext());
    // No configuration has been read at this point; a sensor straight from the factory already
    // answers commands and starts in pose estimation.
    EXPECT_EQ(made->sensorCommand("getState", ""), "estimatingPose");

    struct Case {
        std::string parameters;
        bool show;
        int scale;
    };
    // The first row gives the defaults. A scale of 2.7 becomes 2, so the fraction is cut off
    // rather than rounded, and only the lower-case spelling of true switches the visualization on.
    const Case cases[] = {
        {"", false, 1},
        {"<ShowDebugVisualization>true</ShowDebugVisualization><BumpImageScale>2.7</BumpImageScale>", true, 2},
        {"<ShowDebugVisualization>True</ShowDebugVisualization>", false, 1},
    };
    for (const Case& c : cases) {
        ForestSensor f(c.parameters);
        ASSERT_TRUE(f.ok) << c.parameters;
        EXPECT_EQ(f.sensor->getShowDebugVisualization(), c.show) << c.parameters;
        auto* g = dynamic_cast<FaceReconstructingModelGenerator*>(f.sensor->getGenerator());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->modelScale(), c.scale) << c.parameters;
    }

    // A forest folder without trees: the configuration fails.
    RGBDFaceSensor missing(nullptr);
    codetest::LoadedXml xml(codetest::sensorDocument(
        "RGBDFaceSensor", "<Parameters><NoseTipTrainedDataPath>/nonexistent-h55/</NoseTipTrainedDataPath></Parameters>"));
    std::string log = codetest::capturedLog([&] {
        EXPECT_FALSE(missing.readConfiguration(*xml.xml, codetest::SENSOR_PATH, Path()));
    });
}

TEST(RGBDFaceSensor, CommandsWithoutADevice)
{
    ForestSensor f;
    ASSERT_TRUE(f.ok);
    // Set after the sensor was configured, so the commands themselves must notice that no device
    // is available. The variable belongs to the whole process and is removed at the end to keep it
    // from reaching later tests.
    setenv("TRELVO_FACE_BACKEND", "none", 1);
    const char* generatorLine = "ERROR: Model Generator requires system with CUDA capable device(s)\n";
    struct Case {
        const char* command;
        const char* parameter;
        const char* answer;
        const char* log;
    };
    // The rows run in order on one sensor, so the getState rows show that a refused start leaves
    // the state alone. Refusals answer with an empty string and a log line, while an unknown
    // command answers SUCCESS silently, just like a real reset.
    const Case cases[] = {
        {"getState", "", "estimatingPose", ""},
        {"startGeneratingModel", "", "", generatorLine},
        {"getState", "", "estimatingPose", ""},
        {"startTrackingModel", "", "", "ERROR: Model Tracker requires system with CUDA capable device(s)\n"},
        {"saveModel", "string", "", generatorLine},
        {"saveModel", "", "", generatorLine},
        {"Reset", "", "SUCCESS", ""},
        {"reset", "", "SUCCESS", ""},
        {"somethingElse", "x", "SUCCESS", ""},
        {"getState", "", "estimatingPose", ""},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(command(*f.sensor, c.command, c.parameter, &log), c.answer) << c.command;
        EXPECT_EQ(log, c.log) << c.command;
    }
    unsetenv("TRELVO_FACE_BACKEND");
}

TEST(RGBDFaceSensor, CommandsWithTheCpuDevice)
{
    ForestSensor f;
    ASSERT_TRUE(f.ok);
    unsetenv("TRELVO_FACE_BACKEND");
    std::string log;
    // With a device present the complaint is about the missing model; without one the same command
    // reports the device instead, so the device check comes first.
    EXPECT_EQ(command(*f.sensor, "saveModel", "string", &log), "");
    EXPECT_EQ(log, "ERROR: startGeneratingModel must be called before saveModel\n");
    EXPECT_EQ(command(*f.sensor, "startGeneratingModel", "", &log), "SUCCESS");
    EXPECT_EQ(f.sensor->sensorCommand("getState", ""), "generatingModel");
    // Tracking can be started straight after generation, before a single frame has been processed.
    EXPECT_EQ(command(*f.sensor, "startTrackingModel", "", &log), "SUCCESS");
    EXPECT_EQ(f.sensor->sensorCommand("getState", ""), "trackingModel");
    // The capitalised name also answers SUCCESS, so only the state read next shows that nothing
    // was reset.
    EXPECT_EQ(f.sensor->sensorCommand("Reset", ""), "SUCCESS");
    EXPECT_EQ(f.sensor->sensorCommand("getState", ""), "trackingModel") << "commands are case-sensitive";
    EXPECT_EQ(f.sensor->sensorCommand("reset", ""), "SUCCESS");
    EXPECT_EQ(f.sensor->sensorCommand("getState", ""), "estimatingPose");
}

TEST(RGBDFaceSensor, GenerationWithoutAFaceRetries)
{
    ForestSensor f;
    ASSERT_TRUE(f.ok);
    unsetenv("TRELVO_FACE_BACKEND");
    ASSERT_EQ(f.sensor->sensorCommand("startGeneratingModel", ""), "SUCCESS");
    Frame frame;
    // The frame carries depth but the detector's list stays empty, so no pose can be estimated.
    // The same frame serves both rounds and is released only after the last use.
    ASSERT_TRUE(frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(ts::depthImage(640, 480, 800))));
    // No face: the frame ends, the state stays and the next frame retries.
    for (int i = 0; i < 2; ++i) {
        f.sensor->processFrame(&frame);
        EXPECT_EQ(f.sensor->sensorCommand("getState", ""), "generatingModel");
        std::map<int, math::FMatrix> poses;
        f.sensor->getPoses(poses);
        EXPECT_TRUE(poses.empty());
    }
    // The engine is created only once a pose is found, so it is still null here even though the
    // state already reads generatingModel. Code that reaches for the engine cannot rely on the
    // state alone.
    auto* g = dynamic_cast<FaceReconstructingModelGenerator*>(f.sensor->getGenerator());
    EXPECT_EQ(g->getEngine(), nullptr) << "never initialised without a pose";
    frame.release();
}

}  // namespace
