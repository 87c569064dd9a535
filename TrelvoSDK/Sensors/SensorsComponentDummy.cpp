/*
 * Keeps one set of sensor values that callers write and read back, with no device behind it. Every
 * access after construction takes the same mutex, so a reader never sees a half-written set.
 * Starting and stopping only change a bit mask and do not affect the values.
 */
#include "TrelvoSDK/Sensors/SensorsComponentDummy.h"

#include <mutex>

namespace trelvo {

using Lock = std::lock_guard<common::Mutex>;

SensorsComponentDummy::SensorsComponentDummy() : mutex(true), values(), defaultLocation(), running(0) {}

SensorsComponentDummy::~SensorsComponentDummy() {}

int SensorsComponentDummy::start(int sensors)
{
    Lock lock(mutex);
    running |= sensors;
    return running;
}

int SensorsComponentDummy::stop(int sensors)
{
    Lock lock(mutex);
    // Clears just the given bits: a mask of 5 stopped with 1 becomes 4.
    running &= ~sensors;
    return sensors;
}

void SensorsComponentDummy::setManualLocation(const LLACoordinate& location)
{
    Lock lock(mutex);
    values.location = location;
}

void SensorsComponentDummy::resetManualLocation()
{
    Lock lock(mutex);
    values.location = defaultLocation;
}

LLACoordinate SensorsComponentDummy::getLocation()
{
    Lock lock(mutex);
    return values.location;
}

Vector3d SensorsComponentDummy::getGravity()
{
    Lock lock(mutex);
    return values.gravity;
}

float SensorsComponentDummy::getHeading()
{
    Lock lock(mutex);
    return values.heading;
}

SensorValues SensorsComponentDummy::getSensorValues()
{
    Lock lock(mutex);
    // Copy before clearing, under one lock, so no reading is lost in between.
    SensorValues copy(values);
    values.historicalGyroscopeVector.clear();
    values.historicalAccelerometerVector.clear();
    values.historicalMagnetometerVector.clear();
    return copy;
}

void SensorsComponentDummy::setSensorValues(const SensorValues& v)
{
    Lock lock(mutex);
    values = v;
}

int SensorsComponentDummy::getRunning() const
{
    Lock lock(mutex);
    return running;
}

}  // namespace trelvo
