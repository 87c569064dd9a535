/*
 * Feeds rendered frames of a camera sweep to a SLAMInitializationSensor and compares its answers,
 * keyframes, map and written files with what the renderer knows about the scene. Several tests
 * build a sensor from an XML snippet with configured and let runSweep pass frames until the map is
 * done; others call processFrame by hand or only send commands. The SLAMInitializationSweep
 * fixture renders its images once and shares them between its tests, while sensors and scratch
 * folders belong to a single test. Order matters: configuration and camera come first, and the
 * first frame processed after startMapping becomes the reference keyframe.
 */
#include "Tracking/SLAM/Sensors/SLAMInitializationSensor.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::SceneFrame;
using testsupport::SlamSceneGenerator;
using testsupport::SlamSceneOptions;

// A file that cannot be opened reads as an empty string, so callers notice it through their checks
// on the content.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tests by opening for reading, so a file that is present but unreadable counts as missing.
bool exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string scratchFolder()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/trelvo-slaminit-XXXXXX";
    return mkdtemp(folder) ? std::string(folder) : std::string("/tmp");
}

// Wraps the given parameters in a minimal Sensor element and runs them through the sensor's real
// configuration reader. The text is pasted in unescaped, so it has to be well-formed XML itself;
// an empty string leaves the defaults in force. The checks are EXPECT because googletest's ASSERT
// macros need a function that returns void.
std::unique_ptr<SLAMInitializationSensor> configured(const std::string& parameters, const MobileCamera& camera)
{
    std::unique_ptr<SLAMInitializationSensor> sensor(new SLAMInitializationSensor());
    std::unique_ptr<xml::IXml> xml(xml::createXml(false));
    const std::string text = "<Sensor Type=\"SLAMInitializationSensorSource\"><SensorID>S</SensorID><Parameters>" +
                             parameters + "</Parameters><SensorCOS><SensorCosID>Map</SensorCosID></SensorCOS></Sensor>";
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false));
    EXPECT_TRUE(sensor->readConfiguration(*xml, "/Sensor", Path()));
    sensor->setCamera(camera);
    return sensor;
}

// The accuracy tests sample more than the default 20 RANSAC hypotheses, so
// that the bounds hold whatever the clock-seeded draws.
const char* const kAccurate = "<NumberRANSACIterations>300</NumberRANSACIterations>";

// Angle of R_a^T R_b in degrees (row-major 4 x 4 poses).
double rotationDifference(const math::FMatrix& a, const float* b)
{
    // The trace of the product is the sum of the products of matching entries, so no matrix has to
    // be built. A trace of 3 gives 0 degrees; a trace of 1 gives acos(0), which is 90 degrees.
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += a(k, i) * b[4 * k + i];
    // Rounding can push the cosine slightly past 1 for nearly equal rotations, and acos would then
    // return NaN; the clamp prevents that.
    return std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2))) * 57.29577951308232;
}

// The scene and its images are static because rendering is shared by the whole suite; tests read
// them and must not alter them. The folder is an ordinary member, since googletest creates a new
// fixture object for each test.
class SLAMInitializationSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SlamSceneOptions options;
        // This count is repeated as 40 in SetUp and in the loop of the manager test, and one test
        // uses frame 39 as the last, so these places have to change together.
        options.frames = 40;
        scene = new SlamSceneGenerator(options);
        frames = new std::vector<graphics::Image>();
        if (!scene->ready())
            return;
        for (int k = 0; k < options.frames; ++k) {
            // The image is rendered straight into its place in the vector and taken out again on
            // failure. One failed frame leaves 39 entries and shifts the later ones, which SetUp
            // catches by its count.
            frames->emplace_back();
            if (!scene->renderFrame(k, frames->back()))
                frames->pop_back();
        }
    }
    static void TearDownTestSuite()
    {
        delete frames;
        delete scene;
        frames = nullptr;
        scene = nullptr;
    }
    void SetUp() override
    {
        // Checked before the frame count, so that an unusable scene reports its own error text and
        // not just a missing number of frames.
        ASSERT_TRUE(scene->ready()) << scene->error();
        ASSERT_EQ(frames->size(), 40u);
        folder = scratchFolder();
    }
    void TearDown() override { common::removeDirectory(Path::fromUTF8(folder.c_str())); }

    static SlamSceneGenerator* scene;
    static std::vector<graphics::Image>* frames;
    std::string folder;
};

