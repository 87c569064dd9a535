/*
 * Publishes the id 1 entry of a head pose estimator as this sensor's pose and registers the class
 * as sensor type 22. readConfiguration builds the estimator, so until it has succeeded
 * processFrame publishes nothing. setCamera has no effect in that state either, and a camera given
 * that early is not kept.
 */
#include "Tracking/Face/FaceTrackingSensor.h"

#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorCosParameters.h"
#include "Tracking/Face/FaceDetectingHeadPoseEstimator.h"
#include "Tracking/Framework/SensorFactory.h"

TRELVO_REGISTER_SENSOR(22, FaceTrackingSensor, new ::trelvo::tracking::face::FaceTrackingSensor())

namespace trelvo {
namespace tracking {
namespace face {

FaceTrackingSensor::FaceTrackingSensor()
{
    sensorType = 22;
}

FaceTrackingSensor::~FaceTrackingSensor() {}

bool FaceTrackingSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    if (!Sensor::readConfiguration(xml, xpath, base))
        return false;
    // Configurations without connections name their coordinate systems after the sensor's.
    SensorCosParameters::addCoordinateSystems(*this, xml, xpath, autoConnectionNames);

    const bool useRealTime = xml.getString(xpath, "/Parameters/UseRealTimeFaceDetection/text()") != "false";
    // Whatever construction throws ends here and becomes a false return.
    try {
        estimator = std::make_shared<FaceDetectingHeadPoseEstimator>(useRealTime);
    } catch (...) {
        estimator.reset();
    }
    if (!estimator)
        return false;
    if (xml.getString(xpath, "/Parameters/ShowDetectedFaces/text()") == "true")
        estimator->setShowDetectedFaces(true);
    return true;
}

void FaceTrackingSensor::processFrame(Frame* frame)
{
    // Cleared before the early returns, so a frame without a face cannot show the previous pose.
    poses.clear();
    qualities.clear();
    if (!estimator)
        return;
    HeadPoses found;
    estimator->estimate(frame, found);
    HeadPoses::const_iterator it = found.find(1);
    if (it == found.end())
        return;
    // Quality is fixed at 1 for a found face.
    poses[1] = it->second;
    qualities[1] = 1.0f;
}

void FaceTrackingSensor::setCamera(const MobileCamera& camera)
{
    if (estimator)
        estimator->setCamera(camera);
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
