/*
 * Feeds the corner observations of a nested marker configuration to a collector and copies the
 * collector's intrinsic matrix into a camera once enough views are held. processFrame runs the
 * nested manager, publishes its first pose and offers the corners as one view. An accepted view
 * refreshes the camera when the collector is ready, and from then on the calibrated flag unlocks
 * the commands that export the camera. Commands not handled here go to the nested manager.
 */
#include "Tracking/Calibration/MarkerbasedCameraCalibrationSensor.h"

#include "Common/Camera/CameraCalibration.h"
#include "Common/Camera/PoseHelpers.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringToDouble.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

#include <cmath>
#include <map>
#include <sstream>

TRELVO_REGISTER_SENSOR(12, MarkerbasedCameraCalibrationSensor,
                       new ::trelvo::tracking::MarkerbasedCameraCalibrationSensor())

namespace trelvo {
namespace tracking {

MarkerbasedCameraCalibrationSensor::MarkerbasedCameraCalibrationSensor() : calibrated(false), movedBefore(false)
{
    sensorType = 12;
    collector.setMinSampleDifference(30.f);
    // Default limit in pixels; MaximumToleratedPixelMotion replaces it when the configuration
    // gives a value.
    collector.setMaxCornerMotion(2.f);
}

MarkerbasedCameraCalibrationSensor::~MarkerbasedCameraCalibrationSensor() {}

// The motion limit is optional, but a nested tracking configuration that cannot be loaded makes
// the whole call fail.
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
    // Cleared before the tracking test, so a frame in which the nested configuration is not
    // tracking leaves no old pose behind.
    poses.clear();
    qualities.clear();
    if (values.isTrackingState()) {
        math::FMatrix pose(4, 4);
        math::poseToMatrix(values, pose);
        poses[1] = pose;
        qualities[1] = 1.f;
    }

    // Corners are taken whether or not a pose was published above; only an empty list ends the
    // frame here.
    const std::vector<CornerObservation> corners = manager.getCornerObservations();
    if (corners.empty())
        return;
    CalibrationView view;
    view.reserve(corners.size());
    for (const CornerObservation& c : corners)
        view.push_back({c.imageX, c.imageY, c.x, c.y, c.z});
    // Motion and stillness are read before addSample gets the view, so the warning describes this
    // view against what the collector held before it.
    const float motion = collector.largestPointMotion(view);
    const bool still = collector.isStable(view);
    if (!collector.addSample(view)) {
        // A view is used only when the camera held still since the previous
        // frame, so a still picture handed over once is never used: say so,
        // once for each run of such frames.
        if (!still && view.size() >= 8 && !movedBefore)
            logWarning("Camera calibration: a view was not used: a corner moved %.1f pixels since the previous "
                       "frame (at most %g, MaximumToleratedPixelMotion). Hold the camera still; hand a still "
                       "picture over twice in a row",
                       static_cast<double>(motion), static_cast<double>(collector.getMaxCornerMotion()));
        // A refusal for another reason than motion, or a view with fewer than 8 corners, ends the
        // run, so the next moving view of 8 or more corners warns again.
        movedBefore = !still && view.size() >= 8;
        return;
    }
    movedBefore = false;
    // Accepted views count as progress even before there are enough of them for a calibration.
    if (!collector.isReady())
        return;
    const graphics::Image* image = frame ? frame->getTrackingImage() : nullptr;
    if (image)
        camera.setImageSize(image->getWidth(), image->getHeight());
    // Repeated for each view accepted while the collector is ready, so the exported camera follows
    // the newest calibration.
    camera.setIntrinsicMatrix(collector.getCalibration());
    calibrated = true;
}

void MarkerbasedCameraCalibrationSensor::setCamera(const MobileCamera& c)
{
    manager.setCamera(c);
}

// Gives the sample count and the residual, with -1 as the residual until a calibration exists:
// three samples and no calibration read "3 -1".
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
        // Taken from the collector, not from the exported camera. The four extra values are
        // appended only if the matrix has three rows, so a reader must accept a reply of just two
        // numbers.
        const math::FMatrix K = collector.getCalibration();
        // Focal lengths as the calibration file gives them (the matrix holds
        // them negated: the camera looks along -z).
        if (K.rows == 3)
            out << ' ' << std::fabs(K(0, 0)) << ' ' << std::fabs(K(1, 1)) << ' ' << K(0, 2) << ' ' << K(1, 2);
        return out.str();
    }
    if (command == "getCalibrationAsXML") {
        std::string text;
        // Without a calibration, or when writing fails, the reply is an empty string rather than
        // an error text.
        if (!calibrated || !writeCameraCalibrationXMLString(camera, &text))
            return "";
        return text;
    }
    if (command == "saveCalibrationToFile") {
        if (!calibrated || !writeCameraCalibrationXML(camera, Path::fromUTF8(parameter.c_str())))
            return "not saved.";
        return "saved.";
    }
    // Needs no finished calibration, unlike the two export commands above: the collected samples
    // can be written at any stage.
    if (command == "saveCorrespondences")
        return collector.writeSamples(parameter) ? "saved." : "not saved.";
    return manager.sensorCommand(command, parameter);
}

}  // namespace tracking
}  // namespace trelvo
