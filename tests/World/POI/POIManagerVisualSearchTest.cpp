// The continuous visual search of the POI manager.

#include "tests/World/POI/POITestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

using namespace world;
using poitest::ManagerFixture;
using poitest::RecordingSDK;

// Builds a search result with one response per name. For 12.a the configuration is
// <TrackingData>12.a</TrackingData>, so a test can tell which response a match came from; an empty
// list gives an empty result.
stlcompat::Vector<VisualSearchResponse> responses(std::initializer_list<const char*> names)
{
    stlcompat::Vector<VisualSearchResponse> list;
    for (const char* n : names) {
        VisualSearchResponse r;
        r.trackingConfigurationName = n;
        r.trackingConfiguration = (std::string("<TrackingData>") + n + "</TrackingData>").c_str();
        list.push_back(r);
    }
    return list;
}

// The SDK is declared before the manager fixture, which gets its address and still calls it in its
// destructor.
struct VisualSearchFixture : ::testing::Test {
    VisualSearchFixture() : f(&sdk) {}
    // Counts only requests to the noviro database with the full flag set, so a scene's own
    // request, such as one to db with flag 0, is left out.
    int requests() const { return sdk.count("visualSearch noviro 1 "); }
    RecordingSDK sdk;
    ManagerFixture f;
};

TEST_F(VisualSearchFixture, SwitchingOnTwiceSendsOneRequest)
{
    f.manager.setContinuousVisualSearchEnabled(true);
    f.manager.setContinuousVisualSearchEnabled(true);
    EXPECT_EQ(1, requests());
    EXPECT_EQ("visualSearch noviro 1 " + getPOIManagerAddresses().visualSearchServer + " -1", sdk.log.back());
}

// Two triggers are checked in turn: frames with trackable points, and the end of a server
// exchange.
TEST_F(VisualSearchFixture, TrackablePointsLetARequestThroughEvery30thFrame)
{
    f.manager.setContinuousVisualSearchEnabled(true);
    sdk.possiblePoints = 5;
    for (int i = 0; i < 90; ++i)
        f.manager.onDrawFrame();
    // The first at once, then one per 30 frames with points.
    EXPECT_EQ(1 + 3, requests());
    // Without points the frame count can no longer cause a request. The fifth one comes from the
    // state going from server communication back to idle between two frames.
    sdk.possiblePoints = 0;
    sdk.visualSearchState = EVSS_SERVER_COMMUNICATION;
    f.manager.onDrawFrame();
    EXPECT_EQ(4, requests());
    sdk.visualSearchState = EVSS_IDLE;
    f.manager.onDrawFrame();
    EXPECT_EQ(5, requests());
}

TEST_F(VisualSearchFixture, ResultsBecomeMatchesAChannelOrAChannelSearch)
{
    // Two channels: the search stops and asks for both channels.
    f.manager.setContinuousVisualSearchEnabled(true);
    // 12.a and 12.b both lead to channel 12, and the first one is kept, so three responses give
    // two matches.
    f.manager.onVisualSearchResult(responses({"12.a", "12.b", "17.c"}), 0);
    EXPECT_FALSE(f.manager.isContinuousVisualSearchEnabled());
    ASSERT_EQ(2u, f.source.getVisualSearchMatches().size());
    EXPECT_EQ(12u, f.source.getVisualSearchMatches()[0].first);
    EXPECT_EQ("<TrackingData>12.a</TrackingData>", f.source.getVisualSearchMatches()[0].second);
    EXPECT_EQ(17u, f.source.getVisualSearchMatches()[1].first);
    EXPECT_EQ(1, f.delegate.count("playAlert 0"));
    EXPECT_TRUE(f.forward.has("usage 200 ContinuousVisualSearch SUCCESS"));

    // One channel: filter "cvsmatch" and a switch to it.
    f.manager.setContinuousVisualSearchEnabled(true);
    // The number before the dot picks the channel, while the filter gets the whole name. Unlike
    // with two channels, the search stays on.
    f.manager.onVisualSearchResult(responses({"12.a"}), 0);
    EXPECT_EQ("12.a", f.source.getFilterValueForKey("cvsmatch"));
    EXPECT_EQ(1, f.forward.count("channelWillChange 12"));
    EXPECT_TRUE(f.manager.isContinuousVisualSearchEnabled());

    // No leading channel number: no match, the search stops.
    f.manager.onVisualSearchResult(responses({"abc"}), 0);
    EXPECT_FALSE(f.manager.isContinuousVisualSearchEnabled());
    EXPECT_TRUE(f.source.getVisualSearchMatches().empty());
}

TEST_F(VisualSearchFixture, EmptyErrorLateAndSceneResults)
{
    f.manager.setContinuousVisualSearchEnabled(true);
    const int before = requests();
    // An empty result with code 0 is logged as a failed search under status 200, and the next
    // request follows at once.
    f.manager.onVisualSearchResult(responses({}), 0);
    EXPECT_TRUE(f.forward.has("usage 200 ContinuousVisualSearch FAIL"));
    EXPECT_EQ(before + 1, requests());
    f.manager.onVisualSearchResult(responses({}), 404);
    EXPECT_TRUE(f.forward.has("usage 404 ContinuousVisualSearch ERROR"));

    // After switching off: only reported.
    f.manager.setContinuousVisualSearchEnabled(false);
    const int off = requests();
    // While the search was on, this result would have switched to channel 12.
    f.manager.onVisualSearchResult(responses({"12.a"}), 0);
    EXPECT_EQ(off, requests());
    EXPECT_EQ(0, f.forward.count("channelWillChange"));

    // A scene's request goes to the DORV engine.
    f.manager.requestVisualSearch("db", false, 5, "http://vs/x");
    EXPECT_EQ("visualSearch db 0 http://vs/x 5", sdk.log.back());
    f.manager.onVisualSearchResult(responses({"5.a"}), 0);
    EXPECT_EQ("visualSearchResult 1 0", f.engine->calls.back());
}

TEST_F(VisualSearchFixture, ScanModeRestartsAfterAnEmptyChannelSearchAndStatusTimesTheServer)
{
    f.manager.onScanModeEnabled(true);
    f.manager.setContinuousVisualSearchEnabled(false);
    // In scan mode an empty channel list switches the search on again, though it was turned off
    // just before.
    f.manager.onChannelsVisualSearchDone({}, nullptr, true);
    EXPECT_TRUE(f.manager.isContinuousVisualSearchEnabled());
    TrelvoWorldChannelVector channels(1);
    f.manager.onChannelsVisualSearchDone(channels, nullptr, true);
    EXPECT_TRUE(f.forward.has("channelsVisualSearchDone 1"));

    // The time between these two states is what gets measured. It may be close to zero here, so
    // the check only asks that it is not negative.
    f.manager.onVisualSearchStatusChanged(EVSS_SERVER_COMMUNICATION);
    f.manager.onVisualSearchStatusChanged(EVSS_IDLE);
    EXPECT_GE(f.manager.getLastVisualSearchSeconds(), 0.0f);
    EXPECT_EQ(1, f.delegate.count("vsStatus 2"));
    EXPECT_EQ(1, f.delegate.count("vsStatus 0"));
}

}  // namespace
}  // namespace trelvo
