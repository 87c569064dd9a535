// Links handed to the POI manager and scanned codes.

#include "tests/World/POI/POITestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

using namespace world;
using poitest::ManagerFixture;

// One link and the traces it must leave. The two call strings are compared with the last recorded
// line only, and only in rows without a channel switch.
struct URLCase {
    const char* url;
    bool result;
    const char* delegateCall;  // the last delegate line, "" for none
    const char* engineCall;    // "" for none
    int channel;               // channel switched to, -1 none
};

TEST(POIManagerURL, LinksGoWhereTheirBeginningSays)
{
    const std::string shortLink = getPOIManagerAddresses().shortLinkPrefix;
    const std::string mapA = getPOIManagerAddresses().mapServiceA;
    // Near pairs show where the rules part: v.MP4 plays as a video whatever the case of its
    // ending, while v.mp4?x=1 opens as a page since the address no longer ends there. A missing id
    // and id=0 both count as handled, yet switch no channel.
    const URLCase cases[] = {
        {"", false, "", "", -1},
        {"DORV://x", true, "", "handleCalls DORV://x", -1},
        {"noviro://channels/?id", true, "", "", -1},
        {"noviro://channels/?id=0", true, "", "", -1},
        {"noviro://channels/?id=12", true, "", "", 12},
        {"noviro://channel/switchChannel?ID=7&lang=de", true, "", "", 7},
        {"javascript:", true, "js ", "", -1},
        {"video:clip.mp4", true, "playVideo clip.mp4 url:clip.mp4", "", -1},
        {"http://h/v.MP4", true, "playVideo http://h/v.MP4 url:http://h/v.MP4", "", -1},
        {"http://h/v.mp4?x=1", true, "openWebsite http://h/v.mp4?x=1 http://h/v.mp4?x=1", "", -1},
        {"plain", false, "", "", -1},
        {"odd://thing", true, "openWebsite odd://thing odd://thing", "", -1},
        {"www.x.org", true, "openWebsite http://www.x.org http://www.x.org", "", -1},
        {"mailto:a@b.c", true, "openWebsite mailto:a@b.c mailto:a@b.c", "", -1},
        {"tel:123", true, "openWebsite tel:123 tel:123", "", -1},
    };
    for (const URLCase& c : cases) {
        // A new fixture for each row keeps the lines of one link out of the next row's lists.
        ManagerFixture f;
        f.manager.setDetailViewOpen();
        EXPECT_EQ(c.result, f.manager.processURL(c.url)) << c.url;
        if (c.channel < 0) {
            // (A channel switch tears the content down, with its own calls.)
            EXPECT_EQ(c.delegateCall, f.delegate.calls.empty() ? std::string() : f.delegate.calls.back()) << c.url;
            EXPECT_EQ(c.engineCall, f.engine->calls.empty() ? std::string() : f.engine->calls.back()) << c.url;
        }
        // The count goes by prefix, so the number is part of the text. Rows with -1 must show no
        // channelWillChange line for any number.
        if (c.channel >= 0)
            EXPECT_EQ(1, f.forward.count("channelWillChange " + std::to_string(c.channel))) << c.url;
        else
            EXPECT_EQ(0, f.forward.count("channelWillChange")) << c.url;
    }
}

