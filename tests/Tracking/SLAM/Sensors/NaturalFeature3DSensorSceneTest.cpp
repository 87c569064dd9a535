// End to end on rendered frames: the SLAM initialisation sensor maps a
// sideways sweep and writes an ML3D configuration; that configuration loads
// through the tracking manager and the 3D feature-map sensor tracks the scene
// from viewpoints the map was not made from. A map saved with "saveMap:"
// loads and tracks again.

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Files/FileSystem.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"
#include "Tracking/SLAM/Sensors/SLAMInitializationSensor.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::SceneFrame;
using testsupport::SlamSceneGenerator;
using testsupport::SlamSceneOptions;

std::string scratchFolder()
{
    char folder[] = "/tmp/trelvo-ml3d-XXXXXX";
    return mkdtemp(folder) ? std::string(folder) : std::string("/tmp");
}

bool exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

Eigen::Matrix4d toEigen(const float* rowMajor)
{
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = rowMajor[4 * r + c];
    return m;
}

Eigen::Matrix4d toEigen(const math::FMatrix& m) { return toEigen(m.data); }

double rotationAngle(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    const double c = ((a.transpose() * b).trace() - 1.0) / 2.0;
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 57.29577951308232;
}

Eigen::Vector3d centre(const Eigen::Matrix4d& pose)
{
    return -pose.topLeftCorner<3, 3>().transpose() * pose.topRightCorner<3, 1>();
}

// A pose off the mapping sweep: the centre of path frame k raised and moved
// closer, looking at the path's target.
void offPathPose(const SlamSceneOptions& o, int k, float lift, float closer, float* pose)
{
    const float s = static_cast<float>(k) / static_cast<float>(o.frames - 1);
    float c[3], t[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = o.startCenter[i] + (o.endCenter[i] - o.startCenter[i]) * s;
        t[i] = o.startTarget[i] + (o.endCenter[i] - o.startCenter[i]) * s;
    }
    c[1] += lift;
    c[2] -= closer;
    const float up[3] = {0.0f, 1.0f, 0.0f};
    testsupport::lookAtPose(c, t, up, pose);
}

class NaturalFeature3DScene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SlamSceneOptions options;
        options.frames = 40;
        scene = new SlamSceneGenerator(options);
    }
    static void TearDownTestSuite()
    {
        delete scene;
        scene = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(scene->ready()) << scene->error();
        folder = scratchFolder();
    }
    void TearDown() override { common::removeDirectory(Path::fromUTF8(folder.c_str())); }

    // Maps the sweep with the SLAM initialisation sensor; false without a map.
    bool buildMap(const std::string& configuration)
    {
        std::unique_ptr<SLAMInitializationSensor> sensor(new SLAMInitializationSensor());
        std::unique_ptr<xml::IXml> xml(xml::createXml(false));
        const std::string text =
            "<Sensor Type=\"SLAMInitializationSensorSource\"><SensorID>S</SensorID><Parameters>"
            "<NumberRANSACIterations>300</NumberRANSACIterations></Parameters><SensorCOS><SensorCosID>Map"
            "</SensorCosID></SensorCOS></Sensor>";
        if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false) ||
            !sensor->readConfiguration(*xml, "/Sensor", Path()))
            return false;
        sensor->setCamera(scene->camera());
        sensor->sensorCommand("saveTo", configuration);
        const int start = 3;
        sensor->sensorCommand("startMapping", "");
        for (int k = start; k < scene->frameCount(); ++k) {
            graphics::Image gray;
            if (!scene->renderFrame(k, gray))
                return false;
            SceneFrame f(gray, 1.0 + k);
            sensor->processFrame(&f.frame);
            if (sensor->isMapDone()) {
                doneAt = k;
                break;
            }
        }
        if (!sensor->isMapDone() || sensor->hasError())
            return false;
        startFrame = start;
        firstKeyframe = toEigen(sensor->getFirstKeyframePose());
        secondKeyframe = toEigen(sensor->getSecondKeyframePose());
        return true;
    }

    // Map frame -> world: x_world = R_gs^T (s (R_ts x + t_ts) - t_gs).
    void mapToWorld()
    {
        float g[16];
        scene->pathPose(startFrame, g);
        const Eigen::Matrix4d gs = toEigen(g);
        scene->pathPose(doneAt, g);
        const Eigen::Matrix4d gd = toEigen(g);
        scale = (centre(gd) - centre(gs)).norm() / (centre(secondKeyframe) - centre(firstKeyframe)).norm();
        Eigen::Matrix4d scaled = firstKeyframe;
        scaled.topRightCorner<3, 1>() *= scale;
        Eigen::Matrix4d s = Eigen::Matrix4d::Identity();
        s.topLeftCorner<3, 3>() *= scale;
        worldFromMap = gs.inverse() * scaled * s;
    }

    struct Errors {
        int tracked = 0;
        double worstAngle = 0;
        double worstPosition = 0;
    };

    // Frames off the sweep; the sensor's own pose of the map against the
    // rendered truth.
    Errors trackOffPath(NaturalFeature3DSensor& sensor, int frames, float lift, float closer)
    {
        Errors e;
        for (int k = 0; k < frames; ++k) {
            const int pathFrame = startFrame + (k * (scene->frameCount() - 1 - startFrame)) / (frames - 1);
            const float ramp = std::min(1.0f, static_cast<float>(k) / 10.0f);
            float truth[16];
            offPathPose(scene->options(), pathFrame, lift * ramp, closer * ramp, truth);
            graphics::Image gray;
            if (!scene->render(truth, gray))
                continue;
            SceneFrame f(gray, 100.0 + k);
            sensor.processFrame(&f.frame);
            math::FMatrix pose;
            if (!sensor.getPose(1, pose))
                continue;
            ++e.tracked;
            const Eigen::Matrix4d t = toEigen(truth);
            const Eigen::Matrix4d p = toEigen(pose);
            // Predicted rotation of the map in the camera: R_truth R_worldFromMap.
            const Eigen::Matrix3d expected = t.topLeftCorner<3, 3>() * worldFromMap.topLeftCorner<3, 3>() / scale;
            e.worstAngle = std::max(e.worstAngle, rotationAngle(expected, p.topLeftCorner<3, 3>()));
            const Eigen::Vector4d c(centre(p).x(), centre(p).y(), centre(p).z(), 1.0);
            const Eigen::Vector3d world = (worldFromMap * c).head<3>();
            e.worstPosition = std::max(e.worstPosition, (world - centre(t)).norm());
        }
        return e;
    }

    static std::unique_ptr<NaturalFeature3DSensor> loadSensor(const std::string& path)
    {
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        std::unique_ptr<NaturalFeature3DSensor> sensor(new NaturalFeature3DSensor());
        const Path file = Path::fromUTF8(path.c_str());
        const Path base = Path::fromUTF8(path.substr(0, path.rfind('/')).c_str());
        if (!xml->loadFromFile(file, true) ||
            !sensor->readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", base))
            return nullptr;
        sensor->setCamera(scene->camera());
        return sensor;
    }

    static SlamSceneGenerator* scene;
    std::string folder;
    int startFrame = 0;
    int doneAt = 0;
    Eigen::Matrix4d firstKeyframe;
    Eigen::Matrix4d secondKeyframe;
    Eigen::Matrix4d worldFromMap;
    double scale = 1.0;
};

