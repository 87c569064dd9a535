/*
 * Turns Linux IIO devices, read as small text files under a sysfs root, into sensor objects that
 * report to event sinks. The manager scans the device folders once while it is constructed, then
 * starts a thread whose step polls the known sensors, drops those whose folder has gone and
 * rescans for new ones. A sensor reads its raw channels, applies offset and scale, converts to the
 * layer's units and passes a report to its sink on that thread. Lifetime is by reference count:
 * the manager's list holds one reference per sensor, while callers and the running step hold their
 * own. Sink mutexes stay held during callbacks, but the list mutex does not, so a callback may ask
 * the manager for its sensors.
 */
#include "platform/sensorapi/SensorApi.h"

#include "Common/System/Thread.h"
#include "Common/System/Timer.h"

#include <trelvo/Rotation.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

namespace trelvo {
namespace sensorapi {

namespace {

// In m/s^2 per G; accelerometer readings are divided by it.
const double kStandardGravity = 9.80665;
const double kPi = 3.14159265358979323846;
// Also what a caller gets by asking for an interval of 0.
const uint32_t kDefaultReportIntervalMs = 50;

enum class Kind { Accelerometer, Gyrometer, Compass, Quaternion, Inclinometer };

// One device folder can yield several sensors, one for each row of the table whose channel file
// exists.
struct KindInfo {
    Kind kind;
    const char* prefix;  // channel prefix, "in_<prefix>_x_raw"
    const char* suffix;  // friendly-name suffix
};

// The row order is the order in which a folder's sensors are found. The prefix is also hashed into
// the sensor id, so changing one changes the ids of that kind.
const KindInfo kKinds[] = {
    {Kind::Accelerometer, "accel", "accelerometer"},
    {Kind::Gyrometer, "anglvel", "gyrometer"},
    {Kind::Compass, "magn", "compass"},
    {Kind::Quaternion, "rot_quaternion", "orientation"},
    {Kind::Inclinometer, "incli", "inclinometer"},
};

// stat follows symbolic links, which matters because sysfs lists bus devices as links to the real
// folders.
bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a small attribute file (sysfs values are short; anything longer is
// cut off and fails to parse as a number).
bool readText(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char buffer[256];
    ssize_t n;
    do {
        // One byte is kept back for the terminator written below; a read interrupted by a signal
        // is simply repeated.
        n = ::read(fd, buffer, sizeof(buffer) - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // An empty file counts as a failure just like a read error, and text is left as it was in both
    // cases.
    if (n <= 0)
        return false;
    buffer[n] = 0;
    text.assign(buffer, static_cast<size_t>(n));
    return true;
}

// Parses whitespace-separated finite numbers; false when fewer than `count`
// are there or anything else follows.
bool parseNumbers(const std::string& text, double* out, int count)
{
    const char* p = text.c_str();
    // strtod skips leading white space, so it steps over the separators itself. With a count of 1,
    // "12\n" gives 12, but "12 34" is refused because the 3 is still there after the loop.
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(p, &end);
        // No progress means no number was found. The finite check is needed because strtod also
        // accepts "inf" and "nan".
        if (end == p || errno == ERANGE || !std::isfinite(v))
            return false;
        // Values parsed before a later failure stay in out, so callers must not use it when the
        // result is false.
        out[i] = v;
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    return *p == 0;
}

bool readNumbers(const std::string& path, double* out, int count)
{
    std::string text;
    return readText(path, text) && parseNumbers(text, out, count);
}

// The fallback is an ordinary argument: in nested calls the inner file is read first, even when
// the outer one turns out to exist.
double readNumberOr(const std::string& path, double fallback)
{
    double v;
    return readNumbers(path, &v, 1) ? v : fallback;
}

// The result depends on the key alone, so the same folder and kind get the same id on every run
// and after a device returns.
Guid sensorId(const std::string& key)
{
    // FNV-1a over the device folder and kind, spread over the identity.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    Guid g;
    g.data1 = static_cast<uint32_t>(h >> 32);
    g.data2 = static_cast<uint16_t>(h >> 16);
    // The top four bits are fixed to 4 as in a version 4 GUID: a hash ending in 0xABCD gives
    // 0x4BCD here.
    g.data3 = static_cast<uint16_t>(0x4000 | (h & 0x0FFF));
    uint64_t h2 = h * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 8; ++i)
        g.data4[i] = static_cast<uint8_t>(h2 >> (8 * i));
    // Sets the two top bits to the standard GUID variant and keeps the other six: 0xFF becomes
    // 0xBF.
    g.data4[0] = static_cast<uint8_t>(0x80 | (g.data4[0] & 0x3F));
    return g;
}

// Uses the steady clock, so changing the system time cannot stall or rush the polling. Only
// differences between two results mean anything.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One kind of channel on one device folder. Folder, id, name, scales and offsets are settled in
// the constructor and not changed afterwards, so read() needs no lock; the sink, interests and
// intervals are guarded by m_sinkMutex.
class IioSensor : public ISensor {
public:
    // The new object holds one reference, which belongs to the creator. Only data events are
    // wanted at first, and the very low last poll time makes the first poll with a sink due at
    // once.
    IioSensor(const std::string& folder, const std::string& deviceName, const KindInfo& kind)
        : m_folder(folder),
          m_kind(kind),
          m_refs(1),
          m_state(SENSOR_STATE_READY),
          m_sink(nullptr),
          m_interest{SENSOR_EVENT_DATA_UPDATED},
          m_minIntervalMs(0),
          m_intervalMs(kDefaultReportIntervalMs),
          m_lastPollMs(-1e300)
    {
        m_id = sensorId(folder + "#" + kind.prefix);
        m_name = (deviceName.empty() ? std::string("iio") : deviceName) + " " + kind.suffix;
        const std::string p = std::string("in_") + kind.prefix;
        if (m_kind.kind == Kind::Quaternion) {
            // All four components share one scale: the channel's own file wins, then the scale
            // common to rotation channels, then 1. No offset is applied to quaternions.
            m_scale[0] = readNumberOr(m_folder + "/" + p + "_scale", readNumberOr(m_folder + "/in_rot_scale", 1.0));
            m_offset[0] = 0;
        } else {
            const double shared = readNumberOr(m_folder + "/" + p + "_scale", 1.0);
            const double sharedOffset = readNumberOr(m_folder + "/" + p + "_offset", 0.0);
            const char* axes[] = {"x", "y", "z"};
            for (int i = 0; i < 3; ++i) {
                // A file for the single axis overrides the shared one. With in_accel_scale at 0.01
                // and no in_accel_x_scale, the x axis uses 0.01.
                m_scale[i] = readNumberOr(m_folder + "/" + p + "_" + axes[i] + "_scale", shared);
                m_offset[i] = readNumberOr(m_folder + "/" + p + "_" + axes[i] + "_offset", sharedOffset);
            }
        }
        if (m_kind.kind == Kind::Compass) {
            // The tilt compensated heading is tried first and the loop stops at the first channel
            // present. If neither exists, m_headingChannel stays empty and readings carry no
            // heading.
            for (const char* name : {"in_rot_from_north_magnetic_tilt_comp", "in_rot_from_north_magnetic"}) {
                if (fileExists(m_folder + "/" + name + "_raw")) {
                    m_headingChannel = m_folder + "/" + name;
                    m_headingScale = readNumberOr(m_headingChannel + "_scale",
                                                  readNumberOr(m_folder + "/in_rot_scale", 1.0));
                    break;
                }
            }
        }
        double hz = readNumberOr(m_folder + "/" + p + "_sampling_frequency",
                                 readNumberOr(m_folder + "/sampling_frequency", 0.0));
        // Rounds up so that the interval is never shorter than the sample period: 60 Hz is 16.67
        // ms and becomes 17. Without a usable rate the minimum stays 0, which stands for unknown.
        if (hz > 0 && hz < 1e6)
            m_minIntervalMs = static_cast<uint32_t>(std::ceil(1000.0 / hz));
        // A slow device raises the starting interval: at 10 Hz the minimum is 100 ms, so the
        // default of 50 becomes 100.
        if (m_minIntervalMs > m_intervalMs)
            m_intervalMs = m_minIntervalMs;
    }

    const std::string& folder() const { return m_folder; }
    Kind kind() const { return m_kind.kind; }

    Guid category() const
    {
        switch (m_kind.kind) {
        case Kind::Accelerometer:
        case Kind::Gyrometer:
            return SENSOR_CATEGORY_MOTION;
        default:
            return SENSOR_CATEGORY_ORIENTATION;
        }
    }

    // Quaternion and inclinometer sensors share a type because read() delivers a quaternion for
    // both.
    Guid type() const
    {
        switch (m_kind.kind) {
        case Kind::Accelerometer:
            return SENSOR_TYPE_ACCELEROMETER_3D;
        case Kind::Gyrometer:
            return SENSOR_TYPE_GYROMETER_3D;
        case Kind::Compass:
            return SENSOR_TYPE_COMPASS_3D;
        default:
            return SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION;
        }
    }

    // One reading in the layer's units, stamped with the wall clock.
    bool read(PortableDeviceValues& out) const
    {
        // Every required channel is read before anything is stored, so out is untouched when the
        // result is false.
        const std::string p = m_folder + "/in_" + m_kind.prefix;
        if (m_kind.kind == Kind::Quaternion) {
            double q[4];
            if (!readNumbers(p + "_raw", q, 4))
                return false;
            float f[4];
            // The components keep the order they have in the file.
            for (int i = 0; i < 4; ++i)
                f[i] = static_cast<float>(q[i] * m_scale[0]);
            std::vector<uint8_t> bytes(sizeof(f));
            std::memcpy(bytes.data(), f, sizeof(f));
            out.setValue(SENSOR_DATA_TYPE_QUATERNION, PropVariant::fromBytes(bytes));
        } else {
            double v[3];
            const char* axes[] = {"x", "y", "z"};
            for (int i = 0; i < 3; ++i) {
                double raw;
                if (!readNumbers(p + "_" + axes[i] + "_raw", &raw, 1))
                    return false;
                // The offset is in raw units and must be added before scaling: raw 100, offset -20
                // and scale 0.5 give 40.
                v[i] = (raw + m_offset[i]) * m_scale[i];
            }
            switch (m_kind.kind) {
            case Kind::Accelerometer:
                // IIO gives the reaction to gravity in m/s^2 (up is positive at
                // rest); the layer reports acceleration in G along gravity.
                out.setValue(SENSOR_DATA_TYPE_ACCELERATION_X_G, PropVariant::fromDouble(-v[0] / kStandardGravity));
                out.setValue(SENSOR_DATA_TYPE_ACCELERATION_Y_G, PropVariant::fromDouble(-v[1] / kStandardGravity));
                // Lying flat and at rest, v[2] is about 9.80665 and the reported Z is about -1.
                out.setValue(SENSOR_DATA_TYPE_ACCELERATION_Z_G, PropVariant::fromDouble(-v[2] / kStandardGravity));
                break;
            case Kind::Gyrometer:
                // The scaled channel is in radians per second; a value of pi comes out as 180.
                out.setValue(SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND,
                             PropVariant::fromDouble(v[0] * 180.0 / kPi));
                out.setValue(SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND,
                             PropVariant::fromDouble(v[1] * 180.0 / kPi));
                out.setValue(SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND,
                             PropVariant::fromDouble(v[2] * 180.0 / kPi));
                break;
            case Kind::Compass: {
                // Gauss to milligauss.
                out.setValue(SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_X_MILLIGAUSS, PropVariant::fromDouble(v[0] * 1000.0));
                out.setValue(SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Y_MILLIGAUSS, PropVariant::fromDouble(v[1] * 1000.0));
                out.setValue(SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Z_MILLIGAUSS, PropVariant::fromDouble(v[2] * 1000.0));
                double heading;
                // The heading is an extra: if it cannot be read, the field strengths are still
                // delivered without it.
                if (!m_headingChannel.empty() && readNumbers(m_headingChannel + "_raw", &heading, 1))
                    out.setValue(SENSOR_DATA_TYPE_MAGNETIC_HEADING_MAGNETIC_NORTH_DEGREES,
                                 PropVariant::fromDouble(heading * m_headingScale));
                break;
            }
            case Kind::Inclinometer: {
                // Tilt angles in degrees about x, y and z, as an orientation.
                const float r = static_cast<float>(kPi / 180.0);
                const Vector4d q = Rotation(static_cast<float>(v[0]) * r, static_cast<float>(v[1]) * r,
                                            static_cast<float>(v[2]) * r)
                                       .getQuaternion();
                // Stored as x, y, z, w, with w last.
                const float f[4] = {q.x, q.y, q.z, q.w};
                std::vector<uint8_t> bytes(sizeof(f));
                std::memcpy(bytes.data(), f, sizeof(f));
                out.setValue(SENSOR_DATA_TYPE_QUATERNION, PropVariant::fromBytes(bytes));
                break;
            }
            default:
                break;
            }
        }
        out.setValue(SENSOR_DATA_TYPE_TIMESTAMP, PropVariant::fromFileTime(fileTimeFromUnixSeconds(common::getSystemTimeSeconds())));
        return true;
    }

    bool hasSink()
    {
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        return m_sink != nullptr;
    }

    // On the manager's thread. False once the device folder is gone.
    bool poll(double now)
    {
        // Held through the callbacks below. The mutex is recursive, so a callback can query this
        // sensor's properties on the same thread without deadlock.
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        // Checked before the sink and the interval, so a departed device is noticed even when
        // nobody listens to it. The sink is told of the departure whatever its event interest.
        if (!isDirectory(m_folder)) {
            m_state = SENSOR_STATE_NOT_AVAILABLE;
            if (m_sink)
                m_sink->onLeave(m_id);
            return false;
        }
        // The manager steps far more often than most intervals. With an interval of 50 and a last
        // poll at 1000, steps up to 1049 return here and the one at 1050 reads.
        if (!m_sink || now - m_lastPollMs < m_intervalMs)
            return true;
        // Set before reading, so a device that fails is retried at the report interval and not on
        // every step.
        m_lastPollMs = now;
        PortableDeviceValues values;
        if (!read(values)) {
            // The change is announced once, not at each failed read. The sensor stays listed,
            // since its folder still exists, and can recover.
            if (m_state != SENSOR_STATE_NO_DATA) {
                m_state = SENSOR_STATE_NO_DATA;
                if (wants(SENSOR_EVENT_STATE_CHANGED))
                    m_sink->onStateChanged(this, SENSOR_STATE_NO_DATA);
            }
            return true;
        }
        // After a gap the sink hears that the sensor is ready again before it gets the new data.
        if (m_state != SENSOR_STATE_READY) {
            m_state = SENSOR_STATE_READY;
            if (wants(SENSOR_EVENT_STATE_CHANGED))
                m_sink->onStateChanged(this, SENSOR_STATE_READY);
        }
        if (wants(SENSOR_EVENT_DATA_UPDATED)) {
            SensorDataReport* report = new SensorDataReport(values);
            m_sink->onDataUpdated(this, report);
            // Drops this method's own reference, so a sink that wants to keep the report needs one
            // of its own.
            report->release();
        }
        return true;
    }

    HResult queryInterface(const Guid& iid, void** object) override
    {
        return queryOneInterface<ISensor>(this, IID_ISensor, iid, object);
    }

    unsigned long addRef() override { return ++m_refs; }

    unsigned long release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const unsigned long left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HResult getId(Guid* id) override
    {
        if (!id)
            return kPointer;
        *id = m_id;
        return kOk;
    }

    HResult getCategory(Guid* c) override
    {
        if (!c)
            return kPointer;
        *c = category();
        return kOk;
    }

    HResult getType(Guid* t) override
    {
        if (!t)
            return kPointer;
        *t = type();
        return kOk;
    }

    HResult getFriendlyName(std::string* name) override
    {
        if (!name)
            return kPointer;
        *name = m_name;
        return kOk;
    }

    HResult getState(SensorState* state) override
    {
        if (!state)
            return kPointer;
        *state = m_state.load();
        return kOk;
    }

    HResult getProperty(const PropertyKey& key, PropVariant* value) override
    {
        if (!value)
            return kPointer;
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        if (key == SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL) {
            *value = PropVariant::fromUInt32(m_intervalMs);
            return kOk;
        }
        // While the minimum is unknown (0), the property is answered as not found instead of as 0.
        if (key == SENSOR_PROPERTY_MIN_REPORT_INTERVAL && m_minIntervalMs > 0) {
            *value = PropVariant::fromUInt32(m_minIntervalMs);
            return kOk;
        }
        return kElementNotFound;
    }

    HResult setProperties(const PortableDeviceValues& values, PortableDeviceValues* results) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        HResult overall = kOk;
        // Each property is judged alone: a bad one gets its own code in results and turns the
        // overall answer into kFalse, but the others still take effect.
        for (const auto& kv : values.values()) {
            HResult hr = kOk;
            if (kv.first == SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL) {
                if (kv.second.vt != VT_UI4) {
                    hr = kTypeMismatch;
                } else {
                    // 0 selects the default; never faster than the device allows.
                    uint32_t ms = kv.second.ulVal == 0 ? kDefaultReportIntervalMs : kv.second.ulVal;
                    // With a minimum of 100, a request for 20 gives 100, and so does 0, by way of
                    // the default 50. Raising the value still counts as success, so a caller reads
                    // the property back to learn the real interval.
                    m_intervalMs = ms < m_minIntervalMs ? m_minIntervalMs : ms;
                }
            } else {
                hr = kElementNotFound;
            }
            if (failed(hr))
                overall = kFalse;
            if (results)
                results->setValue(kv.first, PropVariant::fromUInt32(static_cast<uint32_t>(hr)));
        }
        return overall;
    }

    HResult getEventInterest(std::vector<Guid>* events) override
    {
        if (!events)
            return kPointer;
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        *events = m_interest;
        return kOk;
    }

    HResult setEventInterest(const std::vector<Guid>& events) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        // An empty list does not silence the sensor; wants() then lets both data and state events
        // through.
        m_interest = events;
        return kOk;
    }

    HResult setEventSink(ISensorEvents* sink) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        // No reference is taken on the sink, so its owner must keep it alive until it has been
        // cleared here.
        m_sink = sink;
        return kOk;
    }

private:
    // Private, so that release() is the way to destroy a sensor.
    ~IioSensor() override = default;

