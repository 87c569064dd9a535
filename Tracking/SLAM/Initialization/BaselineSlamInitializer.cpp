/*
 * Turns a run of camera frames into a starting map of two keyframes and triangulated points by
 * driving a private sensor. The first initialize call with a frame sets the sensor up, and each
 * call feeds it one frame and polls its status. When the map is done, buildOutputs converts the
 * sensor's results once, and later calls hand out the stored copy. The camera must be set before
 * the first call, because the sensor receives it only during set-up. A reported error makes the
 * object unusable for good.
 */
#include "Tracking/SLAM/Initialization/BaselineSlamInitializer.h"

#include <new>

#include "Common/Math/Ray.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"
#include "Tracking/SLAM/Sensors/SLAMInitializationSensor.h"

namespace trelvo {
namespace tracking {

namespace {

const char* const kSensorXPath = "/TrackingData/Sensors/Sensor";

// Entry (r, c) goes to out[c * 4 + r], so the x translation at (0, 3) lands in out[12]. Entries
// the pose lacks come from the identity, which gives a 3 x 4 pose the last row 0, 0, 0, 1.
void storeColumnMajor(const math::FMatrix& pose, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = (static_cast<uint32_t>(r) < pose.rows && static_cast<uint32_t>(c) < pose.cols) ? pose(r, c) : (r == c ? 1.f : 0.f);
}

// The viewing ray of a pixel in world coordinates: origin -R^T t, direction R^T d.
bool worldRay(const ICameraModel& model, const math::FMatrix& pose, float u, float v, math::Ray3f& ray)
{
    Eigen::Vector3f d;
    if (!model.imageToRay(Eigen::Vector2f(u, v), d))
        return false;
    Eigen::Vector3f origin, direction;
    for (int i = 0; i < 3; ++i) {
        // The swapped indices pose(k, i) apply the transpose, which is the inverse only while the
        // pose's 3 x 3 part is a pure rotation.
        origin[i] = -(pose(0, i) * pose(0, 3) + pose(1, i) * pose(1, 3) + pose(2, i) * pose(2, 3));
        direction[i] = pose(0, i) * d[0] + pose(1, i) * d[1] + pose(2, i) * d[2];
    }
    ray = math::Ray3f(origin, direction);
    return true;
}

}  // namespace

BaselineSlamInitializer::BaselineSlamInitializer()
    : m_baselineAngleThreshold(6.0f), m_gravityAlignedFeatures(true), m_drawFeatures(false),
      m_returnPoseDuringInitialization(true), m_numberOfExtensibleFeatures(500), m_keyframes(2),
      m_outputsBuilt(false), m_usable(true), m_provisionalPose(4, 4), m_dominantPlaneOrigin(true)
{
    m_provisionalPose.setDiagonal(1.f);
}

BaselineSlamInitializer::~BaselineSlamInitializer() = default;

std::unique_ptr<SLAMInitializationSensor> BaselineSlamInitializer::createSensor()
{
    // The nothrow form gives null when memory runs out, which setUpSensor tests for.
    return std::unique_ptr<SLAMInitializationSensor>(new (std::nothrow) SLAMInitializationSensor());
}

std::string BaselineSlamInitializer::generateSensorConfiguration() const
{
    return createStereoInitializationConfiguration(m_baselineAngleThreshold, m_gravityAlignedFeatures,
                                                   m_numberOfExtensibleFeatures, m_drawFeatures,
                                                   m_returnPoseDuringInitialization, !m_dominantPlaneOrigin);
}

// Configures a local sensor and moves it to m_sensor only at the end, so a failed step leaves
// m_sensor null and the next initialize tries again.
bool BaselineSlamInitializer::setUpSensor(int32_t frameNumber)
{
    std::unique_ptr<xml::IXml> document(xml::createXml(false));
    std::unique_ptr<SLAMInitializationSensor> sensor = createSensor();
    if (!document || !sensor) {
        logError("SLAM initialization could run. Bad alloc. Exiting.");
        return false;
    }
    const std::string configuration = generateSensorConfiguration();
    if (!document->loadFromMemory(configuration.c_str(), static_cast<int>(configuration.size()), false)) {
        logError("SLAM initialization could not be configured. Exiting.");
        return false;
    }
    // No files: the map goes to the caller only.
    document->addNode(std::string(kSensorXPath) + "/Parameters", "WriteMapAndXMLConfig", "false");
    if (!sensor->readConfiguration(*document, kSensorXPath, Path())) {
        logError("SLAM initialization could not be configured from XML. Exiting.");
        return false;
    }
    sensor->setCamera(m_camera);
    sensor->sensorCommand("startMapping", "");
    m_outputsBuilt = false;
    m_keyframes.assign(2, InitialKeyframe());
    m_keyframes[0].frameNumber = frameNumber;
    m_sensor = std::move(sensor);
    return true;
}

void BaselineSlamInitializer::buildOutputs()
{
    SLAMInitializationSensor& sensor = *m_sensor;
    // Saved because the assign below wipes the keyframes, and only setUpSensor knew this number.
    const int32_t firstFrameNumber = m_keyframes[0].frameNumber;
    m_keyframes.assign(2, InitialKeyframe());
    m_keyframes[0].frameNumber = firstFrameNumber;
    m_points.clear();

    const math::FMatrix& firstPose = sensor.getFirstKeyframePose();
    const math::FMatrix& secondPose = sensor.getSecondKeyframePose();
    storeColumnMajor(firstPose, m_keyframes[0].pose);
    storeColumnMajor(secondPose, m_keyframes[1].pose);
    m_keyframes[0].timestamp = sensor.getFirstFrameTime();
    m_keyframes[1].timestamp = sensor.getInitializationTime();
    const graphics::ImagePyramid* pyramids[2] = {sensor.getFirstFramePyramid(), sensor.getInitializationFramePyramid()};
    // A missing pyramid or level leaves that keyframe with its default image; the map is built all
    // the same.
    for (int k = 0; k < 2; ++k)
        if (pyramids[k] && pyramids[k]->getLevel(0))
            m_keyframes[k].image = InitialKeyframeImage::copyOf(*pyramids[k]->getLevel(0));

    const ICameraModel& model = *m_camera.getCameraModel();
    const SLAMInitializationSensor::KeypointMap& first = sensor.getFirstFrameKeypoints();
    int32_t id = 0;
    // Joins both frames' keypoints by the inlier's key and triangulates each pair. A pair without
    // a first-frame keypoint, a viewing ray or a closest point is skipped before id advances, so
    // id equals the index in m_points and in both observation lists: if the second of three pairs
    // is dropped, the others get 0 and 1.
    for (const auto& inlier : sensor.getInlierObservations()) {
        const auto start = first.find(inlier.first);
        if (start == first.end())
            continue;
        math::Ray3f a, b;
        if (!worldRay(model, firstPose, start->second.x, start->second.y, a) ||
            !worldRay(model, secondPose, inlier.second.x, inlier.second.y, b))
            continue;
        Eigen::Vector3f point;
        if (!math::closestPointToRay(a, b, point))
            continue;
        InitialMapPoint mapPoint;
        mapPoint.position[0] = point.x();
        mapPoint.position[1] = point.y();
        mapPoint.position[2] = point.z();
        mapPoint.id = id;
        m_points.push_back(mapPoint);
        m_keyframes[0].observations.push_back({{start->second.x, start->second.y}, start->second.level, id});
        m_keyframes[1].observations.push_back({{inlier.second.x, inlier.second.y}, inlier.second.level, id});
        ++id;
    }
    m_outputsBuilt = true;
}

bool BaselineSlamInitializer::initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                                         std::vector<InitialMapPoint>& points)
{
    if (!m_usable || !frame)
        return false;
    if (!m_sensor && !setUpSensor(frameNumber))
        return false;
    // Passed on for each frame, so that a region changed or switched off between calls takes
    // effect.
    if (isRegionOfInterestEnabled()) {
        const RegionOfInterest& roi = regionOfInterest();
        m_sensor->setRegionOfInterest(roi.x, roi.y, roi.width, roi.height);
    } else {
        m_sensor->clearRegionOfInterest();
    }
    m_sensor->processFrame(frame);

    // Until the map is done, the caller can thus find one keyframe with a provisional pose in
    // keyframes although the method returns false.
    if (m_returnPoseDuringInitialization && m_sensor->getPose(1, m_provisionalPose)) {
        keyframes.assign(1, InitialKeyframe());
        storeColumnMajor(m_provisionalPose, keyframes[0].pose);
        keyframes[0].frameNumber = frameNumber;
        keyframes[0].timestamp = frame->getCapturedImageTimestamp();
    }
    if (m_sensor->sensorCommand("requestErrorStatus", "") == "Error") {
        m_usable = false;
        return false;
    }
    if (m_sensor->sensorCommand("requestMapStatus", "") != "Done")
        return false;
    // The number is set after buildOutputs, which resets both keyframes. It is that of the frame
    // on which the map was first reported done.
    if (!m_outputsBuilt) {
        buildOutputs();
        m_keyframes[1].frameNumber = frameNumber;
    }
    keyframes = m_keyframes;
    points = m_points;
    return true;
}

}  // namespace tracking
}  // namespace trelvo
