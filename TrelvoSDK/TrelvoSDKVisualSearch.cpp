// Visual search.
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

// Stores the receiver under visualSearchMutex and then, in a separate scope, points the client at
// this object under trackingMutex. The two locks are never held together here, so this method sets
// no lock order between them.
void TrelvoSDKBase::registerVisualSearchCallback(IVisualSearchCallback* receiver)
{
    {
        Lock lock(visualSearchMutex);
        visualSearchCallback = receiver;
    }
    // The client only ever reports to the facade.
    Lock lock(trackingMutex);
    // Before the first search there is no client yet; startVisualSearch makes the same setCallback
    // call when it creates one, so registering early or late has the same effect.
    if (visualSearchClient)
        visualSearchClient->setCallback(this);
}

void TrelvoSDKBase::requestVisualSearch(const stlcompat::String& databaseID, bool returnFullTrackingConfig,
                                        const stlcompat::String& serverURL)
{
    // Channel -1 is what a search gets when the caller names none.
    startVisualSearch(databaseID, returnFullTrackingConfig, serverURL, -1);
}

// Creates the client on first use and reuses it afterwards, so each call overwrites the settings
// of the one before. The order is settings and request flag, then the movement sensor, then
// tracking.
void TrelvoSDKBase::startVisualSearch(const stlcompat::String& databaseID, bool requestImageResults,
                                      const stlcompat::String& serverURL, int channelID)
{
    {
        // One lock spans every setting and the flag, so code that takes trackingMutex sees the
        // flag together with the complete new settings, never a mix of two requests.
        Lock lock(trackingMutex);
        if (!visualSearchClient) {
            visualSearchClient = new VisualSearchClient();
            visualSearchClient->setCallback(this);
        }
        visualSearchClient->setServerURL(std::string(serverURL));
        visualSearchClient->setDatabaseName(std::string(databaseID));
        visualSearchClient->setReturnFullTrackingConfig(requestImageResults);
        visualSearchClient->setChannelId(channelID);
        visualSearchRequested = true;
    }
    {
        // The client holds requests back while the device moves.
        Lock lock(sensorsMutex);
        // Sensor types are bits in one mask. The running bits are passed along with the new one,
        // and the mask that start returns replaces the stored one. If the movement bit is already
        // set, start is not called again.
        if (sensorsComponent && !(runningSensors & ISensorsComponent::SENSOR_DEVICE_MOVEMENT))
            runningSensors = sensorsComponent->start(runningSensors | ISensorsComponent::SENSOR_DEVICE_MOVEMENT);
    }
    // Called after both scoped locks above have been released.
    resumeTracking();
}

int TrelvoSDKBase::getVisualSearchState()
{
    Lock lock(trackingMutex);
    // Without a client the answer is 0, so polling before the first search is allowed and does not
    // create one.
    return visualSearchClient ? static_cast<int>(visualSearchClient->getState()) : 0;
}

}  // namespace trelvo
