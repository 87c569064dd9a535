#include "platform/sensorapi/SensorApi.h"

#include "tests/platform/FakeIioTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

using namespace trelvo::sensorapi;
using trelvo::testing_iio::FakeIioTree;
using trelvo::testing_iio::waitFor;

namespace {

// Keeps every callback it gets.
class RecordingSink : public ISensorEvents {
public:
    ~RecordingSink() override
    {
        for (ISensorDataReport* r : reports)
            r->release();
    }
    HResult queryInterface(const Guid&, void**) override { return kNoInterface; }
    unsigned long addRef() override { return 1; }
    unsigned long release() override { return 1; }
    HResult onStateChanged(ISensor*, SensorState state) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
        return kOk;
    }
    HResult onDataUpdated(ISensor*, ISensorDataReport* report) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        report->addRef();
        reports.push_back(report);
        ++dataCount;
        return kOk;
    }
    HResult onEvent(ISensor*, const Guid&, const PortableDeviceValues&) override { return kOk; }
    HResult onLeave(const Guid& id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        left.push_back(id);
        return kOk;
    }

    size_t reportCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.size();
    }
    ISensorDataReport* last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.empty() ? nullptr : reports.back();
    }
    std::vector<SensorState> stateList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
    size_t leaveCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return left.size();
    }

    std::atomic<int> dataCount{0};

private:
    std::mutex mutex;
    std::vector<ISensorDataReport*> reports;
    std::vector<SensorState> states;
    std::vector<Guid> left;
};

class EnterSink : public ISensorManagerEvents {
public:
    HResult queryInterface(const Guid&, void**) override { return kNoInterface; }
    unsigned long addRef() override { return 1; }
    unsigned long release() override { return 1; }
    HResult onSensorEnter(ISensor* sensor, SensorState) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Guid t;
        sensor->getType(&t);
        types.push_back(t);
        return kOk;
    }
    std::vector<Guid> entered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return types;
    }

private:
    std::mutex mutex;
    std::vector<Guid> types;
};

struct Manager {
    explicit Manager(const std::string& root, unsigned rescanMs = 1000)
    {
        EXPECT_EQ(createSensorManager(root, &ptr, rescanMs), kOk);
    }
    ~Manager()
    {
        if (ptr)
            ptr->release();
    }
    std::vector<ISensor*> sensors(const Guid& category = SENSOR_CATEGORY_ALL)
    {
        std::vector<ISensor*> list;
        ptr->getSensorsByCategory(category, &list);
        for (ISensor* s : list)
            held.push_back(s);
        return list;
    }
    ISensor* byType(const Guid& type)
    {
        for (ISensor* s : sensors()) {
            Guid t;
            if (s->getType(&t) == kOk && t == type)
                return s;
        }
        return nullptr;
    }
    void releaseHeld()
    {
        for (ISensor* s : held)
            s->release();
        held.clear();
    }
    ISensorManager* ptr = nullptr;
    std::vector<ISensor*> held;
};

double value(ISensorDataReport* report, const PropertyKey& key)
{
    PropVariant v;
    if (report->getSensorValue(key, &v) != kOk || v.vt != VT_R8)
        return NAN;
    return v.dblVal;
}

void addAccelerometer(const FakeIioTree& tree, int n)
{
    tree.addDevice(n, "accel_3d");
    tree.write(n, "in_accel_scale", "0.5\n");
    tree.write(n, "in_accel_x_raw", "2\n");
    tree.write(n, "in_accel_y_raw", "-4\n");
    tree.write(n, "in_accel_z_raw", "6\n");
    tree.write(n, "in_accel_z_offset", "1\n");
}

}  // namespace

TEST(SensorApiLayer, GuidTextAndFileTime)
{
    EXPECT_EQ(SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION.toString(), "{CDB5D8F7-3CFD-41C8-8542-CCE622CF5D6E}");
    const double cases[] = {0.5, 1.0, 1767000000.25};
    for (double s : cases)
        EXPECT_NEAR(unixSecondsFromFileTime(fileTimeFromUnixSeconds(s)), s, 1e-6) << s;
    EXPECT_EQ(fileTimeFromUnixSeconds(1.0), kFileTimeUnixEpoch + 10000000ull);
    EXPECT_NEAR(unixSecondsFromFileTime(kFileTimeUnixEpoch - 10000000ull), -1.0, 1e-9);
}

