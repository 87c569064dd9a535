/*
 * Checks the content service client by comparing what it computes with what loopback servers
 * receive. The fixture points the process-wide endpoints at a main and a fallback server, fixes
 * the client's clock and restores the endpoints afterwards. Synchronous requests return their
 * status directly; asynchronous ones advance through update() and end in a delegate callback, with
 * retries in between. Further tests use dead ports, HTTPS with a self-made certificate, oversized
 * bodies and shared cookie files to cover the error statuses and the state that clients share.
 */
#include "World/Client/CurlSetup.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "World/Client/TrelvoWorldRequests.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/PlatformInfo.h"
#include "tests/support/GzipBytes.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace trelvo;
using namespace trelvo::world;
using trelvo::testing::LoopbackHttpServer;
using trelvo::testing::RecordedRequest;
using trelvo::testing::ScriptedResponse;

namespace {

const std::time_t kMon21Dec2026 = 1797829425;  // Mon, 21 Dec 2026 05:03:45 GMT

struct Finished {
    int status;
    // Not owned: it points at the request the test created, which has to live until the callback
    // has come.
    TrelvoWorldRequest* request;
};

class Collector : public ITrelvoWorldClientDelegate {
public:
    void onTrelvoWorldRequestFinished(int status, TrelvoWorldRequest* request) override
    {
        finished.push_back({status, request});
    }
    std::vector<Finished> finished;
};

// A port nothing listens on.
int closedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system chooses a free one. The socket is bound but never listens,
    // and closing it leaves a number where a connection is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Remembers, per attempt, the settings the client set the attempt up with.
template <class Base>
class Recording : public Base {
public:
    // Hooks the call that fetches the URI, by which time the client has applied the attempt's
    // settings. Entry k of each vector therefore belongs to attempt k, and the vector's size is
    // the number of attempts.
    std::string getRequestURI() override
    {
        // The base is a template parameter, so its members are found only through this->.
        timeouts.push_back(this->getConnectionTimeout());
        ignoredProxy.push_back(this->shouldIgnoreProxy());
        fallback.push_back(this->shouldUseFallbackURL());
        return Base::getRequestURI();
    }
    std::vector<int> timeouts;
    std::vector<bool> ignoredProxy;
    std::vector<bool> fallback;
};

class PlainRequest : public TrelvoWorldRequest {
public:
    PlainRequest(int command, const std::string& call) : m_call(call) { setCommand(command); }
    std::string getAPICall() override { return m_call; }
    // Accepts whatever body arrives. The returned value becomes the status of the request, so a
    // test sees 200 without needing a valid document.
    int handleResponse(const char*, std::size_t) override { return 200; }

private:
    std::string m_call;
};

// Readable as a result of a channel search, but not as the single Channel document that a details
// request expects; that one ends with 900.
const char* kChannels = "<Results Total='1'><Channel Id='3'><Name>C</Name></Channel></Results>";

// A scripted answer a test replaces while the servers' threads may still be
// answering a late request with it.
class GuardedAnswer {
public:
    typedef std::function<ScriptedResponse(const RecordedRequest&)> Answer;
    GuardedAnswer(Answer a) : answer(std::move(a)) {}
    // Written by hand because a mutex cannot be copied; the source is read under its own lock.
    GuardedAnswer(const GuardedAnswer& other) : answer(other.get()) {}
    // Returns the object so that assignments chain: in mainAnswer = fallbackAnswer = f, the
    // function goes to the fallback first and is then copied to the main one.
    GuardedAnswer& operator=(Answer a)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer = std::move(a);
        return *this;
    }
    // Copies under the other object's lock, lets it go and then takes its own. The two locks are
    // never held together, so crossing assignments cannot deadlock and self-assignment works.
    GuardedAnswer& operator=(const GuardedAnswer& other) { return *this = other.get(); }
    // Calls a copy taken under the lock, with the lock already released. An answer replaced
    // meanwhile stays alive until this call ends.
    ScriptedResponse operator()(const RecordedRequest& r) const { return get()(r); }

private:
    Answer get() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answer;
    }
    // Mutable because reading, which is const, has to lock too.
    mutable std::mutex mutex;
    Answer answer;
};

class TrelvoWorldClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the first assertion, because TearDown runs even when SetUp fails and would
        // otherwise write back empty endpoints.
        saved = getContentServiceEndpoints();
        main.reset(new LoopbackHttpServer([this](const RecordedRequest& r) { return mainAnswer(r); }));
        fallback.reset(new LoopbackHttpServer([this](const RecordedRequest& r) { return fallbackAnswer(r); }));
        ASSERT_TRUE(main->running());
        ASSERT_TRUE(fallback->running());
        // The order is main, then fallback; the last value is false for plain HTTP and true in the
        // HTTPS fixture.
        setContentServiceEndpoints({main->hostAndPort(), fallback->hostAndPort(), false});
        client.setDelegate(&collector);
        // The date is part of the signed text, so a standing clock makes signatures repeatable and
        // lets a test compute the same line as the request it sends.
        client.setClock([] { return kMon21Dec2026; });
    }
    void TearDown() override { setContentServiceEndpoints(saved); }

    // Asynchronous transfers and their retries move only inside update(). The deadline keeps a
    // stuck transfer from hanging the test; the missing callback then makes it fail.
    void runUntilDone(int seconds = 20)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (client.update() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    GuardedAnswer mainAnswer = GuardedAnswer([](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = kChannels;
        return r;
    });
    // Copied from the member above, which therefore has to be declared first. Both precede the
    // servers, so they are destroyed after the servers that call them.
    GuardedAnswer fallbackAnswer = mainAnswer;

    ContentServiceEndpoints saved;
    std::unique_ptr<LoopbackHttpServer> main, fallback;
    TrelvoWorldClientCURL client;
    Collector collector;
};

}  // namespace

TEST_F(TrelvoWorldClientTest, SignedChannelSearchLinesAndHeaders)
{
    client.setAuthentication("id", "sec");
    client.setUserAgent("UA/1");
    client.setLanguage("de");
    client.setUDID("device-1");
    TrelvoWorldRequestChannelsSearch search;
    // The term is set before the group, yet the query reads g=1&s=a%20b: the order of the setters
    // does not decide the order in the URI.
    search.setSearchTerm("a b");
    search.setGroup(1);

    const std::string date = client.getCurrentRFC1123Date();
    EXPECT_EQ("Mon, 21 Dec 2026 05:03:45 GMT", date);
    // The signed text is the secret, the method, the target and the Date line, each ended by a
    // newline. The target must be the escaped form that is sent, or the server would compute
    // another signature.
    EXPECT_EQ("sec\nGET\n/channels/search/?g=1&s=a%20b\nDate: Mon, 21 Dec 2026 05:03:45 GMT\n",
              client.canonicalText(&search, date));
    // Compared as a whole, so the order of the lines and the spacing after the colons count as
    // well.
    const std::vector<std::string> expected = {
        "User-Agent: UA/1",
        "Accept-Language: de",
        "Date:Mon, 21 Dec 2026 05:03:45 GMT",
        "Authorization:trelvoWorld aWQ=:MWI2YjUwZmI5ZmY4NDA2ZjZjNzc1NGFhMDFjNjlkMTk=",
        "X-Noviro-Hash: d111f50a599b0a9fe3ef9e1c6b68ec88",
        "X-Noviro-Level: 18"};
    EXPECT_EQ(expected, client.headerLines(search, date));

    EXPECT_EQ(200, client.performRequest(&search));
    ASSERT_EQ(1u, main->requestCount());
    const RecordedRequest r = main->requests()[0];
    EXPECT_EQ("GET", r.method);
    EXPECT_EQ("/channels/search/?g=1&s=a%20b", r.target);
    EXPECT_EQ("trelvoWorld aWQ=:MWI2YjUwZmI5ZmY4NDA2ZjZjNzc1NGFhMDFjNjlkMTk=", r.header("Authorization"));
    EXPECT_EQ("d111f50a599b0a9fe3ef9e1c6b68ec88", r.header("X-Noviro-Hash"));
    EXPECT_EQ("Mon, 21 Dec 2026 05:03:45 GMT", r.header("Date"));
    EXPECT_EQ("UA/1", r.header("User-Agent"));
    EXPECT_EQ("de", r.header("Accept-Language"));
    EXPECT_FALSE(r.hasHeader("Connection") && r.header("Connection") == "close");
    ASSERT_EQ(1u, search.getResult().size());
    EXPECT_EQ(3, search.getResult()[0].channelID);
    // A synchronous call hands its status to the caller and does not notify the delegate, although
    // one is set.
    EXPECT_TRUE(collector.finished.empty());
    // A null request is answered with 400.
    EXPECT_EQ(400, client.performRequest(nullptr));
}

