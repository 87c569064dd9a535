/*
 * Hosts a DORV scene on a Qt desktop: it owns the data source and the POI manager, shows pages in
 * a web view, plays sounds, opens links and saves screenshots. initialize() has to come before
 * loading, since without a data source the load calls fail. Loading a scene sets m_basePath, which
 * later resolves relative pages and, together with the cache folder, decides which local files
 * count as the scene's own. A callback, where set, is asked before the built-in handling of
 * videos, websites and screenshots.
 */
#include "TrelvoSDK/DORVInterpreter/DORVInterpreterQt.h"

#include "Common/System/Logging.h"
#include "TrelvoSDK/DORVInterpreter/DORVHostPolicy.h"
#include "TrelvoSDK/DORVInterpreter/WebPage.h"
#include "TrelvoSDK/Sensors/SensorsComponentDummy.h"
#include "World/Cache/CachingManager.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/TrelvoWorldPOIManager.h"

#include <trelvo/ITrelvoSDK.h>

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsWebView>
#include <QPalette>
#include <QStandardPaths>
#include <QWebFrame>
#include <QWebSettings>

#include <new>

namespace trelvo {

namespace {

QString fromPath(const Path& path) { return QString::fromUtf8(path.asStringForLogging()); }

Path toPath(const QString& text) { return Path::fromUTF8(text.toUtf8().constData()); }

bool fileOpensForReading(const QString& file)
{
    QFile f(file);
    // isFile() rules out folders, and the trial open rules out files this process may not read.
    // The file is closed again when f goes out of scope.
    return QFileInfo(file).isFile() && f.open(QIODevice::ReadOnly);
}

}  // namespace

DORVInterpreterQt::DORVInterpreterQt(QGraphicsScene* scene, QGraphicsWebView* view)
    : m_dataSource(nullptr),
      m_sdk(nullptr),
      m_poiManager(nullptr),
      m_ownSensorsComponent(nullptr),
      m_webPage(nullptr),
      m_scene(scene),
      m_callback(nullptr)
{
    m_webPage = new WebPage(this, view);
    if (view) {
        view->setPage(m_webPage);
        // Transparent, so that the camera picture shows through.
        QPalette palette = view->palette();
        palette.setBrush(QPalette::Base, QBrush(Qt::transparent));
        view->setPalette(palette);
        view->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    // These are static settings that act on the whole process, not only on this view. Zero turns
    // off the page and object caches and leaves no quota for offline storage.
    QWebSettings::setMaximumPagesInCache(0);
    QWebSettings::setOfflineStorageDefaultQuota(0);
    QWebSettings::setObjectCacheCapacities(0, 0, 0);
    QWebSettings::setOfflineWebApplicationCacheQuota(0);
}

DORVInterpreterQt::~DORVInterpreterQt()
{
    // Teardown runs from the users to what they use. The players go first, because their listeners
    // capture this and reach m_poiManager; the manager was built with pointers to the sensors
    // component and the data source, so it is deleted before both.
    for (auto& entry : m_sounds)
        delete entry.second;
    m_sounds.clear();
    // Only our own fallback is taken off the SDK; a component registered by someone else stays in
    // place.
    if (m_sdk && m_ownSensorsComponent && m_sdk->getRegisteredSensorsComponent() == m_ownSensorsComponent)
        m_sdk->registerSensorsComponent(nullptr);
    // The SDK outlives this host: it must not call the deleted manager.
    if (m_poiManager)
        m_poiManager->releaseSDKCallbacks();
    delete m_poiManager;
    m_poiManager = nullptr;
    delete m_ownSensorsComponent;
    m_ownSensorsComponent = nullptr;
    delete m_dataSource;
    m_dataSource = nullptr;
    // A page without a view is ours.
    if (m_webPage && !m_webPage->parent())
        delete m_webPage;
}

// --- IDORVInterpreter

void DORVInterpreterQt::initialize(ITrelvoSDK* sdk, GestureHandler* gestureHandler)
{
    // A second call is ignored: the manager, the data source and the SDK pointer of the first call
    // stay in use.
    if (m_poiManager)
        return;
    m_sdk = sdk;
    ISensorsComponent* sensors = sdk ? sdk->getRegisteredSensorsComponent() : nullptr;
    // With no SDK, or none registered with it, a dummy stands in so that the manager still gets a
    // sensors component. It is kept in m_ownSensorsComponent because the destructor may delete
    // only this one, not one that came from the SDK.
    if (!sensors) {
        m_ownSensorsComponent = new SensorsComponentDummy();
        sensors = m_ownSensorsComponent;
    }
    m_dataSource = new world::NoviroDataSource();
    m_poiManager = new world::TrelvoWorldPOIManager(this, this, m_dataSource, sensors, gestureHandler, sdk);
}

void DORVInterpreterQt::update()
{
    if (m_poiManager)
        m_poiManager->onDrawFrame();
}

bool DORVInterpreterQt::loadDORVFile(const Path& file)
{
    if (!m_dataSource)
        return false;
    // The folder of the file becomes the scene folder: /scenes/a/main.xml gives /scenes/a. It
    // stays set even when the load then fails.
    m_basePath = toPath(QFileInfo(fromPath(file)).absoluteDir().absolutePath());
    return m_dataSource->loadPOIsFromFile(file, m_basePath);
}

void DORVInterpreterQt::loadFinished()
{
    if (m_dataSource)
        m_dataSource->onLoadingDORVComplete(true);
}

void DORVInterpreterQt::setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale)
{
    if (m_poiManager)
        m_poiManager->setRadarProperties(anchor, translation, scale);
}

void DORVInterpreterQt::onDetailViewClosed()
{
    if (m_poiManager)
        m_poiManager->onDetailViewClosed();
}

bool DORVInterpreterQt::loadDORVZip(const PathOrURL& archive, Path* folder)
{
    bool ok = false;
    if (m_dataSource) {
        if (archive.isPath())
            ok = m_dataSource->loadSceneArchive(archive.asPath(), &m_basePath);
        else
            logError("DORV scene archive %s is not a local file", archive.asStringForLogging());
    }
    // On failure the caller's folder is emptied, so that an earlier value is not taken for this
    // archive's folder.
    if (folder)
        *folder = ok ? m_basePath : Path();
    return ok;
}

bool DORVInterpreterQt::processURL(const std::string& text)
{
    return m_poiManager ? m_poiManager->processURL(text) : false;
}

// --- page

QStringList DORVInterpreterQt::ownFolders() const
{
    // Built anew on each call, because m_basePath changes with the loaded scene. Before a scene is
    // loaded only the cache folder can be in the list.
    QStringList folders;
    if (!m_basePath.empty())
        folders << fromPath(m_basePath);
    const Path cache = world::CachingManager::getCacheFolder();
    if (!cache.empty())
        folders << fromPath(cache);
    return folders;
}

bool DORVInterpreterQt::isTrustedPage(const QUrl& url) const
{
    return isTrustedScenePage(url, ownFolders(), m_remoteScene);
}

void DORVInterpreterQt::loadDORVWebPage(const PathOrURL& page)
{
    logInfo("Setting DORV path/URL %s", page.asStringForLogging());
    QUrl url;
    if (page.isPath()) {
        const QString file = fromPath(page.asPath());
        const QString inScene = fromPath(m_basePath.join(page.asPath()));
        // The path as given wins over the same path below the scene folder. When neither opens,
        // url stays empty and the frame is given an empty URL.
        if (fileOpensForReading(file))
            url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        else if (!m_basePath.empty() && fileOpensForReading(inScene))
            url = QUrl::fromLocalFile(QFileInfo(inScene).absoluteFilePath());
    } else {
        const QUrl given(QString::fromUtf8(page.asURL().c_str()));
        if (!given.scheme().isEmpty()) {
            url = given;
        } else {
            // Relative to the scene folder, with its query and fragment.
            const Path file = m_basePath.join(toPath(given.path(QUrl::FullyDecoded)));
            if (!fileOpensForReading(fromPath(file)))
                logError("DORV file %s does not exist, will fail to load", file.asStringForLogging());
            url = QUrl::fromLocalFile(QFileInfo(fromPath(file)).absoluteFilePath());
            // For page.html?id=3#top the file looked up is page.html; id=3 and top are put back
            // here, since fromLocalFile() would take ? and # as parts of the file name.
            if (given.hasQuery())
                url.setQuery(given.query(QUrl::FullyEncoded));
            if (given.hasFragment())
                url.setFragment(given.fragment(QUrl::FullyEncoded));
        }
    }
    // Set before the page loads, as isTrustedPage() measures pages against it. A local or empty
    // URL clears it, so an earlier web scene no longer lends its origin to other pages.
    m_remoteScene = (!url.isLocalFile() && !url.isEmpty()) ? url : QUrl();
    logInfo("Web view will load URL %s", url.toString().toUtf8().constData());
    m_webPage->mainFrame()->setUrl(url);
}

void DORVInterpreterQt::executeJavaScript(const std::string& script)
{
    // The size is passed along so that a zero byte does not cut the script short. The script's
    // result is dropped.
    m_webPage->mainFrame()->evaluateJavaScript(QString::fromUtf8(script.c_str(), static_cast<int>(script.size())));
}

// --- media and links

bool DORVInterpreterQt::openWithDesktop(const QUrl& url, const char* what)
{
    // Both playVideo() and openWebsite() end up here, so one check covers them. The folders are
    // fetched at call time and thus follow the current scene.
    if (!isOpenableByDesktop(url, ownFolders())) {
        logError("Not opening %s %s: only http, https, mailto, tel and sms links and the scene's own media files "
                 "are handed to the desktop",
                 what, url.toString().toUtf8().constData());
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void DORVInterpreterQt::playVideo(const std::string&, const PathOrURL& video)
{
    // A callback that returns true has taken over the video; false falls through to the desktop.
    if (m_callback && m_callback->playVideo(video))
        return;
    bool opened = false;
    if (video.isPath()) {
        const QString file = fromPath(video.asPath());
        if (QFileInfo::exists(file))
            opened = openWithDesktop(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()), "video");
    } else {
        opened = openWithDesktop(QUrl::fromEncoded(QByteArray(video.asURL().c_str())), "video");
    }
    if (!opened)
        logError("Failed to play video from %s (resource not existing?)", video.asStringForLogging());
}

void DORVInterpreterQt::openWebsite(const std::string&, const std::string& target, bool external)
{
    if (m_callback && m_callback->openWebsite(stlcompat::String(target), external))
        return;
    QUrl url = QUrl::fromEncoded(QByteArray(target.c_str()));
    // A target such as /scenes/a/info.html has no scheme and is taken as a local file, whose type
    // and folder openWithDesktop() then checks.
    if (url.scheme().isEmpty() && !target.empty() && target[0] == '/')
        url = QUrl::fromLocalFile(QString::fromUtf8(target.c_str()));
    openWithDesktop(url, "website");
}

IDORVSoundPlayer* DORVInterpreterQt::getSoundPlayer(const std::string& id) const
{
    auto it = m_sounds.find(id);
    return it == m_sounds.end() ? nullptr : it->second;
}

void DORVInterpreterQt::playSound(const std::string& soundKey, const PathOrURL&, const Path& localFile)
{
    // One player is kept per key. For a key that already has one, localFile is not opened again; a
    // different file under the same key needs a stopSound() without pauseOnly first.
    IDORVSoundPlayer* player = getSoundPlayer(soundKey);
    if (!player) {
        player = createDORVSoundPlayer();
        if (!player) {
            logError("Failed to open sound file %s", localFile.asStringForLogging());
            return;
        }
        const int error = player->open(localFile);
        if (error != 0)
            logError("QMediaPlayer failed to load sound file %s (error %d)", localFile.asStringForLogging(), error);
        m_sounds[soundKey] = player;
        player->setStateListener([this, player](IDORVSoundPlayer::State state) { onSoundState(player, state); });
    }
    player->play();
}

void DORVInterpreterQt::stopSound(const std::string& soundKey, const PathOrURL&, const Path&, bool pauseOnly)
{
    auto it = m_sounds.find(soundKey);
    if (it == m_sounds.end())
        return;
    IDORVSoundPlayer* player = it->second;
    if (!pauseOnly) {
        // The entry and the listener go before the player, so that a state change during its
        // deletion can't lead back to a dying object.
        m_sounds.erase(it);
        player->setStateListener(nullptr);
        delete player;
        return;
    }
    // With a duration of 5000, a pause at position 4990 or later counts as the end; at 4989 the
    // player stays paused where it is.
    player->pause();
    // Paused at its end: stopped, so that the next play starts from the beginning.
    if (player->position() >= player->duration() - 10)
        player->stop();
}

void DORVInterpreterQt::onSoundState(IDORVSoundPlayer* player, IDORVSoundPlayer::State state)
{
    // Pausing is not completion, so only STOPPED is passed on.
    if (state != IDORVSoundPlayer::STOPPED || !m_poiManager)
        return;
    // The listener knows the player but the manager wants the key, so the map is searched by
    // value. A player that is no longer in the map raises no event.
    for (const auto& entry : m_sounds) {
        if (entry.second == player) {
            m_poiManager->callMediaEvent(entry.first, world::EDME_SOUND_COMPLETE);
            return;
        }
    }
}

void DORVInterpreterQt::textToSpeech(const std::string&) { logError("Text-to-speech not implemented on this platform"); }

void DORVInterpreterQt::shareScreenshot(ByteBuffer* image, bool saveToGalleryOnly)
{
    if (m_callback && m_callback->shareScreenshot(image, saveToGalleryOnly))
        return;
    const QString name =
        "screenshot-" + QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-ss") + ".jpg";
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // mkpath() also succeeds when the folder already exists. A pictures folder that can't be
    // created is treated like a missing one, and the documents folder takes its place.
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        folder.clear();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        logError("Failed to save screenshot because pictures/documents folder cannot be found");
        return;
    }
    // The callback above gets the image unchecked; these conditions guard the built-in saving
    // only. A length of 0 passes and leaves an empty file.
    if (!image || !image->buffer || image->length < 0)
        return;
    const QString file = folder + "/" + name;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logError("Failed to open screenshot file");
        return;
    }
    // write() may store fewer bytes or return -1, so only the full length counts as success.
    const qint64 written = out.write(reinterpret_cast<const char*>(image->buffer), image->length);
    if (written == image->length)
        logInfo("Wrote screenshot to '%s'", file.toUtf8().constData());
    else
        logError("Failed to write screenshot file");
}

