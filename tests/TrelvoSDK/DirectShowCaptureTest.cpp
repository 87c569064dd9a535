/*
 * Drives ImageCaptureComponentDirectShow through fake devices and checks the formats it picks, the
 * frames it delivers and the messages it logs. An enumerator hands out monikers bound to
 * FakeDevice objects; initialize() negotiates a format with one, start() gives it a sink, and
 * push() sends samples into that sink on the calling thread. Frames then come out of
 * getNextFrame() and go back to the ring with doneWithFrame(). Messages are checked by capturing
 * standard output and standard error around the calls that log.
 */
#include "TrelvoSDK/Capture/DirectShowCaptureComponent.h"

#include "CaptureTestSupport.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include <trelvo/ITrelvoSDKCallback.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace trelvo;
using namespace trelvo::dshow;
using trelvo::capture::IImageCaptureComponent;
using trelvo::capture::ImageCaptureComponentDirectShow;
using Format = ImageCaptureComponentDirectShow::FormatEntry;

namespace {

// A sample that owns its bytes but only borrows the changed media type. push() creates it on the
// stack, so its pointers are valid only during deliver(), and a sink has to copy what it wants to
// keep.
class GeneratedSample : public IMediaSample {
public:
    GeneratedSample(std::vector<uint8_t> bytes, const MediaType* changed) : m_bytes(std::move(bytes)), m_changed(changed)
    {
    }
    HResult getPointer(uint8_t** data) override
    {
        *data = m_bytes.data();
        return kOk;
    }
    long getActualDataLength() override { return static_cast<long>(m_bytes.size()); }
    long getSize() override { return static_cast<long>(m_bytes.size()); }
    HResult getMediaType(MediaType* type) override
    {
        // kFalse says that the format is the same as before; kOk comes with a new type that
        // applies from this sample on.
        if (!m_changed)
            return kFalse;
        *type = *m_changed;
        return kOk;
    }

private:
    std::vector<uint8_t> m_bytes;
    const MediaType* m_changed;
};

// A synthetic device: a list of capabilities, a format that can be set, and
// samples pushed by the test (standing in for the streaming thread).
class FakeDevice : public ISourceFilter {
public:
    explicit FakeDevice(std::vector<MediaType> caps) : caps(std::move(caps))
    {
        // The parameter hides the member and has just been moved from, so this-> is needed to
        // reach the stored list. Without capabilities the current type stays default-constructed.
        if (!this->caps.empty())
            current = this->caps[0];
    }
    HResult getNumberOfCapabilities(int* count) override
    {
        *count = static_cast<int>(caps.size());
        return kOk;
    }
    HResult getStreamCaps(int index, MediaType* type) override
    {
        if (index < 0 || index >= static_cast<int>(caps.size()))
            return kInvalidArg;
        *type = caps[static_cast<size_t>(index)];
        return kOk;
    }
    HResult setFormat(const MediaType* type) override
    {
        // A null type asks for the device's own default. It leaves current as it was, is not
        // logged in setFormats and ignores the rejected set, so a device can refuse a given format
        // and still accept its default.
        if (!type)
            return rejectDefault ? kFail : kOk;
        // Only the first word of the subtype is compared, so an entry refuses that subtype at
        // every size and rate.
        if (rejected.count(type->subtype.data1))
            return kFail;
        current = *type;
        setFormats.push_back(*type);
        return kOk;
    }
    HResult getFormat(MediaType* type) override
    {
        *type = current;
        return kOk;
    }
    HResult startStreaming(ISampleSink* s) override
    {
        if (failStart)
            return kFail;
        sink = s;
        return kOk;
    }
    HResult stopStreaming() override
    {
        sink = nullptr;
        return kOk;
    }
    // True when a running graph took the sample.
    bool push(std::vector<uint8_t> bytes, const MediaType* changed = nullptr)
    {
        // Read once, so the null check and the call use the same pointer even if another thread
        // stops the stream in between.
        ISampleSink* s = sink.load();
        if (!s)
            return false;
        GeneratedSample sample(std::move(bytes), changed);
        // The result of deliver() is not passed on. A true return from push() means that a sink
        // was set, not that the sample became a frame: a full ring or an unsupported type still
        // gives true.
        s->deliver(0.0, &sample);
        return true;
    }

