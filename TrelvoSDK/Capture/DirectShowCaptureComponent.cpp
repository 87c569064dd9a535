/*
 * Captures camera pictures through a DirectShow filter graph of camera source, sample grabber and
 * null renderer. The constructor fills the graph with the devices found, initialize() picks a
 * device and a format, sizes the frame buffers and connects the chain, and start() runs it. The
 * grabber then hands samples to CallbackHandler::sampleCB(), which writes them as bottom-up BGR
 * into the component's next write frame and serves a pending request to save a picture. The
 * handler's mutex guards the request and the sample subtype, which the callback shares with the
 * calling code.
 */
#include "TrelvoSDK/Capture/DirectShowCaptureComponent.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include <trelvo/ITrelvoSDKCallback.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace trelvo {
namespace capture {

namespace {

const char* kGrabberName = "Sample Grabber";

// Name, path and enumeration index of the listed devices, before binding.
struct ListedDevice {
    std::string friendlyName;
    // The name as the device reported it, possibly empty; friendlyName may hold a made-up
    // replacement.
    std::string rawFriendlyName;
    std::string devicePath;
    int32_t enumerationIndex;
    // Position in the moniker vector, needed to bind the device later. It differs from
    // enumerationIndex once a device was skipped.
    size_t monikerIndex;
};

// Devices whose property bag opens, with the path and name fix-ups, without
// repeats of the same name and path.
std::vector<ListedDevice> listDevices(const std::vector<dshow::DeviceMoniker>& monikers)
{
    std::vector<ListedDevice> listed;
    int32_t counted = 0;
    for (size_t i = 0; i < monikers.size(); ++i) {
        const dshow::DeviceMoniker& m = monikers[i];
        if (!m.propertyBagOpens)
            continue;
        ListedDevice d;
        d.friendlyName = m.friendlyName;
        d.rawFriendlyName = m.friendlyName;
        d.devicePath = m.devicePath;
        // Devices that do not open use up no number, repeated ones do. If the second of three
        // monikers does not open, the others get 0 and 1.
        d.enumerationIndex = counted++;
        d.monikerIndex = i;
        // A name is made up only if the path is missing too. The number in it keeps two nameless
        // devices apart in the repeat check below, whereas two devices with the same name and no
        // path count as one.
        if (d.devicePath.empty()) {
            d.devicePath = "fixed";
            if (d.friendlyName.empty())
                d.friendlyName = "unknownName " + std::to_string(d.enumerationIndex);
        }
        bool repeated = std::any_of(listed.begin(), listed.end(), [&](const ListedDevice& o) {
            return o.friendlyName == d.friendlyName && o.devicePath == d.devicePath;
        });
        if (!repeated)
            listed.push_back(d);
    }
    return listed;
}

// Puts front cameras behind the others and keeps the enumeration order within both groups: "Cam
// Front", "USB Cam", "Cam Back" becomes "USB Cam", "Cam Back", "Cam Front". The device list and
// the public camera list both use it, so that their orders agree.
template <typename T, typename NameOf, typename IndexOf>
void sortFrontLast(std::vector<T>& list, NameOf nameOf, IndexOf indexOf)
{
    std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) {
        bool fa = ImageCaptureComponentDirectShow::isFrontCameraName(nameOf(a));
        bool fb = ImageCaptureComponentDirectShow::isFrontCameraName(nameOf(b));
        if (fa != fb)
            return !fa;
        return indexOf(a) < indexOf(b);
    });
}

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

const dshow::Guid MEDIA_SUBTYPE_RGB24 = dshow::MEDIASUBTYPE_RGB24;

// Unpacks YUY2, where the four bytes Y0 U Y1 V describe two neighbouring pixels, into three bytes
// per pixel in the order B, G, R. Source rows run from the top, destination rows from the bottom.
// Null pointers and empty sizes leave the destination as it is.
void convertYUY2ToBottomUpBGR(const uint8_t* src, size_t srcLength, int width, int height, uint8_t* dst,
                              int dstStride)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    const size_t srcRow = static_cast<size_t>(width) * 2;
    // A short sample yields just its complete rows: at width 640 a row takes 1280 bytes, so 12800
    // bytes give 10 rows. The other destination rows keep their old content.
    const int rows = static_cast<int>(std::min<size_t>(static_cast<size_t>(height), srcLength / srcRow));
    for (int i = 0; i < rows; ++i) {
        const uint8_t* s = src + static_cast<size_t>(i) * srcRow;
        // Source row 0 lands in the last destination row, for height 480 in row 479.
        uint8_t* d = dst + static_cast<ptrdiff_t>(height - 1 - i) * dstStride;
        for (int x = 0; x < width; x += 2, s += 4) {
            // An odd last pixel has no V byte of its own in the row.
            const int u = s[1] - 128;
            const int v = x + 1 < width ? s[3] - 128 : 0;
            // The second round is skipped for the last pixel of an odd width.
            for (int k = 0; k < 2 && x + k < width; ++k) {
                // Fixed-point conversion from limited-range YUV with factors scaled by 256; adding
                // 128 rounds before the shift. Y = 235 without colour gives 298 * 219 = 65262,
                // plus 128 and shifted by 8 this is 255; Y = 16 gives 0. Strong colours leave the
                // byte range, hence the clamping.
                const int c = 298 * (s[k * 2] - 16);
                *d++ = clampByte((c + 516 * u + 128) >> 8);
                *d++ = clampByte((c - 100 * u - 208 * v + 128) >> 8);
                *d++ = clampByte((c + 409 * v + 128) >> 8);
            }
        }
    }
}

