#ifndef TRELVO_TESTS_SUPPORT_PHOTOROOMSLAMRUN_H
#define TRELVO_TESTS_SUPPORT_PHOTOROOMSLAMRUN_H

// SLAM sensor runs over the ray-cast photo room (PhotoRoomScene): the clean
// frames are cast once, every run adds its own seeded noise, starts a fresh
// sensor (synchronous mapping, fixed random seed) and compares the reported
// poses with the known path. Shared by the SLAM accuracy tests and the SLAM
// benchmark.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "Common/Math/RandomUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "tests/support/PhotoRoomScene.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace testsupport {

struct PhotoRoomFrames {
    explicit PhotoRoomFrames(const PhotoRoomOptions& options = PhotoRoomOptions()) : scene(options)
    {
        if (!scene.ready())
            return;
        for (int i = 0; i < scene.frameCount(); ++i) {
            truth.push_back(scene.pathPose(i));
            clean.push_back(scene.render(truth.back()));
        }
    }
    PhotoRoomScene scene;
    std::vector<Eigen::Matrix4d, Eigen::aligned_allocator<Eigen::Matrix4d>> truth;
    std::vector<graphics::Image> clean;
};

struct PhotoRoomRunResult {
    bool configured = false;
    int firstTracked = -1;
    double trackedShare = 0.0;  // of the frames from the first tracked one on
    double ate = 0.0;           // mm, camera centres after a similarity alignment
    double msPerFrame = 0.0;
    int keyframes = 0;
    int points = 0;
    // Per frame: tracked flag and the reported map -> camera pose.
    std::vector<bool> tracked;
    std::vector<Eigen::Matrix4d, Eigen::aligned_allocator<Eigen::Matrix4d>> estimated;
    // Per frame: points in the map and points tracked in the frame.
    std::vector<int> mapPoints;
    std::vector<int> trackedPoints;
};

// Root-mean-square distance of the estimated camera centres to the true ones
// after the similarity transform that fits them best.
inline double absoluteTrajectoryError(const std::vector<Eigen::Vector3d>& estimated,
                                      const std::vector<Eigen::Vector3d>& truth)
{
    if (estimated.size() < 3 || estimated.size() != truth.size())
        return -1.0;
    Eigen::Matrix3Xd a(3, estimated.size()), b(3, truth.size());
    for (std::size_t k = 0; k < estimated.size(); ++k) {
        a.col(static_cast<Eigen::Index>(k)) = estimated[k];
        b.col(static_cast<Eigen::Index>(k)) = truth[k];
    }
    const Eigen::Matrix4d T = Eigen::umeyama(a, b, true);
    double sum = 0.0;
    for (std::size_t k = 0; k < estimated.size(); ++k)
        sum += ((T * estimated[k].homogeneous()).head<3>() - truth[k]).squaredNorm();
    return std::sqrt(sum / static_cast<double>(estimated.size()));
}

// initialization: the Initialization element of the configuration.
inline PhotoRoomRunResult runPhotoRoomSlam(const PhotoRoomFrames& frames, const std::string& initialization,
                                           uint32_t seed, const std::string& base = std::string(),
                                           float noiseSigma = 2.f)
{
    PhotoRoomRunResult result;
    const std::string text =
        "<TrackingData><Sensors><Sensor Type=\"SLAMSensorSource\" Version=\"2\"><SensorID>SLAM</SensorID>"
        "<SensorCOS><SensorCosID>room</SensorCosID><Parameters>" +
        initialization +
        "<Tracking><MaxNumberOfFeaturesToTrack>300</MaxNumberOfFeaturesToTrack>"
        "<MaxNumberOfFeaturesToRelocate>300</MaxNumberOfFeaturesToRelocate></Tracking>"
        "<Learning Enabled=\"true\"/></Parameters></SensorCOS></Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true))
        return result;
    tracking::SLAMSensor sensor;
    sensor.setCamera(frames.scene.camera());
    if (!sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor", Path::fromUTF8(base.c_str())))
        return result;
    if (sensor.sensorCommand("enableSynchronousMapRefinement", "1") != "Map refinement is synchronous now.")
        return result;
    result.configured = true;
    seedSharedRandom(seed);
    const int n = static_cast<int>(frames.clean.size());
    result.tracked.assign(static_cast<std::size_t>(n), false);
    result.estimated.assign(static_cast<std::size_t>(n), Eigen::Matrix4d::Identity());
    double seconds = 0.0;
    for (int i = 0; i < n; ++i) {
        const graphics::Image noisy =
            PhotoRoomScene::withNoise(frames.clean[static_cast<std::size_t>(i)], noiseSigma, seed * 7919u + i);
        SceneFrame frame(noisy, 1.0 + i / 30.0);
        const auto start = std::chrono::steady_clock::now();
        sensor.processFrame(&frame.frame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!sensor.getTargets().empty()) {
            result.mapPoints.push_back(sensor.getTargets()[0]->trackingMap.graph().getNumberOfReferences());
            result.trackedPoints.push_back(static_cast<int>(sensor.getTargets()[0]->trackedFeatures.size()));
        }
        math::FMatrix pose;
        std::map<int, float>* qualities = sensor.getQualities();
        if (!sensor.getPose(1, pose) || !qualities || (*qualities)[1] != 1.0f)
            continue;
        Eigen::Matrix4d e;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                e(r, c) = pose(r, c);
        result.estimated[static_cast<std::size_t>(i)] = e;
        result.tracked[static_cast<std::size_t>(i)] = true;
        if (result.firstTracked < 0)
            result.firstTracked = i;
    }
    result.msPerFrame = 1000.0 * seconds / std::max(1, n);
    std::vector<Eigen::Vector3d> est, truth;
    int hits = 0;
    for (int i = std::max(0, result.firstTracked); i < n && result.firstTracked >= 0; ++i) {
        if (!result.tracked[static_cast<std::size_t>(i)])
            continue;
        ++hits;
        est.push_back(PhotoRoomScene::centre(result.estimated[static_cast<std::size_t>(i)]));
        truth.push_back(PhotoRoomScene::centre(frames.truth[static_cast<std::size_t>(i)]));
    }
    if (result.firstTracked >= 0)
        result.trackedShare = static_cast<double>(hits) / (n - result.firstTracked);
    result.ate = absoluteTrajectoryError(est, truth);
    if (!sensor.getTargets().empty()) {
        result.keyframes = sensor.getTargets()[0]->trackingMap.getNumKeyframes();
        result.points = sensor.getTargets()[0]->trackingMap.graph().getNumberOfReferences();
    }
    return result;
}

// The baseline start with a coordinate-system origin ("" for the default).
inline std::string baselineInitialization(const std::string& origin)
{
    std::string text = "<Initialization Type=\"baseline\">";
    if (!origin.empty())
        text += "<CoordinateSystemOrigin>" + origin + "</CoordinateSystemOrigin>";
    return text + "</Initialization>";
}

// The picture start from the scene's poster, written as a PNG into folder;
// empty when it cannot be written.
inline std::string pictureInitialization(const PhotoRoomScene& scene, const std::string& folder)
{
    const std::string path = folder + "/poster.png";
    if (!scene.writePoster(path))
        return std::string();
    char size[96];
    std::snprintf(size, sizeof(size), " WidthMM=\"%.1f\" HeightMM=\"%.1f\"", scene.posterWidth(),
                  scene.posterHeight());
    return "<Initialization Type=\"image\"><ReferenceImage" + std::string(size) + ">" + path +
           "</ReferenceImage></Initialization>";
}

}  // namespace testsupport
}  // namespace trelvo

#endif
