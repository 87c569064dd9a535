/*
 * Runs the OpenNI capture component against an in-memory fake of the driver interface, and in the
 * last two tests through the factory and the system library. A test initialises and starts the
 * component, which registers callbacks with the fake. Calling fire() then enters the colour
 * callback on the calling thread, and the component reads both streams and releases what it read
 * before fire() returns. The test takes the result with getNextFrame and gives its slot back with
 * doneWithFrame. The fake's switches choose failures, stalls and frame sizes, while its counters
 * and flags show what the component did. Switches must be set before the call or thread they are
 * to affect.
 */
#include "TrelvoSDK/Capture/OpenNI2CaptureComponent.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace trelvo;
using trelvo::capture::IImageCaptureComponent;
using trelvo::capture::IOpenNI2Api;
using trelvo::capture::ImageCaptureComponentWin32OpenNI;

// OpenNI2's own device drivers keep a few allocations past shutdown; they are
// not this executable's leaks.
extern "C" const char* __lsan_default_suppressions()
{
    // The sanitizer runtime looks this function up by its unmangled name, so the C linkage has to
    // stay. Each newline-ended entry is a separate pattern.
    return "leak:libPS1080.so\nleak:libPSLink.so\nleak:libOniFile.so\n";
}

// The library unlocks some of its own mutexes on other threads.
extern "C" const char* __tsan_default_suppressions() { return "mutex:libOpenNI2.so\nrace:libOpenNI2.so\n"; }

namespace {

// A depth camera in memory. Streams are the addresses of the two stream
// records; frames are generated from a counter.
class FakeOpenNI2 : public IOpenNI2Api {
public:
    // What the component did to one stream. deviceCreateStream replaces the whole record, so
    // counts and flags cover the time since the latest creation, not the life of the fake.
    struct StreamState {
        int sensor = 0;
        bool created = false;
        bool started = false;
        bool destroyed = false;
        int mirroring = 0;
        VideoMode mode = {0, 0, 0, 0};
        NewFrameCallback callback = nullptr;
        void* cookie = nullptr;
        int registrations = 0;
        int unregistrations = 0;
    };

