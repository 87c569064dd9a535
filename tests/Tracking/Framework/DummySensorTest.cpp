/*
 * Loads a DummySensor from a small XML text held in memory, then checks the poses it reports and
 * its answers to text commands. Each test first calls load or loadTwo, which build the text with
 * the string helpers and create a fresh sensor, and then compares answers as numbers or as exact
 * text. getPose and getCoordinateSystemName count coordinate systems from 1, while the ByIndex
 * commands count from 0, so pose(1) and index 0 are the same one. The World commands work on the
 * pose that getPose returns, the Camera commands on its inverse. Log text is read from stderr
 * between CaptureStderr and GetCapturedStderr, which must be called in pairs because only one
 * capture can be open at a time.
 */
#include "Tracking/Framework/DummySensor.h"

#include "Common/Xml/Xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using trelvo::Path;
using trelvo::math::FMatrix;
using trelvo::tracking::DummySensor;

namespace {

const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor";

// Wraps zero or more SensorCOS elements in one sensor that sits at SENSOR_PATH. An empty argument
// gives a sensor without coordinate systems.
std::string configuration(const std::string& coordinateSystems)
{
    return "<TrackingData><Sensors><Sensor Type=\"DummySensorSource\"><SensorID>Dummy</SensorID>" +
           coordinateSystems + "</Sensor></Sensors></TrackingData>";
}

// The parts are joined without any escaping, so they must already be valid XML. An empty rotation
// leaves the whole Rotation element out, which is how the missing rotation is tested.
std::string cos(const std::string& name, const std::string& rotation, const std::string& translation)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters><Pose>" + rotation + translation +
           "</Pose></Parameters></SensorCOS>";
}

// Takes text rather than floats so that a test decides the exact digits the sensor parses, such as
// 1.00045 close to the length limit.
std::string rotation(const char* x, const char* y, const char* z, const char* w)
{
    return std::string("<Rotation><X>") + x + "</X><Y>" + y + "</Y><Z>" + z + "</Z><W>" + w + "</W></Rotation>";
}

std::string translation(const char* x, const char* y, const char* z)
{
    return std::string("<Translation><X>") + x + "</X><Y>" + y + "</Y><Z>" + z + "</Z></Translation>";
}

const std::string IDENTITY_ROTATION = rotation("0", "0", "0", "1");

class DummySensorTest : public testing::Test {
protected:
    // Replaces both the document and the sensor, so a test can call it again in a loop and start
    // each case from the configured poses. It returns void because the ASSERT macros need that.
    void load(const std::string& coordinateSystems)
    {
        const std::string text = configuration(coordinateSystems);
        xml.reset(trelvo::xml::createXml(true));
        ASSERT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
        sensor.reset(new DummySensor());
        ASSERT_TRUE(sensor->readConfiguration(*xml, SENSOR_PATH, Path()));
    }

    // Two coordinate systems: identity at (1, 2, 3) and a quarter turn about z at the origin.
    void loadTwo()
    {
        // (0, 0, sin 45°, cos 45°) is a turn of 90° about z. First gets id 1 and index 0, Second
        // id 2 and index 1; many expected values below rest on this order.
        load(cos("First", IDENTITY_ROTATION, translation("1", "2", "3")) +
             cos("Second", rotation("0", "0", "0.70710678", "0.70710678"), translation("0", "0", "0")));
    }

    // Takes the id counted from 1, not the command index. A failed lookup is reported with EXPECT,
    // since ASSERT can't be used in a function that returns a value.
    FMatrix pose(int id)
    {
        FMatrix m;
        EXPECT_TRUE(sensor->getPose(id, m));
        return m;
    }

    // Reads until the first token that isn't a number, so an answer such as "Error" gives an empty
    // vector.
    std::vector<float> numbers(const std::string& text)
    {
        std::istringstream in(text);
        std::vector<float> values;
        float v;
        while (in >> v)
            values.push_back(v);
        return values;
    }

