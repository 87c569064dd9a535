// "dorv://scene/", "dorv://media/", "dorv://navigate/" and "dorv://beacon/"
// commands against the desktop SDK with its engine renderer.
#include "tests/World/DORV/DORVSceneFixture.h"

#include "tests/support/LoopbackHttpServer.h"

#include "Common/Text/StringUtils.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "World/Client/TrelvoWorldRequests.h"
#include "World/DORV/DORVSettings.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/SensorsComponentFactory.h>

#include <fstream>

namespace trelvo {
namespace {

using dorvtest::DORVSceneTest;

// Runs scene, media, navigation and beacon commands as URL strings and checks where their effects
// surface: the SDK's log, the services' log, the host's calls and the last script sent to the
// page. reply() builds the expected callback script and inserts the value unquoted, so a caller
// passes a finished script literal, quotes included. The fixture loads one walker as "w" before a
// test. Several tests run a table of cases and empty the recorders before each call, because a
// leftover line would satisfy or spoil the next check. Refusals show up as a false result, an
// error script or a reply, depending on the command.
std::string reply(const std::string& id, const std::string& value)
{
    return "dorv.CallbackInterface.callCallbackFunction(\"" + id + "\"," + value + ");";
}

// Adds the walker at unit scale with no translation given, which leaves it in the middle of the
// view, where the picking test looks for it.
class DORVSceneCommands : public DORVSceneTest {
protected:
    void SetUp() override
    {
        DORVSceneTest::SetUp();
        ASSERT_TRUE(call("dorv://scene/addobject/?id=w&type=3d&model=walker.md2&scalex=1&scaley=1&scalez=1"));
        host.scripts.clear();
        // Cleared before frame(), so whatever that frame logs stays in the SDK's log. The
        // services' log is not cleared here; tests that count its lines do that themselves.
        sdk->log.clear();
        frame();
    }
    // Matches a whole line anywhere in the log and ignores order. A line from an earlier call
    // still counts until the log is cleared.
    bool logged(const std::string& line) const
    {
        return std::find(sdk->log.begin(), sdk->log.end(), line) != sdk->log.end();
    }
};

TEST_F(DORVSceneCommands, RenderingSettings)
{
    // Colours go from fractions to bytes: 0.5 gives 127, as 127.5 is cut off, 1 gives 255, and the
    // out-of-range -2 is expected as 255 too. All four components must be there and scan.
    struct Case {
        // Missing, empty and unreadable values are told apart: an empty aperture counts as 0,
        // while "abc" or no aperture at all fails. The clipping limits may both be left out and
        // then become 0.
        const char* url;
        bool ok;
        const char* sdkLine;  // null: the SDK hears nothing
    } cases[] = {
        {"dorv://scene/setseethroughcolor/?seethroughcolorx=0.5&seethroughcolory=-2&seethroughcolorz=1&"
         "seethroughcolorw=0",
         true, "seeThroughColor 127 255 255 0"},
        {"dorv://scene/setseethroughcolor/?seethroughcolorx=0.5&seethroughcolory=1&seethroughcolorz=1", false, nullptr},
        {"dorv://scene/setseethroughcolor/?seethroughcolorx=a&seethroughcolory=1&seethroughcolorz=1&seethroughcolorw=1",
         false, nullptr},
        {"dorv://scene/setseethrough/?enabled=TRUE", true, "seeThrough 1"},
        {"dorv://scene/setseethrough/?enabled=yes", false, nullptr},
        {"dorv://scene/setstereorendering/?stereoRendering=false", true, "stereo 0"},
        {"dorv://scene/setdepthoffieldparameters/?focalLength=1&focalDistance=2&aperture=", true,
         "depthOfField 1 2 0"},
        {"dorv://scene/setdepthoffieldparameters/?focalLength=1&focalDistance=2&aperture=abc", false, nullptr},
        {"dorv://scene/setdepthoffieldparameters/?focalLength=1&focalDistance=2", false, nullptr},
        {"dorv://scene/setclippingplanelimits/?", true, "clipping 0 0"},
        {"dorv://scene/setclippingplanelimits/?near=10&far=5000", true, "clipping 10 5000"},
    };
    for (const Case& c : cases) {
        // Without this, a line from the case before could pass for this one's, and the check for
        // silence would fail.
        sdk->log.clear();
        EXPECT_EQ(call(c.url), c.ok) << c.url;
        if (c.sdkLine) {
            EXPECT_TRUE(logged(c.sdkLine)) << c.url;
        } else {
            EXPECT_TRUE(sdk->log.empty()) << c.url;
        }
    }
}

TEST_F(DORVSceneCommands, AmbientLightAnnotationPaddingAndAdvancedRendering)
{
    // Three different values, so a component that was overwritten or swapped by mistake would
    // show.
    sdk->setAmbientLight(Vector3d(0.1f, 0.2f, 0.3f));
    ASSERT_TRUE(call("dorv://scene/setambientlight/?ambientcolory=0.9"));
    EXPECT_EQ(sdk->getAmbientLight().x, 0.1f);
    EXPECT_EQ(sdk->getAmbientLight().y, 0.9f);
    EXPECT_EQ(sdk->getAmbientLight().z, 0.3f);
    // Leaving out some components is fine, but leaving out all of them fails the call.
    EXPECT_FALSE(call("dorv://scene/setambientlight/?"));
    IAnnotatedGeometriesGroup* group = sdk->createAnnotatedGeometriesGroup();
    ASSERT_TRUE(call("dorv://scene/setannotationsbottompadding/?value=20"));
    ASSERT_TRUE(call("dorv://scene/setannotationsbottompadding/?value=30"));
    // Asking for the group again returns the same pointer, so both padding commands had one and
    // the same group to work on.
    EXPECT_EQ(sdk->createAnnotatedGeometriesGroup(), group);
    ASSERT_TRUE(call("dorv://scene/isadvancedrenderingsupported/?callbackid=a"));
    // The expected word is asked of the SDK itself, since support depends on the machine that runs
    // the test.
    EXPECT_EQ(last(), reply("a", sdk->isAdvancedRenderingSupported() ? "true" : "false"));
    ASSERT_TRUE(call("dorv://scene/setpickingsoundenabled/?value=TRUE"));
    EXPECT_EQ(services.log.back(), "pickingSound 1");
    ASSERT_TRUE(call("dorv://scene/loadshadermaterials/?url=mat.xml"));
    // The line is compared whole and ends in a space.
    EXPECT_EQ(services.log.back(), "loadShaderMaterials mat.xml ");
}

TEST_F(DORVSceneCommands, GestureMasksAndTheirNames)
{
    GestureHandler handler(sdk.get(), 0);
    // The services hold a plain pointer to a handler on this test's stack, so it is taken back
    // before the test ends.
    services.gestures = &handler;
    // Words are joined as bits, so drag and pinch make 5. Case is ignored, and unknown or empty
    // words are skipped; if nothing is left, the mask is 0 and reads back as GESTURE_NONE. A mask
    // of 255 lists the single gestures as well as GESTURE_ALL.
    struct Case {
        const char* bitmask;
        int mask;
        const char* names;
    } cases[] = {
        {"GESTURE_DRAG|GESTURE_PINCH", 5, "GESTURE_DRAG|GESTURE_PINCH"},
        {"gesture_rotate|bogus||", 2, "GESTURE_ROTATE"},
        {"GESTURE_PINCH|GESTURE_ALL|GESTURE_DRAG", 255, "GESTURE_DRAG|GESTURE_ROTATE|GESTURE_PINCH|GESTURE_ALL"},
        {"nothing", 0, "GESTURE_NONE"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(call("dorv://scene/gesturehandler/?action=ENABLE&bitmask=" + common::urlEncode(c.bitmask)));
        // Enabling replaces the mask and does not add to it: after 5, enabling rotate gives 2, not
        // 7.
        EXPECT_EQ(handler.getGestures(), c.mask) << c.bitmask;
        ASSERT_TRUE(call("dorv://scene/gesturehandler/?action=get&callbackid=g"));
        EXPECT_EQ(last(), reply("g", std::string("[\"") + c.names + "\"]"));
    }
    // Enabling without a bitmask fails, which differs from a bitmask with no known word in it;
    // that one succeeded above.
    EXPECT_FALSE(call("dorv://scene/gesturehandler/?action=enable"));
    EXPECT_FALSE(call("dorv://scene/gesturehandler/?action=setrotationaxis&axis="));
    ASSERT_TRUE(call("dorv://scene/gesturehandler/?action=setrotationaxis&axis=y"));
    EXPECT_EQ(handler.getRotationAxis(), 'y');
    // Objects need their geometry.
    services.add("loading");
    EXPECT_FALSE(call("dorv://scene/gesturehandler/?action=add&id=loading"));
    ASSERT_TRUE(call("dorv://scene/gesturehandler/?action=add&id=w&group=2"));
    EXPECT_EQ(handler.getAllObjects().size(), 1u);
    ASSERT_TRUE(call("dorv://scene/gesturehandler/?action=removeall"));
    EXPECT_EQ(handler.getAllObjects().size(), 0u);
    EXPECT_FALSE(call("dorv://scene/gesturehandler/?action=spin&id=w"));
    // Besides ending the loan of the local handler, this shows that gesture commands fail when
    // there is no handler.
    services.gestures = nullptr;
    EXPECT_FALSE(call("dorv://scene/gesturehandler/?action=removeall"));
}

TEST_F(DORVSceneCommands, ViewportQueriesPickTheObjectInTheMiddle)
{
    // Screen and viewport twins answer alike, in fractions of the render size.
    for (const char* word : {"getobjectfromscreencoordinates", "getobjectfromviewportcoordinates"}) {
        ASSERT_TRUE(call(std::string("dorv://scene/") + word + "/?x=0.5&y=0.5&callbackid=p"));
        EXPECT_EQ(last(), reply("p", "\"w\"")) << word;
        // Near the corner nothing is hit. That is still a successful call, answered with an empty
        // string.
        ASSERT_TRUE(call(std::string("dorv://scene/") + word + "/?x=0.01&y=0.01&callbackid=p"));
        EXPECT_EQ(last(), reply("p", "\"\"")) << word;
    }
    // A limit that does not scan does not fail the call. Without the triangle test the answer
    // carries just the object's id.
    ASSERT_TRUE(call("dorv://scene/getallobjectsfromviewportcoordinates/?x=0.5&y=0.5&usetriangletest=false&"
                     "maxgeometriestoreturn=abc&callbackid=all"));
    EXPECT_EQ(last(), reply("all", "[{\"objectID\":\"w\"}]"));
    // A limit of 0 still returns the hit, and the triangle test adds the coordinates of the point
    // that was hit.
    ASSERT_TRUE(call("dorv://scene/getallobjectsfromviewportcoordinates/?x=0.5&y=0.5&usetriangletest=true&"
                     "maxgeometriestoreturn=0&callbackid=all"));
    EXPECT_NE(last().find("\"cosCoordinates\":{\"x\":"), std::string::npos) << last();
    EXPECT_NE(last().find("\"objectID\":\"w\""), std::string::npos);
    // With both the limit and the callback id left out, the call fails.
    EXPECT_FALSE(call("dorv://scene/getallobjectsfromviewportcoordinates/?x=0.5&y=0.5&usetriangletest=true"));

    setGlobalLogLevel(1);
    ::testing::internal::CaptureStderr();
    // The missing inputs are reported one by one in the log, yet the call goes on and answers with
    // a vector.
    ASSERT_TRUE(call("dorv://scene/get3dpositionfromviewportcoordinates/?callbackid=v"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no x coordinate provided"), std::string::npos);
    EXPECT_NE(log.find("no y coordinate provided"), std::string::npos);
    EXPECT_NE(log.find("no coordinatesystemid provided"), std::string::npos);
    EXPECT_EQ(last().rfind("dorv.CallbackInterface.callCallbackFunction(\"v\",new dorv.Vector3D(", 0), 0u);
    // The centre of the view projects the cos origin there.
    ASSERT_TRUE(call("dorv://scene/getviewportcoordinatesfrom3dposition/?x=0&y=0&z=0&callbackid=s"));
    // The command names no coordinate system, and its answer must equal the SDK's own result for
    // system 1. The result is in pixels, about 32 by 24, whereas the picking calls above take
    // fractions.
    const Vector2d centre = sdk->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 0, 0));
    EXPECT_NEAR(centre.x, 32, 1.5);
    EXPECT_NEAR(centre.y, 24, 1.5);
    EXPECT_EQ(last(), reply("s", dorv::formatVector2D(centre)));
    // Works without a closing slash and without a callback id; the reply then carries an empty id.
    ASSERT_TRUE(call("dorv://scene/getid"));
    EXPECT_EQ(last(), reply("", "\"0\""));
}

TEST_F(DORVSceneCommands, CameraStartsByJSONByOldIndexOrByFacing)
{
    // Two cameras, index 0 and 1, so that index 7 below matches neither and index 1 in the JSON
    // picks the second.
    Camera a;
    a.index = 0;
    a.friendlyName = "front";
    Camera b;
    b.index = 1;
    sdk->cameras.push_back(a);
    sdk->cameras.push_back(b);
    setGlobalLogLevel(1);
    ::testing::internal::CaptureStderr();
    // The unknown index 7 is not an error: a warning is logged and camera 0 starts with the
    // requested size and downsample.
    ASSERT_TRUE(call("dorv://scene/startcamera/?cameraindex=7&width=640&height=480&downsample=2&"
                     "enableyuvpipeline=true"));
    // A width without a height fails, although camera 1 exists.
    EXPECT_FALSE(call("dorv://scene/startcamera/?cameraindex=1&width=640"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Warning: dorv.Scene.startCamera: no camera found for the given index 7, choosing the default "
                       "camera"),
              std::string::npos)
        << log;
    EXPECT_TRUE(logged("startCamera 0 640x480 d2"));
    // No callback id was given, so the page must not get a reply.
    EXPECT_TRUE(host.scripts.empty());

    // The JSON sets index, resolution and facing. The reply shows what the other fields fall back
    // to: downsample 1, flip 0, fps 0 and the YUV pipeline on.
    ASSERT_TRUE(call("dorv://scene/startcamera/?callbackid=c&camera=" +
                     common::urlEncode("{\"index\":1,\"resolution\":{\"x\":1280,\"y\":720},\"facing\":\"FACE_BACK\"}")));
    EXPECT_EQ(last(), reply("c", "[true,{\"downsample\":1,\"facing\":1,\"flip\":0,\"fps\":{\"x\":0.0,\"y\":0.0},"
                                 "\"friendlyName\":\"\",\"index\":1,\"resolution\":{\"x\":1280,\"y\":720},"
                                 "\"yuvPipeline\":true}]"));
    host.scripts.clear();
    // An empty JSON object is enough to start a camera, while the lone "{" two lines below does
    // not parse and fails.
    ASSERT_TRUE(call("dorv://scene/startcamera/?camera=%7B%7D"));
    EXPECT_TRUE(host.scripts.empty());
    EXPECT_FALSE(call("dorv://scene/startcamera/?camera=%7B"));

    // When the SDK cannot start the camera, the command itself still succeeds; the failure reaches
    // the page as [false].
    sdk->startResult = false;
    ASSERT_TRUE(call("dorv://scene/startcamerawithfacing/?facing=FACE_FRONT&callbackid=f"));
    EXPECT_TRUE(logged("startCameraFacing 2"));
    EXPECT_EQ(last(), reply("f", "[false]"));
    // With no cameras left there is no default to fall back on, so the plain command fails.
    sdk->cameras.clear();
    EXPECT_FALSE(call("dorv://scene/startcamera"));
}

TEST_F(DORVSceneCommands, CalibrationCommands)
{
    setGlobalLogLevel(1);
    ::testing::internal::CaptureStderr();
    // Every number is given here; the missing camera type alone makes the call fail, and the log
    // says why.
    EXPECT_FALSE(call("dorv://scene/sethandeyecalibration/?transx=1&transy=2&transz=3&q1=0&q2=0&q3=0&q4=1"));
    EXPECT_FALSE(call("dorv://scene/gethandeyecalibration/?callbackid=h"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: dorv.Scene.setHandEyeCalibration: \"cameraType\" parameter is not optional anymore "
                       "since SDK/Noviro 6.0 (breaking change)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: dorv.Scene.getHandEyeCalibration: \"cameraType\" parameter is not optional anymore "
                       "(breaking change)"),
              std::string::npos);
    ASSERT_TRUE(call("dorv://scene/sethandeyecalibration/?transx=1&transy=2&transz=3&q1=0&q2=0&q3=0&q4=1&"
                     "cameratype=ECT_TRACKING"));
    // Translation 1 2 3, then the quaternion 0 0 0 1, then 1 for ECT_TRACKING.
    EXPECT_TRUE(logged("handEye 1 2 3 0 0 0 1 1"));
    // The type is not accepted as the number 7.
    EXPECT_FALSE(call("dorv://scene/sethandeyecalibration/?transx=1&transy=2&transz=3&q1=0&q2=0&q3=0&q4=1&"
                      "cameratype=7"));
    // The command is carried out and the negative outcome goes into the reply, not into the result
    // of the call.
    ASSERT_TRUE(call("dorv://scene/sethandeyecalibrationbydevice/?callbackid=d"));
    EXPECT_EQ(last(), reply("d", "false"));
    // One parameter serves for both XML text and a file name. After the leading blanks are
    // trimmed, text that begins as XML is passed on as such, and "cam.xml" below as a file. With
    // no camera type given, 255 is forwarded.
    ASSERT_TRUE(call("dorv://scene/setcameraparametersfromxml/?parameters=" + common::urlEncode("  <?xml x?>")));
    EXPECT_EQ(services.log.back(), "cameraCalibration xml 255 <?xml x?>");
    ASSERT_TRUE(call("dorv://scene/setcameraparametersfromxml/?parameters=cam.xml&cameratype=ECT_TRACKING"));
    EXPECT_EQ(services.log.back(), "cameraCalibration file 1 cam.xml");
    ASSERT_TRUE(call("dorv://scene/sethandeyecalibrationfromfile/?url=he.xml&callbackid=x"));
    EXPECT_EQ(services.log.back(), "loadHandEyeCalibration he.xml x");
}

TEST_F(DORVSceneCommands, TrackingConfigurationByResultNameTextOrFile)
{
    // A visual search result is fed in through the engine, so its name can be used in place of a
    // file.
    std::vector<VisualSearchResponse> results(1);
    results[0].trackingConfigurationName = "poster";
    results[0].trackingConfiguration = "<TrackingData/>";
    engine->onVisualSearchResult(results, 0);
    // A name from the last search results wins even with readfromfile=true: the stored
    // configuration is applied and no file is loaded.
    ASSERT_TRUE(call("dorv://scene/settrackingconfiguration/?tracking=poster&readfromfile=true"));
    EXPECT_EQ(services.log.back(), "applyTrackingConfiguration <TrackingData/>");
    // With "False", read without regard to case, the value is the configuration text itself.
    // Leaving the flag out, as below, means a file.
    ASSERT_TRUE(call("dorv://scene/settrackingconfiguration/?tracking=%3CTrackingData%3E&readfromfile=False"));
    EXPECT_EQ(services.log.back(), "applyTrackingConfiguration <TrackingData>");
    ASSERT_TRUE(call("dorv://scene/settrackingconfiguration/?tracking=config.xml"));
    EXPECT_EQ(services.log.back(), "loadTrackingConfiguration config.xml");
}

TEST_F(DORVSceneCommands, LocationNeedsASensorsComponentAndReadsDoubles)
{
    services.log.clear();
    // With no sensors component registered these calls must fail before they reach the services,
    // hence the check for an empty log.
    EXPECT_FALSE(call("dorv://scene/setlocation/?lat=1&lng=2"));
    EXPECT_FALSE(call("dorv://scene/resetlocation"));
    EXPECT_TRUE(services.log.empty());
    EXPECT_FALSE(call("dorv://scene/getcompassrotation/"));
    std::unique_ptr<ISensorsComponent> sensors(CreateSensorsComponent());
    // The SDK gets a plain pointer while the unique_ptr keeps ownership, so it must be
    // unregistered before this test ends.
    sdk->registerSensorsComponent(sensors.get());
    ASSERT_TRUE(call("dorv://scene/setlocation/?lat=48.123456789&lng=11.987654321&alt=520.25"));
    EXPECT_EQ(services.log.back(), "setLocation 48.123456789 11.987654321 520.25");
    EXPECT_DOUBLE_EQ(sensors->getLocation().latitude, 48.123456789);
    ASSERT_TRUE(call("dorv://scene/getlocation/?callbackid=l"));
    // Latitude and longitude come back with all nine decimals, which a float could not hold.
    EXPECT_EQ(last(), reply("l", "new dorv.LLA(48.123456789,11.987654321,520.25,1)"));
    ASSERT_TRUE(call("dorv://scene/resetlocation"));
    EXPECT_EQ(services.log.back(), "setLocation none");
    sdk->registerSensorsComponent(nullptr);
}

// Files a scene's calls name: the scene's own (relative, or absolute inside
// its folder or the cache) and web addresses load; an absolute path elsewhere,
// a "../" escape and a file: URL are refused with an error line to the page.
TEST_F(DORVSceneCommands, CallsLoadOnlyTheScenesOwnFiles)
{
    // An absolute path inside the scene folder, and below it one inside the cache, are the two
    // kinds of absolute path that may load.
    const std::string own = folder + "/tracking/own.xml";
    const std::string cached = world::CachingManager::getCacheFolder().asUTF8() + std::string("/c/t.xml");
    // Beginning with the scene folder is not enough: folder + "/../else.xml" does and is still
    // refused. "sub/../../else.xml" goes down one level and up two, so it ends outside. "GPS" is
    // passed on unchanged.
    struct Case {
        std::string url;
        std::string loaded;  // the services' line; empty: refused
    } cases[] = {
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode("/some/where/else.xml"), ""},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode("../else.xml"), ""},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode("sub/../../else.xml"), ""},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode("file:///etc/else.xml"), ""},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode(folder + "/../else.xml"), ""},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode(own), "loadTrackingConfiguration " + own},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode(cached),
         "loadTrackingConfiguration " + cached},
        {"dorv://scene/settrackingconfiguration/?tracking=tracking/own.xml",
         "loadTrackingConfiguration tracking/own.xml"},
        {"dorv://scene/settrackingconfiguration/?tracking=" + common::urlEncode("http://127.0.0.1/t.xml"),
         "loadTrackingConfiguration http://127.0.0.1/t.xml"},
        {"dorv://scene/settrackingconfiguration/?tracking=GPS", "loadTrackingConfiguration GPS"},
        {"dorv://scene/loadenvironmentmap/?url=" + common::urlEncode("/etc/env.zip"), ""},
        {"dorv://scene/loadshadermaterials/?url=" + common::urlEncode("../m.xml"), ""},
        {"dorv://scene/sethandeyecalibrationfromfile/?url=" + common::urlEncode("/etc/he.xml"), ""},
        {"dorv://scene/setcameraparametersfromxml/?parameters=" + common::urlEncode("/etc/cam.xml"), ""},
        {"dorv://scene/addobject/?id=x&type=3d&model=" + common::urlEncode("../../x.md2"), ""},
        {"dorv://scene/addobject/?id=y&type=3d&model=walker.md2&texture=" + common::urlEncode("/etc/t.png"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Both recorders start empty, so the error script and the services' line must come from
        // this case.
        services.log.clear();
        host.scripts.clear();
        const bool ok = call(c.url);
        if (c.loaded.empty()) {
            EXPECT_FALSE(ok);
            // googletest evaluates the streamed message just when the check fails, so front() is
            // not reached on an empty log.
            EXPECT_TRUE(services.log.empty()) << services.log.front();
            EXPECT_EQ(last().rfind("dorv.Debug.error(\"", 0), 0u) << last();
            EXPECT_NE(last().find("scenes may only name the scene's own files"), std::string::npos) << last();
        } else {
            EXPECT_TRUE(ok);
            // Ends the test here if nothing was logged, because back() on an empty vector is
            // undefined.
            ASSERT_FALSE(services.log.empty());
            EXPECT_EQ(services.log.back(), c.loaded);
        }
    }
    // The object commands and the media calls follow the same rule.
    host.calls.clear();
    EXPECT_FALSE(call("dorv://media/video/?url=" + common::urlEncode("/etc/v.mp4")));
    EXPECT_FALSE(call("dorv://media/sound/?action=play&url=" + common::urlEncode("../s.mp3")));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(call("dorv://object/setmodel/?id=w&value=" + common::urlEncode("/etc/x.md2")));
    EXPECT_FALSE(call("dorv://object/settexture/?id=w&value=" + common::urlEncode("../t.png")));
    // The refused setmodel must leave the object as it was, with its first model.
    EXPECT_EQ(object("w")->modelURL, "walker.md2");
}

