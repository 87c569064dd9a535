#ifndef TRELVO_ANDROID_ITRELVOSDKANDROID_H
#define TRELVO_ANDROID_ITRELVOSDKANDROID_H

// The Android platform interface and its factory (libtrelvosdk). The library
// is loaded into a Java process, whose VM it keeps from JNI_OnLoad; calls
// that reach Java must come from threads the VM knows.

#include <jni.h>

#include <trelvo/Config.h>
#include <trelvo/ITrelvoSDK.h>

namespace trelvo {

/// The SDK object of the Android platform. Delete it through either interface.
class TRELVO_API ITrelvoSDKAndroid : public virtual ITrelvoSDK {
public:
    ~ITrelvoSDKAndroid() override;
    /// After the application lost its GL context: call on the rendering
    /// thread with the new context current.
    virtual void reloadOpenGLResources() = 0;
};

/// A new SDK for the activity, owned by the caller, running with the null
/// renderer until initializeRenderer; null on failure (with an error line).
TRELVO_API ITrelvoSDKAndroid* CreateTrelvoSDKAndroid(jobject activity);

}  // namespace trelvo

#endif
