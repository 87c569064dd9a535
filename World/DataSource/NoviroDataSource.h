#ifndef TRELVO_WORLD_DATASOURCE_NOVIRODATASOURCE_H
#define TRELVO_WORLD_DATASOURCE_NOVIRODATASOURCE_H

// The client-side model of one content channel: the channel record, the
// scene objects by id, the filter parameters of searches and events, the
// device position (with an optional override) and the bookkeeping of what
// is still loading. Everything runs on the thread that calls update.

#include "World/Cache/CachingManager.h"
#include "World/Client/ITrelvoWorldClient.h"
#include "World/Content/TrelvoWorldDocuments.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DataSource/IDORVDatasourceDelegate.h"

#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/TrelvoTypes.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {
namespace world {

class TrelvoWorldClientCURL;
class TrelvoWorldRequest;

// One finished channel search.
struct DatasourceChannelSearchResult {
    int status = 0;
    int searchType = 0;
    int page = 0;
    int totalResults = 0;
    TrelvoWorldChannelVector channels;
};

class NoviroDataSource : public ITrelvoWorldClientDelegate, public ICachingManagerDelegate {
public:
    // One pending camera calibration.
    struct LoadCameraCalibration {
        std::string source;  // file, URL or XML text
        bool isXMLString = false;
        ECAMERA_TYPE cameraType = ECT_ALL;
        std::string key;
    };

    NoviroDataSource();
    // With a libcurl client of its own (user agent, device id, language).
    NoviroDataSource(const std::string& userAgent, const std::string& udid, const std::string& language);
    ~NoviroDataSource() override;
    NoviroDataSource(const NoviroDataSource&) = delete;
    NoviroDataSource& operator=(const NoviroDataSource&) = delete;

    void initMembers();
    // A null delegate removes all content.
    void setDelegate(IDORVDatasourceDelegate* delegate);
    IDORVDatasourceDelegate* getDelegate() const { return m_delegate; }
    CachingManager* getCachingManager() const { return m_cachingManager; }
    unsigned int getCurrentChannelID() const { return m_currentChannelID; }
    const TrelvoWorldChannel& getCurrentChannel() const { return m_currentChannel; }
    // Takes a client (owned from now on; this data source becomes its delegate).
    void setClient(TrelvoWorldClientCURL* client);
    TrelvoWorldClientCURL* getNoviroClient() const { return m_client; }
    void setAuthentication(const std::string& identity, const std::string& secret);

    // Requests.
    void sendTrelvoWorldRequestInternal(TrelvoWorldRequest* request);
    bool loadPOIsFromChannelID(unsigned int channelID);
    bool loadPOIsAndChannelInformationForID(unsigned int channelID);
    void loadChannelInformationFromID(unsigned int channelID);
    // Takes the JPEG buffer.
    void loadPOIsFromImage(unsigned int channelID, ByteBuffer* jpeg);
    bool sendPOIEvent(TrelvoWorldPOI* object, int eventType);
    void requestChannelsVisualSearch(const std::vector<std::pair<unsigned int, std::string>>& matches);
    void setVisualSearchMatches(const std::vector<std::pair<unsigned int, std::string>>& matches);
    const std::vector<std::pair<unsigned int, std::string>>& getVisualSearchMatches() const
    {
        return m_visualSearchMatches;
    }
    void cancelAllRequests();
    bool performChannelSearch(int listType, int page, int limit, const std::string& text);
    // Moves the oldest finished channel search into out; true while more is pending.
    bool updateChannelSearches(DatasourceChannelSearchResult& out);

    // Filters.
    void setFilterValue(const std::string& key, const std::string& value);
    std::string getFilterValueForKey(const std::string& key) const;
    void clearAllFilterParameters() { m_filterParameters.clear(); }
    const std::map<std::string, std::string>& getFilterParameters() const { return m_filterParameters; }

    void setChannel(const TrelvoWorldChannel& channel);
    void setScanModeEnabled(bool enabled);
    bool isScanModeEnabled() const { return m_scanMode; }

    // Objects (owned by the data source).
    void addObjects(std::vector<TrelvoWorldPOI*>& objects, bool announceSceneReady);
    TrelvoWorldPOI* getPOIForID(const std::string& id, bool prefixed = false) const;
    TrelvoWorldPOI* getPOIForGeometry(const IGeometry* geometry) const;
    bool removeObjectWithID(const std::string& id);
    void removeContent(bool full = true);
    const std::map<std::string, TrelvoWorldPOI*>& getObjects() const { return m_objects; }
    std::size_t getAllPOIsCount() const { return m_objects.size(); }
    unsigned int getMaximumPoiDistance() const;
    std::vector<TrelvoWorldPOI*> getAllPOIsForMapAndList() const;

