#ifndef TRELVO_SDK_SENSORS_SENSORSCOMPONENTWINTAB_H
#define TRELVO_SDK_SENSORS_SENSORSCOMPONENTWINTAB_H

#include "platform/sensorapi/SensorApi.h"

#include <trelvo/ISensorsComponent.h>

#include <atomic>
#include <mutex>
#include <string>

namespace trelvo {

// Receives the sensor layer's callbacks (on the layer's thread) and keeps
// the readings until the component takes them.
class WinTabSensorEvents : public sensorapi::ISensorEvents {
public:
    // Readings kept per history while nobody takes them.
    static const unsigned long MAX_HISTORY = 4096;

    WinTabSensorEvents();
    ~WinTabSensorEvents() override;

    sensorapi::HResult queryInterface(const sensorapi::Guid& iid, void** object) override;
    unsigned long addRef() override;
    unsigned long release() override;

    sensorapi::HResult onStateChanged(sensorapi::ISensor* sensor, sensorapi::SensorState state) override;
    sensorapi::HResult onDataUpdated(sensorapi::ISensor* sensor, sensorapi::ISensorDataReport* report) override;
    sensorapi::HResult onEvent(sensorapi::ISensor* sensor, const sensorapi::Guid& eventId,
                               const sensorapi::PortableDeviceValues& data) override;
    sensorapi::HResult onLeave(const sensorapi::Guid& sensorId) override;

    // A copy of the values; the three reading histories are emptied.
    SensorValues takeSensorValues();
    SensorValues getSensorValues() const;

private:
    mutable std::mutex mutex;
    SensorValues values;
    std::atomic<unsigned long> refCount;
};

// Device sensors through the sensor layer: accelerometer, gyrometer,
// compass and device orientation.
class TRELVO_API SensorsComponentWinTab : public ISensorsComponent, public sensorapi::ISensorManagerEvents {
public:
    // Over the system's sensors.
    SensorsComponentWinTab();
    // Over the IIO devices of another sysfs tree.
    explicit SensorsComponentWinTab(const std::string& sysRoot);
    ~SensorsComponentWinTab() override;

    int start(int sensors) override;
    int stop(int sensors = SENSOR_ALL) override;
    void setManualLocation(const LLACoordinate& location) override;
    void resetManualLocation() override;
    LLACoordinate getLocation() override;
    Vector3d getGravity() override;
    // The heading reading; -1 when there is none.
    float getHeading() override;
    SensorValues getSensorValues() override;
    SensorValues getLastSensorValues() const override;

    sensorapi::HResult onSensorEnter(sensorapi::ISensor* sensor, sensorapi::SensorState state) override;

    sensorapi::HResult queryInterface(const sensorapi::Guid& iid, void** object) override;
    unsigned long addRef() override;
    unsigned long release() override;

    bool isInitialised() const;
    // Types of the attached sensors as SENSOR_DEVICE_* / SENSOR_ATTITUDE bits.
    int getAttachedSensors() const;

private:
    SensorsComponentWinTab(const SensorsComponentWinTab&) = delete;
    SensorsComponentWinTab& operator=(const SensorsComponentWinTab&) = delete;

    bool initialiseSensorApi(const std::string& sysRoot);
    void attach(sensorapi::ISensor*& slot, sensorapi::ISensor* sensor);

    mutable std::recursive_mutex mutex;
    SensorValues values;
    bool manualLocationSet;
    LLACoordinate defaultLocation;
    int running;
    bool initialised;
    WinTabSensorEvents* events;
    sensorapi::ISensorManager* sensorManager;
    sensorapi::ISensor* gyrometer;
    sensorapi::ISensor* accelerometer;
    sensorapi::ISensor* orientationSensor;
    sensorapi::ISensor* compass;
    std::atomic<unsigned long> refCount;
};

}  // namespace trelvo

#endif
