#ifndef TRELVO_TRACKING_SENSORPARAMETERPARSER_H
#define TRELVO_TRACKING_SENSORPARAMETERPARSER_H

// Reads the sensor-level settings shared by feature-based and SLAM sensors
// from the Parameters child of a Sensor element, and lists its SensorCOS
// elements. Older parameter names are still accepted.

#include <string>
#include <vector>

namespace trelvo {

namespace xml {
class IXml;
}

class SensorParameterParser {
public:
    // xml must outlive the parser; sensorPath is the Sensor element without a
    // trailing slash.
    SensorParameterParser(xml::IXml& xml, const std::string& sensorPath);
    virtual ~SensorParameterParser();

    // Older name: MultipleReferenceImagesFast.
    int getMaxObjectsToDetectPerFrame(int defaultValue) const;
    // Older name: MaxNumCosesForInit.
    int getMaxObjectsToTrackInParallel(int defaultValue) const;
    // FeatureOrientationAssignment, else FeatureDescriptorAlignment, else 0.
    int getFeatureOrientationAssignment() const;
    // Exactly "true" or "1" is true; absent gives defaultValue.
    bool getUseAttitudeForMotionPrediction(bool defaultValue) const;
    // sensorPath + "/SensorCOS[i]" for i = 1 .. count.
    std::vector<std::string> getSensorCOSPaths() const;

    // Orientation-assignment modes 0 to 5 and their names; outside the table
    // "regular" / 0 with an error line.
    static std::string featureOrientationAssignmentToString(int mode);
    static int stringToFeatureOrientationAssignment(const std::string& name);

private:
    int getIntWithOlderName(const char* name, const char* olderName, int defaultValue) const;

    xml::IXml& xml;
    std::string sensorPath;
};

}  // namespace trelvo

#endif
