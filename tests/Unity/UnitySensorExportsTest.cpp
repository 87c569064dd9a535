/*
 * Checks the sensor exports against a fake component whose answers the test sets and whose calls
 * it records. Adopting the fake with a HostSDK connects it to the exports; HostSDK::runningSensors
 * then decides whether its location counts. The conversion tests compare metres computed here on a
 * sphere with what the plug-in returns.
 */
#include "tests/Unity/UnityPluginFixture.h"

#include <cmath>

namespace trelvo {
namespace unitytest {

namespace {

// Records what the exports ask for and answers with fixed or test-set values. Sensor masks are
// collected with OR, so the fields hold everything requested so far.
class FakeSensors : public ISensorsComponent {
public:
    int start(int sensors) override
    {
        started |= sensors;
        return sensors;
    }
    int stop(int sensors) override
    {
        stopped |= sensors;
        return sensors;
    }
    void setManualLocation(const LLACoordinate& l) override { manual = l; }
    void resetManualLocation() override { resets++; }
    LLACoordinate getLocation() override { return location; }
    Vector3d getGravity() override { return Vector3d(0.f, -1.f, 0.5f); }
    float getHeading() override { return -1; }
    SensorValues getSensorValues() override { return SensorValues(); }

    int started = 0, stopped = 0, resets = 0;
    LLACoordinate location;
    LLACoordinate manual;
};

float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

using SensorExports = UnityPluginTest;

TEST_F(SensorExports, WithoutAComponentNothingHappens)
{
    startSensors(1);
    // The sevens show that without a component the output arrays aren't written at all, not even
    // with zeros.
    float gravity[3] = {7, 7, 7};
    getSensorGravity(gravity);
    EXPECT_EQ(gravity[0], 7);
    float out[3] = {7, 7, 7};
    convertLLAToTranslation(1, 2, 0, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_TRUE(drainEvents().empty());
}

TEST_F(SensorExports, TheComponentIsDrivenDirectly)
{
    // The test keeps using this pointer after handing it over, which holds only until the instance
    // is deleted.
    FakeSensors* sensors = new FakeSensors();  // the plug-in deletes it
    adopt(sensors);
    startSensors(6);
    stopSensors(2);
    EXPECT_EQ(sensors->started & 6, 6);
    EXPECT_EQ(sensors->stopped & 2, 2);
    float gravity[3];
    getSensorGravity(gravity);
    EXPECT_EQ(gravity[1], -1.0f);
    EXPECT_EQ(gravity[2], 0.5f);
    getSensorGravity(nullptr);
    sensors->location = LLACoordinate(48.1, 11.5, 520, 8, 100);
    double location[4];
    getLocation(location);
    EXPECT_EQ(location[0], 48.1);
    EXPECT_EQ(location[2], 520);
    EXPECT_EQ(location[3], 8);
    // These floats are exact in binary, so the stored doubles can be compared for equality.
    setManualLocation(1.5f, 2.5f, 3.5f);
    EXPECT_EQ(sensors->manual.latitude, 1.5);
    EXPECT_EQ(sensors->manual.accuracy, 0);
    resetManualLocation();
    EXPECT_EQ(sensors->resets, 1);
}

TEST_F(SensorExports, GeographicPositionsBecomeMetresEastAndNorthWithinTheRenderingLimits)
{
    FakeSensors* sensors = new FakeSensors();
    HostSDK* sdk = adopt(sensors);
    sensors->location = LLACoordinate(48.0, 11.0, 500, 5, 1);
    float out[3] = {7, 7, 7};

    // Zeros replace the sevens here: a component exists, but its location isn't used until the
    // running mask contains 1.
    convertLLAToTranslation(48.0, 11.01, 0, out);  // location sensor not running
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    sdk->runningSensors = 1;
    const double metre = 1.0 / (6371000.0 * M_PI / 180.0);  // degrees of latitude per metre
    // Circles of latitude shrink with the cosine, so 100 m east at 48 degrees takes about 0.00134
    // degrees, against 0.00090 northwards.
    const double east100 = 100 * metre / std::cos(48.0 * M_PI / 180.0);
    convertLLAToTranslation(48.0, 11.0 + east100, 0, out);
    EXPECT_NEAR(out[0], 100.0f, 0.5f);
    EXPECT_NEAR(out[1], 0.0f, 0.01f);
    EXPECT_EQ(out[2], 0.0f);
    convertLLAToTranslation(48.0 - 30 * metre, 11.0, 0, out);
    EXPECT_NEAR(out[1], -30.0f, 0.2f);

    // The limits apply where the third argument is 1: 250 m is pulled in to 100 and 5 m pushed out
    // to 10, each keeping its direction. With 0 the 250 m stay as they are.
    setLLAObjectRenderingLimits(10, 100);
    convertLLAToTranslation(48.0 + 250 * metre, 11.0, 1, out);
    EXPECT_NEAR(length(out), 100.0f, 1e-3f);
    EXPECT_GT(out[1], 0.0f);
    convertLLAToTranslation(48.0, 11.0 + 5 * metre / std::cos(48.0 * M_PI / 180.0), 1, out);
    EXPECT_NEAR(length(out), 10.0f, 1e-3f);
    EXPECT_GT(out[0], 0.0f);
    convertLLAToTranslation(48.0 + 250 * metre, 11.0, 0, out);
    EXPECT_NEAR(length(out), 250.0f, 1.0f);
    // Zero for both limits switches them off, even with the argument at 1.
    setLLAObjectRenderingLimits(0, 0);
    convertLLAToTranslation(48.0 + 250 * metre, 11.0, 1, out);
    EXPECT_NEAR(length(out), 250.0f, 1.0f);

    // A default coordinate has to give a zero translation, not a distance measured from it.
    sensors->location = LLACoordinate();  // no fix yet
    convertLLAToTranslation(48.0, 11.01, 0, out);
    EXPECT_EQ(length(out), 0.0f);
}

}  // namespace unitytest
}  // namespace trelvo
