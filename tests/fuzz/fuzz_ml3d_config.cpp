// Feeds arbitrary XML text as the Sensor element of the 3D feature-map
// sensor (ML3D); its maps are read from a folder holding one small map, then
// the sensor runs two frames, answers commands and reconfigures.

#include "Common/Camera/MobileCamera.h"
#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A folder with map0.f3b (40 features) that configurations may name.
std::string mapFolder()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array. If it fails,
    // /tmp is returned and no map is written.
    char folder[] = "/tmp/trelvo-fuzz-ml3d-XXXXXX";
    if (!mkdtemp(folder))
        return "/tmp";
    trelvo::tracking::UniqueFeatureContainer<trelvo::tracking::Feature3D> map(3, 40);
    for (int i = 0; i < 40; ++i) {
        // Features lie on a grid seven wide with a spacing of 10, on three depth levels. Feature
        // 17 lands at x = 30, y = 20, z = 2.
        auto f = map.add();
        f->second.x = static_cast<float>(i % 7) * 10.0f;
        f->second.y = static_cast<float>(i / 7) * 10.0f;
        f->second.z = static_cast<float>(i % 3);
        // Fills 36 descriptor bytes from the feature and byte index, so neighbouring features
        // differ. For i = 9 and b = 1 the sum 286 is stored as 30.
        for (int b = 0; b < 36; ++b)
            f->second.descriptor->data()[b] = static_cast<uint8_t>(i * 31 + b * 7);
    }
    const std::string path = std::string(folder) + "/map0.f3b";
    trelvo::tracking::saveFeatureMap3D(map, trelvo::createSimpleFileWriter(trelvo::Path::fromUTF8(path.c_str())));
    return folder;
}

// Runs one generated 96x80 grey frame with the given timestamp through the sensor. No rendering
// image is set here.
void runFrame(trelvo::tracking::ISensor& sensor, double timestamp)
{
    trelvo::graphics::Image* image = new trelvo::graphics::Image(96, 80, trelvo::common::ECF_GRAY8);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 96; ++x)
            image->getData()[y * image->getStride() + x] = static_cast<unsigned char>((x * 7 + y * 13 + x * y) & 255);
    trelvo::ImageStruct captured;
    captured.timestamp = timestamp;
    trelvo::Frame frame;
    // Points at a local object, which is why the pointer is cleared again once the frame has been
    // released.
    frame.capturedImage = &captured;
    frame.setTrackingImage(image);
    sensor.processFrame(&frame);
    frame.release();
    frame.capturedImage = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    // The folder and its map are made on the first input and shared by all later ones in the
    // process.
    static const std::string folder = mapFolder();
    (void)quiet;
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    if (!xml->loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), true))
        return 0;
    const std::string path = "/TrackingData/Sensors/Sensor[1]";
    // Passed as the base path of both configuration readings, so a configuration can name map0.f3b
    // without knowing the random folder name.
    const trelvo::Path base = trelvo::Path::fromUTF8(folder.c_str());
    trelvo::tracking::NaturalFeature3DSensor sensor;
    // The camera, frames and commands apply only to an accepted configuration. The order matters:
    // two frames come before the commands, so these meet a sensor that has already processed
    // images.
    if (sensor.readConfiguration(*xml, path, base)) {
        sensor.setCamera(trelvo::MobileCamera(90.0f, 90.0f, 48.0f, 40.0f, 96, 80));
        runFrame(sensor, 1.0);
        runFrame(sensor, 2.0);
        sensor.sensorCommand("getNewMapFeatures", "");
        sensor.sensorCommand("unloadCOS", "1");
        // A further frame after unloadCOS shows the sensor an image once that command has been
        // handled, with the timestamp still rising.
        runFrame(sensor, 3.0);
    }
    // Configures the same sensor object a second time, on top of whatever the first reading, the
    // frames and the commands left in it.
    sensor.readConfiguration(*xml, path, base);
    return 0;
}
