/*
 * Tests how names from a configuration turn into sensor and fuser objects. For sensors, type and
 * subtype are first resolved to a number, and the constructor registered for that number builds
 * the object; fusers are looked up directly by name. The two differ on unknown names: the sensor
 * factory returns null, the fuser factory falls back to the plain Fuser. Registrations outlive a
 * single test, so each test that adds one takes it out again before it ends.
 */
#include "Tracking/Framework/SensorFactory.h"

#include "Tracking/Framework/DummySensor.h"
#include "Tracking/Fusion/Fuser.h"
#include "Tracking/Framework/Sensor.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace tr = trelvo::tracking;

namespace {

TEST(SensorFactory, SubtypeWinsWhenItIsAKnownName)
{
    // The subtype is tried first and the type is used when the subtype is empty or unknown:
    // "SLAMSensorSource" with "NoSuchName" still gives 21. If neither name is known the result is
    // 0.
    const struct {
        const char* type;
        const char* subtype;
        int expected;
    } cases[] = {
        {"Robust", "", 26},
        {"FeatureBasedSensorSource", "Robust", 26},
        {"FeatureBasedSensorSource", "ML3D", 15},
        {"FeatureBasedSensorSource", "", 25},
        {"SLAMSensorSource", "NoSuchName", 21},
        {"slamsensorsource", "", 21},
        {"NoSuchName", "Fast", 25},
        {"NoSuchName", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, tr::resolveSensorType(c.type, c.subtype)) << c.type << " / " << c.subtype;
}

TEST(SensorFactory, DummySensorIsBuiltByNameInAnyCase)
{
    const char* const names[] = {"DummySensorSource", "dummysensorsource"};
    for (const char* name : names) {
        std::unique_ptr<tr::ISensor> sensor(tr::createSensor(name, ""));
        ASSERT_NE(nullptr, sensor) << name;
        // The cast checks the class that was really built; the type number and name below could be
        // right on another class.
        EXPECT_NE(nullptr, dynamic_cast<tr::DummySensor*>(sensor.get()));
        EXPECT_EQ(2, sensor->getSensorType());
        EXPECT_EQ("DummySensorSource", sensor->getSensorTypeName());
    }
}

TEST(SensorFactory, TypesWithoutClassGiveNone)
{
    // Most of these names do resolve to a type number, but no constructor stands behind it.
    // Callers therefore have to check for null even when the name is a valid one.
    const char* const names[] = {"OcrSensor", "SensorDataWriterForInternalUseOnly", "SingleViewMapCreation",
                                 "VisualSearch", "DenseVisualOdometry", "RGBFaceAlignmentSensor", "Unknown", ""};
    for (const char* name : names)
        EXPECT_EQ(nullptr, tr::createSensor(name, "")) << name;
}

// Stand-alone class for type 28, a number that has no constructor by default, so the test can tell
// its own object from a built-in one.
class RegisteredSensor : public virtual tr::Sensor {
public:
    RegisteredSensor() { sensorType = 28; }
    void processFrame(trelvo::Frame*) override {}
    void setCamera(const trelvo::MobileCamera&) override {}
};

// Gives up ownership of the new object; the test wraps the result of createSensor in a unique_ptr.
tr::ISensor* buildRegisteredSensor()
{
    return new RegisteredSensor();
}

TEST(SensorFactory, RegisteredSensorClassIsBuiltAndCanBeRemoved)
{
    // Kept so that the table can be put back. Without this, the test above that expects null for
    // RGBFaceAlignmentSensor would depend on the order in which the tests run.
    const tr::SensorConstructor previous = tr::findSensorConstructor(28);
    ASSERT_TRUE(tr::registerSensorType(28, &buildRegisteredSensor));
    // The type is unknown here, so the lookup reaches 28 through the subtype alone.
    std::unique_ptr<tr::ISensor> sensor(tr::createSensor("Unknown", "RGBFaceAlignmentSensor"));
    EXPECT_NE(nullptr, dynamic_cast<RegisteredSensor*>(sensor.get()));
    ASSERT_TRUE(tr::registerSensorType(28, previous));
    EXPECT_EQ(previous, tr::findSensorConstructor(28));

    // 1 to 28 are the usable numbers. 0 has to stay free because it stands for an unresolved name.
    EXPECT_FALSE(tr::registerSensorType(0, &buildRegisteredSensor));
    EXPECT_FALSE(tr::registerSensorType(29, &buildRegisteredSensor));
    EXPECT_EQ(nullptr, tr::findSensorConstructor(0));
}

class TestFuser : public tr::Fuser {};

tr::IFuser* buildTestFuser()
{
    return new TestFuser();
}

TEST(FuserFactory, UnregisteredAndWrongCaseNamesBuildThePlainFuser)
{
    const char* const names[] = {"", "Fuser", "smoothingfuser", "BESTQUALITYFUSER", "Anything"};
    for (const char* name : names) {
        std::unique_ptr<tr::IFuser> fuser(tr::createFuser(name));
        ASSERT_NE(nullptr, fuser);
        // typeid demands exactly Fuser; a dynamic_cast would also accept a class derived from it.
        EXPECT_EQ(typeid(tr::Fuser), typeid(*fuser)) << name;
        EXPECT_TRUE(fuser->getName().empty());
        EXPECT_TRUE(fuser->getSensorSources().empty());
    }
}

TEST(FuserFactory, RegisteredFuserIsMatchedExactly)
{
    ASSERT_TRUE(tr::registerFuserType("TestFuser", &buildTestFuser));
    std::unique_ptr<tr::IFuser> exact(tr::createFuser("TestFuser"));
    std::unique_ptr<tr::IFuser> lower(tr::createFuser("testfuser"));
    EXPECT_EQ(typeid(TestFuser), typeid(*exact));
    EXPECT_EQ(typeid(tr::Fuser), typeid(*lower));
    // Registering null removes the entry, after which the same name falls back to the plain Fuser.
    ASSERT_TRUE(tr::registerFuserType("TestFuser", nullptr));
    std::unique_ptr<tr::IFuser> removed(tr::createFuser("TestFuser"));
    EXPECT_EQ(typeid(tr::Fuser), typeid(*removed));
}

}  // namespace