// Parameters of a channel link become filters of the data source, except the one that names the
// channel.
TEST(POIManagerURL, ChannelLinksSetTheirFilters)
{
    {
        ManagerFixture f;
        ASSERT_TRUE(f.manager.processURL("noviro://channel/switchChannel?ID=7&lang=de"));
        EXPECT_EQ("de", f.source.getFilterValueForKey("lang"));
        // ID was used up as the channel number, so no filter of that name may remain.
        EXPECT_EQ("", f.source.getFilterValueForKey("ID"));
        EXPECT_FALSE(f.manager.isDetailViewOpen());
    }
    {
        // Without an id the switch goes to channel 0, which loads nothing.
        ManagerFixture f;
        ASSERT_TRUE(f.manager.processURL("noviro://channel/switchChannel?lang=de"));
        EXPECT_EQ(0, f.forward.count("channelWillChange"));
        EXPECT_EQ("de", f.source.getFilterValueForKey("lang"));
    }
    {
        ManagerFixture f;
        // The channel number is the run of digits after the prefix: 12abc gives 12. As the number
        // comes from the path here, id=3 is an ordinary filter and does not choose the channel.
        const std::string link = getPOIManagerAddresses().shortLinkPrefix + "12abc?x=1&id=3";
        ASSERT_TRUE(f.manager.processURL(link));
        EXPECT_EQ(1, f.forward.count("channelWillChange 12"));
        EXPECT_EQ("1", f.source.getFilterValueForKey("x"));
        EXPECT_EQ("3", f.source.getFilterValueForKey("id"));
    }
}

// A route link is rewritten to the map service's address, with the current position appended as
// saddr.
TEST(POIManagerURL, RoutesCarryTheRoundedCurrentLocation)
{
    ManagerFixture f;
    f.sensors.location = LLACoordinate(48.1234567, 11.5, 0, 5);
    f.manager.onDrawFrame();
    f.manager.setDetailViewOpen();
    ASSERT_TRUE(f.manager.processURL("route:daddr=1,2"));
    // 48.1234567 is rounded to four decimals, 48.1235, while 11.5 gets no trailing zeros.
    const std::string s = getPOIManagerAddresses().mapServiceA + "/maps?daddr=1,2&saddr=48.1235,11.5";
    EXPECT_EQ("openWebsite " + s + " " + s + " external", f.delegate.calls.back());
    EXPECT_FALSE(f.manager.isDetailViewOpen());

    // A link that already points to the map service keeps its own text and only gains saddr. In
    // both forms the link opens externally.
    const std::string a = getPOIManagerAddresses().mapServiceA + "/?daddr=3,4";
    ASSERT_TRUE(f.manager.processURL(a));
    EXPECT_EQ("openWebsite " + a + "&saddr=48.1235,11.5 " + a + "&saddr=48.1235,11.5 external", f.delegate.calls.back());
}

// The first three codes hold kinds of links that processURL would act on, as the table of the
// first test shows. Handed in as scanned codes they must reach neither the delegate's script and
// video calls nor the engine.
TEST(POIManagerURL, ScannedCodesOpenOnlyLinksNeverScripts)
{
    ManagerFixture f;
    f.manager.handleScannedCode("QR_CODE", "javascript:alert(1)");
    f.manager.handleScannedCode("QR_CODE", "dorv://scene/settrackingconfiguration?x=1");
    f.manager.handleScannedCode("QR_CODE", "video:clip.mp4");
    // Counts are used instead of the last line, because no such call may occur at any point of the
    // three scans.
    EXPECT_EQ(0, f.delegate.count("js "));
    EXPECT_EQ(0, f.delegate.count("playVideo"));
    EXPECT_EQ(0, f.engine->count("handleCalls"));

    // A tel: link in scan mode opens and ends scan mode.
    f.manager.onScanModeEnabled(true);
    // The flag checked below belongs to the source, so it is set there as well as reported to the
    // manager.
    f.source.setScanModeEnabled(true);
    f.manager.handleScannedCode("QR_CODE", "tel:123");
    EXPECT_EQ("openWebsite tel:123 tel:123", f.delegate.calls.back());
    EXPECT_FALSE(f.source.isScanModeEnabled());

    // One-dimensional codes search the web for their digits.
    f.manager.handleScannedCode("EAN_13", "4006381333931");
    // The kind of code decides: the text of an EAN_13 code is appended to the search address
    // instead of being treated as a link.
    const std::string s = getPOIManagerAddresses().webSearch + "4006381333931";
    EXPECT_EQ("openWebsite " + s + " " + s, f.delegate.calls.back());
}

}  // namespace
}  // namespace trelvo
