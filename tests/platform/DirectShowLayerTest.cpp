#include "platform/directshow/CaptureGraph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace trelvo::dshow;

namespace {

class FixedSample : public IMediaSample {
public:
    explicit FixedSample(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    HResult getPointer(uint8_t** data) override
    {
        *data = m_bytes.data();
        return kOk;
    }
    long getActualDataLength() override { return static_cast<long>(m_bytes.size()); }
    long getSize() override { return static_cast<long>(m_bytes.size()); }
    HResult getMediaType(MediaType*) override { return kFalse; }

private:
    std::vector<uint8_t> m_bytes;
};

class RecordingCallback : public ISampleGrabberCB {
public:
    HResult sampleCB(double, IMediaSample* sample) override
    {
        uint8_t* data = nullptr;
        sample->getPointer(&data);
        samples.emplace_back(data, data + sample->getActualDataLength());
        return kOk;
    }
    HResult bufferCB(double, uint8_t* buffer, long length) override
    {
        buffers.emplace_back(buffer, buffer + length);
        return kOk;
    }
    std::vector<std::vector<uint8_t>> samples;
    std::vector<std::vector<uint8_t>> buffers;
};

// A source whose format is fixed and which delivers on demand.
class ManualSource : public ISourceFilter {
public:
    explicit ManualSource(MediaType format) : format(format) {}
    HResult getNumberOfCapabilities(int* count) override
    {
        *count = 1;
        return kOk;
    }
    HResult getStreamCaps(int, MediaType* type) override
    {
        *type = format;
        return kOk;
    }
    HResult setFormat(const MediaType* type) override
    {
        if (type)
            format = *type;
        return kOk;
    }
    HResult getFormat(MediaType* type) override
    {
        *type = format;
        return kOk;
    }
    HResult startStreaming(ISampleSink* s) override
    {
        sink = s;
        return kOk;
    }
    HResult stopStreaming() override
    {
        sink = nullptr;
        ++stops;
        return kOk;
    }
    void push(std::vector<uint8_t> bytes)
    {
        if (!sink)
            return;
        FixedSample sample(std::move(bytes));
        sink->deliver(0.0, &sample);
    }

    MediaType format;
    ISampleSink* sink = nullptr;
    int stops = 0;
};

struct Graph {
    FilterGraph graph;
    std::shared_ptr<ManualSource> source =
        std::make_shared<ManualSource>(MediaType::video(MEDIASUBTYPE_RGB24, 4, 2, 333333));
    std::shared_ptr<SampleGrabber> grabber = std::make_shared<SampleGrabber>();
    std::shared_ptr<NullRenderer> renderer = std::make_shared<NullRenderer>();