    std::vector<MediaType> caps;
    MediaType current;
    std::vector<MediaType> setFormats;
    std::set<uint32_t> rejected;  // subtype first words that setFormat refuses
    bool rejectDefault = false;
    bool failStart = false;
    // Atomic because the streaming test pushes from a second thread, while start and stop set the
    // pointer on the test's thread.
    std::atomic<ISampleSink*> sink{nullptr};
};

// Reports kFalse, an empty but successful enumeration, until add() switches it to kOk. Setting
// result to kFail by hand simulates a failed enumeration.
class FakeEnumerator : public IDeviceEnumerator {
public:
    HResult enumerateVideoInputDevices(std::vector<DeviceMoniker>& out) override
    {
        out = devices;
        return result;
    }
    std::shared_ptr<FakeDevice> add(const std::string& name, const std::string& path, std::vector<MediaType> caps)
    {
        auto dev = std::make_shared<FakeDevice>(std::move(caps));
        DeviceMoniker m;
        m.friendlyName = name;
        m.devicePath = path;
        // The lambda shares ownership of the device, so a moniker, or a copy of the whole
        // enumerator, binds to the same FakeDevice that the test holds and can push through.
        m.bindToObject = [dev]() { return dev; };
        devices.push_back(m);
        result = kOk;
        return dev;
    }
    std::vector<DeviceMoniker> devices;
    HResult result = kFalse;
};

// Adds one entry per call, so the size of paths also tells how often the callback ran.
class SavedCallback : public ITrelvoSDKCallback {
public:
    void onCameraImageSaved(const Path& filePath) override { paths.push_back(filePath.asUTF8()); }
    std::vector<std::string> paths;
};

const uint32_t kMJPG = 0x47504A4D;

// Intervals are in units of 100 ns, as in DirectShow: 333333 is about 30 frames per second and
// 666666 about 15.
MediaType rgb(int w, int h, int64_t interval = 333333) { return MediaType::video(MEDIASUBTYPE_RGB24, w, h, interval); }
MediaType yuy2(int w, int h, int64_t interval = 333333) { return MediaType::video(MEDIASUBTYPE_YUY2, w, h, interval); }

Camera cameraOf(int index, int w, int h, float fps)
{
    Camera c;
    c.index = index;
    c.resolution = Vector2di(w, h);
    c.fps = Vector2d(fps, fps);
    return c;
}

// Puts the global log level back after each test, also when an assertion ended it early, so a test
// may change the level freely.
class DirectShowCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_level = getLogLevel();
        setGlobalLogLevel(1);
    }
    void TearDown() override { setGlobalLogLevel(m_level); }
    int m_level;
};

}  // namespace

