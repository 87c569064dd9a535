/*
 * Runs an image search as a small polled state machine: a call either starts a request or advances
 * the one in flight. Starting shrinks the grey picture, compresses it into a gzipped protobuf
 * message and adds the upload to a curl multi handle; later calls poll until it ends, then report
 * matches or a code. state is 0 with no transfer and 1 from send until poll sees the end, while
 * result and lastCode carry the outcome. The bodies are members because curl uses them between
 * calls. Nothing here locks the transfer data, so calls must not overlap.
 */
#include "World/VisualSearch/VisualSearchClient.h"

#include "Common/Files/GzipMessageStream.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImageIO.h"
#include "Common/Messages/VisualSearchProtocol.pb.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Common/Text/StringUtils.h"
#include "Common/Types/Frame.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "Tracking/Configuration/VisualSearchConfiguration.h"
#include "World/Client/CurlSetup.h"

#include "World/Client/TrelvoWorldClientCURL.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

namespace trelvo {

namespace {

const char* userAgentSuffix()
{
    return world::isAndroidFlavour() ? "/trelvo SDK v6.0.2" : "/trelvo SDK v6.0.1";
}

std::string programName()
{
    // A glibc global that holds the executable's name without its directory. It serves as the
    // application identifier until one is set.
    const char* name = program_invocation_short_name;
    return name ? name : "";
}

}  // namespace

VisualSearchClient::VisualSearchClient()
    : state(0),
      result(1),
      tokenPending(false),
      multi(nullptr),
      easy(nullptr),
      running(0),
      readPosition(0),
      lastCode(0),
      headers(nullptr),
      useProxy(true),
      intervalStart(0),
      status(EVSS_IDLE),
      applicationId(programName()),
      channelId(-1),
      returnFullTrackingConfig(false),
      minimumInterval(DEFAULT_MINIMUM_INTERVAL_MS),
      motionTimerRunning(false),
      motionStart(0),
      callback(nullptr),
      clock([] { return common::getTimeSecondsPrecise() * 1000.0; })
{
    world::ensureCurlGlobalInit();
    multi = curl_multi_init();
    // The interval starts at construction, so with the default setting the first request waits
    // more than 750 ms.
    intervalStart = clock();
}

VisualSearchClient::~VisualSearchClient()
{
    // The easy handle has to leave the multi handle before the multi handle is cleaned up.
    releaseTransfer();
    if (multi)
        curl_multi_cleanup(static_cast<CURLM*>(multi));
}

void VisualSearchClient::setClock(const std::function<double()>& value)
{
    clock = value;
    // The old start time came from the previous clock, and comparing it with the new one would
    // give a meaningless interval.
    intervalStart = clock();
}

bool VisualSearchClient::mayAskForChannel(const std::string& id)
{
    static const char* const browsers[] = {"com.trelvo.browser", "com.trelvo.browser.beta", "TrelvoBrowser"};
    for (const char* b : browsers) {
        if (common::equalsNoCase(id, b))
            return true;
    }
    return false;
}

void VisualSearchClient::setStatus(EVISUAL_SEARCH_STATE next)
{
    // exchange stores the new value and returns the old one in a single atomic step, so repeating
    // a status stays silent: ten frames of EVSS_DEVICE_MOVING in a row notify once.
    if (status.exchange(next) != next && callback)
        callback->onVisualSearchStatusChanged(next);
}

// Code 0 comes with a parsed answer. Failures come with an empty list: -1 for missing settings, -2
// for an unreadable answer, otherwise a curl error number or the HTTP status.
void VisualSearchClient::report(const stlcompat::Vector<VisualSearchResponse>& results, int code)
{
    if (callback)
        callback->onVisualSearchResult(results, code);
}

void VisualSearchClient::requestVisualSearch(Frame* frame, std::atomic<bool>* requested)
{
    if (!requested)
        return;
    bool flag = requested->load();
    requestVisualSearch(frame, flag);
    if (!flag)
        requested->store(false);
}

// requested stays true while the call waits for the interval, a picture, a still device or the end
// of a running transfer, so the next frame tries again. It is cleared once an attempt is made or
// the settings prove incomplete. An attempt returns at once, so its transfer is first polled on
// the following call.
void VisualSearchClient::requestVisualSearch(Frame* frame, bool& requested)
{
    if (requested) {
        if (databaseName.empty() || serverURL.empty() || applicationId.empty()) {
            logError("CVS ERROR: You have to define visual search server URL and visual search database ID");
            report(stlcompat::Vector<VisualSearchResponse>(), -1);
            requested = false;
            return;
        }
        const double now = clock();
        // The comparison is strict: with 750, a gap of exactly 750 ms still waits and 751 ms
        // passes. The state test keeps a second transfer from replacing a running one.
        if (now - intervalStart > minimumInterval && state == 0) {
            graphics::Image* tracking = frame ? frame->getTrackingImage() : nullptr;
            if (!tracking || !tracking->getData())
                return;
            if (frame->sensorValues.deviceIsMoving) {
                if (!motionTimerRunning) {
                    motionTimerRunning = true;
                    motionStart = now;
                    setStatus(EVSS_DEVICE_MOVING);
                    return;
                }
                // Movement delays a request but cannot block it forever: 2000 ms after the first
                // moving frame it still waits, at 2719 ms it goes out anyway.
                if (now - motionStart <= MOTION_HOLD_MS) {
                    setStatus(EVSS_DEVICE_MOVING);
                    return;
                }
                logWarning("Performing CVS request even though sensors claim the device is moving");
            }
            // Cleared so that the next request that meets movement gets the full hold time again.
            motionTimerRunning = false;
            // The interval runs from the start of an attempt, and a failed attempt counts too.
            intervalStart = now;
            if (buildAndSend(frame))
                setStatus(EVSS_SERVER_COMMUNICATION);
            requested = false;
            return;
        }
    }
    if (state == 1 && poll()) {
        // poll has already put state back to 0, and the idle status goes out before the result, so
        // a result callback finds the client idle.
        setStatus(EVSS_IDLE);
        if (result == 0)
            handleAnswer();
        else
            report(stlcompat::Vector<VisualSearchResponse>(), lastCode);
    }
}

// Needs a non-null frame, which the caller has made sure of by finding a tracking image. True
// means that the request reached send; a failure to set up curl there is still reported by the
// next poll.
bool VisualSearchClient::buildAndSend(Frame* frame)
{
    proto::VisualSearchServerRequest request;
    proto::VisualSearchServerRequest_Options* options = request.mutable_options();
    options->set_desiredresults(2);
    options->set_retrievalquality(proto::VisualSearchServerRequest_Options::VERIFIED);
    options->set_retrievalmode(returnFullTrackingConfig ? proto::VisualSearchServerRequest_Options::IMAGE
                                                        : proto::VisualSearchServerRequest_Options::SPARSE);
    request.set_databasename(databaseName);

    graphics::Image* gray = frame->getGrayImage();
    if (!gray || !gray->getData()) {
        logError("CVS ERROR: the camera image has no grey picture");
        return false;
    }
    std::unique_ptr<graphics::Image> query;
    // One long side is enough to scale: 640x480 is scaled, 500x375 is cloned. Both branches give a
    // separate image because the flip below changes the picture in place.
    if (gray->getWidth() > 500 || gray->getHeight() > 500)
        query.reset(graphics::scaleToFit(*gray, 500, 4));
    else
        query.reset(new graphics::Image(gray->clone()));
    if (!query) {
        logError("CVS ERROR: the camera image cannot be scaled");
        return false;
    }
    if (query->isOriginUpperLeft())
        graphics::flipVertically(*query);
    if (!ImageIO::encodeJpegMessage(*query, *request.mutable_queryimage(), 75)) {
        logError("CVS ERROR: the camera image cannot be compressed");
        return false;
    }
    proto::VisualSearchServerRequest_Authentication* auth = request.mutable_authentication();
    auth->set_applicationid(applicationId);
    // The default of -1, like 0, means no channel. Other applications send none even when one is
    // set.
    if (channelId > 0 && mayAskForChannel(applicationId))
        auth->set_channelid(channelId);
    // A token from an earlier answer goes into at most one request; the next one needs a new token
    // from the server.
    if (tokenPending) {
        tokenPending = false;
        auth->set_authtoken(authToken);
    }
    std::string body;
    if (!serializeToGzipString(request, 1, body)) {
        logError("CVS ERROR: the request cannot be serialised");
        return false;
    }
    send(body);
    return true;
}

// curl calls this repeatedly for the upload. With a body of 20000 bytes and room for 16384, it
// copies 16384, then 3616, then returns 0, which tells curl that the data has ended.
std::size_t VisualSearchClient::readBody(char* buffer, std::size_t size, std::size_t count, void* data)
{
    VisualSearchClient* self = static_cast<VisualSearchClient*>(data);
    std::size_t left = self->requestBody.size() - self->readPosition;
    std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, self->requestBody.data() + self->readPosition, n);
    self->readPosition += n;
    return n;
}