// ---- CallbackHandler ----

ImageCaptureComponentDirectShow::CallbackHandler::CallbackHandler(ImageCaptureComponentDirectShow* owner)
    : m_requestPending(false),
      m_requestWidth(0),
      m_requestHeight(0),
      m_requestCallback(nullptr),
      m_owner(owner)
{
}

ImageCaptureComponentDirectShow::CallbackHandler::~CallbackHandler() = default;

// Holds one request at a time. While one is pending a further call is dropped, and its callback is
// not called.
void ImageCaptureComponentDirectShow::CallbackHandler::request(ITrelvoSDKCallback* callback, const Path& path,
                                                               int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_requestPending)
        return;
    m_requestCallback = callback;
    m_requestPath = path;
    m_requestWidth = width;
    m_requestHeight = height;
    m_requestPending = true;
}

bool ImageCaptureComponentDirectShow::CallbackHandler::requestPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestPending;
}

void ImageCaptureComponentDirectShow::CallbackHandler::setSubtype(const dshow::Guid& subtype)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null m_subtype stands for a type not known yet, which sampleCB() treats differently from a
    // known one.
    m_subtype.reset(new dshow::Guid(subtype));
}

// Saves the picture for a pending request and reports the result. The request is copied under the
// lock and worked on without it, so that saving does not block other callers and the callback may
// call back into the handler. The pending flag falls after the callback, so a request() made from
// inside the callback is dropped.
void ImageCaptureComponentDirectShow::CallbackHandler::saveRequestedImage(const ImageStruct& captured)
{
    Path path;
    int width, height;
    ITrelvoSDKCallback* callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_requestPending)
            return;
        path = m_requestPath;
        width = m_requestWidth;
        height = m_requestHeight;
        callback = m_requestCallback;
    }
    graphics::Image view = graphics::Image::fromImageStruct(captured);
    // Zero for both sizes asks for the captured size. A single zero fails the check below and ends
    // as a picture not saved.
    if (width == 0 && height == 0) {
        width = captured.width;
        height = captured.height;
    }
    bool saved = false;
    if (width > 0 && height > 0) {
        // Scaled in the captured channel order, then stored as R, G, B.
        graphics::Image scaled(width, height, captured.colorFormat);
        graphics::Image rgb(width, height, common::ECF_RGB8);
        if (scaled.getData() && rgb.getData()) {
            graphics::scaleImage(view, scaled, 4);
            if (graphics::Image::convertPixels(scaled.getData(), scaled.getColorFormat(), scaled.getStride(),
                                               rgb.getData(), common::ECF_RGB8, rgb.getStride(), width, height, 0)) {
                // The scaled rows still have the captured order, so the flag has to match it
                // before the flip.
                rgb.setOriginIsUpperLeft(captured.originIsUpperLeft);
                if (!captured.originIsUpperLeft)
                    graphics::flipVertically(rgb);
                saved = ImageIO::saveImage(rgb, path);
            }
        }
    }
    // An empty path tells the callback that nothing was saved.
    if (!saved)
        path = Path();
    if (callback)
        callback->onCameraImageSaved(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requestPending = false;
}