SlamSceneGenerator* SLAMInitializationSweep::scene = nullptr;
std::vector<graphics::Image>* SLAMInitializationSweep::frames = nullptr;

// Runs the sweep: frames 0 .. start - 1 before "startMapping", then on until
// done. Returns the frame the map was done at, or -1.
int runSweep(SLAMInitializationSensor& sensor, const std::vector<graphics::Image>& frames, int start,
             std::vector<std::string>* statusBeforeStart = nullptr)
{
    // Frame k carries the time 1.0 + k in both loops, so time runs on across the start command and
    // tests can compute the expected keyframe times. With start = 0 this loop does nothing.
    for (int k = 0; k < start; ++k) {
        SceneFrame f(frames[static_cast<size_t>(k)], 1.0 + k);
        sensor.processFrame(&f.frame);
        // Read after the frame is processed, because the error status only turns to Error once an
        // image has arrived without a start.
        if (statusBeforeStart)
            statusBeforeStart->push_back(sensor.sensorCommand("requestMapStatus", "") + "/" +
                                         sensor.sensorCommand("requestErrorStatus", ""));
    }
    // Sent just before frame number start, which makes that frame the one where keypoints are
    // detected and the first keyframe.
    sensor.sensorCommand("startMapping", "");
    for (int k = start; k < static_cast<int>(frames.size()); ++k) {
        SceneFrame f(frames[static_cast<size_t>(k)], 1.0 + k);
        sensor.processFrame(&f.frame);
        if (sensor.isMapDone())
            return k;
    }
    return -1;
}

// Camera centre of a row-major world -> camera pose.
void centreOf(const float* pose, float* c)
{
    // The pose maps x to R x + t, so the centre is -R^T t, with t in elements 3, 7 and 11. With R
    // as identity and t = (-25, 0, 0) the centre is (25, 0, 0).
    for (int i = 0; i < 3; ++i)
        c[i] = -(pose[i] * pose[3] + pose[4 + i] * pose[7] + pose[8 + i] * pose[11]);
}

