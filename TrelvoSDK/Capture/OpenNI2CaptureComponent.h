#ifndef TRELVO_CAPTURE_OPENNI2CAPTURECOMPONENT_H
#define TRELVO_CAPTURE_OPENNI2CAPTURECOMPONENT_H

// Depth-camera frames through OpenNI2: each ring frame carries the colour
// image as its captured image (ECF_RGB8) and the depth image, registered to
// the colour image, as the converted image (ECF_D16, 1).

#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"

#include "Common/System/Mutex.h"

#include <trelvo/STLCompat.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace capture {

// The OpenNI2 calls the component makes; the system one forwards to the
// library. Results are OpenNI2 status values (0 is success).
class IOpenNI2Api {
public:
    using Device = void*;
    using Stream = void*;
    using CallbackHandle = void*;
    typedef void (*NewFrameCallback)(Stream stream, void* cookie);

    static constexpr int SENSOR_COLOR = 2;
    static constexpr int SENSOR_DEPTH = 3;
    static constexpr int PIXEL_FORMAT_RGB888 = 200;
    static constexpr int PIXEL_FORMAT_DEPTH_1_MM = 100;
    static constexpr int STREAM_PROPERTY_VIDEO_MODE = 3;
    static constexpr int STREAM_PROPERTY_MIRRORING = 7;
    static constexpr int DEVICE_PROPERTY_IMAGE_REGISTRATION = 5;
    static constexpr int IMAGE_REGISTRATION_DEPTH_TO_COLOR = 1;
    static constexpr int API_VERSION = 2002;
    static constexpr int STATUS_OK = 0;
    static constexpr int STATUS_ERROR = 1;
    static constexpr int STATUS_TIME_OUT = 102;

    struct VideoMode {
        int pixelFormat;
        int width;
        int height;
        int fps;
    };

    // A frame read from a stream; give it back with frameRelease.
    struct FrameRef {
        const void* data = nullptr;
        int dataSize = 0;
        int width = 0;
        int height = 0;
        int stride = 0;
        void* opaque = nullptr;
    };

    virtual ~IOpenNI2Api() = default;
    virtual int initialize(int apiVersion) = 0;
    virtual void shutdown() = 0;
    virtual int getDeviceList(std::vector<std::string>& uris) = 0;
    // A null uri opens any device.
    virtual int deviceOpen(const char* uri, Device* device) = 0;
    virtual int deviceClose(Device device) = 0;
    virtual std::vector<VideoMode> getSensorVideoModes(Device device, int sensorType) = 0;
    virtual int deviceCreateStream(Device device, int sensorType, Stream* stream) = 0;
    virtual int deviceSetProperty(Device device, int propertyId, int value) = 0;
    virtual int deviceEnableDepthColorSync(Device device) = 0;
    virtual int streamSetVideoMode(Stream stream, const VideoMode& mode) = 0;
    virtual int streamSetProperty(Stream stream, int propertyId, int value) = 0;
    virtual int streamGetProperty(Stream stream, int propertyId, int* value) = 0;
    virtual int streamRegisterNewFrameCallback(Stream stream, NewFrameCallback callback, void* cookie,
                                               CallbackHandle* handle) = 0;
    virtual void streamUnregisterNewFrameCallback(Stream stream, CallbackHandle handle) = 0;
    virtual int streamStart(Stream stream) = 0;
    virtual void streamStop(Stream stream) = 0;
    virtual void streamDestroy(Stream stream) = 0;
    // Waits at most timeoutMs for the stream's next frame.
    virtual int streamReadFrame(Stream stream, int timeoutMs, FrameRef* frame) = 0;
    virtual void frameRelease(FrameRef& frame) = 0;
    virtual std::string getExtendedError() = 0;
};

// The library itself.
std::shared_ptr<IOpenNI2Api> getSystemOpenNI2Api();

class ImageCaptureComponentWin32OpenNI : public ImageCaptureComponentBase {
public:
    // How long a callback waits for each stream's frame.
    static constexpr int READ_TIMEOUT_MS = 500;

    ImageCaptureComponentWin32OpenNI();
    explicit ImageCaptureComponentWin32OpenNI(std::shared_ptr<IOpenNI2Api> api);
    ~ImageCaptureComponentWin32OpenNI() override;

    bool initialize(const Camera& camera) override;
    bool start() override;
    bool stop() override;

    // A new frame on either stream (OpenNI2's thread).
    void onNewFrame(IOpenNI2Api::Stream stream);

    static stlcompat::Vector<Camera> getDeviceList(IOpenNI2Api& api);
    static stlcompat::Vector<Camera> getDeviceList();

private:
    static void newFrameCallback(IOpenNI2Api::Stream stream, void* cookie);
    // Destroys the streams and closes the device (caller holds the stream mutex).
    void closeAll();
    void releaseCapturedImages();
    void waitForCallbacks();

    std::shared_ptr<IOpenNI2Api> m_api;
    IOpenNI2Api::CallbackHandle m_colorCallback;
    IOpenNI2Api::CallbackHandle m_depthCallback;
    IOpenNI2Api::Device m_device;
    IOpenNI2Api::Stream m_colorStream;
    IOpenNI2Api::Stream m_depthStream;
    int32_t m_requestedWidth;
    int32_t m_requestedHeight;
    bool m_mirror;
    common::Mutex m_streamMutex;
    std::atomic<bool> m_streaming;
    // Callbacks running in onNewFrame; stop waits until they have left.
    std::atomic<int> m_callbacksInside;
};

}  // namespace capture
}  // namespace trelvo

#endif
