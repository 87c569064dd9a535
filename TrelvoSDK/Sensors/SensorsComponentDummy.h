#ifndef TRELVO_SDK_SENSORS_SENSORSCOMPONENTDUMMY_H
#define TRELVO_SDK_SENSORS_SENSORSCOMPONENTDUMMY_H

#include "Common/System/Mutex.h"

#include <trelvo/ISensorsComponent.h>

namespace trelvo {

// A sensors component without devices. It returns the values it holds; an
// application (or a recording) feeds them through setSensorValues.
class TRELVO_API SensorsComponentDummy : public ISensorsComponent {
public:
    SensorsComponentDummy();
    ~SensorsComponentDummy() override;

    int start(int sensors) override;
    int stop(int sensors = SENSOR_ALL) override;
    void setManualLocation(const LLACoordinate& location) override;
    void resetManualLocation() override;
    LLACoordinate getLocation() override;
    Vector3d getGravity() override;
    float getHeading() override;
    // The held values; the three reading histories are handed out once.
    SensorValues getSensorValues() override;

    // Replaces the held values (readings given here are returned by the next
    // getSensorValues).
    void setSensorValues(const SensorValues& values);
    int getRunning() const;

private:
    mutable common::Mutex mutex;
    SensorValues values;
    LLACoordinate defaultLocation;
    int running;
};

}  // namespace trelvo

#endif
