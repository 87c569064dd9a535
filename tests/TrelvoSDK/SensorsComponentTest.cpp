/*
 * Tests the dummy sensors component, the one built on the sensor interfaces, and the factory that
 * hands out a component. Most tests attach a FakeSensor through onSensorEnter(), which gives the
 * fake an event sink; deliver() then pushes a report into that sink, and getSensorValues() shows
 * what became of it. Reports arrive in the sensors' units and come out converted, with histories
 * that can be taken once and other values that stay. One test replaces the fakes with a device
 * tree on disk and a running reader thread. A fake has to outlive the component it is attached to,
 * so fakes are declared first.
 */
#include "TrelvoSDK/Sensors/SensorsComponentDummy.h"
#include "TrelvoSDK/Sensors/SensorsComponentWinTab.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "tests/platform/FakeIioTree.h"

#include <trelvo/SensorsComponentFactory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace trelvo;
using namespace trelvo::sensorapi;
using trelvo::testing_iio::FakeIioTree;
using trelvo::testing_iio::waitFor;

namespace {

// A sensor under the test's control; records what the component does to it.
class FakeSensor : public ISensor {
public:
    // Starts out ready, with no event interest, no minimum interval and no sink. Tests change the
    // public members before the sensor enters the component.
    explicit FakeSensor(const Guid& t) : type(t) {}

    HResult queryInterface(const Guid&, void**) override { return kNoInterface; }
    // Counts without ever deleting, because the fakes live on the stack. The tests read the count
    // to see whether the component holds a reference.
    unsigned long addRef() override { return ++refs; }
    unsigned long release() override { return --refs; }
    HResult getId(Guid* id) override
    {
        *id = type;
        return kOk;
    }
    HResult getCategory(Guid* c) override
    {
        *c = SENSOR_CATEGORY_MOTION;
        return kOk;
    }
    HResult getType(Guid* t) override
    {
        // With a failing result the output stays untouched, as the component has to cope with a
        // call that delivers nothing.
        if (failed(typeResult))
            return typeResult;
        *t = type;
        return kOk;
    }
    HResult getFriendlyName(std::string* n) override
    {
        *n = "fake";
        return kOk;
    }
    HResult getState(SensorState* s) override
    {
        if (failed(stateResult))
            return stateResult;
        *s = state;
        return kOk;
    }
    HResult getProperty(const PropertyKey& key, PropVariant* v) override
    {
        // The minimum report interval is the one property the fake knows, and only when the test
        // has supplied it. Any other key is answered as not found.
        if (key == SENSOR_PROPERTY_MIN_REPORT_INTERVAL && hasMinimum) {
            *v = minimum;
            return kOk;
        }
        return kElementNotFound;
    }
    HResult setProperties(const PortableDeviceValues& values, PortableDeviceValues*) override
    {
        // Keeps what was last written, so a test can read the interval the component asked for.
        written = values;
        return kOk;
    }
    HResult getEventInterest(std::vector<Guid>* e) override
    {
        *e = interest;
        return kOk;
    }
    HResult setEventInterest(const std::vector<Guid>& e) override
    {
        interest = e;
        // Recorded separately, because the list alone cannot tell an untouched interest from one
        // that was set again to the same events.
        interestSet = true;
        return kOk;
    }
    HResult setEventSink(ISensorEvents* s) override
    {
        // Stored without taking a reference. The component clears it with a null sink when it lets
        // go of the sensor, and deliver() must not be used after that.
        sink = s;
        return kOk;
    }

    // Answers both getId() and getType(), so two fakes of the same type also share their id.
    Guid type;
    HResult typeResult = kOk;
    HResult stateResult = kOk;
    SensorState state = SENSOR_STATE_READY;
    bool hasMinimum = false;
    PropVariant minimum;
    std::vector<Guid> interest;
    bool interestSet = false;
    PortableDeviceValues written;
    ISensorEvents* sink = nullptr;
    // The one reference stands for the test itself. An attached sensor is therefore expected at 2
    // and a released one at 1.
    unsigned long refs = 1;
};

// A component over an empty tree: no sensors, set-up not completed.
std::string emptyRoot()
{
    // Built on the first call and kept until the program ends, so the folder stays valid for every
    // component that uses it.
    static FakeIioTree tree;
    return tree.root();
}

// The new report is returned with its first reference, which the caller must release.
SensorDataReport* report(std::initializer_list<std::pair<PropertyKey, PropVariant>> fields)
{
    SensorDataReport* r = new SensorDataReport();
    for (const auto& f : fields)
        r->setValue(f.first, f.second);
    return r;
}

// Plays the part of the driver: builds a report and calls the sensor's sink directly, on the
// test's thread. The sink must be set, so the sensor has to be attached or to borrow the sink of
// one that is. The test's reference is given up once the call returns.
HResult deliver(FakeSensor& sensor, std::initializer_list<std::pair<PropertyKey, PropVariant>> fields)
{
    SensorDataReport* r = report(fields);
    const HResult hr = sensor.sink->onDataUpdated(&sensor, r);
    r->release();
    return hr;
}

// Reports carry the system clock as a file time. The component's timestamps are compared with
// getTimeSecondsPrecise(), so a conversion between the two clocks is part of what is tested.
PropVariant stampNow() { return PropVariant::fromFileTime(fileTimeFromUnixSeconds(common::getSystemTimeSeconds())); }

PropVariant r8(double v) { return PropVariant::fromDouble(v); }

// Packs four floats in the order x, y, z, w into the 16 bytes that a quaternion property must
// have. memcpy copies their representation without any pointer cast.
std::vector<uint8_t> quaternionBytes(float x, float y, float z, float w)
{
    const float q[4] = {x, y, z, w};
    std::vector<uint8_t> b(16);
    std::memcpy(b.data(), q, 16);
    return b;
}

// Puts the old log level back at the end of the scope, also when a failed assertion leaves the
// test early.
class LogLevel {
public:
    explicit LogLevel(int level) : m_old(getLogLevel()) { setGlobalLogLevel(level); }
    ~LogLevel() { setGlobalLogLevel(m_old); }

private:
    int m_old;
};

}  // namespace