TEST(SensorApiLayer, NoDevicesMeansNoSensors)
{
    FakeIioTree tree;
    const std::string roots[] = {tree.root(), tree.root() + "/missing"};
    for (const std::string& root : roots) {
        Manager m(root);
        std::vector<ISensor*> list;
        EXPECT_EQ(m.ptr->getSensorsByCategory(SENSOR_CATEGORY_ALL, &list), kElementNotFound) << root;
        EXPECT_TRUE(list.empty());
    }
    Manager m(tree.root());
    EXPECT_EQ(m.ptr->getSensorsByCategory(SENSOR_CATEGORY_ALL, nullptr), kPointer);
}

TEST(SensorApiLayer, ListsOnlySensorsThatDeliver)
{
    FakeIioTree tree;
    addAccelerometer(tree, 0);
    // One device with two kinds of channels.
    tree.addDevice(1, "imu");
    tree.write(1, "in_anglvel_x_raw", "1\n");
    tree.write(1, "in_anglvel_y_raw", "1\n");
    tree.write(1, "in_anglvel_z_raw", "1\n");
    tree.write(1, "in_magn_x_raw", "1\n");
    tree.write(1, "in_magn_y_raw", "1\n");
    tree.write(1, "in_magn_z_raw", "1\n");
    // Channels that do not read as numbers.
    tree.addDevice(2, "accel_3d");
    tree.write(2, "in_accel_x_raw", "busy\n");
    tree.write(2, "in_accel_y_raw", "1\n");
    tree.write(2, "in_accel_z_raw", "1\n");
    // A missing axis.
    tree.addDevice(3, "gyro_3d");
    tree.write(3, "in_anglvel_x_raw", "1\n");
    // No channel the layer knows.
    tree.addDevice(4, "als");
    tree.write(4, "in_illuminance_raw", "100\n");
    tree.addDevice(5, "dev_rotation");
    tree.write(5, "in_rot_quaternion_raw", "0 0 0\n");

    Manager m(tree.root());
    std::vector<ISensor*> all = m.sensors();
    ASSERT_EQ(all.size(), 3u);
    std::vector<Guid> types;
    for (ISensor* s : all) {
        Guid t;
        ASSERT_EQ(s->getType(&t), kOk);
        types.push_back(t);
        SensorState state;
        ASSERT_EQ(s->getState(&state), kOk);
        EXPECT_EQ(state, SENSOR_STATE_READY);
    }
    EXPECT_EQ(types[0], SENSOR_TYPE_ACCELEROMETER_3D);
    EXPECT_EQ(types[1], SENSOR_TYPE_GYROMETER_3D);
    EXPECT_EQ(types[2], SENSOR_TYPE_COMPASS_3D);
    Guid id0, id1;
    all[1]->getId(&id0);
    all[2]->getId(&id1);
    EXPECT_NE(id0, id1);

    EXPECT_EQ(m.sensors(SENSOR_CATEGORY_MOTION).size(), 2u);
    EXPECT_EQ(m.sensors(SENSOR_CATEGORY_ORIENTATION).size(), 1u);
    std::vector<ISensor*> none;
    EXPECT_EQ(m.ptr->getSensorsByCategory(SENSOR_CATEGORY_LOCATION, &none), kElementNotFound);
    m.releaseHeld();
}

