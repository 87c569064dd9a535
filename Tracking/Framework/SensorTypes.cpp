/*
 * Translates between sensor type names and type numbers with two tables. Lookup by name scans
 * ACCEPTED_NAMES, where several names can share a number, while lookup by number indexes
 * CANONICAL_NAMES, which holds one entry for each number. The tables are independent of each
 * other, so a new type needs an entry in both.
 */
#include "Tracking/Framework/SensorTypes.h"

#include "Common/Text/StringUtils.h"

namespace trelvo {
namespace tracking {

namespace {

// One accepted spelling and its number. The names are string literals, so the pointers stay valid
// for the whole run.
struct AcceptedName {
    const char* name;
    int type;
};

const AcceptedName ACCEPTED_NAMES[] = {
    {"MarkerBasedSensorSource", 1},
    {"DummySensorSource", 2},
    {"LLAMarkerBasedSensorSource", 3},
    {"GPSCompassSensorSource", 4},
    {"OrientationSensorSource", 4},
    {"AccelerometerSensorSource", 4},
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

// Index = type number; 12 and 13 have no canonical name.
const char* const CANONICAL_NAMES[] = {
    "",
    "MarkerBasedSensorSource",
    "DummySensorSource",
    "LLAMarkerBasedSensorSource",
    "GPSCompassSensorSource",
    "LLACompassSensorSource",
    "OcrSensor",
    "BarcodeOCRSensorSource",
    "SensorDataWriterForInternalUseOnly",
    "BarcodeSensorSource",
    "ClassificationDetectionSensorSource",
    "Extensible",
    "",
    "",
    "IntermarkerCalibration",
    "FeatureBased3DSensorSource",
    "SLAMInitializationSensorSource",
    "SingleViewMapCreation",
    "MapBuildingSensorSource",
    "EdgeBasedTracking",
    "ParallelEdgeAndFeatureTrackingSensor",
    "SLAMSensorSource",
    "FaceTrackingSensor",
    "RGBDFaceSensor",
    "VisualSearch",
    "FeatureBasedSensorSource",
    "FeatureBasedSensorSource",
    "RGBDOdometry",
    "RGBFaceAlignmentSensor",
};

// The array has 29 entries and index 0 is no type, so this is 28. It follows the array when an
// entry is appended.
const int LAST_TYPE = static_cast<int>(sizeof(CANONICAL_NAMES) / sizeof(CANONICAL_NAMES[0])) - 1;

}  // namespace

int sensorTypeFromString(const std::string& name)
{
    for (const AcceptedName& entry : ACCEPTED_NAMES) {
        if (common::compareNoCase(name, entry.name) == 0)
            return entry.type;
    }
    return 0;
}

std::vector<std::pair<std::string, int>> acceptedSensorTypeNames()
{
    std::vector<std::pair<std::string, int>> names;
    for (const AcceptedName& entry : ACCEPTED_NAMES)
        names.emplace_back(entry.name, entry.type);
    return names;
}

// Not an inverse of sensorTypeFromString: "Robust" gives 26, 26 gives "FeatureBasedSensorSource",
// and that name gives 25. Type 27 gives "RGBDOdometry", which is not among the accepted names.
std::string sensorTypeToString(int type)
{
    // Refusing numbers below 1 and above LAST_TYPE keeps the index inside the table; 12 and 13
    // pass and give their empty entries.
    if (type < 1 || type > LAST_TYPE)
        return std::string();
    return CANONICAL_NAMES[type];
}

}  // namespace tracking
}  // namespace trelvo
