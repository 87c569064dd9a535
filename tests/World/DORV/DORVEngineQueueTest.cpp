// The engine's callback queue, its readiness and the texts of its events.
#include "tests/World/DORV/DORVTestDoubles.h"

#include "tests/TrelvoSDK/FacadeContentSupport.h"
#include "tests/support/BareSceneNode.h"

#include "Common/System/Logging.h"
#include "World/DORV/DORVSettings.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <thread>

namespace trelvo {
namespace {

using dorvtest::EngineFixture;
using facadetest::LogLevelGuard;
using world::TrelvoWorldPOI;

// The x translation doubles as a marker, because it is the first number in the script text:
// entries made with 1 and 2 can be told apart there. The default state and sensor are ones the
// engine reports, and the filter tests replace them.
TrackingValues trackingValues(float tx, ETRACKING_STATE state = ETS_TRACKING,
                              const char* sensor = "MarkerBasedSensorSource")
{
    TrackingValues v;
    v.state = state;
    v.translation = Vector3d(tx, 0, 0);
    v.coordinateSystemID = 1;
    v.cosName = "COS1";
    v.sensor = sensor;
    return v;
}

// Every geometry made here shares one event log, held by shared ownership. The caller owns the
// returned geometry and must keep it alive while an object or event still points to it.
struct Geometries {
    std::shared_ptr<facadetest::EventLog> log = std::make_shared<facadetest::EventLog>();
    std::unique_ptr<IGeometry> make(EGEOMETRY_TYPE type)
    {
        return std::unique_ptr<IGeometry>(
            new facadetest::FakeGeometry(log, "g", type, new testsupport::BareSceneNode()));
    }
};

// In the tests below type 0 yields ONVISIBLE and type 1 ONINVISIBLE, while type 7 yields no text.
RenderEvent renderEvent(IGeometry* geometry, int type)
{
    RenderEvent e;
    e.geometry = geometry;
    e.type = type;
    return e;
}

const char* const kTouch = "dorv.Events.callObjectEvent(\"a\",dorv.Events.Object.ONTOUCHSTARTED, {});";

TEST(DORVEngineQueue, HeldUntilReadyThenQueuedTextsTrackingAndRenderEventsInOrder)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    // The false argument leaves the engine not ready, so events are held back. The fixture's
    // default is an engine that is ready at level 18.
    EngineFixture f(false);
    Geometries g;
    std::unique_ptr<IGeometry> model = g.make(EGEOMETRY_TYPE_3D);
    std::unique_ptr<IGeometry> radar = g.make(EGEOMETRY_TYPE_RADAR);
    TrelvoWorldPOI& a = f.services.add("a");
    a.geometry = model.get();

    // The kinds of event are mixed on purpose, because delivery does not follow this order. Plain
    // texts come out first in their own order, then tracking, then render events: six calls become
    // four scripts.
    f.engine.reportWarning(3, "x");
    f.engine.onTrackingEvent({trackingValues(1)});
    f.engine.onRenderEvent(renderEvent(radar.get(), 0));
    f.engine.onRenderEvent(renderEvent(model.get(), 0));
    f.engine.onTrackingEvent({trackingValues(2)});
    f.engine.onTouchStarted(&a);
    EXPECT_TRUE(f.host.scripts.empty());

    ASSERT_TRUE(f.engine.handleCalls("dorv://dorvready/?apilevel=18"));
    ASSERT_EQ(f.host.scripts.size(), 4u);
    EXPECT_EQ(f.host.scripts[0], "dorv.Debug.log(\"Warning: x (3)\");");
    EXPECT_EQ(f.host.scripts[1], kTouch);
    // Both tracking events are merged into a single script whose list runs from the older entry,
    // 1, to the newer, 2.
    EXPECT_EQ(f.host.scripts[2].rfind("dorv.Events.callSceneEvent(dorv.Events.Scene.ONTRACKING,[new "
                                      "dorv.TrackingValues(1,0,0,",
                                      0),
              0u);
    EXPECT_NE(f.host.scripts[2].find("),new dorv.TrackingValues(2,0,0,"), std::string::npos);
    // The radar's event is never reported.
    EXPECT_EQ(f.host.scripts[3], "dorv.Events.callObjectEvent(\"a\",dorv.Events.Object.ONVISIBLE,{})");