// Takes one sample from the grabber into a frame. Samples that cannot be used are dropped with
// kOk, so the graph does not see them as errors.
dshow::HResult ImageCaptureComponentDirectShow::CallbackHandler::sampleCB(double, dshow::IMediaSample* sample)
{
    if (!sample)
        return dshow::kOk;
    uint8_t* data = nullptr;
    if (dshow::failed(sample->getPointer(&data)) || !data)
        return dshow::kOk;
    dshow::MediaType changed;
    // DirectShow attaches a type to a sample when the format changed and answers S_FALSE
    // otherwise, so kOk below means a new subtype to remember.
    dshow::HResult hr = sample->getMediaType(&changed);
    if (dshow::failed(hr))
        return dshow::kOk;
    dshow::Guid subtype;
    bool known;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (hr == dshow::kOk && (!m_subtype || *m_subtype != changed.subtype))
            m_subtype.reset(new dshow::Guid(changed.subtype));
        known = m_subtype != nullptr;
        // Copied under the lock, because setSubtype() may replace the stored one at any time.
        if (known)
            subtype = *m_subtype;
    }
    if (!known) {
        logError("DirectShow capture component: No sample media type given, assuming RGB24");
        subtype = MEDIA_SUBTYPE_RGB24;
    }
    const bool yuy2 = subtype == dshow::MEDIASUBTYPE_YUY2;
    if (!yuy2 && subtype != MEDIA_SUBTYPE_RGB24)
        return dshow::kOk;

    // Taken after the format checks, so that a sample of an unsupported type does not use up a
    // write frame.
    Frame* frame = m_owner->nextWriteFrame();
    if (!frame)
        return dshow::kOk;
    if (frame->capturedImage && frame->capturedImage->buffer) {
        ImageStruct& img = *frame->capturedImage;
        // A negative length counts as empty.
        const long length = std::max(0L, sample->getActualDataLength());
        if (yuy2) {
            img.originIsUpperLeft = false;
            if (img.stride == 0)
                img.stride = img.width * 3;
            convertYUY2ToBottomUpBGR(data, static_cast<size_t>(length), img.width, img.height, img.buffer,
                                     img.stride);
        } else {
            // Bounded by both the sample and the buffer. The bytes are copied unchanged, since
            // DirectShow's RGB24 is already stored as B, G, R from the bottom row up.
            const size_t n = std::min<size_t>(static_cast<size_t>(length), img.getBufferSize());
            std::memcpy(img.buffer, data, n);
            img.originIsUpperLeft = false;
        }
        // The time of the copy; the sample time passed to the callback is not used.
        img.timestamp = common::getTimeSecondsPrecise();
        saveRequestedImage(img);
    }
    // Reached with or without a buffer, so that every frame taken above is also handed back.
    m_owner->writeFinished(frame->index);
    return dshow::kOk;
}

// ---- component ----

ImageCaptureComponentDirectShow::ImageCaptureComponentDirectShow()
    : ImageCaptureComponentDirectShow(dshow::createSystemDeviceEnumerator())
{
}

ImageCaptureComponentDirectShow::ImageCaptureComponentDirectShow(std::shared_ptr<dshow::IDeviceEnumerator> enumerator)
    : m_graphReady(false),
      m_running(false),
      m_captureWidth(0),
      m_captureHeight(0),
      m_frameInterval(0),
      m_enumerator(std::move(enumerator))
{
    construct();
}

// The handler has to exist before addSampleGrabber(), which passes its raw pointer on. The chain
// stops at the first step that fails and leaves m_graphReady false, and initialize() then refuses
// to work.
void ImageCaptureComponentDirectShow::construct()
{
    m_handler.reset(new CallbackHandler(this));
    m_filterGraph.reset(new dshow::FilterGraph());
    if (!m_enumerator) {
        logError("DirectShow capture component: Couldn't enumerate devices (3)");
        return;
    }
    m_graphReady = buildDeviceList() && addSampleGrabber() && addNullRenderer();
}

// Binds the listed devices and puts their source filters into the graph. A device that cannot be
// bound or added is left out without failing the whole list.
bool ImageCaptureComponentDirectShow::buildDeviceList()
{
    std::vector<dshow::DeviceMoniker> monikers;
    dshow::HResult hr = m_enumerator->enumerateVideoInputDevices(monikers);
    if (hr == dshow::kFalse) {
        logError("DirectShow capture component: Couldn't enumerate devices (no camera connected)");
        return false;
    }
    if (hr != dshow::kOk) {
        logError("DirectShow capture component: Couldn't enumerate devices (unknown error %ld)", static_cast<long>(hr));
        return false;
    }
    for (const ListedDevice& d : listDevices(monikers)) {
        const dshow::DeviceMoniker& m = monikers[d.monikerIndex];
        std::shared_ptr<dshow::ISourceFilter> filter = m.bindToObject ? m.bindToObject() : nullptr;
        if (!filter) {
            logError("DirectShow capture component: Could not get base filter of camera \"%s\" (%s)",
                     d.friendlyName.c_str(), d.devicePath.c_str());
            continue;
        }
        if (dshow::failed(m_filterGraph->addFilter(filter, d.friendlyName)))
            continue;
        DeviceEntry e;
        e.friendlyName = d.friendlyName;
        e.devicePath = d.devicePath;
        e.enumerationIndex = d.enumerationIndex;
        e.baseFilter = filter;
        m_devices.push_back(e);
    }
    // Camera::index selects by the position after this sort.
    sortFrontLast(
        m_devices, [](const DeviceEntry& e) -> const std::string& { return e.friendlyName; },
        [](const DeviceEntry& e) { return e.enumerationIndex; });
    return true;
}

