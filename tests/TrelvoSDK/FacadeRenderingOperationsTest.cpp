// The facade's own logic around rendering: location and radar steps of the
// frame loop, screen rotation while frozen, see-through, camera-image
// coordinates and the internal operations for the content subsystems.
#include "FacadeContentSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

// Logs the rotation and rendering-image switches it gets.
class SwitchLoggingCapture : public FakeCapture {
public:
    using FakeCapture::FakeCapture;
    // Logged as the enum's number, so a quarter turn reads "capture rotation 1" and a half turn
    // would read 2.
    void setScreenRotation(ESCREEN_ROTATION rotation) override
    {
        log->add("capture rotation " + std::to_string(static_cast<int>(rotation)));
    }
    void setShouldWriteRenderingImage(bool write) override
    {
        log->add(std::string("capture writes rendering image ") + (write ? "yes" : "no"));
    }
};

// Writes to the same log as the capture, so a test can check the order in which the two are told
// as well as the values.
class RotationLoggingRenderer : public ContentRenderer {
public:
    using ContentRenderer::ContentRenderer;
    void setScreenRotation(int rotation) override { log->add("renderer rotation " + std::to_string(rotation)); }
};

TEST(FacadeFrameLoopContent, AnchoredGeometriesAndTheRadarUpdateBeforeDrawing)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    ContentSDK sdk;
    FakeCapture* capture = new FakeCapture(sdk.log);
    // Every frame the fake can deliver carries this latitude; it is the 48 in the expected
    // location events.
    for (Frame& frame : capture->frames)
        frame.sensorValues.location.latitude = 48;
    sdk.install(capture);
    ContentRenderer* renderer = sdk.installContent();
    FakeGeometry* anchored = renderer->make("anchored", EGEOMETRY_TYPE_3D);
    anchored->setLocationAnchored(true);
    // Not anchored, so it must get no location. Its name is among the prefixes filtered below, and
    // a stray event would break the comparison.
    renderer->make("plain", EGEOMETRY_TYPE_3D);
    renderer->radar = new FakeRadar(sdk.log);
    // These limits come back as the 10 and 900 at the end of each location event.
    sdk.setLLAObjectRenderingLimits(10, 900);
    sdk.setRunningSensorMask(1);
    sdk.setScreenRotation(ESCREEN_ROTATION_90);

    // Drops the events of the set-up, so what follows stems from a single render().
    sdk.log->events.clear();
    sdk.render();
    // The comparison includes the order: the location and the radar come before "begin", so the
    // frame is drawn with up-to-date values.
    EXPECT_EQ(eventsStartingWith(*sdk.log, {"anchored", "plain", "radar", "begin", "end"}),
              (std::vector<std::string>{"anchored location 48 valid 10 900", "radar update 1 values", "begin", "end"}));

    // Without a new frame: no location update, the radar gets no values.
    capture->produce = false;
    sdk.setRunningSensorMask(0);
    sdk.log->events.clear();
    sdk.render();
    EXPECT_EQ(eventsStartingWith(*sdk.log, {"anchored", "radar", "begin"}),
              (std::vector<std::string>{"radar update 1 none", "begin"}));
    // Frames arrive again while the running mask is still 0: the location is handed on, but marked
    // invalid.
    capture->produce = true;
    sdk.log->events.clear();
    sdk.render();
    EXPECT_EQ(sdk.log->count("anchored location 48 invalid 10 900"), 1);
}

TEST(FacadeRenderingSettings, ScreenRotationWhileFrozenKeepsHalfTurnsOut)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    ContentSDK sdk;
    sdk.install(new SwitchLoggingCapture(sdk.log));
    sdk.installRenderer(new RotationLoggingRenderer(sdk.log));
    sdk.setFreezeTracking(true);  // frozen at 0
    // handedOn is the number the capture and the renderer are given, and changed is what
    // setScreenRotation returns.
    struct Case {
        ESCREEN_ROTATION rotation;
        int handedOn;
        bool changed;
    };
    // Frozen at 0, a half turn is handed on as 0 and a quarter turn as 1. Asking for the quarter
    // turn again returns false but is still handed on.
    const Case cases[] = {{ESCREEN_ROTATION_180, 0, true}, {ESCREEN_ROTATION_90, 1, true},
                          {ESCREEN_ROTATION_90, 1, false}, {ESCREEN_ROTATION_0, 0, true}};
    for (const Case& c : cases) {
        sdk.log->events.clear();
        EXPECT_EQ(sdk.setScreenRotation(c.rotation), c.changed) << c.rotation;
        // The getter gives the rotation that was asked for, even where a different one was handed
        // on.
        EXPECT_EQ(sdk.getScreenRotation(), c.rotation);
        const std::string n = std::to_string(c.handedOn);
        // The capture is told before the renderer.
        EXPECT_EQ(eventsStartingWith(*sdk.log, {"capture rotation", "renderer rotation"}),
                  (std::vector<std::string>{"capture rotation " + n, "renderer rotation " + n}))
            << c.rotation;
    }
    // Unfrozen, a half turn is handed on.
    sdk.setFreezeTracking(false);
    sdk.log->events.clear();
    EXPECT_TRUE(sdk.setScreenRotation(ESCREEN_ROTATION_180));
    EXPECT_EQ(sdk.log->count("renderer rotation 2"), 1);
}