TEST_F(DirectShowCaptureTest, FormatSelection)
{
    struct Case {
        const char* name;
        std::vector<Format> formats;
        Format requested;
        Format expected;
    };
    // Aspect ratio decides first, then width. For 800x600 both entries are 4:3, and 640 is 160
    // away while 1024 is 224 away, so 640x480 wins. For 1280x800 the ratio is 1.6: 320x240 (1.33)
    // is off by 0.27 and 1920x1080 (1.78) by 0.18, so the larger entry wins. A nonzero requested
    // interval is returned unchanged even if no entry has it, as with 400000.
    const Case cases[] = {
        {"aspect ratio first", {{640, 480, 333333}, {1280, 720, 333333}}, {1280, 720, 333333}, {1280, 720, 333333}},
        {"closest width among equal aspect", {{640, 480, 333333}, {1024, 768, 333333}}, {800, 600, 0}, {640, 480, 333333}},
        {"rate 0 takes the shortest interval",
         {{640, 480, 666666}, {640, 480, 333333}, {640, 480, 500000}},
         {640, 480, 0},
         {640, 480, 333333}},
        {"rate 0, equal intervals: the later entry", {{640, 480, 333333}, {640, 480, 333333}}, {640, 480, 0},
         {640, 480, 333333}},
        {"requested interval is kept", {{640, 480, 666666}, {640, 480, 333333}}, {640, 480, 400000}, {640, 480, 400000}},
        {"no equal aspect: the nearest one", {{320, 240, 333333}, {1920, 1080, 333333}}, {1280, 800, 0},
         {1920, 1080, 333333}},
        {"closest height after width", {{640, 360, 333333}, {640, 480, 333333}}, {640, 470, 0}, {640, 480, 333333}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Format result = {0, 0, 0};
        ASSERT_TRUE(ImageCaptureComponentDirectShow::selectFormat(c.formats, c.requested, result));
        EXPECT_EQ(c.expected.width, result.width);
        EXPECT_EQ(c.expected.height, result.height);
        EXPECT_EQ(c.expected.frameInterval, result.frameInterval);
    }
    // An empty list has nothing to choose from, so the call returns false.
    Format result;
    EXPECT_FALSE(ImageCaptureComponentDirectShow::selectFormat({}, {640, 480, 0}, result));
}

TEST_F(DirectShowCaptureTest, FrontCameraNames)
{
    struct Case {
        const char* name;
        bool front;
    };
    // The name has to contain "front" as a whole word in any letter case, with spaces around it
    // ignored. "Frontier" therefore fails, and so do names that also contain "back" or "rear".
    // Only spaces separate words: with a tab, "Camera\tfront" is a single word and does not match.
    const Case cases[] = {
        {"Front Camera", true},     {"  integrated FRONT  ", true}, {"HD Webcam front", true},
        {"Frontier Cam", false},    {"Front Back Camera", false},   {"rear front", false},
        {"USB Camera", false},      {"", false},                    {"front", true},
        {"Camera\tfront", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.front, ImageCaptureComponentDirectShow::isFrontCameraName(c.name)) << c.name;
}

TEST_F(DirectShowCaptureTest, CameraListSortsFrontLastAndSkipsRepeats)
{
    FakeEnumerator e;
    // The front camera is added first on purpose, so its last place in the result can only come
    // from sorting. The other cameras keep their enumeration order.
    e.add("Front Cam", "/dev/video0", {rgb(640, 480)});
    e.add("USB Cam", "/dev/video2", {rgb(640, 480)});
    e.add("USB Cam", "/dev/video2", {rgb(640, 480)});  // the same device twice
    e.add("", "/dev/video4", {rgb(640, 480)});
    DeviceMoniker closed;
    // A device whose property bag does not open is left out of the list, although it has a name.
    closed.propertyBagOpens = false;
    closed.friendlyName = "Closed";
    e.devices.push_back(closed);

    stlcompat::Vector<Camera> list = ImageCaptureComponentDirectShow::getCameraList(e);
    ASSERT_EQ(3u, list.size());
    const char* names[] = {"USB Cam", "Unknown device name", "Front Cam"};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_STREQ(names[i], list[i].friendlyName.c_str());
        // The index is the position after sorting, not the place in the enumeration.
        EXPECT_EQ(static_cast<int>(i), list[i].index);
        EXPECT_EQ(640, list[i].resolution.x);
        EXPECT_EQ(480, list[i].resolution.y);
        EXPECT_EQ(2, list[i].downsample);
        // The rate is reported as 0 although the capability has an interval of 333333. A requested
        // rate of 0 leaves the choice of interval to the format selection.
        EXPECT_EQ(0.0f, list[i].fps.x);
        EXPECT_TRUE(list[i].yuvPipeline);
    }
    EXPECT_EQ(Camera::FACE_FRONT, list[2].facing);
    EXPECT_EQ(Camera::FACE_UNDEFINED, list[0].facing);

    // A component's device list has the same order, so indices agree.
    ImageCaptureComponentDirectShow component(std::make_shared<FakeEnumerator>(e));
    ASSERT_EQ(3u, component.getDevices().size());
    EXPECT_EQ("USB Cam", component.getDevices()[0].friendlyName);
    EXPECT_EQ("Front Cam", component.getDevices()[2].friendlyName);
    // Third in sorted order, yet still 0 here, because this field keeps the position at which the
    // enumerator reported the device.
    EXPECT_EQ(0, component.getDevices()[2].enumerationIndex);
}

TEST_F(DirectShowCaptureTest, NoDevices)
{
    FakeEnumerator none;
    // The default kFalse result gives an empty list; the kFail result below gives an empty list
    // too, but also logs an error.
    EXPECT_EQ(0u, ImageCaptureComponentDirectShow::getCameraList(none).size());
    none.result = kFail;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0u, ImageCaptureComponentDirectShow::getCameraList(none).size());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "ERROR: DirectShow capture component: Failed to enumerate cameras (2)"));

    // Capturing has to begin before construction, because the component enumerates in its
    // constructor and logs the first of the two expected errors there.
    testing::internal::CaptureStderr();
    ImageCaptureComponentDirectShow component(std::make_shared<FakeEnumerator>());
    EXPECT_FALSE(component.isGraphReady());
    EXPECT_FALSE(component.initialize(cameraOf(0, 640, 480, 30)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              err.find("ERROR: DirectShow capture component: Couldn't enumerate devices (no camera connected)"));
    EXPECT_NE(std::string::npos,
              err.find("ERROR: DirectShow capture component: Graph not initialized, cannot initialize camera"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(component.start());
    testing::internal::GetCapturedStderr();
    // Stopping something that never started counts as success, so callers can stop without
    // checking the state first.
    EXPECT_TRUE(component.stop());
}

TEST_F(DirectShowCaptureTest, SystemComponentWithoutCamerasFailsCleanly)
{
    // This test uses the machine's real device list, and the expectations below hold only when no
    // camera is attached.
    if (!ImageCaptureComponentDirectShow::getCameraList().empty())
        GTEST_SKIP() << "a video device is connected";
    testing::internal::CaptureStderr();
    IImageCaptureComponent* c = createImageCaptureComponent(false, 0);
    ASSERT_NE(nullptr, c);
    EXPECT_FALSE(c->initialize(cameraOf(0, 640, 480, 30)));
    EXPECT_FALSE(c->start());
    EXPECT_EQ(nullptr, c->getNextFrame());
    // The factory returns a plain pointer that the caller has to delete.
    delete c;
    testing::internal::GetCapturedStderr();
}

TEST_F(DirectShowCaptureTest, InvalidIndexAndFormatErrors)
{
    auto e = std::make_shared<FakeEnumerator>();
    // One device without capabilities: the graph becomes ready, so the calls below get past that
    // check and fail on the index or the formats instead.
    e->add("Cam", "/dev/video0", {});
    ImageCaptureComponentDirectShow component(e);
    ASSERT_TRUE(component.isGraphReady());
    struct Case {
        int index;
        const char* message;
    };
    // With one device only index 0 is valid, so 1 is the first value past the end and -1 the first
    // below. Index 0 passes the range check and then fails because there is no format to choose.
    const Case cases[] = {
        {1, "ERROR: DirectShow capture component: Invalid camera index 1 (have 1 devices)"},
        {-1, "ERROR: DirectShow capture component: Invalid camera index -1 (have 1 devices)"},
        {0, "ERROR: DirectShow capture component: No supported video formats found for camera (see previous "
            "errors) (Cam, /dev/video0)"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(component.initialize(cameraOf(c.index, 640, 480, 30)));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(c.message)) << c.message;
    }
}

TEST_F(DirectShowCaptureTest, InitializeNegotiatesSubtypeAndFormat)
{
    struct Case {
        const char* name;
        std::vector<MediaType> caps;
        std::set<uint32_t> rejected;
        Camera camera;
        Guid subtype;
        int width, height;
        int64_t interval;
        float fps;
        const char* message;  // in standard output or standard error
    };
    // The first case lists YUY2 ahead of RGB24 to show that the preference does not follow list
    // order. In the second, the 1280x720 entry offers 666666, but the requested 30 frames per
    // second puts 333333 into the format. In the last, RGB24 is refused and the default accepted,
    // so the device stays at 666666 and the camera reports 15 frames per second instead of the
    // requested 30.
    const Case cases[] = {
        {"RGB24 preferred", {yuy2(640, 480), rgb(640, 480)}, {}, cameraOf(0, 640, 480, 30), MEDIASUBTYPE_RGB24,
         640, 480, 333333, 30.0f, nullptr},
        {"16:9 entry, interval set", {rgb(640, 480), rgb(1280, 720, 666666)}, {}, cameraOf(0, 1280, 720, 30),
         MEDIASUBTYPE_RGB24, 1280, 720, 333333, 30.0f, nullptr},
        {"only YUY2", {yuy2(640, 480), MediaType::video(subtypeFromFourCC(kMJPG), 640, 480, 333333)}, {},
         cameraOf(0, 640, 480, 0), MEDIASUBTYPE_YUY2, 640, 480, 333333, 30.0f,
         "DirectShow capture component: Capturing in BGR not possible, will use color conversion from subtype "
         "{32595559-0000-0010-8000-00AA00389B71} to BGR"},
        {"unsupported subtype", {MediaType::video(subtypeFromFourCC(kMJPG), 320, 240, 666666)}, {},
         cameraOf(0, 320, 240, 0), subtypeFromFourCC(kMJPG), 320, 240, 666666, 15.0f,
         "Warning: DirectShow capture component: Chose unsupported subtype {47504A4D-0000-0010-8000-00AA00389B71}, "
         "hoping that it works anyhow"},
        {"device refuses: default format", {rgb(320, 240, 666666)}, {MEDIASUBTYPE_RGB24.data1},
         cameraOf(0, 320, 240, 30), MEDIASUBTYPE_RGB24, 320, 240, 666666, 15.0f,
         "Warning: DirectShow capture component: failed to set the given camera parameters, trying to use the "
         "default parameters"},
    };
    // Replaces the level set in SetUp() for this test; TearDown() restores the earlier one.
    setGlobalLogLevel(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<FakeEnumerator>();
        std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", c.caps);
        // Has to be set before initialize(), which is when the device is asked to take a format.
        dev->rejected = c.rejected;
        ImageCaptureComponentDirectShow component(e);
        Camera camera = c.camera;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(component.initialize(camera));
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_NE(std::string::npos, out.find(c.message)) << out;
        }
        // Reads what the device ended up with: the format it accepted or, after a refusal, the
        // first capability it started from.
        EXPECT_EQ(c.subtype, dev->current.subtype);
        EXPECT_EQ(c.interval, dev->current.avgTimePerFrame);
        // The stored camera carries the negotiated size and rate, which may differ from the
        // request.
        Camera stored = component.getCamera();
        EXPECT_EQ(c.width, stored.resolution.x);
        EXPECT_EQ(c.height, stored.resolution.y);
        EXPECT_EQ(c.fps, stored.fps.x);
        EXPECT_EQ(c.fps, stored.fps.y);
        // Every ring slot already has an image of the negotiated size before any sample arrives.
        // It is BGR8 whatever the device's subtype, since conversion takes place on the way into
        // the slot.
        for (int i = 0; i < component.getBuffersCount(); ++i) {
            ImageStruct* img = component.getFrameAt(i)->capturedImage;
            ASSERT_NE(nullptr, img);
            EXPECT_EQ(c.width, img->width);
            EXPECT_EQ(c.height, img->height);
            EXPECT_EQ(common::ECF_BGR8, img->colorFormat);
        }
    }
}

TEST_F(DirectShowCaptureTest, FailedDefaultFormatFailsInitialize)
{
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", {rgb(320, 240)});
    // Both attempts have to fail here: the set refuses the chosen format, and the flag refuses the
    // null type tried afterwards. With the first alone, initialize() would fall back to the
    // default and succeed.
    dev->rejected = {MEDIASUBTYPE_RGB24.data1};
    dev->rejectDefault = true;
    ImageCaptureComponentDirectShow component(e);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(component.initialize(cameraOf(0, 320, 240, 30)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("ERROR: DirectShow capture component: Failed to set video format, and also "
                                          "failed to select default format instead"));
    EXPECT_NE(std::string::npos,
              err.find("ERROR: DirectShow capture component: Failed to set video format for camera (320x240, 333333, "
                       "Cam, /dev/video0)"));
}

TEST_F(DirectShowCaptureTest, YUY2SamplesBecomeBottomUpBGR)
{
    // One row of two pixel pairs: white, black, and a saturated pair.
    struct Case {
        uint8_t y0, u, y1, v;
        uint8_t bgr0[3];
        uint8_t bgr1[3];
    };
    // The fields follow the byte order of a YUY2 pair, Y0 U Y1 V, with both pixels sharing U and
    // V. Luma runs from 16 to 235, so 235 becomes 255 and 16 becomes 0. For red, B is about 1.164
    // * (81 - 16) + 2.018 * (90 - 128) = -1, which has to be clamped to 0 and not wrap to 255.
    const Case cases[] = {
        {235, 128, 16, 128, {255, 255, 255}, {0, 0, 0}},
        {81, 90, 81, 240, {0, 0, 255}, {0, 0, 255}},  // red, B clamped at 0
        {145, 54, 145, 34, {0, 255, 0}, {0, 255, 0}},  // green
        {41, 240, 41, 110, {255, 0, 0}, {255, 0, 0}},   // blue
    };
    for (const Case& c : cases) {
        // Two rows: the case's pair on top, a grey pair below.
        const uint8_t src[] = {c.y0, c.u, c.y1, c.v, 126, 128, 126, 128};
        // Two rows of two pixels at 3 bytes each, so the stride is 6 and the second stored row
        // starts at byte 6.
        uint8_t dst[12] = {};
        capture::convertYUY2ToBottomUpBGR(src, sizeof(src), 2, 2, dst, 6);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.bgr0[k], dst[6 + k], 2) << "pixel 0 channel " << k;  // the top row is stored last
            EXPECT_NEAR(c.bgr1[k], dst[9 + k], 2) << "pixel 1 channel " << k;
            // The grey pair lies below in the source and so comes first in the output: 1.164 *
            // (126 - 16) is about 128.
            EXPECT_NEAR(128, dst[k], 1);
        }
    }
    // A short sample converts only the rows it holds; odd widths stay inside the row.
    uint8_t dst[9 * 2];
    // The value 7 marks bytes that the conversion has not written.
    std::fill(dst, dst + sizeof(dst), 7);
    // Width 3 needs 6 bytes per row, so the last pixel has a Y and a U but no V of its own. The
    // buffer holds one of the two requested rows. That row is the top one and lands at offset 9,
    // leaving the first stored row at 7; byte 9 + 6 is the blue of the third pixel.
    const uint8_t oneRow[6] = {235, 128, 235, 128, 235, 128};
    capture::convertYUY2ToBottomUpBGR(oneRow, sizeof(oneRow), 3, 2, dst, 9);
    EXPECT_EQ(7, dst[0]);
    EXPECT_EQ(255, dst[9 + 6]);
}