// Covers the whole life of one map: frames before the start, completion, geometry of the
// keyframes, the files written, and a restart on the same sensor.
TEST_F(SLAMInitializationSweep, BuildsAndWritesTheMapOfASidewaysSweep)
{
    std::unique_ptr<SLAMInitializationSensor> sensor = configured(kAccurate, scene->camera());
    const std::string path = folder + "/init.xml";
    // The path has to be set before the sweep, because the map is written during the processFrame
    // call that completes it. Commands without a result answer with a single space, not an empty
    // string.
    EXPECT_EQ(sensor->sensorCommand("saveTo", path), " ");
    std::vector<std::string> before;
    const int start = 3;
    const int doneAt = runSweep(*sensor, *frames, start, &before);
    for (const std::string& s : before)
        EXPECT_EQ(s, "Pending/Error");
    ASSERT_GT(doneAt, start) << "no map within the sweep";
    EXPECT_LT(doneAt, 35);
    EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Done");
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "NoError");
    EXPECT_EQ(sensor->sensorCommand("getMapPath", ""), path);
    EXPECT_GE(static_cast<int>(sensor->getInitialMap().size()), 100);
    // Exact comparison works here because the times are small whole numbers passed through as
    // doubles. With start = 3 the first keyframe has time 4.0.
    EXPECT_EQ(sensor->getFirstFrameTime(), 1.0 + start);
    EXPECT_EQ(sensor->getInitializationTime(), 1.0 + doneAt);
    ASSERT_NE(sensor->getFirstFramePyramid(), nullptr);
    ASSERT_NE(sensor->getInitializationFramePyramid(), nullptr);
    EXPECT_FALSE(sensor->getInlierObservations().empty());
    // Once the map is done, the first frame's keypoints are as many as the inlier observations, so
    // outliers no longer count in either list.
    EXPECT_EQ(sensor->getFirstFrameKeypoints().size(), sensor->getInlierObservations().size());

    // Relative pose of the two keyframes against the rendered path: the
    // camera only moved sideways (along its x axis). At the 6 degree
    // baseline angle where the map is made, the two views pin the rotation
    // well and the direction of motion to a few degrees (its component
    // along the viewing axis trades against depth); the refinement keeps the
    // baseline length of 100 within the scale the two views can tell.
    float first[16], current[16];
    scene->pathPose(start, first);
    scene->pathPose(doneAt, current);
    // Maps coordinates of the first camera into the second: undo the first pose, then apply the
    // second. This cancels the map frame, so the plane alignment does not affect the comparison.
    const math::FMatrix relative = sensor->getSecondKeyframePose() * sensor->getFirstKeyframePose().inverse();
    float truth[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_LT(rotationDifference(relative, truth), 1.0);
    const float t[3] = {relative(0, 3), relative(1, 3), relative(2, 3)};
    const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    EXPECT_NEAR(length, 100.0f, 12.0f);
    // A camera moving along +x sees the scene shift along -x, hence the minus sign. For t = (-99,
    // 0, 10) the length is about 99.5, the cosine about 0.995 and the angle about 5.8 degrees,
    // which passes.
    EXPECT_LT(std::acos(std::min(1.0f, -t[0] / length)) * 57.29578f, 8.0f);

    // Written next to the configuration: the map and its configuration.
    const std::string text = readFile(path);
    EXPECT_NE(text.find("map0.f3b"), std::string::npos);
    EXPECT_NE(text.find("ML3D"), std::string::npos);
    EXPECT_NE(text.find("<FeatureOrientationAssignment>regular</FeatureOrientationAssignment>"), std::string::npos)
        << text;
    std::unique_ptr<xml::IXml> xml(xml::createXml(false));
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false));
    UniqueFeatureContainer<Feature3D> loaded(3, 5000);
    EXPECT_EQ(loadFeatureMap3D(loaded, createArchiveFileReader(Path::fromUTF8((folder + "/map0.f3b").c_str()))), 3);
    // Reading the archive back and comparing counts shows that no point was lost between the map
    // in memory and the file.
    EXPECT_EQ(loaded.size(), sensor->getInitialMap().size());

    // Done: further frames change nothing, until a new start.
    const size_t points = sensor->getInitialMap().size();
    {
        SceneFrame f((*frames)[39], 100.0);
        sensor->processFrame(&f.frame);
    }
    EXPECT_EQ(sensor->getInitialMap().size(), points);
    // A new start takes the finished sensor back to Pending; the next frame, at time 101.0, then
    // becomes the new first keyframe.
    sensor->sensorCommand("startMapping", "");
    EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
    {
        SceneFrame f((*frames)[20], 101.0);
        sensor->processFrame(&f.frame);
    }
    EXPECT_EQ(sensor->getFirstFrameTime(), 101.0);
    // Straight after detection no keypoint has been lost to tracking yet, so the tracked set and
    // the first frame's set have equal size.
    EXPECT_EQ(sensor->getTrackedKeypoints().size(), sensor->getFirstFrameKeypoints().size());
    EXPECT_GT(sensor->getTrackedKeypoints().size(), 300u);
}

