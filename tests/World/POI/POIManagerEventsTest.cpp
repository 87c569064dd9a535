// The POI manager's handling of data-source and SDK notifications without a
// renderer: queues, engine choice, scene options, errors and beacons.

#include "tests/World/POI/POITestSupport.h"

#include "World/DORV/DORVEngine.h"
#include "World/POI/BeaconCallback.h"
#include "tests/World/DORV/DORVTestDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

using namespace world;
using poitest::ManagerFixture;
using poitest::RecordingSDK;

// Drives the manager through its notification methods without ever drawing a frame, so whatever it
// queues stays in the queue and can be read back. Effects are checked in the recorders behind the
// fixture: calls that reach the engine, calls that are forwarded, scripts sent to the delegate and
// calls made on the SDK. Messages that go only to the log are captured from stdout and stderr,
// with this guard holding the global log level for one test. The last test needs no manager and
// checks the beacon callbacks against the scripts their engine runs.
struct LogLevel {
    // The old level is read in the initializer list, before the body overwrites the global one; in
    // the other order the destructor would restore the test's own level.
    explicit LogLevel(int level) : old(getLogLevel()) { setGlobalLogLevel(level); }
    ~LogLevel() { setGlobalLogLevel(old); }
    int old;
};

TEST(POIManagerEvents, LoadersQueueAndClearByKind)
{
    ManagerFixture f;
    f.manager.loadCameraCalibrationFromXMLFile(Path::fromUTF8("/c/cam.xml"), ECT_TRACKING);
    f.manager.loadCameraCalibrationFromXMLString("<camera/>", ECT_ALL);
    f.manager.loadEnvMap(Path::fromUTF8("/e"));
    f.manager.loadShaderMaterials(Path::fromUTF8("/s.xml"));
    f.manager.loadHandEyeCalibrationFromFile(Path::fromUTF8("/h.xml"));
    // A path is only queued, hence the false. It is the sixth loader call, so its entry is
    // queue[5].
    EXPECT_FALSE(f.manager.loadTrackingConfiguration(PathOrString(Path::fromUTF8("/t.xml"))));
    f.manager.onDidAddObject(f.add("p1"));
    auto queue = f.manager.loadingQueue();
    // Six loader entries plus at least one for p1. A fatal check, because the indexed reads below
    // would run past the end of a shorter queue.
    ASSERT_GE(queue.size(), 7u);
    // Calibration entries carry their purpose as a decimal number before the first comma:
    // ECT_TRACKING gives "1,/c/cam.xml" and ECT_ALL gives "255,<camera/>". The tracking entry has
    // no such prefix.
    EXPECT_EQ(TrelvoWorldPOIManager::QueueEntry("1,/c/cam.xml", LQE_CAMERA_CALIBRATION_FILE), queue[0]);
    EXPECT_EQ(TrelvoWorldPOIManager::QueueEntry("255,<camera/>", LQE_CAMERA_CALIBRATION_STRING), queue[1]);
    EXPECT_EQ(TrelvoWorldPOIManager::QueueEntry("/t.xml", LQE_TRACKING_CONFIGURATION), queue[5]);
    f.manager.clearLoadingQueue(LQE_POI);
    queue = f.manager.loadingQueue();
    for (const auto& e : queue)
        EXPECT_NE(LQE_POI, e.second);
    // Clearing one kind leaves the six loader entries alone.
    EXPECT_EQ(6u, queue.size());
    // A text configuration is applied at once and answers true, whatever the SDK said.
    EXPECT_TRUE(f.manager.loadTrackingConfiguration(PathOrString("not a configuration")));
}

