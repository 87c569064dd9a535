// A scene archive's index.xml (a results document) applied by the content
// data source: objects, scene options, tracking data and the scene page.

#include "World/Client/TrelvoWorldRequests.h"
#include "World/DataSource/NoviroDataSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Applies the same bytes twice to one NoviroDataSource, each time through a new request object
// that parses them first, and then reports the loading as complete. Quiet is the delegate the
// source calls back: its methods do nothing, so a run needs no renderer, tracker or web view.
// Source and delegate live for one input only, so no scene state passes from one run to the next.
class Quiet : public trelvo::world::IDORVDatasourceDelegate {
public:
    void clearLoadingQueue(trelvo::world::LoadingQueueEntry) override {}
    // The one callback with a result; it reports success for whatever configuration the scene
    // names.
    bool loadTrackingConfiguration(const trelvo::PathOrString&) override { return true; }
    void loadCameraCalibrationFromXMLFile(const trelvo::Path&, trelvo::ECAMERA_TYPE) override {}
    void loadCameraCalibrationFromXMLString(const std::string&, trelvo::ECAMERA_TYPE) override {}
    void loadEnvMap(const trelvo::Path&) override {}
    void loadHandEyeCalibrationFromFile(const trelvo::Path&) override {}
    void loadShaderMaterials(const trelvo::Path&) override {}
    void onScanModeEnabled(bool) override {}
    void loadDORVWebPage(const trelvo::PathOrURL&) override {}
    void onWillAddObject(trelvo::IDORVObject*) override {}
    void onDidAddObject(trelvo::IDORVObject*) override {}
    void onWillRemoveObject(trelvo::IDORVObject*) override {}
    void onWillRemoveContent() override {}
    void onDidRemoveContent(bool) override {}
    void onSceneOptionsParsed(const trelvo::stlcompat::Vector<trelvo::DORVSceneOption>&) override {}
    void onSceneReady() override {}
    void onChannelDataLoaded(trelvo::world::TrelvoWorldChannel) override {}
    void onChannelsVisualSearchDone(const trelvo::world::TrelvoWorldChannelVector&, trelvo::ByteBuffer*,
                                    bool) override
    {
    }
    void onActivityChanged(bool, bool, float) override {}
    void logAPIUsage(int, const std::string&, const std::string&, float) override {}
    void onDataSourceEvent(trelvo::world::DataSourceEvent) override {}
    void onChannelWillChange(unsigned int) override {}
    void setUseDORVEngine(bool) override {}
    void triggerLoadShaderMaterialsCallback(const std::string&, bool) override {}
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string&, bool) override {}
    void onError(int, const trelvo::stlcompat::String&) override {}
    void onWarning(int, const trelvo::stlcompat::String&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared before source and therefore destroyed after it, so the delegate outlives its user.
    Quiet quiet;
    trelvo::world::NoviroDataSource source;
    source.setDelegate(&quiet);
    // As a server answer (references checked) ...
    trelvo::world::TrelvoWorldRequestPOIsSearch* request = new trelvo::world::TrelvoWorldRequestPOIsSearch();
    // The status is passed on unchecked, so a response that fails to parse also reaches the
    // source, as a failed request would.
    const int status = request->handleResponse(reinterpret_cast<const char*>(data), size);
    source.onTrelvoWorldRequestFinished(status, request);
    // ... and once more into the same scene (merging objects by id).
    trelvo::world::TrelvoWorldRequestPOIsSearch* again = new trelvo::world::TrelvoWorldRequestPOIsSearch();
    // handleResponse() runs while the arguments are evaluated, so the request is filled before the
    // source sees it. Neither request is used here after it has been handed over.
    source.onTrelvoWorldRequestFinished(again->handleResponse(reinterpret_cast<const char*>(data), size), again);
    source.onLoadingDORVComplete(true);
    // Detaches the delegate, so the source is destroyed without one to call.
    source.setDelegate(nullptr);
    return 0;
}
