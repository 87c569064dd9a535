#include "Android/JavaPeers.h"

#include "Android/AndroidJNI.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"

#include <cstdarg>

namespace trelvo {
namespace android {

namespace {

void clearException(JNIEnv* env)
{
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

// Bytes a frame of that format and size takes; 0 for formats the camera
// bridge does not carry.
size_t frameBytes(common::ECOLOR_FORMAT format, int width, int height)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (format) {
    case common::ECF_GRAY8: return pixels;
    case common::ECF_NV21:
    case common::ECF_NV12:
    case common::ECF_YV12: return pixels + pixels / 2;
    case common::ECF_RGB8:
    case common::ECF_BGR8: return pixels * 3;
    case common::ECF_RGBA8:
    case common::ECF_BGRA8: return pixels * 4;
    default: return 0;
    }
}

}  // namespace

JavaCaptureComponent::JavaCaptureComponent(JNIEnv* env, jobject javaObject)
    : m_javaObject(env && javaObject ? env->NewGlobalRef(javaObject) : nullptr)
{
}

JavaCaptureComponent::~JavaCaptureComponent()
{
    for (int i = 0; i < getBuffersCount(); ++i)
        getFrameAt(i)->capturedImage = nullptr;
    if (!m_javaObject)
        return;
    if (JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr) {
        callJava("onNativeDeleted", "()Z");
        env->DeleteGlobalRef(m_javaObject);
    }
}

bool JavaCaptureComponent::callJava(const char* method, const char* signature, ...)
{
    JNIEnv* env = m_javaObject && g_javaVM ? getJNIEnv() : nullptr;
    if (!env)
        return false;
    jclass cls = env->GetObjectClass(m_javaObject);
    jmethodID id = cls ? env->GetMethodID(cls, method, signature) : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!id) {
        clearException(env);
        trelvo::logError("method %s not found", method);
        return false;
    }
    va_list args;
    va_start(args, signature);
    const jboolean result = env->CallBooleanMethodV(m_javaObject, id, args);
    va_end(args);
    clearException(env);
    return result != JNI_FALSE;
}

bool JavaCaptureComponent::initialize(const Camera& camera)
{
    ImageCaptureComponentBase::initialize(camera);
    resetBuffers();
    return callJava("onInitialize", "(IIII)Z", static_cast<jint>(camera.index), static_cast<jint>(camera.resolution.x),
                    static_cast<jint>(camera.resolution.y), static_cast<jint>(camera.facing));
}

bool JavaCaptureComponent::start() { return callJava("onStart", "()Z"); }

bool JavaCaptureComponent::stop() { return callJava("onStop", "()Z"); }

bool JavaCaptureComponent::deliverFrame(const unsigned char* pixels, size_t bytes, int width, int height,
                                        common::ECOLOR_FORMAT format, double timestamp)
{
    const size_t needed = width > 0 && height > 0 ? frameBytes(format, width, height) : 0;
    if (!pixels || needed == 0 || bytes < needed)
        return false;
    Frame* frame = nextWriteFrame();
    if (!frame)
        return false;
    const int slot = frame->index;
    m_pixels[slot].assign(pixels, pixels + needed);
    ImageStruct& image = m_images[slot];
    image = ImageStruct(m_pixels[slot].data(), width, height, format, true, timestamp, nullptr, 0);
    frame->capturedImage = &image;
    frame->setComponentImage(nullptr);
    m_camera.resolution = Vector2di(width, height);
    writeFinished(slot);
    return true;
}

JavaFaceDetector::JavaFaceDetector(JNIEnv* env, jobject javaObject)
    : m_javaObject(env && javaObject ? env->NewGlobalRef(javaObject) : nullptr)
{
}

JavaFaceDetector::~JavaFaceDetector()
{
    if (m_javaObject && g_javaVM)
        if (JNIEnv* env = getJNIEnv())
            env->DeleteGlobalRef(m_javaObject);
}

void JavaFaceDetector::detect(Frame* frame, std::vector<Face>& faces)
{
    graphics::Image* grey = frame ? frame->getGrayImage() : nullptr;
    if (!grey || !grey->getData() || grey->getColorFormat() != common::ECF_GRAY8 || grey->getWidth() <= 0 ||
        grey->getHeight() <= 0)
        return;
    JNIEnv* env = m_javaObject && g_javaVM ? getJNIEnv() : nullptr;
    if (!env)
        return;
    const int width = grey->getWidth();
    const int height = grey->getHeight();
    jbyteArray bytes = env->NewByteArray(width * height);
    if (!bytes) {
        clearException(env);
        return;
    }
    for (int row = 0; row < height; ++row) {
        const int source = grey->isOriginUpperLeft() ? row : height - 1 - row;
        env->SetByteArrayRegion(bytes, row * width, width,
                                reinterpret_cast<const jbyte*>(grey->getData() + source * grey->getStride()));
    }
    jclass cls = env->GetObjectClass(m_javaObject);
    jmethodID method = cls ? env->GetMethodID(cls, "detectFaces", "([BII)[F") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    jfloatArray boxes = method ? static_cast<jfloatArray>(env->CallObjectMethod(m_javaObject, method, bytes, width,
                                                                                height))
                               : nullptr;
    clearException(env);
    env->DeleteLocalRef(bytes);
    if (!boxes)
        return;
    const jsize count = env->GetArrayLength(boxes) / 4;
    std::vector<jfloat> values(static_cast<size_t>(count) * 4);
    if (count > 0)
        env->GetFloatArrayRegion(boxes, 0, count * 4, values.data());
    env->DeleteLocalRef(boxes);
    for (jsize i = 0; i < count; ++i) {
        Face face;
        face.bounds = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
        face.hasBounds = true;
        faces.push_back(face);
    }
}

}  // namespace android
}  // namespace trelvo
