// The call table: classification of call URLs, their parameters, the flush of
// a page's queued calls and the checks of each family.
#include "tests/World/DORV/DORVTestDoubles.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

using dorvtest::EngineFixture;
using facadetest::LogLevelGuard;
using world::DORVEngine;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(DORVCallTable, ClassifiesByPrefixIgnoringCase)
{
    // Each row holds the category and then the command expected from parseCallURL. Command 114
    // goes with every row whose command is not recognised, and category 7 with texts that fit no
    // family. A trailing slash moves "requestspending" from category 0 to 7.
    // "startcamerawithfacing" begins with "startcamera" but must give 76 and not 75, so the longer
    // name has to win over the shorter one.
    struct Case {
        const char* url;
        int category;
        int command;
    } cases[] = {
        {"dorv://requestspending", 0, 114},
        {"dorv://requestspending/", 7, 114},
        {"DORV://SCENE/GETID", 3, 72},
        {"dorv://scene/startcamerawithfacing/?facing=FACE_FRONT", 3, 76},
        {"dorv://scene/startcamera/?cameraindex=1", 3, 75},
        {"dorv://scene/startcamera", 3, 75},
        {"dorv://scene/get3dpositionfromscreencoordinates/?x=1", 3, 67},
        {"dorv://scene/getviewportcoordinatesfrom3dposition/?x=1", 3, 68},
        {"dorv://scene/getobjectfromscreencoordinates/?x=1", 3, 66},
        {"dorv://scene/setmotionblurintensity/?intensity=1", 3, 109},
        {"dorv://scene/nosuchcommand/?", 3, 114},
        {"dorv://object/settranslation/?id=a", 1, 8},
        {"dorv://object/startanimationrange/?id=a", 1, 29},
        {"dorv://object/removecustomanimation/?id=a", 1, 50},
        {"dorv://object/setparent/?id=a", 1, 114},
        {"dorv://dorvready/?apilevel=18", 4, 114},
        {"dorv://media/vibrate", 2, 54},
        {"dorv://media/vibrate/?strength=3", 2, 54},
        {"dorv://media/speak/?text=hi", 2, 51},
        {"dorv://navigate/routeonmap/?lat=1", 5, 110},
        {"dorv://navigate/elsewhere/?", 5, 114},
        {"dorv://beacon/addcallback/?", 6, 111},
        {"dorv://beacon/isbeaconsupported/?", 6, 113},
        {"http://example.org", 7, 114},
        {"", 7, 114},
    };
    for (const Case& c : cases) {
        const std::pair<int, int> got = DORVEngine::parseCallURL(c.url);
        EXPECT_EQ(got.first, c.category) << c.url;
        EXPECT_EQ(got.second, c.command) << c.url;
    }
}