    bool wants(const Guid& event) const
    {
        if (m_interest.empty())
            return event == SENSOR_EVENT_DATA_UPDATED || event == SENSOR_EVENT_STATE_CHANGED;
        for (const Guid& g : m_interest)
            if (g == event)
                return true;
        return false;
    }

    const std::string m_folder;
    const KindInfo m_kind;
    Guid m_id;
    std::string m_name;
    std::atomic<unsigned long> m_refs;
    // Atomic because getState() reads it without taking m_sinkMutex while the polling thread may
    // be writing it.
    std::atomic<SensorState> m_state;
    double m_scale[3] = {1, 1, 1};
    double m_offset[3] = {0, 0, 0};
    std::string m_headingChannel;
    double m_headingScale = 1;

    // Held while a callback runs, so clearing the sink waits for it.
    std::recursive_mutex m_sinkMutex;
    ISensorEvents* m_sink;
    std::vector<Guid> m_interest;
    uint32_t m_minIntervalMs;
    uint32_t m_intervalMs;
    double m_lastPollMs;
};

class IioSensorManager;

// Runs the step repeatedly with an interruptible sleep between runs, so that join() does not have
// to wait out the sleep.
class PollThread : public common::Thread {
public:
    // `step` returns how long to sleep (ms) before the next step.
    explicit PollThread(std::function<int()> step) : m_step(std::move(step)), m_stop(false) {}
    // Joining here ends run() before the members it uses are destroyed.
    ~PollThread() override { join(); }

