// Feeds arbitrary configuration XML text to the tracking manager's load and,
// when it loads, runs one frame and a command through it.

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Tracking/Framework/TrackingManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    trelvo::tracking::TrackingManager manager;
    if (manager.setTrackingConfiguration(trelvo::PathOrString(trelvo::stlcompat::String(text)))) {
        trelvo::ImageStruct captured;
        captured.timestamp = 1.0;
        trelvo::Frame frame;
        frame.capturedImage = &captured;
        manager.processFrame(&frame);
        frame.capturedImage = nullptr;
        manager.sensorCommand("getTransformationWorld", "");
        trelvo::math::FMatrix relation(4, 4);
        manager.getCosRelation(1, 2, relation);
    }
    return 0;
}
