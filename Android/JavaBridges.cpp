#include "Android/JavaBridges.h"

#include "Android/AndroidJNI.h"
#include "Common/System/Logging.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentDummy.h"

#include <string>

namespace trelvo {
namespace android {

namespace {

void clearException(JNIEnv* env)
{
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

}  // namespace

capture::IImageCaptureComponent* createImageCaptureComponent(bool dummy, int)
{
    if (dummy)
        return new capture::ImageCaptureComponentDummy();
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (!env || !g_androidActivity) {
        trelvo::logError("A valid Android activity is not passed or JNI environment failed to initalize");
        return nullptr;
    }
    jclass cls = env->FindClass(bindingClass("ImageCaptureComponentAndroid"));
    if (!cls) {
        clearException(env);
        trelvo::logError("class ImageCaptureComponentAndroid not found");
        return nullptr;
    }
    const std::string createSignature =
        std::string("(Landroid/app/Activity;)L") + bindingClass("ImageCaptureComponentAndroid") + ";";
    auto fail = [&](const char* message) -> capture::IImageCaptureComponent* {
        clearException(env);
        trelvo::logError("%s", message);
        env->DeleteLocalRef(cls);
        return nullptr;
    };
    jmethodID create = env->GetStaticMethodID(cls, "createImageCaptureComponentAndroid", createSignature.c_str());
    if (!create)
        return fail("method createImageCaptureComponentAndroid not found");
    jobject component = env->CallStaticObjectMethod(cls, create, g_androidActivity);
    if (!component)
        return fail("call of createImageCaptureComponentAndroid failed");
    const std::string cptrSignature = std::string("(L") + bindingClass("IImageCaptureComponent") + ";)J";
    jmethodID getCPtr = env->GetStaticMethodID(cls, "getCPtr", cptrSignature.c_str());
    if (!getCPtr)
        return fail("method getCPtr(IImageCaptureComponent) not found");
    const jlong pointer = env->CallStaticLongMethod(cls, getCPtr, component);
    clearException(env);
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(component);
    if (pointer == 0) {
        trelvo::logError("call of getCPtr(IImageCaptureComponent) failed");
        return nullptr;
    }
    // The peer holds its Java object by a global reference until the SDK deletes it.
    return reinterpret_cast<capture::IImageCaptureComponent*>(static_cast<intptr_t>(pointer));
}

stlcompat::Vector<Camera> enumerateCameras()
{
    stlcompat::Vector<Camera> cameras;
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (!env || !g_androidActivity) {
        trelvo::logError(
            "A valid Android activity is not passed or JNI environment failed to initalize, cannot get list of cameras");
        return cameras;
    }
    jclass cls = env->FindClass(bindingClass("ImageCaptureComponentAndroid"));
    if (!cls) {
        clearException(env);
        trelvo::logError("class ImageCaptureComponentAndroid not found, cannot get list of cameras");
        return cameras;
    }
    const std::string listSignature = std::string("(Landroid/content/Context;)L") + bindingClass("CameraVector") + ";";
    jmethodID list = env->GetStaticMethodID(cls, "listCameras", listSignature.c_str());
    if (!list) {
        clearException(env);
        env->DeleteLocalRef(cls);
        trelvo::logError("method listCameras not found, cannot get list of cameras");
        return cameras;
    }
    jobject vector = env->CallStaticObjectMethod(cls, list, g_androidActivity);
    clearException(env);
    env->DeleteLocalRef(cls);
    if (!vector) {
        trelvo::logError("call of listCameras failed, cannot get list of cameras");
        return cameras;
    }
    jclass vectorClass = env->FindClass(bindingClass("CameraVector"));
    if (!vectorClass) {
        clearException(env);
        env->DeleteLocalRef(vector);
        trelvo::logError("class CameraVector not found, cannot get list of cameras");
        return cameras;
    }
    const std::string cptrSignature = std::string("(L") + bindingClass("CameraVector") + ";)J";
    jmethodID getCPtr = env->GetStaticMethodID(vectorClass, "getCPtr", cptrSignature.c_str());
    if (!getCPtr) {
        clearException(env);
        env->DeleteLocalRef(vectorClass);
        env->DeleteLocalRef(vector);
        trelvo::logError("method getCPtr(CameraVector) not found, cannot get list of cameras");
        return cameras;
    }
    const jlong pointer = env->CallStaticLongMethod(vectorClass, getCPtr, vector);
    clearException(env);
    env->DeleteLocalRef(vectorClass);
    if (pointer == 0) {
        env->DeleteLocalRef(vector);
        trelvo::logError("call of getCPtr(CameraVector) failed, cannot get list of cameras");
        return cameras;
    }
    // Copied while the local reference keeps the Java vector alive.
    cameras = *reinterpret_cast<const stlcompat::Vector<Camera>*>(static_cast<intptr_t>(pointer));
    env->DeleteLocalRef(vector);
    return cameras;
}

}  // namespace android
}  // namespace trelvo

trelvo::tracking::face::IFaceDetector* createFaceDetectorAndroid()
{
    using trelvo::android::bindingClass;
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (!env) {
        trelvo::logError("JNI environment failed to initalize");
        return nullptr;
    }
    jclass cls = env->FindClass(bindingClass("FaceDetectorAndroid"));
    if (!cls) {
        env->ExceptionClear();
        trelvo::logError("class FaceDetectorAndroid not found");
        return nullptr;
    }
    const std::string createSignature = std::string("()L") + bindingClass("FaceDetectorAndroid") + ";";
    jmethodID create = env->GetStaticMethodID(cls, "createFaceDetectorAndroid", createSignature.c_str());
    if (!create) {
        env->ExceptionClear();
        trelvo::logError("method createFaceDetectorAndroid not found");
        return nullptr;
    }
    jobject detector = env->CallStaticObjectMethod(cls, create);
    if (env->ExceptionCheck())
        env->ExceptionClear();
    if (!detector) {
        trelvo::logError("call of createFaceDetectorAndroid failed");
        return nullptr;
    }
    const std::string cptrSignature = std::string("(L") + bindingClass("IFaceDetector") + ";)J";
    jmethodID getCPtr = env->GetStaticMethodID(cls, "getCPtr", cptrSignature.c_str());
    if (!getCPtr) {
        env->ExceptionClear();
        trelvo::logError("method getCPtr(IFaceDetector) not found");
        return nullptr;
    }
    const jlong pointer = env->CallStaticLongMethod(cls, getCPtr, detector);
    if (env->ExceptionCheck())
        env->ExceptionClear();
    if (pointer == 0) {
        trelvo::logError("call of getCPtr(IFaceDetector) failed");
        return nullptr;
    }
    return reinterpret_cast<trelvo::tracking::face::IFaceDetector*>(static_cast<intptr_t>(pointer));
}