// UseEgomotionEstimation set to true is what turns the plane alignment off, so map points can be
// projected with the camera model directly, without applying a keyframe pose. Nothing is written,
// so no saveTo path is needed for NoError.
TEST_F(SLAMInitializationSweep, MapPointsMatchTheRenderedDepthsAtTheBaselineScale)
{
    // Without the plane alignment the map stays in the first camera's frame.
    std::unique_ptr<SLAMInitializationSensor> sensor =
        configured(std::string(kAccurate) + "<UseEgomotionEstimation>true</UseEgomotionEstimation>"
                   "<WriteMapAndXMLConfig>false</WriteMapAndXMLConfig>",
                   scene->camera());
    const int start = 5;
    const int doneAt = runSweep(*sensor, *frames, start);
    ASSERT_GT(doneAt, start);
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "NoError");
    float first[16], current[16], c0[3], c1[3];
    scene->pathPose(start, first);
    scene->pathPose(doneAt, current);
    // The translation column of a world-to-camera pose is not the camera's position, so the
    // baseline is measured between centres.
    centreOf(first, c0);
    centreOf(current, c1);
    const float baseline = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                                     (c1[2] - c0[2]) * (c1[2] - c0[2]));
    const float scale = baseline / 100.0f;  // millimetres per map unit
    const MobileCamera camera = scene->camera();
    // Rendered depth over map depth per point: their common value is the
    // map's scale, their spread its shape.
    std::vector<double> ratios;
    for (const auto& entry : sensor->getInitialMap()) {
        const Feature3D& p = entry.second;
        // Points in front of the camera have negative z in this convention, so -p.z is the depth.
        // The check also keeps the divisions below away from zero.
        ASSERT_LT(p.z, 0.0f);
        // The point's pixel in the first keyframe, and the scene's depth there.
        const float u = camera.getFx() * p.x / p.z + camera.getCx();
        const float v = camera.getFy() * p.y / p.z + camera.getCy();
        float world[3], depth;
        // A ray that hits nothing adds no ratio. The count check after the loop ensures that
        // enough hits remain for the statistics.
        if (scene->castRay(first, u, v, world, &depth))
            ratios.push_back(depth / -p.z);
    }
    ASSERT_GT(ratios.size(), 100u);
    std::sort(ratios.begin(), ratios.end());
    // The median resists mismatched points. With a baseline of 80 mm the scale is 0.8 mm per unit;
    // a point at map depth 1000 and rendered depth 800 has ratio 0.8, and median / scale becomes
    // 1.
    const double median = ratios[ratios.size() / 2];
    // 100 map units per baseline, within the few per cent a 6 degree
    // two-view estimate leaves along the viewing direction.
    EXPECT_NEAR(median / scale, 1.0, 0.08);
    std::vector<double> errors;
    // Dividing by the median removes the overall scale, so these errors measure only the map's
    // shape. Half of the points must be within 1 % and about 80 % within 3 %; the worst fifth is
    // left unbounded.
    for (const double r : ratios)
        errors.push_back(std::fabs(r / median - 1.0));
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.01);
    EXPECT_LT(errors[errors.size() * 8 / 10], 0.03);
}

