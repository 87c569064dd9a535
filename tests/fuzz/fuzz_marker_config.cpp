// Feeds arbitrary XML text as the Sensor element of the marker sensor, the
// geo-coded marker sensor and the location-anchored compass sensor (embedded
// reference images included), then runs a frame, the size command and the
// configuration writer.

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Location/LLACompassSensorSource.h"
#include "Tracking/Markers/LLAMarkerSensor.h"
#include "Tracking/Markers/MarkerSensor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Pushes one synthetic 48x40 grey image through whichever sensor the caller has configured, using
// a camera of the same size.
void runFrame(trelvo::tracking::ISensor& sensor)
{
    trelvo::graphics::Image* image = new trelvo::graphics::Image(48, 40, trelvo::common::ECF_GRAY8);
    // Draws a checkerboard of 6x5 pixel cells: (0,0) gives 0 and stays dark at 20, (6,0) gives 1
    // and becomes 230. Rows are addressed through the stride, which may exceed the width.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            image->getData()[y * image->getStride() + x] = (x / 6 + y / 5) % 2 ? 230 : 20;
    trelvo::Frame frame;
    frame.setTrackingImage(image);
    // The principal point (24, 20) is the centre of the 48x40 image; change the camera and the
    // image size together.
    sensor.setCamera(trelvo::MobileCamera(60.0f, 60.0f, 24.0f, 20.0f, 48, 40));
    sensor.processFrame(&frame);
    frame.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression sets the log level inside a static initialiser, so it runs once per
    // process and not for each input.
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    if (!xml->loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), true))
        return 0;
    // All three sensors below read this same element of the one parsed document. Each lives in its
    // own block and is destroyed before the next is built.
    const std::string path = "/TrackingData/Sensors/Sensor[1]";
    {
        trelvo::tracking::MarkerSensor sensor;
        sensor.readConfiguration(*xml, path, trelvo::Path());
        // Runs whatever the configuration reading made of the element, so a sensor with a rejected
        // or partly read configuration also gets a frame.
        runFrame(sensor);
        sensor.sensorCommand("getCosSize", "all");
        sensor.sensorCommand("getCosSize", "1");
        // The writer gets a fresh document whose empty Sensors element is the path it is told to
        // write under; the input document is not written to.
        std::unique_ptr<trelvo::xml::IXml> out(trelvo::xml::createXml(false));
        const std::string root = "<TrackingData><Sensors/></TrackingData>";
        if (out->loadFromMemory(root.data(), static_cast<int>(root.size()), false))
            sensor.writeConfiguration(*out, "/TrackingData/Sensors");
    }
    {
        trelvo::tracking::LLAMarkerSensor sensor;
        sensor.readConfiguration(*xml, path, trelvo::Path());
        runFrame(sensor);
    }
    {
        trelvo::tracking::LLACompassSensorSource sensor;
        sensor.readConfiguration(*xml, path, trelvo::Path());
        runFrame(sensor);
        trelvo::LLACoordinate lla;
        sensor.getLLA(lla);
    }
    return 0;
}