    int initialize(int apiVersion) override
    {
        version = apiVersion;
        ++initializations;
        // The attempt is counted and its version recorded even when the call is told to fail.
        return failInitialize ? STATUS_ERROR : STATUS_OK;
    }
    void shutdown() override { ++shutdowns; }
    int getDeviceList(std::vector<std::string>& out) override
    {
        out = uris;
        return STATUS_OK;
    }
    int deviceOpen(const char* uri, Device* device) override
    {
        // Recorded before the failure check, so a test can see which URI was asked for even when
        // opening fails. A null URI is stored as "<any>". A URI that is not in the list still
        // opens as long as the list has entries.
        openedUri = uri ? uri : "<any>";
        if (failOpen || uris.empty()) {
            *device = nullptr;
            return STATUS_ERROR;
        }
        // The flag doubles as the device handle: its address gives a non-null pointer, and its
        // value tells whether the device is open now.
        deviceOpenFlag = true;
        *device = &deviceOpenFlag;
        return STATUS_OK;
    }
    int deviceClose(Device) override
    {
        deviceOpenFlag = false;
        ++closes;
        return STATUS_OK;
    }
    std::vector<VideoMode> getSensorVideoModes(Device, int sensorType) override
    {
        return sensorType == SENSOR_COLOR ? colorModes : depthModes;
    }
    int deviceCreateStream(Device, int sensorType, Stream* stream) override
    {
        StreamState& s = sensorType == SENSOR_COLOR ? color : depth;
        // Clears what an earlier run left behind. After a stop and a new initialize, mirroring
        // reads 0 again unless it is set anew.
        s = StreamState();
        s.sensor = sensorType;
        s.created = true;
        *stream = &s;
        return STATUS_OK;
    }
    int deviceSetProperty(Device, int propertyId, int value) override
    {
        if (propertyId == DEVICE_PROPERTY_IMAGE_REGISTRATION)
            registration = value;
        return STATUS_OK;
    }
    int deviceEnableDepthColorSync(Device) override
    {
        sync = true;
        return STATUS_OK;
    }
    int streamSetVideoMode(Stream stream, const VideoMode& mode) override
    {
        state(stream).mode = mode;
        return STATUS_OK;
    }
    int streamSetProperty(Stream stream, int propertyId, int value) override
    {
        // With ignoreMirroring the stored value becomes 1 whatever was asked, but only once the
        // property is set; a stream whose mirroring was never set still reads 0.
        if (propertyId == STREAM_PROPERTY_MIRRORING)
            state(stream).mirroring = ignoreMirroring ? 1 : value;
        return STATUS_OK;
    }
    int streamGetProperty(Stream stream, int propertyId, int* value) override
    {
        if (propertyId != STREAM_PROPERTY_MIRRORING)
            return STATUS_ERROR;
        *value = state(stream).mirroring;
        return STATUS_OK;
    }
    int streamRegisterNewFrameCallback(Stream stream, NewFrameCallback callback, void* cookie,
                                       CallbackHandle* handle) override
    {
        StreamState& s = state(stream);
        // fire() may copy the callback and cookie on another thread, so the two are written under
        // the lock as a pair. The address of the stream's callback field serves as the handle,
        // which differs between colour and depth and lets unregistration check for a mix-up.
        std::lock_guard<std::mutex> lock(mutex);
        s.callback = callback;
        s.cookie = cookie;
        ++s.registrations;
        *handle = &s.callback;
        return STATUS_OK;
    }
    void streamUnregisterNewFrameCallback(Stream stream, CallbackHandle handle) override
    {
        StreamState& s = state(stream);
        EXPECT_EQ(static_cast<void*>(&s.callback), handle);  // each stream's own handle
        std::lock_guard<std::mutex> lock(mutex);
        s.callback = nullptr;
        ++s.unregistrations;
    }
    int streamStart(Stream stream) override
    {
        // A failed start leaves the started flag false.
        if (failStart)
            return STATUS_ERROR;
        state(stream).started = true;
        return STATUS_OK;
    }
    void streamStop(Stream stream) override { state(stream).started = false; }
    void streamDestroy(Stream stream) override { state(stream).destroyed = true; }
    // Delivers a generated frame, or times out when stalled. Size and content depend on the
    // stream: at 4 by 2, colour gives 24 bytes counting from 0 with stride 12, and depth gives 16
    // bytes counting from 100 with stride 8. The video mode set earlier has no influence on the
    // size.
    int streamReadFrame(Stream stream, int timeoutMs, FrameRef* frame) override
    {
        StreamState& s = state(stream);
        // Tested once on entry: clearing the flag does not wake a read that is already sleeping. A
        // stalled read leaves the frame untouched and is not counted, so it needs no release.
        if (stall.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs >= 0 ? stallMs : timeoutMs));
            return STATUS_TIME_OUT;
        }
        const bool isColor = &s == &color;
        const int w = isColor ? colorSize[0] : depthSize[0];
        const int h = isColor ? colorSize[1] : depthSize[1];
        const int bpp = isColor ? 3 : 2;
        // The frame owns this buffer through its opaque pointer until frameRelease deletes it; a
        // frame that is never released leaks and leaves the counts unequal.
        auto* bytes = new std::vector<uint8_t>(static_cast<size_t>(w * h * bpp));
        for (size_t i = 0; i < bytes->size(); ++i)
            (*bytes)[i] = static_cast<uint8_t>(i + (isColor ? 0 : 100));
        frame->data = bytes->data();
        // Only the reported size shrinks. The buffer, the dimensions and the stride stay those of
        // a full frame, as if the data had been cut off.
        frame->dataSize = static_cast<int>(bytes->size()) - shortBy;
        frame->width = w;
        frame->height = h;
        frame->stride = w * bpp;
        frame->opaque = bytes;
        std::lock_guard<std::mutex> lock(mutex);
        ++reads;
        return STATUS_OK;
    }
    void frameRelease(FrameRef& frame) override
    {
        delete static_cast<std::vector<uint8_t>*>(frame.opaque);
        frame = FrameRef();
        std::lock_guard<std::mutex> lock(mutex);
        ++releases;
    }
    std::string getExtendedError() override { return "fake extended error"; }

    // Any handle other than the colour record's address is taken as depth, so a wrong or null
    // handle is not noticed here.
    StreamState& state(Stream stream) { return stream == &color ? color : depth; }
    // OpenNI2's thread calling back for the colour stream.
    void fire()
    {
        // The pair is copied under the lock and called after it is let go. The callback reads
        // frames, and streamReadFrame takes the same non-recursive mutex, so calling it with the
        // lock held would deadlock. It also means a callback can still be entered just after it
        // was unregistered.
        NewFrameCallback callback;
        void* cookie;
        {
            std::lock_guard<std::mutex> lock(mutex);
            callback = color.callback;
            cookie = color.cookie;
        }
        if (callback)
            callback(&color, cookie);
    }
    // The number of delivered frames not yet released; 0 means that each successful read was
    // paired with a release.
    int readsAndReleasesDiffer()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reads - releases;
    }

    std::vector<std::string> uris = {"fake://device/1", "fake://device/2"};
    // Both lists offer 640 by 480 and 4 by 2, so a request for 320 by 240 finds no mode. The last
    // depth entry repeats 4 by 2 in another pixel format, while the tests expect
    // PIXEL_FORMAT_DEPTH_1_MM to be chosen.
    std::vector<VideoMode> colorModes = {{PIXEL_FORMAT_RGB888, 640, 480, 30}, {PIXEL_FORMAT_RGB888, 4, 2, 30}};
    std::vector<VideoMode> depthModes = {{PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30}, {PIXEL_FORMAT_DEPTH_1_MM, 4, 2, 30},
                                         {101, 4, 2, 30}};
    // The sizes of the frames handed out, separate from the selected modes, so a test can change
    // them in mid-stream.
    int colorSize[2] = {4, 2};
    int depthSize[2] = {4, 2};
    int shortBy = 0;
    bool failInitialize = false;
    bool failOpen = false;
    bool failStart = false;
    bool ignoreMirroring = false;  // mirroring reads 1 whatever was set
    // Atomic because it can be read on a callback thread while the test changes it. stallMs is a
    // plain int, so it has to be set before the thread that fires is started.
    std::atomic<bool> stall{false};
    int stallMs = -1;  // how long a stalled read waits; -1: its time-out
    int version = 0;
    int initializations = 0;
    int shutdowns = 0;
    int closes = 0;
    int registration = 0;
    bool sync = false;
    bool deviceOpenFlag = false;
    std::string openedUri;
    StreamState color;
    StreamState depth;
    // Guards the callback pairs and the read and release counts.
    std::mutex mutex;
    int reads = 0;
    int releases = 0;
};