TEST_F(DirectShowCaptureTest, SamplesFlowThroughTheRing)
{
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", {yuy2(4, 2)});
    ImageCaptureComponentDirectShow component(e);
    Camera camera = cameraOf(0, 4, 2, 30);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(component.initialize(camera));
    testing::internal::GetCapturedStdout();
    // The sink is handed over by start(), not by initialize(), so the device has nowhere to
    // deliver yet.
    EXPECT_FALSE(dev->push({}));  // not running yet
    ASSERT_TRUE(component.start());
    EXPECT_TRUE(component.isRunning());
    // Starting a running component succeeds and changes nothing that this test can see.
    EXPECT_TRUE(component.start());

    // Row 0 white, row 1 black.
    const std::vector<uint8_t> sample = {235, 128, 235, 128, 235, 128, 235, 128,
                                         16, 128, 16, 128, 16, 128, 16, 128};
    // The ring has three slots. push() still returns true for the fourth sample, because the sink
    // is set and the drop happens behind it.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(dev->push(sample));  // the fourth finds no free slot and is dropped
    // The rendering side releases each frame; tracking keeps them.
    std::vector<Frame*> frames;
    while (Frame* f = component.getNextFrame()) {
        frames.push_back(f);
        // Ends the test if the ring ever hands out more than its three frames, instead of looping
        // on.
        ASSERT_LE(frames.size(), 3u);
        // False means that the slot is not free yet: a frame returns to the ring only after both
        // the rendering and the tracking side have released it.
        EXPECT_FALSE(component.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_RENDERING));
    }
    ASSERT_EQ(3u, frames.size());
    for (Frame* f : frames) {
        ImageStruct* img = f->capturedImage;
        ASSERT_NE(nullptr, img);
        EXPECT_FALSE(img->originIsUpperLeft);
        // Four pixels of 3 bytes without padding, so byte 12 below is the start of the second
        // stored row.
        EXPECT_EQ(12, img->stride);
        EXPECT_GT(img->timestamp, 0.0);
        EXPECT_EQ(0, img->buffer[0]);     // the bottom row (black) comes first
        EXPECT_EQ(255, img->buffer[12]);  // then the top row (white)
    }
    EXPECT_LE(frames[0]->capturedImage->timestamp, frames[2]->capturedImage->timestamp);
    EXPECT_TRUE(dev->push(sample));
    EXPECT_EQ(nullptr, component.getNextFrame());  // dropped: no slot was free
    // Tracking is the last holder of this frame, so the call returns true and frees the slot, and
    // the next sample can be stored.
    EXPECT_TRUE(component.doneWithFrame(frames[0]->index, IImageCaptureComponent::THREAD_MASK_TRACKING));
    EXPECT_TRUE(dev->push(sample));
    Frame* next = component.getNextFrame();
    ASSERT_NE(nullptr, next);
    // Only that one slot was free, so the new frame has to carry the same index.
    EXPECT_EQ(frames[0]->index, next->index);

    ASSERT_TRUE(component.stop());
    EXPECT_FALSE(component.isRunning());
    // stop() took the sink away from the device, so nothing reaches the component any more.
    EXPECT_FALSE(dev->push(sample));
    EXPECT_TRUE(component.stop());
}