    bool join() override
    {
        {
            // The flag is set under the mutex so that run() cannot check it, miss the change and
            // then sleep through the wake-up.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // Called without m_mutex, which run() needs to leave its wait; holding it here would
        // deadlock.
        const bool joined = Thread::join();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared so that a later start would not stop after its first step.
        m_stop = false;
        return joined;
    }

protected:
    void run() override
    {
        while (isRunning()) {
            // Runs without m_mutex, so join() can set the flag during a long step. The wait then
            // tests the flag before sleeping and ends at once.
            const int sleepMs = m_step();
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(sleepMs), [this] { return m_stop; }))
                break;
        }
    }

private:
    std::function<int()> m_step;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop;
};

class IioSensorManager : public ISensorManager {
public:
    // A root of "/sys" or "/sys/" gives the same devices path. A rescan interval of 0 is raised to
    // 1 ms.
    IioSensorManager(const std::string& sysRoot, unsigned rescanMs)
        : m_devices(sysRoot + (sysRoot.empty() || sysRoot.back() != '/' ? "/" : "") + "bus/iio/devices"),
          m_rescanMs(rescanMs == 0 ? 1 : rescanMs),
          m_refs(1),
          m_sink(nullptr),
          m_lastScanMs(nowMs()),
          m_thread([this] { return step(); })
    {
        // Scanning before the thread starts means the devices already present can be listed as
        // soon as the manager exists. They are not announced, since no sink can have been set yet.
        scan(false);
        m_thread.start();
    }