// --- pass-throughs

void DORVInterpreterQt::openPOIDetail(IDORVObject* object)
{
    if (m_callback)
        m_callback->openPOIDetail(object);
}

IGeometry* DORVInterpreterQt::loadPOIAnnotationForAnnotatedGeometriesGroup(IDORVObject*, const Path&, ITrelvoSDK*)
{
    logError("POI annotations not available on Windows/Mac");
    return nullptr;
}

IGeometry* DORVInterpreterQt::loadPOIGeometryForAnnotatedGeometriesGroup(ITrelvoSDK*)
{
    logError("POI annotations not available on Windows/Mac");
    return nullptr;
}

void DORVInterpreterQt::onPOIGeometryInAnnotatedGeometriesGroupChangedState(IGeometry*, IDORVObject*,
                                                                            EGEOMETRY_FOCUS_STATE,
                                                                            EGEOMETRY_FOCUS_STATE)
{
    logError("POI annotations not available on Windows/Mac");
}

void DORVInterpreterQt::onSDKReady()
{
    if (m_callback)
        m_callback->onSDKReady();
}

void DORVInterpreterQt::createCalendarEvent(long, long, const std::string&, const std::string&, const std::string&)
{
    logError("createCalendarEvent not available on this platform");
}

void DORVInterpreterQt::onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options)
{
    if (m_callback)
        m_callback->onSceneOptionsParsed(options);
}

void DORVInterpreterQt::onSceneReady()
{
    if (m_callback)
        m_callback->onSceneReady();
}

void DORVInterpreterQt::triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success)
{
    // Without a manager the result is dropped, so nothing is reported for this callbackID before
    // initialize().
    if (m_poiManager)
        m_poiManager->triggerLoadShaderMaterialsCallback(callbackID, success);
}

void DORVInterpreterQt::triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID, bool success)
{
    if (m_poiManager)
        m_poiManager->triggerSetHandEyeCalibrationFromFileCallback(callbackID, success);
}

IDORVInterpreter* CreateDORVInterpreterQT(QGraphicsScene* scene, QGraphicsWebView* view)
{
    // Web pages live in a widget application only.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        logError("CreateDORVInterpreterQT: no QApplication is running");
        return nullptr;
    }
    // Null also comes back when there is no memory for the object, so the caller has a single
    // failure value to test.
    DORVInterpreterQt* interpreter = new (std::nothrow) DORVInterpreterQt(scene, view);
    return interpreter;
}

}  // namespace trelvo