// With the boxes removed, the target plane is the dominant structure, and the default plane
// alignment should carry it to z = 0. The scene differs from the shared one, so this test renders
// its own frames.
TEST(SLAMInitializationPlane, TheMapOfAPlaneLiesOnZZeroAfterAlignment)
{
    SlamSceneOptions options;
    options.boxes.clear();
    options.frames = 40;
    SlamSceneGenerator scene(options);
    ASSERT_TRUE(scene.ready()) << scene.error();
    std::vector<graphics::Image> frames(40);
    for (int k = 0; k < 40; ++k)
        ASSERT_TRUE(scene.renderFrame(k, frames[static_cast<size_t>(k)]));
    std::unique_ptr<SLAMInitializationSensor> sensor =
        configured(std::string(kAccurate) + "<WriteMapAndXMLConfig>false</WriteMapAndXMLConfig>", scene.camera());
    const int doneAt = runSweep(*sensor, frames, 2);
    ASSERT_GT(doneAt, 2);
    // The plane fitted to the aligned map is z = 0 within 1 % of the
    // baseline (100) at the centroid, and within 2 degrees in tilt (the
    // alignment fits its plane algebraically, mismatched points included);
    // single points scatter by the tracking's whole-pixel positions (about
    // 0.3 px, a few map units at this depth).
    // Least squares z = a x + b y + c.
    Eigen::Matrix3d A = Eigen::Matrix3d::Zero();
    Eigen::Vector3d rhs = Eigen::Vector3d::Zero();
    for (const auto& entry : sensor->getInitialMap()) {
        const Eigen::Vector3d row(entry.second.x, entry.second.y, 1.0);
        // Accumulates the normal equations of the fit; solving them yields a, b and c in that
        // order.
        A += row * row.transpose();
        rhs += row * entry.second.z;
    }
    const Eigen::Vector3d fit = A.ldlt().solve(rhs);
    // The length of the slope vector (a, b) is the tangent of the tilt. Slopes of 0.03 and 0.01
    // give about 0.032, or 1.8 degrees, just under the limit.
    EXPECT_LT(std::hypot(fit[0], fit[1]), std::tan(2.0 / 57.29578));
    EXPECT_LT(std::fabs(fit[2]), 1.0);
    std::vector<float> heights;
    for (const auto& entry : sensor->getInitialMap())
        heights.push_back(std::fabs(entry.second.z));
    ASSERT_GT(heights.size(), 100u);
    std::sort(heights.begin(), heights.end());
    // The plane fit averages scatter away, so the median height separately bounds how far typical
    // points stray from the plane.
    EXPECT_LT(heights[heights.size() / 2], 6.0f);

    // Both keyframes above the plane at the rendered height and tilt, in map
    // units of 100 per baseline (the scale is as good as the triangulation
    // at a 6 degree baseline angle: a few per cent).
    float c0[3], c1[3], pose[16];
    scene.pathPose(2, pose);
    centreOf(pose, c0);
    scene.pathPose(doneAt, pose);
    centreOf(pose, c1);
    const float baseline = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]));
    // Converts the rendered height into map units. A height of 650 with a baseline of 80 gives
    // 812.5, and the 4 % tolerance below then allows 32.5 units either way.
    const float expectedHeight = options.startCenter[2] * 100.0f / baseline;
    // Looking down at the target: the viewing axis leans by atan(250 / 650).
    const float expectedTilt = std::atan2(-options.startCenter[1], options.startCenter[2]);
    for (const math::FMatrix* keyframe : {&sensor->getFirstKeyframePose(), &sensor->getSecondKeyframePose()}) {
        // The inverse maps camera to map coordinates, so its last column holds the camera centre
        // and its third column the camera's z axis.
        const math::FMatrix toWorld = keyframe->inverse();
        EXPECT_NEAR(toWorld(2, 3), expectedHeight, 0.04f * expectedHeight);
        // The camera's -z axis in the map frame.
        const float down = -toWorld(2, 2);
        // A camera looking straight down has toWorld(2, 2) = 1, so down is -1 and the angle is 0;
        // any lean away from the vertical increases it.
        EXPECT_NEAR(std::acos(-down), expectedTilt, 2.0f / 57.29578f);
    }
}

