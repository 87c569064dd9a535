/*
 * Fixes the mapping between sensor type names and their numbers in both directions. Reading
 * ignores case and accepts several names for one number, while writing gives at most one name per
 * number. The two are therefore not inverses of each other, and the last test runs through all the
 * numbers to pin down where they differ. The numbers are the ones the sensor factory works with,
 * so a changed entry here changes which sensor a configuration gets.
 */
#include "Tracking/Framework/SensorTypes.h"

#include <gtest/gtest.h>

#include <string>

using trelvo::tracking::sensorTypeFromString;
using trelvo::tracking::sensorTypeToString;

namespace {

// Used for both directions: as input name with expected number, and as input number with expected
// name.
struct NameCase {
    const char* name;
    int type;
};

TEST(SensorTypes, AcceptedNamesGiveTheirNumbersInAnyCase)
{
    // Several names may share a number: 4, 19 and 25 have three each, 10 and 15 two. Repeated
    // names in other cases show that case is ignored.
    const NameCase cases[] = {
        {"MarkerBasedSensorSource", 1},
        {"markerbasedsensorsource", 1},
        {"MARKERBASEDSENSORSOURCE", 1},
        {"DummySensorSource", 2},
        {"LLAMarkerBasedSensorSource", 3},
        {"GPSCompassSensorSource", 4},
        {"OrientationSensorSource", 4},
        {"accelerometerSensorSource", 4},
        {"LLACompassSensorSource", 5},
        {"OcrSensor", 6},
        {"BarcodeOCRSensorSource", 7},
        {"SensorDataWriterForInternalUseOnly", 8},
        {"BarcodeSensorSource", 9},
        {"ClassificationDetectionSensorSource", 10},
        {"VisualClassificationSensorSource", 10},
        {"Extensible", 11},
        {"CameraCalibration", 12},
        {"ScaleOffsetCalibration", 13},
        {"IntermarkerCalibration", 14},
        {"FeatureBased3DSensorSource", 15},
        {"ML3D", 15},
        {"ml3d", 15},
        {"SLAMInitializationSensorSource", 16},
        {"SingleViewMapCreation", 17},
        {"MapBuildingSensorSource", 18},
        {"EdgeBasedTracking", 19},
        {"EdgeBasedTrackingSensor", 19},
        {"EdgeBasedInitializationSensorSource", 19},
        {"ParallelEdgeAndFeatureTrackingSensor", 20},
        {"SLAMSensorSource", 21},
        {"FaceTrackingSensor", 22},
        {"RGBDFaceSensor", 23},
        {"VisualSearch", 24},
        {"FeatureBasedSensorSource", 25},
        {"Fast", 25},
        {"PIC", 25},
        {"Robust", 26},
        {"DenseVisualOdometry", 27},
        {"RGBFaceAlignmentSensor", 28},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(c.type, sensorTypeFromString(c.name)) << c.name;
}

TEST(SensorTypes, UnlistedTextsGiveZero)
{
    // Names are compared whole and are not trimmed, so a caller has to strip blanks and line ends
    // first. "RGBDOdometry" is the text written for 27, yet it is not accepted as input.
    const char* const names[] = {"", "RGBDOdometry", "Marker", "MarkerBasedSensorSource ", " Fast", "Fast\n", "Dummy"};
    for (const char* name : names)
        EXPECT_EQ(0, sensorTypeFromString(name)) << "'" << name << "'";
}

TEST(SensorTypes, CanonicalNames)
{
    // Numbers below 1 and above 28 give an empty name, so an arbitrary int may be passed.
    const NameCase cases[] = {
        {"", -1},
        {"", 0},
        {"MarkerBasedSensorSource", 1},
        {"DummySensorSource", 2},
        {"GPSCompassSensorSource", 4},
        {"ClassificationDetectionSensorSource", 10},
        {"", 12},
        {"", 13},
        {"IntermarkerCalibration", 14},
        {"FeatureBased3DSensorSource", 15},
        {"EdgeBasedTracking", 19},
        {"FeatureBasedSensorSource", 25},
        {"FeatureBasedSensorSource", 26},
        {"RGBDOdometry", 27},
        {"RGBFaceAlignmentSensor", 28},
        {"", 29},
        {"", 1000},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(std::string(c.name), sensorTypeToString(c.type)) << c.type;
}

TEST(SensorTypes, CanonicalNamesReadBackToTheirNumber)
{
    // 26 and 27 do not round-trip: 26 shares the name of 25, 27's name is not accepted.
    for (int type = 1; type <= 28; ++type) {
        const std::string name = sensorTypeToString(type);
        // 12 and 13 can be read from a name but have none to be written as. Their empty text would
        // read back as 0, so they leave the loop early.
        if (type == 12 || type == 13) {
            EXPECT_TRUE(name.empty());
            continue;
        }
        const int expected = type == 26 ? 25 : (type == 27 ? 0 : type);
        EXPECT_EQ(expected, sensorTypeFromString(name)) << type;
    }
}

}  // namespace
