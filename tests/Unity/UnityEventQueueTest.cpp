/*
 * Checks the queue through which the plugin hands events to Unity. Log lines, SDK callbacks and
 * visual search callbacks append an id with a byte string. The Unity side polls: it asks for the
 * id at the front, fetches the value as a buffer it must free, and then removes the entry.
 * Structured events carry serialized protobuf messages as their value, which the tests parse
 * again.
 */
#include "tests/Unity/UnityPluginFixture.h"

#include "Common/System/Logging.h"
#include "Unity/UnityCommunication.pb.h"

#include <cstdint>

namespace trelvo {
namespace unitytest {

using EventQueue = UnityPluginTest;

TEST_F(EventQueue, NothingIsQueuedBeforeRegistrationThenLogLinesAreQueuedInOrder)
{
    // With a null registration events are discarded, not stored for later, so neither of the next
    // two lines may show up after the real registration.
    registerCallback(nullptr);
    trelvo::logError("before registration");
    unity::addUnityCallbackEvent(unity::EUCE_SDK_READY, "");
    EXPECT_EQ(getUnityCallbackEventID(), 0);

    // Any non-null address will do to open the queue; the value of token plays no part.
    int token = 0;
    registerCallback(&token);
    trelvo::logError("after %d", 1);
    trelvo::logWarning("a warning");
    unity::addUnityCallbackEvent(unity::EUCE_CAMERA_IMAGE_SAVED, "/a.jpg");
    std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, 3);
    EXPECT_EQ(events[0].value, "after 1");
    EXPECT_EQ(events[1].id, 2);
    EXPECT_EQ(events[1].value, "a warning");
    EXPECT_EQ(events[2].id, 7);
    EXPECT_EQ(events[2].value, "/a.jpg");
}

TEST_F(EventQueue, AnEmptyQueueAnswersZeroAndAOneByteZeroBuffer)
{
    // Id 0 is the sign of an empty queue, so a poller can stop there without fetching a value.
    EXPECT_EQ(getUnityCallbackEventID(), 0);
    int length = -1;
    // Even without an event the caller gets a real buffer that has to be freed, so it needs no
    // special path for null. The length pointer is optional, and removing from an empty queue
    // changes nothing.
    unsigned char* value = getUnityCallbackEventValue(&length);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(value[0], 0);
    freeReturnedMemory(value);
    freeReturnedMemory(getUnityCallbackEventValue(nullptr));
    removeUnityCallbackEvent();
    EXPECT_EQ(getUnityCallbackEventID(), 0);
}

TEST_F(EventQueue, AValueStaysQueuedUntilRemovedAndKeepsZeroBytes)
{
    // The explicit length 3 matters: built from the literal alone, the string would end at the
    // zero byte and hold only "a".
    const std::string bytes("a\0b", 3);
    unity::addUnityCallbackEvent(unity::EUCE_TRACKING_EVENT, bytes);
    unity::addUnityCallbackEvent(unity::EUCE_SDK_READY, "");
    // Fetching twice must give the same bytes, because only removeUnityCallbackEvent takes the
    // entry off. Each fetch returns memory of its own, with a zero byte after the counted ones,
    // here at index 3.
    for (int i = 0; i < 2; ++i) {
        int length = 0;
        unsigned char* value = getUnityCallbackEventValue(&length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(value), length), bytes);
        EXPECT_EQ(value[3], 0);
        freeReturnedMemory(value);
    }
    EXPECT_EQ(getUnityCallbackEventID(), 5);
    removeUnityCallbackEvent();
    EXPECT_EQ(getUnityCallbackEventID(), 4);
}

TEST_F(EventQueue, LongLogLinesKeep1022Characters)
{
    // The limit applies to the formatted text, so 2000 characters are cut to 1022 and the rest is
    // lost without a second event.
    trelvo::logError("%s", std::string(2000, 'x').c_str());
    std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, std::string(1022, 'x'));
}

TEST_F(EventQueue, AFullQueueDropsTheOldestInformationFirstAndKeepsTheOrder)
{
    unity::addUnityCallbackEvent(unity::EUCE_ERROR, "first error");
    unity::addUnityCallbackEvent(unity::EUCE_INFO, "oldest info");
    // Starting at 2 accounts for the two entries above, so the queue is exactly full after the
    // loop. The next event pushes out "oldest info" although "first error" is older, and "info 2"
    // moves up to index 1.
    for (size_t i = 2; i < unity::kMaxQueuedEvents; ++i)
        unity::addUnityCallbackEvent(unity::EUCE_INFO, "info " + std::to_string(i));
    unity::addUnityCallbackEvent(unity::EUCE_SDK_READY, "");
    EXPECT_EQ(unity::queuedUnityCallbackEvents(), unity::kMaxQueuedEvents);
    std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), unity::kMaxQueuedEvents);
    EXPECT_EQ(events.front().value, "first error");
    EXPECT_EQ(events[1].value, "info 2");
    EXPECT_EQ(events.back().id, 4);

    // Without information events the oldest entry goes.
    for (size_t i = 0; i <= unity::kMaxQueuedEvents; ++i)
        unity::addUnityCallbackEvent(unity::EUCE_ERROR, std::to_string(i));
    events = drainEvents();
    ASSERT_EQ(events.size(), unity::kMaxQueuedEvents);
    EXPECT_EQ(events.front().value, "1");
}