TEST(SLAMInitializationSensor, ConfigurationKeysFollowTheirDefaultRules)
{
    const MobileCamera camera(500, 500, 320, 240, 640, 480);
    // The rows below fill these fields by position, so a new field has to be added at the same
    // place in each row.
    const struct {
        const char* name;
        std::string parameters;
        float angle;
        int iterations;
        float threshold;
        int features;
        int minMapSize;
        float baseline;
        const char* path;
        // The align flag is the inverse of UseEgomotionEstimation: the text true makes it false,
        // while True is not recognised and leaves the default of true.
        bool draw, returnPose, write, align;
        // Unlike the other counts this one keeps a negative value: -3 is stored as given, whereas
        // -5 for NumberOfFeaturesToTrack falls back to 500.
        int extensible;
    } cases[] = {
        {"defaults", "", 6.0f, 20, 2.0f, 500, 100, 100.0f, "", true, false, true, true, 0},
        // Values outside their range and texts that are not numbers fall
        // back; only the exact lower-case words switch.
        {"fallbacks",
         "<BaseLineAngleThreshold>-1</BaseLineAngleThreshold><NumberRANSACIterations>0</NumberRANSACIterations>"
         "<RANSACThreshold>abc</RANSACThreshold><NumberOfFeaturesToTrack>-5</NumberOfFeaturesToTrack>"
         "<MinMapSize>0</MinMapSize><BaselineLength>0</BaselineLength><XMLName></XMLName>"
         "<DrawFeatures>False</DrawFeatures><ReturnPoseDuringInitialization>TRUE</ReturnPoseDuringInitialization>"
         "<WriteMapAndXMLConfig>FALSE</WriteMapAndXMLConfig><UseEgomotionEstimation>True</UseEgomotionEstimation>",
         6.0f, 20, 2.0f, 500, 100, 100.0f, "", true, false, true, true, 0},
        {"given",
         "<BaseLineAngleThreshold>4.5</BaseLineAngleThreshold><NumberRANSACIterations>50</NumberRANSACIterations>"
         "<RANSACThreshold>3</RANSACThreshold><NumberOfFeaturesToTrack>300</NumberOfFeaturesToTrack>"
         "<MinMapSize>60</MinMapSize><BaselineLength>250</BaselineLength><XMLName>/x/y.xml</XMLName>"
         "<DrawFeatures>false</DrawFeatures><ReturnPoseDuringInitialization>true</ReturnPoseDuringInitialization>"
         "<WriteMapAndXMLConfig>false</WriteMapAndXMLConfig><UseEgomotionEstimation>true</UseEgomotionEstimation>"
         "<NumExtensibleFeatures>-3</NumExtensibleFeatures><ZNCCThreshold>0.9</ZNCCThreshold>",
         4.5f, 50, 3.0f, 300, 60, 250.0f, "/x/y.xml", false, true, false, false, -3},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SLAMInitializationSensor> s = configured(c.parameters, camera);
        // The expected floats, such as 4.5 and 250, have exact binary forms, so plain equality is
        // enough.
        EXPECT_EQ(s->baseLineAngleThreshold, c.angle) << c.name;
        EXPECT_EQ(s->numberRANSACIterations, c.iterations) << c.name;
        EXPECT_EQ(s->ransacThreshold, c.threshold) << c.name;
        EXPECT_EQ(s->numberOfFeaturesToTrack, c.features) << c.name;
        EXPECT_EQ(s->minMapSize, c.minMapSize) << c.name;
        EXPECT_EQ(s->baselineLength, c.baseline) << c.name;
        EXPECT_EQ(s->sensorCommand("getMapPath", ""), c.path) << c.name;
        EXPECT_EQ(s->drawFeatures, c.draw) << c.name;
        EXPECT_EQ(s->returnPoseDuringInitialization, c.returnPose) << c.name;
        EXPECT_EQ(s->writeMapAndXMLConfig, c.write) << c.name;
        EXPECT_EQ(s->dominantPlaneAlignment, c.align) << c.name;
        EXPECT_EQ(s->numExtensibleFeatures, c.extensible) << c.name;
        // Before any frame the count is 10000, even in the row that asks for 300 features. After a
        // detection it equals the number of tracked keypoints, as the drawing test checks.
        EXPECT_EQ(s->getKeypointCount(), 10000) << c.name;
        EXPECT_EQ(s->getSensorType(), 16) << c.name;
    }
}

TEST(SLAMInitializationSensor, CommandsAnswerAsDocumented)
{
    std::unique_ptr<SLAMInitializationSensor> s = configured("", MobileCamera(500, 500, 320, 240, 640, 480));
    // The steps run in order on one sensor, so later answers depend on earlier commands: the empty
    // saveTo must leave /a/map.xml in place for getMapPath. Command names are case-sensitive, but
    // startmapping gets the same single space as startMapping, so the answer does not reveal a
    // misspelt name.
    const struct {
        const char* command;
        const char* value;
        const char* answer;
    } steps[] = {{"requestMapStatus", "", "Pending"},
                 {"requestErrorStatus", "", "NoError"},
                 {"saveTo", "/a/map.xml", " "},
                 {"saveTo", "", " "},
                 {"getMapPath", "", "/a/map.xml"},
                 {"isImageWellTextured", "", "NOT IMPLEMENTED ANYMORE"},
                 {"isImageWellTextured", "x", " "},
                 {"saveCorrespondencesToPrefix", "/tmp/none", " "},
                 {"startmapping", "", " "},
                 {"unknown", "1", " "},
                 {"startMapping", "", " "},
                 {"requestMapStatus", "", "Pending"}};
    for (const auto& step : steps)
        EXPECT_EQ(s->sensorCommand(step.command, step.value), step.answer) << step.command << " " << step.value;
}