std::size_t VisualSearchClient::writeBody(char* data, std::size_t size, std::size_t count, void* client)
{
    VisualSearchClient* self = static_cast<VisualSearchClient*>(client);
    const std::size_t n = size * count;
    // Returning fewer bytes than offered makes curl abort the transfer with a write error. The
    // limit is 64 << 20 = 67108864 bytes, and a body of exactly that size is still accepted.
    if (self->responseBody.size() + n > MAX_RESPONSE_BYTES)
        return 0;
    self->responseBody.append(data, n);
    return n;
}

// Order matters: the easy handle leaves the multi handle before it is freed, and the header list
// goes last because curl uses it without copying. Nulling both pointers makes a repeated call
// harmless.
void VisualSearchClient::releaseTransfer()
{
    if (easy) {
        if (multi)
            curl_multi_remove_handle(static_cast<CURLM*>(multi), static_cast<CURL*>(easy));
        curl_easy_cleanup(static_cast<CURL*>(easy));
        easy = nullptr;
    }
    if (headers) {
        curl_slist_free_all(headers);
        headers = nullptr;
    }
}

void VisualSearchClient::send(const std::string& body)
{
    releaseTransfer();
    // Kept in a member because curl goes on reading it after this method has returned.
    requestBody = body;
    readPosition = 0;
    responseBody.clear();
    CURL* curl = curl_easy_init();
    if (!curl || !multi) {
        if (curl)
            curl_easy_cleanup(curl);
        // The failure is recorded as a transfer without an easy handle, so the next poll ends it
        // and lastCode reaches the callback by the usual path.
        state = 1;
        result = 1;
        lastCode = CURLE_FAILED_INIT;
        return;
    }
    easy = curl;
    // A header name without a value removes the "Expect: 100-continue" that curl may add to
    // uploads, and with it the wait for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, ("Database: " + databaseName).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_URL, serverURL.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Covers the whole transfer, including the up to 5 seconds allowed for connecting.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &VisualSearchClient::writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // Makes this an HTTP PUT whose body comes from readBody; the size set next tells the server
    // how much to expect.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(requestBody.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &VisualSearchClient::readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    const std::string agent = applicationId + userAgentSuffix();
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    world::applyTransferSafety(curl);
    world::applyProxy(curl, useProxy ? world::configuredProxy() : std::string());
    curl_multi_add_handle(static_cast<CURLM*>(multi), curl);
    curl_multi_perform(static_cast<CURLM*>(multi), &running);
    state = 1;
}