// Builds the request passed to initialize. The name is the URI of the device to open, and an empty
// name asks for any device.
Camera depthCamera(const char* name, int w, int h, int flip = Camera::FLIP_NONE)
{
    Camera c;
    c.index = Camera::BASE_INDEX_OPENNI;
    c.friendlyName = stlcompat::String(name);
    c.resolution = Vector2di(w, h);
    c.flip = flip;
    c.downsample = 1;
    return c;
}

class OpenNI2CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log level is global, so the old one is kept and put back in TearDown for the tests
        // that follow.
        m_level = getLogLevel();
        setGlobalLogLevel(1);
    }
    void TearDown() override { setGlobalLogLevel(m_level); }
    int m_level;
    std::shared_ptr<FakeOpenNI2> api = std::make_shared<FakeOpenNI2>();
};

}  // namespace

TEST_F(OpenNI2CaptureTest, DeviceList)
{
    stlcompat::Vector<Camera> list = ImageCaptureComponentWin32OpenNI::getDeviceList(*api);
    EXPECT_EQ(IOpenNI2Api::API_VERSION, api->version);
    ASSERT_EQ(2u, list.size());
    for (unsigned i = 0; i < 2; ++i) {
        // The literal pins the numbering callers rely on: the first device is 5000, the second
        // 5001.
        EXPECT_EQ(5000 + static_cast<int>(i), list[i].index);
        EXPECT_STREQ(api->uris[i].c_str(), list[i].friendlyName.c_str());
        // The fake's 640 by 480 mode is both its first and its largest, so this does not tell
        // which of the two rules picked it.
        EXPECT_EQ(640, list[i].resolution.x);
        EXPECT_EQ(480, list[i].resolution.y);
        EXPECT_EQ(30.0f, list[i].fps.x);
        EXPECT_EQ(30.0f, list[i].fps.y);
        EXPECT_EQ(1, list[i].downsample);
        EXPECT_TRUE(list[i].isDepthCamera());
    }
    EXPECT_EQ(0, api->shutdowns);  // the library stays initialised

    // No devices is a successful call with an empty result, unlike the failure below.
    api->uris.clear();
    EXPECT_EQ(0u, ImageCaptureComponentWin32OpenNI::getDeviceList(*api).size());

    api->failInitialize = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0u, ImageCaptureComponentWin32OpenNI::getDeviceList(*api).size());
    // The URI list is already empty here, so the message, not the list size, is what shows that
    // the failure was noticed.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("ERROR: ERROR: fake extended error"));
}

