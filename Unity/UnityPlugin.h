#ifndef TRELVO_UNITY_UNITYPLUGIN_H
#define TRELVO_UNITY_UNITYPLUGIN_H

// The Unity plug-in's one SDK instance, its callbacks and sensors component,
// and the camera-texture bookkeeping shared by the exports and the render
// event.

#include "Common/System/Mutex.h"

#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <atomic>

namespace trelvo {
namespace unity {

class TrelvoSDKCallback;
class VisualSearchCallback;

struct PluginState {
    common::Mutex mutex{true};  // taken before the event queue's mutex
    ITrelvoSDKAndroid* instance = nullptr;
    TrelvoSDKCallback* sdkCallback = nullptr;
    VisualSearchCallback* visualSearchCallback = nullptr;
    ISensorsComponent* sensors = nullptr;
    stlcompat::String cameraParameters;
    stlcompat::String sharedResult;
    stlcompat::String version;

    // Read by the render thread without the mutex.
    std::atomic<int> imageWidth{0};
    std::atomic<int> imageHeight{0};
    std::atomic<unsigned int> textureSize{0};
    std::atomic<int> offsetX{0};
    std::atomic<int> offsetY{0};
    std::atomic<bool> textureUpdate{false};
    std::atomic<bool> seeThrough{false};
};

PluginState& plugin();

// The instance as ITrelvoSDK (null without one).
ITrelvoSDK* sdk();

// Next power of two of the larger side (0 for 0).
unsigned int requiredTextureSize(int width, int height);
void recordImageSize(int width, int height);
void clearImageSize();

// Takes over an SDK made for the plug-in: registers new callbacks and the
// sensors component (may be null) and clears the sizes and the queue. The
// mutex must be held; any previous instance must be gone.
void adoptInstance(ITrelvoSDKAndroid* instance, ISensorsComponent* sensors);

}  // namespace unity
}  // namespace trelvo

#endif