// start() answers with everything that is running, not just with what was asked for: after
// gravity, starting location gives 3, both bits together.
TEST(SensorsComponentDummy, StartStopAndLocation)
{
    SensorsComponentDummy d;
    EXPECT_EQ(d.start(ISensorsComponent::SENSOR_GRAVITY), ISensorsComponent::SENSOR_GRAVITY);
    EXPECT_EQ(d.start(ISensorsComponent::SENSOR_LOCATION), 3);
    // stop() answers with the mask it was given, including heading, which had never been started.
    // What is really left is seen through getRunning().
    EXPECT_EQ(d.stop(ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_HEADING),
              ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_HEADING);
    EXPECT_EQ(d.getRunning(), ISensorsComponent::SENSOR_LOCATION);
    EXPECT_EQ(d.stop(), ISensorsComponent::SENSOR_ALL);
    EXPECT_EQ(d.getRunning(), 0);

    // -1 stands for a heading that is not known.
    EXPECT_FLOAT_EQ(d.getHeading(), -1.0f);
    const LLACoordinate here(48.1, 11.5, 520, 5);
    // A manual location must be visible at once, both through getLocation() and inside the sensor
    // values, and resetting it brings back the default coordinate.
    d.setManualLocation(here);
    EXPECT_EQ(d.getLocation(), here);
    EXPECT_EQ(d.getSensorValues().location, here);
    d.resetManualLocation();
    EXPECT_EQ(d.getLocation(), LLACoordinate());
    EXPECT_FALSE(d.getLastSensorValues().hasGravity());
}

// The three histories are emptied by the call that takes them, whereas single values such as
// gravity remain. A consumer thus never sees the same reading twice.
TEST(SensorsComponentDummy, FedValuesHandOutReadingsOnce)
{
    SensorsComponentDummy d;
    SensorValues fed;
    fed.gravity = Vector3d(0, -1, 0);
    fed.gravityTimestamp = 2.0;
    fed.heading = 90;
    SensorReading r;
    r.timestamp = 1.5;
    fed.historicalGyroscopeVector.push_back(r);
    fed.historicalAccelerometerVector.push_back(r);
    fed.historicalMagnetometerVector.push_back(r);
    d.setSensorValues(fed);

    EXPECT_EQ(d.getGravity(), Vector3d(0, -1, 0));
    EXPECT_FLOAT_EQ(d.getHeading(), 90.0f);
    const SensorValues first = d.getSensorValues();
    EXPECT_EQ(first.historicalGyroscopeVector.size(), 1u);
    EXPECT_EQ(first.historicalAccelerometerVector.size(), 1u);
    EXPECT_EQ(first.historicalMagnetometerVector.size(), 1u);
    // Nothing was fed in between, so the second call finds the histories empty, yet the gravity
    // timestamp is still 2.0.
    const SensorValues second = d.getSensorValues();
    EXPECT_TRUE(second.historicalGyroscopeVector.empty());
    EXPECT_TRUE(second.historicalAccelerometerVector.empty());
    EXPECT_TRUE(second.historicalMagnetometerVector.empty());
    EXPECT_DOUBLE_EQ(second.gravityTimestamp, 2.0);
}

// With an empty tree the component is usable but not initialised: start() and stop() still answer
// with the requested bits, and the values keep their defaults.
TEST(SensorsComponentWinTab, WithoutSensorsKeepsDefaults)
{
    SensorsComponentWinTab c(emptyRoot());
    EXPECT_FALSE(c.isInitialised());
    EXPECT_EQ(c.getAttachedSensors(), 0);
    EXPECT_EQ(c.start(ISensorsComponent::SENSOR_LOCATION), ISensorsComponent::SENSOR_LOCATION);
    EXPECT_EQ(c.stop(ISensorsComponent::SENSOR_GRAVITY), ISensorsComponent::SENSOR_GRAVITY);
    EXPECT_EQ(c.stop(ISensorsComponent::SENSOR_LOCATION), ISensorsComponent::SENSOR_LOCATION);
    EXPECT_EQ(c.start(0), 0);
    EXPECT_FLOAT_EQ(c.getHeading(), -1.0f);
    const SensorValues v = c.getSensorValues();
    EXPECT_FALSE(v.hasGravity());
    EXPECT_FALSE(v.hasAttitude());
    EXPECT_TRUE(v.historicalGyroscopeVector.empty());

    void* p = nullptr;
    // The pointer must be the component's ISensorManagerEvents base, which need not lie at the
    // same address as the object itself; hence the cast in the comparison.
    EXPECT_EQ(c.queryInterface(IID_ISensorManagerEvents, &p), kOk);
    EXPECT_EQ(p, static_cast<ISensorManagerEvents*>(&c));
    // Gives back the reference that the successful query took.
    c.release();
    EXPECT_EQ(c.queryInterface(IID_ISensorEvents, &p), kNoInterface);
    // p still held the pointer from the first query, so this shows that a refused query clears its
    // output.
    EXPECT_EQ(p, nullptr);
}

