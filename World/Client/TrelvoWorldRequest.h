#ifndef TRELVO_WORLD_CLIENT_TRELVOWORLDREQUEST_H
#define TRELVO_WORLD_CLIENT_TRELVOWORLDREQUEST_H

// One call to the content service: its kind, method, path and parameters,
// the bookkeeping the HTTP client keeps across attempts, and the raw
// response. Whoever creates a request owns it.

#include <trelvo/TrelvoTypes.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace trelvo {

namespace common {
class ITimer;
}

namespace world {

// Where requests go. Hosts are deployment settings; https unless switched off.
struct ContentServiceEndpoints {
    std::string mainHost;
    std::string fallbackHost;
    bool https = true;
};
ContentServiceEndpoints getContentServiceEndpoints();
void setContentServiceEndpoints(const ContentServiceEndpoints& endpoints);

// The largest response body a request keeps in memory (after content
// decoding), unless the request sets its own: a longer body aborts the
// transfer with status 1063. Default 32 MiB; 0 restores the default.
const std::size_t kDefaultMaxResponseBytes = 32u << 20;
void setMaxResponseBytes(std::size_t bytes);
std::size_t getMaxResponseBytes();
// The response headers of one transfer are kept up to this many bytes.
const std::size_t kMaxResponseHeaderBytes = 1u << 20;

class TrelvoWorldRequest {
public:
    enum { GET = 0, POST = 1, DELETE_ = 2 };

    TrelvoWorldRequest();
    virtual ~TrelvoWorldRequest();

    // Scheme, host and path (the client adds the query).
    virtual std::string getRequestURI();
    virtual std::string getAPICall();
    // On: the fallback endpoint, without the location parameter "l".
    virtual void useFallbackURL(bool fallback);
    // Reads the body of a 200 response; the request's status.
    virtual int handleResponse(const char* data, std::size_t length);
    virtual void setLocation(double latitude, double longitude, double altitude, double accuracy = 1.0);
    virtual void setLocation(const LLACoordinate& location);
    virtual bool useAuthentication();
    virtual void setProgress(double total, double downloaded);

    int getType() const { return type; }
    int getCommand() const { return command; }
    // A non-empty value replaces or adds the entry; an empty one erases the key.
    void setParameter(const std::string& key, const std::string& value);
    std::map<std::string, std::string> getParameters() const { return parameters; }
    const std::map<std::string, std::string>& parameterMap() const { return parameters; }
    void setTimeout(int ms) { timeout = ms; }
    int getTimeout() const { return timeout; }
    void setConnectionTimeout(int ms) { connectionTimeout = ms; }
    int getConnectionTimeout() const { return connectionTimeout; }
    void setRequestStarted();
    void setRequestFinished();
    float getRequestDuration() const { return requestDuration; }
    int getTag() const { return tag; }
    void setTag(int value) { tag = value; }
    void cancelRequest() { cancelled = true; }
    bool isCancelled() const { return cancelled; }
    void incrementRetryCount() { ++retryCount; }
    int getRetryCount() const { return retryCount; }
    void resetRetryCount() { retryCount = 0; }
    bool shouldUseFallbackURL() const { return useFallback; }
    void setIgnoreProxy(bool ignore) { ignoreProxy = ignore; }
    bool shouldIgnoreProxy() const { return ignoreProxy; }
    // The body limit of this request (0: the process-wide one).
    void setResponseLimit(std::size_t bytes) { responseLimit = bytes; }
    std::size_t getResponseLimit() const { return responseLimit ? responseLimit : getMaxResponseBytes(); }
    // Set by the client when a body or its headers passed their limit.
    void setResponseTooLarge(bool tooLarge) { responseTooLarge = tooLarge; }
    bool isResponseTooLarge() const { return responseTooLarge; }

    // The visual-search upload: a JPEG buffer, or a file path. Null here.
    virtual const ByteBuffer* getImage() const { return nullptr; }
    virtual const char* getImagePath() const { return nullptr; }

    std::string serverReponseBuffer;
    std::string headerData;

protected:
    void setType(int value) { type = value; }
    void setCommand(int value) { command = value; }

    bool useHTTPS;
    bool useFallback;
    int command;
    int type;
    std::map<std::string, std::string> parameters;
    int timeout;
    int connectionTimeout;
    common::ITimer* timer;
    float requestDuration;
    int tag;
    bool cancelled;
    int retryCount;
    bool ignoreProxy;
    std::size_t responseLimit;
    bool responseTooLarge;
};

// Decimal text of an int.
std::string requestNumber(int value);
// The location text of parameter "l": digits after the integer part chosen by the accuracy.
std::string formatRequestCoordinate(double value, double accuracy);

}  // namespace world
}  // namespace trelvo

#endif
