#ifndef TRELVO_ANDROID_DORVINTERPRETERNATIVES_H
#define TRELVO_ANDROID_DORVINTERPRETERNATIVES_H

// Native methods of the binding's com.trelvo.sdk.DORVInterpreterAndroid. The
// native object behind a Java interpreter calls the Java object back for the
// operations the Java subclass supplies (pages, script texts, media, links).

#include <jni.h>

extern "C" {

JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeNew(JNIEnv* env, jobject self);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeDelete(JNIEnv* env, jclass, jlong peer);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeInitialize(JNIEnv* env, jclass, jlong peer,
                                                                                  jlong sdk, jlong gestureHandler);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeUpdate(JNIEnv* env, jclass, jlong peer);
JNIEXPORT jboolean JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeLoadDORVFile(JNIEnv* env, jclass,
                                                                                        jlong peer, jstring file);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeLoadFinished(JNIEnv* env, jclass, jlong peer);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeOnDetailViewClosed(JNIEnv* env, jclass,
                                                                                          jlong peer);
JNIEXPORT jboolean JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeProcessURL(JNIEnv* env, jclass,
                                                                                      jlong peer, jstring text);
JNIEXPORT jstring JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeGetBasePath(JNIEnv* env, jclass,
                                                                                      jlong peer);
JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeCallMediaEvent(JNIEnv* env, jclass,
                                                                                      jlong peer, jstring id,
                                                                                      jint kind);
}

#endif
