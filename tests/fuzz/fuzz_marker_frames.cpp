// Runs the marker detection chain (ID and picture markers, geo-coded
// markers) on arbitrary frames: the first bytes choose the size, format,
// origin and search mode, the rest are the pixels.

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/LLAMarkerSensor.h"
#include "Tracking/Markers/MarkerSensor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Builds a ReferenceImage element holding size * size generated bytes, one per pixel, as base64
// text. The declared width and height match the payload, so the element is consistent.
std::string embedded(int size, bool binary)
{
    std::string raw;
    // The row term shifts the pattern from row to row. With size 20, i = 21 gives 777 + 11 = 788,
    // which is 20 modulo 256.
    for (int i = 0; i < size * size; ++i)
        raw.push_back(static_cast<char>((i * 37 + i / size * 11) % 256));
    std::string b64;
    trelvo::common::base64Encode(raw, b64);
    return "<ReferenceImage Type=\"base64Binary\" WidthPX=\"" + std::to_string(size) + "\" HeightPX=\"" +
           std::to_string(size) + "\" BytesPerPixel=\"1\" Binary=\"" + (binary ? "1" : "0") +
           "\" QualityThreshold=\"0.1\">" + b64 + "</ReferenceImage>";
}

// Builds a complete tracking document with five ID markers and two picture markers. The robust
// flag changes only the TrackingQuality text, so both variants know the same markers.
std::string configuration(bool robust)
{
    std::string cos;
    for (int id : {1, 2, 3, 77, 512})
        cos += "<SensorCOS><SensorCosID>M" + std::to_string(id) +
               "</SensorCosID><Parameters><MarkerParameters><Size>50</Size><MatrixID>" + std::to_string(id) +
               "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
    // G carries no Size element and a non-binary 20x20 picture, while B below has a Size of 40 and
    // a binary 16x16 one.
    cos += "<SensorCOS><SensorCosID>G</SensorCosID><Parameters><MarkerParameters>" + embedded(20, false) +
           "</MarkerParameters></Parameters></SensorCOS>";
    cos += "<SensorCOS><SensorCosID>B</SensorCosID><Parameters><MarkerParameters><Size>40</Size>" +
           embedded(16, true) + "</MarkerParameters></Parameters></SensorCOS>";
    return std::string("<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>M</SensorID>"
                       "<Parameters><MarkerTrackingParameters><TrackingQuality>") +
           (robust ? "robust" : "fast") +
           "</TrackingQuality><NumberOfSearchIterations>3</NumberOfSearchIterations></MarkerTrackingParameters>"
           "</Parameters>" + cos + "</Sensor></Sensors></TrackingData>";
}

}  // namespace

// Turns the input into one frame and runs it through a marker sensor chosen by the input, then
// through the geo-coded sensor. The sensors are static, so whatever state they keep carries over
// from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    if (size < 4)
        return 0;
    // Adding 1 after the remainder keeps both sides above zero: a width byte of 255 gives 95 + 1 =
    // 96, and widths stay within 1 to 160, heights within 1 to 120.
    const int w = 1 + data[0] % 160;
    const int h = 1 + data[1] % 120;
    const trelvo::common::ECOLOR_FORMAT formats[3] = {trelvo::common::ECF_GRAY8, trelvo::common::ECF_RGB8,
                                                      trelvo::common::ECF_BGRA8};
    const trelvo::common::ECOLOR_FORMAT format = formats[data[2] % 3];
    // Bit 0 sets the origin and bit 1 the search mode, so a byte of 2 means robust with the origin
    // flag off.
    const bool upperLeft = data[3] & 1;
    const bool robust = data[3] & 2;
    data += 4;
    size -= 4;

    // Index 0 is the fast configuration and index 1 the robust one. The documents are kept for as
    // long as the sensors that were configured from them.
    static std::unique_ptr<trelvo::xml::IXml> xml[2];
    static std::unique_ptr<trelvo::tracking::MarkerSensor> sensors[2];
    static trelvo::tracking::LLAMarkerSensor geo;
    // One loop fills both entries, so testing the first is enough to tell whether the set-up has
    // run.
    if (!sensors[0]) {
        for (int r = 0; r < 2; ++r) {
            const std::string text = configuration(r == 1);
            xml[r].reset(trelvo::xml::createXml(true));
            xml[r]->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
            sensors[r].reset(new trelvo::tracking::MarkerSensor());
            sensors[r]->readConfiguration(*xml[r], "/TrackingData/Sensors/Sensor[1]", trelvo::Path());
        }
    }

    trelvo::graphics::Image* image = new trelvo::graphics::Image(w, h, format);
    const int row = trelvo::graphics::Image::getRowSize(w, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x) {
            // The source index counts tightly packed rows, while the write below uses the stride.
            // Short payloads repeat: index 8 with 5 payload bytes reads data[3]. An empty payload
            // gives zeros and avoids a remainder by zero.
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(row) + static_cast<size_t>(x);
            image->getData()[y * image->getStride() + x] = size ? data[i % size] : 0;
        }
    image->setOriginIsUpperLeft(upperLeft);
    trelvo::Frame frame;
    frame.setTrackingImage(image);
    // The principal point follows the image size, so it stays at the centre for every input.
    const trelvo::MobileCamera camera(100.0f, 100.0f, 0.5f * w, 0.5f * h, w, h);
    trelvo::tracking::MarkerSensor& sensor = *sensors[robust ? 1 : 0];
    sensor.setCamera(camera);
    sensor.processFrame(&frame);
    std::vector<trelvo::tracking::CalibrationCorner> corners;
    sensor.getMarkerCorners(corners);
    sensor.getMarkerObservations();
    // The geo-coded sensor sees the same frame and camera, so the frame must not be released
    // before it is done. It has read no configuration here.
    geo.setCamera(camera);
    geo.processFrame(&frame);
    frame.release();
    return 0;
}