// The kept handle's lines are made anew for every request: each one arrives
// with its own date, signature and lines, none left over from the one before.
TEST_F(TrelvoWorldClientTest, KeptHandleSendsEachRequestsOwnLines)
{
    std::time_t now = kMon21Dec2026;
    // Captures the variable by reference, so the client sees each change made to it in the loop.
    client.setClock([&now] { return now; });
    client.setAuthentication("id", "sec");
    client.setUDID("device-1");
    client.setUserAgent("UA/2");
    client.setLanguage("fr");
    TrelvoWorldRequestChannelsManageGet details;  // closes its connection
    details.setChannelID(3);
    TrelvoWorldRequestChannelsSearch search;
    search.setSearchTerm("x");
    PlainRequest post(TrelvoWorldRequest::POST, "/channels/manage/7");
    post.setParameter("k", "v");
    struct Step {
        TrelvoWorldRequest* request;
        std::string method, target;
        bool closes;
    };
    // The order puts each kind of request after a different one: a search after a request that
    // closes its connection, a GET after a POST, and both GETs a second time. A method, body or
    // Connection line left on the handle would show in the next step.
    const Step steps[] = {{&details, "GET", "/channels/manage/3", true},
                          {&search, "GET", "/channels/search/?s=x", false},
                          {&post, "POST", "/channels/manage/7", false},
                          {&details, "GET", "/channels/manage/3", true},
                          {&search, "GET", "/channels/search/?s=x", false}};
    std::size_t sent = 0;
    for (const Step& step : steps) {
        // Each step gets its own second, from 46 to 50, so a date or signature left over from the
        // step before cannot match.
        ++now;
        const std::string date = client.getCurrentRFC1123Date();
        EXPECT_EQ("Mon, 21 Dec 2026 05:03:" + std::to_string(45 + sent + 1) + " GMT", date);
        // Computed before sending, from the same standing clock, so it must equal the line the
        // request makes for itself.
        const std::string authorization = client.authorizationLine(step.request, date);
        client.performRequest(step.request);
        ASSERT_EQ(++sent, main->requestCount()) << step.target;
        const RecordedRequest r = main->requests().back();
        EXPECT_EQ(step.method, r.method);
        EXPECT_EQ(step.target, r.target);
        EXPECT_EQ(date, r.header("Date"));
        // The server records just the value, so the field name is cut from the expected line.
        EXPECT_EQ(authorization.substr(std::strlen("Authorization:")), r.header("Authorization")) << step.target;
        EXPECT_EQ(step.closes, r.header("Connection") == "close") << step.target;
        // libcurl adds an Expect header to some POSTs by itself and then waits for an interim
        // answer, so the client has to suppress it.
        EXPECT_FALSE(r.hasHeader("Expect")) << step.target;
        EXPECT_EQ(1u, r.headers.count("x-noviro-level")) << step.target;
        EXPECT_EQ("UA/2", r.header("User-Agent"));
    }
}

TEST_F(TrelvoWorldClientTest, UnsignedWithoutIdentityLongIdentityStaysOneLineAndKeysAreEscaped)
{
    client.setUDID("device-1");
    PlainRequest get(TrelvoWorldRequest::GET, "/channels/manage/42");
    get.setParameter("a b&c", "x/y");
    // Without an identity there is no Authorization line, and an unset user agent or language
    // gives no line either.
    std::vector<std::string> lines = client.headerLines(get, "D");
    EXPECT_EQ((std::vector<std::string>{"Date:D", "X-Noviro-Hash: d111f50a599b0a9fe3ef9e1c6b68ec88", "X-Noviro-Level: 18"}),
              lines);
    EXPECT_EQ(200, client.performRequest(&get));
    // Keys are escaped like values: an unescaped & in "a b&c" would start a second parameter. A
    // path without a closing slash gets one before the question mark.
    EXPECT_EQ("/channels/manage/42/?a%20b%26c=x%2Fy", main->requests().back().target);
    EXPECT_FALSE(main->requests().back().hasHeader("Authorization"));

    // Some base64 encoders break their output after 64 or 76 characters. Sixty bytes encode to 80,
    // so such a break would appear here and split the header line.
    const std::string identity(60, 'i');
    client.setAuthentication(identity, "s");
    const std::string line = client.authorizationLine(&get, client.getCurrentRFC1123Date());
    EXPECT_EQ(std::string::npos, line.find('\n'));
    EXPECT_EQ(200, client.performRequest(&get));
    EXPECT_EQ(line.substr(std::string("Authorization:").size()), main->requests().back().header("Authorization"));
}