TEST(POIManagerEvents, ScenePagesSelectTheDORVEngineUntilContentGoes)
{
    ManagerFixture f;
    EXPECT_FALSE(f.manager.usesDORVEngine());
    f.manager.loadDORVWebPage(PathOrURL("http://h/scene.html"));
    EXPECT_TRUE(f.manager.usesDORVEngine());
    // Loading a page also marks the engine as not ready, exactly once.
    EXPECT_EQ(1, f.engine->count("setReady 0"));
    EXPECT_TRUE(f.forward.has("loadDORVWebPage url:http://h/scene.html"));
    f.manager.callMediaEvent("m.mp4", EDME_VIDEO_CLOSED);
    EXPECT_EQ("media m.mp4 1", f.engine->calls.back());
    // This has to come before the error checks: they show that errors and warnings arrive even
    // when the DORV engine is no longer selected.
    f.manager.onWillRemoveContent();
    EXPECT_FALSE(f.manager.usesDORVEngine());
    EXPECT_EQ(1, f.engine->count("reset"));
    // Errors always reach the DORV engine.
    f.manager.onError(261, "x");
    EXPECT_EQ("reportError 261 x", f.engine->calls.back());
    f.manager.onWarning(7, "w");
    EXPECT_EQ("reportWarning 7 w", f.engine->calls.back());
}

TEST(POIManagerEvents, ScriptCallbacksAndParents)
{
    ManagerFixture f;
    // An empty callback id runs no script, so three triggers leave two "js" calls.
    f.manager.triggerLoadShaderMaterialsCallback("", true);
    f.manager.triggerLoadShaderMaterialsCallback("c1", true);
    f.manager.triggerSetHandEyeCalibrationFromFileCallback("c2", false);
    EXPECT_EQ(2, f.delegate.count("js "));
    EXPECT_EQ("js dorv.CallbackInterface.callCallbackFunction(\"c2\",false);", f.delegate.calls.back());

    TrelvoWorldPOI* child = f.add("child");
    // Two ways for a parent to fail: "missing" matches no object, while "child" exists but has no
    // geometry, since no frame has loaded any. Each is reported once, under the same code 261.
    child->setParameter(EPOIP_PARENT, "missing");
    TrelvoWorldPOI* other = f.add("other");
    other->setParameter(EPOIP_PARENT, "child");
    f.manager.onSceneReady();
    EXPECT_EQ(1, f.engine->count("reportError 261 Cannot set parent, because it could not be found. POI: child "
                                 "Parent: missing"));
    EXPECT_EQ(1, f.engine->count("reportError 261 Cannot set parent, because its geometry could not be found. "
                                 "POI: other Parent: child"));
    // The legacy engine is the current one: the DORV engine hears nothing of it.
    EXPECT_TRUE(f.forward.has("sceneReady"));
    EXPECT_EQ(0, f.engine->count("sceneReady"));
}

TEST(POIManagerEvents, CameraOptionsIndexHintAndUnknownCameras)
{
    // Declared first and so destroyed last: the old level returns only after the manager and the
    // SDK are gone.
    LogLevel level(0);
    RecordingSDK sdk;
    Camera back, front;
    back.index = 0;
    back.friendlyName = "back";
    back.resolution = Vector2di(640, 480);
    // The index differs from the position in the list, which is 1, so the expected "startCamera 3"
    // proves that the camera's own index is used.
    front.index = 3;
    front.friendlyName = "front";
    front.facing = Camera::FACE_FRONT;
    front.resolution = Vector2di(320, 240);
    sdk.cameras.push_back(back);
    sdk.cameras.push_back(front);
    // The fixture keeps working with this SDK, so the SDK is declared earlier and outlives it.
    ManagerFixture f(&sdk);

    stlcompat::Vector<DORVSceneOption> options;
    // The unsupported option is reported but does not stop the batch; the facing hint after it
    // still starts the front camera.
    options.push_back(DORVSceneOption(EDORVSO_CAMERA_INDEX, "1"));
    options.push_back(DORVSceneOption(EDORVSO_CAMERA, "{\"facing\":\"FACE_FRONT\"}"));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    f.manager.onSceneOptionsParsed(options);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("ERROR: DORV scene option \"CameraIndex\"/\"CameraResolution\" is not "
                                          "supported anymore."));
    EXPECT_NE(std::string::npos,
              out.find("Choosing camera with index 3 (front) because of camera facing hint in DORV scene options"));
    EXPECT_EQ("startCamera 3 front", sdk.log.back());
    // Options are forwarded whole as number=value, the unsupported one included.
    EXPECT_TRUE(f.forward.has("sceneOptions 0=1 8={\"facing\":\"FACE_FRONT\"}"));

    const std::size_t started = sdk.log.size();
    stlcompat::Vector<DORVSceneOption> unknown;
    // Index 2 matches neither camera 0 nor camera 3. The unchanged log size proves that no other
    // camera is started in its place.
    unknown.push_back(DORVSceneOption(EDORVSO_CAMERA, "{\"index\":2}"));
    ::testing::internal::CaptureStderr();
    f.manager.onSceneOptionsParsed(unknown);
    const std::string err2 = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err2.find("Camera with index 2, as specified through \"Camera\" scene option, not "
                                           "found. Not starting specified camera."));
    EXPECT_EQ(started, sdk.log.size());
}

