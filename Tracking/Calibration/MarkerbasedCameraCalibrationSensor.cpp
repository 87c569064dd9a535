#include "Tracking/Calibration/MarkerbasedCameraCalibrationSensor.h"

#include "Common/Camera/CameraCalibration.h"
#include "Common/Camera/PoseHelpers.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringToDouble.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

#include <map>
#include <sstream>

TRELVO_REGISTER_SENSOR(12, MarkerbasedCameraCalibrationSensor,
                       new ::trelvo::tracking::MarkerbasedCameraCalibrationSensor())

namespace trelvo {
namespace tracking {

MarkerbasedCameraCalibrationSensor::MarkerbasedCameraCalibrationSensor() : calibrated(false)
{
    sensorType = 12;
    collector.setMinSampleDifference(30.f);
    collector.setMaxCornerMotion(2.f);
}

MarkerbasedCameraCalibrationSensor::~MarkerbasedCameraCalibrationSensor() {}

bool MarkerbasedCameraCalibrationSensor::readConfiguration(xml::IXml& xml, const std::string& xpath,
                                                           const Path& basePath)
{
    std::map<std::string, std::string> values;
    xml.getValues((xpath + "/Parameters").c_str(), {"MaximumToleratedPixelMotion"}, values);
    std::map<std::string, std::string>::const_iterator it = values.find("MaximumToleratedPixelMotion");
    if (it != values.end())
        collector.setMaxCornerMotion(static_cast<float>(stringToDouble(it->second)));

    const std::string nested = xpath + "/SensorCOS[1]" + "/Parameters/TrackingConfiguration";
    if (!manager.setTrackingConfigurationFromXml(xml, nested, basePath)) {
        logError("Parsing error: %s does not reference a valid tracking configuration", nested.c_str());
        return false;
    }
    return true;
}

void MarkerbasedCameraCalibrationSensor::processFrame(Frame* frame)
{
    if (manager.getSensorType() == 0)
        return;
    manager.processFrame(frame);
    const TrackingValues values = manager.getTrackingValues(1);
    poses.clear();
    qualities.clear();
    if (values.isTrackingState()) {
        math::FMatrix pose(4, 4);
        math::poseToMatrix(values, pose);
        poses[1] = pose;
        qualities[1] = 1.f;
    }

    const std::vector<CornerObservation> corners = manager.getCornerObservations();
    if (corners.empty())
        return;
    CalibrationView view;
    view.reserve(corners.size());
    for (const CornerObservation& c : corners)
        view.push_back({c.imageX, c.imageY, c.x, c.y, c.z});
    if (!collector.addSample(view) || !collector.isReady())
        return;
    const graphics::Image* image = frame ? frame->getTrackingImage() : nullptr;
    if (image)
        camera.setImageSize(image->getWidth(), image->getHeight());
    camera.setIntrinsicMatrix(collector.getCalibration());
    calibrated = true;
}

void MarkerbasedCameraCalibrationSensor::setCamera(const MobileCamera& c)
{
    manager.setCamera(c);
}

std::string MarkerbasedCameraCalibrationSensor::progressText()
{
    std::ostringstream out;
    out << collector.getSampleCount() << ' ' << (calibrated ? collector.getResidual() : -1.f);
    return out.str();
}

std::string MarkerbasedCameraCalibrationSensor::sensorCommand(const std::string& command,
                                                              const std::string& parameter)
{
    if (command == "calibrationProgress")
        return progressText();
    if (command == "calibrationProgressEXT") {
        std::ostringstream out;
        out << progressText();
        const math::FMatrix K = collector.getCalibration();
        if (K.rows == 3)
            out << ' ' << K(0, 0) << ' ' << K(1, 1) << ' ' << K(0, 2) << ' ' << K(1, 2);
        return out.str();
    }
    if (command == "getCalibrationAsXML") {
        std::string text;
        if (!calibrated || !writeCameraCalibrationXMLString(camera, &text))
            return "";
        return text;
    }
    if (command == "saveCalibrationToFile") {
        if (!calibrated || !writeCameraCalibrationXML(camera, Path::fromUTF8(parameter.c_str())))
            return "not saved.";
        return "saved.";
    }
    if (command == "saveCorrespondences")
        return collector.writeSamples(parameter) ? "saved." : "not saved.";
    return manager.sensorCommand(command, parameter);
}

}  // namespace tracking
}  // namespace trelvo