TEST_F(EventQueue, CallbacksQueueTheirEvents)
{
    unity::TrelvoSDKCallback sdkCallback;
    unity::VisualSearchCallback searchCallback;
    sdkCallback.onSDKReady();
    sdkCallback.onCameraImageSaved(Path::fromUTF8("/tmp/ü.jpg"));
    sdkCallback.onInstantTrackingEvent(false, Path::fromUTF8("/tmp/instant.xml"));
    // The geometry pointer is just a number here and must not be dereferenced. Its value lies
    // above 2147483647, so the text shows that it is written as unsigned decimal and does not turn
    // negative.
    sdkCallback.onMovieEnd(reinterpret_cast<IGeometry*>(static_cast<uintptr_t>(3000000000u)), Path::fromUTF8("/m.mp4"));
    // States outside the known ones, above or below, must give a text as well and not read past a
    // table of names.
    const std::pair<int, const char*> states[] = {
        {0, "EVSS_IDLE"}, {1, "EVSS_DEVICE_MOVING"}, {2, "EVSS_SERVER_COMMUNICATION"}, {7, "Unknown"}, {-1, "Unknown"}};
    for (const auto& s : states)
        searchCallback.onVisualSearchStatusChanged(static_cast<EVISUAL_SEARCH_STATE>(s.first));
    // An empty list of tracking values queues nothing: four SDK events and five state changes make
    // the nine expected below.
    sdkCallback.onTrackingEvent(stlcompat::Vector<TrackingValues>());

    std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].id, 4);
    EXPECT_EQ(events[0].value, "");
    EXPECT_EQ(events[1].id, 7);
    EXPECT_EQ(events[1].value, "/tmp/ü.jpg");
    EXPECT_EQ(events[2].id, 6);
    EXPECT_EQ(events[2].value, "/tmp/instant.xml");
    EXPECT_EQ(events[3].id, 10);
    EXPECT_EQ(events[3].value, "3000000000");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(events[4 + i].id, 9);
        EXPECT_EQ(events[4 + i].value, states[i].second);
    }
}

TEST_F(EventQueue, TrackingAndVisualSearchEventsCarryTheirMessages)
{
    unity::TrelvoSDKCallback sdkCallback;
    stlcompat::Vector<TrackingValues> values;
    TrackingValues v(1.5f, -2, 3, 0, 0, 0, 1, 0.75f, 2, "cos\0x");
    v.state = ETS_TRACKING;
    v.sensor = "MarkerBased";
    values.push_back(v);
    // The second value sets only its coordinate system, to a negative id. Both values travel in
    // one event, in the order of the vector.
    TrackingValues w;
    w.coordinateSystemID = -4;
    values.push_back(w);
    sdkCallback.onTrackingEvent(values);

    unity::VisualSearchCallback searchCallback;
    stlcompat::Vector<VisualSearchResponse> responses;
    VisualSearchResponse r;
    r.trackingConfigurationName = "name";
    r.trackingConfiguration = "<xml/>";
    r.visualSearchScore = 0.5f;
    r.metadata = "meta";
    responses.push_back(r);
    searchCallback.onVisualSearchResult(responses, -7);
    // Unlike an empty tracking list, an empty search result is queued, because its error code
    // still has to reach Unity.
    searchCallback.onVisualSearchResult(stlcompat::Vector<VisualSearchResponse>(), 3);

    std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 3u);
    // The id is asserted before parsing, so a misplaced event is reported as such and not as a
    // broken message.
    ASSERT_EQ(events[0].id, 5);
    unitycommunication::OnTrackingEventProtocol tracking;
    ASSERT_TRUE(tracking.ParseFromString(events[0].value));
    ASSERT_EQ(tracking.trackingvalues_size(), 2);
    EXPECT_EQ(tracking.trackingvalues(0).state(), static_cast<int>(ETS_TRACKING));
    EXPECT_EQ(tracking.trackingvalues(0).translation().x(), 1.5f);
    EXPECT_EQ(tracking.trackingvalues(0).translation().y(), -2.0f);
    EXPECT_EQ(tracking.trackingvalues(0).rotation().w(), 1.0f);
    EXPECT_EQ(tracking.trackingvalues(0).quality(), 0.75f);
    EXPECT_EQ(tracking.trackingvalues(0).coordinatesystemid(), 2);
    EXPECT_EQ(tracking.trackingvalues(0).sensor(), "MarkerBased");
    EXPECT_EQ(tracking.trackingvalues(1).coordinatesystemid(), -4);

    ASSERT_EQ(events[1].id, 8);
    unitycommunication::OnVisualSearchResultProtocol search;
    ASSERT_TRUE(search.ParseFromString(events[1].value));
    EXPECT_EQ(search.errorcode(), -7);
    ASSERT_EQ(search.responses_size(), 1);
    EXPECT_EQ(search.responses(0).trackingconfiguration(), "<xml/>");
    EXPECT_EQ(search.responses(0).visualsearchscore(), 0.5f);
    // ParseFromString clears the message first, so the response from the previous event cannot
    // leak into this count of 0.
    ASSERT_TRUE(search.ParseFromString(events[2].value));
    EXPECT_EQ(search.errorcode(), 3);
    EXPECT_EQ(search.responses_size(), 0);
}

}  // namespace unitytest
}  // namespace trelvo
