/*
 * Supplies the typed values, key ordering, identities and fixed report that the sensor interfaces
 * exchange. A reading is wrapped by a PropVariant factory, stored under a PropertyKey in a
 * PortableDeviceValues map, and read back through getSensorValue, which hands the lookup to that
 * map. The constants are the shared vocabulary: writer and reader meet on an entry only by using
 * the same key. The time helpers convert between Unix seconds and the tick counts that VT_FILETIME
 * values carry.
 */
#include "platform/sensorapi/SensorApi.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace trelvo {
namespace sensorapi {

// Compares pid only within one fmtid, which gives std::map a strict order that agrees with
// operator==. {kProperties, 1} and {kDataFields, 1} therefore stay two separate entries.
bool PropertyKey::operator<(const PropertyKey& o) const
{
    if (fmtid != o.fmtid)
        return fmtid < o.fmtid;
    return pid < o.pid;
}

PropVariant PropVariant::fromDouble(double v)
{
    PropVariant p;
    // vt names the one field that holds the value; the others keep their zero defaults, so a
    // reader must look at vt first.
    p.vt = VT_R8;
    p.dblVal = v;
    return p;
}

PropVariant PropVariant::fromUInt32(uint32_t v)
{
    PropVariant p;
    p.vt = VT_UI4;
    p.ulVal = v;
    return p;
}

PropVariant PropVariant::fromFileTime(uint64_t ticks)
{
    PropVariant p;
    p.vt = VT_FILETIME;
    p.filetime = ticks;
    return p;
}

PropVariant PropVariant::fromBytes(const std::vector<uint8_t>& bytes)
{
    PropVariant p;
    // The flag and the element type are combined, 0x1000 | 17 = 0x1011, so a comparison with
    // VT_UI1 alone does not match.
    p.vt = VT_VECTOR | VT_UI1;
    p.bytes = bytes;
    return p;
}

uint64_t fileTimeFromUnixSeconds(double seconds)
{
    // The negated test also catches NaN, for which seconds > 0 is false. Zero, negative and NaN
    // input all give the 1970 epoch.
    if (!(seconds > 0))
        return kFileTimeUnixEpoch;
    // A second is 10,000,000 ticks, so 1.5 adds 15,000,000. Rounding keeps a product that lands
    // just below a whole tick from losing that tick.
    return kFileTimeUnixEpoch + static_cast<uint64_t>(std::llround(seconds * 1e7));
}

double unixSecondsFromFileTime(uint64_t ticks)
{
    // The ticks are unsigned, so each branch subtracts the smaller number from the larger; one
    // shared subtraction would wrap for times before 1970. Those come out negative here:
    // 10,000,000 ticks before the epoch gives -1.
    if (ticks >= kFileTimeUnixEpoch)
        return static_cast<double>(ticks - kFileTimeUnixEpoch) * 1e-7;
    return -static_cast<double>(kFileTimeUnixEpoch - ticks) * 1e-7;
}

HResult PortableDeviceValues::getValue(const PropertyKey& key, PropVariant* value) const
{
    if (!value)
        return kPointer;
    auto it = m_values.find(key);
    // *value stays untouched for a missing key, so callers must check the result before reading
    // it.
    if (it == m_values.end())
        return kElementNotFound;
    *value = it->second;
    return kOk;
}

namespace {

constexpr Guid makeGuid(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                        uint8_t f, uint8_t g, uint8_t h)
{
    return Guid{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

// Identities of this layer (one family, told apart by the first word).
constexpr Guid layerGuid(uint32_t n)
{
    // layerGuid(0x20) starts with 0x7E1A0020. Each n must be used once, because equal numbers give
    // equal identities.
    return makeGuid(0x7E1A0000u + n, 0x5C2B, 0x4D10, 0x9A, 0x31, 0x6B, 0x0E, 0x52, 0xC4, 0x18, 0x77);
}

const Guid kDataFields = layerGuid(0x100);
const Guid kProperties = layerGuid(0x101);

}  // namespace

const Guid IID_IUnknown = makeGuid(0x00000000u, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
const Guid IID_ISensorManager = layerGuid(1);
const Guid IID_ISensorManagerEvents = layerGuid(2);
const Guid IID_ISensor = layerGuid(3);
const Guid IID_ISensorEvents = layerGuid(4);
const Guid IID_ISensorDataReport = layerGuid(5);

const Guid SENSOR_CATEGORY_ALL = layerGuid(0x10);
const Guid SENSOR_CATEGORY_MOTION = layerGuid(0x11);
const Guid SENSOR_CATEGORY_ORIENTATION = layerGuid(0x12);
const Guid SENSOR_CATEGORY_LOCATION = layerGuid(0x13);
const Guid SENSOR_TYPE_ACCELEROMETER_3D = layerGuid(0x20);
const Guid SENSOR_TYPE_GYROMETER_3D = layerGuid(0x21);
const Guid SENSOR_TYPE_COMPASS_3D = layerGuid(0x22);
const Guid SENSOR_TYPE_LOCATION_GPS = layerGuid(0x23);
const Guid SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION =
    makeGuid(0xCDB5D8F7u, 0x3CFD, 0x41C8, 0x85, 0x42, 0xCC, 0xE6, 0x22, 0xCF, 0x5D, 0x6E);

const Guid SENSOR_EVENT_STATE_CHANGED = layerGuid(0x30);
const Guid SENSOR_EVENT_DATA_UPDATED = layerGuid(0x31);

const PropertyKey SENSOR_PROPERTY_MIN_REPORT_INTERVAL = {kProperties, 1};
const PropertyKey SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL = {kProperties, 2};

// Pids must be unique among the kDataFields keys, or two fields would overwrite each other in a
// value set.
const PropertyKey SENSOR_DATA_TYPE_TIMESTAMP = {kDataFields, 1};
const PropertyKey SENSOR_DATA_TYPE_ACCELERATION_X_G = {kDataFields, 10};
const PropertyKey SENSOR_DATA_TYPE_ACCELERATION_Y_G = {kDataFields, 11};
const PropertyKey SENSOR_DATA_TYPE_ACCELERATION_Z_G = {kDataFields, 12};
const PropertyKey SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND = {kDataFields, 20};
const PropertyKey SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND = {kDataFields, 21};
const PropertyKey SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND = {kDataFields, 22};
const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_X_MILLIGAUSS = {kDataFields, 30};
const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Y_MILLIGAUSS = {kDataFields, 31};
const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Z_MILLIGAUSS = {kDataFields, 32};
const PropertyKey SENSOR_DATA_TYPE_MAGNETIC_HEADING_MAGNETIC_NORTH_DEGREES = {kDataFields, 33};
const PropertyKey SENSOR_DATA_TYPE_LATITUDE_DEGREES = {kDataFields, 40};
const PropertyKey SENSOR_DATA_TYPE_LONGITUDE_DEGREES = {kDataFields, 41};
const PropertyKey SENSOR_DATA_TYPE_ALTITUDE_ELLIPSOID_METERS = {kDataFields, 42};
const PropertyKey SENSOR_DATA_TYPE_QUATERNION = {kDataFields, 50};

SensorDataReport::SensorDataReport() : m_refs(1) {}

// Copies the set, so later changes to the caller's values do not reach the report.
SensorDataReport::SensorDataReport(const PortableDeviceValues& values) : m_values(values), m_refs(1) {}

HResult SensorDataReport::queryInterface(const Guid& iid, void** object)
{
    return queryOneInterface<ISensorDataReport>(this, IID_ISensorDataReport, iid, object);
}

unsigned long SensorDataReport::addRef() { return ++m_refs; }

unsigned long SensorDataReport::release()
{
    // The count is kept in a local because m_refs no longer exists after delete this.
    const unsigned long left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HResult SensorDataReport::getSensorValue(const PropertyKey& key, PropVariant* value)
{
    return m_values.getValue(key, value);
}

}  // namespace sensorapi
}  // namespace trelvo