TEST_F(DirectShowCaptureTest, RGB24SamplesAreCopiedAndBounded)
{
    EXPECT_EQ(trelvo::capture::MEDIA_SUBTYPE_RGB24.toString(), "{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", {rgb(2, 2)});
    ImageCaptureComponentDirectShow component(e);
    ASSERT_TRUE(component.initialize(cameraOf(0, 2, 2, 0)));
    ASSERT_TRUE(component.start());
    std::vector<uint8_t> bytes(12);
    // The values 1 to 12 all differ, so swapped rows or channels would show up in the comparison
    // below. The stored rows keep the sample's order.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> longer(bytes);
    // A 2x2 image holds 12 bytes, so the other 52 have to be left out of the copy.
    longer.resize(64, 0xEE);  // more data than the image holds
    MediaType changed = rgb(2, 2);
    // Sends a type change that repeats RGB24 at the same size; such a sample is still accepted.
    ASSERT_TRUE(dev->push(longer, &changed));
    Frame* f = component.getNextFrame();
    ASSERT_NE(nullptr, f);
    EXPECT_FALSE(f->capturedImage->originIsUpperLeft);
    EXPECT_EQ(0, std::memcmp(bytes.data(), f->capturedImage->buffer, bytes.size()));

    // A media type change to an unsupported subtype drops the samples.
    component.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_ALL);
    MediaType other = MediaType::video(subtypeFromFourCC(kMJPG), 2, 2, 333333);
    // push() returns true because the graph is running, yet no frame appears: the sample is
    // dropped inside the component.
    ASSERT_TRUE(dev->push(bytes, &other));
    EXPECT_EQ(nullptr, component.getNextFrame());
    component.stop();
}

