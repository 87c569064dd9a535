/*
 * Exercises the request classes without any network traffic: setters run first, then the parameter
 * map, API path or full URI built from them is read back. Response bodies go straight into
 * handleResponse, which returns a status number and leaves parsed results on the request. The
 * endpoint settings are shared by every request, so the test that changes them has to put the old
 * ones back.
 */
#include "World/Client/TrelvoWorldRequests.h"

#include <gtest/gtest.h>

#include <memory>

using namespace trelvo;
using namespace trelvo::world;

TEST(TrelvoWorldRequests, ParametersEraseOnEmptyAndUserKeepsOnEmpty)
{
    TrelvoWorldRequestChannelsSearch r;
    r.setParameter("u", "bob");
    // setUser writes the same "u" entry but skips empty text, so "bob" survives; the generic
    // setter below treats empty text as an erase.
    r.setUser("");
    EXPECT_EQ("bob", r.getParameters()["u"]);
    r.setParameter("u", "");
    EXPECT_EQ(0u, r.getParameters().count("u"));
}

TEST(TrelvoWorldRequests, EnumeratingSettersIgnoreUnknownValues)
{
    TrelvoWorldRequestChannelsSearch r;
    r.setState(2);
    // 9 names no state, so the earlier 2 ("active") must stay. Sorting -1 after 6 and search type
    // 2 after 3 follow the same pattern.
    r.setState(9);
    r.setSorting(6);
    r.setSorting(-1);
    r.setSearchType(3);
    r.setSearchType(2);
    // Page 0 adds no "page" entry, and getPage still reports 1.
    r.setPage(0);
    r.setCategory({20, 22});
    auto p = r.getParameters();
    EXPECT_EQ("active", p["state"]);
    EXPECT_EQ("relevance", p["sort"]);
    EXPECT_EQ("favorites", p["type"]);
    EXPECT_EQ(0u, p.count("page"));
    EXPECT_EQ(1, r.getPage());
    EXPECT_EQ("20,22", p["categories"]);
    r.setChannels({3, 4, 3});
    // Removes just the first match: {3, 4, 3} becomes "4,3". The list keeps its order and its
    // duplicates.
    r.removeChannel(3);
    EXPECT_EQ("4,3", r.getParameters()["channels"]);
    r.removeAllChannels();
    EXPECT_EQ(0u, r.getParameters().count("channels"));
}