TEST_F(TrelvoWorldClientTest, DeleteSendsQueryAndMethodWord)
{
    client.setAuthentication("id", "sec");
    PlainRequest del(TrelvoWorldRequest::DELETE_, "/channels/manage/42");
    del.setParameter("x", "1");
    // A DELETE carries its parameters in the query, so they are part of the signed target. For a
    // POST they travel in the body and the target stays bare.
    EXPECT_EQ("sec\nDELETE\n/channels/manage/42/?x=1\nDate: D\n", client.canonicalText(&del, "D"));
    EXPECT_EQ(200, client.performRequest(&del));
    const RecordedRequest r = main->requests().back();
    EXPECT_EQ("DELETE", r.method);
    EXPECT_EQ("/channels/manage/42/?x=1", r.target);
}

TEST_F(TrelvoWorldClientTest, VisualSearchIsAMultipartPostWithoutExpectAndNotResentAfterAnAnswer)
{
    client.setAuthentication("id", "sec");
    TrelvoWorldRequestPOIsVisualSearch vs;
    vs.setChannelID(5);
    unsigned char* jpeg = new unsigned char[4]{0xFF, 0xD8, 0xFF, 0xD9};
    // The buffer and its bytes are handed over to the request; the test deletes neither.
    vs.setImage(new ByteBuffer(jpeg, 4));
    EXPECT_EQ("sec\nPOST\n/pois/visualsearch/\nDate: D\n", client.canonicalText(&vs, "D"));
    mainAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = "<Results><Object Id='hit'/></Results>";
        return r;
    };
    EXPECT_EQ(200, client.performRequest(&vs));
    RecordedRequest r = main->requests().back();
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("/pois/visualsearch/", r.target);
    EXPECT_FALSE(r.hasHeader("Expect"));
    ASSERT_EQ(3u, r.parts.size());
    // Sorted by name, so the checks do not depend on the order in which the parts were sent.
    std::map<std::string, trelvo::testing::RecordedPart> parts;
    for (const auto& p : r.parts)
        parts[p.name] = p;
    EXPECT_EQ("5", parts["channels"].content);
    EXPECT_EQ("IMAGE", parts["type"].content);
    EXPECT_EQ("image.jpg", parts["image"].filename);
    EXPECT_EQ("image/jpeg", parts["image"].contentType);
    EXPECT_EQ(std::string("\xFF\xD8\xFF\xD9", 4), parts["image"].content);
    ASSERT_EQ(1u, vs.getResult().pois.size());

    // A server that answered must not see the POST twice.
    mainAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.status = 503;
        return r;
    };
    // The server has already seen the synchronous search, so the check below counts from here.
    const std::size_t before = main->requestCount();
    // Sent asynchronously, where a GET search would be tried five times on a 503. For a POST the
    // first answer is final, because the server may already have acted on it.
    client.performRequestAsync(&vs);
    runUntilDone();
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(503, collector.finished[0].status);
    EXPECT_EQ(before + 1, main->requestCount());
    EXPECT_EQ(0u, fallback->requestCount());
}

TEST_F(TrelvoWorldClientTest, PostIsRetriedWhenItNeverReachedAServer)
{
    const int dead = closedPort();
    // Both endpoints lead to the dead port, so changing to the fallback does not help either.
    setContentServiceEndpoints({"127.0.0.1:" + std::to_string(dead), "127.0.0.1:" + std::to_string(dead), false});
    Recording<TrelvoWorldRequestChannelsSubscribe> subscribe;
    subscribe.setChannelID(1);
    client.performRequestAsync(&subscribe);
    runUntilDone();
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(1007, collector.finished[0].status);
    // A refused connection means that no server received the request, so repeating even a POST
    // cannot make it take effect twice. All five attempts are used.
    EXPECT_EQ(5u, subscribe.timeouts.size());
}

TEST_F(TrelvoWorldClientTest, POIsSearchRetriesFiveTimesOnTheFallbackWithGrowingTimeouts)
{
    mainAnswer = fallbackAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.status = 503;
        return r;
    };
    Recording<TrelvoWorldRequestPOIsSearch> search;
    search.setChannelID(7);
    search.setLocation(48, 11, 0, 5);
    client.performRequestAsync(&search);
    runUntilDone();
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(503, collector.finished[0].status);
    EXPECT_EQ(&search, collector.finished[0].request);
    // These are limits for connecting, not pauses. Each is one and a half times the previous one
    // with the fraction dropped, 10125 giving 15187; since the servers answer at once, the test
    // does not wait for them.
    EXPECT_EQ((std::vector<int>{3000, 4500, 6750, 10125, 15187}), search.timeouts);
    // The first attempt goes to the main server and the other four to the fallback, which matches
    // the request counts below.
    EXPECT_EQ((std::vector<bool>{false, true, true, true, true}), search.fallback);
    ASSERT_EQ(1u, main->requestCount());
    ASSERT_EQ(4u, fallback->requestCount());
    EXPECT_EQ("close", main->requests()[0].header("Connection"));
    EXPECT_NE(std::string::npos, main->requests()[0].target.find("l=48"));
    for (const RecordedRequest& r : fallback->requests()) {
        // The fallback URL names the channel alone; the location that the main target carries as
        // l=48 is left out.
        EXPECT_EQ("/pois/search/7/?channels=7", r.target);
        EXPECT_EQ("close", r.header("Connection"));
    }
}

