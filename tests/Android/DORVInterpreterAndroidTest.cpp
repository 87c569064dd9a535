// The Android DORV interpreter: its native defaults, and a DORV scene run
// through its Java side on the JVM (the Java subclass stands in for the
// application's web view) over the Android SDK with the engine renderer,
// its square drawn on a marker the stand-in camera sees.
#include "JvmFixture.h"
#include "MarkerPreviewFrame.h"

#include "Android/DORVInterpreterAndroid.h"
#include "TrelvoSDK/TrelvoSDKBase.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/TrelvoWorldPOIManager.h"
#include "platform/egl/EglContext.h"

#include "tests/support/DORVTestScene.h"
#include "tests/support/ScratchDir.h"

#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trelvo {
namespace {

using androidtest::jvm;

// The counters start at zero, so after the one round sent with a callback registered each must
// read exactly 1. A 2 would mean that the round sent before registration had been kept and
// delivered late.
struct Callback : IDORVInterpreterCallback {
    int screenshots = 0, ready = 0;
    bool shareScreenshot(ByteBuffer*, bool) override
    {
        ++screenshots;
        return true;
    }
    void onSceneReady() override { ++ready; }
};

TEST(DORVInterpreterAndroid, BeforeTheAndroidInitializeNothingExistsAndNothingFails)
{
    DORVInterpreterAndroid interpreter;
    EXPECT_FALSE(interpreter.loadDORVFile(Path::fromUTF8("/scenes/a/index.xml")));
    EXPECT_TRUE(interpreter.getBasePath().empty());
    // The interface's initialize creates nothing.
    IDORVInterpreter& asInterface = interpreter;
    // Called through the interface reference, so the lookup finds the interface's own two-pointer
    // initialize and not an overload of the Android class. The null checks below show that it
    // leaves the interpreter as it was.
    asInterface.initialize(nullptr, nullptr);
    EXPECT_EQ(interpreter.getPOIManager(), nullptr);
    EXPECT_EQ(interpreter.getDataSource(), nullptr);
    EXPECT_FALSE(interpreter.processURL("dorv://dorvready/"));
    interpreter.update();
    interpreter.loadFinished();
    interpreter.callMediaEvent("s", 2);
    interpreter.onDetailViewClosed();

    // Notifications go to the callback only when there is one.
    unsigned char bytes[2] = {1, 2};
    ByteBuffer jpeg(bytes, 2);
    // This first pair of notifications runs with no callback set and must simply return. The same
    // pair is repeated after registerCallback, and only that one may be counted.
    interpreter.shareScreenshot(&jpeg, false);
    interpreter.onSceneReady();
    Callback callback;
    interpreter.registerCallback(&callback);
    EXPECT_EQ(interpreter.getCallback(), &callback);
    interpreter.shareScreenshot(&jpeg, false);
    interpreter.onSceneReady();
    EXPECT_EQ(callback.screenshots, 1);
    EXPECT_EQ(callback.ready, 1);
}

TEST(DORVInterpreterAndroid, CalendarEventsLogTheAndroidWayAtLowLevelsOnly)
{
    androidtest::LogRecorder log;
    // The log level is global to the process, so the old value is kept and put back at the end.
    // The checks between are EXPECTs, which do not leave the test, so the last line is reached
    // even when one fails.
    const int level = getLogLevel();
    DORVInterpreterAndroid interpreter;
    setGlobalLogLevel(2);
    interpreter.createCalendarEvent(0, 60, "t", "l", "d");
    // One recorder covers both halves, so the empty check has to come before the call at level 1
    // writes its message.
    EXPECT_TRUE(log.lines().empty());
    setGlobalLogLevel(1);
    interpreter.createCalendarEvent(0, 60, "t", "l", "d");
    EXPECT_TRUE(log.contains("createCalendarEvent not implemented on this platform"));
    setGlobalLogLevel(level);
}

// The Java interpreter object and its calls.
class JavaScenePage {
public:
    JavaScenePage()
    {
        JNIEnv* env = jvm();
        cls = env->FindClass("ScenePageInterpreter");
        object = cls ? env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")) : nullptr;
        jclass base = env->FindClass("com/trelvo/sdk/DORVInterpreterAndroid");
        // getCPtr is a static method of the Java base class and returns the native address as a
        // Java long; the cast through intptr_t brings it to pointer width. The pointer is
        // borrowed: C++ never deletes it, and the destructor goes through the Java delete method
        // instead.
        native = reinterpret_cast<DORVInterpreterAndroid*>(static_cast<intptr_t>(env->CallStaticLongMethod(
            base, env->GetStaticMethodID(base, "getCPtr", "(Lcom/trelvo/sdk/DORVInterpreterAndroid;)J"), object)));
    }
    ~JavaScenePage()
    {
        if (object)
            callVoid("delete", "()V");
    }
    // Both arguments are always passed, and JNI reads as many as the signature names: "()V"
    // ignores them, "(JJ)V" takes both. The jlong parameters matter because a plain 0 put straight
    // into the varargs would go in as an int, not as the 64-bit value JNI reads.
    void callVoid(const char* method, const char* signature, jlong a = 0, jlong b = 0)
    {
        JNIEnv* env = jvm();
        env->CallVoidMethod(object, env->GetMethodID(cls, method, signature), a, b);
        check();
    }
    bool callBool(const char* method, const char* signature, jobject argument = nullptr)
    {
        JNIEnv* env = jvm();
        const jboolean r = env->CallBooleanMethod(object, env->GetMethodID(cls, method, signature), argument);
        check();
        return r != JNI_FALSE;
    }
    std::string callString(const char* method)
    {
        JNIEnv* env = jvm();
        jstring s = static_cast<jstring>(
            env->CallObjectMethod(object, env->GetMethodID(cls, method, "()Ljava/lang/String;")));
        // Must come before the string is touched: most JNI functions may not be called while an
        // exception is pending. A null Java string then becomes an empty one, so callers cannot
        // tell the two apart.
        check();
        if (!s)
            return std::string();
        const char* chars = env->GetStringUTFChars(s, nullptr);
        // Copied before the release, since the characters belong to the JVM and the pointer is
        // invalid afterwards.
        std::string result(chars);
        env->ReleaseStringUTFChars(s, chars);
        return result;
    }
    jstring text(const std::string& t) { return jvm()->NewStringUTF(t.c_str()); }
    jobject file(const std::string& path)
    {
        JNIEnv* env = jvm();
        jclass f = env->FindClass("java/io/File");
        return env->NewObject(f, env->GetMethodID(f, "<init>", "(Ljava/lang/String;)V"), text(path));
    }
    bool sawScript(const std::string& part) { return callBool("sawScript", "(Ljava/lang/String;)Z", text(part)); }
    // A Java exception does not unwind C++ code; it stays pending until it is cleared. It is
    // printed first, while it still exists, then cleared so that later JNI calls are legal.
    // ADD_FAILURE marks the test as failed but lets it run on.
    void check()
    {
        JNIEnv* env = jvm();
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            ADD_FAILURE() << "Java exception";
        }
    }