// Decides which sensors are taken in. A type the component handles is attached in any of the
// listed states except access denied; an unreadable state or type, or a different type, leaves the
// sensor alone.
TEST(SensorsComponentWinTab, AttachingSensors)
{
    const Guid other = SENSOR_TYPE_LOCATION_GPS;
    struct Case {
        const char* name;
        Guid type;
        HResult stateResult;
        SensorState state;
        HResult typeResult;
        bool attached;
        int bits;
    };
    // Initialising and having no data yet are no obstacles, since both can pass. The last four
    // cases must leave the fake without a sink and without an extra reference.
    const Case cases[] = {
        {"accelerometer", SENSOR_TYPE_ACCELEROMETER_3D, kOk, SENSOR_STATE_READY, kOk, true,
         ISensorsComponent::SENSOR_DEVICE_ACCELEROMETER},
        {"gyrometer", SENSOR_TYPE_GYROMETER_3D, kOk, SENSOR_STATE_INITIALIZING, kOk, true,
         ISensorsComponent::SENSOR_DEVICE_GYROSCOPE},
        {"orientation", SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION, kOk, SENSOR_STATE_NO_DATA, kOk, true,
         ISensorsComponent::SENSOR_ATTITUDE},
        {"compass", SENSOR_TYPE_COMPASS_3D, kOk, SENSOR_STATE_READY, kOk, true,
         ISensorsComponent::SENSOR_DEVICE_MAGNETOMETER},
        {"access denied", SENSOR_TYPE_ACCELEROMETER_3D, kOk, SENSOR_STATE_ACCESS_DENIED, kOk, false, 0},
        {"state unreadable", SENSOR_TYPE_ACCELEROMETER_3D, kFail, SENSOR_STATE_READY, kOk, false, 0},
        {"type unreadable", SENSOR_TYPE_ACCELEROMETER_3D, kOk, SENSOR_STATE_READY, kFail, false, 0},
        {"other type", other, kOk, SENSOR_STATE_READY, kOk, false, 0},
    };
    for (const Case& k : cases) {
        FakeSensor s(k.type);
        s.stateResult = k.stateResult;
        s.state = k.state;
        s.typeResult = k.typeResult;
        {
            // The inner block ends the component before the fake, so that the checks after it can
            // look at what was released.
            SensorsComponentWinTab c(emptyRoot());
            // The state passed in is READY in every case, while the fake's own state varies.
            // Access denied is still noticed, so the component must ask the sensor itself.
            EXPECT_EQ(c.onSensorEnter(&s, SENSOR_STATE_READY), kOk) << k.name;
            EXPECT_EQ(c.getAttachedSensors(), k.bits) << k.name;
            EXPECT_EQ(s.sink != nullptr, k.attached) << k.name;
            EXPECT_EQ(s.refs, k.attached ? 2u : 1u) << k.name;
            // Only location was asked for, but attached sensors are running anyway, so their bits
            // appear in the answer too.
            EXPECT_EQ(c.start(ISensorsComponent::SENSOR_LOCATION), ISensorsComponent::SENSOR_LOCATION | k.bits)
                << k.name;
        }
        // The component lets go of the sensor when it goes.
        EXPECT_EQ(s.sink, nullptr) << k.name;
        EXPECT_EQ(s.refs, 1u) << k.name;
    }
    SensorsComponentWinTab c(emptyRoot());
    // A null sensor is refused with a failure code instead of being used.
    EXPECT_EQ(c.onSensorEnter(nullptr, SENSOR_STATE_READY), kFail);
}

