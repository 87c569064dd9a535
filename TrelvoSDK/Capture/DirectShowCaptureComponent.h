#ifndef TRELVO_CAPTURE_DIRECTSHOWCAPTURECOMPONENT_H
#define TRELVO_CAPTURE_DIRECTSHOWCAPTURECOMPONENT_H

// Webcam frames through the capture graph: source filter -> sample grabber ->
// null renderer. Samples (RGB24 or YUY2) are written as bottom-up ECF_BGR8
// images into the capture ring on the streaming thread.

#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"

#include "platform/directshow/CaptureGraph.h"

#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {
namespace capture {

// The DirectShow RGB24 video subtype: accepted by the sample callback beside
// YUY2 and assumed when a sample carries no media type.
extern const dshow::Guid MEDIA_SUBTYPE_RGB24;

class ImageCaptureComponentDirectShow : public ImageCaptureComponentBase {
public:
    // A capture format a device offers.
    struct FormatEntry {
        int32_t width;
        int32_t height;
        int32_t frameInterval;  // 100 ns units

        bool operator==(const FormatEntry& o) const
        {
            return width == o.width && height == o.height && frameInterval == o.frameInterval;
        }
    };

    struct DeviceEntry {
        std::string friendlyName;
        std::string devicePath;
        int32_t enumerationIndex = -1;
        std::shared_ptr<dshow::ISourceFilter> baseFilter;
    };

    class CallbackHandler : public dshow::ISampleGrabberCB {
    public:
        explicit CallbackHandler(ImageCaptureComponentDirectShow* owner);
        ~CallbackHandler() override;

        dshow::HResult sampleCB(double sampleTime, dshow::IMediaSample* sample) override;
        dshow::HResult bufferCB(double, uint8_t*, long) override { return 0; }

        // Ignored while a request is pending.
        void request(ITrelvoSDKCallback* callback, const Path& path, int width, int height);
        bool requestPending() const;
        void setSubtype(const dshow::Guid& subtype);

    private:
        void saveRequestedImage(const ImageStruct& captured);

        mutable std::mutex m_mutex;  // guards the request and the subtype
        bool m_requestPending;
        Path m_requestPath;
        int m_requestWidth;
        int m_requestHeight;
        ITrelvoSDKCallback* m_requestCallback;
        ImageCaptureComponentDirectShow* m_owner;
        std::unique_ptr<dshow::Guid> m_subtype;
    };

    // Devices of the system (V4L2).
    ImageCaptureComponentDirectShow();
    // Devices of the given enumerator.
    explicit ImageCaptureComponentDirectShow(std::shared_ptr<dshow::IDeviceEnumerator> enumerator);
    ~ImageCaptureComponentDirectShow() override;

    bool initialize(const Camera& camera) override;
    bool start() override;
    bool stop() override;
    void requestImage(ITrelvoSDKCallback* callback, const Path& path, int width, int height) override;

    bool isGraphReady() const { return m_graphReady; }
    bool isRunning() const { return m_running; }
    const std::vector<DeviceEntry>& getDevices() const { return m_devices; }
    CallbackHandler* getCallbackHandler() { return m_handler.get(); }

    // The cameras of the enumerator, indexed as the sorted device list.
    static stlcompat::Vector<Camera> getCameraList(dshow::IDeviceEnumerator& enumerator);
    static stlcompat::Vector<Camera> getCameraList();

    // The format closest to the request (aspect ratio, then width, height and
    // frame interval); false for an empty list.
    static bool selectFormat(const std::vector<FormatEntry>& formats, const FormatEntry& requested,
                             FormatEntry& result);
    // Lower-cased and trimmed, the name contains the word "front" and neither
    // "back" nor "rear".
    static bool isFrontCameraName(const std::string& friendlyName);

private:
    void construct();
    bool buildDeviceList();
    bool addSampleGrabber();
    bool addNullRenderer();
    bool listFormats(std::vector<FormatEntry>& formats);
    bool setFormat(int32_t width, int32_t height, int32_t interval);
    void rebuildGrabber(const dshow::MediaType& format);

    bool m_graphReady;
    bool m_running;
    std::unique_ptr<CallbackHandler> m_handler;
    int32_t m_captureWidth;
    int32_t m_captureHeight;
    int32_t m_frameInterval;
    DeviceEntry m_currentDevice;
    std::shared_ptr<dshow::SampleGrabber> m_sampleGrabber;
    std::shared_ptr<dshow::NullRenderer> m_nullRenderer;
    std::vector<DeviceEntry> m_devices;
    std::unique_ptr<dshow::FilterGraph> m_filterGraph;
    std::shared_ptr<dshow::IDeviceEnumerator> m_enumerator;
};

// BGR pixels of YUY2 rows: source rows top to bottom are written to the
// destination from the bottom up. Rows beyond srcLength are left untouched.
void convertYUY2ToBottomUpBGR(const uint8_t* src, size_t srcLength, int width, int height, uint8_t* dst,
                              int dstStride);

}  // namespace capture
}  // namespace trelvo

#endif