TEST_F(DirectShowCaptureTest, StartFailureIsReported)
{
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", {rgb(2, 2)});
    // Only startStreaming() looks at this flag, so initialize() still succeeds and the failure
    // belongs to start() alone.
    dev->failStart = true;
    ImageCaptureComponentDirectShow component(e);
    ASSERT_TRUE(component.initialize(cameraOf(0, 2, 2, 0)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(component.start());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "ERROR: DirectShow capture component: Failed to start camera via DirectShow"));
    EXPECT_FALSE(component.isRunning());
}

TEST_F(DirectShowCaptureTest, ReinitializeWhileRunningRestarts)
{
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> a = e->add("A", "/dev/video0", {rgb(2, 2)});
    std::shared_ptr<FakeDevice> b = e->add("B", "/dev/video2", {rgb(4, 2)});
    ImageCaptureComponentDirectShow component(e);
    ASSERT_TRUE(component.initialize(cameraOf(0, 2, 2, 0)));
    ASSERT_TRUE(component.start());
    // Switching to the other camera while running stops the first device and starts the second,
    // without another call to start().
    ASSERT_TRUE(component.initialize(cameraOf(1, 4, 2, 0)));
    EXPECT_TRUE(component.isRunning());
    // A null sink shows that the first device was really stopped and not just abandoned.
    EXPECT_EQ(nullptr, a->sink.load());
    // 24 bytes are a full 4x2 image at 3 bytes per pixel.
    EXPECT_TRUE(b->push(std::vector<uint8_t>(24, 9)));
    Frame* f = component.getNextFrame();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(4, f->capturedImage->width);
    EXPECT_EQ(4, component.getCamera().resolution.x);
}