// Covers two settings made while attaching: the events a sensor should send, and the report
// interval, which is written for gyrometers.
TEST(SensorsComponentWinTab, EventInterestAndGyrometerInterval)
{
    const Guid extra = SENSOR_TYPE_LOCATION_GPS;
    struct InterestCase {
        std::vector<Guid> before;
        bool set;
        std::vector<Guid> after;
    };
    // An empty interest list is left alone. In other lists the missing events are appended behind
    // the existing ones, state changes before data updates, and nothing is entered twice. A list
    // that is already complete is still written back, as the set flag shows.
    const InterestCase interests[] = {
        {{}, false, {}},
        {{SENSOR_EVENT_DATA_UPDATED}, true, {SENSOR_EVENT_DATA_UPDATED, SENSOR_EVENT_STATE_CHANGED}},
        {{extra}, true, {extra, SENSOR_EVENT_STATE_CHANGED, SENSOR_EVENT_DATA_UPDATED}},
        {{SENSOR_EVENT_STATE_CHANGED, SENSOR_EVENT_DATA_UPDATED}, true,
         {SENSOR_EVENT_STATE_CHANGED, SENSOR_EVENT_DATA_UPDATED}},
    };
    for (const InterestCase& k : interests) {
        FakeSensor s(SENSOR_TYPE_ACCELEROMETER_3D);
        s.interest = k.before;
        SensorsComponentWinTab c(emptyRoot());
        c.onSensorEnter(&s, SENSOR_STATE_READY);
        EXPECT_EQ(s.interestSet, k.set);
        EXPECT_EQ(s.interest, k.after);
        EXPECT_EQ(s.written.size(), 0u);  // intervals only for gyrometers
    }

    struct IntervalCase {
        bool hasMinimum;
        PropVariant minimum;
        uint32_t written;
    };
    // The component wants 10 and gives way only to a larger minimum: 4 leaves it at 10, 16 raises
    // it to 16. A minimum stored as a double has the wrong type and is ignored, so 30 also ends at
    // 10.
    const IntervalCase intervals[] = {
        {false, {}, 10},
        {true, PropVariant::fromUInt32(0), 10},
        {true, PropVariant::fromUInt32(4), 10},
        {true, PropVariant::fromUInt32(16), 16},
        {true, PropVariant::fromDouble(30), 10},
    };
    for (const IntervalCase& k : intervals) {
        FakeSensor s(SENSOR_TYPE_GYROMETER_3D);
        s.hasMinimum = k.hasMinimum;
        s.minimum = k.minimum;
        SensorsComponentWinTab c(emptyRoot());
        c.onSensorEnter(&s, SENSOR_STATE_READY);
        PropVariant v;
        ASSERT_EQ(s.written.getValue(SENSOR_PROPERTY_CURRENT_REPORT_INTERVAL, &v), kOk);
        EXPECT_EQ(v.vt, VT_UI4);
        EXPECT_EQ(v.ulVal, k.written);
    }
}

// There is one place per sensor type, and the newest sensor gets it. This is tried for each of the
// four types that can be attached.
TEST(SensorsComponentWinTab, ASecondSensorOfATypeReplacesTheFirst)
{
    const Guid types[] = {SENSOR_TYPE_ACCELEROMETER_3D, SENSOR_TYPE_GYROMETER_3D,
                          SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION, SENSOR_TYPE_COMPASS_3D};
    for (const Guid& t : types) {
        FakeSensor first(t), second(t);
        SensorsComponentWinTab c(emptyRoot());
        c.onSensorEnter(&first, SENSOR_STATE_READY);
        // Entering the same sensor again must not add up references: the count stays at 2 and does
        // not reach 3.
        c.onSensorEnter(&first, SENSOR_STATE_READY);
        EXPECT_EQ(first.refs, 2u);
        c.onSensorEnter(&second, SENSOR_STATE_READY);
        // The replaced sensor loses its sink as well as the reference, so it can no longer report
        // into the component.
        EXPECT_EQ(first.sink, nullptr);
        EXPECT_EQ(first.refs, 1u);
        EXPECT_NE(second.sink, nullptr);
        EXPECT_EQ(second.refs, 2u);
    }
}

