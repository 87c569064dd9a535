// The system device enumerator and source filter over V4L2 capture nodes.

#include "platform/directshow/CaptureGraph.h"

#include "Common/System/Thread.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvo {
namespace dshow {

namespace {

// Repeats a call that a signal interrupted. Any other failure comes back as -1 with errno
// untouched, which run() relies on to tell EAGAIN from real errors.
int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// V4L2 spells this layout YUYV where the media type says YUY2, and the RGB24 identifier is not
// built from a four-character code, so both need a case of their own. Keep the cases in step with
// pixelFormatOfSubtype(), which maps the other way.
Guid subtypeOfPixelFormat(uint32_t pixelformat)
{
    if (pixelformat == V4L2_PIX_FMT_YUYV)
        return MEDIASUBTYPE_YUY2;
    if (pixelformat == V4L2_PIX_FMT_BGR24)
        return MEDIASUBTYPE_RGB24;
    return subtypeFromFourCC(pixelformat);
}

uint32_t pixelFormatOfSubtype(const Guid& subtype)
{
    if (subtype == MEDIASUBTYPE_YUY2)
        return V4L2_PIX_FMT_YUYV;
    if (subtype == MEDIASUBTYPE_RGB24)
        return V4L2_PIX_FMT_BGR24;
    // Undoes subtypeFromFourCC(), which put the code in data1.
    return subtype.data1;
}

int64_t intervalOf(const v4l2_fract& f)
{
    // Zero stands for an unknown interval; setFormat() then requests no rate.
    if (f.denominator == 0)
        return 0;
    // Widened to 64 bits before multiplying, as numerator times 10000000 soon exceeds 32 bits. The
    // division truncates: 1/30 s gives 333333 and 1001/30000 s gives 333666.
    return static_cast<int64_t>(f.numerator) * 10000000 / f.denominator;
}

// One sample over a dequeued buffer.
class V4L2Sample : public IMediaSample {
public:
    // The sample borrows both pointers and frees neither, so it must not outlive the frame memory
    // or the media type behind them.
    V4L2Sample(uint8_t* data, long length, long size, const MediaType* changed)
        : m_data(data), m_length(length), m_size(size), m_changed(changed)
    {
    }
    HResult getPointer(uint8_t** data) override
    {
        if (!data)
            return kInvalidArg;
        *data = m_data;
        return kOk;
    }
    long getActualDataLength() override { return m_length; }
    long getSize() override { return m_size; }
    HResult getMediaType(MediaType* type) override
    {
        // A null m_changed means the format is the same as for the sample before. This is tested
        // ahead of the argument, so a null type also gets kFalse when nothing changed.
        if (!m_changed)
            return kFalse;
        if (!type)
            return kInvalidArg;
        *type = *m_changed;
        return kOk;
    }

private:
    uint8_t* m_data;
    // Bytes filled by this frame; m_size is the capacity of the whole frame memory.
    long m_length;
    long m_size;
    const MediaType* m_changed;
};

// Owns the descriptor and runs one capture thread between startStreaming() and stopStreaming().
// The thread base is private, so callers can reach the thread only through those two. The control
// methods and run() share the fields without a lock; the order of steps around start() and join()
// keeps them apart.
class V4L2SourceFilter : public ISourceFilter, private common::Thread {
public:
    explicit V4L2SourceFilter(int fd) : m_fd(fd), m_sink(nullptr), m_streaming(false) {}

    ~V4L2SourceFilter() override
    {
        // The thread uses m_fd and the members, so it has to end before the descriptor is closed
        // and the members are destroyed.
        stopStreaming();
        ::close(m_fd);
    }

    HResult getNumberOfCapabilities(int* count) override
    {
        if (!count)
            return kInvalidArg;
        // Asks the driver anew on each call, while getStreamCaps() reuses the stored list. Indices
        // therefore refer to the list of the latest count.
        listCapabilities();
        *count = static_cast<int>(m_caps.size());
        return kOk;
    }

    HResult getStreamCaps(int index, MediaType* type) override
    {
        if (!type)
            return kInvalidArg;
        if (m_caps.empty())
            listCapabilities();
        if (index < 0 || index >= static_cast<int>(m_caps.size()))
            return kInvalidArg;
        *type = m_caps[static_cast<size_t>(index)];
        return kOk;
    }

