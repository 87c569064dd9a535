/*
 * Checks what a sensor gets from the Sensor base class when it adds no behaviour of its own. A
 * minimal subclass opens the inherited pose, quality and name tables to the tests, which fill them
 * directly and read them back through the public getters. Configurations come from small XML
 * texts, parsed in memory. Together the tests fix what reading a configuration resets, how missing
 * entries are answered, and which defaults a derived sensor inherits.
 */
#include "Tracking/Framework/Sensor.h"

#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using trelvo::LLACoordinate;
using trelvo::Path;
using trelvo::math::FMatrix;
using trelvo::tracking::Sensor;

namespace {

// Smallest concrete sensor: the two overrides do nothing, so what the tests observe comes from the
// base class. The setters write straight into the inherited tables, without any frame being
// processed.
class PlainSensor : public virtual Sensor {
public:
    explicit PlainSensor(int type = 0) { sensorType = type; }
    void processFrame(trelvo::Frame*) override {}
    void setCamera(const trelvo::MobileCamera&) override {}

    void addPose(int id, const FMatrix& pose) { poses[id] = pose; }
    void setQuality(int id, float q) { qualities[id] = q; }
    void setAutoName(int id, const std::string& name) { autoConnectionNames[id] = name; }
};

// Hands the parsed document to the caller as owner. EXPECT is used because the ASSERT macros
// return without a value and so do not compile in a function that returns one.
std::unique_ptr<trelvo::xml::IXml> parse(const std::string& text)
{
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    EXPECT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    return xml;
}

// Identity pose moved by x; the translation sits in the last column, so x is at row 0, column 3.
FMatrix translation(float x)
{
    FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    m(0, 3) = x;
    return m;
}

TEST(SensorBase, ReadConfigurationTakesTheTrimmedSensorIDInAnyCase)
{
    // The last case has no SensorID element: reading still succeeds and leaves the id empty.
    struct Case {
        const char* xml;
        const char* id;
    };
    const Case cases[] = {
        {"<TrackingData><Sensors><Sensor><SensorID> Marker1 \n</SensorID></Sensor></Sensors></TrackingData>",
         "Marker1"},
        {"<trackingdata><sensors><sensor><sensorid>lower</sensorid></sensor></sensors></trackingdata>", "lower"},
        {"<TrackingData><Sensors><Sensor></Sensor></Sensors></TrackingData>", ""},
    };
    for (const Case& c : cases) {
        auto xml = parse(c.xml);
        PlainSensor sensor;
        EXPECT_TRUE(sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor", Path::fromUTF8("/data/cfg")));
        EXPECT_EQ(c.id, sensor.getSensorID());
        EXPECT_STREQ("/data/cfg", sensor.getBasePath().asUTF8());
    }
}

TEST(SensorBase, ReadConfigurationEmptiesPosesAndNamesButKeepsQualitiesAndAutoNames)
{
    auto xml = parse("<TrackingData><Sensors><Sensor/></Sensors></TrackingData>");
    PlainSensor sensor;
    // The tables have to be filled before the read, since the test is about what a second
    // configuration leaves behind from the first.
    sensor.addCoordinateSystem("a");
    sensor.addPose(1, translation(1.0f));
    sensor.setQuality(1, 0.5f);
    sensor.setAutoName(1, "auto");
    ASSERT_TRUE(sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor", Path()));
    EXPECT_EQ(0, sensor.getNumberOfCoordinateSystems());
    std::map<int, FMatrix> poses;
    sensor.getPoses(poses);
    EXPECT_TRUE(poses.empty());
    // Entries for an id survive here although its pose and name are gone, so the size of this
    // table says nothing about the number of coordinate systems.
    EXPECT_EQ(1u, sensor.getQualities()->size());
    EXPECT_EQ("auto", (*sensor.getAutoConnectionNames())[1]);
}

TEST(SensorBase, CoordinateSystemNamesAreNumberedFromOne)
{
    PlainSensor sensor;
    EXPECT_EQ(1, sensor.addCoordinateSystem("first"));
    EXPECT_EQ(2, sensor.addCoordinateSystem("second"));
    EXPECT_EQ(2, sensor.getNumberOfCoordinateSystems());
    // Index 0 and the index just past the end give an empty name; both are ordinary input, not
    // errors.
    const struct {
        int index;
        const char* name;
    } cases[] = {{-1, ""}, {0, ""}, {1, "first"}, {2, "second"}, {3, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.name, sensor.getCoordinateSystemName(c.index)) << c.index;
}

TEST(SensorBase, GetPoseWithoutEntryGivesAllZeroMatrix)
{
    PlainSensor sensor;
    sensor.addPose(1, translation(3.0f));
    // Wrong size and non-zero content on purpose: the failed lookup must both resize the matrix to
    // 4 x 4 and clear it.
    FMatrix out(2, 2, 7.0f);
    EXPECT_FALSE(sensor.getPose(2, out));
    // ASSERT, because the loop below reads 16 values and would run past the end of a smaller
    // matrix.
    ASSERT_EQ(4u, out.rows);
    ASSERT_EQ(4u, out.cols);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, out.data[i]);

    ASSERT_TRUE(sensor.getPose(1, out));
    EXPECT_EQ(3.0f, out(0, 3));
    EXPECT_EQ(1.0f, out(3, 3));

    std::map<int, FMatrix> poses;
    // A stale entry under an id the sensor does not know. The size of 1 afterwards shows that
    // getPoses replaces the map and does not merge into it.
    poses[5] = translation(9.0f);
    sensor.getPoses(poses);
    ASSERT_EQ(1u, poses.size());
    EXPECT_EQ(3.0f, poses[1](0, 3));
}

TEST(SensorBase, Defaults)
{
    PlainSensor sensor;
    EXPECT_EQ("sensorCommand not implemented", sensor.sensorCommand("anything", "1 2 3"));
    EXPECT_EQ("sensorCommand not implemented", sensor.sensorCommand("", ""));
    // Distinct values make it visible that a failed getLLA leaves the caller's coordinate alone.
    LLACoordinate lla(1.0, 2.0, 3.0, 4.0);
    EXPECT_FALSE(sensor.getLLA(lla));
    EXPECT_EQ(1.0, lla.latitude);
    EXPECT_EQ(4.0, lla.accuracy);
    std::string values = "unchanged";
    EXPECT_EQ(0, sensor.getAdditionalValues(1, values));
    EXPECT_TRUE(sensor.getCornerObservations().empty());
    EXPECT_EQ(0, sensor.getRequiredSensors());
    EXPECT_FALSE(sensor.setDefaultPose(translation(1.0f)));
    EXPECT_FALSE(sensor.queryFlag(1));
    EXPECT_FALSE(sensor.requiresGPUContext());
    std::vector<trelvo::Vector3d> points, colors;
    sensor.getPointCloud(points, colors, 1);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(colors.empty());
    EXPECT_EQ("", sensor.getSensorID());
}

TEST(SensorBase, TypeNameFollowsTheTypeNumber)
{
    // The name is derived from the number, and numbers without a name, such as 0, 12 and 13, give
    // an empty text. 26 reports the name that 25 has too, so the name does not identify the type.
    const struct {
        int type;
        const char* name;
    } cases[] = {{0, ""}, {1, "MarkerBasedSensorSource"}, {12, ""}, {13, ""}, {26, "FeatureBasedSensorSource"}};
    for (const auto& c : cases) {
        PlainSensor sensor(c.type);
        EXPECT_EQ(c.type, sensor.getSensorType());
        EXPECT_EQ(c.name, sensor.getSensorTypeName()) << c.type;
    }
}

}  // namespace
