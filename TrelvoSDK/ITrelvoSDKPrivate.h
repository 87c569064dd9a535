#ifndef TRELVO_SDK_ITRELVOSDKPRIVATE_H
#define TRELVO_SDK_ITRELVOSDKPRIVATE_H

// The facade's internal interface: what the renderer, the scripting layer and
// the platform layers reach of the SDK besides its public operations.

#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <cstdint>
#include <map>

namespace trelvo {

class ITrelvoSDKCallback;

namespace tracking {
class TrackingManager;
}

class ITrelvoSDKPrivate {
public:
    virtual ~ITrelvoSDKPrivate() {}

    // Calls render until a tracked frame delivered results (true) or the
    // time-out in milliseconds passed (false).
    virtual bool waitForTrackingResults(unsigned int timeoutMs) = 0;
    // The tracking manager's numeric sensor type, 0 without a sensor.
    virtual int getTrackingSensorType() = 0;
    // Applies the default 320 x 240 camera to every camera type.
    virtual bool resetCameraParameters() = 0;
    virtual tracking::TrackingManager* getTrackingManager() = 0;
    // The device readings of the last camera frame drawn.
    virtual SensorValues getLastSensorValues() = 0;
    // A tracking configuration was loaded successfully.
    virtual bool isTrackingConfigurationLoaded() = 0;
    // A copy of the values of the last tracked frame.
    virtual std::map<int32_t, TrackingValues> getCurrentTrackingValues() = 0;
    // The frame loop has moved past its first step (ready pending or signalled).
    virtual bool isReady() = 0;
};

}  // namespace trelvo

#endif
