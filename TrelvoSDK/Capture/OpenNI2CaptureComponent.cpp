#include "TrelvoSDK/Capture/OpenNI2CaptureComponent.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include <OniCAPI.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace trelvo {
namespace capture {

namespace {

class SystemOpenNI2Api : public IOpenNI2Api {
public:
    int initialize(int apiVersion) override { return oniInitialize(apiVersion); }
    void shutdown() override { oniShutdown(); }

    int getDeviceList(std::vector<std::string>& uris) override
    {
        uris.clear();
        OniDeviceInfo* devices = nullptr;
        int count = 0;
        OniStatus rc = oniGetDeviceList(&devices, &count);
        if (rc != ONI_STATUS_OK)
            return rc;
        for (int i = 0; i < count && devices; ++i)
            uris.emplace_back(devices[i].uri, strnlen(devices[i].uri, sizeof(devices[i].uri)));
        oniReleaseDeviceList(devices);
        return ONI_STATUS_OK;
    }

    int deviceOpen(const char* uri, Device* device) override
    {
        OniDeviceHandle h = nullptr;
        OniStatus rc = oniDeviceOpen(uri, &h);
        *device = h;
        return rc;
    }

    int deviceClose(Device device) override { return oniDeviceClose(static_cast<OniDeviceHandle>(device)); }

    std::vector<VideoMode> getSensorVideoModes(Device device, int sensorType) override
    {
        std::vector<VideoMode> modes;
        const OniSensorInfo* info =
            oniDeviceGetSensorInfo(static_cast<OniDeviceHandle>(device), static_cast<OniSensorType>(sensorType));
        if (!info || !info->pSupportedVideoModes)
            return modes;
        for (int i = 0; i < info->numSupportedVideoModes; ++i) {
            const OniVideoMode& m = info->pSupportedVideoModes[i];
            modes.push_back({static_cast<int>(m.pixelFormat), m.resolutionX, m.resolutionY, m.fps});
        }
        return modes;
    }

    int deviceCreateStream(Device device, int sensorType, Stream* stream) override
    {
        OniStreamHandle h = nullptr;
        OniStatus rc =
            oniDeviceCreateStream(static_cast<OniDeviceHandle>(device), static_cast<OniSensorType>(sensorType), &h);
        *stream = h;
        return rc;
    }

    int deviceSetProperty(Device device, int propertyId, int value) override
    {
        return oniDeviceSetProperty(static_cast<OniDeviceHandle>(device), propertyId, &value, sizeof(value));
    }

    int deviceEnableDepthColorSync(Device device) override
    {
        return oniDeviceEnableDepthColorSync(static_cast<OniDeviceHandle>(device));
    }

    int streamSetVideoMode(Stream stream, const VideoMode& mode) override
    {
        OniVideoMode m;
        m.pixelFormat = static_cast<OniPixelFormat>(mode.pixelFormat);
        m.resolutionX = mode.width;
        m.resolutionY = mode.height;
        m.fps = mode.fps;
        return oniStreamSetProperty(static_cast<OniStreamHandle>(stream), STREAM_PROPERTY_VIDEO_MODE, &m, sizeof(m));
    }

    int streamSetProperty(Stream stream, int propertyId, int value) override
    {
        return oniStreamSetProperty(static_cast<OniStreamHandle>(stream), propertyId, &value, sizeof(value));
    }

    int streamGetProperty(Stream stream, int propertyId, int* value) override
    {
        int size = sizeof(*value);
        return oniStreamGetProperty(static_cast<OniStreamHandle>(stream), propertyId, value, &size);
    }

    int streamRegisterNewFrameCallback(Stream stream, NewFrameCallback callback, void* cookie,
                                       CallbackHandle* handle) override
    {
        OniCallbackHandle h = nullptr;
        OniStatus rc = oniStreamRegisterNewFrameCallback(static_cast<OniStreamHandle>(stream),
                                                         reinterpret_cast<OniNewFrameCallback>(callback), cookie, &h);
        *handle = h;
        return rc;
    }

    void streamUnregisterNewFrameCallback(Stream stream, CallbackHandle handle) override
    {
        oniStreamUnregisterNewFrameCallback(static_cast<OniStreamHandle>(stream),
                                            static_cast<OniCallbackHandle>(handle));
    }