    void expectNumbersNear(const std::vector<float>& expected, const std::string& answer, float tolerance)
    {
        const std::vector<float> actual = numbers(answer);
        // Comparing the sizes first keeps the loop in range. It also makes an "Error" answer fail
        // here, with its text in the message, instead of passing with nothing compared.
        ASSERT_EQ(expected.size(), actual.size()) << answer;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], tolerance) << "value " << i << " of '" << answer << "'";
    }

    // Both pointers are null until load has run, so pose and any direct use of the sensor must
    // come after it.
    std::unique_ptr<trelvo::xml::IXml> xml;
    std::unique_ptr<DummySensor> sensor;
};

TEST_F(DummySensorTest, DummyPresetGivesOneIdentityCoordinateSystem)
{
    // Translation stands before Rotation here, the reverse of what cos() writes, so the result
    // must not depend on the order of the two elements.
    load("<SensorCOS><SensorCosID>DummyTracker</SensorCosID><Parameters><Pose><Translation><X>0</X><Y>0</Y>"
         "<Z>0</Z></Translation><Rotation><X>0</X><Y>0</Y><Z>0</Z><W>1</W></Rotation></Pose></Parameters>"
         "</SensorCOS>");
    EXPECT_EQ("Dummy", sensor->getSensorID());
    EXPECT_EQ(2, sensor->getSensorType());
    ASSERT_EQ(1, sensor->getNumberOfCoordinateSystems());
    EXPECT_EQ("DummyTracker", sensor->getCoordinateSystemName(1));
    EXPECT_TRUE(sensor->getQualities()->empty());
    // The twelve numbers are the upper 3x4 part of the matrix row by row, with the translation at
    // positions 4, 8 and 12. The quaternion form below is x y z w followed by the translation.
    EXPECT_EQ("1 0 0 0 0 1 0 0 0 0 1 0", sensor->sensorCommand("getTransformationWorld", ""));
    EXPECT_EQ("0 0 0 1 0 0 0", sensor->sensorCommand("getQuaternionAndTranslationWorld", ""));
    // A frame leaves the pose as it was, and this sensor accepts a null one.
    sensor->processFrame(nullptr);
    EXPECT_EQ("1 0 0 0 0 1 0 0 0 0 1 0", sensor->sensorCommand("getTransformationWorld", ""));
}

// The limit applies to the squared length and lies between 1.0009 and 1.002. A rotation outside it
// is logged and replaced by the identity, while loading still succeeds.
TEST_F(DummySensorTest, QuaternionOfUnitLengthWithinTolerance)
{
    // (x, w) with x^2 + w^2 = squared length.
    const struct {
        const char* x;
        const char* w;
        bool accepted;
    } cases[] = {
        {"0", "1.00045", true},   // 1.0009
        {"0", "1.001", false},    // 1.002
        {"0.6", "0.8", true},
        {"0", "0", false},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        load(cos("C", rotation(c.x, "0", "0", c.w), translation("5", "6", "7")));
        const std::string log = GetCapturedStderr();
        const FMatrix m = pose(1);
        // The translation is kept whether or not the rotation was accepted.
        EXPECT_EQ(5.0f, m(0, 3));
        EXPECT_EQ(7.0f, m(2, 3));
        if (c.accepted) {
            EXPECT_EQ("", log) << c.x << " " << c.w;
        } else {
            EXPECT_THAT(log, HasSubstr("ERROR: Invalid rotation (")) << c.x << " " << c.w;
            EXPECT_THAT(log, HasSubstr("given in the sensor COS '1'. Using the default (0, 0, 0, 1)."));
            EXPECT_EQ(1.0f, m(0, 0));
            EXPECT_EQ(1.0f, m(1, 1));
            EXPECT_EQ(0.0f, m(0, 1));
        }
    }
}

TEST_F(DummySensorTest, MissingRotationIsReportedAndReplacedByIdentity)
{
    // Absent components read as 0, so the quaternion has length 0 and takes the same path as an
    // invalid one. The translation of 1 in x survives as the fourth number of the answer.
    CaptureStderr();
    load(cos("C", "", translation("1", "0", "0")));
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("ERROR: Invalid rotation (0.000, 0.000, 0.000, 0.000) given in the sensor COS '1'. Using "
                          "the default (0, 0, 0, 1)."));
    EXPECT_EQ("1 0 0 1 0 1 0 0 0 0 1 0", sensor->sensorCommand("getTransformationWorld", ""));
}

