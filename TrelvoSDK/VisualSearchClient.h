#ifndef TRELVO_SDK_VISUALSEARCHCLIENT_H
#define TRELVO_SDK_VISUALSEARCHCLIENT_H

// The cloud visual-search client as the facade drives it: its state, its
// settings, the pacing of requests and the receiver of its answers. The
// transport to the server is not part of this build: a request that passes
// every check stays pending.

#include <trelvo/IVisualSearchCallback.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include "Common/System/Mutex.h"

#include <atomic>
#include <cstdint>

namespace trelvo {

class Frame;

class VisualSearchClient {
public:
    static const uint32_t DEFAULT_MINIMUM_INTERVAL_MS = 750;

    VisualSearchClient();
    virtual ~VisualSearchClient();

    VisualSearchClient(const VisualSearchClient&) = delete;
    VisualSearchClient& operator=(const VisualSearchClient&) = delete;

    void setCallback(IVisualSearchCallback* callback);
    void setServerURL(const stlcompat::String& url);
    void setDatabaseID(const stlcompat::String& databaseID);
    // true: retrieval mode IMAGE, false: SPARSE.
    void setRetrieval(bool retrieval);
    void setChannelID(int channel);

    stlcompat::String getServerURL();
    stlcompat::String getDatabaseID();
    bool getRetrieval();
    int getChannelID();
    uint32_t getMinimumInterval() const { return minimumIntervalMs; }
    EVISUAL_SEARCH_STATE getState() const { return state.load(); }

    // Called for every tracked frame before tracking; *requested is the
    // facade's request flag.
    void requestVisualSearch(Frame* frame, std::atomic<bool>* requested);

private:
    void setState(EVISUAL_SEARCH_STATE newState);

    common::Mutex mutex;
    IVisualSearchCallback* callback;
    stlcompat::String serverURL;
    stlcompat::String databaseID;
    bool retrieval;
    int channel;
    uint32_t minimumIntervalMs;
    uint32_t lastRequestTime;
    bool hasRequested;
    std::atomic<EVISUAL_SEARCH_STATE> state;
};

}  // namespace trelvo

#endif
