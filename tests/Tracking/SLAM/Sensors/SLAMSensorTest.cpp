/*
 * Drives a SLAMSensor with small XML configurations built in memory and checks replies, target
 * state and the text logged to stderr. The string helpers nest XML fragments, and the configuring
 * helper feeds the result to a fresh sensor and returns it with its outcome and log. Map tests
 * first load a sample map into a target, take a textual snapshot of it, and compare that snapshot
 * after a save, a load or a refused load. Order matters within the tests: the camera goes in
 * before the configuration is read, the threading mode is picked before the first frame, and files
 * saved by one step are read by later ones.
 */
#include "Tracking/SLAM/Sensors/SLAMSensor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/Descriptor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "tests/Tracking/SLAM/SlamMapFileFixtures.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

// Must name the same nesting of elements that configure() writes, since readConfiguration() looks
// for the sensor there.
const char kSensorPath[] = "/TrackingData/Sensors/Sensor";

// Both arguments are pasted in without escaping, so parameters may itself be an XML fragment,
// while id must hold no markup characters.
std::string cos(const std::string& id, const std::string& parameters)
{
    return "<SensorCOS><SensorCosID>" + id + "</SensorCosID><Parameters>" + parameters + "</Parameters></SensorCOS>";
}

// Owns the sensor and can be moved but not copied. References to targets taken from it are good
// only while this object lives.
struct Configured {
    std::unique_ptr<SLAMSensor> sensor{new SLAMSensor()};
    bool ok = false;
    std::string log;
};

// Wraps body in a complete document with a single Sensor, parses it and lets a new sensor read it.
// The attributes go verbatim into the Sensor tag. The base directory is what relative names in the
// body, such as "reference.png", are resolved against. A failed configuration is returned through
// ok instead of being reported here, so that tests can expect it.
Configured configure(const std::string& attributes, const std::string& body, const std::string& base = "",
                     bool withCamera = true)
{
    const std::string text = "<TrackingData><Sensors><Sensor Type=\"SLAMSensorSource\" " + attributes +
                             "><SensorID>SLAM</SensorID>" + body + "</Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns one.
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
    Configured out;
    // Has to come before readConfiguration(), which otherwise logs a warning and falls back to the
    // default camera.
    if (withCamera)
        out.sensor->setCamera(testsupport::testCamera());
    // GoogleTest permits one stderr capture at a time, so callers must not have a capture open
    // when they call configure().
    testing::internal::CaptureStderr();
    out.ok = out.sensor->readConfiguration(*xml, kSensorPath, Path::fromUTF8(base.c_str()));
    out.log = testing::internal::GetCapturedStderr();
    return out;
}

// The cheapest valid parameters: this initialisation needs no picture or map file. The optional
// tracking fragment follows as a sibling of the Initialization element.
std::string baseline(const std::string& tracking = "")
{
    return "<Initialization Type=\"baseline\"/>" + tracking;
}

TEST(SLAMSensorTest, IsTheFactorysType21)
{
    std::unique_ptr<ISensor> sensor(createSensor("SLAMSensorSource", ""));
    ASSERT_NE(nullptr, sensor);
    EXPECT_NE(nullptr, dynamic_cast<SLAMSensor*>(sensor.get()));
    EXPECT_EQ(21, sensor->getSensorType());
}

// COS ids count from 1 while the target vector counts from 0, so targets[0] carries id 1 and the
// name "first". The name lookups take the id, hence i + 1 in them.
TEST(SLAMSensorTest, EverySensorCosBecomesATargetInDocumentOrder)
{
    Configured c = configure("Version=\"2\"", cos("first", baseline()) + cos("second", baseline()) +
                                                  cos("third", baseline()));
    ASSERT_TRUE(c.ok) << c.log;
    const auto& targets = c.sensor->getTargets();
    // Fatal, because the loop below indexes three targets.
    ASSERT_EQ(3u, targets.size());
    const char* names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, targets[i]->cosId);
        EXPECT_EQ(names[i], targets[i]->cosName);
        EXPECT_EQ(names[i], c.sensor->getCoordinateSystemName(i + 1));
        EXPECT_EQ(names[i], (*c.sensor->getAutoConnectionNames())[i + 1]);
        EXPECT_NE(nullptr, targets[i]->trackingState.getPointTracker());
    }
    EXPECT_EQ(3, c.sensor->getNumberOfCoordinateSystems());
}

