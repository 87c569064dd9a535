#ifndef TRELVO_ANDROID_JAVAPEERS_H
#define TRELVO_ANDROID_JAVAPEERS_H

// Native peers of the Java binding's classes that implement native
// interfaces: each forwards its virtual calls up to its Java object, which it
// holds by a global reference for as long as the peer lives (the SDK owns
// and deletes the peer; the Java object cannot be collected before).

#include <jni.h>

#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"
#include "Tracking/Face/IFaceDetector.h"

#include <mutex>
#include <vector>

namespace trelvo {
namespace android {

class JavaCaptureComponent : public capture::ImageCaptureComponentBase {
public:
    JavaCaptureComponent(JNIEnv* env, jobject javaObject);
    ~JavaCaptureComponent() override;

    bool initialize(const Camera& camera) override;
    bool start() override;
    bool stop() override;

    // Copies one camera frame into the next free slot; false when every slot
    // is in use or the frame is malformed.
    bool deliverFrame(const unsigned char* pixels, size_t bytes, int width, int height, common::ECOLOR_FORMAT format,
                      double timestamp);

private:
    bool callJava(const char* method, const char* signature, ...);

    jobject m_javaObject;
    std::vector<unsigned char> m_pixels[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    ImageStruct m_images[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
};

class JavaFaceDetector : public tracking::face::IFaceDetector {
public:
    JavaFaceDetector(JNIEnv* env, jobject javaObject);
    ~JavaFaceDetector() override;

    // Hands the frame's grey picture (top row first) to the Java detector,
    // which answers x, y, width, height per face, normalised to the image.
    void detect(Frame* frame, std::vector<Face>& faces) override;

private:
    jobject m_javaObject;
};

}  // namespace android
}  // namespace trelvo

#endif
