/*
 * Checks the callback interfaces an application implements, and the default parts of the sensors
 * interface. sendAll drives a callback through its base pointer, and at the other end sit classes
 * with no overrides, with overrides of old signatures, or with mocks. The CallbacksTest fixture
 * sets the log level before a test and restores it afterwards, so captured stderr tells whether a
 * default body logged. Two tests call functions by vtable index instead of by name, which pins the
 * binary order of the operations. The SensorsComponentBase tests run without the fixture.
 */
#include <trelvo/ICustomAnimationCallback.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/IMovieTextureCallback.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/IVisualSearchCallback.h>

#include "Common/System/Logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace trelvo;

namespace {

// An application callback that overrides nothing.
class SilentCallback : public ITrelvoSDKCallback {};

class SilentSearchCallback : public IVisualSearchCallback {};

// Overrides only the former String signatures: they must never be reached
// through the current ones.
class LegacyCallback : public ITrelvoSDKCallback {
public:
    int legacyCalls = 0;

private:
    // Private access does not stop virtual dispatch: a call to the String form through a base
    // pointer would still land here and raise legacyCalls.
    void onCameraImageSaved(const stlcompat::String&) override { ++legacyCalls; }
    void onInstantTrackingEvent(bool, const stlcompat::String&) override { ++legacyCalls; }
    void onMovieEnd(IGeometry*, const stlcompat::String&) override { ++legacyCalls; }
    void onScreenshotSaved(const stlcompat::String&) override { ++legacyCalls; }
};

// Mocks three of the operations; the others that sendAll sends fall through to the base's default
// bodies, so gmock does not see them.
class MockCallback : public ITrelvoSDKCallback {
public:
    MOCK_METHOD(void, onSDKReady, (), (override));
    MOCK_METHOD(void, onTrackingEvent, (const stlcompat::Vector<TrackingValues>&), (override));
    MOCK_METHOD(void, onRenderEvent, (const RenderEvent&), (override));
};

class MovieEnd : public IMovieTextureCallback {
public:
    IMovieTexture* texture = nullptr;
    IGeometry* geometry = nullptr;
    void onMovieTextureEnd(IMovieTexture* t, IGeometry* g) override {
        texture = t;
        geometry = g;
    }
};

class AnimationEnd : public ICustomAnimationCallback {
public:
    IGeometry* geometry = nullptr;
    void onCustomAnimationEnd(IGeometry* g) override { geometry = g; }
};

// Every event through the interface, as the library would send them.
void sendAll(ITrelvoSDKCallback* cb) {
    // The address is made up and travels as a plain value, so no callback used with sendAll may
    // dereference it.
    IGeometry* geometry = reinterpret_cast<IGeometry*>(0x1234);
    const Path path = Path::fromUTF8("/tmp/file.jpg");
    ImageStruct image;
    RenderEvent ev;
    stlcompat::Vector<TrackingValues> values;
    // One element lets a receiver tell this vector from an empty one; OverridesReceiveTheirEvents
    // matches on size 1.
    values.push_back(TrackingValues());
    cb->onSDKReady();
    cb->onError(1, stlcompat::String("error"));
    cb->onWarning(2, stlcompat::String("warning"));
    cb->onAnimationEnd(geometry, stlcompat::String("walk"));
    // The type of path picks the overload: a Path selects the current signature, while a String
    // would select the former one.
    cb->onMovieEnd(geometry, path);
    cb->onNewCameraFrame(&image);
    cb->onCameraImageSaved(path);
    cb->onRenderEvent(ev);
    cb->onScreenshotImage(&image);
    cb->onScreenshotSaved(path);
    cb->onTrackingEvent(values);
    cb->onInstantTrackingEvent(true, path);
    // Repeats the event with false and a default-built Path, so a default body that logs just for
    // that combination would be caught as well.
    cb->onInstantTrackingEvent(false, Path());
}

class CallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The level has to be read before the next line overwrites it, or TearDown would have
        // nothing to restore.
        previousLevel = getLogLevel();
        // The former signatures print their error at level 1 and not at level 2. Level 0 lies on
        // the printing side, so an empty capture means that no such error was raised, not that it
        // was filtered out.
        setGlobalLogLevel(0);
    }
    // Runs even after a failed ASSERT, so a level changed inside a test body does not leak into
    // the next test.
    void TearDown() override { setGlobalLogLevel(previousLevel); }
    int previousLevel = 1;
};

}  // namespace