    // The class and the object are JNI local references, valid only on the thread that created
    // them, so a page must be used and destroyed on that same thread.
    jclass cls = nullptr;
    jobject object = nullptr;
    DORVInterpreterAndroid* native = nullptr;
};

TEST(DORVInterpreterAndroid, TheSceneThroughTheJavaSideReachesTheSameEngineCalls)
{
    ASSERT_NE(jvm(), nullptr);
    const int level = getLogLevel();
    setGlobalLogLevel(5);
    testsupport::ScratchDir scene("trelvo-android-dorv");
    testsupport::ScratchDir cache("trelvo-android-dorv-cache");
    ASSERT_TRUE(scene.ok() && cache.ok());
    testsupport::writeDORVTestScene(scene.path);
    const std::vector<unsigned char> preview = androidtest::markerFrame();
    ASSERT_FALSE(preview.empty()) << "docs/images/marker-id-3.png is missing";
    // A phone without a calibration of its own (612.2 px at 640x480) and one camera.
    androidtest::setDeviceModel("Unlisted phone");
    androidtest::addCameraDevice(0, {{640, 480}});

    platform::egl::PbufferContext context;
    platform::egl::PbufferRequest request;
    request.width = 64;
    request.height = 48;
    request.alphaBits = 8;
    request.depthBits = 16;
    ASSERT_TRUE(context.create(request));
    {
        // The SDK lives in an inner scope so that it is destroyed while the EGL context still
        // exists; the context is released only after the closing brace.
        std::unique_ptr<ITrelvoSDKAndroid> sdk(CreateTrelvoSDKAndroid(androidtest::newActivity(cache.path)));
        ASSERT_NE(sdk, nullptr);
        TrelvoSDKBase* base = dynamic_cast<TrelvoSDKBase*>(sdk.get());
        ASSERT_NE(base, nullptr);
        base->initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);

        // Declared after the SDK and therefore destroyed before it. The interpreter receives the
        // SDK's raw address in initialize, so the SDK has to outlive it.
        JavaScenePage page;
        ASSERT_NE(page.native, nullptr);
        page.callVoid("initialize", "(JJ)V", static_cast<jlong>(reinterpret_cast<intptr_t>(sdk.get())), 0);
        ASSERT_NE(page.native->getPOIManager(), nullptr);
        EXPECT_EQ(sdk->getRegisteredCallback(), static_cast<ITrelvoSDKCallback*>(page.native->getPOIManager()));

        ASSERT_TRUE(page.callBool("loadDORVFile", "(Ljava/io/File;)Z", page.file(scene.path + "/index.xml")));
        EXPECT_EQ(page.callString("getBasePath"), scene.path + "/");
        // The page loaded: its queued calls go in as one flush.
        ASSERT_TRUE(page.callBool("requestsPending", "()Z"));
        EXPECT_EQ(page.callString("lastFlushed"),
                  std::string(testsupport::dorvTestSceneReadyCall()) + ";" + testsupport::dorvTestSceneAddCall());
        page.callVoid("loadFinished", "()V");

        // Looks the object up again on each call, because it is missing until the page's add call
        // has been handled and its geometry may follow later.
        auto walker = [&] { return page.native->getDataSource()->getPOIForID("walker", true); };
        // Each round renders and updates, and the loop ends as soon as the geometry is there. The
        // limit of 50 turns a scene that never loads into a failed ASSERT instead of a hang.
        for (int i = 0; i < 50 && !(walker() && walker()->geometry); ++i) {
            sdk->render();
            page.callVoid("update", "()V");
        }
        ASSERT_TRUE(walker() && walker()->geometry);
        IGeometry* geometry = walker()->geometry;
        EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);
        // The ready event may come some updates after the geometry, so up to 10 more are allowed.
        // The searched text stops after the event name, which leaves the remaining arguments of
        // the call open.
        for (int i = 0; i < 10 && !page.sawScript("callObjectEvent(\"walker\",dorv.Events.Object.ONREADY"); ++i)
            page.callVoid("update", "()V");
        EXPECT_TRUE(page.sawScript("callObjectEvent(\"walker\",dorv.Events.Object.ONREADY"));

        // The camera sees a marker printed 240 mm wide (its 144 px outer
        // square): coordinate system 1 is tracked and the square faces the
        // camera on it, drawn over the see-through colour.
        ASSERT_TRUE(sdk->setTrackingConfiguration(stlcompat::String("MARKER ID=3 SIZE=240"), false));
        stlcompat::Vector<Camera> cameras = sdk->getCameraList();
        ASSERT_EQ(cameras.size(), 1u);
        Camera camera = cameras[0];
        ASSERT_TRUE(sdk->startCamera(camera));
        sdk->setSeeThrough(true);
        sdk->setSeeThroughColor(0, 0, 255, 255);
        // Each round feeds one preview frame, then renders and updates, until coordinate system 1
        // is tracked or 20 frames are used up.
        for (int i = 0; i < 20 && !sdk->getTrackingValues(1).isTrackingState(); ++i) {
            ASSERT_TRUE(androidtest::deliverCameraFrame(0, preview)) << "the camera preview is not running";
            sdk->render();
            page.callVoid("update", "()V");
        }
        ASSERT_TRUE(sdk->getTrackingValues(1).isTrackingState());
        // One more frame, so that the picture read back is drawn with the marker already tracked
        // rather than in the round where tracking began.
        sdk->render();
        std::unique_ptr<ImageStruct> shot(base->getScreenshotImage());
        ASSERT_TRUE(shot && shot->buffer);
        ASSERT_EQ(shot->colorFormat, common::ECF_RGBA8);
        ASSERT_EQ(shot->width, 64);
        ASSERT_EQ(shot->height, 48);
        // Pinhole arithmetic: the focal length scales with the width, 612.2 * 64 / 640 = 61.22 px.
        // A 240 mm marker seen 144 px wide at 612.2 px stands 612.2 * 240 / 144 = about 1020.3 mm
        // away. In the 64 px picture the marker is then 61.22 * 240 / 1020.3 = 14.4 px wide.
        const double focal = 612.2 * 64.0 / 640.0, distance = 612.2 * 240.0 / 144.0;
        testsupport::expectDORVTestSceneSquare(shot->buffer, 4 * shot->width, 4,
                                               testsupport::dorvTestSceneSquareOnScreen(focal, distance, 0));
        shot->release();

        // A touch reaches the page, whose handler moves the square.
        JNIEnv* env = jvm();
        // Called through env directly because callVoid passes only jlongs. The answer has to be
        // set before the pick, since the page's handler runs during it.
        env->CallVoidMethod(page.object,
                            env->GetMethodID(page.cls, "setTouchCall", "(Ljava/lang/String;)V"),
                            page.text(testsupport::dorvTestSceneMoveCall()));
        // No update follows before the checks: the event to the page, the flush of its answer and
        // the move to x = 600 must all be finished when onObjectPicked returns.
        page.native->getPOIManager()->onObjectPicked(walker(), true);
        EXPECT_TRUE(page.sawScript("callObjectEvent(\"walker\",dorv.Events.Object.ONTOUCHENDED"));
        EXPECT_EQ(page.callString("lastFlushed"), testsupport::dorvTestSceneMoveCall());
        EXPECT_EQ(geometry->getTranslation().x, 600.0f);

        // A sound-complete event from the Java side reaches the page.
        env->CallVoidMethod(page.object, env->GetMethodID(page.cls, "callMediaEvent", "(Ljava/lang/String;I)V"),
                            page.text("ding"), 2);
        EXPECT_TRUE(page.sawScript("dorv.Events.callMediaEvent(\"ding\",dorv.Events.Media.ONSOUNDPLAYBACKCOMPLETE);"));
        sdk->stopCamera();
    }
    context.release();
    androidtest::removeCameraDevices();
    androidtest::setDeviceModel("Host");
    setGlobalLogLevel(level);
}

}  // namespace
}  // namespace trelvo
