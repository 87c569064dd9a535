#ifndef TRELVO_SDK_DORVINTERPRETER_DORVINTERPRETERQT_H
#define TRELVO_SDK_DORVINTERPRETER_DORVINTERPRETERQT_H

// The desktop DORV host: a Qt WebKit view joined to the SDK. It owns the
// content client, loads scene pages into the view, runs the engine's script
// texts in the page, fetches the page's queued calls on its
// "dorv://requestspending" navigations, plays sounds, opens videos and links
// with the desktop's handlers and saves screenshots. Everything runs on the
// GUI thread that owns the view.

#include "TrelvoSDK/DORVInterpreter/DORVSoundPlayer.h"
#include "World/DataSource/DORVDatasourceDelegateDefaults.h"

#include <trelvo/IDORVInterpreter.h>
#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <string>

class QGraphicsScene;
class QGraphicsWebView;
class WebPage;

namespace trelvo {

class SensorsComponentDummy;

namespace world {
class NoviroDataSource;
class TrelvoWorldPOIManager;
}  // namespace world

class DORVInterpreterQt : public world::ITrelvoWorldPOIManagerDelegate,
                          public world::DORVDatasourceDelegateDefaults,
                          public IDORVInterpreter,
                          public IDORVInterpreterWithSignedZipSupport {
public:
    DORVInterpreterQt(QGraphicsScene* scene, QGraphicsWebView* view);
    ~DORVInterpreterQt() override;
    DORVInterpreterQt(const DORVInterpreterQt&) = delete;
    DORVInterpreterQt& operator=(const DORVInterpreterQt&) = delete;

    // ITrelvoWorldPOIManagerDelegate
    void playVideo(const std::string& url, const PathOrURL& video) override;
    void playSound(const std::string& soundKey, const PathOrURL& sound, const Path& localFile) override;
    void stopSound(const std::string& soundKey, const PathOrURL& sound, const Path& localFile,
                   bool pauseOnly) override;
    void textToSpeech(const std::string& text) override;
    void openWebsite(const std::string& url, const std::string& target, bool external = false) override;
    void openPOIDetail(IDORVObject* object) override;
    IGeometry* loadPOIAnnotationForAnnotatedGeometriesGroup(IDORVObject* object, const Path& thumbnail,
                                                            ITrelvoSDK* sdk) override;
    IGeometry* loadPOIGeometryForAnnotatedGeometriesGroup(ITrelvoSDK* sdk) override;
    void onPOIGeometryInAnnotatedGeometriesGroupChangedState(IGeometry* geometry, IDORVObject* object,
                                                             EGEOMETRY_FOCUS_STATE oldState,
                                                             EGEOMETRY_FOCUS_STATE newState) override;
    void playAlert(world::TrelvoWorldAlertType) override {}
    void setMapListVisibility(bool) override {}
    void onRadarVisibilityChanged(bool) override {}
    void onNewCameraFrame(ImageStruct*) override {}
    void onDidUpdatePosition(LLACoordinate) override {}
    void executeJavaScript(const std::string& script) override;
    void setTorchEnabled(bool) override {}
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE) override {}
    void shareScreenshot(ByteBuffer* image, bool saveToGalleryOnly) override;
    void onRadarPicked() override {}
    void onSDKReady() override;
    void onRenderEvent(RenderEvent) override {}
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>&) override {}
    void createCalendarEvent(long start, long end, const std::string& title, const std::string& location,
                             const std::string& description) override;

    // IDORVDatasourceDelegate
    void loadDORVWebPage(const PathOrURL& page) override;
    void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options) override;
    void onSceneReady() override;
    void triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success) override;
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID, bool success) override;

    // IDORVInterpreter
    void update() override;
    void initialize(ITrelvoSDK* sdk, GestureHandler* gestureHandler = nullptr) override;
    bool loadDORVFile(const Path& file) override;
    void loadChannel(int) override {}
    void loadFinished() override;
    void setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale) override;
    void onDetailViewClosed() override;
    void registerCallback(IDORVInterpreterCallback* callback) override { m_callback = callback; }

    // IDORVInterpreterWithSignedZipSupport
    bool loadDORVZip(const PathOrURL& archive, Path* folder = nullptr) override;

    // The page's flushed calls.
    virtual bool processURL(const std::string& text);

    // Whether the page at url may use the bridge (scene folder, cache, or
    // the origin of the scene page loaded from the content service).
    bool isTrustedPage(const QUrl& url) const;
    WebPage* getWebPage() const { return m_webPage; }
    world::TrelvoWorldPOIManager* getPOIManager() const { return m_poiManager; }
    world::NoviroDataSource* getDataSource() const { return m_dataSource; }
    const Path& getBasePath() const { return m_basePath; }
    std::size_t getSoundCount() const { return m_sounds.size(); }
    IDORVSoundPlayer* getSoundPlayer(const std::string& id) const;

private:
    // Folders whose files are the scene's own (scene folder and cache).
    QStringList ownFolders() const;
    // Hands url to the desktop opener when it is safe; false otherwise.
    bool openWithDesktop(const QUrl& url, const char* what);
    void onSoundState(IDORVSoundPlayer* player, IDORVSoundPlayer::State state);

    world::NoviroDataSource* m_dataSource;
    ITrelvoSDK* m_sdk;
    world::TrelvoWorldPOIManager* m_poiManager;
    SensorsComponentDummy* m_ownSensorsComponent;
    Path m_basePath;
    WebPage* m_webPage;
    QGraphicsScene* m_scene;
    IDORVInterpreterCallback* m_callback;
    std::map<std::string, IDORVSoundPlayer*> m_sounds;
    // The scene page last loaded from the network (its origin may use the bridge).
    QUrl m_remoteScene;
};

}  // namespace trelvo

#endif