TEST_F(CallbacksTest, DefaultBodiesAreSilent) {
    SilentCallback cb;
    // gtest allows one open capture per stream. Each one started here is closed by its GetCaptured
    // call below, which also returns the text.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    sendAll(&cb);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CallbacksTest, LegacySignaturesAreNeverReached) {
    LegacyCallback cb;
    testing::internal::CaptureStderr();
    // Five of these calls carry a Path to an operation that LegacyCallback overrides for String:
    // onInstantTrackingEvent twice, the other three once. The base's Path bodies take them, so the
    // count stays 0.
    sendAll(&cb);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cb.legacyCalls, 0);
}

TEST_F(CallbacksTest, OverridesReceiveTheirEvents) {
    MockCallback cb;
    // Expectations have to be set before sendAll runs. gmock checks the counts when cb is
    // destroyed, so a missing call fails at the end of the test.
    EXPECT_CALL(cb, onSDKReady()).Times(1);
    EXPECT_CALL(cb, onRenderEvent(testing::_)).Times(1);
    EXPECT_CALL(cb, onTrackingEvent(testing::Property(&stlcompat::Vector<TrackingValues>::size, 1u))).Times(1);
    sendAll(&cb);
}

TEST_F(CallbacksTest, VisualSearchDefaultsIgnoreEverything) {
    SilentSearchCallback cb;
    IVisualSearchCallback* base = &cb;
    stlcompat::Vector<VisualSearchResponse> results;
    results.push_back(VisualSearchResponse());
    testing::internal::CaptureStderr();
    // Four codes, each with a one-element list and an empty one, give eight calls, so a default
    // body that logs for one code or for an empty list would show up.
    for (int code : {0, -1, 1, 404}) {
        base->onVisualSearchResult(results, code);
        base->onVisualSearchResult(stlcompat::Vector<VisualSearchResponse>(), code);
    }
    for (EVISUAL_SEARCH_STATE s : {EVSS_IDLE, EVSS_DEVICE_MOVING, EVSS_SERVER_COMMUNICATION})
        base->onVisualSearchStatusChanged(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CallbacksTest, InternalCallbacksAreCalledThroughTheInterface) {
    MovieEnd movie;
    AnimationEnd animation;
    IMovieTextureCallback* m = &movie;
    ICustomAnimationCallback* a = &animation;
    // Both addresses are made up and are compared, not dereferenced. They differ, so each stored
    // pointer can be traced to its argument.
    IGeometry* g = reinterpret_cast<IGeometry*>(0x42);
    IMovieTexture* t = reinterpret_cast<IMovieTexture*>(0x43);
    m->onMovieTextureEnd(t, g);
    a->onCustomAnimationEnd(g);
    EXPECT_EQ(movie.texture, t);
    EXPECT_EQ(movie.geometry, g);
    EXPECT_EQ(animation.geometry, g);
    static_assert(std::is_abstract<IMovieTextureCallback>::value, "pure interface");
    static_assert(std::is_abstract<ICustomAnimationCallback>::value, "pure interface");
}

TEST_F(CallbacksTest, InterfacesAreDeletedThroughTheBase) {
    static_assert(std::has_virtual_destructor<ITrelvoSDKCallback>::value, "virtual destructor");
    static_assert(std::has_virtual_destructor<IVisualSearchCallback>::value, "virtual destructor");
    static_assert(std::has_virtual_destructor<IMovieTextureCallback>::value, "virtual destructor");
    static_assert(std::has_virtual_destructor<ICustomAnimationCallback>::value, "virtual destructor");
    // The one word is the vtable pointer, which leaves no room for a data member. Adding a member
    // to the interface stops the build here.
    static_assert(sizeof(ITrelvoSDKCallback) == sizeof(void*), "no data members");
    static_assert(sizeof(IVisualSearchCallback) == sizeof(void*), "no data members");

    // Destroys a derived object through the interface pointer, which is defined behaviour because
    // of the virtual destructor asserted above.
    ITrelvoSDKCallback* cb = new SilentCallback();
    delete cb;

    // Copying an interface copies no state and keeps the target's own type.
    SilentCallback a, b;
    ITrelvoSDKCallback& ref = a;
    EXPECT_EQ(&(ref = b), &ref);
    SilentCallback c(a);
    (void)c;
}

namespace {

// Itanium C++ ABI: slots 0 and 1 hold the destructors, the operations follow
// in declaration order. Applications built separately depend on that order.
template <class Fn>
Fn slot(ITrelvoSDKCallback* cb, int index) {
    // The first word of the object is its vtable pointer, so one dereference yields the table of
    // the object's real type.
    void** vtable = *reinterpret_cast<void***>(cb);
    // The entry is called as a free function whose first parameter stands for this. The compiler
    // cannot check Fn against the real method, so the caller must spell out the exact parameter
    // list.
    return reinterpret_cast<Fn>(vtable[index]);
}

// Each override writes its own name into last, so a call by index reveals which operation sits in
// that slot.
class Recorder : public ITrelvoSDKCallback {
public:
    std::string last;
    void onSDKReady() override { last = "onSDKReady"; }
    void onError(int, const stlcompat::String&) override { last = "onError"; }
    void onWarning(int, const stlcompat::String&) override { last = "onWarning"; }
    void onAnimationEnd(IGeometry*, const stlcompat::String&) override { last = "onAnimationEnd"; }
    void onMovieEnd(IGeometry*, const Path&) override { last = "onMovieEnd"; }
    void onNewCameraFrame(ImageStruct*) override { last = "onNewCameraFrame"; }
    void onCameraImageSaved(const Path&) override { last = "onCameraImageSaved"; }
    void onRenderEvent(const RenderEvent&) override { last = "onRenderEvent"; }
    void onScreenshotImage(ImageStruct*) override { last = "onScreenshotImage"; }
    void onScreenshotSaved(const Path&) override { last = "onScreenshotSaved"; }
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>&) override { last = "onTrackingEvent"; }
    void onInstantTrackingEvent(bool, const Path&) override { last = "onInstantTrackingEvent"; }
};

}  // namespace