TEST(SensorApiLayer, ReadingsInLayerUnits)
{
    FakeIioTree tree;
    addAccelerometer(tree, 0);
    tree.addDevice(1, "gyro_3d");
    tree.write(1, "in_anglvel_scale", "0.01\n");
    tree.write(1, "in_anglvel_x_raw", "100\n");
    tree.write(1, "in_anglvel_y_raw", "-50\n");
    tree.write(1, "in_anglvel_z_raw", "0\n");
    tree.addDevice(2, "magn_3d");
    tree.write(2, "in_magn_scale", "0.001\n");
    tree.write(2, "in_magn_x_scale", "0.002\n");
    tree.write(2, "in_magn_x_raw", "100\n");
    tree.write(2, "in_magn_y_raw", "200\n");
    tree.write(2, "in_magn_z_raw", "-300\n");
    tree.write(2, "in_rot_from_north_magnetic_tilt_comp_raw", "900\n");
    tree.write(2, "in_rot_from_north_magnetic_tilt_comp_scale", "0.1\n");
    tree.addDevice(3, "dev_rotation");
    tree.write(3, "in_rot_quaternion_raw", "0 0 5000 5000\n");
    tree.write(3, "in_rot_quaternion_scale", "0.0001\n");
    tree.addDevice(4, "incli_3d");
    tree.write(4, "in_incli_x_raw", "0\n");
    tree.write(4, "in_incli_y_raw", "0\n");
    tree.write(4, "in_incli_z_raw", "90\n");

    const double g = 9.80665, d = 180.0 / 3.14159265358979323846;
    struct Case {
        int device;
        Guid type;
        PropertyKey keys[3];
        double expected[3];
    };
    const Case cases[] = {
        {0,
         SENSOR_TYPE_ACCELEROMETER_3D,
         {SENSOR_DATA_TYPE_ACCELERATION_X_G, SENSOR_DATA_TYPE_ACCELERATION_Y_G, SENSOR_DATA_TYPE_ACCELERATION_Z_G},
         {-1.0 / g, 2.0 / g, -3.5 / g}},
        {1,
         SENSOR_TYPE_GYROMETER_3D,
         {SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND, SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND,
          SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND},
         {1.0 * d, -0.5 * d, 0.0}},
        {2,
         SENSOR_TYPE_COMPASS_3D,
         {SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_X_MILLIGAUSS, SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Y_MILLIGAUSS,
          SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Z_MILLIGAUSS},
         {200.0, 200.0, -300.0}},
    };

    Manager m(tree.root());
    ASSERT_EQ(m.sensors().size(), 5u);
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (const Case& c : cases) {
        ISensor* s = m.byType(c.type);
        ASSERT_NE(s, nullptr);
        RecordingSink sink;
        s->setEventSink(&sink);
        ASSERT_TRUE(waitFor([&] { return sink.reportCount() > 0; })) << c.device;
        s->setEventSink(nullptr);
        ISensorDataReport* r = sink.last();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(value(r, c.keys[i]), c.expected[i], 1e-9) << c.device << " axis " << i;
        PropVariant t;
        ASSERT_EQ(r->getSensorValue(SENSOR_DATA_TYPE_TIMESTAMP, &t), kOk);
        ASSERT_EQ(t.vt, VT_FILETIME);
        EXPECT_NEAR(unixSecondsFromFileTime(t.filetime), before, 5.0);
        if (c.device == 2) {
            EXPECT_NEAR(value(r, SENSOR_DATA_TYPE_MAGNETIC_HEADING_MAGNETIC_NORTH_DEGREES), 90.0, 1e-9);
        }
    }

    // Both orientation devices give a quaternion of a quarter turn about z.
    int orientations = 0;
    for (ISensor* s : m.sensors(SENSOR_CATEGORY_ORIENTATION)) {
        Guid t;
        s->getType(&t);
        if (t != SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION)
            continue;
        ++orientations;
        RecordingSink sink;
        s->setEventSink(&sink);
        ASSERT_TRUE(waitFor([&] { return sink.reportCount() > 0; }));
        s->setEventSink(nullptr);
        PropVariant q;
        ASSERT_EQ(sink.last()->getSensorValue(SENSOR_DATA_TYPE_QUATERNION, &q), kOk);
        ASSERT_EQ(q.vt, VT_VECTOR | VT_UI1);
        ASSERT_EQ(q.bytes.size(), 16u);
        float f[4];
        std::memcpy(f, q.bytes.data(), 16);
        // The raw device gives (0, 0, 0.5, 0.5): scaled, not normalised.
        const float n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3]);
        for (float& x : f)
            x /= n;
        const float h = std::sqrt(0.5f);
        EXPECT_NEAR(std::fabs(f[0]), 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(f[1]), 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(f[2]), h, 1e-4f);
        EXPECT_NEAR(std::fabs(f[3]), h, 1e-4f);
        EXPECT_GT(f[2] * f[3], 0.0f);
    }
    EXPECT_EQ(orientations, 2);
    m.releaseHeld();
}