    HResult queryInterface(const Guid& iid, void** object) override
    {
        return queryOneInterface<ISensorManager>(this, IID_ISensorManager, iid, object);
    }

    unsigned long addRef() override { return ++m_refs; }

    unsigned long release() override
    {
        const unsigned long left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HResult getSensorsByCategory(const Guid& category, std::vector<ISensor*>* sensors) override
    {
        if (!sensors)
            return kPointer;
        sensors->clear();
        std::lock_guard<std::mutex> lock(m_listMutex);
        for (IioSensor* s : m_sensors) {
            if (category == SENSOR_CATEGORY_ALL || category == s->category()) {
                // Each sensor handed out carries a reference that the caller must release; it
                // keeps the sensor valid even if the device leaves the list.
                s->addRef();
                sensors->push_back(s);
            }
        }
        // Finding nothing is reported as not found, with the caller's vector left empty.
        return sensors->empty() ? kElementNotFound : kOk;
    }

    HResult setEventSink(ISensorManagerEvents* sink) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
        m_sink = sink;
        return kOk;
    }

private:
    ~IioSensorManager() override
    {
        // The thread must end first because its step uses the list. Sensors that callers still
        // hold live on afterwards, but nothing polls them any more.
        m_thread.join();
        for (IioSensor* s : m_sensors)
            s->release();
    }

