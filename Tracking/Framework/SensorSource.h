#ifndef TRELVO_TRACKING_SENSORSOURCE_H
#define TRELVO_TRACKING_SENSORSOURCE_H

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace tracking {

// One input of an output coordinate system: a sensor coordinate system with
// its hand-eye and offset poses and the current measurement.
class SensorSource {
public:
    SensorSource(const math::FMatrix& handEye, const math::FMatrix& cosOffset, int sensorCosIndex);
    // Both offsets identity.
    explicit SensorSource(int sensorCosIndex);

    // measurement = handEye * pose * cosOffset. A pose that is not 4x4 gives
    // no measurement (an empty matrix and quality 0).
    void setMeasurement(const math::FMatrix& pose, float quality);
    const math::FMatrix& getMeasurement() const { return measurement; }
    float getQuality() const { return quality; }
    int getSensorCosIndex() const { return sensorCosIndex; }
    void setCosOffset(const math::FMatrix& offset);
    const math::FMatrix& getCosOffset() const { return cosOffset; }
    void setHandEye(const math::FMatrix& pose);
    const math::FMatrix& getHandEye() const { return handEye; }

private:
    math::FMatrix measurement;
    math::FMatrix cosOffset;
    math::FMatrix handEye;
    float quality;
    int sensorCosIndex;
};

}  // namespace tracking
}  // namespace trelvo

#endif
