#ifndef TRELVO_PLATFORM_SENSORAPI_SENSORAPI_H
#define TRELVO_PLATFORM_SENSORAPI_SENSORAPI_H

// A small sensor layer shaped like a COM sensor API: a sensor manager that
// lists sensors by category, sensors with state, properties and event
// interest, data reports, and the event sinks that receive them. The system
// manager is backed by the IIO devices of a sysfs tree.
//
// Reference counts: every object starts at 1 and deletes itself when
// release() drops it to 0. Event sinks are not counted by the objects they
// are set on: the owner clears them (setEventSink(nullptr)) before the sink
// goes away; once that call returns no callback runs on the old sink.

#include "platform/ComTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace trelvo {
namespace sensorapi {

using platform::failed;
using platform::Guid;
using platform::HResult;
using platform::kFail;
using platform::kFalse;
using platform::kInvalidArg;
using platform::kNoInterface;
using platform::kOk;
using platform::kPointer;
using platform::succeeded;
constexpr HResult kElementNotFound = static_cast<HResult>(0x80070490u);
constexpr HResult kAccessDisabledByPolicy = static_cast<HResult>(0x800704ECu);
constexpr HResult kTypeMismatch = static_cast<HResult>(0x80020005u);

struct PropertyKey {
    Guid fmtid;
    uint32_t pid;

    bool operator==(const PropertyKey& o) const { return fmtid == o.fmtid && pid == o.pid; }
    bool operator<(const PropertyKey& o) const;
};

// Value types.
enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_R8 = 5,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_FILETIME = 64,
    VT_VECTOR = 0x1000,
};

// A typed value: doubles (VT_R8), unsigned 32-bit numbers (VT_UI4), FILETIME
// ticks (100 ns since 1601-01-01 UTC, VT_FILETIME) or byte vectors
// (VT_VECTOR | VT_UI1).
struct PropVariant {
    uint16_t vt = VT_EMPTY;
    double dblVal = 0;
    uint32_t ulVal = 0;
    uint64_t filetime = 0;
    std::vector<uint8_t> bytes;

    static PropVariant fromDouble(double v);
    static PropVariant fromUInt32(uint32_t v);
    static PropVariant fromFileTime(uint64_t ticks);
    static PropVariant fromBytes(const std::vector<uint8_t>& bytes);
};

// FILETIME ticks between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
// FILETIME ticks of a Unix time in seconds.
uint64_t fileTimeFromUnixSeconds(double seconds);
double unixSecondsFromFileTime(uint64_t ticks);

// A set of keyed values.
class PortableDeviceValues {
public:
    void setValue(const PropertyKey& key, const PropVariant& value) { m_values[key] = value; }
    // kElementNotFound when the key is missing.
    HResult getValue(const PropertyKey& key, PropVariant* value) const;
    const std::map<PropertyKey, PropVariant>& values() const { return m_values; }
    size_t size() const { return m_values.size(); }

private:
    std::map<PropertyKey, PropVariant> m_values;
};

enum SensorState {
    SENSOR_STATE_READY = 0,
    SENSOR_STATE_NOT_AVAILABLE = 1,
    SENSOR_STATE_NO_DATA = 2,
    SENSOR_STATE_INITIALIZING = 3,
    SENSOR_STATE_ACCESS_DENIED = 4,
    SENSOR_STATE_ERROR = 5,
};

// Interface identities.
extern const Guid IID_IUnknown;
extern const Guid IID_ISensorManager;
extern const Guid IID_ISensorManagerEvents;
extern const Guid IID_ISensor;
extern const Guid IID_ISensorEvents;
extern const Guid IID_ISensorDataReport;

// Categories and types.
extern const Guid SENSOR_CATEGORY_ALL;
extern const Guid SENSOR_CATEGORY_MOTION;
extern const Guid SENSOR_CATEGORY_ORIENTATION;
extern const Guid SENSOR_CATEGORY_LOCATION;
extern const Guid SENSOR_TYPE_ACCELEROMETER_3D;
extern const Guid SENSOR_TYPE_GYROMETER_3D;
extern const Guid SENSOR_TYPE_COMPASS_3D;
extern const Guid SENSOR_TYPE_LOCATION_GPS;
extern const Guid SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION;  // CDB5D8F7-3CFD-41C8-8542-CCE622CF5D6E

// Events.
extern const Guid SENSOR_EVENT_STATE_CHANGED;
extern const Guid SENSOR_EVENT_DATA_UPDATED;

// Properties (VT_UI4 milliseconds).
extern const PropertyKey SENSOR_PROPERTY_MIN_REPORT_INTERVAL;
extern const PropertyKey SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL;