    HResult setFormat(const MediaType* type) override
    {
        if (m_streaming)
            return kFail;
        if (!type)
            return kOk;  // the driver's current format is the default
        // A negative height is allowed, since media types use the sign for row order; only its
        // magnitude goes to the driver.
        if (type->majortype != MEDIATYPE_Video || type->width <= 0 || type->height == 0)
            return kInvalidArg;
        v4l2_format fmt;
        std::memset(&fmt, 0, sizeof(fmt));
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<uint32_t>(type->width);
        fmt.fmt.pix.height = static_cast<uint32_t>(type->height < 0 ? -type->height : type->height);
        fmt.fmt.pix.pixelformat = pixelFormatOfSubtype(type->subtype);
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        if (xioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0)
            return kFail;
        // VIDIOC_S_FMT may succeed after changing the request to something the device supports. A
        // request for 1000x700 that comes back as 1280x720 is thus reported as a failure and not
        // passed off as the requested size.
        if (fmt.fmt.pix.width != static_cast<uint32_t>(type->width) ||
            fmt.fmt.pix.height != static_cast<uint32_t>(type->height < 0 ? -type->height : type->height) ||
            fmt.fmt.pix.pixelformat != pixelFormatOfSubtype(type->subtype))
            return kFail;
        if (type->avgTimePerFrame > 0) {
            v4l2_streamparm parm;
            std::memset(&parm, 0, sizeof(parm));
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The interval is already in units of 1/10000000 s, so it serves as the numerator
            // unchanged: 333333/10000000 is about 30 frames per second.
            parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(type->avgTimePerFrame);
            parm.parm.capture.timeperframe.denominator = 10000000;
            xioctl(m_fd, VIDIOC_S_PARM, &parm);  // not every driver sets rates
        }
        return kOk;
    }

    HResult getFormat(MediaType* type) override
    {
        if (!type)
            return kInvalidArg;
        v4l2_format fmt;
        std::memset(&fmt, 0, sizeof(fmt));
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(m_fd, VIDIOC_G_FMT, &fmt) < 0)
            return kFail;
        // Stays 0 when the driver cannot tell its rate; the format is still returned.
        int64_t interval = 0;
        v4l2_streamparm parm;
        std::memset(&parm, 0, sizeof(parm));
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(m_fd, VIDIOC_G_PARM, &parm) == 0)
            interval = intervalOf(parm.parm.capture.timeperframe);
        *type = MediaType::video(subtypeOfPixelFormat(fmt.fmt.pix.pixelformat), static_cast<int32_t>(fmt.fmt.pix.width),
                                 static_cast<int32_t>(fmt.fmt.pix.height), interval);
        // A side effect that startStreaming() depends on: run() takes its source stride from here.
        m_bytesPerLine = fmt.fmt.pix.bytesperline;
        return kOk;
    }

    HResult startStreaming(ISampleSink* sink) override
    {
        if (m_streaming)
            return kOk;
        // Refreshes m_format and m_bytesPerLine together, so that run() works with what the driver
        // is really set to, even if setFormat() was never called.
        if (!sink || failed(getFormat(&m_format)))
            return kFail;
        v4l2_requestbuffers req;
        std::memset(&req, 0, sizeof(req));
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant a different count than the 4 asked for and writes it back to req.
        // At least two are needed so that one can fill while the other is being read.
        if (xioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2)
            return kFail;
        m_buffers.clear();
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf;
            std::memset(&buf, 0, sizeof(buf));
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (xioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0) {
                releaseBuffers();
                return kFail;
            }
            void* p = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
            if (p == MAP_FAILED) {
                releaseBuffers();
                return kFail;
            }
            // Recorded before it is queued, so that releaseBuffers() also unmaps this one if
            // queuing fails. The position in m_buffers equals the driver's buffer index, which
            // run() uses for its lookup.
            m_buffers.push_back({static_cast<uint8_t*>(p), buf.length});
            if (xioctl(m_fd, VIDIOC_QBUF, &buf) < 0) {
                releaseBuffers();
                return kFail;
            }
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(m_fd, VIDIOC_STREAMON, &type) < 0) {
            releaseBuffers();
            return kFail;
        }
        // The sink and both flags are set before start(), because the new thread may read m_sink
        // and m_formatSent at once.
        m_sink = sink;
        m_formatSent = false;
        m_streaming = true;
        if (!start()) {
            m_streaming = false;
            // Undoes the steps in reverse: the stream is turned off before its buffers are
            // unmapped and given back.
            xioctl(m_fd, VIDIOC_STREAMOFF, &type);
            releaseBuffers();
            return kFail;
        }
        return kOk;
    }

    HResult stopStreaming() override
    {
        // Makes a repeated stop harmless, and lets the destructor call this whether or not
        // streaming ever began.
        if (!m_streaming)
            return kOk;
        join();  // run() polls with a time-out, so this returns promptly
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Comes after join(), as run() still reads the mapped buffers and calls m_sink until it
        // returns.
        xioctl(m_fd, VIDIOC_STREAMOFF, &type);
        releaseBuffers();
        m_sink = nullptr;
        m_streaming = false;
        return kOk;
    }

