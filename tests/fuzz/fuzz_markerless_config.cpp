// Feeds arbitrary XML text as the Sensor element of the markerless 2D sensor
// (embedded reference images, feature maps and classification data
// included), then runs two frames and reconfigures.

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Planar/Markerless2DSensor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Gives the sensor a generated 96x80 image as tracking image and a separate copy of it as
// rendering image, stamped with the caller's time.
void runFrame(trelvo::tracking::ISensor& sensor, double timestamp)
{
    trelvo::graphics::Image* image = new trelvo::graphics::Image(96, 80, trelvo::common::ECF_GRAY8);
    // The x * y term makes the gradient differ from row to row. At (10, 20) the sum is 70 + 260 +
    // 200 = 530, and the mask leaves 18.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 96; ++x)
            image->getData()[y * image->getStride() + x] = static_cast<unsigned char>((x * 7 + y * 13 + x * y) & 255);
    trelvo::ImageStruct captured;
    captured.timestamp = timestamp;
    trelvo::Frame frame;
    // The frame only borrows this stack object. It is declared before the frame, so it outlives
    // it, and the pointer is cleared after the release.
    frame.capturedImage = &captured;
    frame.setTrackingImage(image);
    frame.setRenderingImage(new trelvo::graphics::Image(image->clone()));
    sensor.processFrame(&frame);
    frame.release();
    frame.capturedImage = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    if (!xml->loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), true))
        return 0;
    const std::string path = "/TrackingData/Sensors/Sensor[1]";
    trelvo::tracking::Markerless2DSensor sensor;
    // Frames run only for an accepted configuration, with the camera set first and the timestamps
    // rising from 1.0 to 2.0.
    if (sensor.readConfiguration(*xml, path, trelvo::Path())) {
        sensor.setCamera(trelvo::MobileCamera(90.0f, 90.0f, 48.0f, 40.0f, 96, 80));
        runFrame(sensor, 1.0);
        runFrame(sensor, 2.0);
    }
    // Reads the same element again into the used sensor, so the reading has to cope with what the
    // first one and the frames left behind. This also happens when the first reading failed.
    sensor.readConfiguration(*xml, path, trelvo::Path());
    return 0;
}