// Runs a table of configurations and checks result, target count and log for each. A sensor
// without any COS is accepted with a warning, whereas a missing file or an unknown version is an
// error and must leave no target behind.
TEST(SLAMSensorTest, ConfigurationCases)
{
    trelvo::testsupport::ScratchDir dir;
    graphics::Image texture = trelvo::testsupport::makeSyntheticTexture(160, 120, 5);
    texture.setOriginIsUpperLeft(true);
    // The picture cases load this file by its bare name, which works because the same directory is
    // passed to configure() as base.
    ASSERT_TRUE(ImageIO::saveImage(texture, Path::fromUTF8(dir.file("reference.png").c_str())));

    struct Case {
        const char* name;
        std::string attributes;
        std::string body;
        bool ok;
        std::size_t targets;
        const char* logPart;
    };
    const Case cases[] = {
        {"no SensorCOS", "Version=\"2\"", "", true, 0, "Warning: no COS defined in XML config\n"},
        {"missing map file", "Version=\"2\"",
         cos("M", "<Initialization Type=\"map\"><Map>missing.slam</Map></Initialization>"), false, 0,
         "ERROR: unable to read file '"},
        {"unsupported version", "Version=\"3\"", cos("A", baseline()), false, 0,
         "ERROR: passed XML configuration file has unsupported version\n"},
        {"missing reference picture", "Version=\"2\"",
         cos("P", "<Initialization Type=\"image\"><ReferenceImage>nothere.png</ReferenceImage></Initialization>"),
         false, 0, "ERROR: unable to load the reference image of COS 'P'\n"},
        {"image", "Version=\"2\"",
         cos("P", "<Initialization Type=\"image\"><ReferenceImage>reference.png</ReferenceImage></Initialization>"),
         true, 1, ""},
        {"layout 1 picture", "", cos("L", "<ReferenceImage>reference.png</ReferenceImage>"), true, 1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Configured c = configure(k.attributes, k.body, dir.path);
        EXPECT_EQ(k.ok, c.ok) << c.log;
        EXPECT_EQ(k.targets, c.sensor->getTargets().size());
        EXPECT_NE(std::string::npos, c.log.find(k.logPart)) << c.log;
    }

    // "markerless2d" of layout 1 is the image initialisation.
    Configured layout1 = configure("", cos("L", "<ReferenceImage>reference.png</ReferenceImage>"), dir.path);
    ASSERT_EQ(1u, layout1.sensor->getTargets().size());
    EXPECT_EQ("image", layout1.sensor->getTargets()[0]->initialization.initializationType);
    EXPECT_NE(nullptr, layout1.sensor->getTargets()[0]->initialization.initializer);
    Configured layout2 = configure(
        "Version=\"2\"",
        cos("P", "<Initialization Type=\"image\"><ReferenceImage>reference.png</ReferenceImage></Initialization>"),
        dir.path);
    ASSERT_EQ(1u, layout2.sensor->getTargets().size());
    EXPECT_EQ("image", layout2.sensor->getTargets()[0]->initialization.initializationType);
}

// Targets exist before the application supplies a camera, so setCamera() must also update those
// already configured. The width goes from the default 320 to 640 in both the tracking state and
// the initialiser's pyramid.
TEST(SLAMSensorTest, WithoutCameraTheTargetsUseTheDefaultOne)
{
    Configured c = configure("Version=\"2\"", cos("A", baseline()), "", false);
    ASSERT_TRUE(c.ok);
    EXPECT_NE(std::string::npos, c.log.find("Warning: using default camera\n")) << c.log;
    EXPECT_EQ(320u, c.sensor->getTargets()[0]->trackingState.getCamera().getWidth());
    // A camera given later reaches every target, with a pyramid of its size.
    c.sensor->setCamera(MobileCamera(500.f, 500.f, 320.f, 240.f, 640, 480));
    EXPECT_EQ(640u, c.sensor->getTargets()[0]->trackingState.getCamera().getWidth());
    ASSERT_NE(nullptr, c.sensor->getTargets()[0]->initialization.initializerPyramid);
    // Level 0 is the full-size level, so its width equals the camera's 640.
    EXPECT_EQ(640, c.sensor->getTargets()[0]->initialization.initializerPyramid->getLevel(0)->getWidth());
}

TEST(SLAMSensorTest, RequiredSensors)
{
    // The temporary Configured lives until the end of the full expression, which keeps the sensor
    // alive for the call on it.
    EXPECT_EQ(2, configure("Version=\"2\"", cos("A", baseline())).sensor->getRequiredSensors());
    // One target that asks for attitude prediction is enough to raise the value of the whole
    // sensor from 2 to 10, even though target A does not ask for it.
    EXPECT_EQ(10, configure("Version=\"2\"",
                            cos("A", baseline()) +
                                cos("B", baseline("<Tracking><UseAttitudeForMotionPrediction>true"
                                                  "</UseAttitudeForMotionPrediction></Tracking>")))
                      .sensor->getRequiredSensors());
}

// Uses two targets on purpose: requestErrorStatus answers "unsupported" here, but gives a real
// status at the end of the test, where the sensor has one target.
TEST(SLAMSensorTest, CommandReplies)
{
    Configured two = configure("Version=\"2\"", cos("A", baseline()) + cos("B", baseline()));
    ASSERT_TRUE(two.ok);
    SLAMSensor& s = *two.sensor;
    // The rows run in order on one sensor, so a row sees the switches set by those before it. No
    // frame has been processed yet, which is why target 2 can still be made synchronous. With ids
    // 1 and 2 in use, 5, 7 and the word "one" all fail to find a target.
    const struct {
        const char* command;
        const char* parameter;
        const char* reply;
    } cases[] = {
        {"requestMapStatus", "", "unsupported"},
        {"getMapPath", "x", "unsupported"},
        {"requestErrorStatus", "", "unsupported"},
        {"getNewMapFeatures", "", "failed"},
        {"enableKeyframe3dSerialization", "", "failed"},
        {"get3DMapPointsCount", "", "0"},
        {"get3DMapPoints", "", ""},
        {"get3DMapPoints", "9", ""},
        {"getKeyframeTimestampsAndCamToWorld", "", "Please provide a sensor cos id as parameter."},
        {"getKeyframeTimestampsAndCamToWorld", "9", ""},
        {"enableSynchronousMapRefinement", "", "Please provide a sensor cos id as parameter."},
        {"enableSynchronousMapRefinement", "7", "No cos cound"},
        {"enableSynchronousMapRefinement", "one", "No cos cound"},
        {"enableSynchronousMapRefinement", "2", "Map refinement is synchronous now."},
        {"disableSynchronousMapRefinement", "", "Please provide a sensor cos id as parameter."},
        {"disableSynchronousMapRefinement", "5", "No cos cound"},
        {"disableSynchronousMapRefinement", "2", "Map refinement is asynchronous now."},
        {"noSuchCommand", "", ""},
        {"store3DMapPointPositionsInStdVector", "140737488355328", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.reply, s.sensorCommand(k.command, k.parameter)) << k.command << " " << k.parameter;

    // Switches.
    s.sensorCommand("disableTriangulation", "");
    EXPECT_FALSE(s.getTargets()[0]->learningEnabled);
    EXPECT_FALSE(s.getTargets()[1]->learningEnabled);
    s.sensorCommand("enableTriangulation", "");
    EXPECT_TRUE(s.getTargets()[0]->learningEnabled);
    EXPECT_TRUE(s.getTargets()[1]->learningEnabled);
    // An id limits the command to that target. Disabling learning also stops map refinement, but
    // the reverse does not hold: enabling refinement afterwards leaves learning off.
    s.sensorCommand("disableLearning", "2");
    EXPECT_TRUE(s.getTargets()[0]->learningEnabled);
    EXPECT_FALSE(s.getTargets()[1]->learningEnabled);
    EXPECT_FALSE(s.getTargets()[1]->refinementContext.isRefinementEnabled());
    s.sensorCommand("enableMapRefinement", "2");
    EXPECT_TRUE(s.getTargets()[1]->refinementContext.isRefinementEnabled());
    EXPECT_FALSE(s.getTargets()[1]->learningEnabled);
    // "x2" is not accepted as id 2, so the refinement enabled just before stays on.
    s.sensorCommand("disableMapRefinement", "x2");
    EXPECT_TRUE(s.getTargets()[1]->refinementContext.isRefinementEnabled());
    s.sensorCommand("drawFeatures", "FALSE");
    EXPECT_FALSE(s.getTargets()[0]->status.drawFeatures);
    // "no" does not count as false. It turns drawing back on after "FALSE" had turned it off, and
    // does so for both targets.
    s.sensorCommand("drawFeatures", "no");
    EXPECT_TRUE(s.getTargets()[0]->status.drawFeatures);
    EXPECT_TRUE(s.getTargets()[1]->status.drawFeatures);

    // One target: its error status and its point count.
    Configured one = configure("Version=\"2\"", cos("A", baseline()));
    const std::string status = one.sensor->sensorCommand("requestErrorStatus", "");
    EXPECT_TRUE(status == "NoError" || status == "Error") << status;
    EXPECT_EQ("0", one.sensor->sensorCommand("get3DMapPointsCount", ""));
}

// A mapper thread starts some time after processFrame() has returned, so this polls up to 2000
// times with a sleep of 1 ms, about two seconds at least. It gives up silently, so the caller has
// to check isRunning() afterwards.
void waitUntilRunning(const Mapper& mapper)
{
    for (int i = 0; i < 2000 && !mapper.isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The synchronous mode can be chosen only before the first frame starts the
// mapper threads; synchronous targets never get one.
TEST(SLAMSensorTest, SynchronousModeBeforeTheFirstFrameOnly)
{
    Configured c = configure("Version=\"2\"", cos("A", baseline()) + cos("B", baseline()));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ("Map refinement is synchronous now.", c.sensor->sensorCommand("enableSynchronousMapRefinement", "2"));
    // A frame without any picture is enough to start the mapper threads.
    Frame frame;
    testing::internal::CaptureStderr();
    c.sensor->processFrame(&frame);
    testing::internal::GetCapturedStderr();
    waitUntilRunning(c.sensor->getTargets()[0]->mapper);
    EXPECT_TRUE(c.sensor->getTargets()[0]->mapper.isRunning());
    EXPECT_FALSE(c.sensor->getTargets()[1]->mapper.isRunning());
    EXPECT_EQ("Map refinement sync-mode can only be made synchronous before the first frame.",
              c.sensor->sensorCommand("enableSynchronousMapRefinement", "1"));
    // The refused command must also leave the flag untouched, not merely answer with the refusal.
    EXPECT_FALSE(c.sensor->getTargets()[0]->synchronous);
    // Switched back, a target gets its thread at the next frame.
    EXPECT_EQ("Map refinement is asynchronous now.", c.sensor->sensorCommand("disableSynchronousMapRefinement", "2"));
    c.sensor->processFrame(&frame);
    waitUntilRunning(c.sensor->getTargets()[1]->mapper);
    EXPECT_TRUE(c.sensor->getTargets()[1]->mapper.isRunning());
}

// Processing a frame with no targets must be possible and must not add an entry to the poses.
TEST(SLAMSensorTest, NoTargetReportsNothing)
{
    Configured c = configure("Version=\"2\"", "");
    ASSERT_TRUE(c.ok);
    Frame frame;
    c.sensor->processFrame(&frame);
    std::map<int, math::FMatrix> poses;
    c.sensor->getPoses(poses);
    EXPECT_TRUE(poses.empty());
}

// A target without initializer reports the failure (identity, quality 8)
// from its first frame on.
TEST(SLAMSensorTest, MissingInitializerReportsTheFailureEveryFrame)
{
    Configured c = configure("Version=\"2\"", cos("A", baseline()));
    ASSERT_TRUE(c.ok);
    // The configuration has built an initialiser, so it is taken away here to reach the failure
    // path.
    c.sensor->getTargets()[0]->initialization.initializer.reset();
    EXPECT_EQ("?", c.sensor->sensorCommand("requestErrorStatus", ""));
    trelvo::testsupport::ScratchDir dir;
    graphics::Image grey = testsupport::greyPicture(320, 240, 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A new frame for each pass, with timestamps 1, 2 and 3 so that time moves forward as in a
        // real sequence.
        testsupport::DepthFrame holder(320, 240, 1000);
        ImageStruct captured;
        captured.timestamp = 1.0 + i;
        holder.frame.capturedImage = &captured;
        // The frame gets its own clone, so each pass starts from the same grey picture.
        holder.frame.setTrackingImage(new graphics::Image(grey.clone()));
        testing::internal::CaptureStderr();
        c.sensor->processFrame(&holder.frame);
        const std::string log = testing::internal::GetCapturedStderr();
        // The message is required only for the first frame. For the later ones, the pose and
        // quality checks below are what count.
        if (i == 0) {
            EXPECT_NE(std::string::npos, log.find("ERROR: Failed to initialize SLAM: Initializer is 0\n")) << log;
        }
        math::FMatrix pose;
        // The failure is still delivered as a pose: getPose() succeeds and yields the identity,
        // and the quality of 8 is what marks it.
        ASSERT_TRUE(c.sensor->getPose(1, pose));
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(r == k ? 1.f : 0.f, pose(r, k));
        EXPECT_EQ(8.0f, (*c.sensor->getQualities())[1]);
        // The captured struct is declared after holder and so is destroyed first. Clearing the
        // pointer keeps holder's destructor from meeting a dangling one.
        holder.frame.capturedImage = nullptr;
    }
}

// Fills a target's map with the sample map, its descriptors through the point
// tracker and its fixed lists.
void fillTarget(SLAMTarget& target)
{
    testsupport::MapWithTables sample;
    testsupport::buildSampleMap(sample);
    trelvo::testsupport::ScratchDir dir;
    ASSERT_TRUE(sample.save(dir.file("fill.slam")));
    SLAMSerializer serializer;
    serializer.setPath(Path::fromUTF8(dir.file("fill.slam").c_str()));
    ASSERT_TRUE(serializer.loadMessage(true));
    BipartiteGraph& g = target.trackingMap.graph().graph();
    // These three tables are bound to the target's own graph, so the indices applyMessage() writes
    // to are the ones the loops below read.
    SLAMSerializer::DescriptorMap descriptors(g, nullptr);
    SLAMSerializer::FixedReferenceMap fixedReferences(g, false);
    SLAMSerializer::FixedFrameMap fixedFrames(g, false);
    std::vector<SLAMRawMap::KeyframeRecord> records;
    ASSERT_TRUE(serializer.applyMessage(target.trackingMap.sharedGraph(), records, descriptors, fixedReferences,
                                        fixedFrames));
    target.trackingMap.setKeyframeRecords(records);
    const ObservationGraph& graph = target.trackingMap.graph();
    std::vector<int> fixedRefs, fixedFrameList;
    // An index of -1 ends the walk over the references, and likewise over the frames below.
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        // Points may come without a descriptor and are then skipped. The save and load test relies
        // on such points for its warning.
        if (descriptors[r]) {
            target.trackingState.getPointTracker()->setReferenceDescriptor(r, *descriptors[r]->descriptor,
                                                                           descriptors[r]->sign);
            // The table holds raw pointers that nobody else here releases. The tracker must have
            // received the descriptor before its record is deleted, and the entry is cleared so
            // that no stale pointer remains.
            delete descriptors[r];
            descriptors[r] = nullptr;
        }
        if (fixedReferences[r])
            fixedRefs.push_back(r);
    }
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f))
        if (fixedFrames[f])
            fixedFrameList.push_back(f);
    // The fixed flags arrive as tables over the graph, while the refinement context wants lists of
    // indices, hence the two vectors collected above.
    target.refinementContext.setFixedReferences(fixedRefs);
    target.refinementContext.setFixedFrames(fixedFrameList);
}

// Saves from one sensor and loads into a second, so nothing can survive merely by staying in
// memory. Afterwards a series of damaged files must each be refused without changing the loaded
// map.
TEST(SLAMSensorTest, SaveAndLoadMapKeepPointsDescriptorsAndFlags)
{
    trelvo::testsupport::ScratchDir dir;
    Configured saver = configure("Version=\"2\"", cos("A", baseline()), dir.path);
    ASSERT_TRUE(saver.ok);
    SLAMTarget& source = *saver.sensor->getTargets()[0];
    fillTarget(source);
    const std::string before = testsupport::describeTarget(source);
    ASSERT_NE(std::string::npos, before.find(" d4 "));

    // The relative path is resolved against the base directory, and the command has to create the
    // "maps" folder, which does not exist yet.
    EXPECT_EQ("", saver.sensor->sensorCommand("saveMap", "maps/one.slam"));
    ASSERT_TRUE(std::filesystem::exists(dir.file("maps/one.slam")));
    // Saving must not alter the map being saved.
    EXPECT_EQ(before, testsupport::describeTarget(source));

    Configured loader = configure("Version=\"2\"", cos("A", baseline()), dir.path);
    SLAMTarget& target = *loader.sensor->getTargets()[0];
    testing::internal::CaptureStderr();
    EXPECT_EQ("", loader.sensor->sensorCommand("loadMap", "maps/one.slam"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(before, testsupport::describeTarget(target));
    // The loaded map says nothing about where the camera is now, so the target has to relocalise
    // in it instead of initialising or tracking on.
    EXPECT_TRUE(target.relocalizing);
    EXPECT_FALSE(target.initializing);
    EXPECT_FALSE(target.tracking);
    EXPECT_EQ("6", loader.sensor->sensorCommand("get3DMapPointsCount", ""));
    // Points without a descriptor are named.
    EXPECT_NE(std::string::npos, log.find("Warning: found no descriptor for reference ")) << log;
    // The mapper's map took the loaded map over.
    EXPECT_EQ(6, target.mapper.getMap().graph().getNumberOfReferences());
    EXPECT_EQ(3, target.mapper.getMap().graph().getNumberOfFrames());

    // Broken and missing files leave the loaded map as it is.
    std::vector<unsigned char> bytes = testsupport::readBytes(dir.file("maps/one.slam"));
    // Cuts the file to its first third, so it begins like a valid map and then breaks off. The
    // second file is 200 equal bytes and no map at all.
    bytes.resize(bytes.size() / 3);
    testsupport::writeBytes(dir.file("short.slam"), bytes);
    bytes.assign(200, 0x5A);
    testsupport::writeBytes(dir.file("noise.slam"), bytes);
    // Hostile files whose structure is sound join them, one per field kind.
    proto::SLAM good;
    {
        // The saved file is not a bare protobuf message, so its plain content is recovered before
        // parsing.
        std::vector<unsigned char> plain = testsupport::plaintextOf(dir.file("maps/one.slam"));
        ASSERT_TRUE(good.ParseFromArray(plain.data(), static_cast<int>(plain.size())));
    }
    std::vector<std::string> names = {"short.slam", "noise.slam", "absent.slam"};
    for (const testsupport::HostileMapEdit& edit : testsupport::hostileMapEdits()) {
        // Every edit starts from a fresh copy of the good message, so each file carries a single
        // kind of damage and a failure points to it.
        proto::SLAM message = good;
        edit.edit(message);
        names.push_back(std::string(edit.name) + ".slam");
        testsupport::writeMessage(dir.file(names.back()), message);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The successful load left this flag set. Without the reset, the check at the end of the
        // loop could not tell whether a refused load had touched it.
        target.relocalizing = false;
        testing::internal::CaptureStderr();
        const std::string answer = loader.sensor->sensorCommand("loadMap", name);
        const std::string failure = testing::internal::GetCapturedStderr();
        // The answer names the file; the same line is logged.
        const std::string expected =
            "ERROR: the map of COS 'A' could not be loaded from '" + dir.file(name) + "'; its map stays as it was";
        EXPECT_EQ(expected, answer);
        EXPECT_NE(std::string::npos, failure.find(expected + "\n")) << failure;
        EXPECT_EQ(before, testsupport::describeTarget(target));
        EXPECT_FALSE(target.relocalizing);
    }
    // The legacy name answers the same.
    EXPECT_EQ(0u, loader.sensor->sensorCommand("SLAM_deserialize", "absent.slam").find("ERROR: the map of COS 'A'"));
}

// Failures answer an error text naming the path; success answers "".
TEST(SLAMSensorTest, MapCommandsAnswerWhetherTheyWorked)
{
    trelvo::testsupport::ScratchDir dir;
    Configured c = configure("Version=\"2\"", cos("A", baseline()), dir.path);
    ASSERT_TRUE(c.ok) << c.log;
    fillTarget(*c.sensor->getTargets()[0]);
    testsupport::writeBytes(dir.file("plain-file"), {1, 2, 3});
    // Uses a regular file as if it were a directory, so the path cannot be created and saving has
    // to fail.
    const std::string blocked = dir.file("plain-file") + "/map.slam";
    // Order matters: the first row writes the "good.slam" that a later row loads. The answers show
    // the path actually used, so "missing.slam" appears with its directory, while the blocked
    // path, already complete, appears as given.
    const struct {
        const char* command;
        std::string parameter;
        std::string answer;
    } cases[] = {
        {"saveMap", "good.slam", ""},
        {"SLAM_serialize", "legacy.slam", ""},
        {"saveMap", blocked, "ERROR: the map of COS 'A' could not be saved to '" + blocked + "'"},
        {"SLAM_serialize", blocked, "ERROR: the map of COS 'A' could not be saved to '" + blocked + "'"},
        {"loadMap", "good.slam", ""},
        {"loadMap", "missing.slam",
         "ERROR: the map of COS 'A' could not be loaded from '" + dir.file("missing.slam") +
             "'; its map stays as it was"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.command) + " " + k.parameter);
        testing::internal::CaptureStderr();
        EXPECT_EQ(k.answer, c.sensor->sensorCommand(k.command, k.parameter));
        const std::string log = testing::internal::GetCapturedStderr();
        // Only failures must be logged, with the same text as the answer.
        if (!k.answer.empty()) {
            EXPECT_NE(std::string::npos, log.find(k.answer + "\n")) << log;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("good.slam")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("legacy.slam")));
}

TEST(SLAMSensorTest, MapPathsOfTheCommands)
{
    trelvo::testsupport::ScratchDir dir;
    Configured c = configure("Version=\"2\"", cos("A", baseline()), dir.path);
    fillTarget(*c.sensor->getTargets()[0]);
    // Without a path and without a configured one the map gets the time-stamped name.
    c.sensor->sensorCommand("saveMap", "");
    int maps = 0;
    // Searching backwards from position 0 can match only at the start of the name, so this adds 1
    // for each file whose name begins with "map_".
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        maps += entry.path().filename().string().rfind("map_", 0) == 0;
    EXPECT_EQ(1, maps);
    testing::internal::CaptureStderr();
    EXPECT_EQ("ERROR: no path was given or configured. No map is loaded", c.sensor->sensorCommand("loadMap", ""));
    EXPECT_EQ("ERROR: no path was given or configured. No map is loaded\n", testing::internal::GetCapturedStderr());
    // The legacy names.
    c.sensor->sensorCommand("SLAM_serialize", "legacy.slam");
    EXPECT_TRUE(std::filesystem::exists(dir.file("legacy.slam")));

    // A configured map path serves both commands; "saveMap:" anything saves there.
    Configured m = configure("Version=\"2\"",
                             cos("M", "<Initialization Type=\"map\"><Map>legacy.slam</Map></Initialization>"),
                             dir.path);
    ASSERT_TRUE(m.ok) << m.log;
    SLAMTarget& target = *m.sensor->getTargets()[0];
    EXPECT_EQ(6, target.trackingMap.graph().getNumberOfReferences());
    // Removed so that the next check passes only if the command writes the file again. The map
    // itself is already in memory, and the path inside the command text must be ignored in favour
    // of the configured one.
    std::filesystem::remove(dir.file("legacy.slam"));
    m.sensor->sensorCommand("something saveMap:/elsewhere", "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("legacy.slam")));
    // Reads back the file that the previous command has just written.
    m.sensor->sensorCommand("SLAM_deserialize", "");
    EXPECT_TRUE(target.relocalizing);
}

TEST(SLAMSensorTest, MapReadingCommands)
{
    trelvo::testsupport::ScratchDir dir;
    Configured c = configure("Version=\"2\"", cos("A", baseline()), dir.path);
    SLAMTarget& target = *c.sensor->getTargets()[0];
    fillTarget(target);
    const ObservationGraph& g = target.trackingMap.graph();

    // Repeats the command's formatting exactly: each coordinate is narrowed to float before
    // printing and followed by a blank, the last one included.
    std::ostringstream expected;
    std::vector<float> expectedFloats;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        for (int i = 0; i < 3; ++i) {
            expected << static_cast<float>(g.getReferencePosition(r)[i]) << " ";
            expectedFloats.push_back(static_cast<float>(g.getReferencePosition(r)[i]));
        }
    }
    EXPECT_EQ(expected.str(), c.sensor->sensorCommand("get3DMapPoints", "1"));

    // Only a registered vector is filled; the parameter is never an address.
    std::vector<float> points = {1.0f};
    // Passes the real address of the vector as text. As nothing is registered yet, the vector must
    // keep its single 1.0.
    EXPECT_EQ("", c.sensor->sensorCommand("store3DMapPointPositionsInStdVector",
                                          std::to_string(reinterpret_cast<std::uintptr_t>(&points))));
    EXPECT_EQ(std::vector<float>({1.0f}), points);
    c.sensor->setMapPointVector(&points);
    EXPECT_EQ("", c.sensor->sensorCommand("store3DMapPointPositionsInStdVector", "0"));
    // The old 1.0 is gone, so the command replaces the contents instead of appending to them.
    EXPECT_EQ(expectedFloats, points);
    // The sensor outlives this local vector, so the registration is withdrawn before the vector is
    // destroyed.
    c.sensor->setMapPointVector(nullptr);

    // Keyframes by time: timestamp, then the first three rows of the
    // camera-to-world pose (the inverse of the stored world-to-camera one).
    const std::string keyframes = c.sensor->sensorCommand("getKeyframeTimestampsAndCamToWorld", "1");
    std::istringstream in(keyframes);
    std::vector<double> values;
    double v;
    while (in >> v)
        values.push_back(v);
    // Each keyframe prints its timestamp and 3 x 4 pose entries, 13 numbers in all, so three
    // keyframes give 39 and the timestamps sit at 0, 13 and 26.
    ASSERT_EQ(3u * 13u, values.size()) << keyframes;
    EXPECT_DOUBLE_EQ(10.0, values[0]);
    EXPECT_DOUBLE_EQ(10.25, values[13]);
    EXPECT_DOUBLE_EQ(10.5, values[26]);
    const std::vector<FrameID> keyframeIds = target.trackingMap.getKeyframeIDs();
    ASSERT_EQ(3u, keyframeIds.size());
    for (std::size_t k = 0; k < 3; ++k) {
        const Eigen::Matrix4d worldToCamera = g.getFramePose(g.findFrameIndex(keyframeIds[k]));
        Eigen::Matrix4d camToWorld = Eigen::Matrix4d::Identity();
        // The pose is printed row by row after the timestamp. For k = 1, r = 2, col = 3 the index
        // is 13 + 1 + 8 + 3 = 25, the last value before the third timestamp at 26. The bottom row
        // is not printed and comes from the identity.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col)
                camToWorld(r, col) = values[13 * k + 1 + static_cast<std::size_t>(4 * r + col)];
        // The product of a pose and its inverse is the identity. The tolerance absorbs the digits
        // lost when the values were printed as text.
        EXPECT_TRUE((camToWorld * worldToCamera).isIdentity(1e-5)) << k << "\n" << camToWorld * worldToCamera;
    }

    // The point cloud, split by the points tracked in this frame.
    target.trackedFeatures.clear();
    // Marks one point as tracked by hand, since no frame is processed in this test. Index and id
    // are both set so that they name the same point.
    SLAMTracking::TrackedPoint tracked{};
    tracked.referenceIndex = g.firstReference();
    tracked.referenceId = g.getReferenceID(g.firstReference());
    target.trackedFeatures.push_back(tracked);
    std::vector<Vector3d> inFrame, others;
    c.sensor->getPointCloud(inFrame, others, 1);
    // The one tracked point and the other five together make up the six points of the sample map.
    EXPECT_EQ(1u, inFrame.size());
    EXPECT_EQ(5u, others.size());
    testing::internal::CaptureStderr();
    // The sensor has only COS 1, so id 4 must be reported as unknown.
    c.sensor->getPointCloud(inFrame, others, 4);
    EXPECT_EQ("ERROR: requested COS not found\n", testing::internal::GetCapturedStderr());

    // The keyframe export of the single target.
    EXPECT_EQ("", c.sensor->sensorCommand("export3dKeyframes", dir.file("export/kf.obj")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("export/kf.obj")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("export/kf_KF_2.000000.png")));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
