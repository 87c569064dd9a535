// The continuous visual search (scan mode): camera images go to the content
// service's visual search until one matches a channel.

#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/System/Timer.h"
#include "Common/Text/StringUtils.h"
#include "TrelvoSDK/ITrelvoSDKPrivate.h"
#include "World/DataSource/NoviroDataSource.h"

#include <trelvo/ITrelvoSDK.h>

#include <vector>

namespace trelvo {
namespace world {

namespace {

const char* const kDatabase = "noviro";
const int kForcedRequestFrames = 30;
const char* const kUsageArea = "ContinuousVisualSearch";

}  // namespace

// A repeated call with the same value does nothing, so enabling twice sends one request. Disabling
// cancels nothing: an answer still under way is dropped later in onVisualSearchResult.
void TrelvoWorldPOIManager::setContinuousVisualSearchEnabled(bool enabled)
{
    if (enabled == m_continuousVisualSearch)
        return;
    m_continuousVisualSearch = enabled;
    if (enabled)
        requestContinuousVisualSearch();
}

void TrelvoWorldPOIManager::onScanModeEnabled(bool enabled)
{
    // Kept apart from m_continuousVisualSearch, which can be switched off while scan mode goes on;
    // onChannelsVisualSearchDone uses this flag to decide whether to search again.
    m_scanMode = enabled;
    setContinuousVisualSearchEnabled(enabled);
}

void TrelvoWorldPOIManager::requestContinuousVisualSearch()
{
    if (m_visualSearchSuppressed)
        return;
    // Each request starts a new count of the frames that continuousVisualSearchStep may hold back.
    m_possiblePointsFrames = 0;
    // A value of -1 marks the next answer as belonging to the continuous search and not to the
    // engine.
    m_visualSearchChannel = -1;
    // The cast gives null for a missing SDK or one without the private interface, and then no
    // request is sent.
    if (ITrelvoSDKPrivate* internal = dynamic_cast<ITrelvoSDKPrivate*>(m_sdk))
        internal->requestVisualSearchWithChannel(kDatabase, true, getPOIManagerAddresses().visualSearchServer, -1);
}

void TrelvoWorldPOIManager::continuousVisualSearchStep()
{
    int n = 0;
    common::stringToInt(std::string(m_sdk->sensorCommand("getNumberOfPossiblePoints", "")), n);
    if (n != 0) {
        ++m_possiblePointsFrames;
        // While possible points are reported, the first 29 counted steps hold the search back; the
        // 30th falls through and may send a request, which sets the count to 0 again.
        if (m_possiblePointsFrames < kForcedRequestFrames) {
            m_visualSearchSuppressed = true;
            return;
        }
    }
    // Must be cleared before the request, because requestContinuousVisualSearch returns at once
    // while it is set.
    m_visualSearchSuppressed = false;
    // Waiting for the idle state keeps a new request from overlapping one in progress.
    if (m_sdk->getVisualSearchState() == EVSS_IDLE)
        requestContinuousVisualSearch();
}

void TrelvoWorldPOIManager::requestVisualSearch(const std::string& databaseName, bool fullTrackingConfiguration,
                                                int channelID, const std::string& serverURL)
{
    // A channel of 0 or more makes onVisualSearchResult hand the answer to the engine; a negative
    // one would send it down the path of the continuous search.
    m_visualSearchChannel = channelID;
    if (ITrelvoSDKPrivate* internal = dynamic_cast<ITrelvoSDKPrivate*>(m_sdk))
        internal->requestVisualSearchWithChannel(databaseName, fullTrackingConfiguration, serverURL, channelID);
}

void TrelvoWorldPOIManager::onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state)
{
    if (m_delegate)
        m_delegate->onVisualSearchStatusChanged(state);
    if (state == EVSS_SERVER_COMMUNICATION) {
        // The timer is created on first use and restarted whenever server communication begins, so
        // the time logged with a result runs from there to the idle state.
        if (!m_visualSearchTimer)
            m_visualSearchTimer = common::createTimer();
        m_visualSearchTimer->stop();
        m_visualSearchTimer->start();
    } else if (state == EVSS_IDLE && m_visualSearchTimer) {
        // Dividing by a float keeps the fraction: 1500 ms gives 1.5 s.
        m_lastVisualSearchSeconds = m_visualSearchTimer->getElapsedMilliseconds() / 1000.0f;
        m_visualSearchTimer->stop();
    }
}

void TrelvoWorldPOIManager::onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& responses,
                                                 int errorCode)
{
    if (m_visualSearchChannel >= 0) {
        // Reset before the engine is called, so that a new search started from within its callback
        // keeps its own mark.
        m_visualSearchChannel = -1;
        if (m_dorvEngine) {
            std::vector<VisualSearchResponse> copy;
            for (std::size_t i = 0; i < responses.size(); ++i)
                copy.push_back(responses[i]);
            m_dorvEngine->onVisualSearchResult(copy, errorCode);
        }
        return;
    }
    // Usage is logged before the test for a disabled search, so late answers are counted too. An
    // error is logged with its own code, an answer without one as 200, with "FAIL" if it is empty.
    if (m_forwardDelegate) {
        if (errorCode != 0)
            m_forwardDelegate->logAPIUsage(errorCode, kUsageArea, "ERROR", m_lastVisualSearchSeconds);
        else
            m_forwardDelegate->logAPIUsage(200, kUsageArea, responses.empty() ? "FAIL" : "SUCCESS",
                                           m_lastVisualSearchSeconds);
    }
    if (!m_continuousVisualSearch)
        return;
    // Nothing matched, or the search failed without responses: asking again at once keeps the loop
    // going until there is a match or the search is disabled.
    if (responses.empty()) {
        requestContinuousVisualSearch();
        return;
    }
    if (m_delegate)
        m_delegate->playAlert(TrelvoWorldAlertTypeDefault);
    std::vector<std::pair<unsigned int, std::string>> matches, trackingData;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        // The part of the name before the first "." is the channel number: "1234.ref.zip" gives
        // 1234. Names that yield 0 are skipped.
        const std::string name(responses[i].trackingConfigurationName);
        std::vector<std::string> pieces;
        common::split(name, ".", &pieces);
        if (pieces.empty())
            continue;
        const unsigned int id = common::stringToUnsigned(pieces[0]);
        if (id == 0)
            continue;
        // The first response for a channel wins. Both lists are filled together, so they hold the
        // same channels in the same order.
        bool seen = false;
        for (const auto& m : matches)
            seen = seen || m.first == id;
        if (seen)
            continue;
        matches.emplace_back(id, name);
        trackingData.emplace_back(id, std::string(responses[i].trackingConfiguration));
    }
    if (!m_dataSource)
        return;
    // Handed over before the channel is loaded or the list requested, so the data source already
    // has the tracking data by then.
    m_dataSource->setVisualSearchMatches(trackingData);
    if (matches.size() == 1) {
        m_dataSource->clearAllFilterParameters();
        // Set after the clearing, which would otherwise remove it. The filter carries the full
        // configuration name, not just the channel number.
        m_dataSource->setFilterValue("cvsmatch", matches[0].second);
        m_dataSource->loadPOIsAndChannelInformationForID(matches[0].first);
    } else {
        // Reached with several matches, and also with none that had a usable number. The search
        // rests while the channel list is fetched; clearing the flag directly lets
        // setContinuousVisualSearchEnabled(true) start it again later.
        m_continuousVisualSearch = false;
        m_dataSource->requestChannelsVisualSearch(matches);
    }
}

void TrelvoWorldPOIManager::onChannelsVisualSearchDone(const TrelvoWorldChannelVector& channels, ByteBuffer* image,
                                                       bool fromVisualSearch)
{
    if (!channels.empty()) {
        if (m_forwardDelegate)
            m_forwardDelegate->onChannelsVisualSearchDone(channels, image, fromVisualSearch);
    } else if (m_scanMode) {
        // No channel was found, so scanning resumes. This sends a request only if the flag was
        // cleared before; an enabled search is left alone.
        setContinuousVisualSearchEnabled(true);
    }
}

}  // namespace world
}  // namespace trelvo
