/*
 * Gives each callback of IDORVDatasourceDelegate an empty body, so a host derives from the class
 * and overrides just the notifications it acts on. There is no state and no order of calls: an
 * event that isn't overridden ends here, and the one callback with a result answers false.
 */
#ifndef TRELVO_WORLD_DATASOURCE_DORVDATASOURCEDELEGATEDEFAULTS_H
#define TRELVO_WORLD_DATASOURCE_DORVDATASOURCEDELEGATEDEFAULTS_H

// The data-source listener of an interpreter host: the POI manager applies
// what the data source loads and passes on only a few notifications, so a
// host answers everything else with nothing (and no configuration applied).

#include "World/DataSource/IDORVDatasourceDelegate.h"

namespace trelvo {
namespace world {

// A pure virtual method added to the interface needs a body here too, or the hosts derived from
// this class become abstract and no longer compile.
class DORVDatasourceDelegateDefaults : public IDORVDatasourceDelegate {
public:
    void clearLoadingQueue(LoadingQueueEntry) override {}
    // False means that nothing was applied at once.
    bool loadTrackingConfiguration(const PathOrString&) override { return false; }
    void loadCameraCalibrationFromXMLFile(const Path&, ECAMERA_TYPE) override {}
    void loadCameraCalibrationFromXMLString(const std::string&, ECAMERA_TYPE) override {}
    void loadEnvMap(const Path&) override {}
    void loadHandEyeCalibrationFromFile(const Path&) override {}
    void loadShaderMaterials(const Path&) override {}
    void onScanModeEnabled(bool) override {}
    void loadDORVWebPage(const PathOrURL&) override {}
    void onWillAddObject(IDORVObject*) override {}
    void onDidAddObject(IDORVObject*) override {}
    // NoviroDataSource deletes an object after this call, so a host that keeps pointers from the
    // add callbacks has to override this one and drop them.
    void onWillRemoveObject(IDORVObject*) override {}
    void onWillRemoveContent() override {}
    void onDidRemoveContent(bool) override {}
    void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>&) override {}
    void onSceneReady() override {}
    void onChannelDataLoaded(TrelvoWorldChannel) override {}
    void onChannelsVisualSearchDone(const TrelvoWorldChannelVector&, ByteBuffer*, bool) override {}
    void onActivityChanged(bool, bool, float) override {}
    void logAPIUsage(int, const std::string&, const std::string&, float) override {}
    void onDataSourceEvent(DataSourceEvent) override {}
    void onChannelWillChange(unsigned int) override {}
    void setUseDORVEngine(bool) override {}
    void triggerLoadShaderMaterialsCallback(const std::string&, bool) override {}
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string&, bool) override {}
    void onError(int, const stlcompat::String&) override {}
    void onWarning(int, const stlcompat::String&) override {}
};

}  // namespace world
}  // namespace trelvo

#endif