TEST(DORVCallTable, ParameterMapOfACallURL)
{
    // Keys are folded to lower case while values keep theirs, so "a=1&A=2" ends as one entry in
    // which the later value 2 wins. Empty pairs are skipped, and a pair with an empty key or a
    // second value, as in "a=b=c", is dropped whole. Incomplete or invalid percent sequences such
    // as "5%4" and "%zz" stay as written.
    struct Case {
        const char* url;
        dorv::ParameterMap expected;
    } cases[] = {
        {"dorv://object/settranslation/?ID=a%20b&trans=1+2", {{"id", "a b"}, {"trans", "1 2"}}},
        {"dorv://scene/getid", {}},
        {"dorv://x/?&&x=1&", {{"x", "1"}}},
        {"dorv://x/?a==b", {{"a", "b"}}},
        {"dorv://x/?a=b=c", {}},
        {"dorv://x/?=v", {}},
        {"dorv://x/?k=", {{"k", ""}}},
        {"dorv://x/?p=50%", {{"p", "50%"}}},
        {"dorv://x/?p=5%4", {{"p", "5%4"}}},
        {"dorv://x/?p=%2B%2b+%zz", {{"p", "++ %zz"}}},
        {"dorv://x/?CallbackID=MiXeD&a=1&A=2", {{"a", "2"}, {"callbackid", "MiXeD"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dorv::parseCallParameters(c.url), c.expected) << c.url;
}

TEST(DORVCallTable, FlushRunsEveryCallAndReportsEachFailureOnce)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    EngineFixture f;
    testing::internal::CaptureStderr();
    // Two calls each ended by ";": the third, empty call fails.
    EXPECT_FALSE(f.engine.handleCalls("dorv://requestspending;dorv://requestspending;"));
    const std::string log = testing::internal::GetCapturedStderr();
    // The first pattern has nothing between the colon and the line break, so it matches the empty
    // call alone. The second count, also 1, shows that neither of the two real calls was reported.
    EXPECT_EQ(count(log, "ERROR: Could not handle DORV call: \n"), 1) << log;
    EXPECT_EQ(count(log, "Could not handle DORV call"), 1);
    // Without the closing ";" there is no empty third piece, so the same two calls succeed.
    EXPECT_TRUE(f.engine.handleCalls("dorv://requestspending;dorv://requestspending"));
}

// A page queue whose calls are joined by line breaks: each call runs on its
// own with its own parameters, none takes another's.
TEST(DORVCallTable, QueueJoinedByLineBreaksRunsEachCallWithItsOwnParameters)
{
    LogLevelGuard guard;
    setGlobalLogLevel(5);
    // Doubled and trailing line breaks leave blank pieces between and after the calls. Unlike the
    // empty call after a ";", these must not turn the result of handleCalls to false.
    struct Case {
        const char* separator;
        const char* tail;
    } cases[] = {{"\n", ""}, {"\r\n", "\n"}, {"\n\n", "\n"}};
    for (const Case& c : cases) {
        // A new engine and new objects for each separator keep one round's locations from
        // satisfying the next round's checks.
        EngineFixture f;
        world::TrelvoWorldPOI* objects[] = {&f.services.add("a"), &f.services.add("b"), &f.services.add("c")};
        const std::string queue = std::string("dorv://object/setlocation/?id=a&lat=10&lng=1") + c.separator +
                                  "dorv://object/setlocation/?id=b&lat=20" + c.separator +
                                  "dorv://object/setlocation/?id=c&lng=3&alt=7" + c.tail;
        EXPECT_TRUE(f.engine.handleCalls(queue)) << c.separator;
        // A parameter left out of a call leaves its coordinate at 0. Object b has no lng: if it
        // picked up the first call's parameters it would read 1 here, and c would likewise show a
        // latitude.
        const double expected[3][3] = {{10, 1, 0}, {20, 0, 0}, {0, 3, 7}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(objects[i]->id);
            EXPECT_EQ(objects[i]->location.latitude, expected[i][0]);
            EXPECT_EQ(objects[i]->location.longitude, expected[i][1]);
            EXPECT_EQ(objects[i]->location.altitude, expected[i][2]);
        }
    }
}

TEST(DORVCallTable, ObjectFamilyNeedsAnIdAndAnObject)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    EngineFixture f;
    f.services.add("a");
    testing::internal::CaptureStderr();
    // Three ways to fail: no id, an id that no object has, and an unknown command for an object
    // that does exist.
    EXPECT_FALSE(f.engine.dispatchCall("dorv://object/settranslation/?transx=1"));
    EXPECT_FALSE(f.engine.dispatchCall("dorv://object/settranslation/?id=nobody&transx=1"));
    EXPECT_FALSE(f.engine.dispatchCall("dorv://object/frobnicate/?id=a"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: No id given for dorv://object/"), std::string::npos);
    EXPECT_NE(log.find("ERROR: No POI found for id nobody"), std::string::npos);
    // Of the three failures only the unknown id is also told to the page, so exactly one script is
    // expected. The other two return false without a script.
    ASSERT_EQ(f.host.scripts.size(), 1u);
    EXPECT_EQ(f.host.scripts[0], "dorv.Debug.error(\"No object found for id nobody\");");
    // An external object of the current channel is found by its script id.
    f.services.channelID = 4;
    f.services.add("extpoi-4-b");
    EXPECT_TRUE(f.engine.dispatchCall("dorv://object/settranslation/?id=b&transx=1"));
    // The call said "b", and with channel 4 the object stored as "extpoi-4-b" is the one that
    // moved.
    EXPECT_EQ(f.services.objects["extpoi-4-b"]->translation.x, 1.0f);
}

TEST(DORVCallTable, FamiliesFailWithoutTheirServices)
{
    EngineFixture f;
    // No SDK: every scene call fails; no caching manager: every media call fails.
    EXPECT_FALSE(f.engine.dispatchCall("dorv://scene/getid"));
    EXPECT_FALSE(f.engine.dispatchCall("dorv://media/vibrate"));
    EXPECT_TRUE(f.host.calls.empty());
    // The media family depends on this manager being present. Once it is set, a vibrate call
    // reaches the host, and the unrelated parameter x does not stop it.
    f.services.cache.reset(new world::CachingManager());
    EXPECT_TRUE(f.engine.dispatchCall("dorv://media/vibrate/?x=1"));
    EXPECT_EQ(f.host.calls, std::vector<std::string>({"playAlert 2"}));
}

TEST(DORVCallTable, SceneRepliesKeepTheCallbackIdsCaseAndGoOutWithAnEmptyIdWithoutOne)
{
    EngineFixture f;
    dorvtest::RecordingSDK sdk;
    f.services.sdk = &sdk;
    // The getid command answers with this channel id, passed to the page as the string "42".
    f.services.channelID = 42;
    ASSERT_TRUE(f.engine.handleCalls("DORV://SCENE/GETID/?CallbackId=MiXeD"));
    EXPECT_EQ(f.last(), "dorv.CallbackInterface.callCallbackFunction(\"MiXeD\",\"42\");");
    ASSERT_TRUE(f.engine.handleCalls("dorv://scene/getid"));
    EXPECT_EQ(f.last(), "dorv.CallbackInterface.callCallbackFunction(\"\",\"42\");");
    // A hostile callback id stays a string.
    ASSERT_TRUE(f.engine.handleCalls("dorv://scene/getid/?callbackid=x%22)%3Balert(1)%3B(%22"));
    EXPECT_EQ(f.last(), "dorv.CallbackInterface.callCallbackFunction(\"x\\\");alert(1);(\\\"\",\"42\");");
}

TEST(DORVCallTable, ObsoleteCameraTypeNumberWarnsOnce)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    // The start value differs from the expected one, so the check below proves that the parser
    // wrote its result. The blanks around the 6 are tolerated.
    ECAMERA_TYPE type = ECT_ALL;
    EXPECT_TRUE(dorv::parseCameraType(" 6 ", type));
    EXPECT_EQ(type, ECT_RENDERING_MONO);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "Warning: Using numbers for camera type in DORV is obsolete."), 1);
    EXPECT_NE(log.find("(" + std::string("https://")), std::string::npos);
    // A second capture separates this call's output from the warning above: empty text is refused
    // without logging anything.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dorv::parseCameraType("", type));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace trelvo
