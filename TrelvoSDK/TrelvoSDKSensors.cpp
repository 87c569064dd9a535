// Callbacks and sensors.
#include "TrelvoSDK/TrelvoSDKBase.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/PathOrString.h>

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFiles.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentMemory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentSensorPlayback.h"
#include "World/VisualSearch/VisualSearchClient.h"

#include "Rendering/Renderer/IRenderer.h"
#include "Rendering/Renderer/NullRenderer.h"

#include "Tracking/Framework/SensorTypes.h"
#include "Tracking/Framework/TrackingManager.h"

#include "Common/Camera/CameraCalibration.h"
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/PoseMatrix.h"
#include "Common/Text/StringUtils.h"
#include "Common/System/Timer.h"

#include "engine/io/MemberLimits.h"
#include "engine/io/IFileList.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/path.h"
#include "engine/os.h"

#include <libxml/parser.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "TrelvoSDK/TrelvoSDKBaseHelpers.h"

namespace trelvo {

using namespace sdkbase;

// The receiver is stored as a plain pointer and is not owned. Null unregisters it, which is why
// callers test it before use. Once destruction has begun the call is ignored.
void TrelvoSDKBase::registerCallback(ITrelvoSDKCallback* receiver)
{
    if (state == STATE_DESTROYING)
        return;
    callback = receiver;
}

ITrelvoSDKCallback* TrelvoSDKBase::getRegisteredCallback()
{
    return callback;
}

// Swaps the sensor source: the old component is stopped, the pointer exchanged, and the required
// sensors started on the new one. Registering the same component again returns early, so running
// sensors are not interrupted.
void TrelvoSDKBase::registerSensorsComponent(ISensorsComponent* sensors)
{
    {
        Lock lock(sensorsMutex);
        if (sensors == sensorsComponent)
            return;
    }
    // Called outside the lock block, since pauseSensors takes sensorsMutex itself.
    pauseSensors();
    {
        Lock lock(sensorsMutex);
        sensorsComponent = sensors;
    }
    resumeSensors();
}

ISensorsComponent* TrelvoSDKBase::getRegisteredSensorsComponent()
{
    Lock lock(sensorsMutex);
    return sensorsComponent;
}

void TrelvoSDKBase::pauseSensors()
{
    Lock lock(sensorsMutex);
    if (!sensorsComponent)
        return;
    sensorsComponent->stop(runningSensors);
    // Cleared so that resumeSensors sees all required sensors as missing and starts them again.
    runningSensors = 0;
}

void TrelvoSDKBase::resumeSensors()
{
    const int required = trackingManager->getRequiredSensors();
    Lock lock(sensorsMutex);
    // Sensors are bits of a mask. With 7 required and 3 running, only 4 is started.
    const int needed = required & ~runningSensors;
    if (!sensorsComponent) {
        if (needed != 0)
            logError(0x301, "The loaded tracking configuration needs sensor input, but the sensor component is not "
                            "registered!");
        return;
    }
    const int started = sensorsComponent->start(needed);
    // Only the bits the component reports as started are added. If it returns 0 in the example
    // above, 4 is still missing and is named in the error.
    runningSensors |= started;
    if ((needed & ~runningSensors) != 0)
        logError(0x301, "Failed to start the following required sensors by the tracking configuration: %i",
                 needed & ~runningSensors);
}

int TrelvoSDKBase::getRunningSensors()
{
    Lock lock(sensorsMutex);
    return runningSensors;
}

}  // namespace trelvo
