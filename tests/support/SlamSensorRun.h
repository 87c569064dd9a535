/*
 * Sets up a SLAM sensor from an in-memory configuration, feeds it frames in order and condenses
 * the outcome into a few figures. configure() has to succeed first, because step() and stats()
 * dereference the sensor it creates. runFrames() obtains a picture per index, rendered or blank,
 * and hands it to step(), which stores the tracking flag, pose and errors in vectors indexed by
 * frame. stats() then reads those vectors together with the sensor's current map, so it belongs
 * after the last frame.
 */
#ifndef TRELVO_TESTS_SUPPORT_SLAMSENSORRUN_H
#define TRELVO_TESTS_SUPPORT_SLAMSENSORRUN_H

// A SLAM sensor run over a rendered sequence of the plane-and-boxes scene
// (SlamSceneGenerator): the sensor starts from a ground-truth initializer
// and every frame's reported pose is compared with the known path. Shared by
// the scene tests and the frame-step benchmarks.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "tests/support/GroundTruthSlamInitializer.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace testsupport {

// Shares and errors cover only frames outside the blackout. An ate of 0 can also mean that fewer
// than three frames were tracked, and initialPoints is -1 when no target ever appeared.
struct SlamRunStats {
    double trackedShare = 0.0;
    double ate = 0.0;  // RMSE of the camera centres after a similarity alignment, mm
    double maxRotationErrorDeg = 0.0;
    double maxPositionError = 0.0;  // mm
    int keyframes = 0;
    int points = 0;
    int initialPoints = 0;
    int relocalisationDelay = -1;  // frames after the blackout until tracked again
};

inline SlamSceneOptions slamRunOptions(int frames)
{
    SlamSceneOptions options;
    options.frames = frames;
    // About one millimetre per frame along the scene, at 650 mm above it.
    const float half = 0.5f * static_cast<float>(frames);
    // With 30 frames the centre runs from x = -15 to x = 15, so 30 mm are spread over 29 steps.
    // The target starts at the same x as the centre, which keeps the viewing direction constant
    // along the path.
    options.startCenter[0] = -half;
    options.endCenter[0] = half;
    options.startTarget[0] = -half;
    return options;
}

class SlamSensorRun
{
public:
    explicit SlamSensorRun(int frames, int width = 640, int height = 480)
        : scene([&] {
              SlamSceneOptions o = slamRunOptions(frames);
              o.width = width;
              o.height = height;
              // Scaling the focal length with the width keeps the horizontal field of view: a
              // width of 320 gives 306.1 pixels.
              o.focal = 612.2f * static_cast<float>(width) / 640.0f;
              return o;
          }()),
          tracked(static_cast<std::size_t>(frames), false),
          rotationErrorDeg(static_cast<std::size_t>(frames), 0.0),
          positionError(static_cast<std::size_t>(frames), 0.0),
          estimated(static_cast<std::size_t>(frames), Eigen::Matrix4f::Identity())
    {
    }

    // Scene diagonal, the size the position bounds refer to.
    double sceneSize() const
    {
        // The default 1600 x 1200 plane gives 2000 mm.
        return std::hypot(scene.options().planeWidth, scene.options().planeHeight);
    }

