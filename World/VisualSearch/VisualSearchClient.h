#ifndef TRELVO_WORLD_VISUALSEARCH_VISUALSEARCHCLIENT_H
#define TRELVO_WORLD_VISUALSEARCH_VISUALSEARCHCLIENT_H

// Sends the camera image to a cloud visual-search server and turns its
// answer into tracking configurations. Driven once per processed frame: it
// waits for a quiet device and a minimum interval, runs one transfer at a
// time without blocking, and reports through the callback.

#include <trelvo/IVisualSearchCallback.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <atomic>
#include <functional>
#include <string>

struct curl_slist;

namespace trelvo {

class Frame;

class VisualSearchClient {
public:
    static const int DEFAULT_MINIMUM_INTERVAL_MS = 750;
    // How long a moving device holds a request back.
    static constexpr double MOTION_HOLD_MS = 2718.28;
    // Answers larger than this are refused, before and after inflating.
    static const std::size_t MAX_RESPONSE_BYTES = 64u << 20;

    VisualSearchClient();
    virtual ~VisualSearchClient();
    VisualSearchClient(const VisualSearchClient&) = delete;
    VisualSearchClient& operator=(const VisualSearchClient&) = delete;

    void setServerURL(const std::string& url) { serverURL = url; }
    void setDatabaseName(const std::string& name) { databaseName = name; }
    void setReturnFullTrackingConfig(bool value) { returnFullTrackingConfig = value; }
    void setChannelId(int value) { channelId = value; }
    void setCallback(IVisualSearchCallback* value) { callback = value; }
    // The host application's identifier (the program's name unless set).
    void setApplicationIdentifier(const std::string& id) { applicationId = id; }
    // Milliseconds of a monotonic clock (tests step it by hand).
    void setClock(const std::function<double()>& clock);

    EVISUAL_SEARCH_STATE getState() const { return status.load(); }
    bool isTransferInFlight() const { return state == 1; }

    // The per-frame step; *requested is the facade's search-requested flag.
    void requestVisualSearch(Frame* frame, std::atomic<bool>* requested);
    void requestVisualSearch(Frame* frame, bool& requested);

    // The identifiers of the maker's browser applications, which may send a channel.
    static bool mayAskForChannel(const std::string& applicationId);

private:
    void setStatus(EVISUAL_SEARCH_STATE next);
    void report(const stlcompat::Vector<VisualSearchResponse>& results, int code);
    bool buildAndSend(Frame* frame);
    void send(const std::string& body);
    bool poll();
    void releaseTransfer();
    void handleAnswer();
    static std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* client);
    static std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* client);

    int state;
    int result;
    std::string authToken;
    bool tokenPending;
    void* multi;
    void* easy;
    int running;
    std::string requestBody;
    std::size_t readPosition;
    std::string responseBody;
    int lastCode;
    curl_slist* headers;
    bool useProxy;

    double intervalStart;
    std::atomic<EVISUAL_SEARCH_STATE> status;
    std::string serverURL;
    std::string databaseName;
    std::string applicationId;
    int channelId;
    bool returnFullTrackingConfig;
    int minimumInterval;
    bool motionTimerRunning;
    double motionStart;
    IVisualSearchCallback* callback;
    std::function<double()> clock;
};

}  // namespace trelvo

#endif
