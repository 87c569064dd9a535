// Runs the barcode adapter (with and without crop box, try-harder and point
// drawing) and the text region finder (centre search and fixed rectangle)
// on arbitrary frames: the first bytes choose the size, origin and options,
// the rest are the pixels.

#include "Common/System/Logging.h"
#include "Common/Types/VisualizationLines.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Codes/TextRegionFinder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Builds a sensor by wrapping the given elements in the smallest document that has a Sensor at the
// path read below. The document is destroyed on return, while the sensor goes on to the caller.
std::unique_ptr<trelvo::tracking::BarCodeSensorSource> makeSensor(const std::string& parameters)
{
    const std::string text = "<TrackingData><Sensors><Sensor><Parameters>" + parameters +
                             "</Parameters></Sensor></Sensors></TrackingData>";
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
    std::unique_ptr<trelvo::tracking::BarCodeSensorSource> s(new trelvo::tracking::BarCodeSensorSource());
    s->readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", trelvo::Path());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    if (size < 4)
        return 0;
    // The remainders keep the width in 1 to 200 and the height in 1 to 160, so the image is never
    // empty: a first byte of 255 gives a width of 56.
    const int w = 1 + data[0] % 200;
    const int h = 1 + data[1] % 160;
    const bool upperLeft = data[2] & 1;
    const int mode = data[3] % 4;
    // From here on data and size mean the pixels alone, and size may be 0, which the fill and the
    // rectangle below both check for.
    data += 4;
    size -= 4;

    // The sensors and the finder are built on the first input that gets this far and then kept, so
    // the configuration is parsed once and their state carries over between inputs.
    static std::unique_ptr<trelvo::tracking::BarCodeSensorSource> sensors[4] = {
        makeSensor(""), makeSensor("<BarCodeUseCropBox/><BarCodeShowRecognizedPoints/>"),
        makeSensor("<TryHarder/><BarCodeShowRecognizedPoints/>"),
        makeSensor("<UsedFormats><Format>QR_CODE</Format><Format>UPC_EAN_EXTENSION</Format></UsedFormats>")};
    static trelvo::tracking::TextRegionFinder finder;

    trelvo::graphics::Image image(w, h, trelvo::common::ECF_GRAY8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The index counts pixels without row padding and wraps over the input, so a few bytes
            // fill the whole image as a repeating pattern.
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            image.getData()[y * image.getStride() + x] = size ? data[i % size] : 0;
        }
    image.setOriginIsUpperLeft(upperLeft);

    trelvo::VisualizationLines lines;
    sensors[mode]->processImage(image, &lines);
    std::string text;
    sensors[mode]->getAdditionalValues(1, text);

    const trelvo::tracking::TextRegionBounds bounds;
    finder.findTextRegions(image, bounds, nullptr, &lines);
    trelvo::tracking::FixedTextRect rect;
    // The rectangle reuses the first four pixel bytes, each scaled to 0 to 1. Position and size
    // are independent, so it can reach past the image: bytes 255, 0, 255, 0 give x = 1 and width =
    // 1.
    rect.x = (size ? data[0] : 0) / 255.0f;
    rect.y = (size > 1 ? data[1] : 0) / 255.0f;
    rect.width = (size > 2 ? data[2] : 0) / 255.0f;
    rect.height = (size > 3 ? data[3] : 0) / 255.0f;
    finder.findTextRegions(image, bounds, &rect, &lines);
    return 0;
}