    // groundTruth false: the configured initializer (baseline) starts the map.
    bool configure(bool synchronous, const std::string& base = std::string(), bool groundTruth = true)
    {
        const std::string text =
            "<TrackingData><Sensors><Sensor Type=\"SLAMSensorSource\" Version=\"2\"><SensorID>SLAM</SensorID>"
            "<SensorCOS><SensorCosID>scene</SensorCosID><Parameters><Initialization Type=\"baseline\"/>"
            "<Tracking><MaxNumberOfFeaturesToTrack>300</MaxNumberOfFeaturesToTrack>"
            "<MaxNumberOfFeaturesToRelocate>300</MaxNumberOfFeaturesToRelocate>"
            "<MaximumReprojectionError>2.5</MaximumReprojectionError></Tracking>"
            "<Learning Enabled=\"true\"><MinNumberOfObservations>2</MinNumberOfObservations>"
            "<MinTriangulationAngle>2</MinTriangulationAngle>"
            "<MaxNumberOfFeaturesToLearn>200</MaxNumberOfFeaturesToLearn></Learning>"
            "</Parameters></SensorCOS></Sensor></Sensors></TrackingData>";
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true))
            return false;
        sensor.reset(new tracking::SLAMSensor());
        sensor->setCamera(scene.camera());
        if (!sensor->readConfiguration(*xml, "/TrackingData/Sensors/Sensor", Path::fromUTF8(base.c_str())))
            return false;
        // The command is sent only when synchronous is set, and success is recognised by the exact
        // reply text, so rewording that reply makes configure() fail.
        if (synchronous && sensor->sensorCommand("enableSynchronousMapRefinement", "1") !=
                               "Map refinement is synchronous now.")
            return false;
        // Created even when groundTruth is false, since step() sets a pose on it unconditionally.
        initializer = std::make_shared<GroundTruthSlamInitializer>(scene, 250);
        if (groundTruth)
            sensor->setExternalInitializer(initializer);
        return true;
    }

    Eigen::Matrix4f truePose(int i) const
    {
        float rowMajor[16];
        scene.pathPose(i, rowMajor);
        // The map only views the local row-major array; returning by value copies it into Eigen's
        // column-major matrix before the array goes away.
        return Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(rowMajor);
    }

    // Frames [from, to); frames in [blackoutStart, blackoutEnd) show a blank picture.
    void runFrames(int from, int to, int blackoutStart, int blackoutEnd)
    {
        for (int i = from; i < to; ++i) {
            graphics::Image grey;
            // The range is half-open, so equal bounds mean no blackout.
            const bool blank = i >= blackoutStart && i < blackoutEnd;
            if (blank) {
                grey = graphics::Image(scene.options().width, scene.options().height, common::ECF_GRAY8);
                grey.fill(scene.options().background);
            } else if (!scene.renderFrame(i, grey)) {
                // A frame that fails to render never reaches the sensor; its flag stays false and
                // stats() counts it as not tracked.
                continue;
            }
            step(i, grey);
        }
    }

    // The index i must lie in 0 .. frames - 1, as it addresses the result vectors unchecked.
    void step(int i, const graphics::Image& grey)
    {
        float rowMajor[16];
        scene.pathPose(i, rowMajor);
        // Set before processFrame() so that an initialization during this frame finds this frame's
        // true pose.
        initializer->setPose(rowMajor);
        // Timestamps advance at 30 frames per second from 1.0, so frame 30 is stamped 2.0.
        SceneFrame frame(grey, 1.0 + i / 30.0);
        sensor->processFrame(&frame.frame);
        // Latched once, at the first frame after which a target exists; later map growth does not
        // change it.
        if (firstPoints < 0 && !sensor->getTargets().empty())
            firstPoints = sensor->getTargets()[0]->trackingMap.graph().getNumberOfReferences();
        math::FMatrix pose;
        const std::size_t k = static_cast<std::size_t>(i);
        std::map<int, float>* qualities = sensor->getQualities();
        // Only a quality of exactly 1 counts as tracked. A missing entry is inserted as 0 by
        // operator[] and therefore counts as lost.
        if (!sensor->getPose(1, pose) || !qualities || (*qualities)[1] != 1.0f) {
            tracked[k] = false;
            return;
        }
        Eigen::Matrix4f e;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                e(r, c) = pose(r, c);
        estimated[k] = e;
        tracked[k] = true;
        const Eigen::Matrix4f t = truePose(i);
        // Both rotations are world -> camera, and the transpose inverts the true one, so the
        // product is the identity when they agree and its angle is the error.
        const Eigen::Matrix3f dR = e.topLeftCorner<3, 3>() * t.topLeftCorner<3, 3>().transpose();
        rotationErrorDeg[k] = Eigen::AngleAxisf(dR).angle() * 180.0 / M_PI;
        positionError[k] = (centre(e) - centre(t)).norm();
    }

    static Eigen::Vector3f centre(const Eigen::Matrix4f& pose)
    {
        // Solves R c + t = 0 for the centre c: with R the identity and t = (0, 0, -650) the result
        // is (0, 0, 650).
        return -pose.topLeftCorner<3, 3>().transpose() * pose.topRightCorner<3, 1>();
    }

    SlamRunStats stats(int blackoutStart, int blackoutEnd) const
    {
        SlamRunStats s;
        int counted = 0, hits = 0;
        std::vector<Eigen::Vector3f> est, truth;
        for (std::size_t k = 0; k < tracked.size(); ++k) {
            const int i = static_cast<int>(k);
            // Blackout frames count neither as hits nor as misses: 30 frames with a blackout of
            // [10, 15) leave 25 counted.
            if (i >= blackoutStart && i < blackoutEnd)
                continue;
            ++counted;
            if (!tracked[k])
                continue;
            ++hits;
            s.maxRotationErrorDeg = std::max(s.maxRotationErrorDeg, rotationErrorDeg[k]);
            s.maxPositionError = std::max(s.maxPositionError, positionError[k]);
            est.push_back(centre(estimated[k]));
            truth.push_back(centre(truePose(i)));
        }
        s.trackedShare = counted ? static_cast<double>(hits) / counted : 0.0;
        if (est.size() >= 3) {
            // The alignment in double: it is the measure, not the measured.
            Eigen::Matrix3Xd a(3, est.size()), b(3, truth.size());
            for (std::size_t k = 0; k < est.size(); ++k) {
                a.col(static_cast<Eigen::Index>(k)) = est[k].cast<double>();
                b.col(static_cast<Eigen::Index>(k)) = truth[k].cast<double>();
            }
            // The last argument lets the fit include scale, so a uniformly wrong map scale does
            // not show in ate, whereas maxPositionError, taken without alignment, does contain it.
            const Eigen::Matrix4d T = Eigen::umeyama(a, b, true);
            double sum = 0.0;
            for (std::size_t k = 0; k < est.size(); ++k) {
                const Eigen::Vector3d aligned = (T * a.col(static_cast<Eigen::Index>(k)).homogeneous()).head<3>();
                sum += (aligned - b.col(static_cast<Eigen::Index>(k))).squaredNorm();
            }
            s.ate = std::sqrt(sum / static_cast<double>(est.size()));
        }
        if (!sensor->getTargets().empty()) {
            tracking::SLAMTarget& target = *sensor->getTargets()[0];
            s.keyframes = target.trackingMap.getNumKeyframes();
            s.points = target.trackingMap.graph().getNumberOfReferences();
        }
        s.initialPoints = firstPoints;
        // A blackoutEnd of 0 means there was none and leaves the delay at -1. With an end of 20
        // and frame 22 the first one tracked, the delay is 2.
        if (blackoutEnd > 0)
            for (std::size_t k = static_cast<std::size_t>(blackoutEnd); k < tracked.size(); ++k)
                if (tracked[k]) {
                    s.relocalisationDelay = static_cast<int>(k) - blackoutEnd;
                    break;
                }
        return s;
    }

    // Declared first, so it is destroyed last, after the initializer constructed from it.
    SlamSceneGenerator scene;
    std::unique_ptr<tracking::SLAMSensor> sensor;
    std::shared_ptr<GroundTruthSlamInitializer> initializer;
    std::vector<bool> tracked;
    std::vector<double> rotationErrorDeg;
    std::vector<double> positionError;
    // Matrix4f may need stricter alignment than the standard allocator guarantees before C++17,
    // hence Eigen's allocator.
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> estimated;
    int firstPoints = -1;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