TEST(SensorApiLayer, DeviceThatStopsDeliveringAndLeaves)
{
    FakeIioTree tree;
    addAccelerometer(tree, 0);
    Manager m(tree.root());
    ISensor* s = m.byType(SENSOR_TYPE_ACCELEROMETER_3D);
    ASSERT_NE(s, nullptr);
    s->setEventInterest({SENSOR_EVENT_DATA_UPDATED, SENSOR_EVENT_STATE_CHANGED});
    RecordingSink sink;
    s->setEventSink(&sink);
    ASSERT_TRUE(waitFor([&] { return sink.reportCount() > 0; }));

    tree.write(0, "in_accel_y_raw", "\n");
    ASSERT_TRUE(waitFor([&] { return !sink.stateList().empty(); }));
    SensorState state;
    s->getState(&state);
    EXPECT_EQ(state, SENSOR_STATE_NO_DATA);
    const size_t stalled = sink.reportCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sink.reportCount(), stalled);
    EXPECT_EQ(sink.stateList(), std::vector<SensorState>{SENSOR_STATE_NO_DATA});

    tree.write(0, "in_accel_y_raw", "8\n");
    ASSERT_TRUE(waitFor([&] { return sink.reportCount() > stalled; }));
    EXPECT_EQ(sink.stateList(), (std::vector<SensorState>{SENSOR_STATE_NO_DATA, SENSOR_STATE_READY}));
    EXPECT_NEAR(value(sink.last(), SENSOR_DATA_TYPE_ACCELERATION_Y_G), -4.0 / 9.80665, 1e-9);

    tree.removeDevice(0);
    ASSERT_TRUE(waitFor([&] { return sink.leaveCount() == 1; }));
    s->setEventSink(nullptr);
    std::vector<ISensor*> list;
    EXPECT_EQ(m.ptr->getSensorsByCategory(SENSOR_CATEGORY_ALL, &list), kElementNotFound);
    m.releaseHeld();
}

TEST(SensorApiLayer, EventInterestSelectsCallbacks)
{
    FakeIioTree tree;
    addAccelerometer(tree, 0);
    Manager m(tree.root());
    ISensor* s = m.byType(SENSOR_TYPE_ACCELEROMETER_3D);
    ASSERT_NE(s, nullptr);
    std::vector<Guid> interest;
    ASSERT_EQ(s->getEventInterest(&interest), kOk);
    EXPECT_EQ(interest, std::vector<Guid>{SENSOR_EVENT_DATA_UPDATED});

    // Only state changes: the device delivers, but no data reaches the sink.
    s->setEventInterest({SENSOR_EVENT_STATE_CHANGED});
    RecordingSink sink;
    s->setEventSink(&sink);
    tree.write(0, "in_accel_x_raw", "x\n");
    ASSERT_TRUE(waitFor([&] { return !sink.stateList().empty(); }));
    tree.write(0, "in_accel_x_raw", "1\n");
    ASSERT_TRUE(waitFor([&] { return sink.stateList().size() == 2; }));
    EXPECT_EQ(sink.reportCount(), 0u);

    // Empty: state changes and data.
    s->setEventInterest({});
    ASSERT_TRUE(waitFor([&] { return sink.reportCount() > 0; }));
    s->setEventSink(nullptr);
    m.releaseHeld();
}