TEST(FacadeRenderingSettings, SeeThroughStopsTheRenderingImageOnlyWithTheNullRendererAndOnlyOnChange)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    for (int type : {IRenderer::RENDERER_TYPE_NULL, IRenderer::RENDERER_TYPE_ENGINE}) {
        ContentSDK sdk;
        sdk.install(new SwitchLoggingCapture(sdk.log));
        sdk.installContent(type);
        sdk.log->events.clear();
        // On, on again, off: the repeated call must leave no event, so two events are expected
        // from three calls.
        sdk.setSeeThrough(true);
        sdk.setSeeThrough(true);
        sdk.setSeeThrough(false);
        EXPECT_TRUE(sdk.isSeeThrough() == false);
        // With the null renderer the image is switched off and back on. With the engine renderer
        // both changes write "yes", so the image is kept throughout.
        const std::vector<std::string> expected =
            type == IRenderer::RENDERER_TYPE_NULL
                ? std::vector<std::string>{"capture writes rendering image no", "capture writes rendering image yes"}
                : std::vector<std::string>{"capture writes rendering image yes", "capture writes rendering image yes"};
        EXPECT_EQ(eventsStartingWith(*sdk.log, {"capture writes"}), expected) << type;
    }
    // See-through switched on with the null renderer and off with another:
    // the rendering image comes back.
    ContentSDK sdk;
    sdk.install(new SwitchLoggingCapture(sdk.log));
    sdk.installContent(IRenderer::RENDERER_TYPE_NULL);
    sdk.setSeeThrough(true);
    sdk.installContent(IRenderer::RENDERER_TYPE_ENGINE);
    // Cleared after the renderer has been swapped, so only the event of switching off is compared.
    sdk.log->events.clear();
    sdk.setSeeThrough(false);
    EXPECT_EQ(eventsStartingWith(*sdk.log, {"capture writes"}),
              (std::vector<std::string>{"capture writes rendering image yes"}));
}

TEST(FacadeRenderingSettings, CameraImageCoordinatesProjectTrackedPointsWithTheTrackingCamera)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    ContentSDK sdk;
    sdk.install(new FakeCapture(sdk.log));
    sdk.installContent();
    sdk.render();  // ready
    // A focal length of 300 and a centre of 160, 120 in a 320 x 240 image, set for the tracking
    // camera. The expected values below follow from these numbers.
    sdk.setCameraParameters(Vector2di(320, 240), Vector2d(300, 300), Vector2d(160, 120), Vector4d(0, 0, 0, 0),
                            ECT_TRACKING);
    TrackingValues tracked;
    tracked.state = ETS_TRACKING;
    tracked.coordinateSystemID = 1;
    // The tracking camera looks along -z.
    tracked.translation = Vector3d(0, 0, -1000);
    // The same pose as the tracked one, so a zero answer for it can only come from its state.
    TrackingValues lost = tracked;
    lost.state = ETS_LOST;
    lost.coordinateSystemID = 2;
    sdk.setCurrentValues({{1, tracked}, {2, lost}});
    struct Case {
        int id;
        Vector3d point;
        Vector2d expected;
    };
    // At depth 1000 the point 100 to the right lands at 160 + 300 * 100 / 1000 = 190. The one 100
    // up has v = 120 + 30 = 150, hence 239 - 150 = 89. The point at z = 2000 ends up at -1000 +
    // 2000 = 1000, behind a camera that looks along -z. Zero in both coordinates stands for no
    // answer.
    const Case cases[] = {
        // The model's v counts rows upwards from the bottom row's centre, the
        // answer downwards from the top row's centre: 239 - v.
        {1, Vector3d(0, 0, 0), Vector2d(160, 119)},
        {1, Vector3d(100, 0, 0), Vector2d(190, 119)},
        {1, Vector3d(0, 100, 0), Vector2d(160, 89)},
        {1, Vector3d(0, 0, 2000), Vector2d(0, 0)},     // behind the camera
        {2, Vector3d(0, 0, 0), Vector2d(0, 0)},       // not tracking
        {7, Vector3d(0, 0, 0), Vector2d(0, 0)},       // unknown
    };
    for (const Case& c : cases) {
        const Vector2d got = sdk.getCameraImageCoordinatesFrom3DPosition(c.id, c.point);
        EXPECT_NEAR(got.x, c.expected.x, 1e-3) << c.id << " " << c.point.x << " " << c.point.y;
        EXPECT_NEAR(got.y, c.expected.y, 1e-3) << c.id << " " << c.point.x << " " << c.point.y;
    }
}

