/*
 * Implements the native methods through which the Java classes create and use C++ objects. An
 * object crosses to Java as a jlong holding its address and comes back with later calls, so the
 * pointer type used on both ways must match. Camera lists are created, filled, read and deleted
 * entirely through such handles; the component and detector methods hand out new objects as
 * interface pointers.
 */
#include "Android/BindingNatives.h"

#include "Android/JavaPeers.h"
#include "TrelvoSDK/Sensors/SensorsComponentDummy.h"

#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <cstdint>
#include <vector>

namespace {

typedef trelvo::stlcompat::Vector<trelvo::Camera> CameraList;

template <typename T>
T* fromHandle(jlong handle)
{
    // Going through intptr_t keeps the conversion valid where pointers are narrower than the
    // 64-bit jlong. Handle 0 becomes a null pointer.
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

template <typename T>
jlong toHandle(T* object)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(object));
}

}  // namespace

// The handle is the address of the component interface, which the SDK takes.
JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_ImageCaptureComponentAndroid_nativeCreate(JNIEnv* env, jobject self)
{
    trelvo::capture::IImageCaptureComponent* component = new trelvo::android::JavaCaptureComponent(env, self);
    return toHandle(component);
}

// Copies the Java array into native memory for the duration of the call and passes it to the
// component. A zero peer or a null array gives JNI_FALSE.
JNIEXPORT jboolean JNICALL Java_com_trelvo_sdk_ImageCaptureComponentAndroid_nativeDeliverFrame(
    JNIEnv* env, jclass, jlong peer, jbyteArray pixels, jint width, jint height, jint format, jdouble timestamp)
{
    // The handle must be read back as the interface type that nativeCreate stored. A base class
    // pointer can differ from the address of the whole object, so the step down to
    // JavaCaptureComponent is left to the static_cast below.
    auto* component = fromHandle<trelvo::capture::IImageCaptureComponent>(peer);
    if (!component || !pixels)
        return JNI_FALSE;
    const jsize length = env->GetArrayLength(pixels);
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    // The region call copies the bytes, so no array elements have to be released afterwards.
    if (length > 0)
        env->GetByteArrayRegion(pixels, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    auto* java = static_cast<trelvo::android::JavaCaptureComponent*>(component);
    return java->deliverFrame(bytes.data(), bytes.size(), width, height, static_cast<trelvo::common::ECOLOR_FORMAT>(format),
                              timestamp)
               ? JNI_TRUE
               : JNI_FALSE;
}

// The Java side owns the list and must pass the handle to nativeDelete once; after that the handle
// is dangling. Deleting handle 0 does nothing.
JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_CameraVector_nativeNew(JNIEnv*, jclass) { return toHandle(new CameraList()); }

JNIEXPORT void JNICALL Java_com_trelvo_sdk_CameraVector_nativeDelete(JNIEnv*, jclass, jlong vector)
{
    delete fromHandle<CameraList>(vector);
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_CameraVector_nativeAdd(JNIEnv* env, jclass, jlong vector, jint index,
                                                                   jstring name, jint width, jint height, jint facing,
                                                                   jdouble fpsMin, jdouble fpsMax)
{
    CameraList* list = fromHandle<CameraList>(vector);
    if (!list)
        return;
    trelvo::Camera camera;
    camera.index = index;
    if (name) {
        // A null result means the VM could not provide the characters; the camera is then added
        // without a name from Java. The characters are released only after friendlyName has been
        // built from them.
        if (const char* chars = env->GetStringUTFChars(name, nullptr)) {
            camera.friendlyName = trelvo::stlcompat::String(chars);
            env->ReleaseStringUTFChars(name, chars);
        }
    }
    camera.resolution = trelvo::Vector2di(width, height);
    camera.fps = trelvo::Vector2d(static_cast<float>(fpsMin), static_cast<float>(fpsMax));
    camera.facing = facing;
    list->push_back(camera);
}

JNIEXPORT jint JNICALL Java_com_trelvo_sdk_CameraVector_nativeSize(JNIEnv*, jclass, jlong vector)
{
    const CameraList* list = fromHandle<CameraList>(vector);
    return list ? static_cast<jint>(list->size()) : 0;
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_CameraVector_nativeClear(JNIEnv*, jclass, jlong vector)
{
    if (CameraList* list = fromHandle<CameraList>(vector))
        list->clear();
}

JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_FaceDetectorAndroid_nativeCreate(JNIEnv* env, jobject self)
{
    // The variable has the interface type on purpose: toHandle() stores exactly the address it is
    // given, and that must be the interface's.
    trelvo::tracking::face::IFaceDetector* detector = new trelvo::android::JavaFaceDetector(env, self);
    return toHandle(detector);
}

// The device's sensors are the Java side's; on this host the component has none.
JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_SensorsComponentAndroid_nativeCreate(JNIEnv*, jclass)
{
    trelvo::ISensorsComponent* sensors = new trelvo::SensorsComponentDummy();
    return toHandle(sensors);
}
