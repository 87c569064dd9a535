/*
 * Joins a marker sensor and a GPS and compass sensor into one. Each frame goes to both parts, and
 * the poses of the GPS and compass part are then reported together with the marker part's first
 * pose, which moves to coordinate system 2. A location comes from the marker part if it has one,
 * else from its last remembered answer, else from the GPS part. Either part may be null, so each
 * use tests for it.
 */
#include "Tracking/Location/LLACompassSensorSource.h"

#include "Tracking/Location/GPSCompassSensorSource.h"
#include "Tracking/Markers/LLAMarkerSensor.h"
#include "Tracking/Framework/SensorFactory.h"

#include <trelvo/ISensorsComponent.h>

TRELVO_REGISTER_SENSOR(5, LLACompassSensorSource, new ::trelvo::tracking::LLACompassSensorSource())

namespace trelvo {
namespace tracking {

LLACompassSensorSource::LLACompassSensorSource()
    : markerPart(new LLAMarkerSensor()), gpsCompassPart(new GPSCompassSensorSource()),
      lastMarkerLocation(0.0, 0.0, 0.0, -1.0)
{
    sensorType = 5;
}

// Takes over both parts, which the destructor releases. The accuracy of -1 stays until a marker
// location has been read.
LLACompassSensorSource::LLACompassSensorSource(LLAMarkerSensor* marker, GPSCompassSensorSource* gps)
    : markerPart(marker), gpsCompassPart(gps), lastMarkerLocation(0.0, 0.0, 0.0, -1.0)
{
    sensorType = 5;
}

LLACompassSensorSource::~LLACompassSensorSource()
{
    markerPart.reset();
    gpsCompassPart.reset();
}

bool LLACompassSensorSource::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath)
{
    const bool base = Sensor::readConfiguration(xml, xpath, basePath);
    // Each part is configured even if an earlier step failed, and a part that is absent counts as
    // a success.
    const bool gps = !gpsCompassPart || gpsCompassPart->readConfiguration(xml, xpath, basePath);
    const bool marker = !markerPart || markerPart->readConfiguration(xml, xpath, basePath);
    return base && gps && marker;
}

void LLACompassSensorSource::processFrame(Frame* frame)
{
    if (markerPart)
        markerPart->processFrame(frame);
    if (gpsCompassPart)
        gpsCompassPart->processFrame(frame);
    poses.clear();
    if (gpsCompassPart)
        gpsCompassPart->getPoses(poses);
    if (markerPart) {
        std::map<int, math::FMatrix> markerPoses;
        markerPart->getPoses(markerPoses);
        // Coordinate system 2 has a pose only when the marker part reports one for its first.
        std::map<int, math::FMatrix>::const_iterator it = markerPoses.find(1);
        if (it != markerPoses.end())
            poses[2] = it->second;
    }
}

void LLACompassSensorSource::setCamera(const MobileCamera& camera)
{
    if (markerPart)
        markerPart->setCamera(camera);
}

int LLACompassSensorSource::getNumberOfCoordinateSystems()
{
    return (gpsCompassPart ? 1 : 0) + (markerPart ? 1 : 0);
}

bool LLACompassSensorSource::getLLA(LLACoordinate& out)
{
    if (markerPart && markerPart->getLLA(out)) {
        lastMarkerLocation = LLACoordinate(out.latitude, out.longitude, out.altitude, out.accuracy);
        return true;
    }
    // Replaces whatever the marker call may have left in out when it returned false.
    out.latitude = lastMarkerLocation.latitude;
    out.longitude = lastMarkerLocation.longitude;
    out.altitude = lastMarkerLocation.altitude;
    out.accuracy = lastMarkerLocation.accuracy;
    // Three zeros are the state set by the constructors and stand for no marker location yet. If
    // the GPS part has none either, out keeps 0, 0, 0 with accuracy -1, and the result is still
    // true.
    if (lastMarkerLocation.latitude == 0.0 && lastMarkerLocation.longitude == 0.0 &&
        lastMarkerLocation.altitude == 0.0 && gpsCompassPart)
        gpsCompassPart->getLLA(out);
    return true;
}

int LLACompassSensorSource::getRequiredSensors()
{
    return ISensorsComponent::SENSOR_LOCATION | ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_HEADING |
           ISensorsComponent::SENSOR_ATTITUDE;
}

}  // namespace tracking
}  // namespace trelvo
