/*
 * Drives a VisualSearchClient against an HTTP server on the loopback interface and checks what is
 * sent, when it is sent and what returns through the callback. The client reads its time from the
 * fixture's now, so a test moves time by assigning to it, while the transfer itself runs in real
 * time. A test passes a frame to requestVisualSearch, lets finish feed more frames until the
 * transfer has ended, and then looks at the receiver and at the requests the server recorded. The
 * server handler calls answer anew for each request, so a test may replace it between transfers
 * but not during one.
 */
#include "World/VisualSearch/VisualSearchClient.h"

#include "Common/Files/FileSystem.h"
#include "Common/Files/GzipMessageStream.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/Messages/VisualSearchProtocol.pb.h"
#include "Common/Types/Frame.h"
#include "World/Client/CurlSetup.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace trelvo;
using trelvo::testing::LoopbackHttpServer;
using trelvo::testing::RecordedRequest;
using trelvo::testing::ScriptedResponse;

namespace {

// Keeps what the client reports so that a test can check it after the transfer. The results arrive
// by reference in the client's own vector type and are copied out one by one, so nothing here
// depends on that vector after the callback returns.
class Receiver : public IVisualSearchCallback {
public:
    void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode) override
    {
        std::vector<VisualSearchResponse> list;
        for (unsigned long i = 0; i < response.size(); ++i)
            list.push_back(response[i]);
        results.push_back({list, errorCode});
    }
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override { states.push_back(state); }
    // The second part of a pair is the error code. The tests expect 0 for success, the HTTP status
    // for a refused request such as 404, -2 for an unreadable answer and -1 for a request that is
    // not sent.
    std::vector<std::pair<std::vector<VisualSearchResponse>, int>> results;
    // Kept in order of arrival. Comparing the whole list also catches a state that is reported
    // twice in a row.
    std::vector<EVISUAL_SEARCH_STATE> states;
};

// A camera frame whose tracking image is a 1280 x 720 grey ramp.
struct CameraFrame {
    // The frame points at this member, so it must stay at the same address for as long as the
    // frame is in use.
    ImageStruct captured;
    Frame frame;
    explicit CameraFrame(int width = 1280, int height = 720)
    {
        captured.timestamp = 1.0;
        frame.capturedImage = &captured;
        graphics::Image* image = new graphics::Image(width, height, common::ECF_GRAY8);
        // The ramp wraps at 256: the pixel at x = 40, y = 0 has 280 & 255 = 24.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->getData()[y * image->getStride() + x] = static_cast<unsigned char>((x * 7 + y * 3) & 255);
        // The struct keeps no pointer of its own to the image, so its cleanup goes through
        // frame.release() in the destructor.
        frame.setTrackingImage(image);
    }
    ~CameraFrame()
    {
        // The address of captured is taken out of the frame before the frame's own destructor
        // runs, because captured is a plain member and must not be freed through that pointer.
        frame.release();
        frame.capturedImage = nullptr;
    }
};

// Puts a message into the framing the client expects of an answer. Level 9 also keeps the body
// small for the test whose message inflates past 64 MiB.
std::string gzipped(const google::protobuf::MessageLite& m)
{
    std::string out;
    serializeToGzipString(m, 9, out);
    return out;
}

class VisualSearchClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset(new LoopbackHttpServer([this](const RecordedRequest& r) { return answer(r); }));
        ASSERT_TRUE(server->running());
        // The time is in milliseconds and stands still until a test assigns to now.
        client.setClock([this] { return now; });
        client.setCallback(&receiver);
        client.setServerURL(server->baseURL() + "/search");
        client.setDatabaseName("db");
        client.setApplicationIdentifier("com.example.app");
    }

    // Frames until the transfer in flight has ended.
    void finish(CameraFrame& camera)
    {
        // With the flag false these frames only move the running transfer along and ask for no new
        // search. The limit of 20 seconds uses the real clock, since now does not advance here. On
        // a timeout the loop simply ends, and the caller's own checks have to notice it.
        bool requested = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (client.isTransferInFlight() && std::chrono::steady_clock::now() < end) {
            client.requestVisualSearch(&camera.frame, requested);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Needs at least one recorded request, because back() on an empty list is undefined; call it
    // after finish.
    proto::VisualSearchServerRequest lastRequest()
    {
        proto::VisualSearchServerRequest r;
        EXPECT_TRUE(parseFromGzipString(r, server->requests().back().body));
        return r;
    }

    // The default answer is one result and a token. Members are destroyed in reverse order, so the
    // server, declared further down, goes before the function its handler calls.
    std::function<ScriptedResponse(const RecordedRequest&)> answer = [](const RecordedRequest&) {
        proto::VisualSearchServerResponse response;
        response.set_authtoken("tok");
        proto::VisualSearchServerResponse_Result* result = response.add_result();
        result->set_identifier("target");
        result->set_score(0.9f);
        result->set_metadata("meta");
        ScriptedResponse s;
        s.body = gzipped(response);
        s.contentType = "application/octet-stream";
        return s;
    };
    double now = 0;
    std::unique_ptr<LoopbackHttpServer> server;
    VisualSearchClient client;
    Receiver receiver;
};

}  // namespace

