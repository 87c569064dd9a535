/*
 * Loads a channel's content from the server, keeps its objects in a map by id and tells a delegate
 * what to apply and how far loading is. A load method builds a request and sends it through the
 * client; onTrelvoWorldRequestFinished logs the outcome, hands the reply on and deletes the
 * request. addObjects takes over new objects, counts the items to load and starts downloads, and
 * onLoadingObjectComplete counts them off until the scene is ready. A delegate has to be set
 * before loading, and update must be called repeatedly to move requests and downloads forward.
 */
#include "World/DataSource/NoviroDataSource.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "World/Client/TrelvoWorldRequests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace trelvo {
namespace world {

namespace {

// Values of getType that decide how a finished request is handled. Each one picks the class the
// request is cast to without a runtime check, so a wrong number would read one request as another
// class.
const int kChannelsSearch = 6;
const int kChannelsManageGet = 10;
const int kPOIsSearch = 19;
const int kPOIsVisualSearch = 20;
const int kPOIsEvent = 24;

std::string decimal(long long v) { return std::to_string(v); }

}  // namespace

NoviroDataSource::NoviroDataSource() : m_client(nullptr), m_cachingManager(nullptr) { initMembers(); }

// The delegated constructor has already run initMembers when this body starts, so the client set
// here replaces a null pointer and isn't reset afterwards.
NoviroDataSource::NoviroDataSource(const std::string& userAgent, const std::string& udid,
                                   const std::string& language)
    : NoviroDataSource()
{
    TrelvoWorldClientCURL* client = new TrelvoWorldClientCURL();
    client->setUserAgent(userAgent);
    client->setUDID(udid);
    client->setLanguage(language);
    setClient(client);
}

// Overwrites m_client and m_cachingManager without deleting what they held, so it fits
// construction only.
void NoviroDataSource::initMembers()
{
    m_currentPosition.setNull();
    m_positionOverride.setNull();
    m_currentChannelID = 0;
    m_pendingTrackingConfiguration = Path();
    m_currentScene = PathOrURL();
    m_pendingEnvironmentMap = Path();
    m_pendingShaderMaterials = Path();
    m_shaderMaterialsCallbackID.clear();
    m_handEyeSource.clear();
    m_handEyeCallbackID.clear();
    m_cameraCalibrations.clear();
    m_delegate = nullptr;
    m_requestsInFlight = 0;
    m_remainingLoads = 0;
    m_totalLoads = 0;
    m_removing = false;
    m_savedChannelID = 0;
    m_scanMode = false;
    m_announceSceneReady = true;
    m_itemProgress = 0;
    m_downloadProgress = 0;
    m_client = nullptr;
    m_cachingManager = new CachingManager();
    m_localDocument = false;
}

// The delegate is cleared first so that nothing called during teardown can reach the listener. The
// data source owns the objects, the client and the caching manager, and deletes them in that
// order.
NoviroDataSource::~NoviroDataSource()
{
    m_delegate = nullptr;
    for (auto& entry : m_objects)
        destroyObject(entry.second);
    m_objects.clear();
    delete m_client;
    m_client = nullptr;
    delete m_cachingManager;
    m_cachingManager = nullptr;
    m_channelSearchResults.clear();
    m_visualSearchMatches.clear();
}

void NoviroDataSource::destroyObject(TrelvoWorldPOI* object) { delete object; }

// Takes ownership of the client and deletes the previous one first, so the argument must not be
// the client already set. Null leaves the data source without one, and requests then fail with
// status 901.
void NoviroDataSource::setClient(TrelvoWorldClientCURL* client)
{
    delete m_client;
    m_client = client;
    if (m_client)
        m_client->setDelegate(this);
}

void NoviroDataSource::setDelegate(IDORVDatasourceDelegate* delegate)
{
    m_delegate = delegate;
    // The old listener hears nothing of this removal: m_delegate is already null, so removeContent
    // goes straight to deleting the objects and resetting the channel.
    if (!delegate)
        removeContent(true);
}

// The credentials go to the present client and aren't kept here, so they have to be set again
// after setClient.
void NoviroDataSource::setAuthentication(const std::string& identity, const std::string& secret)
{
    if (m_client)
        m_client->setAuthentication(identity, secret);
}

// A manual position wins over the last one reported by the device for as long as it is set.
LLACoordinate NoviroDataSource::getCurrentPosition() const
{
    return m_positionOverride.isNull() ? m_currentPosition : m_positionOverride;
}

// ---------------------------------------------------------------- requests

void NoviroDataSource::sendTrelvoWorldRequestInternal(TrelvoWorldRequest* request)
{
    if (!request)
        return;
    // Ownership of the request passes here and ends in onTrelvoWorldRequestFinished, which deletes
    // it. Callers must not touch the request afterwards, because without a client that happens
    // before this method returns.
    if (m_client) {
        ++m_requestsInFlight;
        if (m_delegate)
            m_delegate->onActivityChanged(true, false, 0);
        // With the item progress at 0, the end of the last running request reports idle, unless
        // items have started to complete by then.
        m_itemProgress = 0;
        m_client->performRequestAsync(request);
    } else {
        logError("Cannot send trelvoWorldRequest, because no client is defined.");
        onTrelvoWorldRequestFinished(901, request);
    }
}

// Starts the object search for a channel; the objects arrive later through the reply. True means
// that a request was handed over, not that it succeeded. Channel 0 stands for no channel and is
// refused.
bool NoviroDataSource::loadPOIsFromChannelID(unsigned int channelID)
{
    if (!m_delegate || channelID == 0)
        return false;
    // Told before m_currentChannelID changes, so the delegate can still read the old channel
    // during the call.
    m_delegate->onChannelWillChange(channelID);
    m_currentChannelID = channelID;
    m_savedChannelID = 0;
    TrelvoWorldRequestPOIsSearch* request = new TrelvoWorldRequestPOIsSearch();
    request->addChannel(static_cast<int>(channelID));
    for (const auto& filter : m_filterParameters)
        request->setParameter(filter.first, filter.second);
    request->setGroup(1);
    LLACoordinate position = getCurrentPosition();
    request->setLocation(position);
    // onPositionChanged measures from this point how far the device has moved since the search.
    m_lastSearchPosition = position;
    sendTrelvoWorldRequestInternal(request);
    return true;
}

// Switches channels from a clean state: it drops the old content, leaves scan mode, then asks for
// the channel data and the objects in two separate requests.
bool NoviroDataSource::loadPOIsAndChannelInformationForID(unsigned int channelID)
{
    // Must come before setScanModeEnabled(false), which would otherwise load the channel saved on
    // entering scan mode.
    m_savedChannelID = 0;
    removeContent(true);
    setScanModeEnabled(false);
    // removeContent(true) has set the stored channel id to 0, so a nonzero id is requested again
    // even if it was the channel shown until now.
    if (m_delegate && static_cast<int>(channelID) != m_currentChannel.channelID) {
        TrelvoWorldRequestChannelsManageGet* request = new TrelvoWorldRequestChannelsManageGet();
        request->setChannelID(static_cast<int>(channelID));
        sendTrelvoWorldRequestInternal(request);
    }
    return loadPOIsFromChannelID(channelID);
}

// Leaves the present content alone when sending. The reply goes to setChannel, which clears the
// content if the id is not the one in m_currentChannelID.
void NoviroDataSource::loadChannelInformationFromID(unsigned int channelID)
{
    if (!m_delegate || static_cast<int>(channelID) == m_currentChannel.channelID)
        return;
    TrelvoWorldRequestChannelsManageGet* request = new TrelvoWorldRequestChannelsManageGet();
    request->setChannelID(static_cast<int>(channelID));
    sendTrelvoWorldRequestInternal(request);
}

// Takes ownership of the image: it is deleted here when there is no delegate and is otherwise
// handed to the request.
void NoviroDataSource::loadPOIsFromImage(unsigned int channelID, ByteBuffer* jpeg)
{
    if (!m_delegate) {
        delete jpeg;
        return;
    }
    m_currentChannelID = channelID;
    TrelvoWorldRequestPOIsVisualSearch* request = new TrelvoWorldRequestPOIsVisualSearch();
    request->setGroup(1);
    request->setChannelID(static_cast<int>(channelID));
    request->setLocation(getCurrentPosition());
    request->setImage(jpeg);
    sendTrelvoWorldRequestInternal(request);
}

// Sends the event with the same filter parameters as a search. The server may answer with content,
// which goes through processResults like a search reply.
bool NoviroDataSource::sendPOIEvent(TrelvoWorldPOI* object, int eventType)
{
    if (!m_delegate || !object)
        return false;
    TrelvoWorldRequestPOIsEvent* request = new TrelvoWorldRequestPOIsEvent();
    request->setEventPath(object->id);
    request->setEventType(eventType);
    request->setLocation(getCurrentPosition());
    for (const auto& filter : m_filterParameters)
        request->setParameter(filter.first, filter.second);
    sendTrelvoWorldRequestInternal(request);
    return true;
}

// Looks up the channels behind visual matches. Each match is sent twice, as an id with its text
// and as a plain channel id, and the answer goes to onChannelsVisualSearchDone rather than to the
// result queue.
void NoviroDataSource::requestChannelsVisualSearch(const std::vector<std::pair<unsigned int, std::string>>& matches)
{
    TrelvoWorldRequestChannelsSearch* request = new TrelvoWorldRequestChannelsSearch();
    std::vector<std::pair<int, std::string>> pairs;
    std::vector<int> channels;
    for (const auto& m : matches) {
        pairs.emplace_back(static_cast<int>(m.first), m.second);
        channels.push_back(static_cast<int>(m.first));
    }
    request->setCVSMatches(pairs);
    request->setChannels(channels);
    request->setGroup(1);
    request->setLocation(0, 0, 0, 1);
    sendTrelvoWorldRequestInternal(request);
}

void NoviroDataSource::setVisualSearchMatches(const std::vector<std::pair<unsigned int, std::string>>& matches)
{
    m_visualSearchMatches = matches;
}

// Stops requests and downloads and reports idle, but leaves the objects in the map.
void NoviroDataSource::cancelAllRequests()
{
    if (!m_delegate)
        return;
    if (m_client)
        m_client->cancelRequest();
    m_cachingManager->cancelAll();
    m_delegate->onActivityChanged(false, false, 0);
    m_itemProgress = 0;
}

// False when no request could be created for these arguments. Otherwise the answer, good or bad,
// is queued for updateChannelSearches.
bool NoviroDataSource::performChannelSearch(int listType, int page, int limit, const std::string& text)
{
    TrelvoWorldRequestChannelsSearch* request =
        TrelvoWorldRequestChannelsSearch::createChannelSearchRequest(listType, page, limit, text, getCurrentPosition());
    if (!request)
        return false;
    sendTrelvoWorldRequestInternal(request);
    return true;
}

// Hands out at most one queued result per call and leaves out unchanged when there is none. With
// two results waiting and an idle client, the first call returns true because one is left, and the
// second returns false. A caller therefore has to look at out after the last call as well.
bool NoviroDataSource::updateChannelSearches(DatasourceChannelSearchResult& out)
{
    bool busy = m_client ? m_client->update() : false;
    if (!m_channelSearchResults.empty()) {
        out = m_channelSearchResults.front();
        m_channelSearchResults.pop_front();
    }
    return busy || !m_channelSearchResults.empty();
}

// ---------------------------------------------------------------- finished requests

void NoviroDataSource::onTrelvoWorldRequestFinished(int status, TrelvoWorldRequest* request)
{
    if (!request)
        return;
    // A request that could not be sent was never counted: the counter stays at 0.
    --m_requestsInFlight;
    // Idle is reported only once no request is left. If items are already loading, the bar goes on
    // from their progress instead.
    if (m_requestsInFlight == 0) {
        if (m_itemProgress == 0) {
            if (m_delegate)
                m_delegate->onActivityChanged(false, false, 0);
        } else {
            updateProgress();
        }
    }
    if (m_requestsInFlight < 0)
        m_requestsInFlight = 0;
    // Runs before the reply is processed, because it tests whether the result lists are empty and
    // processing may take their contents.
    reportRequest(status, request);

    const int kind = request->getType();
    if (status == 200) {
        if (kind == kChannelsSearch) {
            TrelvoWorldRequestChannelsSearch* search = static_cast<TrelvoWorldRequestChannelsSearch*>(request);
            // Two searches share this type: one based on visual matches answers the delegate
            // directly, while lists and text searches are polled through updateChannelSearches.
            if (search->isRequestBasedOnCVS()) {
                if (m_delegate)
                    m_delegate->onChannelsVisualSearchDone(search->getResult(), nullptr, true);
            } else {
                DatasourceChannelSearchResult result;
                result.status = 200;
                result.searchType = search->getTag();
                result.page = search->getPage();
                result.totalResults = search->getTotalResults();
                result.channels = search->getResult();
                m_channelSearchResults.push_back(result);
            }
        } else if (kind == kChannelsManageGet) {
            setChannel(static_cast<TrelvoWorldRequestChannelsManageGet*>(request)->getResult());
        } else if (kind == kPOIsSearch || kind == kPOIsVisualSearch) {
            processResults(static_cast<TrelvoWorldRequestPOIsSearch*>(request)->getResult(), kind);
        } else if (kind == kPOIsEvent) {
            processResults(static_cast<TrelvoWorldRequestPOIsEvent*>(request)->getResult(), kind);
        }
    } else if (kind == kChannelsSearch) {
        TrelvoWorldRequestChannelsSearch* search = static_cast<TrelvoWorldRequestChannelsSearch*>(request);
        // A failed list or text search still queues a result, with the status and no channels, so
        // that the polling side learns of the failure.
        if (!search->isRequestBasedOnCVS()) {
            DatasourceChannelSearchResult result;
            result.status = status;
            result.searchType = search->getTag();
            result.page = search->getPage();
            result.totalResults = search->getTotalResults();
            m_channelSearchResults.push_back(result);
        }
    }
    // The results above were copied or handed on by now; this ends the life of each request that
    // was sent.
    delete request;
}

// Turns the outcome into a user event where one fits, then into a usage log entry. Status 901
// never reached the server and is left out of both.
void NoviroDataSource::reportRequest(int status, TrelvoWorldRequest* request)
{
    if (status == 901)
        return;
    const int kind = request->getType();
    std::string prefix;
    bool event = false;
    DataSourceEvent what = DSE_NO_CONTENT;
    if (status == 404) {
        event = true;
        what = DSE_NO_CONTENT;
    } else if (status == 500) {
        event = true;
        what = DSE_SERVER_ERROR;
    } else if (status == 503 || status == 408) {
        event = true;
        what = DSE_SERVICE_UNAVAILABLE;
    } else if (status == 1006) {
        event = true;
        what = DSE_HOST_UNREACHABLE;
    } else if (status == 200 && kind == kPOIsSearch) {
        TrelvoWorldResults& r = static_cast<TrelvoWorldRequestPOIsSearch*>(request)->getResult();
        // A successful search without objects, scene script or resources counts as no content. For
        // channel 42 the log info then becomes "/empty/42".
        if (r.pois.empty() && r.sceneScript.empty() && r.resources.empty()) {
            event = true;
            what = DSE_NO_CONTENT;
            prefix = "/empty/";
        }
    }
    if (event && m_delegate)
        m_delegate->onDataSourceEvent(what);

    std::string info = prefix;
    std::string path;
    bool log = true;
    switch (kind) {
    case kPOIsSearch: {
        TrelvoWorldRequestPOIsSearch* r = static_cast<TrelvoWorldRequestPOIsSearch*>(request);
        info += decimal(r->getChannelID());
        path = (r->shouldUseFallbackURL() ? "/fallback" : "") + r->getAPICall();
        break;
    }
    case kPOIsVisualSearch: {
        TrelvoWorldRequestPOIsVisualSearch* r = static_cast<TrelvoWorldRequestPOIsVisualSearch*>(request);
        info += decimal(r->getChannelID());
        path = r->getAPICall();
        break;
    }
    case kPOIsEvent:
        info += static_cast<TrelvoWorldRequestPOIsEvent*>(request)->getEventPath();
        path = "/pois/event/";
        break;
    case kChannelsManageGet: {
        TrelvoWorldRequestChannelsManageGet* r = static_cast<TrelvoWorldRequestChannelsManageGet*>(request);
        info += decimal(r->getChannelID());
        path = r->shouldUseFallbackURL() ? "/fallback/channels/manage/" : "/channels/manage/";
        break;
    }
    case kChannelsSearch: {
        TrelvoWorldRequestChannelsSearch* r = static_cast<TrelvoWorldRequestChannelsSearch*>(request);
        if (r->isRequestBasedOnCVS()) {
            // Searches based on visual matches stay out of the log, though a failure has already
            // raised its event above.
            log = false;
            break;
        }
        static const char* const kLists[] = {"Popular", "Newest", "History", "Favorites"};
        int tag = r->getTag();
        // Tags 0 to 3 index the list names, so tag 2 logs "History"; tag 4 logs the search term,
        // and other tags aren't logged.
        if (tag >= 0 && tag < 4) {
            info += kLists[tag];
            path = "/channels/search/";
        } else if (tag == 4) {
            info += r->getSearchTerm();
            path = "/channels/search/TextSearch";
        } else {
            log = false;
        }
        break;
    }
    default:
        path = request->getAPICall();
        break;
    }
    if (!log)
        return;
    int loggedStatus = status;
    float seconds = request->getRequestDuration();
    // The duration is in seconds and the timeout in milliseconds. A request that took 31 s with a
    // timeout of 30000 gives 31000 and is logged as 408 with a duration of 0, whatever its real
    // status; the event above keeps the real one.
    if (seconds * 1000.0f > static_cast<float>(request->getTimeout())) {
        loggedStatus = 408;
        seconds = 0;
    }
    if (m_delegate)
        m_delegate->logAPIUsage(loggedStatus, path, info, seconds);
}

// ---------------------------------------------------------------- channel, filters, scan mode

void NoviroDataSource::setFilterValue(const std::string& key, const std::string& value)
{
    m_filterParameters[key] = value;
}

std::string NoviroDataSource::getFilterValueForKey(const std::string& key) const
{
    auto it = m_filterParameters.find(key);
    return it == m_filterParameters.end() ? std::string() : it->second;
}

// Accepts channel data from a reply. If it belongs to another channel than the one whose objects
// are loaded, the manual position and the content are dropped first, so objects of two channels
// never mix.
void NoviroDataSource::setChannel(const TrelvoWorldChannel& channel)
{
    if (static_cast<unsigned int>(channel.channelID) != m_currentChannelID) {
        if (!m_positionOverride.isNull()) {
            m_positionOverride.setNull();
            onPositionChanged(m_currentPosition);
        }
        removeContent(true);
        m_currentChannelID = 0;
        m_savedChannelID = 0;
    }
    m_currentChannel = channel;
    // Kept as filters, these values go out with later object searches and object events.
    if (!channel.searchTerm.empty())
        setFilterValue("channel_search_term", channel.searchTerm);
    if (!channel.cvsMatch.empty())
        setFilterValue("cvsmatch", channel.cvsMatch);
    if (m_delegate)
        m_delegate->onChannelDataLoaded(m_currentChannel);
}

// Entering scan mode remembers the channel and clears the content; leaving it loads that channel
// again. A call that changes nothing returns at once, which also ends the nested call made by
// loadPOIsAndChannelInformationForID.
void NoviroDataSource::setScanModeEnabled(bool enabled)
{
    if (enabled == m_scanMode)
        return;
    if (enabled) {
        m_scanMode = true;
        cancelAllRequests();
        // Has to be read before removeContent(true), which sets m_currentChannelID to 0.
        m_savedChannelID = m_currentChannelID;
        removeContent(true);
        if (m_delegate) {
            m_delegate->loadTrackingConfiguration(PathOrString("ZUDAZAROVU"));
            m_delegate->onScanModeEnabled(true);
        }
    } else {
        // Set before the reload below, which calls this method again with false and would
        // otherwise recurse.
        m_scanMode = false;
        if (m_savedChannelID != 0) {
            clearAllFilterParameters();
            loadPOIsAndChannelInformationForID(m_savedChannelID);
        }
        if (m_delegate)
            m_delegate->onScanModeEnabled(false);
    }
}

// ---------------------------------------------------------------- objects

void NoviroDataSource::removeContent(bool full)
{
    if (m_delegate) {
        // While this is set, getAllPOIsForMapAndList returns an empty list, so a map or list
        // refreshed from a callback gets no pointers to objects about to be deleted.
        m_removing = true;
        if (m_client)
            m_client->cancelRequest();
        m_cachingManager->cancelAll();
        m_delegate->onActivityChanged(false, false, 0);
        m_itemProgress = 0;
        // The delegate may look objects up while they go: walk a copy of the ids.
        std::vector<TrelvoWorldPOI*> objects;
        for (auto& entry : m_objects)
            objects.push_back(entry.second);
        for (TrelvoWorldPOI* object : objects)
            m_delegate->onWillRemoveObject(object);
        if (full) {
            m_cachingManager->clearCacheMap();
            m_delegate->onWillRemoveContent();
            if (!m_positionOverride.isNull()) {
                m_positionOverride.setNull();
                onPositionChanged(m_currentPosition);
            }
        }
    }
    // Deleted only after the delegate has heard of each object, as it gets the live pointers in
    // those calls.
    for (auto& entry : m_objects)
        destroyObject(entry.second);
    m_objects.clear();
    m_totalLoads = 0;
    // A partial removal keeps the channel id, which onPositionChanged needs for the search it
    // starts right afterwards.
    if (full) {
        m_currentChannelID = 0;
        m_currentChannel.channelID = 0;
    }
    m_removing = false;
    if (m_delegate)
        m_delegate->onDidRemoveContent(full);
}

void NoviroDataSource::addObjects(std::vector<TrelvoWorldPOI*>& objects, bool announceSceneReady)
{
    // Counts everything that will report through onLoadingObjectComplete: calibrations, up to five
    // scene-wide items and the objects. Two calibrations, a scene and five objects give 8. The
    // counters must be set before the loop, since some objects complete inside it.
    int total = static_cast<int>(m_cameraCalibrations.size());
    if (!m_pendingShaderMaterials.empty())
        ++total;
    if (!m_pendingEnvironmentMap.empty())
        ++total;
    if (!m_currentScene.empty())
        ++total;
    if (!m_pendingTrackingConfiguration.empty())
        ++total;
    if (!m_handEyeSource.empty())
        ++total;
    total += static_cast<int>(objects.size());
    m_totalLoads = m_remainingLoads = total;
    m_announceSceneReady = announceSceneReady;
    if (total != 0 && m_delegate)
        m_delegate->onActivityChanged(false, true, 0);

    // Remembered before the loop fills the map, because it decides how a repeated id is treated:
    // as a duplicate in a first load, or as an update to existing content.
    const bool wasEmpty = m_objects.empty();
    std::vector<TrelvoWorldPOI*> batch;
    // Ownership of the objects passes here, and the caller's vector is left empty.
    batch.swap(objects);
    for (TrelvoWorldPOI* object : batch) {
        if (!object)
            continue;
        if (object->id.empty()) {
            std::ostringstream os;
            os.precision(20);
            os << common::getTimeSecondsPrecise();
            object->id = os.str();
            // Two objects within one clock tick must not share an id.
            while (m_objects.count(object->id))
                object->id += "_";
            if (m_delegate)
                m_delegate->onWarning(261, stlcompat::String(
                                               ("Object does not have an ID set. Assigning a dynamic one: " +
                                                object->getIDString())
                                                   .c_str()));
        }
        // A copy, because the id is still needed after destroyObject has freed the object that
        // holds it.
        const std::string id = object->id;
        auto existing = m_objects.find(id);
        if (existing != m_objects.end()) {
            // In a first load the earlier object wins: of A, B, A the second A is reported and
            // deleted, and its place in the count is taken back.
            if (wasEmpty) {
                if (m_remainingLoads > 0)
                    --m_remainingLoads;
                if (m_delegate)
                    m_delegate->onError(
                        261, stlcompat::String(("Duplicate object detected. Ignoring object: " + object->getIDString())
                                                   .c_str()));
                destroyObject(object);
                continue;
            }
            // The server marks an object as removed to have the one with the same id deleted. The
            // newcomer carries only that message and is deleted too.
            if (object->removed) {
                removeObjectWithID(id);
                destroyObject(object);
                onLoadingObjectComplete(LQE_POI, id, true);
                continue;
            }
            // An unchanged object stays, so its content isn't loaded again; only its idle
            // behaviours may start anew.
            if (existing->second->equals(*object)) {
                existing->second->idleBehavioursStarted = false;
                destroyObject(object);
                onLoadingObjectComplete(LQE_POI, id, true);
                continue;
            }
            // The content differs, so the old object goes and the new one is added below like any
            // other.
            removeObjectWithID(id);
        }
        if (object->removed) {
            destroyObject(object);
            onLoadingObjectComplete(LQE_POI, id, true);
            continue;
        }
        // Set before the delegate sees the object, so that its distance is already based on the
        // current position.
        object->setLocation(getCurrentPosition(), false);
        if (m_delegate)
            m_delegate->onWillAddObject(object);
        // Entered in the map before the downloads start, so a lookup by id finds the object as
        // soon as files arrive.
        m_objects[id] = object;
        m_cachingManager->downloadFilesForIdentifier(id, object->getAssetURLs(), this, true);
    }
}

// Looks for the plain and the channel-bound form of an id. With channel 42 and id "7", prefixed
// tries "extpoi-42-7" and then "7"; without it "7" comes first. Null when neither exists.
TrelvoWorldPOI* NoviroDataSource::getPOIForID(const std::string& id, bool prefixed) const
{
    if (!prefixed) {
        auto it = m_objects.find(id);
        if (it != m_objects.end())
            return it->second;
    }
    auto it = m_objects.find("extpoi-" + decimal(m_currentChannelID) + "-" + id);
    if (it != m_objects.end())
        return it->second;
    it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

TrelvoWorldPOI* NoviroDataSource::getPOIForGeometry(const IGeometry* geometry) const
{
    if (!geometry)
        return nullptr;
    for (const auto& entry : m_objects)
        if (entry.second->geometry == geometry)
            return entry.second;
    return nullptr;
}

// Tells the delegate while the object is still in the map, then erases and deletes it. Pointers to
// the object are invalid once this returns true.
bool NoviroDataSource::removeObjectWithID(const std::string& id)
{
    auto it = m_objects.find(id);
    if (it == m_objects.end())
        return false;
    TrelvoWorldPOI* object = it->second;
    if (m_delegate)
        m_delegate->onWillRemoveObject(object);
    // The delegate may have changed the map meanwhile.
    it = m_objects.find(id);
    if (it != m_objects.end() && it->second == object)
        m_objects.erase(it);
    destroyObject(object);
    return true;
}

// Rounded up so that the farthest object still lies within the result: 120.3 gives 121. Without
// objects it is 0.
unsigned int NoviroDataSource::getMaximumPoiDistance() const
{
    float largest = 0;
    for (const auto& entry : m_objects)
        largest = std::max(largest, entry.second->getCurrentDistance());
    return static_cast<unsigned int>(std::ceil(largest));
}

// Visible objects, nearest first. The data source keeps ownership, so the pointers hold only until
// the next removal.
std::vector<TrelvoWorldPOI*> NoviroDataSource::getAllPOIsForMapAndList() const
{
    std::vector<TrelvoWorldPOI*> list;
    if (m_removing)
        return list;
    for (const auto& entry : m_objects)
        if (entry.second->isVisibleOnMapList())
            list.push_back(entry.second);
    std::sort(list.begin(), list.end(), [](const TrelvoWorldPOI* a, const TrelvoWorldPOI* b) {
        return a->getCurrentDistance() < b->getCurrentDistance();
    });
    return list;
}

// ---------------------------------------------------------------- position

void NoviroDataSource::onDidUpdatePosition(const LLACoordinate& position)
{
    // All zeros is taken as no position yet and ignored, so the last good one stays.
    if (position.latitude == 0 && position.longitude == 0 && position.altitude == 0)
        return;
    // Stored even under a manual position, so clearing that one falls back to the newest device
    // position.
    m_currentPosition = position;
    if (m_positionOverride.isNull())
        onPositionChanged(position);
}

void NoviroDataSource::setPositionOverride(const LLACoordinate& position)
{
    // A null position clears the manual one and moves the objects back to the device position; if
    // none was set, nothing happens.
    if (position.isNull()) {
        if (m_positionOverride.isNull())
            return;
        m_positionOverride.setNull();
        onPositionChanged(m_currentPosition);
        return;
    }
    m_positionOverride = position;
    onPositionChanged(m_positionOverride);
}

// Updates the objects for the new position, then decides whether the device has left the area of
// the last search so far behind that the channel should be searched again.
void NoviroDataSource::onPositionChanged(const LLACoordinate& position)
{
    for (auto& entry : m_objects)
        if (entry.second->hasLLA())
            entry.second->setLocation(position, false);
    const LLACoordinate effective = getCurrentPosition();
    const double d = effective.distanceTo(m_lastSearchPosition);
    // Written as a negation so that a distance that is not a number stops here too. A manual
    // position never starts a new search.
    if (m_objects.empty() || !(d > 0) || !m_positionOverride.isNull())
        return;
    float minLat = 3.4028235e38f, maxLat = 1.1754944e-38f, minLng = 3.4028235e38f, maxLng = 1.1754944e-38f;
    float nearest = 3.4028235e38f;
    for (const auto& entry : m_objects) {
        const TrelvoWorldPOI* object = entry.second;
        if (!object->hasLLA())
            break;
        LLACoordinate l = object->getLocation();
        float lat = static_cast<float>(std::fabs(l.latitude));
        float lng = static_cast<float>(std::fabs(l.longitude));
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
        minLng = std::min(minLng, lng);
        maxLng = std::max(maxLng, lng);
        nearest = std::min(nearest, object->getCurrentDistance());
    }
    // The larger extent of the objects in degrees, turned into a distance by laying it along a
    // meridian from 0,0. Latitudes 48.1 to 48.2 with a smaller spread in longitude give 0.1
    // degrees, about 11 km.
    double span = std::max(std::fabs(maxLng - minLng), std::fabs(maxLat - minLat));
    LLACoordinate origin(0, 0, 0, 0), far(span, 0, 0, 0);
    const double r = origin.distanceTo(far);
    // Searches again only if the device moved farther than both that extent and the distance to
    // the nearest object. In the example a move of 5 km does nothing, while 12 km reloads if an
    // object is closer than 12 km.
    if (r < d && nearest < d) {
        // Moved forward before the removal, so a position update arriving during its callbacks
        // measures from here and doesn't start a second search.
        m_lastSearchPosition = effective;
        removeContent(false);
        loadPOIsFromChannelID(m_currentChannelID);
    }
}

// ---------------------------------------------------------------- progress

bool NoviroDataSource::update()
{
    bool busy = false;
    // Advances downloads first, then requests. The result stays true while either has work left,
    // so the caller knows to go on calling.
    if (m_cachingManager && m_cachingManager->update()) {
        busy = true;
        updateProgress();
    }
    if (m_client && m_client->update())
        busy = true;
    return busy;
}

// Combines finished items and downloaded data into one value for the delegate.
void NoviroDataSource::updateProgress()
{
    double expected = 0, received = 0;
    if (m_cachingManager)
        m_cachingManager->getProgress(expected, received);
    // New downloads raise the expected amount and would pull the ratio down; taking the maximum
    // keeps the bar from running backwards until a load ends and resets it.
    if (expected != 0)
        m_downloadProgress = std::max(m_downloadProgress, static_cast<float>(received / expected));
    const float p = m_itemProgress, q = m_downloadProgress;
    if (p == 0 && expected == 0)
        return;
    // Downloads weigh 70 percent and items 30: with half the items done and 300 of 1000 received,
    // 0.7 * 0.3 + 0.3 * 0.5 gives 0.36. When nothing was downloaded and items are nearly done, the
    // item value is used alone, as 0.95 would otherwise show as 0.285.
    const float v = (p > 0.9f && q == 0) ? p : 0.7f * q + 0.3f * p;
    if (m_delegate)
        m_delegate->onActivityChanged(false, true, v);
}

// Called once for each item counted in addObjects, failed ones included, or the scene would never
// become ready. It clears what was pending for the kind, then moves the count on.
void NoviroDataSource::onLoadingObjectComplete(LoadingQueueEntry kind, const std::string& key, bool success)
{
    (void)key;
    switch (kind) {
    case LQE_TRACKING_CONFIGURATION:
        m_pendingTrackingConfiguration = Path();
        break;
    case LQE_ENVIRONMENT_MAP:
        m_pendingEnvironmentMap = Path();
        break;
    case LQE_SHADER_MATERIALS:
        if (!m_shaderMaterialsCallbackID.empty() && m_delegate)
            m_delegate->triggerLoadShaderMaterialsCallback(m_shaderMaterialsCallbackID, success);
        m_pendingShaderMaterials = Path();
        // Cleared after use so that each callback is triggered once.
        m_shaderMaterialsCallbackID.clear();
        break;
    case LQE_HAND_EYE_CALIBRATION:
        if (!m_handEyeCallbackID.empty() && m_delegate)
            m_delegate->triggerSetHandEyeCalibrationFromFileCallback(m_handEyeCallbackID, success);
        m_handEyeSource.clear();
        m_handEyeCallbackID.clear();
        break;
    // A finished scene page lands here and leaves m_currentScene set, which the check further down
    // depends on.
    default:
        break;
    }

    if (m_remainingLoads > 0) {
        --m_remainingLoads;
        if (m_remainingLoads > 0) {
            // After the first of 4 items 3 remain, so the progress is (4 - 3) / 4 = 0.25. The last
            // item reports idle instead of 1.
            m_itemProgress = static_cast<float>(m_totalLoads - m_remainingLoads) / static_cast<float>(m_totalLoads);
            updateProgress();
            return;
        }
        m_totalLoads = 0;
        if (m_delegate)
            m_delegate->onActivityChanged(false, false, 0);
        m_itemProgress = 0;
        m_downloadProgress = 0;
    } else {
        if (m_delegate)
            m_delegate->onActivityChanged(false, false, 0);
        m_itemProgress = 0;
        m_downloadProgress = 0;
        // A completion with nothing left to count announces a ready scene only if there is a scene
        // page.
        if (m_currentScene.empty())
            return;
    }
    // addObjects sets this flag, so its caller decides whether the end of the batch counts as a
    // ready scene.
    if (m_announceSceneReady && m_delegate)
        m_delegate->onSceneReady();
}

}  // namespace world
}  // namespace trelvo