// True when the transfer has ended (result and lastCode tell how).
bool VisualSearchClient::poll()
{
    // Reached when send could not set up a transfer; result and lastCode keep the values it
    // stored.
    if (!easy) {
        state = 0;
        return true;
    }
    CURLM* m = static_cast<CURLM*>(multi);
    curl_multi_perform(m, &running);
    int left = 0;
    CURLMsg* done = nullptr;
    while (CURLMsg* message = curl_multi_info_read(m, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            done = message;
            break;
        }
    }
    if (!done)
        return false;
    lastCode = 0;
    // Copied out now because the message is no longer valid once releaseTransfer has removed the
    // handle.
    const CURLcode code = done->data.result;
    if (code != CURLE_OK) {
        logError("CVS ERROR: %s", curl_easy_strerror(code));
        lastCode = code;
        // When no connection can be made, the next request takes the other route, through the
        // proxy or direct. This one is not repeated: it ends as a failure with the curl code.
        if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT)
            useProxy = !useProxy;
    } else {
        char* contentType = nullptr;
        curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_CONTENT_TYPE, &contentType);
        if (!contentType)
            logError("CVS ERROR: No content in HTTP response");
        // Has to be a long, since curl writes a long through this pointer whatever type was
        // passed.
        long httpStatus = 0;
        curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_RESPONSE_CODE, &httpStatus);
        lastCode = static_cast<int>(httpStatus);
        // Only 200 counts as success; a 204 or 404 ends as a failure with that number in lastCode.
        if (httpStatus == 200) {
            releaseTransfer();
            state = 0;
            result = 0;
            return true;
        }
        logError("CVS ERROR: Server responded with code: %i", lastCode);
    }
    releaseTransfer();
    state = 0;
    result = 1;
    return true;
}

void VisualSearchClient::handleAnswer()
{
    proto::VisualSearchServerResponse response;
    if (!parseFromGzipString(response, responseBody)) {
        logError("CVS ERROR: Couldn't read server response.");
        report(stlcompat::Vector<VisualSearchResponse>(), -2);
        return;
    }
    // Stored before the results are read, so an answer without matches still supplies the token
    // for the next request.
    if (response.has_authtoken()) {
        authToken = response.authtoken();
        tokenPending = true;
    }
    stlcompat::Vector<VisualSearchResponse> results;
    for (int i = 0; i < response.result_size(); ++i) {
        const proto::VisualSearchServerResponse_Result& r = response.result(i);
        VisualSearchResponse v;
        v.trackingConfigurationName = r.identifier();
        v.visualSearchScore = r.score();
        if (r.has_metadata())
            v.metadata = r.metadata();
        // A match without this data is still reported with its name and score, only with an empty
        // configuration.
        if (r.has_image() || r.has_trackingdata()) {
            std::ostringstream configuration;
            bool planar = false, map = false;
            tracking::createTrackingConfigurationFromVisualSearchResult(r, configuration, planar, map, 0.5f);
            if (planar || map)
                v.trackingConfiguration = configuration.str();
        }
        results.push_back(v);
    }
    // An empty list with code 0 means that the server answered but returned no match.
    report(results, 0);
}

}  // namespace trelvo
