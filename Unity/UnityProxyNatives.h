#ifndef TRELVO_UNITY_UNITYPROXYNATIVES_H
#define TRELVO_UNITY_UNITYPROXYNATIVES_H

// The native method of the Java class com.trelvo.unity.UnityProxy: the
// address of the plug-in's SDK instance, 0 while there is none.

#include <jni.h>

extern "C" JNIEXPORT jlong JNICALL Java_com_trelvo_unity_UnityProxy_getTrelvoSDKUnity(JNIEnv* env, jclass cls);

#endif