TEST_F(CallbacksTest, VirtualOrderOfThePublicOperations) {
    Recorder r;
    const Path path = Path::fromUTF8("/x");
    const stlcompat::String text("t");
    ImageStruct image;
    RenderEvent ev;
    stlcompat::Vector<TrackingValues> values;
    IGeometry* g = nullptr;

    // The object is passed twice: once to find the table and once as the hidden this argument. The
    // index is 2 plus the position in the declaration, so the first operation has slot 2 and the
    // twelfth slot 13.
    slot<void (*)(ITrelvoSDKCallback*)>(&r, 2)(&r);
    EXPECT_EQ(r.last, "onSDKReady");
    slot<void (*)(ITrelvoSDKCallback*, int, const stlcompat::String&)>(&r, 3)(&r, 1, text);
    EXPECT_EQ(r.last, "onError");
    // onError and onWarning share a signature, so swapping them would still run without trouble;
    // the recorded name is what tells slot 3 from slot 4.
    slot<void (*)(ITrelvoSDKCallback*, int, const stlcompat::String&)>(&r, 4)(&r, 1, text);
    EXPECT_EQ(r.last, "onWarning");
    slot<void (*)(ITrelvoSDKCallback*, IGeometry*, const stlcompat::String&)>(&r, 5)(&r, g, text);
    EXPECT_EQ(r.last, "onAnimationEnd");
    slot<void (*)(ITrelvoSDKCallback*, IGeometry*, const Path&)>(&r, 6)(&r, g, path);
    EXPECT_EQ(r.last, "onMovieEnd");
    slot<void (*)(ITrelvoSDKCallback*, ImageStruct*)>(&r, 7)(&r, &image);
    EXPECT_EQ(r.last, "onNewCameraFrame");
    slot<void (*)(ITrelvoSDKCallback*, const Path&)>(&r, 8)(&r, path);
    EXPECT_EQ(r.last, "onCameraImageSaved");
    slot<void (*)(ITrelvoSDKCallback*, const RenderEvent&)>(&r, 9)(&r, ev);
    EXPECT_EQ(r.last, "onRenderEvent");
    slot<void (*)(ITrelvoSDKCallback*, ImageStruct*)>(&r, 10)(&r, &image);
    EXPECT_EQ(r.last, "onScreenshotImage");
    slot<void (*)(ITrelvoSDKCallback*, const Path&)>(&r, 11)(&r, path);
    EXPECT_EQ(r.last, "onScreenshotSaved");
    slot<void (*)(ITrelvoSDKCallback*, const stlcompat::Vector<TrackingValues>&)>(&r, 12)(&r, values);
    EXPECT_EQ(r.last, "onTrackingEvent");
    slot<void (*)(ITrelvoSDKCallback*, bool, const Path&)>(&r, 13)(&r, true, path);
    EXPECT_EQ(r.last, "onInstantTrackingEvent");
}