TEST_F(DORVSceneCommands, SensorCommandsWriteFilesOnlyIntoTheSceneOrTheCache)
{
    setGlobalLogLevel(5);
    // A path can come as the parameter or after a colon in the command, as in "saveMap:", and both
    // forms are held to the same folders. A relative path is refused here, unlike in the loading
    // calls, and getVersion carries no path at all.
    struct Case {
        std::string command;
        std::string parameter;
        bool forwarded;
    } cases[] = {
        {"getVersion", "", true},
        {"startLogging", "", true},  // the private temp folder
        {"startLogging", "/tmp/elsewhere/log", false},
        {"startLogging", folder + "/logs/run", true},
        {"startLogging", folder + "/../escape", false},
        {"saveCorrespondences", "relative.txt", false},
        {"saveCorrespondences", world::CachingManager::getCacheFolder().asUTF8() + std::string("/c.txt"), true},
        {"saveMap:/etc/map.3dmap", "", false},
        {"saveMap:" + folder + "/map.3dmap", "", true},
        {"store3DMapPointPositionsInStdVector", "/home/x", false},
    };
    for (const Case& c : cases) {
        sdk->log.clear();
        // A refused command still counts as a successful call; the page learns of the refusal from
        // the text of the reply.
        ASSERT_TRUE(call("dorv://scene/sensorcommand/?callbackid=s&command=" + common::urlEncode(c.command) +
                         "&parameter=" + common::urlEncode(c.parameter)));
        // Compares two truth values: the SDK's log must have a line exactly when the command was
        // to be forwarded.
        EXPECT_EQ(!sdk->log.empty(), c.forwarded) << c.command << " " << c.parameter;
        EXPECT_EQ(last(), reply("s", c.forwarded ? "\"OK\"" : "\"sensorCommand not implemented\""));
    }
    EXPECT_FALSE(call("dorv://scene/sensorcommand/?parameter=1"));
}

