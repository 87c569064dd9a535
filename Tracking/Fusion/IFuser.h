#ifndef TRELVO_TRACKING_IFUSER_H
#define TRELVO_TRACKING_IFUSER_H

// Turns the measurements of one output coordinate system's sources into one
// pose, state, quality and time since the last change of state.

#include <trelvo/TrelvoTypes.h>

#include "Common/Math/Matrix.h"
#include "Tracking/Framework/SensorSource.h"

#include <string>
#include <vector>

namespace trelvo {

class Frame;

namespace xml {
class IXml;
}

namespace tracking {

class IFuser {
public:
    virtual ~IFuser() {}

    // fuserPath is the XPath of the Fuser element.
    virtual bool readParameters(xml::IXml& xml, const std::string& fuserPath) = 0;
    virtual void updatePose(const math::FMatrix& pose, float quality) = 0;
    virtual void fuse() = 0;
    // Copies the fused pose into out and returns the state.
    virtual ETRACKING_STATE getPose(math::FMatrix& out) = 0;
    virtual ETRACKING_STATE getState() = 0;
    // Milliseconds since the state last changed.
    virtual double getTimeElapsed() = 0;
    // Called for every frame before the sensor runs; null is ignored.
    virtual void setSensorValues(const Frame* frame) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual const std::string& getName() = 0;
    // OR of ISensorsComponent device-sensor flags.
    virtual int getRequiredSensors() = 0;
    virtual float getQuality() = 0;
    virtual std::vector<SensorSource*>& getSensorSources() = 0;
    // The fuser takes ownership.
    virtual void addSensorSource(SensorSource* source) = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