    // Lists the sensors that deliver now and are not known yet.
    std::vector<IioSensor*> findNew()
    {
        std::vector<IioSensor*> found;
        DIR* dir = ::opendir(m_devices.c_str());
        // A system without this folder just has no sensors for now; the next scan tries again.
        if (!dir)
            return found;
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
            // Compares the ten characters of "iio:device", which skips other entries such as
            // triggers.
            if (std::strncmp(e->d_name, "iio:device", 10) == 0)
                names.push_back(e->d_name);
        }
        ::closedir(dir);
        // readdir gives no fixed order. Sorting is by text, so "iio:device10" comes before
        // "iio:device2".
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string folder = m_devices + "/" + name;
            if (!isDirectory(folder))
                continue;
            std::string deviceName;
            if (readText(folder + "/name", deviceName)) {
                while (!deviceName.empty() && (deviceName.back() == '\n' || deviceName.back() == ' '))
                    deviceName.pop_back();
            }
            for (const KindInfo& kind : kKinds) {
                // A quaternion has all its components in one file, while the other kinds are
                // recognised by their x axis.
                const std::string probe = folder + "/in_" + kind.prefix + (kind.kind == Kind::Quaternion ? "_raw" : "_x_raw");
                // Without the known() test every rescan would add the same sensors again.
                if (!fileExists(probe) || known(folder, kind.kind))
                    continue;
                IioSensor* sensor = new IioSensor(folder, deviceName, kind);
                PortableDeviceValues reading;
                // A trial reading keeps out channels that exist but do not deliver. They are not
                // remembered, so later scans try them again.
                if (sensor->read(reading))
                    found.push_back(sensor);
                else
                    sensor->release();
            }
        }
        return found;
    }

    bool known(const std::string& folder, Kind kind)
    {
        // Only the constructor and the polling thread add sensors, so no other thread can add the
        // same one between this test and scan()'s insertion.
        std::lock_guard<std::mutex> lock(m_listMutex);
        for (IioSensor* s : m_sensors)
            if (s->kind() == kind && s->folder() == folder)
                return true;
        return false;
    }

    void scan(bool announce)
    {
        std::vector<IioSensor*> found = findNew();
        for (IioSensor* s : found) {
            {
                std::lock_guard<std::mutex> lock(m_listMutex);
                // This reference belongs to the list; the one from findNew() is dropped at the end
                // of the loop body, so the sensor stays valid through the callback even without
                // the list.
                s->addRef();
                m_sensors.push_back(s);
            }
            if (announce) {
                std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
                if (m_sink) {
                    SensorState state = SENSOR_STATE_READY;
                    s->getState(&state);
                    // Called without m_listMutex, which is not recursive, so the sink can call
                    // getSensorsByCategory() from here.
                    m_sink->onSensorEnter(s, state);
                }
            }
            s->release();
        }
    }

    // Polls sensors that have a sink often; otherwise only looks for new
    // and departed devices now and then.
    int step()
    {
        bool listening = false;
        std::vector<IioSensor*> sensors;
        {
            // Copies the list with a reference per sensor, so polling and its callbacks run
            // without the lock.
            std::lock_guard<std::mutex> lock(m_listMutex);
            for (IioSensor* s : m_sensors) {
                s->addRef();
                sensors.push_back(s);
            }
        }
        const double now = nowMs();
        for (IioSensor* s : sensors) {
            listening = listening || s->hasSink();
            // A false result means the folder has gone: the list's reference is released here and
            // the copy's just below, which destroys the sensor unless a caller still holds it.
            if (!s->poll(now)) {
                std::lock_guard<std::mutex> lock(m_listMutex);
                auto it = std::find(m_sensors.begin(), m_sensors.end(), s);
                if (it != m_sensors.end()) {
                    m_sensors.erase(it);
                    s->release();
                }
            }
            s->release();
        }
        if (now - m_lastScanMs >= m_rescanMs) {
            m_lastScanMs = now;
            // Runs after the departures, so a device that came back to the same folder is no
            // longer known and is announced as a new sensor with its old id.
            scan(true);
        }
        if (listening)
            return 2;
        // The clock is read again because polling and scanning took time. With a rescan interval
        // of 1000, 40 ms after a scan leaves 960, cut to 100; 960 ms after leaves 40. The cap lets
        // a new sink or a departed device be noticed soon.
        const double untilScan = m_rescanMs - (nowMs() - m_lastScanMs);
        return untilScan < 2 ? 2 : (untilScan > 100 ? 100 : static_cast<int>(untilScan));
    }

    const std::string m_devices;
    const unsigned m_rescanMs;
    std::atomic<unsigned long> m_refs;
    std::mutex m_listMutex;
    std::vector<IioSensor*> m_sensors;
    // Held while onSensorEnter runs, so clearing the sink waits for it.
    std::recursive_mutex m_sinkMutex;
    ISensorManagerEvents* m_sink;
    // Needs no lock: it is set before the thread starts and then used by step() alone.
    double m_lastScanMs;
    // Declared last so that the members its step uses are constructed before it and destroyed
    // after it.
    PollThread m_thread;
};

}  // namespace

// Succeeds even when the root has no devices; the manager then starts empty and picks them up on
// later scans. The caller owns the one reference and must release it.
HResult createSensorManager(const std::string& sysRoot, ISensorManager** manager, unsigned rescanMs)
{
    if (!manager)
        return kPointer;
    *manager = new IioSensorManager(sysRoot, rescanMs);
    return kOk;
}

HResult createSystemSensorManager(ISensorManager** manager) { return createSensorManager("/sys", manager); }

}  // namespace sensorapi
}  // namespace trelvo