TEST_F(DirectShowCaptureTest, CameraImageRequests)
{
    capture_test::ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", {rgb(4, 2)});
    ImageCaptureComponentDirectShow component(e);
    ASSERT_TRUE(component.initialize(cameraOf(0, 4, 2, 0)));
    ASSERT_TRUE(component.start());

    // Bottom-up BGR rows: the stored first row is the bottom row (blue), then the top row (red).
    std::vector<uint8_t> sample;
    for (int x = 0; x < 4; ++x)
        sample.insert(sample.end(), {255, 0, 0});
    for (int x = 0; x < 4; ++x)
        sample.insert(sample.end(), {0, 0, 255});

    struct Case {
        const char* file;
        int width, height;
        bool saves;
        int savedWidth, savedHeight;
    };
    // A size of 0 x 0 keeps the captured 4x2, while other sizes scale the image. The last case
    // points into a folder that does not exist, so saving fails.
    const Case cases[] = {
        {"captured.png", 0, 0, true, 4, 2},
        {"scaled.png", 8, 4, true, 8, 4},
        {"missing/folder/x.png", 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SavedCallback cb;
        component.requestImage(&cb, scratch.path(c.file), c.width, c.height);
        // Only one request can wait at a time. This second one is ignored: its callback never runs
        // and its file is never written.
        SavedCallback ignored;
        component.requestImage(&ignored, scratch.path("second.png"), 1, 1);  // one is pending
        EXPECT_TRUE(component.getCallbackHandler()->requestPending());
        testing::internal::CaptureStderr();
        // The waiting request is served inside this call, on the thread that delivers the sample.
        // When it returns, the callback has run and nothing is pending.
        ASSERT_TRUE(dev->push(sample));
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(component.getCallbackHandler()->requestPending());
        // The callback runs exactly once per request, also when saving failed, so a caller is not
        // left waiting.
        ASSERT_EQ(1u, cb.paths.size());
        EXPECT_TRUE(ignored.paths.empty());
        // Serving the request does not use up the frame. It still arrives in the ring and has to
        // be released, or the slots would fill up over the cases.
        Frame* f = component.getNextFrame();
        ASSERT_NE(nullptr, f);
        component.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_ALL);
        if (!c.saves) {
            EXPECT_EQ("", cb.paths[0]);
            continue;
        }
        EXPECT_EQ(scratch.file(c.file), cb.paths[0]);
        // The loaded image belongs to the test and is deleted at the end of the case.
        graphics::Image* saved = ImageIO::loadImage(scratch.path(c.file), common::ECF_RGB8);
        ASSERT_NE(nullptr, saved);
        EXPECT_EQ(c.savedWidth, saved->getWidth());
        EXPECT_EQ(c.savedHeight, saved->getHeight());
        // Upper-left and in R, G, B order: red on top, blue at the bottom.
        const unsigned char* top = saved->getData();
        // Steps by the stride, since rows may be padded beyond width times 3.
        const unsigned char* bottom = saved->getData() + (saved->getHeight() - 1) * saved->getStride();
        // Limits instead of exact values leave room for the blending that scaling from 4x2 to 8x4
        // may cause.
        EXPECT_GT(top[0], 200);
        EXPECT_LT(top[2], 50);
        EXPECT_LT(bottom[0], 50);
        EXPECT_GT(bottom[2], 200);
        delete saved;
    }
    EXPECT_NE(0, ::access(scratch.file("second.png").c_str(), F_OK));
    component.stop();
}