TEST_F(TrelvoWorldClientTest, UnreadableBodyIs900AfterRetriesCancelIs901Once)
{
    mainAnswer = fallbackAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = "this is not a results document";
        return r;
    };
    TrelvoWorldRequestPOIsSearch search;
    client.performRequestAsync(&search);
    runUntilDone();
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(900, collector.finished[0].status);
    // An answer that cannot be read is retried like a failed one, and the total covers both
    // servers.
    EXPECT_EQ(5u, main->requestCount() + fallback->requestCount());

    collector.finished.clear();
    mainAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        // Keeps the answer away well beyond the 100 ms or so of updates below, so the cancel meets
        // a request that was sent but not answered.
        r.delayMs = 1500;
        r.body = kChannels;
        return r;
    };
    const std::size_t before = main->requestCount() + fallback->requestCount();
    TrelvoWorldRequestChannelsManageGet details;
    details.setChannelID(3);
    client.performRequestAsync(&details);
    for (int i = 0; i < 20; ++i) {
        client.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client.cancelRequest();
    runUntilDone();
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(901, collector.finished[0].status);
    // One more request than before: a cancel ends the retries too.
    EXPECT_EQ(before + 1, main->requestCount() + fallback->requestCount());
}

TEST_F(TrelvoWorldClientTest, TimeoutsAlternateProxyUseAndNoProxyComesFromTheEnvironment)
{
    // A proxy that refuses connections shows whether it was used: going through it would give a
    // connection error instead of a status that depends on the body.
    const int dead = closedPort();
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(dead)).c_str(), 1);
    TrelvoWorldRequestChannelsManageGet direct;
    direct.setChannelID(1);
    EXPECT_EQ(900, client.performRequest(&direct));  // reached the server, body is no Channel document
    ::unsetenv("http_proxy");

    mainAnswer = fallbackAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.delayMs = 600;
        return r;
    };
    Recording<TrelvoWorldRequestChannelsManageGet> slow;
    // The servers wait 600 ms before answering, so with 150 ms each attempt runs out of time and
    // the last one is reported as 408.
    slow.setTimeout(150);
    client.performRequestAsync(&slow);
    runUntilDone();
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(408, collector.finished[0].status);
    // After a time-out the next attempt changes its mind about the proxy: the odd attempts use the
    // configured setting, the even ones go direct.
    EXPECT_EQ((std::vector<bool>{false, true, false, true, false}), slow.ignoredProxy);

    // A proxy named in the settings is used; when it fails the next attempt goes direct.
    collector.finished.clear();
    mainAnswer = fallbackAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = "<Channel Id='9'/>";
        return r;
    };
    // This setting belongs to the process, not to a client, and is made before the client below is
    // created.
    SystemInfo::setProxySettingsHTTP("127.0.0.1:" + std::to_string(dead));
    TrelvoWorldClientCURL viaProxy;
    viaProxy.setDelegate(&collector);
    Recording<TrelvoWorldRequestChannelsManageGet> details;
    viaProxy.performRequestAsync(&details);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The fixture's helper updates its own client, so this one needs a loop of its own.
    while (viaProxy.update() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Cleared before the assertions, because a failing ASSERT leaves the test at once and the dead
    // proxy would stay set for the tests that follow.
    SystemInfo::setProxySettingsHTTP("");
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(200, collector.finished[0].status);
    EXPECT_EQ((std::vector<bool>{false, true}), details.ignoredProxy);
    EXPECT_EQ(9, details.getResult().channelID);
}

TEST_F(TrelvoWorldClientTest, UpdateWithoutDelegateOrTransfersDoesNothing)
{
    EXPECT_FALSE(client.update());
    TrelvoWorldClientCURL bare;
    EXPECT_FALSE(bare.update());
    TrelvoWorldRequestChannelsManageGet details;
    bare.performRequestAsync(&details);
    // Without a delegate nobody could receive the result, so update() returns false and leaves the
    // transfer pending. A loop that waits for false ends immediately here.
    EXPECT_FALSE(bare.update());
    EXPECT_EQ(1u, bare.pendingCount());
    // Destroyed with the transfer pending: freed, not reported.
}