// Data fields.
extern const PropertyKey SENSOR_DATA_TYPE_TIMESTAMP;  // VT_FILETIME
extern const PropertyKey SENSOR_DATA_TYPE_ACCELERATION_X_G;
extern const PropertyKey SENSOR_DATA_TYPE_ACCELERATION_Y_G;
extern const PropertyKey SENSOR_DATA_TYPE_ACCELERATION_Z_G;
extern const PropertyKey SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND;
extern const PropertyKey SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND;
extern const PropertyKey SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND;
extern const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_X_MILLIGAUSS;
extern const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Y_MILLIGAUSS;
extern const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Z_MILLIGAUSS;
extern const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_HEADING_MAGNETIC_NORTH_DEGREES;
extern const PropertyKey SENSOR_DATA_TYPE_LATITUDE_DEGREES;
extern const PropertyKey SENSOR_DATA_TYPE_LONGITUDE_DEGREES;
extern const PropertyKey SENSOR_DATA_TYPE_ALTITUDE_ELLIPSOID_METERS;
extern const PropertyKey SENSOR_DATA_TYPE_QUATERNION;  // 16 bytes: floats x, y, z, w

class IUnknown {
public:
    // kOk and *object set (with a reference) for a known interface;
    // kNoInterface and *object null otherwise.
    virtual HResult queryInterface(const Guid& iid, void** object) = 0;
    virtual unsigned long addRef() = 0;
    virtual unsigned long release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// queryInterface of an object that offers IUnknown and one interface I
// (interfaceId): *object gets self with a new reference.
template <class I>
HResult queryOneInterface(I* self, const Guid& interfaceId, const Guid& iid, void** object)
{
    if (!object)
        return kPointer;
    if (iid == IID_IUnknown || iid == interfaceId) {
        *object = self;
        self->addRef();
        return kOk;
    }
    *object = nullptr;
    return kNoInterface;
}

class ISensor;

class ISensorDataReport : public IUnknown {
public:
    // kElementNotFound when the report has no such field.
    virtual HResult getSensorValue(const PropertyKey& key, PropVariant* value) = 0;
};

class ISensorEvents : public IUnknown {
public:
    virtual HResult onStateChanged(ISensor* sensor, SensorState state) = 0;
    virtual HResult onDataUpdated(ISensor* sensor, ISensorDataReport* report) = 0;
    virtual HResult onEvent(ISensor* sensor, const Guid& eventId, const PortableDeviceValues& data) = 0;
    virtual HResult onLeave(const Guid& sensorId) = 0;
};

class ISensor : public IUnknown {
public:
    virtual HResult getId(Guid* id) = 0;
    virtual HResult getCategory(Guid* category) = 0;
    virtual HResult getType(Guid* type) = 0;
    virtual HResult getFriendlyName(std::string* name) = 0;
    virtual HResult getState(SensorState* state) = 0;
    virtual HResult getProperty(const PropertyKey& key, PropVariant* value) = 0;
    // Writes the known, writable properties; each result goes to *results
    // (when not null) as kOk or an error code in ulVal.
    virtual HResult setProperties(const PortableDeviceValues& values, PortableDeviceValues* results) = 0;
    // The events the sink receives; an empty list means state changes and
    // data updates.
    virtual HResult getEventInterest(std::vector<Guid>* events) = 0;
    virtual HResult setEventInterest(const std::vector<Guid>& events) = 0;
    // Null clears the sink.
    virtual HResult setEventSink(ISensorEvents* sink) = 0;
};

class ISensorManagerEvents : public IUnknown {
public:
    virtual HResult onSensorEnter(ISensor* sensor, SensorState state) = 0;
};

class ISensorManager : public IUnknown {
public:
    // kOk with every sensor of the category (each entry holds a reference the
    // caller releases); kElementNotFound when there are none.
    virtual HResult getSensorsByCategory(const Guid& category, std::vector<ISensor*>* sensors) = 0;
    // Sensors that connect later are announced through the sink. Null clears it.
    virtual HResult setEventSink(ISensorManagerEvents* sink) = 0;
};

// A data report over fixed values.
class SensorDataReport : public ISensorDataReport {
public:
    SensorDataReport();
    explicit SensorDataReport(const PortableDeviceValues& values);
    void setValue(const PropertyKey& key, const PropVariant& value) { m_values.setValue(key, value); }

    HResult queryInterface(const Guid& iid, void** object) override;
    unsigned long addRef() override;
    unsigned long release() override;
    HResult getSensorValue(const PropertyKey& key, PropVariant* value) override;

private:
    ~SensorDataReport() override = default;
    PortableDeviceValues m_values;
    unsigned long m_refs;
};

// Manager over the IIO devices below <sysRoot>/bus/iio/devices. Each device
// gives one sensor per kind of channel it offers (in_accel_*, in_anglvel_*,
// in_magn_*, in_rot_quaternion_raw, in_incli_*) that delivers a reading when
// listed; a machine without such devices lists none. Readings are polled on
// the manager's own thread at each sensor's current report interval, and the
// device folders are looked at again every `rescanMs` for new sensors.
// `manager` gets a new reference; kPointer for a null out pointer.
HResult createSensorManager(const std::string& sysRoot, ISensorManager** manager, unsigned rescanMs = 1000);

// The same over "/sys".
HResult createSystemSensorManager(ISensorManager** manager);

}  // namespace sensorapi
}  // namespace trelvo

#endif
