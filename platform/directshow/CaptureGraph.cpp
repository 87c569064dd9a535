#include "platform/directshow/CaptureGraph.h"

#include <algorithm>
#include <cstdio>

namespace trelvo {
namespace dshow {

SampleGrabber::SampleGrabber() : m_callback(nullptr), m_mode(0) {}

HResult SampleGrabber::setMediaType(const MediaType& type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_type = type;
    return kOk;
}

MediaType SampleGrabber::getMediaType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_type;
}

HResult SampleGrabber::setCallback(ISampleGrabberCB* callback, int mode)
{
    if (mode != 0 && mode != 1)
        return kInvalidArg;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = callback;
    m_mode = mode;
    return kOk;
}

void SampleGrabber::deliver(double sampleTime, IMediaSample* sample)
{
    // Held during the call so that a callback being detached is not in use.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_callback || !sample)
        return;
    if (m_mode == 0) {
        m_callback->sampleCB(sampleTime, sample);
    } else {
        uint8_t* data = nullptr;
        if (succeeded(sample->getPointer(&data)))
            m_callback->bufferCB(sampleTime, data, sample->getActualDataLength());
    }
}

FilterGraph::FilterGraph() : m_source(nullptr), m_grabber(nullptr), m_running(false) {}

FilterGraph::~FilterGraph() { stopWhenReady(); }

HResult FilterGraph::addFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name)
{
    if (!filter)
        return kInvalidArg;
    if (contains(filter.get()))
        return kInvalidArg;
    auto taken = [this](const std::string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    if (!taken(name)) {
        m_filters.push_back({filter, name});
        return kOk;
    }
    for (int i = 1; i < 10000; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof(suffix), " %04d", i);
        std::string changed = name + suffix;
        if (!taken(changed)) {
            m_filters.push_back({filter, changed});
            return kDuplicateName;
        }
    }
    return kFail;
}

HResult FilterGraph::removeFilter(IBaseFilter* filter)
{
    auto it = std::find_if(m_filters.begin(), m_filters.end(),
                           [&](const Entry& e) { return e.filter.get() == filter; });
    if (it == m_filters.end())
        return kFail;
    if (filter == m_source || filter == static_cast<IBaseFilter*>(m_grabber)) {
        stopWhenReady();
        m_source = nullptr;
        m_grabber = nullptr;
    }
    m_filters.erase(it);
    return kOk;
}

bool FilterGraph::contains(IBaseFilter* filter) const
{
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.get() == filter; });
}

std::string FilterGraph::filterName(IBaseFilter* filter) const
{
    for (const Entry& e : m_filters)
        if (e.filter.get() == filter)
            return e.name;
    return std::string();
}

HResult FilterGraph::renderStream(ISourceFilter* source, SampleGrabber* grabber, NullRenderer* renderer)
{
    if (!source || !grabber || !renderer || !contains(source) || !contains(grabber) || !contains(renderer))
        return kInvalidArg;
    if (m_source == source && m_grabber == grabber)
        return kOk;
    if (m_source)
        return kCannotConnect;  // the chain is already connected to another source
    MediaType current;
    if (failed(source->getFormat(&current)))
        return kNotConnected;
    MediaType wanted = grabber->getMediaType();
    if (!wanted.majortype.isNull() && wanted.majortype != current.majortype)
        return kCannotConnect;
    if (!wanted.subtype.isNull() && wanted.subtype != current.subtype)
        return kCannotConnect;
    m_source = source;
    m_grabber = grabber;
    return kOk;
}

HResult FilterGraph::controlStream(ISourceFilter* source, int64_t start, int64_t stop, uint16_t, uint16_t)
{
    if (!source || !contains(source) || start > stop)
        return kInvalidArg;
    return kOk;
}

HResult FilterGraph::run()
{
    if (m_running)
        return kOk;
    if (!m_source || !m_grabber)
        return kNotConnected;
    HResult hr = m_source->startStreaming(m_grabber);
    if (failed(hr))
        return hr;
    m_running = true;
    return kOk;
}

HResult FilterGraph::stopWhenReady()
{
    if (!m_running)
        return kOk;
    HResult hr = m_source ? m_source->stopStreaming() : kOk;
    m_running = false;
    return hr;
}

}  // namespace dshow
}  // namespace trelvo