SlamSceneGenerator* NaturalFeature3DScene::scene = nullptr;

TEST_F(NaturalFeature3DScene, TheSlamInitialisationMapTracksNewViewpointsThroughTheManager)
{
    const std::string configuration = folder + "/init.xml";
    ASSERT_TRUE(buildMap(configuration));
    mapToWorld();

    // Loaded the way an application loads it.
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(Path::fromUTF8(configuration.c_str()))));
    EXPECT_EQ(manager.getSensorType(), 15);
    manager.setCamera(scene->camera());
    int managed = 0;
    for (int k = 0; k < 12; ++k) {
        float truth[16];
        offPathPose(scene->options(), startFrame + 2 * k, 20.0f * std::min(1.0f, k / 6.0f), 0.0f, truth);
        graphics::Image gray;
        ASSERT_TRUE(scene->render(truth, gray));
        SceneFrame f(gray, 50.0 + k);
        manager.processFrame(&f.frame);
        managed += TrackingValues::isTrackingState(manager.getTrackingValues(1).state) ? 1 : 0;
    }
    EXPECT_GE(managed, 10);

    // The sensor's own poses, against the truth, off the mapping sweep.
    std::unique_ptr<NaturalFeature3DSensor> sensor = loadSensor(configuration);
    ASSERT_TRUE(sensor);
    const Errors e = trackOffPath(*sensor, 24, 60.0f, 80.0f);
    const double sceneSize = scene->options().planeWidth;
    EXPECT_GE(e.tracked, 22);
    EXPECT_LT(e.worstAngle, 1.0);
    EXPECT_LT(e.worstPosition, 0.02 * sceneSize);
    RecordProperty("worstAngle", std::to_string(e.worstAngle));
    RecordProperty("worstPosition", std::to_string(e.worstPosition));
    std::printf("off-path: tracked %d, worst angle %.3f deg, worst position %.2f mm\n", e.tracked, e.worstAngle,
                e.worstPosition);

    // What the sensor learnt saves with "saveMap:", loads and tracks again.
    const size_t learnt = sensor->getTargets().front()->navigationTracker->getFeatureContainer().size();
    const std::string saved = folder + "/saved";
    ASSERT_TRUE(common::createFolder(Path::fromUTF8(saved.c_str()), false));
    EXPECT_EQ(sensor->sensorCommand("saveMap:" + saved, ""), "");
    ASSERT_TRUE(exists(saved + "/TrackingData_ML3D.xml"));
    ASSERT_TRUE(exists(saved + "/map0.f3b"));
    std::unique_ptr<NaturalFeature3DSensor> again = loadSensor(saved + "/TrackingData_ML3D.xml");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getTargets().front()->navigationTracker->getFeatureContainer().size(),
              static_cast<int>(learnt));
    const Errors r = trackOffPath(*again, 16, -30.0f, 40.0f);
    EXPECT_GE(r.tracked, 14);
    EXPECT_LT(r.worstAngle, 1.0);
    EXPECT_LT(r.worstPosition, 0.02 * sceneSize);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
