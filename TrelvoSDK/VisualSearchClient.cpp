/*
 * Holds the settings of a visual search and decides, frame by frame, whether a pending request may
 * go ahead. Setters and getters guard the settings with one mutex, while the state is atomic and
 * can be read without it. requestVisualSearch checks the configuration, the pacing and the device
 * movement in that order, and reports state changes through setState.
 */
#include "TrelvoSDK/VisualSearchClient.h"

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"

#include "engine/os.h"

namespace trelvo {

VisualSearchClient::VisualSearchClient()
    : mutex(true),
      callback(nullptr),
      retrieval(false),
      channel(-1),
      minimumIntervalMs(DEFAULT_MINIMUM_INTERVAL_MS),
      lastRequestTime(0),
      hasRequested(false),
      state(EVSS_IDLE)
{
}

VisualSearchClient::~VisualSearchClient()
{
}

void VisualSearchClient::setCallback(IVisualSearchCallback* receiver)
{
    mutex.lock();
    callback = receiver;
    mutex.unlock();
}

void VisualSearchClient::setServerURL(const stlcompat::String& url)
{
    mutex.lock();
    serverURL = url;
    mutex.unlock();
}

void VisualSearchClient::setDatabaseID(const stlcompat::String& id)
{
    mutex.lock();
    databaseID = id;
    mutex.unlock();
}

void VisualSearchClient::setRetrieval(bool value)
{
    mutex.lock();
    retrieval = value;
    mutex.unlock();
}

void VisualSearchClient::setChannelID(int value)
{
    mutex.lock();
    channel = value;
    mutex.unlock();
}

stlcompat::String VisualSearchClient::getServerURL()
{
    mutex.lock();
    stlcompat::String result = serverURL;
    mutex.unlock();
    return result;
}

stlcompat::String VisualSearchClient::getDatabaseID()
{
    mutex.lock();
    stlcompat::String result = databaseID;
    mutex.unlock();
    return result;
}

bool VisualSearchClient::getRetrieval()
{
    mutex.lock();
    bool result = retrieval;
    mutex.unlock();
    return result;
}

int VisualSearchClient::getChannelID()
{
    mutex.lock();
    int result = channel;
    mutex.unlock();
    return result;
}

void VisualSearchClient::setState(EVISUAL_SEARCH_STATE newState)
{
    // The exchange stores the new state and returns the old one in a single step, so a repeated
    // state is not reported and two threads setting the same state cause one report.
    if (state.exchange(newState) == newState)
        return;
    mutex.lock();
    // The pointer is read under the lock but called after unlocking, so the receiver runs without
    // this client's mutex held.
    IVisualSearchCallback* receiver = callback;
    mutex.unlock();
    if (receiver)
        receiver->onVisualSearchStatusChanged(newState);
}

void VisualSearchClient::requestVisualSearch(Frame* frame, std::atomic<bool>* requested)
{
    if (!frame || !requested || !requested->load())
        return;
    mutex.lock();
    const bool configured = !serverURL.empty() && !databaseID.empty();
    IVisualSearchCallback* receiver = callback;
    mutex.unlock();
    if (!configured) {
        logError("CVS ERROR: You have to define visual search server URL and visual search database ID");
        // Clearing the flag ends the request; otherwise the same error would be logged and
        // reported again on the next frame. The receiver gets an empty result list with -1.
        requested->store(false);
        if (receiver)
            receiver->onVisualSearchResult(stlcompat::Vector<VisualSearchResponse>(), -1);
        return;
    }
    const uint32_t now = vela::os::Timer::getRealTime();
    if (hasRequested && now - lastRequestTime < minimumIntervalMs)
        return;
    if (frame->sensorValues.deviceIsMoving) {
        // The flag stays set, so a later frame tries again once the device is still.
        setState(EVSS_DEVICE_MOVING);
        return;
    }
    setState(EVSS_IDLE);
}

}  // namespace trelvo