TEST_F(DORVSceneCommands, ServerCallsWithAndWithoutTheCameraImage)
{
    // A local server gives the same short answer to every request and records what it received.
    testing::LoopbackHttpServer server([](const testing::RecordedRequest&) {
        testing::ScriptedResponse r;
        r.body = "<Results/>";
        return r;
    });
    ASSERT_TRUE(server.running());
    // The endpoints are global to the process, so the old ones are kept and put back at the end
    // for the tests that follow.
    const world::ContentServiceEndpoints saved = world::getContentServiceEndpoints();
    world::setContentServiceEndpoints({server.hostAndPort(), server.hostAndPort(), false});
    world::TrelvoWorldClientCURL client;
    // The request is performed inside the callback, before call() returns, so the server's count
    // can be checked right after the command.
    services.onRequest = [&](world::TrelvoWorldRequest& request) { client.performRequest(&request); };
    services.channelID = 9;

    ASSERT_TRUE(call("dorv://scene/triggerservercall/?callbackid=k&q=tower&sendScreenshot=false"));
    ASSERT_EQ(server.requestCount(), 1u);
    testing::RecordedRequest plain = server.requests()[0];
    EXPECT_NE(plain.target.find("q=tower"), std::string::npos) << plain.target;
    EXPECT_NE(plain.target.find("callbackid=k"), std::string::npos);
    EXPECT_NE(plain.target.find("g=1"), std::string::npos);
    // sendScreenshot steers the command itself and must not be passed on to the server. The target
    // is lowered first, so no spelling of it slips through.
    EXPECT_EQ(common::toLower(plain.target).find("sendscreenshot"), std::string::npos);

    // With the image: nothing goes out until the camera image arrives; a
    // second request replaces the first, which is never sent.
    ASSERT_TRUE(call("dorv://scene/triggerservercall/?q=first&sendscreenshot=TRUE"));
    ASSERT_TRUE(call("dorv://scene/triggerservercall/?q=second&sendscreenshot=true"));
    EXPECT_TRUE(logged("requestCameraImage"));
    EXPECT_EQ(server.requestCount(), 1u);
    // An 8 by 8 image with three bytes per pixel, 192 bytes in all. The image struct points into
    // this vector, which has to outlive it.
    std::vector<unsigned char> pixels(8 * 8 * 3, 90);
    ImageStruct image(pixels.data(), 8, 8, common::ECF_RGB8, true, 0, nullptr, 0);
    EXPECT_TRUE(engine->onScreenshot(&image));
    ASSERT_EQ(server.requestCount(), 2u);
    testing::RecordedRequest upload = server.requests()[1];
    EXPECT_NE(upload.path.find("visualsearch"), std::string::npos) << upload.path;
    bool jpeg = false;
    // The query text may travel in the address, the body or a form part, so all of them are joined
    // before searching for "second" and "first".
    std::string sent = upload.target + upload.body;
    for (const testing::RecordedPart& part : upload.parts) {
        // FF D8 are the bytes that open a JPEG file, so the raw pixels must have been encoded
        // before the upload.
        jpeg = jpeg || part.content.compare(0, 2, "\xFF\xD8") == 0;
        sent += " " + part.name + "=" + part.content;
    }
    EXPECT_NE(sent.find("second"), std::string::npos) << sent.substr(0, 300);
    EXPECT_EQ(sent.find("first"), std::string::npos);
    EXPECT_TRUE(jpeg);
    // The first image used up the waiting request, so a second image finds none and the engine
    // returns false.
    EXPECT_FALSE(engine->onScreenshot(&image));
    world::setContentServiceEndpoints(saved);
}

