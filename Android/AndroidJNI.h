#ifndef TRELVO_ANDROID_ANDROIDJNI_H
#define TRELVO_ANDROID_ANDROIDJNI_H

// The Java VM the library was loaded into, the calling thread's JNI
// environment and the application's activity, shared by every part of the
// Android layer that calls Java.

#include <jni.h>

namespace trelvo {
namespace android {

// Java class names (slashes) and their dotted forms for messages.
extern const char* const kToolsSystemInfoClass;
extern const char* const kToolsSystemInfoName;
extern const char* const kBindingPackage;

}  // namespace android
}  // namespace trelvo

// Set by JNI_OnLoad; null until then.
extern JavaVM* g_javaVM;
// A global reference to the activity; null when none is held.
extern jobject g_androidActivity;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

// The calling thread's environment, null (with an error line) when no VM is
// stored or the thread is not attached. Never attaches a thread.
JNIEnv* getJNIEnv();

namespace trelvo {
namespace android {

// Stores a new global reference to the activity in g_androidActivity,
// releasing the one it replaces; false (nothing stored) for a null result.
bool storeActivity(JNIEnv* env, jobject activity);
// Holders of the stored activity (the SDK objects, the POI manager): the
// reference is released when the last holder lets go.
void holdActivity();
void releaseActivity(JNIEnv* env);
int activityHolders();

// A binding class name with the binding package in front ("com/trelvo/sdk/X").
const char* bindingClass(const char* simpleName);

}  // namespace android
}  // namespace trelvo

#endif
