// Feeds arbitrary XML text as the Sensor element of the barcode sensor and
// of the combined barcode and text sensor (barcode and OCR parts), then runs
// a few frames through both.

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Codes/BarcodeOCRSensor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

void runFrames(trelvo::tracking::ISensor& sensor)
{
    for (int i = 0; i < 3; ++i) {
        trelvo::graphics::Image* image = new trelvo::graphics::Image(64, 48, trelvo::common::ECF_GRAY8);
        // The image is a checkerboard of blocks 4 pixels wide and 6 high, and i swaps its shades
        // from frame to frame: pixel (0, 0) is 20 in frame 0 and 230 in frame 1. Rows are
        // addressed through the stride, which may be larger than the width.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                image->getData()[y * image->getStride() + x] = (x / 4 + y / 6 + i) % 2 ? 230 : 20;
        trelvo::Frame frame;
        frame.setTrackingImage(image);
        // The camera is set before the frame is processed, and its last two numbers must agree
        // with the 64 x 48 image.
        sensor.setCamera(trelvo::MobileCamera(60.0f, 60.0f, 32.0f, 24.0f, 64, 48));
        sensor.processFrame(&frame);
        std::string text;
        sensor.getAdditionalValues(1, text);
        sensor.getAdditionalValues(2, text);
        frame.release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    // Text that does not parse ends the run here. Both sensors below read the same parsed
    // document.
    if (!xml->loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), true))
        return 0;
    // XPath positions count from 1, so this is the first Sensor element. The input may lack it,
    // and the sensors are then configured and run all the same.
    const std::string path = "/TrackingData/Sensors/Sensor[1]";
    {
        trelvo::tracking::BarCodeSensorSource sensor;
        sensor.readConfiguration(*xml, path, trelvo::Path());
        runFrames(sensor);
        sensor.sensorCommand("getNumberOfPossiblePoints", "");
    }
    {
        trelvo::tracking::BarcodeOCRSensor sensor;
        sensor.readConfiguration(*xml, path, trelvo::Path());
        runFrames(sensor);
    }
    return 0;
}