bool ImageCaptureComponentDirectShow::addSampleGrabber()
{
    m_sampleGrabber = std::make_shared<dshow::SampleGrabber>();
    if (dshow::failed(m_filterGraph->addFilter(m_sampleGrabber, kGrabberName))) {
        logError("DirectShow capture component: Could not add the SampleGrabber to the graph");
        return false;
    }
    // Only the major type, subtype and format type are given, which leaves the picture size open.
    // rebuildGrabber() replaces this type once a camera format is chosen.
    dshow::MediaType mt;
    mt.majortype = dshow::MEDIATYPE_Video;
    mt.subtype = dshow::MEDIASUBTYPE_RGB24;
    mt.formattype = dshow::FORMAT_VideoInfo;
    if (dshow::failed(m_sampleGrabber->setMediaType(mt))) {
        logError("DirectShow capture component: SetMediaType could not set Mediatype VIDEO RGB24 on Grabber");
        return false;
    }
    // Method 0 selects the sample callback instead of the buffer one. The grabber gets a raw
    // pointer, so the callback has to be removed before m_handler goes away.
    if (dshow::failed(m_sampleGrabber->setCallback(m_handler.get(), 0))) {
        logError("DirectShow capture component: sampleGrabber->SetCallback failed");
        return false;
    }
    return true;
}

// Ends the chain: the renderer discards the samples after the grabber has passed them to the
// handler.
bool ImageCaptureComponentDirectShow::addNullRenderer()
{
    m_nullRenderer = std::make_shared<dshow::NullRenderer>();
    if (dshow::failed(m_filterGraph->addFilter(m_nullRenderer, "NullRenderer"))) {
        logError("DirectShow capture component: Could not add the null renderer to the graph");
        return false;
    }
    return true;
}

// The order matters: the graph is stopped and the callback removed before the handler is deleted,
// and the frame buffers go after that because the handler writes into them.
ImageCaptureComponentDirectShow::~ImageCaptureComponentDirectShow()
{
    stop();
    if (m_sampleGrabber)
        m_sampleGrabber->setCallback(nullptr, 0);
    if (m_filterGraph)
        m_filterGraph->stopWhenReady();
    m_handler.reset();
    for (int i = 0; i < getBuffersCount(); ++i) {
        Frame* f = getFrameAt(i);
        if (f && f->capturedImage) {
            f->capturedImage->release();
            delete f->capturedImage;
            f->capturedImage = nullptr;
        }
    }
    m_filterGraph.reset();
    m_devices.clear();
    m_currentDevice = DeviceEntry();
    m_nullRenderer.reset();
    m_sampleGrabber.reset();
}

// Looks for "front" as a word of its own, in any case, in a name without "back" or "rear"
// anywhere. "Integrated Front Camera" matches; "Frontier Cam" does not, nor does "Front Feedback
// Cam", which contains "back".
bool ImageCaptureComponentDirectShow::isFrontCameraName(const std::string& friendlyName)
{
    std::string s;
    for (char c : friendlyName)
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t b = s.find_first_not_of(" \t\r\n\f\v");
    size_t e = s.find_last_not_of(" \t\r\n\f\v");
    // A name of nothing but white space becomes empty.
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    // The added spaces let the search find the word at the start and the end of the name too.
    s = " " + s + " ";
    return s.find(" front ") != std::string::npos && s.find("back") == std::string::npos &&
           s.find("rear") == std::string::npos;
}

stlcompat::Vector<Camera> ImageCaptureComponentDirectShow::getCameraList(dshow::IDeviceEnumerator& enumerator)
{
    stlcompat::Vector<Camera> result;
    std::vector<dshow::DeviceMoniker> monikers;
    dshow::HResult hr = enumerator.enumerateVideoInputDevices(monikers);
    // No connected camera is a normal result here and is not logged.
    if (hr == dshow::kFalse)
        return result;
    if (hr != dshow::kOk) {
        logError("DirectShow capture component: Failed to enumerate cameras (2)");
        return result;
    }
    // Same devices and order as a component's device list, so that a listed
    // index selects the same device there.
    std::vector<ListedDevice> listed = listDevices(monikers);
    sortFrontLast(
        listed, [](const ListedDevice& d) -> const std::string& { return d.friendlyName; },
        [](const ListedDevice& d) { return d.enumerationIndex; });
    for (size_t i = 0; i < listed.size(); ++i) {
        Camera c;
        // Shows the reported name with its own placeholder, while the front test below uses the
        // fixed-up name, as the sort does.
        const std::string& name = listed[i].rawFriendlyName;
        c.friendlyName = stlcompat::String(name.empty() ? "Unknown device name" : name.c_str());
        // Fixed values, not asked from the device. Passed on to initialize(), the resolution is a
        // wish for which the closest format is searched.
        c.resolution = Vector2di(640, 480);
        c.downsample = 2;
        c.facing = isFrontCameraName(listed[i].friendlyName) ? Camera::FACE_FRONT : Camera::FACE_UNDEFINED;
        c.index = static_cast<int>(i);
        result.push_back(c);
    }
    return result;
}

