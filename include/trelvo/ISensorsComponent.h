#ifndef TRELVO_ISENSORSCOMPONENT_H
#define TRELVO_ISENSORSCOMPONENT_H

#include <trelvo/Config.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

// Device sensors (location, gravity, attitude, raw readings) as the
// application hands them to the SDK. The virtual-function order is part of
// the ABI.
class TRELVO_API ISensorsComponent {
public:
    // Sensor flags, a bit set.
    static const int SENSOR_NONE = 0;
    static const int SENSOR_LOCATION = 1;
    static const int SENSOR_GRAVITY = 2;
    static const int SENSOR_HEADING = 4;
    static const int SENSOR_ATTITUDE = 8;
    static const int SENSOR_USER_ACCELERATION = 16;
    static const int SENSOR_DEVICE_MOVEMENT = 32;
    static const int SENSOR_DEVICE_ACCELEROMETER = 64;
    static const int SENSOR_DEVICE_GYROSCOPE = 128;
    static const int SENSOR_DEVICE_MAGNETOMETER = 256;
    static const int SENSOR_ALL = 0xFFFF;

    ISensorsComponent();
    ISensorsComponent(const ISensorsComponent& other);
    ISensorsComponent& operator=(const ISensorsComponent& other);
    virtual ~ISensorsComponent();

    virtual int start(int sensors) = 0;
    virtual int stop(int sensors = SENSOR_ALL) = 0;
    // Default: nothing.
    virtual void setManualLocation(const LLACoordinate& location);
    // Default: nothing.
    virtual void resetManualLocation();
    virtual LLACoordinate getLocation() = 0;
    virtual Vector3d getGravity() = 0;
    virtual float getHeading() = 0;
    virtual SensorValues getSensorValues() = 0;
    // Default: a default SensorValues.
    virtual SensorValues getLastSensorValues() const;
};

}  // namespace trelvo

#endif