TEST_F(SLAMInitializationSweep, WithoutStartEveryFrameIsPendingWithErrorAndAFrameWithoutImageChangesNothing)
{
    std::unique_ptr<SLAMInitializationSensor> sensor = configured("", scene->camera());
    // The frame without an image has to come first: after a real frame the status would already be
    // Error, and an unchanged state could not be told apart.
    Frame empty;
    sensor->processFrame(&empty);
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "NoError");
    for (int k = 0; k < 3; ++k) {
        SceneFrame f((*frames)[k], 1.0 + k);
        sensor->processFrame(&f.frame);
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
        EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "Error");
        EXPECT_TRUE(f.frame.getVisualization().lines.empty());
    }
}

TEST_F(SLAMInitializationSweep, DrawsTracksAndReportsTheProvisionalPose)
{
    // The middle variant shows that False is not recognised, so drawing stays on as in the
    // default; only the lower-case false switches it off.
    for (const char* draw : {"", "<DrawFeatures>False</DrawFeatures>", "<DrawFeatures>false</DrawFeatures>"}) {
        std::unique_ptr<SLAMInitializationSensor> sensor =
            configured(std::string(draw) + "<ReturnPoseDuringInitialization>true</ReturnPoseDuringInitialization>",
                       scene->camera());
        sensor->sensorCommand("startMapping", "");
        {
            SceneFrame f((*frames)[0], 1.0);
            sensor->processFrame(&f.frame);
        }
        math::FMatrix pose;
        // The detection frame has nothing to compare with yet. getPose still succeeds, but the
        // matrix is all zeros and the quality is 0, so callers have to look at the quality.
        ASSERT_TRUE(sensor->getPose(1, pose));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(pose.data[i], 0.0f);
        EXPECT_EQ((*sensor->getQualities())[1], 0.0f);
        const size_t keypoints = sensor->getTrackedKeypoints().size();
        EXPECT_EQ(static_cast<int>(keypoints), sensor->getKeypointCount());

        SceneFrame f((*frames)[4], 2.0);
        sensor->processFrame(&f.frame);
        const size_t tracked = sensor->getTrackedKeypoints().size();
        const VisualizationLines& v = f.frame.getVisualization();
        // The search is case-sensitive and matches only the last variant; the other two expect one
        // line and two points per tracked keypoint.
        if (std::string(draw).find(">false<") != std::string::npos) {
            EXPECT_TRUE(v.lines.empty()) << draw;
        } else {
            EXPECT_EQ(v.lines.size(), tracked) << draw;
            EXPECT_EQ(v.points.size(), 2 * tracked) << draw;
        }
        // Four frames on the path moved the camera by about 25 mm to the
        // right: the keypoints moved left in the image (the mean over the
        // kept ones; the nearest moved beyond the search and are lost).
        ASSERT_TRUE(sensor->getPose(1, pose));
        EXPECT_GT(pose(0, 3), 5.0f);
        // The provisional pose is a sideways shift only: y stays exactly 0 and the rotation's
        // first entry exactly 1, so these are compared without tolerance.
        EXPECT_EQ(pose(1, 3), 0.0f);
        EXPECT_EQ(pose(0, 0), 1.0f);
        EXPECT_EQ((*sensor->getQualities())[1], 1.0f);
    }
}

