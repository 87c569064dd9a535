// The plug-in's SDK instance: creation for the Unity player's activity,
// deletion, and the exports that need no instance.

#include "Unity/UnityPlugin.h"

#include "Android/AndroidJNI.h"
#include "Common/System/Logging.h"
#include "Unity/UnityCallbacks.h"
#include "Unity/UnityEventQueue.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityMovieHandles.h"
#include "Unity/UnityProxyNatives.h"

#include <google/protobuf/stubs/common.h>

#include <mutex>

namespace trelvo {
namespace unity {

PluginState& plugin()
{
    // C++ runs this initialisation once even if several threads make the first call together.
    static PluginState* state = new PluginState();  // never destroyed: exports may run at unload
    return *state;
}

// Takes no lock. Code that needs the instance to stay alive while using it must hold the plug-in
// mutex, as Guard in the SDK exports does.
ITrelvoSDK* sdk()
{
    ITrelvoSDKAndroid* instance = plugin().instance;
    return instance ? static_cast<ITrelvoSDK*>(instance) : nullptr;
}

void adoptInstance(ITrelvoSDKAndroid* instance, ISensorsComponent* sensors)
{
    PluginState& p = plugin();
    // createTrelvoSDKUnity already holds this mutex when it calls here, so the mutex has to be
    // recursive.
    std::lock_guard<common::Mutex> lock(p.mutex);
    // The sizes and events are cleared before the new callbacks are registered, so this cannot
    // drop anything that belongs to the new instance.
    clearImageSize();
    clearUnityCallbackEvents();
    p.instance = instance;
    // sdk() reads p.instance, so the assignment above must come first. The instance must not be
    // null, as the result is used unchecked.
    ITrelvoSDK* s = sdk();
    p.sdkCallback = new TrelvoSDKCallback();
    s->registerCallback(p.sdkCallback);
    p.visualSearchCallback = new VisualSearchCallback();
    s->registerVisualSearchCallback(p.visualSearchCallback);
    // From here the plug-in state owns the component, and deleteTrelvoSDKUnity deletes it together
    // with the callbacks.
    p.sensors = sensors;
    s->registerSensorsComponent(sensors);
}

namespace {

// With a Java exception pending, most JNI calls are not allowed, so each lookup that may throw is
// followed by this before other JNI work goes on.
void clearException(JNIEnv* env)
{
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

// UnityPlayer.currentActivity as a local reference, or null.
jobject unityActivity(JNIEnv* env)
{
    jclass player = env->FindClass("com/unity3d/player/UnityPlayer");
    if (!player) {
        clearException(env);
        return nullptr;
    }
    jobject activity = nullptr;
    jfieldID field = env->GetStaticFieldID(player, "currentActivity", "Landroid/app/Activity;");
    if (field)
        activity = env->GetStaticObjectField(player, field);
    // Covers a failed field lookup, which leaves an exception pending and activity null. The
    // caller owns the returned local reference and has to delete it.
    clearException(env);
    env->DeleteLocalRef(player);
    return activity;
}

// The native sensors component behind a new Java SensorsComponentAndroid.
ISensorsComponent* createSensorsComponent(JNIEnv* env, jobject activity)
{
    // The activity is null when UnityPlayer or its field was not found. The caller then goes on
    // without sensors.
    if (!env || !activity) {
        trelvo::logError("A valid Android activity is not passed or JNI environment failed to initalize");
        return nullptr;
    }
    jclass cls = env->FindClass(android::bindingClass("SensorsComponentAndroid"));
    if (!cls) {
        clearException(env);
        trelvo::logError("class SensorsComponentAndroid not found");
        return nullptr;
    }
    ISensorsComponent* result = nullptr;
    jmethodID create = env->GetStaticMethodID(cls, "createSensorsComponentAndroid",
                                              "(Landroid/app/Activity;)Lcom/trelvo/sdk/SensorsComponentAndroid;");
    if (!create) {
        clearException(env);
        trelvo::logError("method createSensorsComponentAndroid not found");
    } else {
        jobject component = env->CallStaticObjectMethod(cls, create, activity);
        // If the Java method threw, clearing the exception leaves component null, so a throw and a
        // null result take the same path below.
        clearException(env);
        if (!component) {
            trelvo::logError("call of createSensorsComponentAndroid failed");
        } else {
            jmethodID getCPtr = env->GetStaticMethodID(cls, "getCPtr", "(Lcom/trelvo/sdk/SensorsComponentAndroid;)J");
            if (!getCPtr) {
                clearException(env);
                trelvo::logError("method getCPtr(ISensorsComponent) not found");
            } else {
                // The Java object carries the address of its native component as a 64-bit long. It
                // is narrowed through intptr_t so that it also fits a 32-bit pointer, and 0 means
                // there is no component.
                jlong pointer = env->CallStaticLongMethod(cls, getCPtr, component);
                clearException(env);
                if (pointer == 0)
                    trelvo::logError("call of getCPtr(ISensorsComponent) failed");
                else
                    result = reinterpret_cast<ISensorsComponent*>(static_cast<intptr_t>(pointer));
            }
            env->DeleteLocalRef(component);
        }
    }
    env->DeleteLocalRef(cls);
    return result;
}

}  // namespace

}  // namespace unity
}  // namespace trelvo

using trelvo::unity::plugin;

// Returns 0 on success and 1 when no SDK instance could be made. The mutex is held from the
// deletion of an old instance to the adoption of the new one, so exports that take it never see a
// half-built state.
int createTrelvoSDKUnity()
{
    trelvo::unity::PluginState& p = plugin();
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    // deleteTrelvoSDKUnity locks the same recursive mutex again. The old instance has to be gone
    // before adoptInstance overwrites the pointers, which would otherwise leak the old objects.
    if (p.instance)
        deleteTrelvoSDKUnity();
    p.instance = nullptr;
    p.sdkCallback = nullptr;
    p.visualSearchCallback = nullptr;
    p.sensors = nullptr;
    trelvo::unity::clearImageSize();
    trelvo::unity::clearUnityCallbackEvents();
    // Stops the process with a fatal error if the linked protobuf library does not fit the headers
    // this was compiled with.
    GOOGLE_PROTOBUF_VERIFY_VERSION;

    trelvo::ITrelvoSDKAndroid* instance = nullptr;
    // env stays null without a Java VM. No instance is attempted then, and the function ends with
    // the error return below.
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (env) {
        jobject activity = trelvo::unity::unityActivity(env);
        instance = trelvo::CreateTrelvoSDKAndroid(activity);
        if (activity)
            env->DeleteLocalRef(activity);
    }
    if (!instance) {
        trelvo::logError("Error creating trelvo SDK instance");
        return 1;
    }
    // Looked up again because the first local reference has already been released.
    jobject activity = env ? trelvo::unity::unityActivity(env) : nullptr;
    // May be null after a logged failure. The SDK is still adopted and the function returns 0,
    // while the sensor exports do nothing.
    trelvo::ISensorsComponent* sensors = trelvo::unity::createSensorsComponent(env, activity);
    if (activity)
        env->DeleteLocalRef(activity);
    trelvo::unity::adoptInstance(instance, sensors);
    return 0;
}

void deleteTrelvoSDKUnity()
{
    trelvo::unity::PluginState& p = plugin();
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    trelvo::unity::clearUnityCallbackEvents();
    // Its movie geometries go with the instance.
    trelvo::unity::movieHandles().clear();
    // Clearing the handle list above waits for a movie action in progress, and later ones find no
    // handle, so none of them uses a geometry during this delete. The instance goes before the
    // callbacks and sensors because it was given raw pointers to them. Without an instance these
    // deletes act on null and do nothing.
    delete p.instance;
    p.instance = nullptr;
    delete p.sdkCallback;
    p.sdkCallback = nullptr;
    delete p.visualSearchCallback;
    p.visualSearchCallback = nullptr;
    delete p.sensors;
    p.sensors = nullptr;
    trelvo::unity::clearImageSize();
}

const char* getVersionNative()
{
    trelvo::unity::PluginState& p = plugin();
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    // Kept in the plug-in state so that the returned characters outlive the call. The next call
    // replaces them, so a caller that needs the text longer must copy it.
    p.version = trelvo::ITrelvoSDK::getVersion();
    return p.version.c_str();
}

// Only for buffers allocated with new unsigned char[]; memory from malloc or a string's c_str()
// must not come here. Null is accepted.
void freeReturnedMemory(void* buffer) { delete[] static_cast<unsigned char*>(buffer); }

extern "C" JNIEXPORT jlong JNICALL Java_com_trelvo_unity_UnityProxy_getTrelvoSDKUnity(JNIEnv*, jclass)
{
    // This is the ITrelvoSDKAndroid address, not the ITrelvoSDK one that sdk() returns, so the
    // receiver must turn it back into the same type. The step through intptr_t lets a 32-bit
    // pointer widen to jlong.
    return static_cast<jlong>(reinterpret_cast<intptr_t>(plugin().instance));
}
