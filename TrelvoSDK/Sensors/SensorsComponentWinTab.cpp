/*
 * Collects readings from the system's motion, compass, orientation and location sensors and hands
 * them out as one SensorValues. The component finds sensors through the manager, keeps one per
 * supported kind and gives them a shared WinTabSensorEvents sink. Reports arrive at that sink,
 * which converts units and stores them under its own mutex. getSensorValues then moves them into
 * the component's copy, which the single-value getters read. The component's mutex is taken before
 * the sink's, and the sink never takes the component's, so the two cannot deadlock.
 */
#include "TrelvoSDK/Sensors/SensorsComponentWinTab.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include <trelvo/Rotation.h>

#include <cmath>
#include <cstring>

namespace trelvo {

using namespace sensorapi;

namespace {

const double kStandardGravity = 9.80665;
const double kPi = 3.14159265358979323846;
// Lower bound for the report interval requested from a gyrometer.
const uint32_t kMinGyroIntervalMs = 10;

// The step through 32 bits keeps a negative code from being sign-extended where unsigned long has
// 64 bits, so the log shows eight hex digits.
unsigned long hrText(HResult hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

// A double field; logs `message` (with the result code) when it is missing
// or of another type.
bool readDouble(ISensorDataReport* report, const PropertyKey& key, const char* message, double& out)
{
    PropVariant v;
    HResult hr = report->getSensorValue(key, &v);
    if (succeeded(hr) && v.vt == VT_R8) {
        // out is written only on success, so the caller's initial value serves as the fallback.
        out = v.dblVal;
        return true;
    }
    // The call worked but the type is wrong; without this the log would show a success code.
    if (succeeded(hr))
        hr = kTypeMismatch;
    logError(message, hrText(hr));
    return false;
}

// The report's time stamp on the precise clock (offset o = wall - precise).
bool readTimestamp(ISensorDataReport* report, const char* message, double offset, double& out)
{
    PropVariant v;
    HResult hr = report->getSensorValue(SENSOR_DATA_TYPE_TIMESTAMP, &v);
    if (succeeded(hr) && v.vt == VT_FILETIME) {
        // With wall time 1000 and precise time 40 the offset is 960, so a report stamped 998
        // becomes 38.
        out = unixSecondsFromFileTime(v.filetime) - offset;
        return true;
    }
    if (succeeded(hr))
        hr = kTypeMismatch;
    logError(message, hrText(hr));
    return false;
}

// Drops the oldest reading once the history is full, so a caller that rarely collects values keeps
// the newest ones. The caller must hold the mutex.
void append(stlcompat::Vector<SensorReading>& history, const SensorReading& reading)
{
    if (history.size() >= WinTabSensorEvents::MAX_HISTORY)
        history.remove(0);
    history.push_back(reading);
}

// The factor converts the sensor's unit and is applied in double before narrowing to float.
SensorReading makeReading(double timestamp, double x, double y, double z, double factor)
{
    SensorReading r;
    r.timestamp = timestamp;
    r.accuracy = 0;
    r.values = Vector3d(static_cast<float>(x * factor), static_cast<float>(y * factor), static_cast<float>(z * factor));
    return r;
}

}  // namespace

// WinTabSensorEvents

const unsigned long WinTabSensorEvents::MAX_HISTORY;

// The count starts at 1 for the owning component, which deletes the object directly instead of
// releasing it.
WinTabSensorEvents::WinTabSensorEvents() : values(), refCount(1) {}

WinTabSensorEvents::~WinTabSensorEvents() {}

HResult WinTabSensorEvents::queryInterface(const Guid& iid, void** object)
{
    return queryOneInterface<ISensorEvents>(this, IID_ISensorEvents, iid, object);
}

unsigned long WinTabSensorEvents::addRef() { return ++refCount; }

unsigned long WinTabSensorEvents::release()
{
    // The count is kept in a local because the member is gone after the delete.
    const unsigned long left = --refCount;
    if (left == 0) {
        logError("This should not happen, WinTabSensorEvents instance is managed by SensorExample class");
        delete this;
    }
    return left;
}

// State changes are only logged; the sensor stays in its slot and the stored values stay as they
// are.
HResult WinTabSensorEvents::onStateChanged(ISensor*, SensorState state)
{
    switch (state) {
    case SENSOR_STATE_NOT_AVAILABLE:
        logError("Sensor state changed to SENSOR_STATE_NOT_AVAILABLE");
        break;
    case SENSOR_STATE_NO_DATA:
        logError("Sensor state changed to SENSOR_STATE_NO_DATA");
        break;
    case SENSOR_STATE_ACCESS_DENIED:
        logError("Sensor state changed to SENSOR_STATE_ACCESS_DENIED");
        break;
    case SENSOR_STATE_ERROR:
        logError("Sensor state changed to SENSOR_STATE_ERROR");
        break;
    default:
        break;
    }
    return kOk;
}

// Turns one report into stored values, chosen by the sensor's type. Except for location, the
// fields are read into locals first, so the mutex is held only for the store and not during calls
// into the report.
HResult WinTabSensorEvents::onDataUpdated(ISensor* sensor, ISensorDataReport* report)
{
    if (!sensor || !report)
        return kPointer;
    Guid type;
    const HResult typeResult = sensor->getType(&type);
    if (failed(typeResult)) {
        logError("WinTabSensorEvents: Getting the type of callback sensor failed");
        return typeResult;
    }
    // Taken anew for each report, so a change of the wall clock does not shift later time stamps
    // for good.
    const double offset = common::getSystemTimeSeconds() - common::getTimeSecondsPrecise();

    if (type == SENSOR_TYPE_COMPASS_3D) {
        double x = 0, y = 0, z = 0, t = 0, heading = 0;
        readDouble(report, SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_X_MILLIGAUSS,
                   "WinTabSensorEvents: No magnetic field strength x value obtained (hr=0x%08lx)", x);
        readDouble(report, SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Y_MILLIGAUSS,
                   "WinTabSensorEvents: No magnetic field strength y value obtained (hr=0x%08lx)", y);
        readDouble(report, SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Z_MILLIGAUSS,
                   "WinTabSensorEvents: No magnetic field strength z value obtained (hr=0x%08lx)", z);
        readTimestamp(report, "WinTabSensorEvents: No timestamp value obtained (hr=0x%08lx)", offset, t);
        // The heading is optional: compasses without it say nothing.
        PropVariant h;
        // Besides being present, the heading must be a finite double, since fmod of an infinity
        // would give NaN.
        const bool hasHeading = succeeded(report->getSensorValue(SENSOR_DATA_TYPE_MAGNETIC_HEADING_MAGNETIC_NORTH_DEGREES, &h)) &&
                                h.vt == VT_R8 && std::isfinite(h.dblVal);
        if (hasHeading) {
            // Brings the heading into 0 to 360 degrees: 725 becomes 5, and -30 stays -30 after
            // fmod and then becomes 330.
            heading = std::fmod(h.dblVal, 360.0);
            if (heading < 0)
                heading += 360.0;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Milligauss to microtesla: 480 becomes 48.
        append(values.historicalMagnetometerVector, makeReading(t, x, y, z, 0.1));
        // Without a heading in this report the previous one stays, together with its own time
        // stamp.
        if (hasHeading) {
            values.heading = static_cast<float>(heading);
            values.headingTimestamp = t;
        }
        return kOk;
    }
    if (type == SENSOR_TYPE_GYROMETER_3D) {
        double x = 0, y = 0, z = 0, t = 0;
        readDouble(report, SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND,
                   "WinTabSensorEvents: No angular velocity x value obtained (hr=0x%08lx)", x);
        readDouble(report, SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND,
                   "WinTabSensorEvents: No angular velocity y value obtained (hr=0x%08lx)", y);
        readDouble(report, SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND,
                   "WinTabSensorEvents: No angular velocity z value obtained (hr=0x%08lx)", z);
        readTimestamp(report, "WinTabSensorEvents: No timestamp value obtained (hr=0x%08lx)", offset, t);
        std::lock_guard<std::mutex> lock(mutex);
        // Degrees to radians per second: 90 becomes about 1.571.
        append(values.historicalGyroscopeVector, makeReading(t, x, y, z, kPi / 180.0));
        return kOk;
    }
    if (type == SENSOR_TYPE_ACCELEROMETER_3D) {
        // Two copies with different fallbacks: a missing axis counts as 0 in the history (a),
        // while the gravity direction (g) starts from straight down.
        double a[3] = {0, 0, 0};
        double g[3] = {0, -1, 0};
        double t = 0;
        if (readDouble(report, SENSOR_DATA_TYPE_ACCELERATION_X_G,
                       "WinTabSensorEvents: No acceleration x value obtained (hr=0x%08lx)", a[0]))
            g[0] = a[0];
        if (readDouble(report, SENSOR_DATA_TYPE_ACCELERATION_Y_G,
                       "WinTabSensorEvents: No acceleration y value obtained (hr=0x%08lx)", a[1]))
            g[1] = a[1];
        if (readDouble(report, SENSOR_DATA_TYPE_ACCELERATION_Z_G,
                       "WinTabSensorEvents: No acceleration z value obtained (hr=0x%08lx)", a[2]))
            g[2] = a[2];
        const bool hasTime =
            readTimestamp(report, "WinTabSensorEvents: No timestamp value obtained (hr=0x%08lx)", offset, t);
        // Gravity is stored as a unit vector: (0, -1.2, 1.6) has length 2 and becomes (0, -0.6,
        // 0.8).
        const double length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        std::lock_guard<std::mutex> lock(mutex);
        if (length > 0 && std::isfinite(length)) {
            values.gravity = Vector3d(static_cast<float>(g[0] / length), static_cast<float>(g[1] / length),
                                      static_cast<float>(g[2] / length));
            // A time stamp of 0 marks a gravity value whose time is unknown.
            values.gravityTimestamp = hasTime ? t : 0;
        } else {
            // No direction in a zero (free-fall) or broken reading.
            values.gravity = Vector3d(0, -1, 0);
            values.gravityTimestamp = 0;
        }
        // Takes the raw axes, not the normalised ones, from G to metres per second squared with
        // the sign reversed: -1 on y becomes +9.80665. Free-fall readings are recorded as well.
        append(values.historicalAccelerometerVector, makeReading(t, a[0], a[1], a[2], -kStandardGravity));
        return kOk;
    }
    if (type == SENSOR_TYPE_LOCATION_GPS) {
        // The lock comes before the reads here because they write straight into the shared
        // location. A field that fails to read keeps its previous value.
        std::lock_guard<std::mutex> lock(mutex);
        LLACoordinate& l = values.location;
        readDouble(report, SENSOR_DATA_TYPE_LATITUDE_DEGREES,
                   "WinTabSensorEvents: No GPS latitude value obtained (hr=0x%08lx)", l.latitude);
        readDouble(report, SENSOR_DATA_TYPE_LONGITUDE_DEGREES,
                   "WinTabSensorEvents: No GPS longitude value obtained (hr=0x%08lx)", l.longitude);
        readDouble(report, SENSOR_DATA_TYPE_ALTITUDE_ELLIPSOID_METERS,
                   "WinTabSensorEvents: No GPS altitude value obtained (hr=0x%08lx)", l.altitude);
        readTimestamp(report, "WinTabSensorEvents: No GPS timestamp value obtained (hr=0x%08lx)", offset, l.timestamp);
        return kOk;
    }
    if (type == SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION) {
        double t = 0;
        const bool hasTime =
            readTimestamp(report, "WinTabSensorEvents: No timestamp value obtained (hr=0x%08lx)", offset, t);
        PropVariant v;
        const HResult hr = report->getSensorValue(SENSOR_DATA_TYPE_QUATERNION, &v);
        if (failed(hr)) {
            logError("WinTabSensorEvents: No quaternion obtained (hr=0x%08lx)", hrText(hr));
            return kOk;
        }
        // The quaternion must arrive as a byte vector holding exactly four 4-byte floats.
        if (v.vt != (VT_VECTOR | VT_UI1) || v.bytes.size() != 16) {
            logError("WinTabSensorEvents: Unknown data type for quaternion");
            return kOk;
        }
        float q[4];
        // Copying the bytes avoids reading them through a float pointer, which alignment and
        // aliasing rules may forbid.
        std::memcpy(q, v.bytes.data(), sizeof(q));
        const double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
        // A zero or broken quaternion names no rotation.
        if (!(length > 0) || !std::isfinite(length))
            return kOk;
        // Normalises and negates the vector part, which gives the inverse rotation with the scalar
        // last: (0, 0, 1.2, 1.6) has length 2 and becomes (0, 0, -0.6, 0.8).
        const Vector4d unit(static_cast<float>(-q[0] / length), static_cast<float>(-q[1] / length),
                            static_cast<float>(-q[2] / length), static_cast<float>(q[3] / length));
        std::lock_guard<std::mutex> lock(mutex);
        values.attitude = Rotation(unit);
        values.attitudeTimestamp = hasTime ? t : 0;
        return kOk;
    }
    // Reached only by types that none of the branches above handles.
    logError("WinTabSensorEvents: Sensor type not implemented (type ID is %s)", type.toString().c_str());
    return kInvalidArg;
}

HResult WinTabSensorEvents::onEvent(ISensor*, const Guid&, const PortableDeviceValues&) { return kOk; }

HResult WinTabSensorEvents::onLeave(const Guid&)
{
    logError("Sensor has left the building");
    return kOk;
}

// Copies and clears under one lock, so a report arriving meanwhile lands either in this copy or in
// the next one. Only the histories are emptied; the latest gravity, heading, attitude and location
// remain.
SensorValues WinTabSensorEvents::takeSensorValues()
{
    std::lock_guard<std::mutex> lock(mutex);
    SensorValues copy(values);
    values.historicalGyroscopeVector.clear();
    values.historicalAccelerometerVector.clear();
    values.historicalMagnetometerVector.clear();
    return copy;
}

// Unlike takeSensorValues, this leaves the histories in place.
SensorValues WinTabSensorEvents::getSensorValues() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return values;
}

// SensorsComponentWinTab

SensorsComponentWinTab::SensorsComponentWinTab() : SensorsComponentWinTab(std::string("/sys")) {}

// The slots must be null before the set-up runs, because it may attach sensors at once. Its result
// is not needed here: without sensors the component still exists and returns its held values.
SensorsComponentWinTab::SensorsComponentWinTab(const std::string& sysRoot)
    : values(),
      manualLocationSet(false),
      defaultLocation(),
      running(0),
      initialised(false),
      events(nullptr),
      sensorManager(nullptr),
      gyrometer(nullptr),
      accelerometer(nullptr),
      orientationSensor(nullptr),
      compass(nullptr),
      refCount(1)
{
    initialiseSensorApi(sysRoot);
}

// Sinks are cleared before the references go, and the shared events object is deleted last because
// the sensors were given a pointer to it.
SensorsComponentWinTab::~SensorsComponentWinTab()
{
    // The manager first, so that no sensor arrives while the others go.
    if (sensorManager)
        sensorManager->setEventSink(nullptr);
    for (ISensor** slot : {&gyrometer, &accelerometer, &orientationSensor, &compass}) {
        if (*slot) {
            (*slot)->setEventSink(nullptr);
            (*slot)->release();
            *slot = nullptr;
        }
    }
    if (sensorManager) {
        sensorManager->release();
        sensorManager = nullptr;
    }
    delete events;
    events = nullptr;
}

bool SensorsComponentWinTab::initialiseSensorApi(const std::string& sysRoot)
{
    // After one successful set-up further calls do nothing.
    if (initialised)
        return true;
    ISensorManager* manager = nullptr;
    if (failed(createSensorManager(sysRoot, &manager)) || !manager)
        return false;
    {
        // Only the store is locked; the calls into the manager run without the mutex, so an
        // onSensorEnter on another thread is not held up by them.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        sensorManager = manager;
    }
    // Registering before listing means that a sensor arriving in between is not missed. One that
    // shows up both ways is harmless, as attach ignores a sensor already in its slot.
    manager->setEventSink(this);
    std::vector<ISensor*> sensors;
    const HResult hr = manager->getSensorsByCategory(SENSOR_CATEGORY_ALL, &sensors);
    // The manager and its sink stay in place, so sensors that turn up later can still be attached
    // although the set-up reports false.
    if (failed(hr) || sensors.empty()) {
        for (ISensor* s : sensors)
            s->release();
        return false;
    }
    for (ISensor* s : sensors) {
        SensorState state;
        if (succeeded(s->getState(&state)))
            onSensorEnter(s, state);
        // Drops the list's reference; attach has taken its own for a sensor that was kept.
        s->release();
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    initialised = true;
    return true;
}

// Each slot holds one counted reference, and the newest sensor of a kind wins. The mutex must be
// held.
void SensorsComponentWinTab::attach(ISensor*& slot, ISensor* sensor)
{
    // Without this check a repeated arrival would clear the sink of the sensor in use.
    if (slot == sensor)
        return;
    if (slot) {
        // The old sensor loses its sink first, so it stops feeding values beside its replacement.
        slot->setEventSink(nullptr);
        slot->release();
    }
    sensor->addRef();
    slot = sensor;
}

// Attaches a sensor and prepares it for reporting. Called both by the set-up and by the manager
// for later arrivals; a sensor that is skipped still yields kOk.
HResult SensorsComponentWinTab::onSensorEnter(ISensor* sensor, SensorState)
{
    if (!sensor)
        return kFail;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The state is asked for again here, so the one passed in plays no part.
    SensorState state;
    if (failed(sensor->getState(&state)) || state == SENSOR_STATE_ACCESS_DENIED)
        return kOk;
    Guid type;
    if (failed(sensor->getType(&type)))
        return kOk;
    if (type == SENSOR_TYPE_GYROMETER_3D)
        attach(gyrometer, sensor);
    else if (type == SENSOR_TYPE_ACCELEROMETER_3D)
        attach(accelerometer, sensor);
    else if (type == SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION)
        attach(orientationSensor, sensor);
    else if (type == SENSOR_TYPE_COMPASS_3D)
        attach(compass, sensor);
    else
        return kOk;

    std::vector<Guid> interest;
    // A non-empty interest list is extended, keeping its entries: one with only data updates gains
    // state changes. An empty list, or one that cannot be read, is left untouched.
    if (succeeded(sensor->getEventInterest(&interest)) && !interest.empty()) {
        for (const Guid& e : {SENSOR_EVENT_STATE_CHANGED, SENSOR_EVENT_DATA_UPDATED}) {
            bool present = false;
            for (const Guid& g : interest)
                present = present || g == e;
            if (!present)
                interest.push_back(e);
        }
        sensor->setEventInterest(interest);
    }

    if (type == SENSOR_TYPE_GYROMETER_3D) {
        // Asks for the larger of 10 ms and the sensor's own minimum: a minimum of 16 gives 16,
        // while a minimum of 5 or an unreadable one gives 10.
        uint32_t interval = kMinGyroIntervalMs;
        PropVariant minimum;
        if (succeeded(sensor->getProperty(SENSOR_PROPERTY_MIN_REPORT_INTERVAL, &minimum)) && minimum.vt == VT_UI4 &&
            minimum.ulVal > interval)
            interval = minimum.ulVal;
        PortableDeviceValues props;
        props.setValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, PropVariant::fromUInt32(interval));
        PortableDeviceValues results;
        sensor->setProperties(props, &results);
    }

    // Sensors that arrive after a set-up without sensors need the sink too.
    if (!events)
        events = new WinTabSensorEvents();
    // Set last, after the interest and interval are configured. The same events object serves the
    // sensors in all four slots.
    sensor->setEventSink(events);
    return kOk;
}

// Adds the bits of the attached sensors to those asked for, so with just a gyrometer attached
// start(0) on an empty mask returns SENSOR_DEVICE_GYROSCOPE. Only the mask changes; no sensor is
// touched.
int SensorsComponentWinTab::start(int sensors)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (accelerometer)
        running |= SENSOR_DEVICE_ACCELEROMETER;
    if (orientationSensor)
        running |= SENSOR_ATTITUDE;
    if (gyrometer)
        running |= SENSOR_DEVICE_GYROSCOPE;
    if (compass)
        running |= SENSOR_DEVICE_MAGNETOMETER;
    running |= sensors;
    return running;
}

int SensorsComponentWinTab::stop(int sensors)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    running &= ~sensors;
    return sensors;
}