TEST_F(OpenNI2CaptureTest, InitializeOpensDeviceAndSelectsModes)
{
    struct Case {
        const char* name;
        const char* uri;
        int width, height;
        bool failOpen;
        bool ok;
        const char* openedUri;
        bool printsError;
    };
    // The third case fails after the device was opened, when no mode fits, and prints the driver's
    // error; the fourth fails at opening and prints none. The URI is expected in both, since the
    // fake records it before failing.
    const Case cases[] = {
        {"empty name opens any device", "", 4, 2, false, true, "<any>", false},
        {"listed URI", "fake://device/2", 640, 480, false, true, "fake://device/2", false},
        {"size without modes", "", 320, 240, false, false, "<any>", true},
        {"device does not open", "", 4, 2, true, false, "<any>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps flags, modes and the opened URI from carrying over.
        api = std::make_shared<FakeOpenNI2>();
        api->failOpen = c.failOpen;
        ImageCaptureComponentWin32OpenNI component(api);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.ok, component.initialize(depthCamera(c.uri, c.width, c.height)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.openedUri, api->openedUri);
        EXPECT_EQ(c.printsError, err.find("ERROR: ERROR: fake extended error\n") != std::string::npos) << err;
        if (c.ok) {
            EXPECT_EQ(IOpenNI2Api::PIXEL_FORMAT_RGB888, api->color.mode.pixelFormat);
            EXPECT_EQ(IOpenNI2Api::PIXEL_FORMAT_DEPTH_1_MM, api->depth.mode.pixelFormat);
            EXPECT_EQ(c.width, api->depth.mode.width);
            EXPECT_EQ(c.width, component.getCamera().resolution.x);
        } else if (!c.failOpen) {
            // What was opened is closed again.
            EXPECT_TRUE(api->color.destroyed);
            EXPECT_FALSE(api->deviceOpenFlag);
        }
    }
}

TEST_F(OpenNI2CaptureTest, StartAndStopDriveTheStreams)
{
    {
        ImageCaptureComponentWin32OpenNI component(api);
        EXPECT_FALSE(component.start());  // nothing opened yet
        // The horizontal flip is what makes both streams expect mirroring 1 below; the second
        // initialize asks for no flip and expects 0.
        ASSERT_TRUE(component.initialize(depthCamera("", 4, 2, Camera::FLIP_HORIZONTAL)));
        ASSERT_TRUE(component.start());
        EXPECT_TRUE(api->color.started);
        EXPECT_TRUE(api->depth.started);
        EXPECT_EQ(1, api->color.mirroring);
        EXPECT_EQ(1, api->depth.mirroring);
        EXPECT_EQ(IOpenNI2Api::IMAGE_REGISTRATION_DEPTH_TO_COLOR, api->registration);
        EXPECT_TRUE(api->sync);
        EXPECT_EQ(1, api->color.registrations);
        EXPECT_EQ(1, api->depth.registrations);

        // Stopping goes further than halting the streams: it unregisters both callbacks, destroys
        // the streams, closes the device and shuts the library down. That is why a new initialize
        // is needed before the next start.
        EXPECT_TRUE(component.stop());
        EXPECT_EQ(1, api->color.unregistrations);
        EXPECT_EQ(1, api->depth.unregistrations);
        EXPECT_FALSE(api->color.started);
        EXPECT_TRUE(api->color.destroyed);
        EXPECT_TRUE(api->depth.destroyed);
        EXPECT_FALSE(api->deviceOpenFlag);
        EXPECT_EQ(1, api->shutdowns);
        // Unregistration set the stored callback to null, so fire() calls nothing. No frame was
        // fired earlier in this test, hence the expected count of 0.
        api->fire();  // a late callback after stop does nothing
        EXPECT_EQ(0, api->reads);

        // After stop a new initialize opens everything again.
        ASSERT_TRUE(component.initialize(depthCamera("", 4, 2)));
        ASSERT_TRUE(component.start());
        EXPECT_EQ(0, api->color.mirroring);
    }
    EXPECT_FALSE(api->deviceOpenFlag);  // the destructor closes it

    auto failing = std::make_shared<FakeOpenNI2>();
    failing->failStart = true;
    ImageCaptureComponentWin32OpenNI component(failing);
    ASSERT_TRUE(component.initialize(depthCamera("", 4, 2)));
    // Capturing begins after initialize, so the comparison covers the output of start alone. This
    // message goes to standard output without a prefix, unlike the errors of initialize.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(component.start());
    EXPECT_EQ("fake extended error\n", testing::internal::GetCapturedStdout());
}

TEST_F(OpenNI2CaptureTest, FramesCarryColourAndDepth)
{
    ImageCaptureComponentWin32OpenNI component(api);
    ASSERT_TRUE(component.initialize(depthCamera("", 4, 2)));
    ASSERT_TRUE(component.start());
    api->fire();
    Frame* f = component.getNextFrame();
    ASSERT_NE(nullptr, f);
    ImageStruct* img = f->capturedImage;
    ASSERT_NE(nullptr, img);
    EXPECT_EQ(common::ECF_RGB8, img->colorFormat);
    EXPECT_TRUE(img->originIsUpperLeft);
    // 4 pixels of 3 bytes, with no padding. Two such rows make the 24 bytes compared below.
    EXPECT_EQ(12, img->stride);
    EXPECT_GT(img->timestamp, 1.0e9);  // wall-clock seconds
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(i, img->buffer[i]);
    graphics::Image* depth = f->getConvertedImage(common::ECF_D16, 1);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(4, depth->getWidth());
    EXPECT_TRUE(depth->isOriginUpperLeft());
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(100 + i, depth->getData()[i]);
    // One colour callback leads to two reads, one for each stream, although the depth callback was
    // never fired.
    EXPECT_EQ(2, api->reads);
    EXPECT_EQ(0, api->readsAndReleasesDiffer());
}

TEST_F(OpenNI2CaptureTest, MirroringEndsWithBothImagesMirrored)
{
    // The fake's data stands for what the device sends (already mirrored
    // when its mirroring is on). Expected: which images end up reversed
    // against that data.
    struct Case {
        const char* name;
        int flip;
        bool deviceAlwaysMirrors;
        bool colourReversedX;
        bool colourReversedY;
        bool depthReversedX;
    };
    // With FLIP_BOTH the device's mirroring is off, so the component turns the colour image in
    // both axes itself and the depth image stays as delivered. In the last case the device reports
    // mirroring nobody asked for, and both images are reversed in x to undo it.
    const Case cases[] = {
        {"no flip", Camera::FLIP_NONE, false, false, false, false},
        {"mirrored: both stay as the device mirrored them", Camera::FLIP_HORIZONTAL, false, false, false, false},
        {"both ways: mirroring off, colour turned", Camera::FLIP_BOTH, false, true, true, false},
        {"device mirrors unasked: both turned back", Camera::FLIP_NONE, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api = std::make_shared<FakeOpenNI2>();
        api->ignoreMirroring = c.deviceAlwaysMirrors;
        ImageCaptureComponentWin32OpenNI component(api);
        ASSERT_TRUE(component.initialize(depthCamera("", 4, 2, c.flip)));
        ASSERT_TRUE(component.start());
        // The conditional operator binds more loosely than == and ||, so the whole condition
        // chooses between 1 and 0. The 1 expected in the last case also shows that the component
        // sets the property even without a flip, because the fake changes it only when set.
        EXPECT_EQ(c.flip == Camera::FLIP_HORIZONTAL || c.deviceAlwaysMirrors ? 1 : 0, api->depth.mirroring);
        api->fire();
        Frame* f = component.getNextFrame();
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.flip, f->capturedImageFlip);
        // Byte i sits at position i: colour pixel (x, y) starts with 3 (4 y + x).
        const unsigned char* colour = f->capturedImage->buffer;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                // The source position of each output pixel. With both axes reversed, output (0, 0)
                // comes from (3, 1), so its first byte is 3 * (4 * 1 + 3) = 21; reversed in x
                // alone it is 9.
                const int sx = c.colourReversedX ? 3 - x : x;
                const int sy = c.colourReversedY ? 1 - y : y;
                EXPECT_EQ(3 * (4 * sy + sx), colour[3 * (4 * y + x)]) << x << "," << y;
            }
        const unsigned char* depth = f->getConvertedImage(common::ECF_D16, 1)->getData();
        for (int x = 0; x < 4; ++x) {
            // Checks the first byte of each two-byte pixel in the top row. Reversed, pixel 0 comes
            // from pixel 3 and starts with 100 + 2 * 3 = 106.
            const int sx = c.depthReversedX ? 3 - x : x;
            EXPECT_EQ(100 + 2 * sx, depth[2 * x]) << x;
        }
    }
}