TEST_F(TrelvoWorldClientTest, CookieFileLivesInThePrivateTempFolder)
{
    TrelvoWorldRequestChannelsManageGet details;
    client.performRequest(&details);
    const Path cookies = client.getCookiesFile();
    EXPECT_EQ(common::getTempPath().joinUTF8("cookies.txt").asUTF8(), std::string(cookies.asUTF8()));
    EXPECT_TRUE(common::fileExists(cookies, false));

    // A symbolic link in its place is never followed.
    TrelvoWorldClientCURL other;
    const Path target = common::getTempPath().joinUTF8("elsewhere.txt");
    const Path link = common::getTempPath().joinUTF8("cookies-link.txt");
    // The target does not exist, so the link dangles. Writing through it would create the target,
    // which is what the last check looks for.
    ASSERT_EQ(0, ::symlink(target.asUTF8(), link.asUTF8()));
    other.setCookiesFile(link);
    mainAnswer = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = "<Channel/>";
        // Gives the client a cookie to store, so that it has a reason to write the file.
        r.headers.push_back({"Set-Cookie", "k=v; Path=/"});
        return r;
    };
    // The request succeeds although its cookies cannot be written through the link.
    EXPECT_EQ(200, other.performRequest(&details));
    EXPECT_FALSE(common::pathExists(target));
}

namespace {

class TrelvoWorldClientHttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored before the possible skip: TearDown runs after a skip as well and writes this
        // value back.
        saved = getContentServiceEndpoints();
        certificate = trelvo::testing::makeTestCertificate(common::getTempPath().withoutSeparatorAtEnd().asUTF8());
        if (!certificate.ok)
            GTEST_SKIP() << "the openssl program could not make a test certificate";
        server.reset(new LoopbackHttpServer(
            [](const RecordedRequest&) {
                ScriptedResponse r;
                r.body = "<Channel Id='11'/>";
                return r;
            },
            &certificate));
        ASSERT_TRUE(server->running());
        // The same server fills both roles, so a retry would reach it too.
        setContentServiceEndpoints({server->hostAndPort(), server->hostAndPort(), true});
    }
    void TearDown() override
    {
        setContentServiceEndpoints(saved);
        setTrustedCertificatesFile(Path());
    }
    ContentServiceEndpoints saved;
    // The server receives a pointer to it, so it is declared first and destroyed last.
    trelvo::testing::TestCertificate certificate;
    std::unique_ptr<LoopbackHttpServer> server;
};

}  // namespace

TEST_F(TrelvoWorldClientHttpsTest, TrustedCertificateIsServedSelfSignedIsRefused)
{
    TrelvoWorldClientCURL client;
    client.setAuthentication("id", "sec");
    TrelvoWorldRequestChannelsManageGet refused;
    refused.setChannelID(11);
    // The client adds 1000 to the transfer error, which keeps it apart from HTTP statuses; the
    // caching manager reports the same refusal as plain 60.
    EXPECT_EQ(1000 + 60, client.performRequest(&refused));
    // The refusal comes during the handshake, before the signed headers are sent.
    EXPECT_EQ(0u, server->requestCount());

    setTrustedCertificatesFile(Path::fromUTF8(certificate.certificateFile.c_str()));
    TrelvoWorldRequestChannelsManageGet details;
    details.setChannelID(11);
    EXPECT_EQ(200, client.performRequest(&details));
    EXPECT_EQ(11, details.getResult().channelID);
    ASSERT_EQ(1u, server->requestCount());
    EXPECT_EQ("/channels/manage/11", server->requests()[0].target);
    // Finding the text at position 0 means the value starts with it. The rest depends on the date,
    // and this client runs on the real clock.
    EXPECT_EQ(0u, server->requests()[0].header("Authorization").find("trelvoWorld aWQ=:"));
}

namespace {

// A server on 127.0.0.1 that answers every connection with a chunked body
// that never ends, until the client goes.
class EndlessBodyServer {
public:
    EndlessBodyServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        // On failure the port stays 0 and no thread is started; the test checks the port, and the
        // destructor copes with the missing thread.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        // Started last, because the thread uses the listener right away.
        thread = std::thread([this] { serve(); });
    }
    ~EndlessBodyServer()
    {
        // The flag is set first, so that the loop does not accept again. Shutting the listener
        // down then wakes a blocked accept, and the join waits until the thread no longer uses the
        // members.
        stop = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        if (thread.joinable())
            thread.join();
    }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port); }
    // Added to by the server's thread and read by the test, hence atomic.
    std::atomic<long long> sent{0};
    int port = 0;

