// The legacy channel engine: target detection and loss, clicks, idle rules
// and scanned codes.

#include "tests/World/POI/POITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace world;
using poitest::ManagerFixture;

// The context points to the fixture's now, so a test moves time in milliseconds by assigning to
// it.
double manualClock(void* context) { return *static_cast<double*>(context); }

TrackingValues values(ETRACKING_STATE state, int cos, const char* sensor, const char* additional = "")
{
    TrackingValues v;
    v.state = state;
    v.coordinateSystemID = cos;
    v.quality = 1;
    v.sensor = sensor;
    v.additionalValues = additional;
    return v;
}

struct LegacyFixture : ::testing::Test {
    // The engine receives the addresses of the members of f, so f has to be declared before it.
    // The clock is set in the body, when now has already been initialised.
    LegacyFixture() : engine(&f.manager, &f.source, &f.delegate) { engine.setClock(&manualClock, &now); }

    TrelvoWorldPOI* poi(const std::string& id, std::vector<TrelvoWorldPOICustomization> customizations)
    {
        TrelvoWorldPOI* o = f.add(id);
        o->customizations = customizations;
        // Matches the coordinate system that track() reports, which ties the events to this
        // object.
        o->coordinateSystemID = 1;
        return o;
    }
    void track(ETRACKING_STATE state, double at)
    {
        // The time is set before the event because the engine reads the clock while handling it.
        now = at;
        engine.onTrackingEvent({values(state, 1, "FeatureBasedSensorSource")});
    }

    ManagerFixture f;
    NoviroAPI1Engine engine;
    double now = 0;
};

TEST_F(LegacyFixture, TargetFoundAgainWithin1500msDoesNotRerunItsRules)
{
    poi("p", {{"", "sound", "onTargetDetect", "http://h/s.mp3"}});
    track(ETS_FOUND, 0);
    EXPECT_EQ(1, f.delegate.count("playSound p url:http://h/s.mp3"));
    track(ETS_LOST, 100);
    EXPECT_EQ(1, f.delegate.count("pauseSound p url:http://h/s.mp3"));
    // 900 ms after the loss at 100, so the sound is not started again.
    track(ETS_FOUND, 1000);
    EXPECT_EQ(1, f.delegate.count("playSound"));
    // The first loss counts: lost again at 1100, found at 1700 (1600 ms after it).
    track(ETS_LOST, 1100);
    // This is 1499 ms after the loss at 100, just inside the limit. At 1700 the distance is 1600
    // ms, but only 600 from the loss at 1100 and 50 from the one at 1650, so the rerun shows that
    // later losses do not restart the count.
    track(ETS_TRACKING, 1599);
    EXPECT_EQ(1, f.delegate.count("playSound"));
    track(ETS_LOST, 1650);
    track(ETS_FOUND, 1700);
    EXPECT_EQ(2, f.delegate.count("playSound"));
    // setReady(false) and reset forget the losses.
    track(ETS_LOST, 1800);
    engine.setReady(false);
    EXPECT_TRUE(engine.lossTimes().empty());
}

TEST_F(LegacyFixture, ClicksIdleAndAnimationFilters)
{
    poi("p", {{"", "url", "click", "http://h/page"}, {"", "sound", "idle", "http://h/idle.mp3"},
              {"walk", "sound", "animationEnded", "http://h/end.mp3"}, {"", "startAllBehaviours", "click", ""}});
    f.source.getPOIForID("p")->type = EPT_MODEL;
    // Reported twice on purpose: the idle rule runs for the first call and not again for the
    // second.
    engine.onSceneReady();
    engine.onSceneReady();
    EXPECT_EQ(1, f.delegate.count("playSound p url:http://h/idle.mp3"));
    engine.onTouchStarted(f.source.getPOIForID("p"));
    EXPECT_EQ(1, f.delegate.count("openWebsite http://h/page"));
    // "startAllBehaviours" lets the idle rules run once more.
    EXPECT_EQ(2, f.delegate.count("playSound p url:http://h/idle.mp3"));
    // A second click while the detail view is open opens nothing.
    engine.onTouchStarted(f.source.getPOIForID("p"));
    EXPECT_EQ(1, f.delegate.count("openWebsite http://h/page"));
    // Closing the view lifts the block, so the next click opens the page a second time.
    f.manager.onDetailViewClosed();
    engine.onTouchStarted(f.source.getPOIForID("p"));
    EXPECT_EQ(2, f.delegate.count("openWebsite http://h/page"));

    engine.onAnimationEnd(f.source.getPOIForID("p"), "run");
    EXPECT_EQ(0, f.delegate.count("playSound p url:http://h/end.mp3"));
    // The animation name is compared without regard to case: "WALK" meets the filter "walk", while
    // "run" did not.
    engine.onAnimationEnd(f.source.getPOIForID("p"), "WALK");
    EXPECT_EQ(1, f.delegate.count("playSound p url:http://h/end.mp3"));

    engine.onWillRemoveObject(f.source.getPOIForID("p"));
    // Two stops are expected, matching the two sound rules of the object.
    EXPECT_EQ(2, f.delegate.count("stopSound p"));
}

TEST_F(LegacyFixture, ScannedCodesReachThePOIManagerAsFormatAndContent)
{
    poi("p", {});
    now = 0;
    // The text is split at the first "::", so the one inside the address stays in the content.
    engine.onTrackingEvent({values(ETS_FOUND, 1, "BarcodeSensorSource", "QR_CODE::http://x::y")});
    EXPECT_EQ(1, f.delegate.count("playAlert 0"));
    EXPECT_EQ("openWebsite http://x::y http://x::y", f.delegate.calls.back());
    // Without "::" nothing is handed on.
    const std::size_t calls = f.delegate.calls.size();
    // A later time and another coordinate system make this a separate detection, so the alert
    // sounds again.
    now = 5000;
    engine.onTrackingEvent({values(ETS_FOUND, 2, "BarcodeSensorSource", "http://z")});
    EXPECT_EQ(calls + 1, f.delegate.calls.size());  // the alert only
}

TEST_F(LegacyFixture, ChannelSwitchOnDetectionStopsAtTheSwitchedObject)
{
    // The order matters: the switch comes first and removes the object while its rules are being
    // worked through. The engine must not go on to the sound rule or use the object after that.
    poi("p", {{"", "switchChannel", "onTargetDetect", "33"}, {"", "sound", "onTargetDetect", "http://h/s.mp3"}});
    track(ETS_FOUND, 0);
    EXPECT_EQ(1, f.forward.count("channelWillChange 33"));
    // The object went with the old channel: its later rules do not run.
    EXPECT_EQ(0, f.delegate.count("playSound"));
    EXPECT_EQ(0u, f.source.getAllPOIsCount());
}

}  // namespace
}  // namespace trelvo