TEST_F(SLAMInitializationSweep, DumpsCorrespondencesIntoNumberedFiles)
{
    std::unique_ptr<SLAMInitializationSensor> sensor = configured("", scene->camera());
    const std::string prefix = folder + "/dump";
    sensor->sensorCommand("saveCorrespondencesToPrefix", prefix);
    sensor->sensorCommand("startMapping", "");
    for (int k = 0; k < 3; ++k) {
        SceneFrame f((*frames)[k], 1.0 + k);
        sensor->processFrame(&f.frame);
    }
    // The start frame detects; the two after it are dumped.
    EXPECT_TRUE(exists(prefix + "000.txt"));
    EXPECT_TRUE(exists(prefix + "001.txt"));
    EXPECT_FALSE(exists(prefix + "002.txt"));
    std::istringstream lines(readFile(prefix + "001.txt"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "# 2d-2d correspondences from SLAM initialization");
    std::getline(lines, line);
    EXPECT_EQ(line, "# Columns are: ID, u_reference, v_reference, pyr_reference, u_current, v_current, pyr_current");
    size_t rows = 0;
    unsigned long long previous = 0;
    // Each row must yield all seven columns. IDs have to rise strictly, which also rules out
    // duplicates, and starting from 0 the first ID must be at least 1.
    while (std::getline(lines, line)) {
        unsigned long long id;
        float ur, vr, uc, vc;
        int lr, lc;
        ASSERT_EQ(std::sscanf(line.c_str(), "%llu\t%f\t%f\t%d\t%f\t%f\t%d", &id, &ur, &vr, &lr, &uc, &vc, &lc), 7)
            << line;
        EXPECT_GT(id, previous);
        previous = id;
        EXPECT_EQ(lr, lc);
        EXPECT_LT(uc, ur + 1.0f);  // the scene moves left
        ++rows;
    }
    // Holds because 001 is the latest dump; the comparison has to come before another frame
    // changes the tracked set.
    EXPECT_EQ(rows, sensor->getTrackedKeypoints().size());

    const std::string other = folder + "/again";
    // Setting a prefix restarts the numbering, so the next frame writes 000 under the new name
    // although two dumps were made before.
    sensor->sensorCommand("saveCorrespondencesToPrefix", other);
    SceneFrame f((*frames)[3], 4.0);
    sensor->processFrame(&f.frame);
    EXPECT_TRUE(exists(other + "000.txt"));
    EXPECT_FALSE(exists(other + "001.txt"));
}

// No saveTo is sent, so the path stays empty and writing fails. The map still counts as done; only
// the error status tells that nothing was saved.
TEST_F(SLAMInitializationSweep, AMapThatCannotBeWrittenIsDoneWithError)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    std::unique_ptr<SLAMInitializationSensor> sensor = configured("", scene->camera());
    testing::internal::CaptureStderr();
    const int doneAt = runSweep(*sensor, *frames, 0);
    // The capture is ended and the old log level restored before the ASSERT, which would leave the
    // test early and carry both over into later tests.
    const std::string err = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(level);
    ASSERT_GT(doneAt, 0);
    EXPECT_NE(err.find("ERROR: Failed to save the tracking file ''"), std::string::npos) << err;
    EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Done");
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "Error");
    EXPECT_EQ(sensor->sensorCommand("getMapPath", ""), "");
}

// Runs the same mapping through a TrackingManager built from a full tracking configuration,
// showing that commands, camera and frames reach the sensor that way too.
TEST_F(SLAMInitializationSweep, RunsFromATrackingConfigurationThroughTheManager)
{
    TrackingManager manager;
    const std::string text =
        "<TrackingData><Sensors><Sensor Type=\"SLAMInitializationSensorSource\"><SensorID>Init</SensorID>"
        "<Parameters><MinMapSize>80</MinMapSize></Parameters><SensorCOS><SensorCosID>Map</SensorCosID></SensorCOS>"
        "</Sensor></Sensors><Connections><COS><Name>Map</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser>"
        "<SensorSource><SensorID>Init</SensorID><SensorCosID>Map</SensorCosID></SensorSource></COS></Connections>"
        "</TrackingData>";
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(text.c_str())));
    EXPECT_EQ(manager.getSensorType(), 16);
    manager.setCamera(scene->camera());
    const std::string path = folder + "/managed.xml";
    manager.sensorCommand("saveTo", path);
    manager.sensorCommand("startMapping", "");
    int k = 0;
    // The status is polled before each frame, so feeding stops once the map is done. If it never
    // is, the loop ends after 40 frames and the check below fails.
    for (; k < 40 && manager.sensorCommand("requestMapStatus", "") != "Done"; ++k) {
        SceneFrame f((*frames)[k], 1.0 + k);
        manager.processFrame(&f.frame);
    }
    EXPECT_EQ(manager.sensorCommand("requestMapStatus", ""), "Done");
    EXPECT_EQ(manager.sensorCommand("requestErrorStatus", ""), "NoError");
    EXPECT_TRUE(exists(path));
    // The feature map lands in the folder of the saveTo path under its own name, map0.f3b, not one
    // derived from managed.xml.
    EXPECT_TRUE(exists(folder + "/map0.f3b"));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