    // Position.
    void onDidUpdatePosition(const LLACoordinate& position);
    void setPositionOverride(const LLACoordinate& position);
    // The override when set, else the current position.
    LLACoordinate getCurrentPosition() const;

    // Loading.
    bool update();
    void onLoadingObjectComplete(LoadingQueueEntry kind, const std::string& key, bool success);
    int getRemainingLoads() const { return m_remainingLoads; }
    int getTotalLoads() const { return m_totalLoads; }

    // Scene assets.
    void triggerLoadingTrackingConfigurationFromURL(const std::string& source);
    void triggerLoadingCameraCalibration(const std::string& source, bool isXMLString, ECAMERA_TYPE cameraType);
    void triggerLoadingEnvMapfromURL(const std::string& source);
    void triggerLoadingShaderMaterialsfromURL(const std::string& source, const std::string& callbackID);
    void triggerSetHandEyeCalibrationFromFileURL(const std::string& source, const std::string& callbackID);
    // The camera-parameters scene option.
    void loadCameraParametersOption(const std::string& value);
    const std::vector<LoadCameraCalibration>& getCameraCalibrations() const { return m_cameraCalibrations; }
    const Path& getPendingTrackingConfiguration() const { return m_pendingTrackingConfiguration; }
    const PathOrURL& getCurrentScene() const { return m_currentScene; }
    // The folder of the local scene last loaded (empty when none).
    const Path& getLocalSceneFolder() const { return m_localSceneFolder; }

    // Scenes.
    bool loadPOIsFromFile(const Path& file, const Path& basePath);
    // Extracts the archive into its scene folder (given back in extractedFolder)
    // and loads its index.xml.
    bool loadSceneArchive(const Path& zipFile, Path* extractedFolder = nullptr);
    void onLoadingDORVComplete(bool success);
    // "DORV_" + the archive's file name (letters kept, others "_") + its hash.
    static std::string sceneFolderName(const Path& zipFile);

    // ITrelvoWorldClientDelegate
    void onTrelvoWorldRequestFinished(int status, TrelvoWorldRequest* request) override;
    // ICachingManagerDelegate
    void onFilesDownloaded(const std::string& identifier, bool success, int code) override;

private:
    void reportRequest(int status, TrelvoWorldRequest* request);
    void processResults(TrelvoWorldResults& results, int requestKind);
    void onPositionChanged(const LLACoordinate& position);
    void updateProgress();
    void destroyObject(TrelvoWorldPOI* object);
    // Whether a network document may name this reference (inside the scene
    // folder or cache, no absolute path, no ".." step).
    bool isAllowedReference(const std::string& text) const;

    LLACoordinate m_currentPosition;
    LLACoordinate m_positionOverride;
    std::map<std::string, TrelvoWorldPOI*> m_objects;
    TrelvoWorldChannel m_currentChannel;
    unsigned int m_currentChannelID;
    Path m_pendingTrackingConfiguration;
    PathOrURL m_currentScene;
    Path m_pendingEnvironmentMap;
    std::vector<LoadCameraCalibration> m_cameraCalibrations;
    Path m_pendingShaderMaterials;
    std::string m_shaderMaterialsCallbackID;
    std::string m_handEyeSource;
    std::string m_handEyeCallbackID;
    std::map<std::string, std::string> m_filterParameters;
    IDORVDatasourceDelegate* m_delegate;
    int m_requestsInFlight;
    int m_remainingLoads;
    int m_totalLoads;
    bool m_removing;
    unsigned int m_savedChannelID;
    bool m_scanMode;
    bool m_announceSceneReady;
    std::vector<std::pair<unsigned int, std::string>> m_visualSearchMatches;
    float m_itemProgress;
    float m_downloadProgress;
    TrelvoWorldClientCURL* m_client;
    CachingManager* m_cachingManager;
    std::deque<DatasourceChannelSearchResult> m_channelSearchResults;
    LLACoordinate m_lastSearchPosition;
    // Set while a local results file is applied (documents from the network
    // have their references checked).
    bool m_localDocument;
    // The scene folder the current local scene came from (empty when none).
    Path m_localSceneFolder;
};

}  // namespace world
}  // namespace trelvo

#endif