// Sends one report of each kind and follows the values through the unit conversions.
TEST(SensorsComponentWinTab, ReadingsFromReports)
{
    // Taken before the reports are stamped. The comparisons allow a full second, enough for the
    // run time of the test and the conversion between clocks.
    const double precise = common::getTimeSecondsPrecise();
    FakeSensor accel(SENSOR_TYPE_ACCELEROMETER_3D), gyro(SENSOR_TYPE_GYROMETER_3D), magn(SENSOR_TYPE_COMPASS_3D),
        orient(SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION), gps(SENSOR_TYPE_LOCATION_GPS);
    SensorsComponentWinTab c(emptyRoot());
    for (FakeSensor* s : {&accel, &gyro, &magn, &orient})
        c.onSensorEnter(s, SENSOR_STATE_READY);
    ASSERT_NE(accel.sink, nullptr);
    // Borrowing works because the sink asks the reporting sensor for its type and does not depend
    // on which sensor it was attached to.
    gps.sink = accel.sink;  // the component attaches no GPS; its reports still count

    // Half a g along -y. Normalised this gives gravity (0, -1, 0), while the accelerometer reading
    // has the opposite sign and the full scale: 0.5 * 9.80665 = 4.903325 m/s^2.
    EXPECT_EQ(deliver(accel, {{SENSOR_DATA_TYPE_ACCELERATION_X_G, r8(0.0)},
                              {SENSOR_DATA_TYPE_ACCELERATION_Y_G, r8(-0.5)},
                              {SENSOR_DATA_TYPE_ACCELERATION_Z_G, r8(0.0)},
                              {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}),
              kOk);
    // Degrees per second become radians per second: 180 turns into pi and -90 into -pi/2.
    EXPECT_EQ(deliver(gyro, {{SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND, r8(180)},
                             {SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND, r8(-90)},
                             {SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND, r8(0)},
                             {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}),
              kOk);
    // Milligauss are divided by ten, which gives microtesla: (200, -100, 400) becomes (20, -10,
    // 40). The heading of -90 is brought into the range of a full circle as 270.
    EXPECT_EQ(deliver(magn, {{SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_X_MILLIGAUSS, r8(200)},
                             {SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Y_MILLIGAUSS, r8(-100)},
                             {SENSOR_DATA_TYPE_MAGNETIC_FIELD_STRENGTH_Z_MILLIGAUSS, r8(400)},
                             {SENSOR_DATA_TYPE_MAGNETIC_HEADING_MAGNETIC_NORTH_DEGREES, r8(-90)},
                             {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}),
              kOk);
    // Deliberately not of unit length: (0, 0, 2, 2) has length sqrt(8), and each part becomes
    // about 0.7071 once normalised.
    EXPECT_EQ(deliver(orient, {{SENSOR_DATA_TYPE_QUATERNION,
                                PropVariant::fromBytes(quaternionBytes(0, 0, 2, 2))},
                               {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}),
              kOk);
    EXPECT_EQ(deliver(gps, {{SENSOR_DATA_TYPE_LATITUDE_DEGREES, r8(48.5)},
                            {SENSOR_DATA_TYPE_LONGITUDE_DEGREES, r8(11.25)},
                            {SENSOR_DATA_TYPE_ALTITUDE_ELLIPSOID_METERS, r8(500)},
                            {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}),
              kOk);

    const SensorValues v = c.getSensorValues();
    // Gravity is the normalised acceleration; the reading is the reaction in m/s^2.
    EXPECT_EQ(v.gravity, Vector3d(0, -1, 0));
    EXPECT_NEAR(v.gravityTimestamp, precise, 1.0);
    ASSERT_EQ(v.historicalAccelerometerVector.size(), 1u);
    EXPECT_NEAR(v.historicalAccelerometerVector[0].values.y, 0.5 * 9.80665, 1e-5);
    EXPECT_NEAR(v.historicalAccelerometerVector[0].timestamp, precise, 1.0);
    ASSERT_EQ(v.historicalGyroscopeVector.size(), 1u);
    EXPECT_NEAR(v.historicalGyroscopeVector[0].values.x, 3.14159265f, 1e-5);
    EXPECT_NEAR(v.historicalGyroscopeVector[0].values.y, -1.57079633f, 1e-5);
    ASSERT_EQ(v.historicalMagnetometerVector.size(), 1u);
    EXPECT_EQ(v.historicalMagnetometerVector[0].values, Vector3d(20, -10, 40));
    EXPECT_FLOAT_EQ(v.heading, 270.0f);
    EXPECT_GT(v.headingTimestamp, 0);
    EXPECT_FLOAT_EQ(c.getHeading(), 270.0f);
    // Attitude of (-x, -y, -z, w), normalised: a quarter turn about -z.
    ASSERT_TRUE(v.hasAttitude());
    const Vector4d q = v.attitude.getQuaternion();
    // q and -q describe the same rotation, so z is compared after turning the sign so that w is
    // not negative.
    EXPECT_NEAR(q.z * (q.w < 0 ? -1 : 1), -std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(v.location.latitude, 48.5, 1e-12);
    EXPECT_NEAR(v.location.longitude, 11.25, 1e-12);
    EXPECT_NEAR(v.location.altitude, 500, 1e-12);
    EXPECT_NEAR(v.location.timestamp, precise, 1.0);
    EXPECT_EQ(c.getLocation(), v.location);

    // Readings are handed out once; the rest stays.
    const SensorValues again = c.getSensorValues();
    EXPECT_TRUE(again.historicalAccelerometerVector.empty());
    EXPECT_TRUE(again.historicalGyroscopeVector.empty());
    EXPECT_TRUE(again.historicalMagnetometerVector.empty());
    EXPECT_TRUE(again.hasGravity());
    EXPECT_TRUE(again.hasAttitude());
    // This call keeps its defaults even after getSensorValues() has delivered gravity; the two are
    // not interchangeable.
    EXPECT_FALSE(c.getLastSensorValues().hasGravity());
}

// Gravity must stay a usable direction whatever a report lacks. The expected values are those of a
// missing axis taking its part from the default (0, -1, 0), so x and z count as 0 and y as -1.
TEST(SensorsComponentWinTab, GravityFromPartialAndEmptyReports)
{
    struct Case {
        const char* name;
        std::vector<std::pair<PropertyKey, PropVariant>> fields;
        Vector3d gravity;
        bool hasGravity;
        const char* log;
    };
    const PropVariant t = stampNow();
    // A lone y of 0.25 is normalised to (0, 1, 0). With no fields the default direction remains,
    // but without a timestamp it does not count as gravity. Three zeros have no direction, so the
    // default stays and gravity is not reported either. A value of the wrong type is treated as
    // missing, and with a timestamp the default then counts.
    const std::vector<Case> cases = {
        {"only y, up", {{SENSOR_DATA_TYPE_ACCELERATION_Y_G, r8(0.25)}, {SENSOR_DATA_TYPE_TIMESTAMP, t}},
         Vector3d(0, 1, 0), true, "ERROR: WinTabSensorEvents: No acceleration x value obtained (hr=0x80070490)\n"},
        {"only y, down", {{SENSOR_DATA_TYPE_ACCELERATION_Y_G, r8(-3)}, {SENSOR_DATA_TYPE_TIMESTAMP, t}},
         Vector3d(0, -1, 0), true, "No acceleration z value obtained (hr=0x80070490)"},
        {"nothing", {}, Vector3d(0, -1, 0), false, "ERROR: WinTabSensorEvents: No timestamp value obtained (hr=0x80070490)\n"},
        {"zero", {{SENSOR_DATA_TYPE_ACCELERATION_X_G, r8(0)}, {SENSOR_DATA_TYPE_ACCELERATION_Y_G, r8(0)},
                  {SENSOR_DATA_TYPE_ACCELERATION_Z_G, r8(0)}, {SENSOR_DATA_TYPE_TIMESTAMP, t}},
         Vector3d(0, -1, 0), false, ""},
        {"wrong type", {{SENSOR_DATA_TYPE_ACCELERATION_X_G, PropVariant::fromUInt32(1)}, {SENSOR_DATA_TYPE_TIMESTAMP, t}},
         Vector3d(0, -1, 0), true, "No acceleration x value obtained (hr=0x80020005)"},
    };
    LogLevel level(1);
    for (const Case& k : cases) {
        FakeSensor accel(SENSOR_TYPE_ACCELEROMETER_3D);
        SensorsComponentWinTab c(emptyRoot());
        c.onSensorEnter(&accel, SENSOR_STATE_READY);
        // Built by hand, because report() takes a braced list and the fields come from a vector
        // here.
        SensorDataReport* r = new SensorDataReport();
        for (const auto& f : k.fields)
            r->setValue(f.first, f.second);
        testing::internal::CaptureStderr();
        EXPECT_EQ(accel.sink->onDataUpdated(&accel, r), kOk) << k.name;
        const std::string log = testing::internal::GetCapturedStderr();
        r->release();
        // A search, as a report that lacks several fields logs one line for each of them.
        EXPECT_NE(log.find(k.log), std::string::npos) << k.name << ": " << log;
        const SensorValues v = c.getSensorValues();
        EXPECT_EQ(v.gravity, k.gravity) << k.name;
        EXPECT_EQ(v.hasGravity(), k.hasGravity) << k.name;
        // Normalising a vector of length 0 would divide by zero, and the resulting NaN would
        // spread into everything computed from gravity.
        EXPECT_FALSE(std::isnan(v.gravity.x) || std::isnan(v.gravity.y) || std::isnan(v.gravity.z)) << k.name;
        // A history entry is added in every case, even when gravity was not updated.
        EXPECT_EQ(v.historicalAccelerometerVector.size(), 1u) << k.name;
    }
}

// Sends faulty reports through one sink and checks the return code together with the exact log
// text. Just the orientation sensor is attached; the other fakes appear solely as the reporting
// sensor of a call.
TEST(SensorsComponentWinTab, BadReportsAndMessages)
{
    LogLevel level(1);
    FakeSensor orient(SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION);
    SensorsComponentWinTab c(emptyRoot());
    c.onSensorEnter(&orient, SENSOR_STATE_READY);
    ISensorEvents* sink = orient.sink;
    ASSERT_NE(sink, nullptr);
    FakeSensor unknown(SENSOR_TYPE_LOCATION_GPS);
    unknown.type = SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION;
    // Flipping one bit of a known type gives an id that the sink does not handle.
    unknown.type.data1 ^= 1;
    FakeSensor broken(SENSOR_TYPE_GYROMETER_3D);
    broken.typeResult = kFail;
    FakeSensor gps(SENSOR_TYPE_LOCATION_GPS);

    struct Case {
        const char* name;
        FakeSensor* sensor;
        std::vector<std::pair<PropertyKey, PropVariant>> fields;
        HResult result;
        std::string log;
    };
    // Bad contents are logged but still answered with kOk; an error code comes back only when the
    // sensor's type is unknown or cannot be read. The GPS report has just a latitude, so the other
    // three fields are named one after the other. The zero quaternion is dropped without a
    // message.
    const std::vector<Case> cases = {
        {"quaternion of 12 bytes", &orient,
         {{SENSOR_DATA_TYPE_QUATERNION, PropVariant::fromBytes(std::vector<uint8_t>(12))},
          {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}},
         kOk, "ERROR: WinTabSensorEvents: Unknown data type for quaternion\n"},
        {"quaternion as a number", &orient,
         {{SENSOR_DATA_TYPE_QUATERNION, r8(1)}, {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}, kOk,
         "ERROR: WinTabSensorEvents: Unknown data type for quaternion\n"},
        {"no quaternion", &orient, {{SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}}, kOk,
         "ERROR: WinTabSensorEvents: No quaternion obtained (hr=0x80070490)\n"},
        {"zero quaternion", &orient,
         {{SENSOR_DATA_TYPE_QUATERNION, PropVariant::fromBytes(quaternionBytes(0, 0, 0, 0))},
          {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}},
         kOk, ""},
        {"unknown type", &unknown, {}, kInvalidArg,
         "ERROR: WinTabSensorEvents: Sensor type not implemented (type ID is " + unknown.type.toString() + ")\n"},
        {"type unreadable", &broken, {}, kFail,
         "ERROR: WinTabSensorEvents: Getting the type of callback sensor failed\n"},
        {"gps without time", &gps, {{SENSOR_DATA_TYPE_LATITUDE_DEGREES, r8(1)}}, kOk,
         "ERROR: WinTabSensorEvents: No GPS longitude value obtained (hr=0x80070490)\n"
         "ERROR: WinTabSensorEvents: No GPS altitude value obtained (hr=0x80070490)\n"
         "ERROR: WinTabSensorEvents: No GPS timestamp value obtained (hr=0x80070490)\n"},
    };
    for (const Case& k : cases) {
        SensorDataReport* r = new SensorDataReport();
        for (const auto& f : k.fields)
            r->setValue(f.first, f.second);
        testing::internal::CaptureStderr();
        EXPECT_EQ(sink->onDataUpdated(k.sensor, r), k.result) << k.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.log) << k.name;
        r->release();
        // None of these reports may leave an attitude behind, not even the zero quaternion, whose
        // length is right and which has a valid timestamp.
        EXPECT_FALSE(c.getSensorValues().hasAttitude()) << k.name;
    }
    // A missing report is answered with kPointer before any field is read.
    EXPECT_EQ(sink->onDataUpdated(&orient, nullptr), kPointer);

    // Being ready and initialising are normal and stay silent. The other four states are logged
    // with their names, and the callback returns kOk for each of them.
    const std::pair<SensorState, const char*> states[] = {
        {SENSOR_STATE_READY, ""},
        {SENSOR_STATE_NOT_AVAILABLE, "ERROR: Sensor state changed to SENSOR_STATE_NOT_AVAILABLE\n"},
        {SENSOR_STATE_NO_DATA, "ERROR: Sensor state changed to SENSOR_STATE_NO_DATA\n"},
        {SENSOR_STATE_INITIALIZING, ""},
        {SENSOR_STATE_ACCESS_DENIED, "ERROR: Sensor state changed to SENSOR_STATE_ACCESS_DENIED\n"},
        {SENSOR_STATE_ERROR, "ERROR: Sensor state changed to SENSOR_STATE_ERROR\n"},
    };
    for (const auto& s : states) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(sink->onStateChanged(&orient, s.first), kOk);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.second);
    }
    // One capture around both calls: leaving is logged, the general event is accepted without a
    // word.
    testing::internal::CaptureStderr();
    EXPECT_EQ(sink->onLeave(SENSOR_TYPE_GYROMETER_3D), kOk);
    EXPECT_EQ(sink->onEvent(&orient, SENSOR_EVENT_DATA_UPDATED, PortableDeviceValues()), kOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Sensor has left the building\n");

    void* p = nullptr;
    EXPECT_EQ(sink->queryInterface(IID_ISensorEvents, &p), kOk);
    EXPECT_EQ(p, sink);
    // Returns the reference from the query above. The sink is still used on the next line, since
    // the component keeps its own reference.
    sink->release();
    // The sink answers for sensor events and the component for manager events, and neither passes
    // for the other.
    EXPECT_EQ(sink->queryInterface(IID_ISensorManagerEvents, &p), kNoInterface);
}

// Delivers a GPS position first, so that there is a real reading waiting which could push the
// manual location aside.
TEST(SensorsComponentWinTab, ManualLocationSurvivesReadings)
{
    FakeSensor accel(SENSOR_TYPE_ACCELEROMETER_3D);
    SensorsComponentWinTab c(emptyRoot());
    c.onSensorEnter(&accel, SENSOR_STATE_READY);
    FakeSensor gps(SENSOR_TYPE_LOCATION_GPS);
    gps.sink = accel.sink;
    deliver(gps, {{SENSOR_DATA_TYPE_LATITUDE_DEGREES, r8(1)},
                  {SENSOR_DATA_TYPE_LONGITUDE_DEGREES, r8(2)},
                  {SENSOR_DATA_TYPE_ALTITUDE_ELLIPSOID_METERS, r8(3)},
                  {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}});

    const LLACoordinate manual(48, 11, 500, 10);
    c.setManualLocation(manual);
    EXPECT_EQ(c.getSensorValues().location, manual);
    // Asked twice, because each call merges in what the sensors reported, and the manual location
    // must win every time.
    EXPECT_EQ(c.getSensorValues().location, manual);
    c.resetManualLocation();
    // Right after the reset the location is the default one. The GPS position of the earlier
    // report comes back with the next getSensorValues() call.
    EXPECT_EQ(c.getLocation(), LLACoordinate());
    EXPECT_NEAR(c.getSensorValues().location.latitude, 1.0, 1e-12);
}

// Readings from the layer's thread while the frame loop takes them.
TEST(SensorsComponentWinTab, LiveSensorsOverIio)
{
    // Declared before the component and filled before it is created, so the devices are found at
    // construction and their files outlive the reader.
    FakeIioTree tree;
    tree.addDevice(0, "accel_3d");
    tree.write(0, "in_accel_scale", "0.01\n");
    tree.write(0, "in_accel_x_raw", "0\n");
    // Multiplied by the scale of 0.01 this is 9.81 on the y axis, a device at rest with that axis
    // pointing up.
    tree.write(0, "in_accel_y_raw", "981\n");
    tree.write(0, "in_accel_z_raw", "0\n");
    tree.addDevice(1, "gyro_3d");
    tree.write(1, "in_anglvel_x_raw", "0\n");
    tree.write(1, "in_anglvel_y_raw", "0\n");
    tree.write(1, "in_anglvel_z_raw", "1\n");
    tree.addDevice(2, "dev_rotation");
    // The identity rotation, in the order x, y, z, w.
    tree.write(2, "in_rot_quaternion_raw", "0 0 0 1\n");

    SensorsComponentWinTab c(tree.root());
    ASSERT_TRUE(c.isInitialised());
    EXPECT_EQ(c.getAttachedSensors(), ISensorsComponent::SENSOR_DEVICE_ACCELEROMETER |
                                          ISensorsComponent::SENSOR_DEVICE_GYROSCOPE | ISensorsComponent::SENSOR_ATTITUDE);
    EXPECT_EQ(c.start(ISensorsComponent::SENSOR_GRAVITY),
              ISensorsComponent::SENSOR_GRAVITY | c.getAttachedSensors());

    std::atomic<bool> stop(false);
    // The thread uses tree and stop by reference and must be joined before they go. That is why no
    // ASSERT stands between here and join(): returning with a running std::thread would end the
    // program.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            // Cycles through 0 to 6, so that the gyroscope value keeps changing while it is being
            // read.
            tree.write(1, "in_anglvel_z_raw", std::to_string(i % 7) + "\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    size_t gyroReadings = 0;
    double lastTime = 0;
    bool ordered = true;
    SensorValues v;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        v = c.getSensorValues();
        for (unsigned long i = 0; i < v.historicalGyroscopeVector.size(); ++i) {
            // lastTime is kept across calls, so the order is checked from one batch to the next as
            // well as within a batch. The result is collected in a flag and tested after the join.
            ordered = ordered && v.historicalGyroscopeVector[i].timestamp >= lastTime;
            lastTime = v.historicalGyroscopeVector[i].timestamp;
        }
        gyroReadings += v.historicalGyroscopeVector.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    stop = true;
    writer.join();
    // A low bound, as scheduling decides how many readings arrive within the 400 ms.
    EXPECT_GE(gyroReadings, 5u);
    EXPECT_TRUE(ordered);
    // The accelerometer is read on another thread, so the test waits for gravity instead of
    // assuming that it has already arrived.
    ASSERT_TRUE(waitFor([&] { return c.getSensorValues().hasGravity(); }));
    v = c.getSensorValues();
    // At rest the device's y axis points up; gravity points down it.
    EXPECT_NEAR(v.gravity.y, -1.0f, 1e-5);
    EXPECT_NEAR(v.gravityTimestamp, common::getTimeSecondsPrecise(), 1.0);
    EXPECT_TRUE(v.hasAttitude());
    EXPECT_EQ(c.stop(), ISensorsComponent::SENSOR_ALL);
}

// Runs against whatever the machine offers, so only what holds with and without real sensors is
// checked.
TEST(SensorsComponentFactory, CreatesAComponent)
{
    ISensorsComponent* c = CreateSensorsComponent();
    ASSERT_NE(c, nullptr);
    // Attached sensors may add bits to the answer, so the others are masked out.
    EXPECT_EQ(c->start(ISensorsComponent::SENSOR_LOCATION) & ISensorsComponent::SENSOR_LOCATION,
              ISensorsComponent::SENSOR_LOCATION);
    EXPECT_FALSE(std::isnan(c->getHeading()));
    c->getSensorValues();
    // The factory hands over ownership, and the component is deleted through its interface.
    delete c;
}

// A caller that never takes its readings must not make the history grow without limit.
TEST(SensorsComponentWinTab, UntakenHistoriesStayBounded)
{
    FakeSensor gyro(SENSOR_TYPE_GYROMETER_3D);
    SensorsComponentWinTab c(emptyRoot());
    c.onSensorEnter(&gyro, SENSOR_STATE_READY);
    // Three more than fit. Reading i turns at i degrees per second, so each value tells its
    // position: 0, 1 and 2 must be gone and 3 comes first.
    const unsigned long n = WinTabSensorEvents::MAX_HISTORY + 3;
    for (unsigned long i = 0; i < n; ++i)
        deliver(gyro, {{SENSOR_DATA_TYPE_ANGULAR_VELOCITY_X_DEGREES_PER_SECOND, r8(static_cast<double>(i))},
                       {SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Y_DEGREES_PER_SECOND, r8(0)},
                       {SENSOR_DATA_TYPE_ANGULAR_VELOCITY_Z_DEGREES_PER_SECOND, r8(0)},
                       {SENSOR_DATA_TYPE_TIMESTAMP, stampNow()}});
    const SensorValues v = c.getSensorValues();
    ASSERT_EQ(v.historicalGyroscopeVector.size(), WinTabSensorEvents::MAX_HISTORY);
    // The oldest readings went.
    const float rad = 3.14159265f / 180.0f;
    EXPECT_NEAR(v.historicalGyroscopeVector[0].values.x, 3 * rad, 1e-5);
    // The newest reading has to be the last one. The tolerance is wider than above, because the
    // value is larger and float rounding grows with it.
    EXPECT_NEAR(v.historicalGyroscopeVector[WinTabSensorEvents::MAX_HISTORY - 1].values.x, (n - 1) * rad, 1e-3);
}