TEST(SensorApiLayer, ReportIntervals)
{
    FakeIioTree tree;
    addAccelerometer(tree, 0);
    tree.write(0, "in_accel_sampling_frequency", "40\n");
    tree.addDevice(1, "gyro_3d");
    tree.write(1, "in_anglvel_x_raw", "1\n");
    tree.write(1, "in_anglvel_y_raw", "1\n");
    tree.write(1, "in_anglvel_z_raw", "1\n");
    Manager m(tree.root());
    ISensor* accel = m.byType(SENSOR_TYPE_ACCELEROMETER_3D);
    ISensor* gyro = m.byType(SENSOR_TYPE_GYROMETER_3D);
    ASSERT_TRUE(accel && gyro);

    PropVariant v;
    ASSERT_EQ(accel->getProperty(SENSOR_PROPERTY_MIN_REPORT_INTERVAL, &v), kOk);
    EXPECT_EQ(v.vt, VT_UI4);
    EXPECT_EQ(v.ulVal, 25u);
    EXPECT_EQ(gyro->getProperty(SENSOR_PROPERTY_MIN_REPORT_INTERVAL, &v), kElementNotFound);

    struct Case {
        ISensor* sensor;
        PropVariant request;
        HResult result;
        uint32_t current;
    };
    const Case cases[] = {
        {accel, PropVariant::fromUInt32(10), kOk, 25},  // never below the device's minimum
        {accel, PropVariant::fromUInt32(100), kOk, 100},
        {accel, PropVariant::fromUInt32(0), kOk, 50},   // the default
        {accel, PropVariant::fromDouble(10), kTypeMismatch, 50},
        {gyro, PropVariant::fromUInt32(10), kOk, 10},
    };
    for (const Case& c : cases) {
        PortableDeviceValues in, out;
        in.setValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, c.request);
        c.sensor->setProperties(in, &out);
        PropVariant r;
        ASSERT_EQ(out.getValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, &r), kOk);
        EXPECT_EQ(static_cast<HResult>(r.ulVal), c.result);
        ASSERT_EQ(c.sensor->getProperty(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, &v), kOk);
        EXPECT_EQ(v.ulVal, c.current);
    }
    PortableDeviceValues unknown, out;
    unknown.setValue(SENSOR_DATA_TYPE_TIMESTAMP, PropVariant::fromUInt32(1));
    EXPECT_EQ(gyro->setProperties(unknown, &out), kFalse);
    m.releaseHeld();
}

TEST(SensorApiLayer, LaterDevicesAreAnnounced)
{
    FakeIioTree tree;
    Manager m(tree.root(), 10);
    EnterSink sink;
    m.ptr->setEventSink(&sink);
    addAccelerometer(tree, 3);
    ASSERT_TRUE(waitFor([&] { return sink.entered().size() == 1; }));
    EXPECT_EQ(sink.entered()[0], SENSOR_TYPE_ACCELEROMETER_3D);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.entered().size(), 1u);  // announced once
    m.ptr->setEventSink(nullptr);
    EXPECT_EQ(m.sensors().size(), 1u);
    m.releaseHeld();
}

TEST(SensorApiLayer, NoCallbackAfterSinkIsCleared)
{
    FakeIioTree tree;
    tree.addDevice(0, "gyro_3d");
    tree.write(0, "in_anglvel_x_raw", "1\n");
    tree.write(0, "in_anglvel_y_raw", "1\n");
    tree.write(0, "in_anglvel_z_raw", "1\n");
    Manager m(tree.root());
    ISensor* gyro = m.byType(SENSOR_TYPE_GYROMETER_3D);
    ASSERT_NE(gyro, nullptr);
    PortableDeviceValues fast;
    fast.setValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, PropVariant::fromUInt32(1));
    gyro->setProperties(fast, nullptr);
    for (int round = 0; round < 5; ++round) {
        RecordingSink sink;
        gyro->setEventSink(&sink);
        ASSERT_TRUE(waitFor([&] { return sink.dataCount.load() >= 2; }));
        gyro->setEventSink(nullptr);
        const int seen = sink.dataCount.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(sink.dataCount.load(), seen);
    }
    m.releaseHeld();
}
