// The result file of the intermarker calibration: the nested marker sensor's
// Sensor element and a Connections block in which every configured marker
// feeds one coordinate system through its offset relative to the reference.

#include "Tracking/Calibration/IntermarkerCalibrationSensor.h"

#include "Common/Camera/PoseHelpers.h"
#include "Common/System/DateUtils.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <memory>

namespace trelvo {
namespace tracking {

namespace {

std::string number(float value)
{
    return common::toString(value, 10, true);
}

void addFuser(xml::IXml& xml, const std::string& cos)
{
    xml.addNode(cos, "Fuser", "");
    xml.setAttribute((cos + "/Fuser").c_str(), "Type", "BestQualityFuser");
    xml.addNode(cos + "/Fuser", "Parameters", "");
}

}  // namespace

// The clock is read on each call, so two calls can name different files; writeResult keeps the
// path in a local and uses it for both saving and logging. Dashes and colons in the stamp become
// underscores before it goes between the stem and the extension.
Path IntermarkerCalibrationSensor::backupPath() const
{
    std::string stamp = "_" + getCurrentDateString() + "_" + getCurrentTimeString();
    common::replaceAll(stamp, "-", "_");
    common::replaceAll(stamp, ":", "_");
    return outputPath.withoutDotAndExtension()
        .withSuffixUTF8(stamp.c_str())
        .withSuffixUTF8(".")
        .withSuffix(outputPath.getFileExtension());
}

// For result.xml this gives resultSeparateCos.xml; the suffix brings its own dot because the stem
// was cut without it.
Path IntermarkerCalibrationSensor::separateCosPath() const
{
    return outputPath.withoutDotAndExtension().withSuffixUTF8("SeparateCos.").withSuffix(outputPath.getFileExtension());
}

// The caller owns the returned document. The Sensors block is filled before any connection is
// added, because addSensorSource looks up marker names in it.
xml::IXml* IntermarkerCalibrationSensor::newResultDocument()
{
    xml::IXml* xml = xml::createXml(true);
    xml->addNode("/", "TrackingData", "");
    xml->addNode("/TrackingData", "Sensors", "");
    markerSensor.writeConfiguration(*xml, "/TrackingData/Sensors");
    return xml;
}

// Only the main result file decides the return value: a separate or backup file that fails is
// logged and the result still counts as written. The separate variant is saved first, so a retry
// after a failed main write saves it again.
bool IntermarkerCalibrationSensor::writeResult()
{
    if (createSeparateCosXml) {
        std::unique_ptr<xml::IXml> xml(newResultDocument());
        addSeparateConnections(*xml, "/TrackingData");
        const Path path = separateCosPath();
        if (!xml->saveToFile(path))
            logError("Could not write '%s'", path.asStringForLogging());
    }
    std::unique_ptr<xml::IXml> xml(newResultDocument());
    addConnections(*xml, "/TrackingData");
    if (!xml->saveToFile(outputPath))
        return false;
    if (createBackup) {
        const Path path = backupPath();
        if (!xml->saveToFile(path))
            logError("Could not write '%s'", path.asStringForLogging());
    }
    return true;
}

// All markers share one COS, so marker i in the list becomes SensorSource[i + 1]; XPath positions
// start at 1.
void IntermarkerCalibrationSensor::addConnections(xml::IXml& xml, const std::string& parent)
{
    xml.addNode(parent, "Connections", "");
    const std::string cos = parent + "/Connections/COS";
    xml.addNode(parent + "/Connections", "COS", "");
    xml.addNode(cos, "Name", "COS1");
    addFuser(xml, cos);
    for (size_t i = 0; i < configuredMarkers.size(); ++i)
        addSensorSource(xml, configuredMarkers[i], static_cast<int>(i) + 1, cos);
}

// Each marker gets its own COS with a single source, hence position 1. The offset is still the one
// relative to the reference marker, as in the combined file.
void IntermarkerCalibrationSensor::addSeparateConnections(xml::IXml& xml, const std::string& parent)
{
    const std::string connections = parent + "/Connections";
    xml.addNode(parent, "Connections", "");
    for (int id : configuredMarkers) {
        xml.addNode(connections, "COS", "");
        // Counted after adding, so n is the position of the new node: for the third marker the
        // path ends in COS[3] and the name is COS3.
        const int n = xml.getNodeCount(connections + "/COS");
        const std::string cos = connections + "/COS[" + std::to_string(n) + "]";
        xml.addNode(cos, "Name", "COS" + std::to_string(n));
        addFuser(xml, cos);
        addSensorSource(xml, id, 1, cos);
    }
}

// The position must be the 1-based place the new SensorSource takes within its COS, because every
// later write goes through that index.
void IntermarkerCalibrationSensor::addSensorSource(xml::IXml& xml, int id, int position, const std::string& cos)
{
    xml.addNode(cos, "SensorSource", "");
    const std::string s = cos + "/SensorSource[" + std::to_string(position) + "]";
    xml.addNode(s, "SensorID", markerSensor.getSensorID());
    const std::string query =
        "/TrackingData/Sensors/Sensor/SensorCOS[Parameters/MarkerParameters/MatrixID=" + std::to_string(id) + "]";
    const std::string name = xml.getString(query, "/SensorCosID/text()");
    xml.addNode(s, "SensorCosID", name);
    math::FMatrix T;
    // A marker without a known pose keeps its source entry but gets no COSOffset. The reference
    // marker has the identity pose and so a zero translation.
    if (!calibration.getMarkerPose(id, T))
        return;
    const std::string o = s + "/COSOffset";
    xml.addNode(s, "COSOffset", "");
    xml.addNode(o, "TranslationOffset", "");
    // Translation uses the first three names; the quaternion uses all four, with the scalar part
    // last.
    const char* const axes[4] = {"X", "Y", "Z", "W"};
    for (int i = 0; i < 3; ++i)
        xml.addNode(o + "/TranslationOffset", axes[i], number(T(i, 3)));
    float q[4];
    math::quaternionFromMatrix(q, T);
    xml.addNode(o, "RotationOffset", "");
    for (int i = 0; i < 4; ++i)
        xml.addNode(o + "/RotationOffset", axes[i], number(q[i]));
}

}  // namespace tracking
}  // namespace trelvo