private:
    void serve()
    {
        while (!stop) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // One read is enough, since the content of the request does not matter to the answer.
            char request[4096];
            (void)::recv(fd, request, sizeof(request), 0);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
            // MSG_NOSIGNAL turns a write to a closed connection into an error. The default signal
            // would end the whole test process.
            bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            // The chunk size is written in hexadecimal: 10000 announces 0x10000, or 65536, bytes.
            // The chunk of size zero that would end the body is never sent.
            const std::string chunk = "10000\r\n" + std::string(0x10000, '<') + "\r\n";
            while (open && !stop) {
                const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                // A failed send is the normal way out: it happens once the client has given up and
                // closed the connection.
                open = n > 0;
                if (open)
                    sent += n;
            }
            ::close(fd);
        }
    }
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// gzip of 'megabytes' MiB of one letter, made in pieces (the plain text is
// never held whole).
std::string gzipOfRepeatedText(int megabytes)
{
    std::string out;
    google::protobuf::io::StringOutputStream raw(&out);
    google::protobuf::io::GzipOutputStream::Options options;
    options.format = google::protobuf::io::GzipOutputStream::GZIP;
    google::protobuf::io::GzipOutputStream gz(&raw, options);
    // Widened before the shift, because an int would overflow from 2048 MiB on. For 256 the result
    // is 268435456 bytes.
    const long long total = static_cast<long long>(megabytes) << 20;
    long long done = 0;
    void* buffer;
    int n;
    // Next lends a buffer of the stream's own choosing, so the text is written in place. The last
    // buffer may be larger than what is left, and BackUp returns the unused end, which would
    // otherwise be compressed as well.
    while (done < total && gz.Next(&buffer, &n)) {
        const int take = static_cast<int>(std::min<long long>(n, total - done));
        std::memset(buffer, 'x', static_cast<std::size_t>(take));
        done += take;
        if (take < n)
            gz.BackUp(n - take);
    }
    // Writes the compressed rest and the gzip trailer; until then the string holds an incomplete
    // file.
    gz.Close();
    return out;
}

}  // namespace

// Bodies are bounded after decoding: a gzip answer that expands far beyond
// the limit and a body that never ends both end with 1063, early and
// without holding more than the limit, synchronously and asynchronously
// (where 1063 is not retried).
TEST_F(TrelvoWorldClientTest, BodiesBeyondTheLimitAreAbortedWith1063)
{
    const std::string bomb = gzipOfRepeatedText(256);
    // The compressed form has to be small, so that growth in memory can come from decoding and not
    // from the answer as sent.
    ASSERT_LT(bomb.size(), 2u << 20);
    mainAnswer = fallbackAnswer = [bomb](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = bomb;
        r.contentType = "application/octet-stream";
        r.headers.push_back({"Content-Encoding", "gzip"});
        return r;
    };
    // Peak memory never falls, so the difference at the end shows the highest point reached during
    // the test, even if the memory was freed again.
    const long before = hostile::peakMemoryMiB();
    const auto start = std::chrono::steady_clock::now();
    {
        TrelvoWorldRequestChannelsManageGet details;
        EXPECT_EQ(1063, client.performRequest(&details));
        // The part received before the abort is not kept in the request.
        EXPECT_TRUE(details.serverReponseBuffer.empty());
        TrelvoWorldRequestPOIsSearch search;
        client.performRequestAsync(&search);
        runUntilDone();
        ASSERT_EQ(1u, collector.finished.size());
        EXPECT_EQ(1063, collector.finished[0].status);
        // One request from the synchronous call and one from the asynchronous call, so neither was
        // repeated.
        EXPECT_EQ(2u, main->requestCount() + fallback->requestCount());
    }
    // A smaller limit of the request's own holds too.
    {
        mainAnswer = [](const RecordedRequest&) {
            ScriptedResponse r;
            r.body = std::string(5000, 'a');
            return r;
        };
        TrelvoWorldRequestChannelsManageGet small;
        small.setResponseLimit(4096);
        EXPECT_EQ(1063, client.performRequest(&small));
        // The limit is inclusive: 5000 bytes pass a limit of 5000. The body is still no Channel
        // document, so the check only rules out 1063.
        small.setResponseLimit(5000);
        EXPECT_NE(1063, client.performRequest(&small));
    }
    EndlessBodyServer endless;
    ASSERT_GT(endless.port, 0);
    setContentServiceEndpoints({endless.hostAndPort(), endless.hostAndPort(), false});
    {
        TrelvoWorldRequestChannelsManageGet details;
        EXPECT_EQ(1063, client.performRequest(&details));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, hostile::cpuBound(10.0));
    // The server counts what it handed to the socket, which can run ahead of what the client read.
    // The extra 16 MiB allow for data in the buffers between them.
    EXPECT_LT(endless.sent.load(), static_cast<long long>(getMaxResponseBytes()) + (16 << 20));
    if (hostile::kMemoryBoundsApply) {
        EXPECT_LT(hostile::peakMemoryMiB() - before, 200) << "a 256 MiB body was kept";
    }
}

