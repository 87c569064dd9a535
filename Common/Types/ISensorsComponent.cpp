/*
 * Supplies the base part of a sensor component: setting or resetting a manual location has no
 * effect, and the last sensor values are a default-constructed set.
 */
#include <trelvo/ISensorsComponent.h>

namespace trelvo {

// These definitions carry no initialiser, so the values come from the class. Before C++17 they are
// needed wherever a constant is bound to a reference.
const int ISensorsComponent::SENSOR_NONE;
const int ISensorsComponent::SENSOR_LOCATION;
const int ISensorsComponent::SENSOR_GRAVITY;
const int ISensorsComponent::SENSOR_HEADING;
const int ISensorsComponent::SENSOR_ATTITUDE;
const int ISensorsComponent::SENSOR_USER_ACCELERATION;
const int ISensorsComponent::SENSOR_DEVICE_MOVEMENT;
const int ISensorsComponent::SENSOR_DEVICE_ACCELEROMETER;
const int ISensorsComponent::SENSOR_DEVICE_GYROSCOPE;
const int ISensorsComponent::SENSOR_DEVICE_MAGNETOMETER;
const int ISensorsComponent::SENSOR_ALL;

ISensorsComponent::ISensorsComponent() {}
// Copying and assigning ignore the argument, so no state passes between components here.
ISensorsComponent::ISensorsComponent(const ISensorsComponent&) {}
ISensorsComponent& ISensorsComponent::operator=(const ISensorsComponent&) { return *this; }
ISensorsComponent::~ISensorsComponent() {}

void ISensorsComponent::setManualLocation(const LLACoordinate&) {}
void ISensorsComponent::resetManualLocation() {}
SensorValues ISensorsComponent::getLastSensorValues() const { return SensorValues(); }

}  // namespace trelvo
