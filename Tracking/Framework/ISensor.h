#ifndef TRELVO_TRACKING_ISENSOR_H
#define TRELVO_TRACKING_ISENSOR_H

// The interface of every tracking sensor. Coordinate systems are numbered
// from 1; poses are 4x4 row-major "camera from coordinate system" matrices.
// The tracking manager calls every operation with its configuration lock held.

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Common/Math/Matrix.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace trelvo {

class Frame;
class MobileCamera;

namespace xml {
class IXml;
}

namespace tracking {

// One observed calibration corner: a tag, its image position and its 3D position.
struct CornerObservation {
    int32_t tag;
    float imageX;
    float imageY;
    float x;
    float y;
    float z;
};

class ISensor {
public:
    virtual ~ISensor() {}

    // xpath is the Sensor element, basePath the folder against which files
    // named in the configuration are resolved.
    virtual bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) = 0;
    virtual void processFrame(Frame* frame) = 0;
    virtual void setCamera(const MobileCamera& camera) = 0;
    virtual int getNumberOfCoordinateSystems() = 0;
    virtual std::string getCoordinateSystemName(int index) = 0;
    // Without a pose of the index: an all-zero 4x4 and false.
    virtual bool getPose(int index, math::FMatrix& pose) = 0;
    virtual void getPoses(std::map<int, math::FMatrix>& poses) = 0;
    virtual std::string getSensorID() = 0;
    virtual int getSensorType() = 0;
    virtual std::string getSensorTypeName() = 0;
    virtual bool getLLA(LLACoordinate& lla) = 0;
    // Above 0: values was filled.
    virtual int getAdditionalValues(int index, std::string& values) = 0;
    // Adds this sensor's Sensor element below parentXpath.
    virtual void writeConfiguration(xml::IXml& xml, const std::string& parentXpath) = 0;
    virtual std::vector<CornerObservation> getCornerObservations() = 0;
    // Always answers with some text.
    virtual std::string sensorCommand(const std::string& command, const std::string& parameter) = 0;
    // OR of the ISensorsComponent device-sensor flags the sensor needs.
    virtual int getRequiredSensors() = 0;
    virtual bool setDefaultPose(const math::FMatrix& pose) = 0;
    virtual bool queryFlag(intptr_t flag) = 0;
    virtual std::map<int, float>* getQualities() = 0;
    virtual std::map<int, std::string>* getAutoConnectionNames() = 0;
    // True: processFrame issues OpenGL calls and needs the hidden context.
    virtual bool requiresGPUContext() = 0;
    // Appends the map points of one coordinate system.
    virtual void getPointCloud(std::vector<Vector3d>& points, std::vector<Vector3d>& colors, int index) = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