    // Once ready, texts go straight to the page.
    f.engine.onTouchStarted(&a);
    EXPECT_EQ(f.last(), kTouch);
}

TEST(DORVEngineQueue, ReadyWithoutLevelDeliversTheQueueButReplaysNothingUntilALevelArrives)
{
    EngineFixture f(false);
    TrelvoWorldPOI& a = f.services.add("a");
    f.engine.onTrackingEvent({trackingValues(1)});
    f.engine.onTouchStarted(&a);
    // Without an apilevel parameter the touch text is delivered, but the tracking entry stays held
    // and is not lost.
    ASSERT_TRUE(f.engine.handleCalls("dorv://dorvready/"));
    ASSERT_EQ(f.host.scripts.size(), 1u);
    EXPECT_EQ(f.host.scripts[0], kTouch);
    // Going back to not ready lets a second dorvready call release what was held. The script count
    // rises from 1 to 2, so the touch text is not sent again.
    f.engine.setReady(false);
    ASSERT_TRUE(f.engine.handleCalls("dorv://dorvready/?apilevel=13"));
    ASSERT_EQ(f.host.scripts.size(), 2u);
    EXPECT_NE(f.host.scripts[1].find("ONTRACKING,[new dorv.TrackingValues(1,"), std::string::npos);
}

TEST(DORVEngineQueue, ResetDropsTheQueueAndHeldValuesAndStartsOverAtLevel8)
{
    EngineFixture f(false);
    TrelvoWorldPOI& a = f.services.add("a");
    f.engine.onTouchStarted(&a);
    f.engine.onTrackingEvent({trackingValues(1)});
    // The reset comes before the page is ready, while a text and a tracking entry are both still
    // waiting. The later dorvready call must then find nothing to send.
    f.engine.reset();
    EXPECT_EQ(f.engine.getAPILevel(), 8u);
    ASSERT_TRUE(f.engine.handleCalls("dorv://dorvready/?apilevel=18"));
    EXPECT_TRUE(f.host.scripts.empty());
}

TEST(DORVEngineQueue, WithoutADelegateTextsAreDropped)
{
    dorvtest::FakeServices services;
    world::DORVEngine engine(&services, nullptr);
    TrelvoWorldPOI& a = services.add("a");
    engine.onTouchStarted(&a);
    // The call itself succeeds even though the text queued before it has no receiver.
    EXPECT_TRUE(engine.handleCalls("dorv://dorvready/?apilevel=18"));
    engine.onTouchStarted(&a);  // nothing to deliver to; must not crash
}

TEST(DORVEngineQueue, DeliveryMayReenterTheEngine)
{
    EngineFixture f;
    dorvtest::RecordingSDK sdk;
    f.services.sdk = &sdk;
    TrelvoWorldPOI& a = f.services.add("a");
    // The host's handler runs during delivery and makes a call of its own, whose answer triggers
    // the handler again. This flag ends the recursion after one answer. An ordinary lock held by
    // the engine across delivery would block at the nested call.
    bool answered = false;
    f.host.onScript = [&](const std::string&) {
        if (!answered) {
            answered = true;
            f.engine.handleCalls("dorv://scene/getid/?callbackid=7");
        }
    };
    f.engine.onTouchStarted(&a);
    ASSERT_EQ(f.host.scripts.size(), 2u);
    EXPECT_EQ(f.host.scripts[1], "dorv.CallbackInterface.callCallbackFunction(\"7\",\"0\");");
}

// Errors and warnings come from whichever thread logs; the queue stays whole.
TEST(DORVEngineQueue, ErrorsFromOtherThreadsQueueAndDeliverWhole)
{
    EngineFixture f(false);
    const int threads = 4;
    const int each = 50;
    auto report = [&](int t) {
        for (int i = 0; i < each; ++i)
            f.engine.reportError(t, "e" + std::to_string(i));
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(report, t);
    // All workers must have finished before the page becomes ready. Only then is the number of
    // waiting texts fixed at 4 * 50 = 200.
    for (std::thread& w : workers)
        w.join();
    ASSERT_TRUE(f.engine.handleCalls("dorv://dorvready/?apilevel=18"));
    EXPECT_EQ(f.host.scripts.size(), static_cast<std::size_t>(threads * each));
    workers.clear();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(report, t);
    // This time the engine is ready and the main thread reports alongside the four workers, so
    // five threads deliver at once. The total becomes 200 queued, 200 direct and 50 warnings, or
    // 450.
    for (int i = 0; i < each; ++i)
        f.engine.reportWarning(9, "main");
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(f.host.scripts.size(), static_cast<std::size_t>(2 * threads * each + each));
}

TEST(DORVEngineQueue, CallCallbackNeedsAnId)
{
    EngineFixture f;
    // The second argument is put into the script as it stands: true arrives without quotes. A
    // caller that wants to send a string has to supply it already quoted.
    EXPECT_TRUE(f.engine.callCallback({{"callbackid", "7"}}, "true"));
    EXPECT_EQ(f.last(), "dorv.CallbackInterface.callCallbackFunction(\"7\",true);");
    f.host.scripts.clear();
    // A map without "callbackid" is refused and nothing is sent, whereas a scene call lacking the
    // id is answered with an empty one.
    EXPECT_FALSE(f.engine.callCallback({{"x", "7"}}, "true"));
    EXPECT_TRUE(f.host.scripts.empty());
}

// ---------------------------------------------------------------- event texts

TEST(DORVEngineEvents, ObjectEventTexts)
{
    LogLevelGuard guard;
    setGlobalLogLevel(5);
    EngineFixture f;
    f.services.channelID = 12;
    // The stored id carries a prefix with the channel number. For an object of the current channel
    // 12 the page must see only the script id, "7".
    TrelvoWorldPOI& a = f.services.add("extpoi-12-7");
    a.channelID = 12;
    // The events are stored as functions and run one by one in the loop, each after the scripts
    // are cleared, so each must produce exactly one text. The error code 0x105 is printed in
    // decimal as 261. In the location, 48.1234567 is rounded to 48.123457, 11.5 gets no padding
    // zeros, and the fifth coordinate argument is not written.
    struct Case {
        std::function<void()> event;
        const char* text;
    } cases[] = {
        {[&] { f.engine.onTouchStarted(&a); },
         "dorv.Events.callObjectEvent(\"7\",dorv.Events.Object.ONTOUCHSTARTED, {});"},
        {[&] { f.engine.onTouchEnded(&a); }, "dorv.Events.callObjectEvent(\"7\",dorv.Events.Object.ONTOUCHENDED, {});"},
        {[&] { f.engine.onAnimationEnd(&a, "walk"); },
         "dorv.Events.callObjectEvent(\"7\",dorv.Events.Object.ONANIMATIONENDED, {\"animationname\" : \"walk\"});"},
        {[&] { f.engine.onMovieEnd(&a, Path::fromUTF8("/m/a b.mp4")); },
         "dorv.Events.callObjectEvent(\"7\",dorv.Events.Object.ONMOVIEENDED, {\"moviename\" : \"/m/a b.mp4\", "
         "\"moviePath\" : \"/m/a b.mp4\"});"},
        {[&] { f.engine.onObjectReady(&a, true); }, "dorv.Events.callObjectEvent(\"7\",dorv.Events.Object.ONREADY, {});"},
        {[&] { f.engine.onObjectReady(&a, false); }, "dorv.Debug.error(\"Could not load object 7\");"},
        {[&] { f.engine.reportError(0x105, "bad"); }, "dorv.Debug.error(\"bad (error code 261)\");"},
        {[&] { f.engine.reportWarning(3, "x"); }, "dorv.Debug.log(\"Warning: x (3)\");"},
        {[&] { f.engine.onSceneReady(); },
         "dorv.Events.callSceneEvent(dorv.Events.Scene.ONREADY, {\"id\":12,\"apilevel\":18})"},
        {[&] { f.engine.onLocationUpdate(LLACoordinate(48.1234567, 11.5, 500, 5, 0)); },
         "dorv.Events.callSceneEvent(dorv.Events.Scene.ONLOCATIONUPDATE, new dorv.LLA(48.123457,11.5,500,5));"},
    };
    for (const Case& c : cases) {
        f.host.scripts.clear();
        c.event();
        ASSERT_EQ(f.host.scripts.size(), 1u) << c.text;
        EXPECT_EQ(f.host.scripts[0], c.text);
    }
    // An animation or movie end without an object has no id to report and must stay silent.
    f.host.scripts.clear();
    f.engine.onAnimationEnd(nullptr, "walk");
    f.engine.onMovieEnd(nullptr, Path());
    EXPECT_TRUE(f.host.scripts.empty());
}

TEST(DORVEngineEvents, SceneReadyOncePerReadyCycle)
{
    EngineFixture f;
    f.engine.onSceneReady();
    f.engine.onSceneReady();
    EXPECT_EQ(f.host.scripts.size(), 1u);
    // Only a new cycle of not ready and dorvready rearms the event, so three calls to onSceneReady
    // give two scripts.
    f.engine.setReady(false);
    f.engine.handleCalls("dorv://dorvready/?apilevel=18");
    f.engine.onSceneReady();
    EXPECT_EQ(f.host.scripts.size(), 2u);
}

TEST(DORVEngineEvents, MediaEventTextsByLevel)
{
    const std::string warning = "dorv.Debug.error(\"Warning: Your dorv.js file is not up to date. You can find the "
                                "newest version at " +
                                dorv::getScriptLibraryAddress() + " \");";
    // From level 9 the sound event is sent both for its item and globally; at level 8 the warning
    // takes the place of the global part. The calendar event has no item part: it is sent at level
    // 13, gives only the warning at level 8, and at level 10 gives nothing at all.
    struct Case {
        unsigned level;
        world::EDORV_MEDIA_EVENT kind;
        std::string text;
    } cases[] = {
        {9, world::EDME_SOUND_COMPLETE,
         "dorv.Events.callMediaEvent(\"s.mp3\",dorv.Events.Media.ONSOUNDPLAYBACKCOMPLETE);dorv.Events."
         "callGlobalMediaEvent(dorv.Events.Media.SOUND_COMPLETE,\"s.mp3\");"},
        {8, world::EDME_SOUND_COMPLETE,
         "dorv.Events.callMediaEvent(\"s.mp3\",dorv.Events.Media.ONSOUNDPLAYBACKCOMPLETE);" + warning},
        {13, world::EDME_WEBSITE_CLOSED,
         "dorv.Events.callMediaEvent(\"s.mp3\",dorv.Events.Media.ONCLOSED);dorv.Events.callGlobalMediaEvent(dorv."
         "Events.Media.WEBSITE_CLOSED,\"s.mp3\");"},
        {13, world::EDME_VIDEO_CLOSED,
         "dorv.Events.callMediaEvent(\"s.mp3\",dorv.Events.Media.ONCLOSED);dorv.Events.callGlobalMediaEvent(dorv."
         "Events.Media.VIDEO_CLOSED,\"s.mp3\");"},
        {10, world::EDME_CALENDAREVENT_DONE, ""},
        {13, world::EDME_CALENDAREVENT_DONE,
         "dorv.Events.callGlobalMediaEvent(dorv.Events.Media.CALENDAREVENT_DONE,\"s.mp3\");"},
        {8, world::EDME_CALENDAREVENT_DONE, warning},
    };
    for (const Case& c : cases) {
        // The level is set by the dorvready call, so each row needs an engine that has not been
        // made ready yet.
        EngineFixture f(false);
        f.engine.handleCalls("dorv://dorvready/?apilevel=" + std::to_string(c.level));
        f.engine.onMediaEvent("s.mp3", c.kind);
        if (c.text.empty()) {
            EXPECT_TRUE(f.host.scripts.empty()) << c.level;
        } else {
            ASSERT_EQ(f.host.scripts.size(), 1u) << c.level << " " << c.kind;
            EXPECT_EQ(f.host.scripts[0], c.text);
        }
    }
}

TEST(DORVEngineEvents, TrackingEntriesFilteredBySensorStateAndLevel)
{
    // The two kinds of empty result differ. No values, or a registered state below level 13, send
    // no script, while an entry from an unknown sensor still sends one with an empty list. The
    // sent flag tells these apart, since expected is "" in both.
    struct Case {
        unsigned level;
        std::vector<TrackingValues> values;
        std::string expected;  // "" for nothing sent; else the list inside [...]
        bool sent;
    } cases[] = {
        {12, {trackingValues(1, ETS_REGISTERED)}, "", false},
        {13, {trackingValues(1, ETS_REGISTERED)}, "new dorv.TrackingValues(1,", true},
        // A dummy-sensor entry is seen but not written: no leading comma.
        {18, {trackingValues(1, ETS_TRACKING, "DummySensorSource"), trackingValues(2)}, "new dorv.TrackingValues(2,",
         true},
        {18, {trackingValues(1, ETS_TRACKING, "NoSuchSensorSource")}, "", true},
        {18, {}, "", false},
    };
    for (const Case& c : cases) {
        EngineFixture f(false);
        f.engine.handleCalls("dorv://dorvready/?apilevel=" + std::to_string(c.level));
        f.engine.onTrackingEvent(c.values);
        if (!c.sent) {
            EXPECT_TRUE(f.host.scripts.empty());
            continue;
        }
        ASSERT_EQ(f.host.scripts.size(), 1u);
        const std::string prefix = "dorv.Events.callSceneEvent(dorv.Events.Scene.ONTRACKING,[";
        ASSERT_EQ(f.host.scripts[0].rfind(prefix, 0), 0u);
        // An empty list is compared as a whole script. For the others only the start is compared,
        // because the remaining numbers of the entry are not spelled out in the table.
        if (c.expected.empty())
            EXPECT_EQ(f.host.scripts[0], prefix + "])");
        else
            EXPECT_EQ(f.host.scripts[0].rfind(prefix + c.expected, 0), 0u) << f.host.scripts[0];
    }
}

TEST(DORVEngineEvents, RenderEventsNeedLevel13AndAnObject)
{
    LogLevelGuard guard;
    setGlobalLogLevel(5);
    Geometries g;
    std::unique_ptr<IGeometry> model = g.make(EGEOMETRY_TYPE_3D);
    std::unique_ptr<IGeometry> stray = g.make(EGEOMETRY_TYPE_3D);
    // Levels 12 and 13 lie on either side of the limit for render events, and the same four events
    // are sent at both.
    for (unsigned level : {12u, 13u}) {
        EngineFixture f(false);
        f.engine.handleCalls("dorv://dorvready/?apilevel=" + std::to_string(level));
        f.services.add("a").geometry = model.get();
        f.engine.onRenderEvent(renderEvent(model.get(), 1));
        // These three must be ignored even at level 13: a geometry that belongs to no object, a
        // null geometry and an unknown type. That leaves one script from four events.
        f.engine.onRenderEvent(renderEvent(stray.get(), 1));
        f.engine.onRenderEvent(renderEvent(nullptr, 1));
        f.engine.onRenderEvent(renderEvent(model.get(), 7));
        if (level == 12) {
            EXPECT_TRUE(f.host.scripts.empty());
        } else {
            ASSERT_EQ(f.host.scripts.size(), 1u);
            EXPECT_EQ(f.host.scripts[0], "dorv.Events.callObjectEvent(\"a\",dorv.Events.Object.ONINVISIBLE,{})");
        }
    }
}

TEST(DORVEngineEvents, VisualSearchResultsByLevelWithMetadataAsJSONOrString)
{
    // The first metadata text is valid JSON and goes into the script as a value, rewritten without
    // blanks and with its keys sorted. The second does not parse, so it is sent as a quoted string
    // and the page does not run it.
    std::vector<VisualSearchResponse> results(2);
    results[0].trackingConfigurationName = "cat";
    results[0].metadata = "{ \"b\" : 1, \"a\" : [true] }";
    results[1].trackingConfigurationName = "dog";
    results[1].metadata = "alert(1)";
    {
        EngineFixture f(false);
        // At level 12 the page gets the names alone, without the metadata objects used at level
        // 18.
        f.engine.handleCalls("dorv://dorvready/?apilevel=12");
        f.engine.onVisualSearchResult(results, 0);
        EXPECT_EQ(f.last(), "dorv.Events.callSceneEvent(dorv.Events.Scene.ONVISUALSEARCHRESULT, [\"cat\",\"dog\"]);");
    }
    EngineFixture f;
    // A nonzero code does not hold back the results: the error text is appended to the same
    // script, and the results remain available afterwards.
    f.engine.onVisualSearchResult(results, 5);
    EXPECT_EQ(f.last(), "dorv.Events.callSceneEvent(dorv.Events.Scene.ONVISUALSEARCHRESULT, [new "
                        "dorv.VisualSearchResult(\"cat\",{\"a\":[true],\"b\":1}),new "
                        "dorv.VisualSearchResult(\"dog\",\"alert(1)\")]);dorv.Debug.error(\"Visual Search failed: "
                        "Error code 5\");");
    EXPECT_EQ(f.engine.getLastVisualSearchResults().size(), 2u);
}

// Hostile ids reach the page as one string literal: the text decodes back to
// the id and nothing follows it but the event's own text.
TEST(DORVEngineEvents, HostileIdsArriveAsStringsNeverAsCode)
{
    // Each id tries a different way out of a string literal: a quote, a backslash, a closing
    // script tag, a line break, and the line separator U+2028, which older script engines also
    // treat as a line end.
    const std::string ids[] = {"a\"+alert(1)+\"", "back\\slash\\", "</script><script>alert(1)</script>",
                               "line\nbreak", "sep\xE2\x80\xA8rator"};
    for (const std::string& id : ids) {
        EngineFixture f;
        TrelvoWorldPOI& a = f.services.add(id);
        f.engine.onTouchStarted(&a);
        f.engine.onAnimationEnd(&a, id);
        f.engine.reportError(1, id);
        ASSERT_EQ(f.host.scripts.size(), 3u);
        const std::string head = "dorv.Events.callObjectEvent(";
        const std::string tail = ",dorv.Events.Object.ONTOUCHSTARTED, {});";
        const std::string& s = f.host.scripts[0];
        ASSERT_EQ(s.rfind(head, 0), 0u);
        ASSERT_EQ(s.substr(s.size() - tail.size()), tail);
        // With the fixed head and tail cut away, what remains must be the complete literal. Extra
        // code on either side of the string would stay in this piece and make the parse below
        // fail.
        const std::string literal = s.substr(head.size(), s.size() - head.size() - tail.size());
        EXPECT_EQ(literal.find("</"), std::string::npos);
        EXPECT_EQ(literal.find('\n'), std::string::npos);
        EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
        Json::Value decoded;
        Json::CharReaderBuilder builder;
        // The literal is also valid JSON, so a strict round trip is possible: parsing it must give
        // back the id byte for byte.
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        ASSERT_TRUE(reader->parse(literal.data(), literal.data() + literal.size(), &decoded, &errors)) << literal;
        ASSERT_TRUE(decoded.isString());
        EXPECT_EQ(decoded.asString(), id);
        // The animation and error texts carry the same id, and are checked only for "</", which
        // could close the page's script element early.
        for (const std::string& other : {f.host.scripts[1], f.host.scripts[2]})
            EXPECT_EQ(other.find("</"), std::string::npos) << other;
    }
}

TEST(DORVEngineEvents, ScreenshotPurposes)
{
    LogLevelGuard guard;
    setGlobalLogLevel(5);
    // 4 by 4 pixels with three bytes each make 48 bytes. The image refers to this buffer, which
    // must outlive it.
    std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    ImageStruct image(pixels.data(), 4, 4, common::ECF_RGB8, true, 0, nullptr, 0);
    {
        EngineFixture f;
        // No call has asked for a screenshot yet, so the engine has no use for the picture and
        // returns false.
        EXPECT_FALSE(f.engine.onScreenshot(&image));
    }
    {
        // Purpose 1: the picture answers the script as a dorv.Image.
        EngineFixture f;
        dorvtest::RecordingSDK sdk;
        f.services.sdk = &sdk;
        ASSERT_TRUE(f.engine.handleCalls("dorv://scene/getscreenshot/?callbackid=cb"));
        EXPECT_EQ(sdk.log.back(), "requestCameraImage");
        EXPECT_TRUE(f.engine.onScreenshot(&image));
        ASSERT_EQ(f.host.scripts.size(), 1u);
        EXPECT_EQ(f.last().rfind("dorv.CallbackInterface.callCallbackFunction(\"cb\", new dorv.Image(\"/9j/", 0), 0u);
        EXPECT_NE(f.last().find("\", 4, 4, true));"), std::string::npos);
        // A raw line break inside the quoted image data would end the string literal and break the
        // script.
        EXPECT_EQ(f.last().find('\n'), std::string::npos);
        // One request covers one picture: the purpose falls back to 0 after the answer, and the
        // same image offered again is refused.
        EXPECT_EQ(f.engine.getScreenshotPurpose(), 0);
        EXPECT_FALSE(f.engine.onScreenshot(&image));
    }
    {
        // Purpose 2 with no picture: a null buffer is shared.
        EngineFixture f;
        dorvtest::RecordingSDK sdk;
        f.services.sdk = &sdk;
        ASSERT_TRUE(f.engine.handleCalls("dorv://scene/sharescreenshot/?"));
        EXPECT_EQ(sdk.log.back(), "requestScreenshot 0 0");
        EXPECT_TRUE(f.engine.onScreenshot(nullptr));
        ASSERT_EQ(f.host.shared.size(), 1u);
        // The host is still called when there is no picture and records a size of 0. Without the
        // gallery parameter the flag defaults to false.
        EXPECT_EQ(f.host.shared[0], 0);
        EXPECT_FALSE(f.host.sharedGalleryOnly[0]);
        // The value is accepted in capitals. This second request is needed because the first was
        // used up by the null picture.
        ASSERT_TRUE(f.engine.handleCalls("dorv://scene/sharescreenshot/?onlysavetogallery=TRUE"));
        EXPECT_TRUE(f.engine.onScreenshot(&image));
        EXPECT_GT(f.host.shared[1], 0);
        EXPECT_TRUE(f.host.sharedGalleryOnly[1]);
    }
}

}  // namespace
}  // namespace trelvo