    void addAll()
    {
        ASSERT_EQ(kOk, graph.addFilter(source, "Camera"));
        ASSERT_EQ(kOk, graph.addFilter(grabber, "Sample Grabber"));
        ASSERT_EQ(kOk, graph.addFilter(renderer, "NullRenderer"));
    }
};

}  // namespace

TEST(DirectShowLayerTest, IdentifiersPrintAndDeriveFromFourCC)
{
    EXPECT_EQ("{E436EB7D-524F-11CE-9F53-0020AF0BA770}", MEDIASUBTYPE_RGB24.toString());
    EXPECT_EQ(MEDIASUBTYPE_YUY2, subtypeFromFourCC(0x32595559));
    EXPECT_NE(MEDIASUBTYPE_YUY2, subtypeFromFourCC(0x47504A4D));  // MJPG
    EXPECT_TRUE(GUID_NULL_ID.isNull());
    MediaType v2 = MediaType::video(MEDIASUBTYPE_YUY2, 640, 480, 333333, FORMAT_VideoInfo2);
    EXPECT_EQ(kVideoInfo2Size, v2.formatSize);
    EXPECT_EQ(kBitmapInfoHeaderSize, v2.bitmapHeaderSize);
}

TEST(DirectShowLayerTest, DuplicateFilterNamesAreChanged)
{
    FilterGraph graph;
    auto a = std::make_shared<NullRenderer>();
    auto b = std::make_shared<NullRenderer>();
    EXPECT_EQ(kOk, graph.addFilter(a, "Cam"));
    EXPECT_EQ(kDuplicateName, graph.addFilter(b, "Cam"));
    EXPECT_NE("Cam", graph.filterName(b.get()));
    EXPECT_EQ(kInvalidArg, graph.addFilter(a, "Other"));  // already in the graph
    EXPECT_EQ(kOk, graph.removeFilter(a.get()));
    EXPECT_FALSE(graph.contains(a.get()));
    EXPECT_EQ(kFail, graph.removeFilter(a.get()));
}

TEST(DirectShowLayerTest, RenderStreamChecksMembershipAndMediaType)
{
    struct Case {
        const char* name;
        Guid grabberSubtype;
        bool addRenderer;
        bool connects;
    };
    const Case cases[] = {
        {"matching subtype", MEDIASUBTYPE_RGB24, true, true},
        {"any subtype", GUID_NULL_ID, true, true},
        {"other subtype", MEDIASUBTYPE_YUY2, true, false},
        {"renderer missing", MEDIASUBTYPE_RGB24, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        g.graph.addFilter(g.source, "Camera");
        g.graph.addFilter(g.grabber, "Sample Grabber");
        if (c.addRenderer)
            g.graph.addFilter(g.renderer, "NullRenderer");
        MediaType mt;
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = c.grabberSubtype;
        g.grabber->setMediaType(mt);
        HResult hr = g.graph.renderStream(g.source.get(), g.grabber.get(), g.renderer.get());
        EXPECT_EQ(c.connects, hr == kOk);
        EXPECT_EQ(c.connects, succeeded(g.graph.run()));
    }
}

TEST(DirectShowLayerTest, GrabberHandsSamplesToItsCallbackInItsMode)
{
    Graph g;
    g.addAll();
    RecordingCallback cb;
    EXPECT_EQ(kInvalidArg, g.grabber->setCallback(&cb, 2));
    ASSERT_EQ(kOk, g.grabber->setCallback(&cb, 0));
    ASSERT_EQ(kOk, g.graph.renderStream(g.source.get(), g.grabber.get(), g.renderer.get()));
    ASSERT_EQ(kOk, g.graph.run());
    EXPECT_TRUE(g.graph.isRunning());
    g.source->push({1, 2, 3});
    g.grabber->setCallback(&cb, 1);
    g.source->push({4, 5});
    g.grabber->setCallback(nullptr, 0);
    g.source->push({6});
    ASSERT_EQ(1u, cb.samples.size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), cb.samples[0]);
    ASSERT_EQ(1u, cb.buffers.size());
    EXPECT_EQ((std::vector<uint8_t>{4, 5}), cb.buffers[0]);

    EXPECT_EQ(kOk, g.graph.stopWhenReady());
    EXPECT_FALSE(g.graph.isRunning());
    EXPECT_EQ(1, g.source->stops);
    EXPECT_EQ(kOk, g.graph.stopWhenReady());  // already stopped
    EXPECT_EQ(1, g.source->stops);
}

TEST(DirectShowLayerTest, RemovingTheSourceStopsAndDisconnects)
{
    Graph g;
    g.addAll();
    ASSERT_EQ(kOk, g.graph.renderStream(g.source.get(), g.grabber.get(), g.renderer.get()));
    ASSERT_EQ(kOk, g.graph.run());
    EXPECT_EQ(kOk, g.graph.removeFilter(g.source.get()));
    EXPECT_EQ(1, g.source->stops);
    EXPECT_FALSE(g.graph.isRunning());
    EXPECT_EQ(kNotConnected, g.graph.run());
    // Back in the graph it connects again.
    g.graph.addFilter(g.source, "Camera");
    EXPECT_EQ(kOk, g.graph.renderStream(g.source.get(), g.grabber.get(), g.renderer.get()));
}

TEST(DirectShowLayerTest, V4L2EnumeratorListsOnlyCaptureDevices)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dshow-layer-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(nullptr, mkdtemp(buf.data()));
    const std::string dir = buf.data();

    std::vector<DeviceMoniker> devices;
    EXPECT_EQ(kFalse, createV4L2DeviceEnumerator(dir)->enumerateVideoInputDevices(devices));

    // Regular files, links and other names are not capture devices.
    const std::string file = dir + "/video0";
    int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(0, ::symlink("/dev/null", (dir + "/video1").c_str()));
    fd = ::open((dir + "/videoX").c_str(), O_CREAT | O_WRONLY, 0600);
    ::close(fd);
    devices.push_back(DeviceMoniker());
    EXPECT_EQ(kFalse, createV4L2DeviceEnumerator(dir)->enumerateVideoInputDevices(devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(kFalse, createV4L2DeviceEnumerator(dir + "/missing")->enumerateVideoInputDevices(devices));

    ::unlink(file.c_str());
    ::unlink((dir + "/video1").c_str());
    ::unlink((dir + "/videoX").c_str());
    ::rmdir(dir.c_str());
}

TEST(DirectShowLayerTest, SystemEnumeratorMatchesTheDeviceNodes)
{
    std::vector<DeviceMoniker> devices;
    HResult hr = createSystemDeviceEnumerator()->enumerateVideoInputDevices(devices);
    EXPECT_TRUE(hr == kOk || hr == kFalse);
    EXPECT_EQ(hr == kOk, !devices.empty());
    for (const DeviceMoniker& d : devices) {
        EXPECT_EQ(0u, d.devicePath.rfind("/dev/video", 0));
        EXPECT_TRUE(static_cast<bool>(d.bindToObject));
    }
}
