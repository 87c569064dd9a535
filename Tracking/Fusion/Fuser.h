#ifndef TRELVO_TRACKING_FUSER_H
#define TRELVO_TRACKING_FUSER_H

// The plain fuser and common base of the best-quality and smoothing fusers.

#include <trelvo/Rotation.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Tracking/Fusion/IFuser.h"

namespace trelvo {

namespace common {
class ITimer;
}

namespace tracking {

class Fuser : public virtual IFuser {
public:
    Fuser();
    // Deletes the sources and the state timer.
    ~Fuser() override;

    Fuser(const Fuser&) = delete;
    Fuser& operator=(const Fuser&) = delete;

    // Reads nothing; true.
    bool readParameters(xml::IXml& xml, const std::string& fuserPath) override;
    void updatePose(const math::FMatrix& pose, float quality) override;
    void fuse() override;
    ETRACKING_STATE getPose(math::FMatrix& out) override;
    ETRACKING_STATE getState() override;
    // 0 until the state changed for the first time.
    double getTimeElapsed() override;
    void setSensorValues(const Frame* frame) override;
    void setName(const std::string& name) override;
    const std::string& getName() override;
    int getRequiredSensors() override;
    // 0.5 while extrapolating.
    float getQuality() override;
    std::vector<SensorSource*>& getSensorSources() override;
    void addSensorSource(SensorSource* source) override;

    // Restarts the state timer when s differs from the current state.
    virtual void setState(ETRACKING_STATE s);
    // Frames without a measurement during which the last pose is kept and
    // the state is ETS_EXTRAPOLATED (this fuser: 0 unless set here).
    void setKeepPoseFrames(int frames) { keepPoseFrames = frames; }

protected:
    math::FMatrix pose;
    Vector3d gravity;
    Rotation attitude;
    SensorValues sensorValues;
    int keepPoseFrames;
    float gravityInterpolationAlpha;
    int framesSinceGoodPose;
    bool needsGravity;
    bool needsAttitude;
    float quality;
    double timestamp;
    ETRACKING_STATE state;
    common::ITimer* stateTimer;
    std::string name;
    std::vector<SensorSource*> sensorSources;
};

}  // namespace tracking
}  // namespace trelvo

#endif