TEST_F(DORVSceneCommands, ObjectsChannelsAndVisualSearch)
{
    ASSERT_TRUE(call("dorv://scene/switchchannel/?id=5&lang=de&Filter=x"));
    EXPECT_EQ(services.log.back(), "switchChannel 5");
    // lang and Filter are kept as parameters, but id, which names the channel, is not. That makes
    // two.
    EXPECT_EQ(services.parameters.size(), 2u);
    ASSERT_TRUE(call("dorv://scene/switchchannel/?id=6&q=y"));
    // A new switch replaces the parameters of the one before; nothing of lang or Filter is left.
    EXPECT_EQ(services.parameters, (std::map<std::string, std::string>{{"q", "y"}}));
    // With nothing more than a database the search asks for the full configuration from the
    // default server; the next call overrides both.
    ASSERT_TRUE(call("dorv://scene/requestvisualsearch/?database=db"));
    EXPECT_EQ(services.log.back(), "visualSearch db full 0 " + dorv::getDefaultVisualSearchServer());
    ASSERT_TRUE(call("dorv://scene/requestvisualsearch/?database=db&returnfulltrackingconfig=false&"
                     "visualsearchserver=https%3A%2F%2Fvs.example"));
    EXPECT_EQ(services.log.back(), "visualSearch db sparse 0 https://vs.example");
    EXPECT_FALSE(call("dorv://scene/removeobject/?id=nobody"));
    ASSERT_TRUE(call("dorv://scene/removeobject/?id=w"));
    // Removing the object unloads its model too.
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 0u);
    // An id is not required: the object is still added, and it is the sole one since "w" is gone.
    ASSERT_TRUE(call("dorv://scene/addobject/?type=3d&model=walker.md2"));
    EXPECT_EQ(services.objects.size(), 1u);
    ASSERT_TRUE(call("dorv://scene/removeobjects/"));
    EXPECT_TRUE(services.objects.empty());
    setGlobalLogLevel(1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(call("dorv://scene/shareimage/?"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("ShareImage called without image argument"),
              std::string::npos);
}

TEST_F(DORVSceneCommands, MediaNavigationAndBeacons)
{
    const std::string cached = "http://127.0.0.1:9/page.html";
    {
        std::ofstream out(services.cache->getLocalPath(cached).asUTF8());
        out << "<html/>";
    }
    // A page found in the cache is opened with its local path beside its address, and a page not
    // found there with the address twice. An unknown sound action such as "rewind" succeeds
    // without a host call, while a missing action fails. A calendar event needs a start date; the
    // end date left out is passed as 0.
    struct Case {
        std::string url;
        bool ok;
        std::string hostCall;  // empty: none
    } cases[] = {
        {"dorv://media/speak/?text=hello", true, "speak hello"},
        {"dorv://media/speak/?", false, ""},
        {"dorv://media/website/?url=" + common::urlEncode(cached) + "&external=true", true,
         "openWebsite " + cached + " " + services.cache->getLocalPath(cached).asUTF8() + " external"},
        {"dorv://media/website/?url=http%3A%2F%2F127.0.0.1%3A9%2Fother.html", true,
         "openWebsite http://127.0.0.1:9/other.html http://127.0.0.1:9/other.html"},
        {"dorv://media/sound/?action=PLAY&url=http%3A%2F%2F127.0.0.1%3A9%2Fs.mp3", true,
         "playSound http://127.0.0.1:9/s.mp3 url:http://127.0.0.1:9/s.mp3"},
        {"dorv://media/sound/?action=rewind&url=s.mp3", true, ""},
        {"dorv://media/sound/?url=s.mp3", false, ""},
        {"dorv://media/playalert", true, "playAlert 0"},
        {"dorv://media/createcalendarevent/?startdate=100&subject=S&location=L&description=D", true,
         "calendar 100 0 S|L|D"},
        {"dorv://media/createcalendarevent/?subject=S", false, ""},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        EXPECT_EQ(call(c.url), c.ok) << c.url;
        if (c.hostCall.empty())
            EXPECT_TRUE(host.calls.empty()) << c.url;
        else
            EXPECT_EQ(host.calls, std::vector<std::string>({c.hostCall})) << c.url;
    }

    object("w")->location = LLACoordinate(48.1234567, 11.5, 0, 1);
    // Fails although both values are present: a latitude of 0 is not taken as a destination.
    EXPECT_FALSE(call("dorv://navigate/routeonmap/?lat=0&lng=11"));
    EXPECT_FALSE(call("dorv://navigate/routeonmap/?id=nobody"));
    // The object's own location serves as the destination. Six significant digits are written, so
    // 48.1234567 becomes 48.1235; below, 151.2092955 becomes 151.209 with just three decimals.
    ASSERT_TRUE(call("dorv://navigate/routeonmap/?id=w"));
    EXPECT_EQ(services.log.back(), "processURL route:daddr=48.1235,11.5");
    ASSERT_TRUE(call("dorv://navigate/routeonmap/?lat=-33.8688197&lng=151.2092955"));
    EXPECT_EQ(services.log.back(), "processURL route:daddr=-33.8688,151.209");

    setGlobalLogLevel(1);
    ::testing::internal::CaptureStderr();
    // Both beacon commands fail here and the reason goes to the log. Even the question whether
    // beacons are supported fails and does not succeed with a "false".
    EXPECT_FALSE(call("dorv://beacon/addcallback/?proximityuud=u&identifier=i"));
    EXPECT_FALSE(call("dorv://beacon/isbeaconsupported/?callbackid=b"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("iBeacon is not supported on the current platform"),
              std::string::npos);
}

}  // namespace
}  // namespace trelvo