TEST_F(CallbacksTest, FormerSignaturesPrintTheirErrorAfterThePublicOnes) {
    // Overrides nothing, so the slots lead to the base's own bodies, which do the printing.
    SilentCallback cb;
    const stlcompat::String text("/x");
    struct Case {
        int slot;
        const char* line;
    } cases[] = {
        {14, "ERROR: Old ITrelvoSDKCallback::onCameraImageSaved signature not supported anymore!\n"},
        {15, "ERROR: Old ITrelvoSDKCallback::onInstantTrackingEvent signature not supported anymore!\n"},
        {16, "ERROR: Old ITrelvoSDKCallback::onMovieEnd signature not supported anymore!\n"},
        {17, "ERROR: Old ITrelvoSDKCallback::onScreenshotSaved signature not supported anymore!\n"},
    };
    // Each of the four slots runs at level 1, where the line must appear, and at level 2, where
    // stderr must stay empty.
    for (const Case& c : cases) {
        for (int level : {1, 2}) {
            setGlobalLogLevel(level);
            testing::internal::CaptureStderr();
            // The signature differs by slot, so each call is written out with a literal index. A
            // new table row needs its own case, since the default branch calls slot 17.
            switch (c.slot) {
            case 14:
                slot<void (*)(ITrelvoSDKCallback*, const stlcompat::String&)>(&cb, 14)(&cb, text);
                break;
            case 15:
                slot<void (*)(ITrelvoSDKCallback*, bool, const stlcompat::String&)>(&cb, 15)(&cb, true, text);
                break;
            case 16:
                slot<void (*)(ITrelvoSDKCallback*, IGeometry*, const stlcompat::String&)>(&cb, 16)(&cb, nullptr,
                                                                                                 text);
                break;
            default:
                slot<void (*)(ITrelvoSDKCallback*, const stlcompat::String&)>(&cb, 17)(&cb, text);
                break;
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), level <= 1 ? c.line : "") << c.slot;
        }
    }
}

namespace {

// Implements only the pure operations; the base supplies the rest.
class FixedSensors : public ISensorsComponent {
public:
    SensorValues values;
    int running = 0;
    // Adds the requested bits and returns the whole running mask, including bits set by earlier
    // calls.
    int start(int sensors) override { return running |= sensors; }
    // Clears the given bits but returns the argument, not what is still running: stop(0xFFFF)
    // returns 0xFFFF and leaves running at 0.
    int stop(int sensors) override {
        running &= ~sensors;
        return sensors;
    }
    LLACoordinate getLocation() override { return values.location; }
    Vector3d getGravity() override { return values.gravity; }
    float getHeading() override { return values.heading; }
    SensorValues getSensorValues() override { return values; }
};

}  // namespace

TEST(SensorsComponentBase, DefaultBodies) {
    FixedSensors s;
    s.values.location = LLACoordinate(48.0, 11.0, 500, 5);
    s.values.headingTimestamp = 1;
    ISensorsComponent* c = &s;

    // The base's manual-location operations leave the component alone.
    c->setManualLocation(LLACoordinate(1, 2, 3, 4));
    EXPECT_EQ(c->getLocation(), LLACoordinate(48.0, 11.0, 500, 5));
    c->resetManualLocation();
    EXPECT_EQ(c->getLocation(), LLACoordinate(48.0, 11.0, 500, 5));

    // getLastSensorValues is the default record, not the current values.
    const SensorValues last = c->getLastSensorValues();
    // The component does hold a location, so a base that forwarded to getSensorValues would fail
    // here.
    EXPECT_FALSE(last.hasLocation());
    EXPECT_FALSE(last.hasHeading());
    EXPECT_EQ(last.heading, -1.0f);
    EXPECT_TRUE(c->getSensorValues().hasLocation());

    // Location is bit 1 and gravity is bit 2, so the mask starting from 0 becomes 3.
    EXPECT_EQ(c->start(ISensorsComponent::SENSOR_LOCATION | ISensorsComponent::SENSOR_GRAVITY), 3);
    EXPECT_EQ(c->stop(ISensorsComponent::SENSOR_ALL), 0xFFFF);
    EXPECT_EQ(s.running, 0);
}

TEST(SensorsComponentBase, Flags) {
    const int flags[] = {ISensorsComponent::SENSOR_NONE,
                         ISensorsComponent::SENSOR_LOCATION,
                         ISensorsComponent::SENSOR_GRAVITY,
                         ISensorsComponent::SENSOR_HEADING,
                         ISensorsComponent::SENSOR_ATTITUDE,
                         ISensorsComponent::SENSOR_USER_ACCELERATION,
                         ISensorsComponent::SENSOR_DEVICE_MOVEMENT,
                         ISensorsComponent::SENSOR_DEVICE_ACCELEROMETER,
                         ISensorsComponent::SENSOR_DEVICE_GYROSCOPE,
                         ISensorsComponent::SENSOR_DEVICE_MAGNETOMETER};
    EXPECT_EQ(flags[0], 0);
    // The expected value comes from the array index, so the table must stay in bit order: entry 1
    // is 1, entry 2 is 2, entry 9 is 256.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(flags[i], 1 << (i - 1));
    // Sixteen set bits reach beyond the nine named flags, whose sum is 511.
    EXPECT_EQ(ISensorsComponent::SENSOR_ALL, 0xFFFF);
    static_assert(std::is_abstract<ISensorsComponent>::value, "pure operations remain");
}