TEST_F(OpenNI2CaptureTest, SizeChangesReallocateAndFullRingDropsFrames)
{
    ImageCaptureComponentWin32OpenNI component(api);
    ASSERT_TRUE(component.initialize(depthCamera("", 4, 2)));
    ASSERT_TRUE(component.start());
    for (int i = 0; i < 4; ++i)
        api->fire();  // the fourth finds the ring full
    // Four callbacks times two streams: the dropped frame is still read from both streams and
    // released.
    EXPECT_EQ(8, api->reads);
    EXPECT_EQ(0, api->readsAndReleasesDiffer());
    std::vector<Frame*> frames;
    while (Frame* f = component.getNextFrame()) {
        frames.push_back(f);
        // Keeps the loop from running on if frames were handed out again, and pins the ring at
        // three slots.
        ASSERT_LE(frames.size(), 3u);
        component.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_RENDERING);
    }
    ASSERT_EQ(3u, frames.size());
    // The loop gave the frames back for rendering only, so the slots are still held for tracking.
    // This frees the first one alone, which is why the next frame must come back with its index.
    component.doneWithFrame(frames[0]->index, IImageCaptureComponent::THREAD_MASK_TRACKING);

    api->colorSize[0] = 2;
    api->colorSize[1] = 2;
    api->depthSize[0] = 2;
    // At 2 by 2, colour reports 12 - 5 = 7 bytes and depth 8 - 5 = 3, both ending inside a row.
    api->shortBy = 5;  // frames shorter than their size are copied as far as they go
    api->fire();
    Frame* f = component.getNextFrame();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(frames[0]->index, f->index);
    EXPECT_EQ(2, f->capturedImage->width);
    EXPECT_EQ(2, f->capturedImage->height);
    graphics::Image* depth = f->getConvertedImage(common::ECF_D16, 1);
    ASSERT_NE(nullptr, depth);  // the new size keeps its depth image
    EXPECT_EQ(2, depth->getWidth());
    EXPECT_EQ(2, f->getRenderingImage()->getWidth());
}