TEST(POIManagerEvents, NoBeaconServiceOnThisPlatform)
{
    LogLevel level(1);
    ManagerFixture f;
    // The second round makes sure that the error is printed on every request, not just on the
    // first.
    for (int i = 0; i < 2; ++i) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(nullptr, f.manager.getBeaconServiceInstance());
        EXPECT_NE(std::string::npos,
                  ::testing::internal::GetCapturedStderr().find(
                      "ERROR: iBeacon is not supported on the current platform"));
    }
}

TEST(BeaconCallbackDORV, ScriptTextsRegionsAndRemoval)
{
    // Must outlive the callbacks below, whose destructors still run scripts through its engine.
    dorvtest::EngineFixture fixture;
    {
        BeaconCallbackDORV plain("uuid-1", "region", "in", "", "up", &fixture.engine);
        EXPECT_EQ(0, plain.getRegionType());
        EXPECT_EQ(0, plain.getMajor());
        EXPECT_EQ(0, plain.getMinor());
        plain.onEnterRegion();
        EXPECT_EQ("dorv.CallbackInterface.callCallbackFunctionWithoutRemoving(\"in\");", fixture.last());
        BeaconReading reading;
        reading.proximityUUID = "uuid-1";
        reading.major = 2;
        reading.minor = 3;
        reading.accuracy = 1.5;
        reading.rssi = -60;
        // Outside the named range 0 to 3, so the script says "ProximityUnknown".
        reading.proximity = 7;
        reading.identifier = "b";
        plain.onBeaconUpdate(reading);
        EXPECT_EQ("dorv.CallbackInterface.callCallbackFunctionWithoutRemoving(\"up\",{\"accuracy\":1.5,"
                  "\"identifier\":\"b\",\"major\":2,\"minor\":3,\"proximity\":\"ProximityUnknown\","
                  "\"proximityUUID\":\"uuid-1\",\"rssi\":-60});",
                  fixture.last());
        // Drops the scripts of the two notifications, so that only those of the destructor are
        // counted after the scope ends.
        fixture.host.scripts.clear();
    }
    // Destruction unregisters all three, the empty exit id too.
    ASSERT_EQ(3u, fixture.host.scripts.size());
    EXPECT_EQ("dorv.CallbackInterface.removeCallbackFunction(\"in\");", fixture.host.scripts[0]);
    EXPECT_EQ("dorv.CallbackInterface.removeCallbackFunction(\"\");", fixture.host.scripts[1]);
    EXPECT_EQ("dorv.CallbackInterface.removeCallbackFunction(\"up\");", fixture.host.scripts[2]);

    // The constructor used decides the region type: 0 without numbers, 1 with a major, 2 with
    // major and minor. A number that was not given reads as 0.
    BeaconCallbackDORV major("u", "r", 5, "a", "b", "c", &fixture.engine);
    BeaconCallbackDORV both("u", "r", 5, 6, "a", "b", "c", &fixture.engine);
    EXPECT_EQ(1, major.getRegionType());
    EXPECT_EQ(5, major.getMajor());
    EXPECT_EQ(0, major.getMinor());
    EXPECT_EQ(2, both.getRegionType());
    EXPECT_EQ(6, both.getMinor());
    const struct {
        int proximity;
        const char* name;
    } names[] = {{0, "ProximityUnknown"}, {1, "ProximityImmediate"}, {2, "ProximityNear"}, {3, "ProximityFar"},
                 {-1, "ProximityUnknown"}};
    for (const auto& n : names)
        EXPECT_STREQ(n.name, BeaconCallbackDORV::proximityName(n.proximity));
}

}  // namespace
}  // namespace trelvo