stlcompat::Vector<Camera> ImageCaptureComponentDirectShow::getCameraList()
{
    std::shared_ptr<dshow::IDeviceEnumerator> e = dshow::createSystemDeviceEnumerator();
    if (!e) {
        logError("DirectShow capture component: Failed to enumerate cameras (1)");
        return stlcompat::Vector<Camera>();
    }
    return getCameraList(*e);
}

// Collects size and frame interval of the video formats the current device offers. False means
// that there is no device; a device without usable formats gives true and an empty list, which
// initialize() checks separately.
bool ImageCaptureComponentDirectShow::listFormats(std::vector<FormatEntry>& formats)
{
    formats.clear();
    dshow::ISourceFilter* filter = m_currentDevice.baseFilter.get();
    if (!filter) {
        logError("DirectShow capture component: Cannot check video formats, we have no filter");
        return false;
    }
    int count = 0;
    if (dshow::failed(filter->getNumberOfCapabilities(&count)))
        return true;  // the pin offers no stream configuration
    for (int i = 0; i < count; ++i) {
        dshow::MediaType mt;
        if (dshow::failed(filter->getStreamCaps(i, &mt)))
            continue;
        if (mt.majortype != dshow::MEDIATYPE_Video)
            continue;
        // The format block must be large enough for the header its type announces before size and
        // interval are used.
        bool blockOk = (mt.formattype == dshow::FORMAT_VideoInfo && mt.formatSize >= dshow::kVideoInfoSize) ||
                       (mt.formattype == dshow::FORMAT_VideoInfo2 && mt.formatSize >= dshow::kVideoInfo2Size);
        if (!blockOk || mt.bitmapHeaderSize < dshow::kBitmapInfoHeaderSize)
            continue;
        // The interval counts 100 ns units, so 333333 is about 30 frames per second.
        FormatEntry e = {mt.width, mt.height, static_cast<int32_t>(mt.avgTimePerFrame)};
        // The subtype is not part of an entry, so the same size and rate in RGB24 and YUY2 is
        // listed once.
        if (std::find(formats.begin(), formats.end(), e) == formats.end())
            formats.push_back(e);
    }
    return true;
}

// Narrows the list in steps: closest aspect ratio, then width, then height, then frame interval.
// For 640 x 480 out of 1280 x 720, 800 x 600 and 320 x 240, the ratio drops the first, and the
// width picks 800 x 600, which is 160 away against 320.
bool ImageCaptureComponentDirectShow::selectFormat(const std::vector<FormatEntry>& formats,
                                                   const FormatEntry& requested, FormatEntry& result)
{
    if (formats.empty())
        return false;
    auto aspect = [](const FormatEntry& e) {
        return static_cast<float>(static_cast<uint32_t>(e.width)) / static_cast<float>(static_cast<uint32_t>(e.height));
    };
    const float wantedAspect = aspect(requested);
    float best = std::numeric_limits<float>::max();
    float bestAspect = 0.0f;
    for (const FormatEntry& e : formats) {
        float d = std::fabs(wantedAspect - aspect(e));
        // A NaN difference is not smaller than anything. A request of 0 x 0 therefore chooses no
        // ratio here, and the fallback below keeps the whole list.
        if (d < best) {
            best = d;
            bestAspect = aspect(e);
        }
        if (best == 0.0f)
            break;
    }
    std::vector<FormatEntry> kept;
    // Exact comparison works because bestAspect came from the same computation on one of these
    // entries.
    for (const FormatEntry& e : formats)
        if (aspect(e) == bestAspect)
            kept.push_back(e);
    if (kept.empty())
        kept = formats;  // every aspect ratio is NaN: keep all

    // Keeps the entries whose value is nearest to the wanted one. On a tie the value listed first
    // wins: with 320 before 960 and 640 wanted, 320 stays. The best value comes from an entry of
    // the list, so at least one remains.
    auto closest = [&kept](auto value, auto wanted) {
        int64_t bestDiff = std::numeric_limits<int64_t>::max();
        int64_t bestValue = 0;
        for (const FormatEntry& e : kept) {
            int64_t d = std::llabs(static_cast<int64_t>(value(e)) - static_cast<int64_t>(wanted));
            if (d < bestDiff) {
                bestDiff = d;
                bestValue = value(e);
            }
            if (bestDiff == 0)
                break;
        }
        std::vector<FormatEntry> next;
        for (const FormatEntry& e : kept)
            if (value(e) == bestValue)
                next.push_back(e);
        kept.swap(next);
    };
    closest([](const FormatEntry& e) { return e.width; }, requested.width);
    closest([](const FormatEntry& e) { return e.height; }, requested.height);

    size_t chosen = 0;
    // Interval 0 means no wished rate and takes the shortest interval, that is the highest rate.
    if (requested.frameInterval == 0) {
        for (size_t i = 1; i < kept.size(); ++i)
            if (kept[i].frameInterval <= kept[chosen].frameInterval)
                chosen = i;
    } else {
        int64_t bestDiff = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < kept.size(); ++i) {
            int64_t d = std::llabs(static_cast<int64_t>(kept[i].frameInterval) - requested.frameInterval);
            if (d < bestDiff) {
                bestDiff = d;
                chosen = i;
            }
        }
    }
    result = kept[chosen];
    // The wished interval replaces that of the entry: with 400000 wanted and 333333 listed, the
    // result is 400000, which setFormat() then asks the device for.
    if (requested.frameInterval != 0)
        result.frameInterval = requested.frameInterval;
    return true;
}

