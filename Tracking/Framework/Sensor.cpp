/*
 * Keeps the state that sensors share and answers queries from it; operations a sensor may lack get
 * a neutral answer such as false, 0 or an empty list. readConfiguration resets names and poses,
 * and addCoordinateSystem then numbers the names from 1. Nothing here fills poses, which is left
 * to derived classes.
 */
#include "Tracking/Framework/Sensor.h"

#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorTypes.h"

namespace trelvo {
namespace tracking {

Sensor::Sensor() : sensorType(0) {}

Sensor::~Sensor() {}

bool Sensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    sensorID = xml.getString(xpath, "/SensorID/text()");
    // Emptying cosNames makes the ids start at 1 again, so coordinate systems have to be added
    // after this call.
    poses.clear();
    cosNames.clear();
    basePath = base;
    return true;
}

int Sensor::getNumberOfCoordinateSystems()
{
    return static_cast<int>(cosNames.size());
}

std::string Sensor::getCoordinateSystemName(int index)
{
    std::map<int, std::string>::const_iterator it = cosNames.find(index);
    return it == cosNames.end() ? std::string() : it->second;
}

bool Sensor::getPose(int index, math::FMatrix& pose)
{
    // Uses find because operator[] would insert an entry that getPoses then reports as a pose.
    std::map<int, math::FMatrix>::const_iterator it = poses.find(index);
    if (it == poses.end()) {
        pose = math::FMatrix(4, 4);
        return false;
    }
    pose = it->second;
    return true;
}

void Sensor::getPoses(std::map<int, math::FMatrix>& out)
{
    out = poses;
}

std::string Sensor::getSensorID()
{
    return sensorID;
}

int Sensor::getSensorType()
{
    return sensorType;
}

std::string Sensor::getSensorTypeName()
{
    return sensorTypeToString(sensorType);
}

bool Sensor::getLLA(LLACoordinate&)
{
    return false;
}

int Sensor::getAdditionalValues(int, std::string&)
{
    return 0;
}

void Sensor::writeConfiguration(xml::IXml&, const std::string&) {}

std::vector<CornerObservation> Sensor::getCornerObservations()
{
    return std::vector<CornerObservation>();
}

std::string Sensor::sensorCommand(const std::string&, const std::string&)
{
    return "sensorCommand not implemented";
}

int Sensor::getRequiredSensors()
{
    return 0;
}

bool Sensor::setDefaultPose(const math::FMatrix&)
{
    return false;
}

bool Sensor::queryFlag(intptr_t)
{
    return false;
}

std::map<int, float>* Sensor::getQualities()
{
    // Points at the member itself: valid only while the sensor lives, and writes through it change
    // the sensor.
    return &qualities;
}

std::map<int, std::string>* Sensor::getAutoConnectionNames()
{
    return &autoConnectionNames;
}

bool Sensor::requiresGPUContext()
{
    return false;
}

void Sensor::getPointCloud(std::vector<Vector3d>&, std::vector<Vector3d>&, int) {}

int Sensor::addCoordinateSystem(const std::string& name)
{
    // With two names stored the next id is 3. It is unique only while the ids run from 1 without
    // gaps.
    const int id = static_cast<int>(cosNames.size()) + 1;
    cosNames[id] = name;
    return id;
}

}  // namespace tracking
}  // namespace trelvo