TEST_F(VisualSearchClientTest, SendsAReducedJPEGInAGzipProtobufPutSpacedBy750ms)
{
    CameraFrame camera;
    // The flag goes in and out: true asks for a search, stays true while the client makes the
    // caller wait, and turns false once the request has been taken up.
    bool requested = true;
    now = 700;
    client.requestVisualSearch(&camera.frame, requested);
    EXPECT_TRUE(requested);
    EXPECT_EQ(0u, server->requestCount());
    now = 800;
    client.requestVisualSearch(&camera.frame, requested);
    EXPECT_FALSE(requested);
    EXPECT_EQ(EVSS_SERVER_COMMUNICATION, client.getState());
    finish(camera);
    EXPECT_EQ(EVSS_IDLE, client.getState());
    EXPECT_EQ((std::vector<EVISUAL_SEARCH_STATE>{EVSS_SERVER_COMMUNICATION, EVSS_IDLE}), receiver.states);

    ASSERT_EQ(1u, server->requestCount());
    const RecordedRequest http = server->requests()[0];
    EXPECT_EQ("PUT", http.method);
    EXPECT_EQ("/search", http.target);
    EXPECT_EQ("db", http.header("Database"));
    // libcurl can add "Expect: 100-continue" to an upload by itself, and the transfer would then
    // wait for the server's go-ahead before sending the body.
    EXPECT_FALSE(http.hasHeader("Expect"));
    EXPECT_EQ("com.example.app/trelvo SDK v6.0.1", http.header("User-Agent"));
    ASSERT_GE(http.body.size(), 2u);
    EXPECT_EQ('\x1f', http.body[0]);  // gzip framing
    proto::VisualSearchServerRequest request = lastRequest();
    EXPECT_EQ("db", request.databasename());
    EXPECT_EQ(2, request.options().desiredresults());
    EXPECT_EQ(proto::VisualSearchServerRequest_Options::VERIFIED, request.options().retrievalquality());
    EXPECT_EQ(proto::VisualSearchServerRequest_Options::SPARSE, request.options().retrievalmode());
    EXPECT_EQ("com.example.app", request.authentication().applicationid());
    EXPECT_FALSE(request.authentication().has_channelid());
    EXPECT_FALSE(request.authentication().has_authtoken());
    std::unique_ptr<graphics::Image> sent(ImageIO::loadImageFromMemory(request.queryimage()));
    ASSERT_TRUE(sent);
    // The longer side is brought to 500 and the other follows: 720 * 500 / 1280 = 281.25, cut to
    // 281.
    EXPECT_EQ(500, sent->getWidth());
    EXPECT_EQ(281, sent->getHeight());

    ASSERT_EQ(1u, receiver.results.size());
    EXPECT_EQ(0, receiver.results[0].second);
    ASSERT_EQ(1u, receiver.results[0].first.size());
    EXPECT_EQ("target", std::string(receiver.results[0].first[0].trackingConfigurationName));
    EXPECT_FLOAT_EQ(0.9f, receiver.results[0].first[0].visualSearchScore);
    EXPECT_EQ("meta", std::string(receiver.results[0].first[0].metadata));

    // The next request waits for the interval and carries the token once.
    answer = [](const RecordedRequest&) {
        ScriptedResponse s;
        s.body = gzipped(proto::VisualSearchServerResponse());
        return s;
    };
    requested = true;
    // The last request started at 800, so the next is due at 1550: 1500 is too early and 1551 is
    // enough.
    now = 1500;
    client.requestVisualSearch(&camera.frame, requested);
    EXPECT_TRUE(requested);
    now = 1551;
    client.requestVisualSearch(&camera.frame, requested);
    EXPECT_FALSE(requested);
    finish(camera);
    EXPECT_EQ("tok", lastRequest().authentication().authtoken());
    requested = true;
    // This is 849 ms after the request at 1551. The answer to that one brought no new token, so
    // this request must go out without any: a token is used up by the request that carries it.
    now = 2400;
    client.requestVisualSearch(&camera.frame, requested);
    finish(camera);
    EXPECT_EQ(3u, server->requestCount());
    EXPECT_FALSE(lastRequest().authentication().has_authtoken());
    ASSERT_EQ(3u, receiver.results.size());
    EXPECT_EQ(0, receiver.results[2].second);
    EXPECT_TRUE(receiver.results[2].first.empty());
}