    int streamStart(Stream stream) override { return oniStreamStart(static_cast<OniStreamHandle>(stream)); }
    void streamStop(Stream stream) override { oniStreamStop(static_cast<OniStreamHandle>(stream)); }
    void streamDestroy(Stream stream) override { oniStreamDestroy(static_cast<OniStreamHandle>(stream)); }

    int streamReadFrame(Stream stream, int timeoutMs, FrameRef* frame) override
    {
        OniStreamHandle h = static_cast<OniStreamHandle>(stream);
        int ready = -1;
        OniStatus rc = oniWaitForAnyStream(&h, 1, &ready, timeoutMs);
        if (rc != ONI_STATUS_OK)
            return rc;
        OniFrame* f = nullptr;
        rc = oniStreamReadFrame(h, &f);
        if (rc != ONI_STATUS_OK || !f)
            return rc != ONI_STATUS_OK ? rc : ONI_STATUS_ERROR;
        frame->data = f->data;
        frame->dataSize = f->dataSize;
        frame->width = f->width;
        frame->height = f->height;
        frame->stride = f->stride;
        frame->opaque = f;
        return ONI_STATUS_OK;
    }

    void frameRelease(FrameRef& frame) override
    {
        if (frame.opaque)
            oniFrameRelease(static_cast<OniFrame*>(frame.opaque));
        frame = FrameRef();
    }