TEST(FacadeInternalOperations, NullRendererAnswersNeutrallyAndTheLockIsShared)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    ContentSDK sdk;
    ContentRenderer* renderer = sdk.installContent(IRenderer::RENDERER_TYPE_NULL);
    // The calls go through the internal interface, while sdk is the same object seen from the
    // application's side.
    ITrelvoSDKPrivate& internal = sdk;
    EXPECT_EQ(internal.getRenderer(), renderer);
    // With nothing to project, the answer is the origin with w = 1, so dividing by w stays
    // possible.
    const Vector4d clip = internal.projectToClipSpace(1, Vector3d(1, 2, 3));
    EXPECT_EQ(std::vector<float>({clip.x, clip.y, clip.z, clip.w}), std::vector<float>({0, 0, 0, 1}));
    // The null renderer has nothing to show for these calls; the test only needs them to return.
    VisualizationLines::Line line;
    internal.addVisualizationLine("debug", line);
    internal.addVisualizationLines("debug", {});
    internal.addVisualizationPoint("debug", VisualizationLines::Point());
    internal.setVisualizationLinesStyle("debug", 1, 2.0f, true, false);
    internal.setVisualizationPointsStyle("debug", 1, true, false);
    internal.removeVisualizationLines("debug");
    internal.removeVisualizationPoints("debug");

    // lockRenderer holds the renderer lock across calls: another thread waits.
    internal.lockRenderer();
    // Atomic because the other thread writes it while this one reads.
    std::atomic<bool> listed{false};
    std::thread other([&] {
        sdk.getLoadedGeometries();
        listed = true;
    });
    // Gives the other thread time to reach the lock. A slow start can only hide a missing lock; it
    // cannot make a correct one fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(listed.load());
    // Has to come before join(), or both threads would wait for each other for good.
    internal.unlockRenderer();
    other.join();
    EXPECT_TRUE(listed.load());

    // registerArchive hands the archive to the renderer, then mounts it.
    EXPECT_FALSE(internal.registerArchive(Path::fromUTF8("/nonexistent/package.zip")));
    // The file does not exist, so mounting fails and the call returns false, yet the renderer has
    // been given the path by then.
    EXPECT_EQ(sdk.log->count("addArchive /nonexistent/package.zip"), 1);
}

TEST(FacadeInternalOperations, TheAnnotatedGroupIsMadeOnceAndOutlivesTheRenderer)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    // Held outside the SDK's scope so that the events its destructor logs can still be read.
    auto log = std::make_shared<EventLog>();
    {
        ContentSDK sdk;
        sdk.log = log;
        sdk.installContent();
        IAnnotatedGeometriesGroup* group = sdk.createAnnotatedGeometriesGroup();
        ASSERT_TRUE(group);
        // The second call returns the same group and does not hand it to the renderer again.
        EXPECT_EQ(sdk.createAnnotatedGeometriesGroup(), group);
        EXPECT_EQ(log->count("renderer group set"), 1);
    }
    // The renderer has been given the group, so the group has to live until the renderer is gone.
    EXPECT_GT(log->indexOf("group deleted"), log->indexOf("renderer destroyed"));
    // An index inside the log proves that the deletion was logged at all.
    EXPECT_LT(log->indexOf("group deleted"), log->snapshot().size());

    // The group stays the SDK's when the renderer is replaced.
    {
        ContentSDK sdk;
        sdk.log = log;
        sdk.installContent();
        IAnnotatedGeometriesGroup* group = sdk.createAnnotatedGeometriesGroup();
        ASSERT_TRUE(group);
        // The log is shared with the block above, whose destruction events would spoil the counts.
        log->events.clear();
        // Replaces the renderer while the SDK lives on, so only the renderer may be destroyed
        // here.
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_NULL);
        EXPECT_EQ(log->count("renderer destroyed"), 1);
        EXPECT_EQ(log->count("group deleted"), 0);
        EXPECT_EQ(sdk.createAnnotatedGeometriesGroup(), group);
    }

    // Where no group can be made the answer stays null and the renderer is not told.
    ContentSDK without;
    without.offerGroup = false;
    without.installContent();
    EXPECT_EQ(without.createAnnotatedGeometriesGroup(), nullptr);
    EXPECT_EQ(without.log->count("renderer group set"), 0);
}

TEST(FacadeRenderingSettings, ShaderMaterialsRefuseOnlyTheNullRenderer)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    for (int type : {IRenderer::RENDERER_TYPE_NULL, IRenderer::RENDERER_TYPE_CUSTOM}) {
        ContentSDK sdk;
        RecordingCallback callback;
        sdk.registerCallback(&callback);
        sdk.installContent(type);
        sdk.loadShaderMaterials(stlcompat::String("<ShaderMaterials/>"), false);
        // The null renderer refuses with a single error, while the custom type accepts the same
        // text silently.
        EXPECT_EQ(callback.errors.size(), type == IRenderer::RENDERER_TYPE_NULL ? 1u : 0u) << type;
        // Keeps the index valid, since the custom type leaves the list empty.
        if (!callback.errors.empty()) {
            EXPECT_EQ(callback.errors[0], 0x402);
        }
    }
}

}  // namespace
}  // namespace trelvo
