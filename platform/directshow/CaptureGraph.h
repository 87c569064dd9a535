#ifndef TRELVO_PLATFORM_DIRECTSHOW_CAPTUREGRAPH_H
#define TRELVO_PLATFORM_DIRECTSHOW_CAPTUREGRAPH_H

// A small capture graph: a device's source filter, a sample grabber that
// hands every sample to a callback, and a null renderer. Devices are found
// through a device enumerator; the system one is backed by V4L2.

#include "platform/directshow/MediaTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {
namespace dshow {

// One delivered buffer. Rows follow the layer's conventions: RGB24 samples
// are bottom-up B, G, R; YUY2 samples are top-down.
class IMediaSample {
public:
    virtual ~IMediaSample() = default;
    virtual HResult getPointer(uint8_t** data) = 0;
    virtual long getActualDataLength() = 0;
    virtual long getSize() = 0;
    // kOk and *type filled when the media type changed with this sample;
    // kFalse when it did not.
    virtual HResult getMediaType(MediaType* type) = 0;
};

// Receiver of the grabber's samples (called on the streaming thread).
class ISampleGrabberCB {
public:
    virtual ~ISampleGrabberCB() = default;
    virtual HResult sampleCB(double sampleTime, IMediaSample* sample) = 0;
    virtual HResult bufferCB(double sampleTime, uint8_t* buffer, long length) = 0;
};

class IBaseFilter {
public:
    virtual ~IBaseFilter() = default;
};

// Where a running source delivers its samples.
class ISampleSink {
public:
    virtual ~ISampleSink() = default;
    virtual void deliver(double sampleTime, IMediaSample* sample) = 0;
};

// A device's source filter with its one capture pin and the pin's stream
// configuration.
class ISourceFilter : public IBaseFilter {
public:
    virtual HResult getNumberOfCapabilities(int* count) = 0;
    virtual HResult getStreamCaps(int index, MediaType* type) = 0;
    // Null selects the device's default format.
    virtual HResult setFormat(const MediaType* type) = 0;
    virtual HResult getFormat(MediaType* type) = 0;
    // Starts delivering samples to the sink on the filter's own thread.
    virtual HResult startStreaming(ISampleSink* sink) = 0;
    // Stops delivery; no sample reaches the sink after it returns.
    virtual HResult stopStreaming() = 0;
};

class SampleGrabber : public IBaseFilter, public ISampleSink {
public:
    SampleGrabber();
    // Connections accept only this major type and, when not null, subtype.
    HResult setMediaType(const MediaType& type);
    MediaType getMediaType() const;
    // mode 0: sampleCB; mode 1: bufferCB.
    HResult setCallback(ISampleGrabberCB* callback, int mode);
    void deliver(double sampleTime, IMediaSample* sample) override;

private:
    mutable std::mutex m_mutex;
    MediaType m_type;
    ISampleGrabberCB* m_callback;
    int m_mode;
};

class NullRenderer : public IBaseFilter {};

// The graph: named filters, one connected chain source -> grabber -> renderer.
class FilterGraph {
public:
    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // kOk, or kDuplicateName when the name was taken and a changed one used.
    HResult addFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name);
    // Removing a connected filter breaks the chain.
    HResult removeFilter(IBaseFilter* filter);
    bool contains(IBaseFilter* filter) const;
    std::string filterName(IBaseFilter* filter) const;

    // Connects the source's capture pin through the grabber to the renderer;
    // all three must be in the graph and the source's format must match the
    // grabber's media type.
    HResult renderStream(ISourceFilter* source, SampleGrabber* grabber, NullRenderer* renderer);
    // Start and stop times of the capture stream (here: only checked).
    HResult controlStream(ISourceFilter* source, int64_t start, int64_t stop, uint16_t startCookie,
                          uint16_t stopCookie);
    HResult run();
    HResult stopWhenReady();
    bool isRunning() const { return m_running; }

private:
    struct Entry {
        std::shared_ptr<IBaseFilter> filter;
        std::string name;
    };
    std::vector<Entry> m_filters;
    ISourceFilter* m_source;
    SampleGrabber* m_grabber;
    bool m_running;
};

// A device as the enumerator lists it.
struct DeviceMoniker {
    bool propertyBagOpens = true;
    std::string friendlyName;  // empty when the property is missing
    std::string devicePath;    // empty when the property is missing
    // Binds the device to its source filter; null on failure.
    std::function<std::shared_ptr<ISourceFilter>()> bindToObject;
};

class IDeviceEnumerator {
public:
    virtual ~IDeviceEnumerator() = default;
    // Video input devices in enumeration order: kOk with devices, kFalse
    // when there are none, a failure code otherwise.
    virtual HResult enumerateVideoInputDevices(std::vector<DeviceMoniker>& devices) = 0;
};

// The system's devices (/dev/video* capture nodes through V4L2).
std::shared_ptr<IDeviceEnumerator> createSystemDeviceEnumerator();

// Enumerator over the nodes of one folder whose names start with "video"
// (for the system: "/dev/").
std::shared_ptr<IDeviceEnumerator> createV4L2DeviceEnumerator(const std::string& folder);

}  // namespace dshow
}  // namespace trelvo

#endif