// Gives the grabber the subtype the camera now delivers. Taking a filter out of the graph breaks
// its pin connections, so renderStream() has to connect the chain again afterwards. The filters
// stay alive meanwhile through the shared pointers of the component.
void ImageCaptureComponentDirectShow::rebuildGrabber(const dshow::MediaType& format)
{
    dshow::ISourceFilter* source = m_currentDevice.baseFilter.get();
    m_filterGraph->removeFilter(source);
    m_filterGraph->removeFilter(m_sampleGrabber.get());
    dshow::MediaType mt;
    mt.majortype = dshow::MEDIATYPE_Video;
    mt.subtype = format.subtype;
    mt.formattype = format.formattype;
    if (dshow::failed(m_sampleGrabber->setMediaType(mt)))
        logError("DirectShow capture component: SetMediaType could not set subtype on grabber");
    // Set here so that the handler knows the format even if the first sample carries no type.
    m_handler->setSubtype(format.subtype);
    m_filterGraph->addFilter(m_sampleGrabber, kGrabberName);
    m_filterGraph->addFilter(m_currentDevice.baseFilter, m_currentDevice.friendlyName);
}

// Sets size and interval on the current device, reads back what it accepted, and fits the grabber
// and the frame buffers to it. A running capture is stopped first and started again at the end;
// the failure returns in between leave it stopped.
bool ImageCaptureComponentDirectShow::setFormat(int32_t width, int32_t height, int32_t interval)
{
    const bool restart = m_running;
    if (restart)
        stop();
    dshow::ISourceFilter* source = m_currentDevice.baseFilter.get();
    if (!source) {
        logError("DirectShow capture component: Couldn't initialize stream config");
        return false;
    }
    int count = 0;
    if (dshow::failed(source->getNumberOfCapabilities(&count))) {
        logError("DirectShow capture component: Couldn't retrieve number of stream capabilities");
        return false;
    }
    // Stays at kFail if no format of the wanted size is found, and is reported in the error below.
    dshow::HResult lastHr = dshow::kFail;
    int passDone = -1;
    dshow::Guid chosenSubtype = dshow::GUID_NULL_ID;
    // Three passes with falling demands: RGB24, which needs no conversion, then also YUY2, which
    // sampleCB() converts, then any subtype. The first format the device accepts ends the search.
    for (int pass = 0; pass < 3 && passDone < 0; ++pass) {
        for (int i = 0; i < count; ++i) {
            dshow::MediaType mt;
            if (dshow::failed(source->getStreamCaps(i, &mt))) {
                logError("DirectShow capture component: Couldn't retrieve stream capabilities");
                continue;
            }
            if (mt.formattype != dshow::FORMAT_VideoInfo && mt.formattype != dshow::FORMAT_VideoInfo2) {
                logError("DirectShow capture component: Unsupported formattype field: %s",
                         mt.formattype.toString().c_str());
                continue;
            }
            const bool rgb = mt.subtype == dshow::MEDIASUBTYPE_RGB24;
            const bool yuy2 = mt.subtype == dshow::MEDIASUBTYPE_YUY2;
            if ((pass == 0 && !rgb) || (pass == 1 && !rgb && !yuy2))
                continue;
            if (mt.width != width || mt.height != height)
                continue;
            // Interval 0 keeps the one of the listed format.
            if (interval != 0)
                mt.avgTimePerFrame = interval;
            lastHr = source->setFormat(&mt);
            if (dshow::succeeded(lastHr)) {
                passDone = pass;
                chosenSubtype = mt.subtype;
                break;
            }
        }
    }
    if (passDone == 1)
        logInfo("DirectShow capture component: Capturing in BGR not possible, will use color conversion from subtype "
                "%s to BGR",
                chosenSubtype.toString().c_str());
    else if (passDone == 2)
        logWarning("DirectShow capture component: Chose unsupported subtype %s, hoping that it works anyhow",
                   chosenSubtype.toString().c_str());
    if (passDone < 0) {
        logWarning("DirectShow capture component: failed to set the given camera parameters, trying to use the "
                   "default parameters");
        dshow::HResult defaultHr;
        try {
            // A null format asks the device for its default. An exception thrown by the call
            // counts as a failure.
            defaultHr = source->setFormat(nullptr);
        } catch (...) {
            defaultHr = dshow::kAbort;
        }
        if (dshow::failed(defaultHr)) {
            logError("DirectShow capture component: Failed to set video format, and also failed to select default "
                     "format instead (HRESULTs %ld, %ld)",
                     static_cast<long>(lastHr), static_cast<long>(defaultHr));
            return false;
        }
    }

    // Read back because the default may have been taken, so the size can differ from the
    // arguments. Buffers and members below follow this format.
    dshow::MediaType current;
    if (dshow::failed(source->getFormat(&current)))
        return false;
    if (current.formattype != dshow::FORMAT_VideoInfo && current.formattype != dshow::FORMAT_VideoInfo2)
        logError("DirectShow capture component: Unimplemented format type");
    if (current.width <= 0 || current.height <= 0 || current.width > 32768 || current.height > 32768)
        return false;  // no image of that size can be held
    m_captureWidth = current.width;
    m_captureHeight = current.height;
    m_frameInterval = static_cast<int32_t>(current.avgTimePerFrame);

    rebuildGrabber(current);
    if (current.subtype != dshow::MEDIASUBTYPE_RGB24 && current.subtype != dshow::MEDIASUBTYPE_YUY2)
        logError("DirectShow capture component: Unsupported capture color format %s, trying to interpret as BGR24",
                 current.subtype.toString().c_str());

    const int32_t stride = graphics::Image::getRowSize(m_captureWidth, common::ECF_BGR8);
    const int32_t size = graphics::Image::getImageBufferSize(stride, m_captureHeight, common::ECF_BGR8);
    for (int i = 0; i < getBuffersCount(); ++i) {
        Frame* f = getFrameAt(i);
        ImageStruct*& img = f->capturedImage;
        // Buffers that already fit are kept, so setting the same size again allocates nothing.
        if (img && img->buffer && img->width == m_captureWidth && img->height == m_captureHeight &&
            img->colorFormat == common::ECF_BGR8)
            continue;
        if (img) {
            img->release();
            delete img;
            img = nullptr;
        }
        unsigned char* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
        // The frame is left without an image, which sampleCB() checks before writing.
        if (!buffer)
            return false;
        img = new ImageStruct(buffer, m_captureWidth, m_captureHeight, common::ECF_BGR8, false, 0.0, nullptr, stride);
    }
    if (restart)
        start();
    return true;
}