    std::string getExtendedError() override
    {
        const char* text = oniGetExtendedError();
        return text ? text : "";
    }
};

// Copies rows of rowBytes from a frame into a packed buffer, never reading
// past the frame's data.
void copyRows(const IOpenNI2Api::FrameRef& f, size_t rowBytes, size_t rows, unsigned char* dst)
{
    if (!f.data || f.dataSize <= 0)
        return;
    const size_t available = static_cast<size_t>(f.dataSize);
    const size_t stride = f.stride > 0 ? static_cast<size_t>(f.stride) : rowBytes;
    const unsigned char* src = static_cast<const unsigned char*>(f.data);
    for (size_t y = 0; y < rows; ++y) {
        const size_t offset = y * stride;
        if (offset >= available)
            break;
        std::memcpy(dst + y * rowBytes, src + offset, std::min(rowBytes, available - offset));
    }
}

}  // namespace

std::shared_ptr<IOpenNI2Api> getSystemOpenNI2Api()
{
    static std::shared_ptr<IOpenNI2Api> api = std::make_shared<SystemOpenNI2Api>();
    return api;
}

ImageCaptureComponentWin32OpenNI::ImageCaptureComponentWin32OpenNI()
    : ImageCaptureComponentWin32OpenNI(getSystemOpenNI2Api())
{
}

ImageCaptureComponentWin32OpenNI::ImageCaptureComponentWin32OpenNI(std::shared_ptr<IOpenNI2Api> api)
    : m_api(std::move(api)),
      m_colorCallback(nullptr),
      m_depthCallback(nullptr),
      m_device(nullptr),
      m_colorStream(nullptr),
      m_depthStream(nullptr),
      m_requestedWidth(0),
      m_requestedHeight(0),
      m_mirror(false),
      m_streamMutex(false),
      m_streaming(false),
      m_callbacksInside(0)
{
}

ImageCaptureComponentWin32OpenNI::~ImageCaptureComponentWin32OpenNI()
{
    if (m_streaming.load())
        stop();
    {
        std::lock_guard<common::Mutex> lock(m_streamMutex);
        closeAll();
    }
    waitForCallbacks();
    releaseCapturedImages();
}

void ImageCaptureComponentWin32OpenNI::waitForCallbacks()
{
    // A callback that waited for the stream mutex finds the streams gone and
    // leaves at once.
    while (m_callbacksInside.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ImageCaptureComponentWin32OpenNI::releaseCapturedImages()
{
    for (int i = 0; i < getBuffersCount(); ++i) {
        Frame* f = getFrameAt(i);
        if (f && f->capturedImage && f->capturedImage != f->getComponentImage()) {
            f->capturedImage->release();
            delete f->capturedImage;
        }
        if (f)
            f->capturedImage = nullptr;
    }
}

void ImageCaptureComponentWin32OpenNI::closeAll()
{
    if (m_colorStream)
        m_api->streamDestroy(m_colorStream);
    if (m_depthStream)
        m_api->streamDestroy(m_depthStream);
    m_colorStream = nullptr;
    m_depthStream = nullptr;
    if (m_device)
        m_api->deviceClose(m_device);
    m_device = nullptr;
}

bool ImageCaptureComponentWin32OpenNI::initialize(const Camera& camera)
{
    if (!m_api)
        return false;
    if (m_streaming.load())
        stop();
    m_requestedWidth = camera.resolution.x;
    m_requestedHeight = camera.resolution.y;
    m_mirror = camera.flip == Camera::FLIP_HORIZONTAL;
    if (m_api->initialize(IOpenNI2Api::API_VERSION) != IOpenNI2Api::STATUS_OK)
        return false;

    std::lock_guard<common::Mutex> lock(m_streamMutex);
    closeAll();  // a second initialize opens everything again
    const std::string uri = camera.friendlyName.c_str() ? camera.friendlyName.c_str() : "";
    if (m_api->deviceOpen(uri.empty() ? nullptr : uri.c_str(), &m_device) != IOpenNI2Api::STATUS_OK || !m_device) {
        m_device = nullptr;
        return false;
    }
    if (m_api->deviceCreateStream(m_device, IOpenNI2Api::SENSOR_COLOR, &m_colorStream) != IOpenNI2Api::STATUS_OK ||
        !m_colorStream ||
        m_api->deviceCreateStream(m_device, IOpenNI2Api::SENSOR_DEPTH, &m_depthStream) != IOpenNI2Api::STATUS_OK ||
        !m_depthStream) {
        closeAll();
        return false;
    }

    auto selectMode = [&](int sensor, int pixelFormat, IOpenNI2Api::Stream stream) {
        int result = IOpenNI2Api::STATUS_ERROR;  // no matching mode: not supported
        for (const IOpenNI2Api::VideoMode& m : m_api->getSensorVideoModes(m_device, sensor))
            if (m.width == m_requestedWidth && m.height == m_requestedHeight && m.pixelFormat == pixelFormat)
                result = m_api->streamSetVideoMode(stream, m);
        return result == IOpenNI2Api::STATUS_OK;
    };
    const bool colorOk = selectMode(IOpenNI2Api::SENSOR_COLOR, IOpenNI2Api::PIXEL_FORMAT_RGB888, m_colorStream);
    const bool depthOk = selectMode(IOpenNI2Api::SENSOR_DEPTH, IOpenNI2Api::PIXEL_FORMAT_DEPTH_1_MM, m_depthStream);
    if (!colorOk || !depthOk) {
        const std::string text = m_api->getExtendedError();
        logError("ERROR: %s\n", text.c_str());
        closeAll();
        return false;
    }
    return ImageCaptureComponentBase::initialize(camera);
}

void ImageCaptureComponentWin32OpenNI::newFrameCallback(IOpenNI2Api::Stream stream, void* cookie)
{
    static_cast<ImageCaptureComponentWin32OpenNI*>(cookie)->onNewFrame(stream);
}

bool ImageCaptureComponentWin32OpenNI::start()
{
    if (!m_api || !m_colorStream || !m_depthStream || !m_device)
        return false;  // not initialised
    if (m_streaming.load())
        return true;
    m_streaming = true;
    m_api->streamRegisterNewFrameCallback(m_colorStream, &newFrameCallback, this, &m_colorCallback);
    m_api->streamRegisterNewFrameCallback(m_depthStream, &newFrameCallback, this, &m_depthCallback);
    bool ok = m_api->streamStart(m_colorStream) == IOpenNI2Api::STATUS_OK;
    m_api->streamSetProperty(m_colorStream, IOpenNI2Api::STREAM_PROPERTY_MIRRORING, m_mirror ? 1 : 0);
    ok = (m_api->streamStart(m_depthStream) == IOpenNI2Api::STATUS_OK) && ok;
    m_api->streamSetProperty(m_depthStream, IOpenNI2Api::STREAM_PROPERTY_MIRRORING, m_mirror ? 1 : 0);
    ok = (m_api->deviceSetProperty(m_device, IOpenNI2Api::DEVICE_PROPERTY_IMAGE_REGISTRATION,
                                   IOpenNI2Api::IMAGE_REGISTRATION_DEPTH_TO_COLOR) == IOpenNI2Api::STATUS_OK) &&
         ok;
    m_api->deviceEnableDepthColorSync(m_device);
    if (!ok) {
        const std::string text = m_api->getExtendedError();
        std::fputs(text.c_str(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return false;
    }
    return true;
}

bool ImageCaptureComponentWin32OpenNI::stop()
{
    if (!m_api)
        return true;
    // Callbacks are detached before the stream mutex is taken: a callback
    // waiting for that mutex must be able to finish while OpenNI2 removes it.
    m_streaming = false;
    if (m_colorStream && m_colorCallback)
        m_api->streamUnregisterNewFrameCallback(m_colorStream, m_colorCallback);
    if (m_depthStream && m_depthCallback)
        m_api->streamUnregisterNewFrameCallback(m_depthStream, m_depthCallback);
    m_colorCallback = nullptr;
    m_depthCallback = nullptr;
    {
        std::lock_guard<common::Mutex> lock(m_streamMutex);
        const bool wasOpen = m_device != nullptr;
        if (m_colorStream)
            m_api->streamStop(m_colorStream);
        if (m_depthStream)
            m_api->streamStop(m_depthStream);
        closeAll();
        if (wasOpen)
            m_api->shutdown();
    }
    waitForCallbacks();
    return true;
}

void ImageCaptureComponentWin32OpenNI::onNewFrame(IOpenNI2Api::Stream)
{
    struct Inside {
        std::atomic<int>& count;
        explicit Inside(std::atomic<int>& c) : count(c) { ++count; }
        ~Inside() { --count; }
    } inside(m_callbacksInside);
    if (!m_streaming.load())
        return;
    Frame* frame = nextWriteFrame();
    std::lock_guard<common::Mutex> lock(m_streamMutex);
    IOpenNI2Api::FrameRef color;
    IOpenNI2Api::FrameRef depth;
    bool read = false;
    if (m_streaming.load() && m_colorStream && m_depthStream) {
        read = m_api->streamReadFrame(m_colorStream, READ_TIMEOUT_MS, &color) == IOpenNI2Api::STATUS_OK;
        read = m_api->streamReadFrame(m_depthStream, READ_TIMEOUT_MS, &depth) == IOpenNI2Api::STATUS_OK && read;
    }
    auto releaseFrames = [&]() {
        if (color.opaque)
            m_api->frameRelease(color);
        if (depth.opaque)
            m_api->frameRelease(depth);
    };
    if (!frame) {
        releaseFrames();
        return;
    }
    const int cw = color.width;
    const int ch = color.height;
    const int dw = depth.width;
    const int dh = depth.height;
    if (!read || cw <= 0 || ch <= 0 || dw <= 0 || dh <= 0 || cw > 16384 || ch > 16384 || dw > 16384 || dh > 16384) {
        // Nothing usable was read: the slot goes back to the pool unseen.
        releaseFrames();
        lockDoneWithFrameMutex();
        writeFinished(frame->index);
        doneWithFrame(frame->index, THREAD_MASK_ALL);
        unlockDoneWithFrameMutex();
        return;
    }

    ImageStruct*& captured = frame->capturedImage;
    if (!captured || captured->width != cw || captured->height != ch) {
        if (captured && captured != frame->getComponentImage()) {
            captured->release();
            delete captured;
        }
        // The derived images viewed the old buffer. Dropping them here, before
        // the depth image is added, keeps the frame's preparation from
        // dropping that depth image along with them.
        frame->release();
        const int32_t stride = graphics::Image::getRowSize(cw, common::ECF_RGB8);
        const int32_t size = graphics::Image::getImageBufferSize(stride, ch, common::ECF_RGB8);
        captured = new ImageStruct(new unsigned char[static_cast<size_t>(size)], cw, ch, common::ECF_RGB8, true,
                                   common::getSystemTimeSeconds(), nullptr, stride);
    }
    graphics::Image* depthImage = frame->getConvertedImage(common::ECF_D16, 1);
    if (depthImage && (depthImage->getWidth() != dw || depthImage->getHeight() != dh ||
                       depthImage->getColorFormat() != common::ECF_D16)) {
        frame->removeConvertedImage(common::ECF_D16, 1);
        depthImage = nullptr;
    }
    if (!depthImage) {
        depthImage = new graphics::Image(dw, dh, common::ECF_D16);
        if (!frame->addConvertedImage(common::ECF_D16, 1, depthImage)) {
            delete depthImage;
            depthImage = nullptr;
        }
    }

    copyRows(color, static_cast<size_t>(cw) * 3, static_cast<size_t>(ch), captured->buffer);
    if (depthImage && depthImage->getData()) {
        const size_t rowBytes = static_cast<size_t>(dw) * 2;
        if (depthImage->getStride() == static_cast<int32_t>(rowBytes)) {
            copyRows(depth, rowBytes, static_cast<size_t>(dh), depthImage->getData());
        } else {
            for (int y = 0; y < dh; ++y) {
                IOpenNI2Api::FrameRef row = depth;
                const size_t stride = depth.stride > 0 ? static_cast<size_t>(depth.stride) : rowBytes;
                if (y * stride >= static_cast<size_t>(depth.dataSize))
                    break;
                row.data = static_cast<const unsigned char*>(depth.data) + y * stride;
                row.dataSize = depth.dataSize - static_cast<int>(y * stride);
                copyRows(row, rowBytes, 1, depthImage->getData() + static_cast<ptrdiff_t>(y) * depthImage->getStride());
            }
        }
        depthImage->setOriginIsUpperLeft(true);
    }

    int mirrored = 0;
    if (m_api->streamGetProperty(m_depthStream, IOpenNI2Api::STREAM_PROPERTY_MIRRORING, &mirrored) ==
            IOpenNI2Api::STATUS_OK &&
        mirrored == 1) {
        graphics::Image view = graphics::Image::fromImageStruct(*captured);
        graphics::mirrorHorizontally(view);
        if (!m_mirror && depthImage && depthImage->getData())
            graphics::mirrorHorizontally(*depthImage);
    }
    captured->timestamp = common::getSystemTimeSeconds();
    writeFinished(frame->index);
    releaseFrames();
}

stlcompat::Vector<Camera> ImageCaptureComponentWin32OpenNI::getDeviceList(IOpenNI2Api& api)
{
    stlcompat::Vector<Camera> cameras;
    if (api.initialize(IOpenNI2Api::API_VERSION) != IOpenNI2Api::STATUS_OK) {
        const std::string text = api.getExtendedError();
        logError("ERROR: %s", text.c_str());
        return cameras;
    }
    std::vector<std::string> uris;
    if (api.getDeviceList(uris) != IOpenNI2Api::STATUS_OK)
        return cameras;
    for (size_t i = 0; i < uris.size(); ++i) {
        Camera c;
        c.index = Camera::BASE_INDEX_OPENNI + static_cast<int>(i);
        c.friendlyName = stlcompat::String(uris[i].c_str());
        c.resolution = Vector2di(640, 480);
        c.fps = Vector2d(30.0f, 30.0f);
        c.downsample = 1;
        cameras.push_back(c);
    }
    return cameras;
}

stlcompat::Vector<Camera> ImageCaptureComponentWin32OpenNI::getDeviceList()
{
    return getDeviceList(*getSystemOpenNI2Api());
}

// ---- factory seam ----

IImageCaptureComponent* createOpenNI2CaptureComponent(int) { return new ImageCaptureComponentWin32OpenNI(); }

void enumerateOpenNI2Cameras(stlcompat::Vector<Camera>& cameras)
{
    stlcompat::Vector<Camera> list = ImageCaptureComponentWin32OpenNI::getDeviceList();
    for (unsigned long i = 0; i < list.size(); ++i)
        cameras.push_back(list[i]);
}

}  // namespace capture
}  // namespace trelvo
