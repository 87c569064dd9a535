/*
 * Holds the process-wide endpoint and size settings, and the behaviour the request kinds share:
 * building the URI, keeping parameters and timing an attempt. The endpoints are guarded by one
 * mutex and handed out by copy, while the size limit is an atomic. A subclass supplies the path
 * through getAPICall, and setRequestStarted has to come before setRequestFinished for a duration
 * to be recorded.
 */
#include "World/Client/TrelvoWorldRequest.h"

#include "Common/System/Timer.h"

#include <atomic>
#include <cmath>
#include <locale>
#include <mutex>
#include <sstream>

namespace trelvo {
namespace world {

namespace {

std::mutex& endpointsMutex()
{
    static std::mutex m;
    return m;
}

ContentServiceEndpoints& endpoints()
{
    static ContentServiceEndpoints e{"api.trelvo.com", "api-fallback.trelvo.com", true};
    return e;
}

std::atomic<std::size_t> g_maxResponseBytes{kDefaultMaxResponseBytes};

}  // namespace

void setMaxResponseBytes(std::size_t bytes) { g_maxResponseBytes.store(bytes ? bytes : kDefaultMaxResponseBytes); }

std::size_t getMaxResponseBytes() { return g_maxResponseBytes.load(); }

ContentServiceEndpoints getContentServiceEndpoints()
{
    std::lock_guard<std::mutex> lock(endpointsMutex());
    return endpoints();
}

void setContentServiceEndpoints(const ContentServiceEndpoints& e)
{
    std::lock_guard<std::mutex> lock(endpointsMutex());
    endpoints() = e;
}

std::string requestNumber(int value)
{
    // Plain decimal digits whatever the global locale.
    return std::to_string(value);
}

// The stream counts significant digits, so the integer digits are added to the decimals chosen by
// the accuracy. For 48.137154 with accuracy 50, d is 4 and integerPart is 1, which gives precision
// 6 and the text "48.1372".
std::string formatRequestCoordinate(double value, double accuracy)
{
    int d = 3;
    if (accuracy <= 1)
        d = 8;
    else if (accuracy <= 10)
        d = 5;
    else if (accuracy <= 100)
        d = 4;
    // Zero is handled apart because log10(0) is minus infinity, which has no int value.
    int integerPart = value == 0 ? 0 : static_cast<int>(std::log10(std::fabs(value)));
    int precision = integerPart + 1 + d;
    std::ostringstream os;
    // A locale with a decimal comma would clash with the commas that setLocation puts between the
    // numbers.
    os.imbue(std::locale::classic());
    os.precision(precision < 1 ? 1 : precision);
    os << value;
    return os.str();
}

TrelvoWorldRequest::TrelvoWorldRequest()
    : useHTTPS(false),
      useFallback(false),
      command(GET),
      type(0),
      timeout(90000),
      connectionTimeout(3000),
      timer(nullptr),
      requestDuration(0),
      tag(0),
      cancelled(false),
      retryCount(0),
      ignoreProxy(false),
      responseLimit(0),
      responseTooLarge(false)
{
}

TrelvoWorldRequest::~TrelvoWorldRequest() { delete timer; }

std::string TrelvoWorldRequest::getRequestURI()
{
    ContentServiceEndpoints e = getContentServiceEndpoints();
    // Either flag is enough, so a request that sets useHTTPS stays on https even when the
    // endpoints have it switched off.
    std::string uri = (useHTTPS || e.https) ? "https://" : "http://";
    uri += useFallback ? e.fallbackHost : e.mainHost;
    return uri + getAPICall();
}

std::string TrelvoWorldRequest::getAPICall() { return std::string(); }

void TrelvoWorldRequest::useFallbackURL(bool fallback)
{
    useFallback = fallback;
    // The empty value erases "l". Switching the fallback off again does not bring it back;
    // setLocation has to be called once more.
    if (fallback)
        setParameter("l", std::string());
}

int TrelvoWorldRequest::handleResponse(const char*, std::size_t) { return 0; }

void TrelvoWorldRequest::setLocation(double latitude, double longitude, double altitude, double accuracy)
{
    setParameter("l", formatRequestCoordinate(latitude, accuracy) + "," + formatRequestCoordinate(longitude, accuracy) +
                          "," + formatRequestCoordinate(altitude, accuracy));
}

void TrelvoWorldRequest::setLocation(const LLACoordinate& l)
{
    setLocation(l.latitude, l.longitude, l.altitude, l.accuracy);
}

bool TrelvoWorldRequest::useAuthentication() { return true; }

void TrelvoWorldRequest::setProgress(double, double) {}

void TrelvoWorldRequest::setParameter(const std::string& key, const std::string& value)
{
    if (value.empty())
        parameters.erase(key);
    else
        parameters[key] = value;
}

void TrelvoWorldRequest::setRequestStarted()
{
    // A new attempt drops the timer of an unfinished one, so the duration covers the latest start
    // alone.
    delete timer;
    timer = common::createTimer();
    if (timer)
        timer->start();
}

void TrelvoWorldRequest::setRequestFinished()
{
    if (!timer)
        return;
    requestDuration = timer->getElapsedMilliseconds() / 1000.0f;
    delete timer;
    timer = nullptr;
}

}  // namespace world
}  // namespace trelvo
