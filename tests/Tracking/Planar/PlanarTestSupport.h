#ifndef TRELVO_TESTS_TRACKING_PLANAR_PLANARTESTSUPPORT_H
#define TRELVO_TESTS_TRACKING_PLANAR_PLANARTESTSUPPORT_H

// Planar tracking configurations and frames for the sensor tests.

#include <string>

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/Text/StringUtils.h"

namespace trelvo {
namespace testsupport {

// An embedded raw grey reference image element.
inline std::string embeddedReference(const graphics::Image& img, const std::string& attributes)
{
    std::string raw;
    for (int y = 0; y < img.getHeight(); ++y)
        raw.append(reinterpret_cast<const char*>(img.getData() + y * img.getStride()),
                   static_cast<size_t>(img.getWidth()));
    std::string b64;
    common::base64Encode(raw, b64);
    return "<ReferenceImage Type=\"base64Binary\" WidthPX=\"" + std::to_string(img.getWidth()) + "\" HeightPX=\"" +
           std::to_string(img.getHeight()) + "\" BytesPerPixel=\"1\" " + attributes + ">" + b64 +
           "</ReferenceImage>";
}

inline std::string planarCos(const std::string& name, const std::string& parameters)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters>" + parameters +
           "</Parameters></SensorCOS>";
}

inline std::string planarSensor(const std::string& parameters, const std::string& cos,
                                const std::string& subtype = "Fast")
{
    return "<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"" + subtype +
           "\"><SensorID>Planar</SensorID><Parameters>" + parameters + "</Parameters>" + cos + "</Sensor>";
}

inline std::string planarDocument(const std::string& sensor, const std::string& connections = "")
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors>" + sensor + "</Sensors>" + connections +
           "</TrackingData>";
}

// A frame holding copies of the picture (rows from the top, as the test
// generators draw them) as its tracking and rendering image.
struct PictureFrame {
    PictureFrame(const graphics::Image& img, double timestamp)
    {
        captured.timestamp = timestamp;
        frame.capturedImage = &captured;
        for (int i = 0; i < 2; ++i) {
            graphics::Image* copy = new graphics::Image(img.clone());
            copy->setOriginIsUpperLeft(true);
            if (i == 0)
                frame.setTrackingImage(copy);
            else
                frame.setRenderingImage(copy);
        }
    }
    ~PictureFrame()
    {
        frame.release();
        frame.capturedImage = nullptr;
    }
    Frame frame;
    ImageStruct captured;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
