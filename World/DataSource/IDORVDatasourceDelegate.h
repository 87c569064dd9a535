#ifndef TRELVO_WORLD_DATASOURCE_IDORVDATASOURCEDELEGATE_H
#define TRELVO_WORLD_DATASOURCE_IDORVDATASOURCEDELEGATE_H

// The listener of the content data source: it applies what the data source
// loaded (tracking configurations, calibrations, objects, scene pages) and
// hears of progress, channels and errors. In the running system that is the
// POI manager, which passes most of it on to the interpreter.

#include "World/Content/TrelvoWorldDocuments.h"

#include <trelvo/IDORVObject.h>
#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <string>

namespace trelvo {
namespace world {

// The kind of a loading item.
enum LoadingQueueEntry {
    LQE_POI = 0,
    LQE_TRACKING_CONFIGURATION = 1,
    LQE_SCENE_PAGE = 2,
    LQE_ENVIRONMENT_MAP = 3,
    LQE_SHADER_MATERIALS = 4,
    LQE_CAMERA_CALIBRATION_FILE = 5,
    LQE_CAMERA_CALIBRATION_STRING = 6,
    LQE_POI_SHADER_MATERIAL = 7,
    LQE_HAND_EYE_CALIBRATION = 8
};

// What a finished request means for the user.
enum DataSourceEvent {
    DSE_NO_CONTENT = 0,          // 404, or a POI search without content
    DSE_SERVER_ERROR = 1,        // 500
    DSE_SERVICE_UNAVAILABLE = 2, // 503 or 408
    DSE_HOST_UNREACHABLE = 3     // 1006
};

class IDORVDatasourceDelegate {
public:
    virtual ~IDORVDatasourceDelegate() {}

    virtual void clearLoadingQueue(LoadingQueueEntry kind) = 0;
    // True when the configuration was applied at once (a text).
    virtual bool loadTrackingConfiguration(const PathOrString& configuration) = 0;
    virtual void loadCameraCalibrationFromXMLFile(const Path& file, ECAMERA_TYPE cameraType) = 0;
    virtual void loadCameraCalibrationFromXMLString(const std::string& xml, ECAMERA_TYPE cameraType) = 0;
    virtual void loadEnvMap(const Path& folder) = 0;
    virtual void loadHandEyeCalibrationFromFile(const Path& file) = 0;
    virtual void loadShaderMaterials(const Path& file) = 0;
    virtual void onScanModeEnabled(bool enabled) = 0;
    virtual void loadDORVWebPage(const PathOrURL& page) = 0;
    virtual void onWillAddObject(IDORVObject* object) = 0;
    virtual void onDidAddObject(IDORVObject* object) = 0;
    virtual void onWillRemoveObject(IDORVObject* object) = 0;
    virtual void onWillRemoveContent() = 0;
    virtual void onDidRemoveContent(bool full) = 0;
    virtual void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options) = 0;
    virtual void onSceneReady() = 0;
    virtual void onChannelDataLoaded(TrelvoWorldChannel channel) = 0;
    virtual void onChannelsVisualSearchDone(const TrelvoWorldChannelVector& channels, ByteBuffer* image,
                                            bool fromVisualSearch) = 0;
    virtual void onActivityChanged(bool requestRunning, bool loading, float progress) = 0;
    virtual void logAPIUsage(int status, const std::string& path, const std::string& info, float seconds) = 0;
    virtual void onDataSourceEvent(DataSourceEvent event) = 0;
    virtual void onChannelWillChange(unsigned int channelID) = 0;
    virtual void setUseDORVEngine(bool use) = 0;
    virtual void triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success) = 0;
    virtual void triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID, bool success) = 0;
    virtual void onError(int code, const stlcompat::String& text) = 0;
    virtual void onWarning(int code, const stlcompat::String& text) = 0;
};

}  // namespace world
}  // namespace trelvo

#endif
