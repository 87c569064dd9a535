#ifndef TRELVO_ISENSORSCOMPONENT_H
#define TRELVO_ISENSORSCOMPONENT_H

#include <trelvo/Config.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// Device sensors (location, gravity, attitude, raw readings) as the
/// application hands them to the SDK. The virtual-function order is part of
/// the ABI.
class TRELVO_API ISensorsComponent {
public:
    /// Sensor flags, a bit set.
    static const int SENSOR_NONE = 0;
    static const int SENSOR_LOCATION = 1;  ///< GPS or network location
    static const int SENSOR_GRAVITY = 2;  ///< the gravity direction
    static const int SENSOR_HEADING = 4;  ///< the compass heading
    static const int SENSOR_ATTITUDE = 8;  ///< the device's orientation
    static const int SENSOR_USER_ACCELERATION = 16;  ///< acceleration without gravity
    static const int SENSOR_DEVICE_MOVEMENT = 32;  ///< whether the device moves
    static const int SENSOR_DEVICE_ACCELEROMETER = 64;  ///< raw accelerometer readings
    static const int SENSOR_DEVICE_GYROSCOPE = 128;  ///< raw gyroscope readings
    static const int SENSOR_DEVICE_MAGNETOMETER = 256;  ///< raw magnetometer readings
    static const int SENSOR_ALL = 0xFFFF;  ///< every sensor

    ISensorsComponent();
    /// Copies (an interface carries no state of its own).
    ISensorsComponent(const ISensorsComponent& other);
    /// Copies (an interface carries no state of its own).
    ISensorsComponent& operator=(const ISensorsComponent& other);
    virtual ~ISensorsComponent();

    /// Starts the sensors of the bit set (SENSOR_* flags); answers the bits that run now.
    virtual int start(int sensors) = 0;
    /// Stops the sensors of the bit set; answers the bits stopped.
    virtual int stop(int sensors = SENSOR_ALL) = 0;
    /// A location to report instead of the device's; the default does nothing.
    virtual void setManualLocation(const LLACoordinate& location);
    /// Goes back to the device's location; the default does nothing.
    virtual void resetManualLocation();
    /// The last location (degrees, altitude in metres); a null coordinate without one.
    virtual LLACoordinate getLocation() = 0;
    /// The last gravity direction in device coordinates (a unit vector).
    virtual Vector3d getGravity() = 0;
    /// The last compass heading, degrees clockwise from north; -1 without one.
    virtual float getHeading() = 0;
    /// The current readings with the raw readings gathered since the last call (the SDK calls it once per
    /// frame).
    virtual SensorValues getSensorValues() = 0;
    /// The readings of the last getSensorValues call; the default answers a
    /// default SensorValues.
    virtual SensorValues getLastSensorValues() const;
};

}  // namespace trelvo

#endif