void SensorsComponentWinTab::setManualLocation(const LLACoordinate& location)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    values.location = location;
    // Tells getSensorValues to keep this location over the one from the sink.
    manualLocationSet = true;
}

void SensorsComponentWinTab::resetManualLocation()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Holds until the next getSensorValues, which then takes the sink's location again.
    values.location = defaultLocation;
    manualLocationSet = false;
}

LLACoordinate SensorsComponentWinTab::getLocation()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return values.location;
}

Vector3d SensorsComponentWinTab::getGravity()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // From the component's copy, which sensor reports reach only through getSensorValues; heading
    // and location work the same way.
    return values.gravity;
}

float SensorsComponentWinTab::getHeading()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return values.heading;
}

// Takes over the sink's values, so the reading histories are delivered once. Before a sensor has
// been attached there is no sink, and the held values are returned.
SensorValues SensorsComponentWinTab::getSensorValues()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (events) {
        // Saved first because the next assignment overwrites the whole set.
        const LLACoordinate manual = values.location;
        values = events->takeSensorValues();
        // A location the application set stays until it is reset.
        if (manualLocationSet)
            values.location = manual;
    }
    return values;
}

SensorValues SensorsComponentWinTab::getLastSensorValues() const { return ISensorsComponent::getLastSensorValues(); }

HResult SensorsComponentWinTab::queryInterface(const Guid& iid, void** object)
{
    return queryOneInterface<ISensorManagerEvents>(this, IID_ISensorManagerEvents, iid, object);
}

unsigned long SensorsComponentWinTab::addRef() { return ++refCount; }

// Here the last release does delete the object, so it must have been created with new. The initial
// count of 1 belongs to the creator.
unsigned long SensorsComponentWinTab::release()
{
    const unsigned long left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// Tells whether the set-up found sensors; it stays false when sensors were attached only by later
// arrivals. getAttachedSensors covers those.
bool SensorsComponentWinTab::isInitialised() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return initialised;
}

// Built from the filled slots and independent of the mask that start and stop change.
int SensorsComponentWinTab::getAttachedSensors() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int bits = 0;
    if (accelerometer)
        bits |= SENSOR_DEVICE_ACCELEROMETER;
    if (gyrometer)
        bits |= SENSOR_DEVICE_GYROSCOPE;
    if (compass)
        bits |= SENSOR_DEVICE_MAGNETOMETER;
    if (orientationSensor)
        bits |= SENSOR_ATTITUDE;
    return bits;
}

}  // namespace trelvo