private:
    struct Buffer {
        uint8_t* data;
        size_t length;
    };

    void releaseBuffers()
    {
        // The mappings go first, since a driver may refuse to free buffers that are still mapped.
        for (const Buffer& b : m_buffers)
            ::munmap(b.data, b.length);
        m_buffers.clear();
        v4l2_requestbuffers req;
        std::memset(&req, 0, sizeof(req));
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The count left at 0 by memset asks the driver to free all its buffers, after which the
        // format can be changed again.
        xioctl(m_fd, VIDIOC_REQBUFS, &req);
    }

    void addCapability(uint32_t pixelformat, uint32_t w, uint32_t h)
    {
        std::vector<int64_t> intervals;
        v4l2_frmivalenum iv;
        std::memset(&iv, 0, sizeof(iv));
        iv.pixel_format = pixelformat;
        iv.width = w;
        iv.height = h;
        // The driver ends the list by failing the call for the first index past it; the limit of
        // 64 bounds the loop if that failure never comes.
        for (iv.index = 0; xioctl(m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0 && iv.index < 64; ++iv.index) {
            if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                intervals.push_back(intervalOf(iv.discrete));
            } else {
                // A stepwise or continuous range is described by a single entry. Its minimum is
                // the shortest interval, so the highest frame rate is the one listed.
                intervals.push_back(intervalOf(iv.stepwise.min));
                break;
            }
        }
        // A size without any reported interval is still listed, at about 30 frames per second.
        if (intervals.empty())
            intervals.push_back(333333);
        for (int64_t interval : intervals)
            m_caps.push_back(MediaType::video(subtypeOfPixelFormat(pixelformat), static_cast<int32_t>(w),
                                              static_cast<int32_t>(h), interval));
    }

    void listCapabilities()
    {
        m_caps.clear();
        v4l2_fmtdesc fd;
        std::memset(&fd, 0, sizeof(fd));
        fd.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (fd.index = 0; xioctl(m_fd, VIDIOC_ENUM_FMT, &fd) == 0 && fd.index < 64; ++fd.index) {
            v4l2_frmsizeenum fs;
            std::memset(&fs, 0, sizeof(fs));
            fs.pixel_format = fd.pixelformat;
            for (fs.index = 0; xioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0 && fs.index < 256; ++fs.index) {
                if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    addCapability(fd.pixelformat, fs.discrete.width, fs.discrete.height);
                } else {
                    // A range of sizes is offered by its two ends only: 160x120 to 1920x1080
                    // becomes those two sizes, with nothing in between. The range is one entry,
                    // hence the break.
                    addCapability(fd.pixelformat, fs.stepwise.min_width, fs.stepwise.min_height);
                    addCapability(fd.pixelformat, fs.stepwise.max_width, fs.stepwise.max_height);
                    break;
                }
            }
        }
    }

    // Body of the capture thread: waits for a frame, dequeues it, copies its rows into packed,
    // delivers them and queues the buffer again.
    void run() override
    {
        const uint32_t width = static_cast<uint32_t>(m_format.width);
        const uint32_t height = static_cast<uint32_t>(m_format.height);
        const bool bgr = m_format.subtype == MEDIASUBTYPE_RGB24;
        const size_t rowBytes = static_cast<size_t>(width) * (bgr ? 3 : 2);
        // The driver may pad its rows. For 24-bit rows 638 pixels wide, rowBytes is 1914 while the
        // stride may be 1920, and the copy drops the 6 extra bytes. A reported stride of 0 is
        // taken as no padding.
        const size_t srcStride = m_bytesPerLine ? m_bytesPerLine : rowBytes;
        std::vector<uint8_t> packed(rowBytes * height);
        while (isRunning()) {
            pollfd p = {m_fd, POLLIN, 0};
            // The 100 ms limit brings the loop back to isRunning() even when the device sends no
            // frames.
            int r = ::poll(&p, 1, 100);
            if (r <= 0)
                continue;
            v4l2_buffer buf;
            std::memset(&buf, 0, sizeof(buf));
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (xioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
                // EAGAIN only means that no frame is ready, so poll() may wait again directly.
                // After other errors poll() can return immediately, and the pause keeps the loop
                // from spinning.
                if (errno != EAGAIN)
                    ::usleep(10000);
                continue;
            }
            if (buf.index < m_buffers.size()) {
                const uint8_t* src = m_buffers[buf.index].data;
                size_t used = std::min<size_t>(buf.bytesused, m_buffers[buf.index].length);
                // Packed rows; RGB24 samples are bottom-up.
                size_t rows = srcStride ? std::min<size_t>(height, used / srcStride) : 0;
                // Only rows that arrived whole are copied. At 640x480 in YUY2 the stride is 1280:
                // 614400 bytes give 480 rows, 300000 bytes give 234.
                for (size_t y = 0; y < rows; ++y) {
                    size_t dst = bgr ? (height - 1 - y) : y;
                    std::memcpy(packed.data() + dst * rowBytes, src + y * srcStride, rowBytes);
                }
                // Seconds as a double: 12 s and 500000 µs become 12.5.
                double t = static_cast<double>(buf.timestamp.tv_sec) + buf.timestamp.tv_usec * 1e-6;
                // The first sample after each start carries the media type; later ones pass null
                // and so report no change.
                V4L2Sample sample(packed.data(), static_cast<long>(rows * rowBytes), static_cast<long>(packed.size()),
                                  m_formatSent ? nullptr : &m_format);
                m_formatSent = true;
                // Runs the sink on this thread. The sample lives on the stack and packed is
                // overwritten by the next frame, so a sink must copy what it wants to keep.
                m_sink->deliver(t, &sample);
            }
            // Every dequeued buffer goes back, even one whose index was not recognised; otherwise
            // the driver would run out of buffers to fill.
            xioctl(m_fd, VIDIOC_QBUF, &buf);
        }
    }

    int m_fd;
    std::vector<MediaType> m_caps;
    std::vector<Buffer> m_buffers;
    MediaType m_format;
    uint32_t m_bytesPerLine = 0;
    ISampleSink* m_sink;
    bool m_streaming;
    bool m_formatSent = false;
};