TEST_F(OpenNI2CaptureTest, StalledStreamsGiveTheSlotBackAndStopReturns)
{
    ImageCaptureComponentWin32OpenNI component(api);
    ASSERT_TRUE(component.initialize(depthCamera("", 4, 2)));
    ASSERT_TRUE(component.start());
    api->stall = true;
    api->stallMs = 5;
    // One more stalled callback than the ring has slots: if a time-out kept its slot, the ring
    // would be full and the frame fired afterwards would be dropped.
    for (int i = 0; i < 4; ++i)
        api->fire();
    EXPECT_EQ(nullptr, component.getNextFrame());
    api->stall = false;
    api->fire();
    Frame* f = component.getNextFrame();
    ASSERT_NE(nullptr, f);  // the stalled reads did not use up the ring
    component.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_ALL);

    // A callback stuck in a stalled read does not keep stop waiting for ever.
    api->stall = true;
    // Each read now waits for the time-out the component passes in, so the limit on stop below can
    // be given in multiples of READ_TIMEOUT_MS.
    api->stallMs = -1;
    std::thread callbackThread([&]() { api->fire(); });
    // Gives the thread time to get into the stalled read; without the pause stop might run before
    // there is anything to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(component.stop());
    // Measured before the join, so it covers stop alone and not the end of the callback thread.
    const auto waited = std::chrono::steady_clock::now() - t0;
    callbackThread.join();
    EXPECT_LT(waited, std::chrono::milliseconds(4 * ImageCaptureComponentWin32OpenNI::READ_TIMEOUT_MS));
    EXPECT_TRUE(api->color.destroyed);

    // Deleting the component while a callback is inside waits for it to leave.
    auto* heap = new ImageCaptureComponentWin32OpenNI(api);
    ASSERT_TRUE(heap->initialize(depthCamera("", 4, 2)));
    ASSERT_TRUE(heap->start());
    // The stall flag is still set. The read sleeps 100 ms and the delete comes after about 20, so
    // the callback should still be inside the component.
    api->stallMs = 100;
    std::thread late([&]() { api->fire(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The join has to come after the delete; joining first would let the callback finish and leave
    // the destructor nothing to wait for.
    delete heap;
    late.join();
}

TEST_F(OpenNI2CaptureTest, FactoryMakesDepthComponentsFromIndex5000)
{
    IImageCaptureComponent* c = createImageCaptureComponent(false, Camera::BASE_INDEX_OPENNI);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(nullptr, dynamic_cast<ImageCaptureComponentWin32OpenNI*>(c));
    delete c;
    // Keeps whatever the other component prints while it is created out of the test output; the
    // text is not checked.
    testing::internal::CaptureStderr();
    c = createImageCaptureComponent(false, 0);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, dynamic_cast<ImageCaptureComponentWin32OpenNI*>(c));
    delete c;
}

TEST_F(OpenNI2CaptureTest, SystemLibraryWithoutDevicesListsNone)
{
    testing::internal::CaptureStderr();
    // Without an argument the system's own library is used, so the result depends on the machine.
    // With devices attached only their numbering is checked, and the rest runs only when the list
    // is empty.
    stlcompat::Vector<Camera> list = ImageCaptureComponentWin32OpenNI::getDeviceList();
    testing::internal::GetCapturedStderr();
    for (unsigned long i = 0; i < list.size(); ++i)
        EXPECT_EQ(Camera::BASE_INDEX_OPENNI + static_cast<int>(i), list[i].index);
    if (list.empty()) {
        ImageCaptureComponentWin32OpenNI component;
        EXPECT_FALSE(component.initialize(depthCamera("", 640, 480)));
        EXPECT_FALSE(component.start());
        // Stopping a component that never opened a device counts as success, while starting it
        // does not.
        EXPECT_TRUE(component.stop());
    }
    capture::getSystemOpenNI2Api()->shutdown();  // the list leaves the library initialised
}
