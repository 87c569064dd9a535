/*
 * Declares the entry points that connect Java native methods to C++ objects held by address.
 * Values called peer or vector are handles returned earlier by a matching create or new method,
 * and 0 stands for no object.
 */
#ifndef TRELVO_ANDROID_BINDINGNATIVES_H
#define TRELVO_ANDROID_BINDINGNATIVES_H

// Native methods of the Java-side classes (com.trelvo.sdk and
// com.trelvo.tools), found by the VM through their exported names.

#include <jni.h>

extern "C" {

// The VM builds the symbol from package, class and method name, so renaming any of them on one
// side breaks the link. A jobject second parameter belongs to an instance method, jclass to a
// static one.
JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_ImageCaptureComponentAndroid_nativeCreate(JNIEnv* env, jobject self);
JNIEXPORT jboolean JNICALL Java_com_trelvo_sdk_ImageCaptureComponentAndroid_nativeDeliverFrame(
    JNIEnv* env, jclass, jlong peer, jbyteArray pixels, jint width, jint height, jint format, jdouble timestamp);

JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_CameraVector_nativeNew(JNIEnv* env, jclass);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_CameraVector_nativeDelete(JNIEnv* env, jclass, jlong vector);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_CameraVector_nativeAdd(JNIEnv* env, jclass, jlong vector, jint index,
                                                                   jstring name, jint width, jint height, jint facing,
                                                                   jdouble fpsMin, jdouble fpsMax);
JNIEXPORT jint JNICALL Java_com_trelvo_sdk_CameraVector_nativeSize(JNIEnv* env, jclass, jlong vector);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_CameraVector_nativeClear(JNIEnv* env, jclass, jlong vector);

JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_FaceDetectorAndroid_nativeCreate(JNIEnv* env, jobject self);

JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_SensorsComponentAndroid_nativeCreate(JNIEnv* env, jclass);

JNIEXPORT jstring JNICALL Java_com_trelvo_tools_SystemInfo_getDeviceABI(JNIEnv* env, jclass);
}

#endif