class V4L2DeviceEnumerator : public IDeviceEnumerator {
public:
    explicit V4L2DeviceEnumerator(std::string folder) : m_folder(std::move(folder))
    {
        if (!m_folder.empty() && m_folder.back() != '/')
            m_folder += '/';
    }

    HResult enumerateVideoInputDevices(std::vector<DeviceMoniker>& devices) override
    {
        devices.clear();
        DIR* dir = ::opendir(m_folder.c_str());
        if (!dir)
            return kFalse;
        std::vector<std::pair<int, std::string>> nodes;
        while (dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            // Takes names such as video0 and video10; video and video1a are dropped below, as
            // digits must follow and end the name.
            if (std::strncmp(name, "video", 5) != 0)
                continue;
            char* end = nullptr;
            long n = std::strtol(name + 5, &end, 10);
            if (end == name + 5 || *end != '\0' || n < 0)
                continue;
            nodes.push_back({static_cast<int>(n), m_folder + name});
        }
        ::closedir(dir);
        // readdir() gives no useful order. Sorting by the number puts video2 ahead of video10,
        // which sorting by name would not.
        std::sort(nodes.begin(), nodes.end());
        for (const auto& node : nodes) {
            const std::string path = node.second;
            int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            struct stat st;
            v4l2_capability cap;
            std::memset(&cap, 0, sizeof(cap));
            // Checks the opened descriptor and not the path, so the type test and the query
            // concern the same node. Nothing but a character device gets the ioctl.
            bool ok = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
            ::close(fd);
            if (!ok)
                continue;
            // The capabilities field covers the whole device, device_caps just this node, and the
            // latter is valid only when the flag says so. This drops nodes of a camera that do not
            // capture video themselves.
            uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
                continue;
            DeviceMoniker m;
            // The card name is a fixed-size field, so the length is bounded in case no terminator
            // is found.
            m.friendlyName.assign(reinterpret_cast<const char*>(cap.card),
                                  strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
            m.devicePath = path;
            // The path is captured by value, so the moniker still works after the enumerator is
            // gone. Each call opens a descriptor of its own, which the filter then owns, and gives
            // null if the node can no longer be opened.
            m.bindToObject = [path]() -> std::shared_ptr<ISourceFilter> {
                int f = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
                if (f < 0)
                    return nullptr;
                return std::make_shared<V4L2SourceFilter>(f);
            };
            devices.push_back(std::move(m));
        }
        return devices.empty() ? kFalse : kOk;
    }

private:
    std::string m_folder;
};

}  // namespace

std::shared_ptr<IDeviceEnumerator> createV4L2DeviceEnumerator(const std::string& folder)
{
    return std::make_shared<V4L2DeviceEnumerator>(folder);
}

std::shared_ptr<IDeviceEnumerator> createSystemDeviceEnumerator() { return createV4L2DeviceEnumerator("/dev/"); }

}  // namespace dshow
}  // namespace trelvo