// Switches to the camera at the given index and prepares it for start(). The order is fixed:
// setFormat() takes source and grabber out of the graph, so renderStream() has to follow it.
bool ImageCaptureComponentDirectShow::initialize(const Camera& cameraIn)
{
    if (!m_graphReady) {
        logError("DirectShow capture component: Graph not initialized, cannot initialize camera");
        return false;
    }
    if (cameraIn.index < 0 || static_cast<size_t>(cameraIn.index) >= m_devices.size()) {
        logError("DirectShow capture component: Invalid camera index %d (have %u devices)", cameraIn.index,
                 static_cast<unsigned>(m_devices.size()));
        return false;
    }
    // The copy shares ownership of the filter with the device list.
    DeviceEntry entry = m_devices[static_cast<size_t>(cameraIn.index)];
    if (!entry.baseFilter) {
        logError("DirectShow capture component: Video device has no base filter attached (%s, %s)",
                 entry.friendlyName.c_str(), entry.devicePath.c_str());
        return false;
    }
    const bool wasRunning = m_running;
    if (wasRunning)
        stop();
    // Removing and adding both filters again cuts the connection to the previous camera, so that
    // the grabber is free for the new one.
    if (m_currentDevice.baseFilter) {
        m_filterGraph->removeFilter(m_currentDevice.baseFilter.get());
        m_filterGraph->removeFilter(m_sampleGrabber.get());
        m_filterGraph->addFilter(m_sampleGrabber, kGrabberName);
        m_filterGraph->addFilter(m_currentDevice.baseFilter, m_currentDevice.friendlyName);
    }
    m_currentDevice = entry;

    // Both pointers refer to strings inside m_currentDevice, so it must not be assigned again
    // below.
    const char* name = m_currentDevice.friendlyName.c_str();
    const char* path = m_currentDevice.devicePath.c_str();
    std::vector<FormatEntry> formats;
    if (!listFormats(formats)) {
        logError("DirectShow capture component: Failed to get supported video formats (see previous errors) (%s, %s)",
                 name, path);
        return false;
    }
    if (formats.empty()) {
        logError("DirectShow capture component: No supported video formats found for camera (see previous errors) "
                 "(%s, %s)",
                 name, path);
        return false;
    }
    FormatEntry requested = {cameraIn.resolution.x, cameraIn.resolution.y, 0};
    // Converts the rate to 100 ns units: 30 gives 333333. Zero, negative and non-finite rates
    // leave 0, meaning any rate, and extremely low rates are capped at the largest 32-bit value.
    if (cameraIn.fps.x != 0.0f && std::isfinite(cameraIn.fps.x) && cameraIn.fps.x > 0.0f) {
        double interval = (1.0 / cameraIn.fps.x) * 10000000.0;
        requested.frameInterval = interval < 2147483647.0 ? static_cast<int32_t>(interval) : 2147483647;
    }
    FormatEntry chosen = {0, 0, 0};
    // The list was checked above, so a format is certain to be chosen.
    selectFormat(formats, requested, chosen);
    if (!setFormat(chosen.width, chosen.height, chosen.frameInterval)) {
        logError("DirectShow capture component: Failed to set video format for camera (%ux%u, %ld, %s, %s)",
                 static_cast<unsigned>(chosen.width), static_cast<unsigned>(chosen.height),
                 static_cast<long>(chosen.frameInterval), name, path);
        return false;
    }
    dshow::HResult hr =
        m_filterGraph->renderStream(m_currentDevice.baseFilter.get(), m_sampleGrabber.get(), m_nullRenderer.get());
    // Other success codes than kOk count as failures here, unlike in the controlStream() check
    // below.
    if (hr != dshow::kOk) {
        logError("DirectShow capture component: Failed to render stream for camera (selected format: %ux%u, %ld, %s, "
                 "%s; hr=0x%08lx)",
                 static_cast<unsigned>(chosen.width), static_cast<unsigned>(chosen.height),
                 static_cast<long>(chosen.frameInterval), name, path,
                 static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        return false;
    }
    // Starts at time 0, with the largest 64-bit value as the stop time.
    hr = m_filterGraph->controlStream(m_currentDevice.baseFilter.get(), 0, std::numeric_limits<int64_t>::max(), 1, 2);
    if (dshow::failed(hr)) {
        logError("DirectShow capture component: Failed to start camera capturing stream (selected format: %ux%u, %ld, "
                 "%s, %s; hr=0x%08lx)",
                 static_cast<unsigned>(chosen.width), static_cast<unsigned>(chosen.height),
                 static_cast<long>(chosen.frameInterval), name, path,
                 static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        return false;
    }
    // A successful stop() above cleared m_running, so setFormat() did not restart the capture by
    // itself.
    if (wasRunning)
        start();
    // The base class receives the size and rate the device settled on instead of the wished ones.
    // An interval of 333333 gives 30.00003 and is rounded to 30.
    Camera camera = cameraIn;
    camera.resolution = Vector2di(m_captureWidth, m_captureHeight);
    // An unknown interval gives no frame rate rather than an infinite one.
    const float rate = m_frameInterval > 0 ? std::floor(10000000.0f / static_cast<float>(m_frameInterval) + 0.5f) : 0.0f;
    camera.fps = Vector2d(rate, rate);
    return ImageCaptureComponentBase::initialize(camera);
}

bool ImageCaptureComponentDirectShow::start()
{
    if (m_running)
        return true;
    if (!m_filterGraph)
        return false;
    dshow::HResult hr = m_filterGraph->run();
    // Only failure codes count: DirectShow may answer S_FALSE while the graph is still on its way
    // to running.
    if (dshow::failed(hr)) {
        logError("DirectShow capture component: Failed to start camera via DirectShow (HRESULT %ld)",
                 static_cast<long>(hr));
        return false;
    }
    m_running = true;
    return true;
}

// Does nothing when not running. If the graph cannot be stopped, m_running stays true, so that a
// later call tries again.
bool ImageCaptureComponentDirectShow::stop()
{
    if (!m_running)
        return true;
    if (!m_filterGraph || dshow::failed(m_filterGraph->stopWhenReady())) {
        logWarning("DirectShow capture component: stop(): IMediaControl::StopWhenReady failed, camera may not be "
                   "stopped");
        return false;
    }
    m_running = false;
    return true;
}

// Only notes the request. The picture is saved and reported from sampleCB() with a later sample,
// so nothing happens until samples arrive.
void ImageCaptureComponentDirectShow::requestImage(ITrelvoSDKCallback* callback, const Path& path, int width,
                                                   int height)
{
    if (m_handler)
        m_handler->request(callback, path, width, height);
}

// ---- factory seam ----

IImageCaptureComponent* createDirectShowCaptureComponent(int)
{
    // The caller owns the new object. A failed setup is not visible here and shows when
    // initialize() returns false.
    return new ImageCaptureComponentDirectShow();
}

// Appends to the given list. The index inside an entry counts the DirectShow cameras from 0,
// whatever position the entry gets in that list.
void enumerateDirectShowCameras(stlcompat::Vector<Camera>& cameras)
{
    stlcompat::Vector<Camera> list = ImageCaptureComponentDirectShow::getCameraList();
    for (unsigned long i = 0; i < list.size(); ++i)
        cameras.push_back(list[i]);
}

}  // namespace capture
}  // namespace trelvo