TEST_F(DirectShowCaptureTest, StreamingThreadAgainstConsumer)
{
    auto e = std::make_shared<FakeEnumerator>();
    std::shared_ptr<FakeDevice> dev = e->add("Cam", "/dev/video0", {yuy2(8, 4)});
    ImageCaptureComponentDirectShow component(e);
    testing::internal::CaptureStdout();
    Camera camera = cameraOf(0, 8, 4, 30);
    // Downsampling by 2 goes with the check below that each frame has a tracking image.
    camera.downsample = 2;
    ASSERT_TRUE(component.initialize(camera));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(component.start());
    std::atomic<bool> done{false};
    std::thread producer([&]() {
        // 8 x 4 pixels at 2 bytes each make one full YUY2 sample of 64 bytes.
        std::vector<uint8_t> sample(8 * 4 * 2, 128);
        for (int i = 0; i < 2000; ++i)
            dev->push(sample);
        done = true;
    });
    int seen = 0;
    // The second condition covers a producer that finishes before this loop has taken a frame: the
    // samples it left in the ring are still waiting. Samples that found no free slot are dropped,
    // so seen may stay well below 2000.
    while (!done.load() || seen == 0) {
        if (Frame* f = component.getNextFrame()) {
            ++seen;
            ASSERT_NE(nullptr, f->getTrackingImage());
            // Releases the rendering and tracking sides together, which frees the slot for the
            // producer at once.
            component.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_ALL);
        }
    }
    // Joined before stop() and before the locals go away, because the thread uses dev and done by
    // reference.
    producer.join();
    EXPECT_GT(seen, 0);
    component.stop();
}