// The jar is written when a synchronous request ends: another client in the
// same process sends the cookie while the first one still lives.
TEST_F(TrelvoWorldClientTest, CookiesReachTheJarWhenEachRequestEnds)
{
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const Path jar = Path::fromUTF8(dir.file("cookies.txt").c_str());
    mainAnswer = [](const RecordedRequest& request) {
        ScriptedResponse r;
        r.body = "<Channel/>";
        // Sets the cookie only when none was sent, so the second client can have it from the file
        // alone.
        if (!request.hasHeader("Cookie"))
            r.headers.push_back({"Set-Cookie", "session=abc123; Path=/"});
        return r;
    };
    client.setCookiesFile(jar);
    TrelvoWorldRequestChannelsManageGet details;
    EXPECT_EQ(200, client.performRequest(&details));
    // Read while the first client still exists: waiting until its destruction to write the jar
    // would leave nothing to find here. Name and value are separated by a tab in this file format.
    std::ifstream in(dir.file("cookies.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("session\tabc123")) << text.str();

    TrelvoWorldClientCURL second;
    second.setCookiesFile(jar);
    EXPECT_EQ(200, second.performRequest(&details));
    ASSERT_EQ(2u, main->requestCount());
    EXPECT_EQ("session=abc123", main->requests()[1].header("Cookie"));
}

// Clients sharing a jar: the kept connection of the first takes the cookie
// the second one stored meanwhile, an answer without cookies leaves the jar
// to the others, and an asynchronous transfer starts with the whole jar.
TEST_F(TrelvoWorldClientTest, ClientsSharingAJarSeeEachOthersCookies)
{
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const Path jar = Path::fromUTF8(dir.file("cookies.txt").c_str());
    mainAnswer = [](const RecordedRequest& request) {
        ScriptedResponse r;
        r.body = "<Channel/>";
        // A receives its cookie just once, while B sets one with every answer. The later answers
        // to A carry no cookie, and writing the jar after them must not lose B's.
        if (request.header("User-Agent") == "A" && !request.hasHeader("Cookie"))
            r.headers.push_back({"Set-Cookie", "first=1; Path=/"});
        if (request.header("User-Agent") == "B")
            r.headers.push_back({"Set-Cookie", "second=2; Path=/"});
        return r;
    };
    client.setCookiesFile(jar);
    client.setUserAgent("A");
    TrelvoWorldClientCURL other;
    other.setCookiesFile(jar);
    other.setUserAgent("B");
    TrelvoWorldRequestChannelsManageGet details;
    EXPECT_EQ(200, client.performRequest(&details));
    EXPECT_EQ(200, other.performRequest(&details));
    // A's kept connection began before B's cookie existed, so this request has to read the jar
    // again to send both. The one after it shows that the answer without cookies left the jar
    // complete.
    EXPECT_EQ(200, client.performRequest(&details));
    EXPECT_EQ(200, client.performRequest(&details));
    TrelvoWorldClientCURL third;
    third.setCookiesFile(jar);
    third.setUserAgent("C");
    third.setDelegate(&collector);
    third.performRequestAsync(&details);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (third.update() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(1u, collector.finished.size());
    EXPECT_EQ(200, collector.finished[0].status);

    ASSERT_EQ(5u, main->requestCount());
    const std::vector<RecordedRequest> seen = main->requests();
    EXPECT_FALSE(seen[0].hasHeader("Cookie"));
    EXPECT_EQ("first=1", seen[1].header("Cookie"));
    // The requests after B's answer: two from A and the asynchronous one from the third client.
    // Each cookie is searched for separately, because their order in the header is not fixed here.
    for (int k : {2, 3, 4}) {
        const std::string cookies = seen[static_cast<std::size_t>(k)].header("Cookie");
        EXPECT_NE(std::string::npos, cookies.find("first=1")) << k << ": " << cookies;
        EXPECT_NE(std::string::npos, cookies.find("second=2")) << k << ": " << cookies;
    }
}