TEST(TrelvoWorldRequests, LocationRoundingAndFallback)
{
    // The accuracy decides how many decimals are kept: 0.5 leaves eight, 5 leaves five and 200
    // leaves three. Trailing zeros are not padded, so 11.5 stays "11.5" and zero is plain "0".
    struct Case {
        double value, accuracy;
        const char* text;
    } cases[] = {{48.1234567891, 5, "48.12346"}, {11.5, 1.0, "11.5"}, {0, 1, "0"}, {0.0512345, 50, "0.05123"},
                 {-122.123456789, 200, "-122.123"}, {48.123456789123, 0.5, "48.12345679"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, formatRequestCoordinate(c.value, c.accuracy)) << c.value;
    TrelvoWorldRequestPOIsSearch r;
    // The fourth argument, accuracy 5, is not sent. It sets the rounding of the coordinates, and
    // "l" carries latitude, longitude and altitude.
    r.setLocation(48.1234567891, 11.5, 520, 5);
    EXPECT_EQ("48.12346,11.5,520", r.getParameters()["l"]);
    // Switching to the fallback drops a location that is already set. One set afterwards is sent
    // again, so the order of these calls matters.
    r.useFallbackURL(true);
    EXPECT_EQ(0u, r.getParameters().count("l"));
    r.setLocation(LLACoordinate(1, 2, 3, 1));
    EXPECT_EQ("1,2,3", r.getParameters()["l"]);
}

TEST(TrelvoWorldRequests, PathsPerKindAndEndpoint)
{
    ContentServiceEndpoints saved = getContentServiceEndpoints();
    // With the last field false the search uses http, while account creation still uses https.
    // Setting it to true further down moves the search to https as well.
    setContentServiceEndpoints({"main.example", "fallback.example", false});
    TrelvoWorldRequestPOIsSearch search;
    // The channel ID also joins the channel list, ahead of the 9 added next. On the fallback host
    // the ID becomes part of the path.
    search.setChannelID(7);
    search.addChannel(9);
    EXPECT_EQ("7,9", search.getParameters()["channels"]);
    EXPECT_EQ("http://main.example/pois/search/", search.getRequestURI());
    search.useFallbackURL(true);
    EXPECT_EQ("http://fallback.example/pois/search/7/", search.getRequestURI());
    TrelvoWorldRequestChannelsManageGet details;
    details.setChannelID(-3);
    EXPECT_EQ("/channels/manage/-3", details.getAPICall());
    TrelvoWorldRequestAccountsCreate create;
    EXPECT_EQ("https://main.example/accounts/create", create.getRequestURI());
    setContentServiceEndpoints({"main.example", "fallback.example", true});
    EXPECT_EQ("https://main.example/pois/search/", TrelvoWorldRequestPOIsSearch().getRequestURI());
    TrelvoWorldRequestChannelsRatingsCreate rating;
    rating.setChannelID(4);
    EXPECT_EQ("/channels/ratings/4/create", rating.getAPICall());
    TrelvoWorldRequestPOIsEvent event;
    event.setEventPath("12/click");
    event.setEventType(5);
    EXPECT_EQ("/pois/event/12/click", event.getAPICall());
    EXPECT_EQ("imagefound", event.getParameters()["type"]);
    // Unlike the search setters above, an unknown event type removes the entry instead of keeping
    // "imagefound".
    event.setEventType(9);
    EXPECT_EQ(0u, event.getParameters().count("type"));
    // The checks above are all EXPECT, which carry on after a failure, so this restore is reached.
    // A failing ASSERT would return early and leak the example hosts into later tests.
    setContentServiceEndpoints(saved);
}

TEST(TrelvoWorldRequests, RatingValues)
{
    // Ratings end up within 1 to 5: 9 becomes "5" and -3 becomes "1". Zero is the special case,
    // giving "5" rather than the lower bound.
    struct Case {
        int rating;
        const char* value;
    } cases[] = {{0, "5"}, {9, "5"}, {-3, "1"}, {1, "1"}, {3, "3"}};
    for (const Case& c : cases) {
        TrelvoWorldRequestChannelsRatingsCreate r;
        r.setRating(c.rating);
        EXPECT_EQ(c.value, r.getParameters()["value"]) << c.rating;
    }
    TrelvoWorldRequestChannelsRatingsCreate r;
    // Empty and one-byte bodies count as success here; the two-byte "no" is reported as 400.
    EXPECT_EQ(200, r.handleResponse("", 0));
    EXPECT_EQ(200, r.handleResponse("x", 1));
    EXPECT_EQ(400, r.handleResponse("no", 2));
}

TEST(TrelvoWorldRequests, ChannelSearchFactory)
{
    LLACoordinate here(48, 11, 500, 10);
    // The factory returns null for type 2, which setSearchType ignores too, and for a text search
    // (4) without a term. Favorites (3) need no term.
    EXPECT_EQ(nullptr, TrelvoWorldRequestChannelsSearch::createChannelSearchRequest(2, 1, 10, "", here));
    EXPECT_EQ(nullptr, TrelvoWorldRequestChannelsSearch::createChannelSearchRequest(4, 1, 10, "", here));
    // The factory hands back a raw pointer that the caller must free, hence the unique_ptr.
    std::unique_ptr<TrelvoWorldRequestChannelsSearch> fav(
        TrelvoWorldRequestChannelsSearch::createChannelSearchRequest(3, 2, 10, "", here));
    ASSERT_TRUE(fav);
    auto p = fav->getParameters();
    EXPECT_EQ("22", p["categories"]);
    EXPECT_EQ("favorites", p["type"]);
    EXPECT_EQ("1", p["g"]);
    EXPECT_EQ("2", p["page"]);
    EXPECT_EQ("10", p["m"]);
    EXPECT_EQ(3, fav->getTag());
    EXPECT_EQ(1u, p.count("l"));
    std::unique_ptr<TrelvoWorldRequestChannelsSearch> text(
        TrelvoWorldRequestChannelsSearch::createChannelSearchRequest(4, 0, 5, "cafe", here));
    EXPECT_EQ("cafe", text->getParameters()["s"]);
    EXPECT_EQ("text", text->getParameters()["type"]);
}

TEST(TrelvoWorldRequests, ChannelSearchOrdersSponsoredFirstAndNamesThemByTerm)
{
    TrelvoWorldRequestChannelsSearch r;
    r.setSearchTerm("Cafe");
    // Channel 2 is listed twice on purpose: the later entry, "match", is the one that reaches the
    // result.
    r.setCVSMatches({{2, "first"}, {2, "match"}});
    // Sponsored channels move to the front in document order, giving 2, 3, 1. A sponsored name
    // lacking the term gets it appended, "Pizza: Cafe"; "Best cafe in town" already contains it
    // when case is ignored. Channel 1 keeps its name but still records the term.
    const std::string body = "<Results Total='3'>"
                             "<Channel Id='1'><Name>Pizza</Name></Channel>"
                             "<Channel Id='2' Sponsored='true'><Name>Pizza</Name></Channel>"
                             "<Channel Id='3' Sponsored='true'><Name>Best cafe in town</Name></Channel></Results>";
    ASSERT_EQ(200, r.handleResponse(body.data(), body.size()));
    EXPECT_EQ(3, r.getTotalResults());
    auto channels = r.getResult();
    ASSERT_EQ(3u, channels.size());
    EXPECT_EQ(2, channels[0].channelID);
    EXPECT_EQ("Pizza: Cafe", channels[0].name);
    EXPECT_EQ("match", channels[0].cvsMatch);
    EXPECT_EQ(3, channels[1].channelID);
    EXPECT_EQ("Best cafe in town", channels[1].name);
    EXPECT_EQ(1, channels[2].channelID);
    EXPECT_EQ("Pizza", channels[2].name);
    EXPECT_EQ("Cafe", channels[2].searchTerm);
    // A body with another root fails with 900 and must also clear the channels left by the
    // previous response.
    EXPECT_EQ(900, r.handleResponse("<x/>", 4));
    EXPECT_TRUE(r.getResult().empty());
}

TEST(TrelvoWorldRequests, POIsSearchReadsResultsAndKeepsChannel)
{
    TrelvoWorldRequestPOIsSearch r;
    r.setChannelID(8);
    const std::string body = "<Results><Object Id='a'/></Results>";
    EXPECT_EQ(200, r.handleResponse(body.data(), body.size()));
    EXPECT_EQ(1u, r.getResult().pois.size());
    // The body names no channel, so 8 comes from setChannelID. It has to survive the failed
    // response below, which empties the POI list.
    EXPECT_EQ(8, r.getResult().channelID);
    EXPECT_EQ(900, r.handleResponse("junk", 4));
    EXPECT_TRUE(r.getResult().pois.empty());
    EXPECT_EQ(8, r.getResult().channelID);
}

TEST(TrelvoWorldRequests, VisualSearchOwnsItsImage)
{
    TrelvoWorldRequestPOIsVisualSearch r;
    EXPECT_EQ(1, r.getCommand());
    EXPECT_EQ(20, r.getType());
    EXPECT_EQ("IMAGE", r.getParameters()["type"]);
    r.setImagePath("/tmp/x.jpg");
    EXPECT_STREQ("/tmp/x.jpg", r.getImagePath());
    // The request takes over the buffer, so the test never deletes it. Setting an image also
    // clears the path, and a second image replaces the first.
    r.setImage(new ByteBuffer(new unsigned char[4], 4));
    EXPECT_EQ(nullptr, r.getImagePath());
    r.setImage(new ByteBuffer(new unsigned char[8], 8));
    EXPECT_EQ(8, r.getImage()->length);
}