TEST_F(VisualSearchClientTest, AMovingDeviceHoldsTheRequestUntilTheMotionTimeHasPassed)
{
    CameraFrame camera;
    camera.frame.sensorValues.deviceIsMoving = true;
    bool requested = true;
    // The first moving frame comes at 1000. The request is still held at 3718.28, which is 2718.28
    // ms later, and goes out at 3718.3 although the device is still moving. Motion delays a search
    // but does not block it for good.
    const double steps[] = {1000, 2000, 3718.28};
    for (double t : steps) {
        now = t;
        client.requestVisualSearch(&camera.frame, requested);
        EXPECT_TRUE(requested) << t;
        EXPECT_EQ(EVSS_DEVICE_MOVING, client.getState()) << t;
    }
    now = 3718.3;
    client.requestVisualSearch(&camera.frame, requested);
    EXPECT_FALSE(requested);
    EXPECT_EQ(EVSS_SERVER_COMMUNICATION, client.getState());
    finish(camera);
    // Three held frames give a single moving state, because only changes are reported.
    EXPECT_EQ((std::vector<EVISUAL_SEARCH_STATE>{EVSS_DEVICE_MOVING, EVSS_SERVER_COMMUNICATION, EVSS_IDLE}),
              receiver.states);
}

TEST_F(VisualSearchClientTest, FailuresAndChannels)
{
    CameraFrame camera;
    struct Case {
        int status;
        std::string body;
        int code;
    } cases[] = {{404, "", 404}, {200, "not gzip", -2}, {500, "x", 500}};
    now = 0;
    for (const Case& c : cases) {
        // The case is captured by copy, so the handler does not depend on the loop variable.
        answer = [c](const RecordedRequest&) {
            ScriptedResponse s;
            s.status = c.status;
            s.body = c.body;
            return s;
        };
        receiver.results.clear();
        // Steps of 1000 ms exceed the 750 ms spacing, so each pass may send at once.
        now += 1000;
        bool requested = true;
        client.requestVisualSearch(&camera.frame, requested);
        finish(camera);
        ASSERT_EQ(1u, receiver.results.size()) << c.status;
        EXPECT_EQ(c.code, receiver.results[0].second);
        EXPECT_TRUE(receiver.results[0].first.empty());
    }

    struct Channel {
        const char* app;
        int channel;
        bool sent;
    } channels[] = {{"com.example.app", 5, false}, {"com.trelvo.browser", 5, true}, {"com.trelvo.browser", 0, false},
                    {"com.trelvo.browser", -1, false}};
    // The last answer, status 500, remains in force, but only the request body matters here. A
    // channel is sent when the application is com.trelvo.browser and the number is positive; 0 and
    // -1 count as no channel.
    for (const Channel& c : channels) {
        client.setApplicationIdentifier(c.app);
        client.setChannelId(c.channel);
        now += 1000;
        bool requested = true;
        client.requestVisualSearch(&camera.frame, requested);
        finish(camera);
        EXPECT_EQ(c.sent, lastRequest().authentication().has_channelid()) << c.app << " " << c.channel;
    }

    client.setDatabaseName("");
    receiver.results.clear();
    bool requested = true;
    // This call reports its error by itself: -1 arrives without finish and although the clock has
    // not moved since the last request. The flag is cleared too, so the caller does not keep
    // asking.
    client.requestVisualSearch(&camera.frame, requested);
    EXPECT_FALSE(requested);
    ASSERT_EQ(1u, receiver.results.size());
    EXPECT_EQ(-1, receiver.results[0].second);
}

TEST_F(VisualSearchClientTest, AnAnswerThatInflatesPast64MiBIsNotRead)
{
    answer = [](const RecordedRequest&) {
        proto::VisualSearchServerResponse response;
        // The text alone is 16 bytes over 64 MiB, before the field header is added. The result is
        // the same -2 as for a body that is not gzip.
        response.set_errormessage(std::string((64u << 20) + 16, 'a'));
        ScriptedResponse s;
        s.body = gzipped(response);
        return s;
    };
    CameraFrame camera(320, 240);
    bool requested = true;
    now = 1000;
    client.requestVisualSearch(&camera.frame, requested);
    finish(camera);
    ASSERT_EQ(1u, receiver.results.size());
    EXPECT_EQ(-2, receiver.results[0].second);
    proto::VisualSearchServerRequest request = lastRequest();
    std::unique_ptr<graphics::Image> sent(ImageIO::loadImageFromMemory(request.queryimage()));
    ASSERT_TRUE(sent);
    // An image already narrower than 500 is sent at its own size, not enlarged.
    EXPECT_EQ(320, sent->getWidth());
}

TEST_F(VisualSearchClientTest, SelfSignedServerIsRefused)
{
    trelvo::testing::TestCertificate certificate =
        trelvo::testing::makeTestCertificate(common::getTempPath().withoutSeparatorAtEnd().asUTF8());
    if (!certificate.ok)
        GTEST_SKIP() << "the openssl program could not make a test certificate";
    LoopbackHttpServer https([](const RecordedRequest&) { return ScriptedResponse(); }, &certificate);
    ASSERT_TRUE(https.running());
    client.setServerURL(https.baseURL() + "/search");
    CameraFrame camera(320, 240);
    bool requested = true;
    now = 1000;
    client.requestVisualSearch(&camera.frame, requested);
    finish(camera);
    ASSERT_EQ(1u, receiver.results.size());
    // 60 is libcurl's code for a peer certificate that could not be verified. The handshake ends
    // there, so the server never gets to record a request.
    EXPECT_EQ(60, receiver.results[0].second);
    EXPECT_EQ(0u, https.requestCount());
}
