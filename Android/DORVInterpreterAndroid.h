#ifndef TRELVO_ANDROID_DORVINTERPRETERANDROID_H
#define TRELVO_ANDROID_DORVINTERPRETERANDROID_H

// The DORV interpreter of the Android library. The scene page lives in the
// Java application's web view: this class owns the content client, loads
// scene files and forwards frames, scene calls and media events; what needs
// the view or the device (pages, script texts, media, links, speech) has
// empty bodies here, which the binding's Java subclass overrides.

#include "World/DataSource/DORVDatasourceDelegateDefaults.h"
#include "World/DORV/IDORVEngine.h"

#include <trelvo/IDORVInterpreter.h>
#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>
#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <string>

namespace trelvo {

namespace world {
class NoviroDataSource;
class TrelvoWorldPOIManager;
}  // namespace world

class DORVInterpreterAndroid : public IDORVInterpreter,
                               public world::ITrelvoWorldPOIManagerDelegate,
                               public world::DORVDatasourceDelegateDefaults {
public:
    DORVInterpreterAndroid();
    ~DORVInterpreterAndroid() override;
    DORVInterpreterAndroid(const DORVInterpreterAndroid&) = delete;
    DORVInterpreterAndroid& operator=(const DORVInterpreterAndroid&) = delete;

    // IDORVInterpreter
    void update() override;
    // Creates nothing: only the Android form below does.
    void initialize(ITrelvoSDK*, GestureHandler* = nullptr) override {}
    bool loadDORVFile(const Path& file) override;
    void loadChannel(int) override {}
    void loadFinished() override;
    void setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale) override;
    void onDetailViewClosed() override;
    void registerCallback(IDORVInterpreterCallback* callback) override { m_callback = callback; }

    // The page's queued call texts.
    virtual bool processURL(const std::string& text);
    virtual void initialize(ITrelvoSDKAndroid* sdk, GestureHandler* gestureHandler);
    virtual IDORVInterpreterCallback* getCallback() { return m_callback; }
    virtual Path getBasePath() { return m_basePath; }
    // kind: 0 website closed, 1 video closed, 2 sound complete, 3 calendar event done.
    virtual void callMediaEvent(const std::string& identifier, int kind);
    virtual world::TrelvoWorldPOIManager* getPOIManager() { return m_poiManager; }

    // ITrelvoWorldPOIManagerDelegate
    void playVideo(const std::string&, const PathOrURL&) override {}
    void playSound(const std::string&, const PathOrURL&, const Path&) override {}
    void stopSound(const std::string&, const PathOrURL&, const Path&, bool) override {}
    void textToSpeech(const std::string&) override {}
    void openWebsite(const std::string&, const std::string&, bool = false) override {}
    void openPOIDetail(IDORVObject* object) override;
    IGeometry* loadPOIAnnotationForAnnotatedGeometriesGroup(IDORVObject*, const Path&, ITrelvoSDK*) override
    {
        return nullptr;
    }
    IGeometry* loadPOIGeometryForAnnotatedGeometriesGroup(ITrelvoSDK*) override { return nullptr; }
    void onPOIGeometryInAnnotatedGeometriesGroupChangedState(IGeometry*, IDORVObject*, EGEOMETRY_FOCUS_STATE,
                                                             EGEOMETRY_FOCUS_STATE) override
    {
    }
    void playAlert(world::TrelvoWorldAlertType) override {}
    void setMapListVisibility(bool) override {}
    void onNewCameraFrame(ImageStruct*) override {}
    void onDidUpdatePosition(LLACoordinate) override {}
    void executeJavaScript(const std::string&) override {}
    void setTorchEnabled(bool) override {}
    void shareScreenshot(ByteBuffer* image, bool saveToGalleryOnly) override;
    void onSDKReady() override;
    void createCalendarEvent(long start, long end, const std::string& title, const std::string& location,
                             const std::string& description) override;

    // IDORVDatasourceDelegate
    void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options) override;
    void onSceneReady() override;
    void triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success) override;
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID, bool success) override;

    world::NoviroDataSource* getDataSource() const { return m_dataSource; }

private:
    IDORVInterpreterCallback* m_callback;
    world::NoviroDataSource* m_dataSource;
    world::TrelvoWorldPOIManager* m_poiManager;
    Path m_basePath;
};

}  // namespace trelvo

#endif