TEST_F(DummySensorTest, ElementNamesMatchInAnyCase)
{
    load("<sensorcos><sensorcosid>lower</sensorcosid><parameters><pose><translation><x>4</x></translation>"
         "<rotation><w>1</w></rotation></pose></parameters></sensorcos>");
    EXPECT_EQ("lower", sensor->getCoordinateSystemName(1));
    EXPECT_EQ(4.0f, pose(1)(0, 3));
}

// An index that is out of range or absent makes a getter answer for index 0, unlike the changing
// commands, which refuse an explicit invalid index. Camera answers are the inverse pose: identity
// at (1, 2, 3) becomes identity at (-1, -2, -3), and the quarter turn changes its sign. Command
// names match in any case.
TEST_F(DummySensorTest, GettersAddressTheIndexOrFallBackToIndexZero)
{
    loadTwo();
    const struct {
        const char* command;
        const char* parameter;
        std::vector<float> expected;
    } cases[] = {
        {"getTransformationWorld", "", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
        {"getTransformationWorldByIndex", "1", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"getTransformationWorldByIndex", "7", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
        {"getTransformationWorldByIndex", "", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
        {"getTransformationCamera", "", {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3}},
        {"getTransformationCameraByIndex", "1", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}},
        {"getQuaternionAndTranslationWorld", "", {0, 0, 0, 1, 1, 2, 3}},
        {"getQuaternionAndTranslationWorldByIndex", "1", {0, 0, 0.70710678f, 0.70710678f, 0, 0, 0}},
        {"getQuaternionAndTranslationCamera", "", {0, 0, 0, 1, -1, -2, -3}},
        {"getQuaternionAndTranslationCameraByIndex", "1", {0, 0, -0.70710678f, 0.70710678f, 0, 0, 0}},
        {"GETTRANSFORMATIONWORLD", "", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        // The comparison happens inside a helper, so without this trace a failure wouldn't say
        // which command it belongs to.
        SCOPED_TRACE(std::string(c.command) + " " + c.parameter);
        expectNumbersNear(c.expected, sensor->sensorCommand(c.command, c.parameter), 1e-5f);
    }
}

TEST_F(DummySensorTest, AnswersAreBlankSeparatedWithoutTrailingSpace)
{
    // The values show the stream's six significant digits: 0.70710678 is cut to 0.707107, and
    // 1000000, having seven digits, switches to 1e+06. Numeric comparisons elsewhere need a
    // tolerance for this rounding.
    load(cos("C", rotation("0", "0", "0.70710678", "0.70710678"), translation("0.5", "-2", "1000000")));
    const std::string answer = sensor->sensorCommand("getQuaternionAndTranslationWorld", "");
    EXPECT_EQ("0 0 0.707107 0.707107 0.5 -2 1e+06", answer);
}

TEST_F(DummySensorTest, RotateAndTranslate)
{
    loadTwo();
    // Two opposite turns must cancel out, and neither may move the translation (1, 2, 3).
    EXPECT_EQ("Done", sensor->sensorCommand("rotateWorldDeg", "0 0 90"));
    EXPECT_EQ("Done", sensor->sensorCommand("rotateWorldDeg", "0 0 -90"));
    expectNumbersNear({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}, sensor->sensorCommand("getTransformationWorld", ""),
                      1e-6f);

    // translate World moves the translation by the rotation's columns.
    EXPECT_EQ("Done", sensor->sensorCommand("translateWorldByIndex", "10 0 0 1"));
    // The fourth parameter is the index. Second is turned by 90° about z, so its own x axis points
    // along world y and the step (10, 0, 0) arrives as (0, 10, 0).
    expectNumbersNear({0, -1, 0, 0, 1, 0, 0, 10, 0, 0, 1, 0},
                      sensor->sensorCommand("getTransformationWorldByIndex", "1"), 1e-6f);
    // translate Camera adds to the camera position, so M's translation moves by -t.
    EXPECT_EQ("Done", sensor->sensorCommand("translateCamera", "1 1 1"));
    expectNumbersNear({1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 2}, sensor->sensorCommand("getTransformationWorld", ""),
                      1e-6f);
}

TEST_F(DummySensorTest, RotateCommandsAndTheirForms)
{
    const float h = 0.70710678f;
    // World rotations leave the translation alone. Camera rotations turn the inverse pose and keep
    // the inverse's translation, so the World translation changes: for First, 90° about z gives a
    // World turn of -90°, which takes (1, 2, 3) to (2, -1, 3). On Second, already at 90°, the same
    // camera turn ends at the identity and a world turn at 180°, the quaternion (0, 0, 1, 0).
    // Without Deg in the name the angles are radians.
    const struct {
        const char* command;
        const char* parameter;
        int id;
        std::vector<float> quaternionAndTranslation;
    } cases[] = {
        {"rotateWorld", "0 0 1.5707964", 1, {0, 0, h, h, 1, 2, 3}},
        {"rotateWorldRad", "0 0 1.5707964", 1, {0, 0, h, h, 1, 2, 3}},
        {"rotateWorldDeg", "0 0 90", 1, {0, 0, h, h, 1, 2, 3}},
        {"ROTATEWORLD", "0 0 0", 1, {0, 0, 0, 1, 1, 2, 3}},
        {"rotateCameraDeg", "0 0 90", 1, {0, 0, -h, h, 2, -1, 3}},
        {"rotateCameraDegByIndex", "0 0 90 1", 2, {0, 0, 0, 1, 0, 0, 0}},
        {"rotateWorldDegByIndex", "0 0 90 1", 2, {0, 0, 1, 0, 0, 0, 0}},
        {"rotateWorldRadByIndex", "0 0 -1.5707964 1", 2, {0, 0, 0, 1, 0, 0, 0}},
        {"rotateCameraByIndex", "0 0 -1.5707964 1", 2, {0, 0, 1, 0, 0, 0, 0}},
        {"rotateCameraRad", "0 0 0", 1, {0, 0, 0, 1, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.parameter);
        // Each case changes a pose, so it needs freshly loaded ones.
        loadTwo();
        EXPECT_EQ("Done", sensor->sensorCommand(c.command, c.parameter));
        // The table holds ids counted from 1, the command wants an index counted from 0.
        const std::string answer = sensor->sensorCommand("getQuaternionAndTranslationWorldByIndex",
                                                         std::to_string(c.id - 1));
        std::vector<float> actual = numbers(answer);
        // A quaternion and its negation are the same rotation.
        const std::vector<float>& e = c.quaternionAndTranslation;
        // Only z and w enter the product because x and y are 0 in every case. Both are needed:
        // after a half turn w is 0 and z alone decides the sign. The size is tested here as well,
        // since the ASSERT on it comes later.
        if (actual.size() == 7 && actual[3] * e[3] + actual[2] * e[2] < 0) {
            for (int i = 0; i < 4; ++i)
                actual[i] = -actual[i];
        }
        ASSERT_EQ(7u, actual.size()) << answer;
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(c.quaternionAndTranslation[i], actual[i], 1e-5f) << i << " of " << answer;
        // The other coordinate system keeps its pose.
        const std::vector<float> untouched = c.id == 1 ? std::vector<float>{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}
                                                       : std::vector<float>{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
        expectNumbersNear(untouched, sensor->sensorCommand("getTransformationWorldByIndex", c.id == 1 ? "1" : "0"),
                          1e-6f);
    }
}

// The index follows the values of the command, so it is the 4th number for rotations and
// translations, the 8th for a quaternion with translation and the 13th for a matrix. With two
// systems loaded, 2 is the first index too high, and -1 is refused as well.
TEST_F(DummySensorTest, ExplicitInvalidIndexOfAChangeIsAnErrorAndChangesNothing)
{
    const struct {
        const char* command;
        const char* parameter;
    } cases[] = {
        {"rotateWorldByIndex", "0 0 1 2"},
        {"rotateCameraDegByIndex", "0 0 90 5"},
        {"translateWorldByIndex", "1 1 1 2"},
        {"translateCameraByIndex", "1 1 1 -1"},
        {"setQuaternionAndTranslationWorldByIndex", "0 0 0 1 9 9 9 2"},
        {"setQuaternionAndTranslationCameraByIndex", "0 0 0 1 9 9 9 3"},
        {"setTransformationWorldByIndex", "1 0 0 9 0 1 0 9 0 0 1 9 2"},
        {"setTransformationCameraByIndex", "1 0 0 9 0 1 0 9 0 0 1 9 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.parameter);
        loadTwo();
        CaptureStderr();
        EXPECT_EQ("Error", sensor->sensorCommand(c.command, c.parameter));
        EXPECT_THAT(GetCapturedStderr(), HasSubstr("ERROR: DummySensor: COS with index"));
        // Zero tolerance works for First because its pose is made of small whole numbers that
        // print exactly. Second comes from a rounded quaternion and needs a little slack.
        expectNumbersNear({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3},
                          sensor->sensorCommand("getTransformationWorldByIndex", "0"), 0.0f);
        expectNumbersNear({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
                          sensor->sensorCommand("getTransformationWorldByIndex", "1"), 1e-6f);
    }
}

// Leaving the index out is no error, even for a command that changes a pose; only an index that is
// given and invalid is refused.
TEST_F(DummySensorTest, MissingIndexAddressesIndexZero)
{
    loadTwo();
    EXPECT_EQ("Done", sensor->sensorCommand("translateWorldByIndex", "1 0 0"));
    EXPECT_EQ(2.0f, pose(1)(0, 3));
    EXPECT_EQ(0.0f, pose(2)(0, 3));
}

TEST_F(DummySensorTest, SetQuaternionAndTranslation)
{
    loadTwo();
    EXPECT_EQ("Done", sensor->sensorCommand("setQuaternionAndTranslationWorld", "0 0 0.70710678 0.70710678 4 5 6"));
    expectNumbersNear({0, -1, 0, 4, 1, 0, 0, 5, 0, 0, 1, 6}, sensor->sensorCommand("getTransformationWorld", ""),
                      1e-6f);
    // The last 1 is the index. The pose (1, 2, 3) is meant as the camera's, so World reports its
    // inverse, with translation (-1, -2, -3).
    EXPECT_EQ("Done", sensor->sensorCommand("setQuaternionAndTranslationCameraByIndex", "0 0 0 1 1 2 3 1"));
    expectNumbersNear({1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3},
                      sensor->sensorCommand("getTransformationWorldByIndex", "1"), 1e-6f);

    const struct {
        const char* command;
        const char* message;
    } failures[] = {
        {"setQuaternionAndTranslationWorld",
         "ERROR: DummySensor::setQuaternionAndTranslation(): Given rotation and translation could not produce a "
         "valid pose."},
        {"setQuaternionAndTranslationCamera",
         "ERROR: DummySensor::setQuaternionAndTranslationCamera(): Given rotation and translation could not produce "
         "a valid pose."},
    };
    for (const auto& f : failures) {
        CaptureStderr();
        // A quaternion of length 2 makes the command fail as a whole, whereas a configuration with
        // a bad rotation still loads with the identity.
        EXPECT_EQ("Error", sensor->sensorCommand(f.command, "0 0 0 2 7 7 7"));
        const std::string log = GetCapturedStderr();
        EXPECT_THAT(log, HasSubstr("ERROR: Invalid rotation (0.000, 0.000, 0.000, 2.000) given in the sensor COS '1'"));
        EXPECT_THAT(log, HasSubstr(f.message));
        // The 4 was set at the start of this test, so neither the rotation nor the 7 of the
        // refused command was stored.
        EXPECT_EQ(4.0f, pose(1)(0, 3)) << f.command;
    }
}

TEST_F(DummySensorTest, SetTransformationValidatesTheMatrix)
{
    // Scaling by 2 and mirroring are refused and leave the loaded pose in place. The third case
    // has determinant 0.99 * 1.0049 * 1.0049, about 0.9997; it is accepted and stored as given,
    // without being made exactly orthonormal. Missing values come from an identity matrix, not
    // from the current pose: "1 0 0" also resets the translation to 0. Reading stops at the "x",
    // so the 5 after it is not used.
    const struct {
        const char* parameter;
        const char* answer;
        std::vector<float> expected;  // the stored 3x4 rows
    } cases[] = {
        {"1 0 0 4 0 1 0 5 0 0 1 6", "Done", {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6}},
        {"0 -1 0 0 1 0 0 0 0 0 1 0", "Done", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"0.99 0 0 0 0 1.0049 0 0 0 0 1.0049 0", "Done", {0.99f, 0, 0, 0, 0, 1.0049f, 0, 0, 0, 0, 1.0049f, 0}},
        {"2 0 0 0 0 2 0 0 0 0 2 0", "Error", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
        {"-1 0 0 0 0 1 0 0 0 0 1 0", "Error", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
        // Values missing after the first three keep the identity.
        {"1 0 0", "Done", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"1 0 0 7 x 5", "Done", {1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 1, 0}},
        // Missing first values are 0, which makes the matrix invalid.
        {"", "Error", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        loadTwo();
        CaptureStderr();
        EXPECT_EQ(c.answer, sensor->sensorCommand("setTransformationWorld", c.parameter));
        const std::string log = GetCapturedStderr();
        if (std::string(c.answer) == "Error") {
            EXPECT_THAT(log, HasSubstr("ERROR: DummySensor: Given transformation matrix is invalid."));
        }
        expectNumbersNear(c.expected, sensor->sensorCommand("getTransformationWorld", ""), 1e-6f);
    }

    loadTwo();
    // The 13th number is the index, and the matrix is again stored as its inverse.
    EXPECT_EQ("Done", sensor->sensorCommand("setTransformationCameraByIndex", "1 0 0 1 0 1 0 2 0 0 1 3 1"));
    expectNumbersNear({1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3},
                      sensor->sensorCommand("getTransformationWorldByIndex", "1"), 1e-6f);
}

// A name must match as a whole: a known name with an extra letter, a bare beginning and the bare
// suffix "ByIndex" are all unknown, as is the empty string.
TEST_F(DummySensorTest, UnknownCommandChangesNothing)
{
    loadTwo();
    const char* const commands[] = {"", "rotate", "getTransformationWorldX", "ByIndex", "setPose"};
    for (const char* command : commands)
        EXPECT_EQ("Unknown Command", sensor->sensorCommand(command, "1 2 3")) << command;
    expectNumbersNear({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}, sensor->sensorCommand("getTransformationWorld", ""),
                      0.0f);
}

TEST_F(DummySensorTest, WithoutCoordinateSystemsNothingChanges)
{
    load("");
    EXPECT_EQ(0, sensor->getNumberOfCoordinateSystems());
    // Getters and setters answer "Error", while rotations and translations without an index answer
    // "Done", so for those only the log shows that nothing was there to change. The getter asked
    // for index 3 falls back to index 0 first, which is why its message names 0 as well.
    const struct {
        const char* command;
        const char* parameter;
        const char* answer;
    } cases[] = {
        {"getTransformationWorld", "", "Error"},
        {"getQuaternionAndTranslationCamera", "", "Error"},
        {"getTransformationWorldByIndex", "3", "Error"},
        {"setTransformationWorld", "1 0 0 0 0 1 0 0 0 0 1 0", "Error"},
        {"setQuaternionAndTranslationWorld", "0 0 0 1 0 0 0", "Error"},
        {"setQuaternionAndTranslationCamera", "0 0 0 1 0 0 0", "Error"},
        {"rotateWorld", "0 0 1", "Done"},
        {"translateCamera", "1 2 3", "Done"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        EXPECT_EQ(c.answer, sensor->sensorCommand(c.command, c.parameter)) << c.command;
        EXPECT_THAT(GetCapturedStderr(), HasSubstr("ERROR: DummySensor: COS with index 0 does not exist."))
            << c.command;
    }
    // The map starts empty and must stay so, since there is no pose to add.
    std::map<int, FMatrix> poses;
    sensor->getPoses(poses);
    EXPECT_TRUE(poses.empty());
}

}  // namespace
