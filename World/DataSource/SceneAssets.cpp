// A scene's tracking configuration, camera calibrations, environment map,
// shader materials and hand-eye calibration: recorded as pending, fetched by
// the caching manager and handed to the delegate once local.

#include "World/DataSource/NoviroDataSource.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
#include "World/DORV/DORVValueTexts.h"

#include <cstdlib>

namespace trelvo {
namespace world {

namespace {

// A download that ends with this code still completes its loading entry in onFilesDownloaded, but
// the delegate gets no error for it.
const int kCancelled = 42;

// The text also serves as the download identifier, so a trigger and onFilesDownloaded must both
// build it here, or a finished download would not match its pending member.
std::string pathText(const Path& path) { return path.empty() ? std::string() : path.asStringForLogging(); }

}  // namespace

// Keeps at most one tracking configuration pending: a new request displaces the old one, and a
// keyword skips the download altogether.
void NoviroDataSource::triggerLoadingTrackingConfigurationFromURL(const std::string& source)
{
    if (!m_pendingTrackingConfiguration.empty()) {
        const std::string pending = pathText(m_pendingTrackingConfiguration);
        logWarning("Requesting new tracking configuration '%s' while already loading '%s' that will be discarded",
                   source.c_str(), pending.c_str());
        // The old entry is completed as failed before the member is overwritten, because
        // afterwards its key is no longer held here.
        onLoadingObjectComplete(LQE_TRACKING_CONFIGURATION, pending, false);
        if (m_delegate)
            m_delegate->clearLoadingQueue(LQE_TRACKING_CONFIGURATION);
    }
    m_pendingTrackingConfiguration = Path::fromUTF8(source.c_str());
    // A keyword needs no file, so nothing may stay pending for it, and the delegate receives the
    // text itself instead of a local path.
    if (!tracking::trackingConfigurationFromKeyword(source).empty()) {
        m_pendingTrackingConfiguration = Path();
        if (m_delegate)
            m_delegate->loadTrackingConfiguration(PathOrString(stlcompat::String(source)));
        return;
    }
    const std::string key = pathText(m_pendingTrackingConfiguration);
    m_cachingManager->downloadFilesForIdentifier(key, {source}, this, true);
}

void NoviroDataSource::triggerLoadingCameraCalibration(const std::string& source, bool isXMLString,
                                                       ECAMERA_TYPE cameraType)
{
    const int r = std::rand();
    // The random part lets one source be requested several times under different keys. Halving r
    // leaves room to add the type without leaving the range of int. For "cam.xml", a camera type
    // of value 1 and r = 10, the key is "cam.xml?:!6".
    const std::string key = source + "?:!" + std::to_string(static_cast<int>(cameraType) + r / 2);
    LoadCameraCalibration entry;
    entry.source = source;
    entry.isXMLString = isXMLString;
    entry.cameraType = cameraType;
    entry.key = key;
    // The entry must be in the list before either call below, because onFilesDownloaded finds the
    // source and camera type through the key.
    m_cameraCalibrations.push_back(entry);
    // XML text needs no fetching, so the completion runs at once, inside this call. The code 200
    // has no effect, as it is read only on failure.
    if (isXMLString)
        onFilesDownloaded(key, true, 200);
    else
        m_cachingManager->downloadFilesForIdentifier(key, {source}, this, true);
}

void NoviroDataSource::triggerLoadingEnvMapfromURL(const std::string& source)
{
    m_pendingEnvironmentMap = Path::fromUTF8(source.c_str());
    const std::string key = pathText(m_pendingEnvironmentMap);
    // The key is both the identifier and the file to fetch, so the later getCachedFile(key) asks
    // for the same text that was requested.
    m_cachingManager->downloadFilesForIdentifier(key, {key}, this, true);
}

void NoviroDataSource::triggerLoadingShaderMaterialsfromURL(const std::string& source, const std::string& callbackID)
{
    m_pendingShaderMaterials = Path::fromUTF8(source.c_str());
    m_shaderMaterialsCallbackID = callbackID;
    const std::string key = pathText(m_pendingShaderMaterials);
    m_cachingManager->downloadFilesForIdentifier(key, {key}, this, true);
}

void NoviroDataSource::triggerSetHandEyeCalibrationFromFileURL(const std::string& source,
                                                               const std::string& callbackID)
{
    // Here the raw source is the key, without a detour through Path, and onFilesDownloaded
    // compares it the same way.
    m_handEyeSource = source;
    m_handEyeCallbackID = callbackID;
    m_cachingManager->downloadFilesForIdentifier(source, {source}, this, true);
}

void NoviroDataSource::loadCameraParametersOption(const std::string& value)
{
    ECAMERA_TYPE cameraType = ECT_ALL;
    std::string source = value;
    const std::string::size_type comma = value.find(',');
    // Only the first comma splits: if "x" is a known type, "x,a,b" gives the source "a,b". If the
    // type cannot be parsed, the whole value remains the source and the type stays ECT_ALL.
    if (comma != std::string::npos) {
        ECAMERA_TYPE parsed = ECT_ALL;
        if (dorv::parseCameraType(value.substr(0, comma), parsed)) {
            cameraType = parsed;
            source = value.substr(comma + 1);
        } else {
            logError("Failed to parse camera type in scene option (line was %s)", value.c_str());
        }
    }
    // Trimmed before the prefix tests, since white space after the comma would hide the start of
    // XML text.
    common::trimCharacters(source, " \t\r\n\v");
    const bool isXML = common::startsWith(source, "<?xml") || common::startsWith(source, "<camera", true);
    if (!isXML && !m_localDocument && !isAllowedReference(source)) {
        logError("Ignoring camera calibration %s: documents may only name the scene's own files", source.c_str());
        return;
    }
    triggerLoadingCameraCalibration(source, isXML, cameraType);
}

void NoviroDataSource::onFilesDownloaded(const std::string& key, bool success, int code)
{
    int kind = LQE_POI;
    std::vector<LoadCameraCalibration>::iterator calibration = m_cameraCalibrations.end();
    // The key alone tells what was loaded, and the first match wins. The empty checks stop an
    // unset member from matching an empty key. A key that fits nothing is taken as an object id,
    // because kind starts as LQE_POI.
    if (!m_pendingTrackingConfiguration.empty() && pathText(m_pendingTrackingConfiguration) == key) {
        kind = LQE_TRACKING_CONFIGURATION;
    } else if (!m_pendingEnvironmentMap.empty() && pathText(m_pendingEnvironmentMap) == key) {
        kind = LQE_ENVIRONMENT_MAP;
    } else if (!m_pendingShaderMaterials.empty() && pathText(m_pendingShaderMaterials) == key) {
        kind = LQE_SHADER_MATERIALS;
    } else if (!m_handEyeSource.empty() && m_handEyeSource == key) {
        kind = LQE_HAND_EYE_CALIBRATION;
    } else {
        for (auto it = m_cameraCalibrations.begin(); it != m_cameraCalibrations.end(); ++it) {
            if (it->key == key) {
                // The iterator points to an entry only for the two calibration kinds, so no other
                // case of the switch may dereference it.
                calibration = it;
                kind = it->isXMLString ? LQE_CAMERA_CALIBRATION_STRING : LQE_CAMERA_CALIBRATION_FILE;
                break;
            }
        }
    }
    const LoadingQueueEntry entry = static_cast<LoadingQueueEntry>(kind);

    if (!success) {
        onLoadingObjectComplete(entry, key, false);
        if (code != kCancelled && m_delegate)
            m_delegate->onError(257, stlcompat::String(("Downloading asset failed (" + std::to_string(code) +
                                                        ") for DORV object: " + key)
                                                           .c_str()));
        return;
    }

    // Reports the error first and then closes the loading entry. The paths that hand an asset to
    // the delegate do not complete the entry in this method; only the failing ones do.
    auto fail = [&](const std::string& text) {
        if (m_delegate)
            m_delegate->onError(257, stlcompat::String(text.c_str()));
        onLoadingObjectComplete(entry, key, false);
    };
    Path local;
    switch (kind) {
    case LQE_TRACKING_CONFIGURATION:
        if (m_cachingManager->getCachedFile(key, local) && !local.empty()) {
            if (m_delegate)
                m_delegate->loadTrackingConfiguration(PathOrString(local));
        } else {
            fail("Cannot load tracking configuration, as the file could not be found:" + key);
        }
        break;
    case LQE_ENVIRONMENT_MAP:
        if (m_cachingManager->getCachedFile(key, local) && !local.empty()) {
            if (m_delegate)
                m_delegate->loadEnvMap(local);
        } else {
            fail("Cannot load env-map, as the file could not be found: " + key);
        }
        break;
    case LQE_SHADER_MATERIALS:
        if (m_cachingManager->getCachedFile(key, local) && !local.empty()) {
            if (m_delegate)
                m_delegate->loadShaderMaterials(local);
        } else {
            fail("Cannot load shader materials, as the file could not be found: " + key);
        }
        break;
    case LQE_CAMERA_CALIBRATION_FILE: {
        // Copied because erase invalidates the iterator, while the source and type are still
        // needed. Erasing before the delegate call also means that a calibration requested from
        // within that call cannot disturb this one.
        const LoadCameraCalibration c = *calibration;
        m_cameraCalibrations.erase(calibration);
        // Looked up by source, not by key: the key carries the random suffix, which is no part of
        // the file's name.
        if (m_cachingManager->getCachedFile(c.source, local) && !local.empty()) {
            if (m_delegate)
                m_delegate->loadCameraCalibrationFromXMLFile(local, c.cameraType);
        } else {
            fail("Cannot load camera calibration, file could not be found: " + key);
        }
        break;
    }
    case LQE_CAMERA_CALIBRATION_STRING: {
        const LoadCameraCalibration c = *calibration;
        m_cameraCalibrations.erase(calibration);
        if (m_delegate)
            m_delegate->loadCameraCalibrationFromXMLString(c.source, c.cameraType);
        break;
    }
    case LQE_HAND_EYE_CALIBRATION:
        if (m_cachingManager->getCachedFile(key, local) && !local.empty()) {
            if (m_delegate)
                m_delegate->loadHandEyeCalibrationFromFile(local);
        } else {
            fail("Cannot load hand-eye calibration, as the file could not be found: " + key);
        }
        break;
    default: {
        TrelvoWorldPOI* object = nullptr;
        auto it = m_objects.find(key);
        if (it != m_objects.end())
            object = it->second;
        if (!object) {
            logError("Downloading assets complete, but corresponding POI was not found (%s)", key.c_str());
            // The object may be gone by the time its files arrive; its entry is then closed as
            // failed, since no delegate call follows.
            onLoadingObjectComplete(LQE_POI, key, false);
            break;
        }
        object->resolveLocalFiles(*m_cachingManager);
        if (m_delegate)
            m_delegate->onDidAddObject(object);
        break;
    }
    }
}

}  // namespace world
}  // namespace trelvo
