// Applying a results document, and loading scenes from files and archives.

#include "World/DataSource/NoviroDataSource.h"

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Files/ZipArchive.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Client/TrelvoWorldRequests.h"
#include "World/Content/URLClassification.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"

#include <cstdint>
#include <vector>

namespace trelvo {
namespace world {

namespace {

// The request kind for which processResults may fall back to the "GPS" tracking configuration.
const int kPOIsSearch = 19;

}  // namespace

std::string NoviroDataSource::sceneFolderName(const Path& zipFile)
{
    std::string name = zipFile.getFileNameWithoutDirectory().asStringForLogging();
    // Digits and dots become "_" too, so "scene1.zip" and "scene2.zip" both give "scene__zip"; the
    // hash of the full path tells them apart, as it does for equal names in different folders.
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            c = '_';
    // Multiplies by 31 and adds each byte, wrapping at 32 bits, which is well defined for unsigned
    // values. The cast to signed char gives bytes above 127 the same value on platforms with
    // signed and unsigned char. A path with the text "a.zip" hashes to 91072532, which the mask
    // below cuts to 7186452, so the folder is "DORV_a_zip7186452".
    std::uint32_t h = 0;
    const std::string full = zipFile.asStringForLogging();
    for (char c : full)
        h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    h &= 0xFFFFFFu;
    return "DORV_" + name + std::to_string(h);
}

bool NoviroDataSource::isAllowedReference(const std::string& text) const
{
    return isSceneOwnReference(text, m_localSceneFolder);
}

// Applies one document in a fixed order: old pending assets are dropped, then options, tracking
// configuration, scene page and objects follow. References are checked only when the document is
// not a local one.
void NoviroDataSource::processResults(TrelvoWorldResults& results, int requestKind)
{
    const bool network = !m_localDocument;
    if (m_delegate)
        m_delegate->setUseDORVEngine(results.usesDORV);
    // Cleared first, so that the trigger further down does not report the previous document's
    // configuration as discarded.
    m_pendingTrackingConfiguration = Path();

    // Set before the options below start any download. Without a base folder the caching manager
    // keeps the base it had, for instance the one set by loadPOIsFromFile.
    const std::string base = getBaseFolder(results.callbackURL);
    if (!base.empty())
        m_cachingManager->setBasePathOrURL(PathOrURL(stlcompat::String(base)));

    m_pendingEnvironmentMap = Path();
    m_pendingShaderMaterials = Path();
    m_shaderMaterialsCallbackID.clear();
    m_handEyeSource.clear();
    m_handEyeCallbackID.clear();
    // The pending members and this list must be emptied before the option loop, because the loop
    // fills them again.
    m_cameraCalibrations.clear();

    stlcompat::Vector<DORVSceneOption> passedOn;
    for (std::size_t i = 0; i < results.sceneOptions.size(); ++i) {
        const DORVSceneOption& option = results.sceneOptions[i];
        const std::string value(option.value);
        switch (option.key) {
        case EDORVSO_CAMERA_PARAMETERS:
            loadCameraParametersOption(value);
            break;
        case EDORVSO_ENVIRONMENT_MAP:
            if (network && !isAllowedReference(value))
                logError("Ignoring environment map %s: documents may only name the scene's own files",
                         value.c_str());
            else
                triggerLoadingEnvMapfromURL(value);
            break;
        case EDORVSO_SHADER_MATERIALS:
            if (network && !isAllowedReference(value))
                logError("Ignoring shader materials %s: documents may only name the scene's own files",
                         value.c_str());
            else
                triggerLoadingShaderMaterialsfromURL(value, "");
            break;
        default:
            // Options not handled above go to the delegate in document order, and the delegate is
            // called even if none are left.
            passedOn.push_back(option);
            break;
        }
    }
    if (m_delegate)
        m_delegate->onSceneOptionsParsed(passedOn);

    // Tracking configuration: a visual-search match first.
    bool matched = false;
    const std::string cvsmatch = getFilterValueForKey("cvsmatch");
    if (!cvsmatch.empty()) {
        for (const auto& match : m_visualSearchMatches) {
            // Only the first match for this channel counts: the break below ends the search
            // whether or not the tracking data equals the filter value.
            if (static_cast<int>(match.first) != results.channelID)
                continue;
            if (common::equalsNoCase(results.trackingDataURL, cvsmatch)) {
                // The results now name the configuration in use, which goes straight to the
                // delegate without passing through the pending member.
                results.trackingDataURL = match.second;
                if (m_delegate)
                    m_delegate->loadTrackingConfiguration(PathOrString(stlcompat::String(match.second)));
                matched = true;
            }
            break;
        }
    }
    if (!matched) {
        if (!results.trackingDataURL.empty()) {
            const std::string& source = results.trackingDataURL;
            // Keywords name no file, so they are exempt from the reference check.
            const bool keyword = !tracking::trackingConfigurationFromKeyword(source).empty();
            if (network && !keyword && !isAllowedReference(source))
                logError("Ignoring tracking configuration %s: documents may only name the scene's own files",
                         source.c_str());
            else
                triggerLoadingTrackingConfigurationFromURL(source);
        } else if (!results.usesDORV && m_currentChannelID > 0 && m_delegate) {
            // The channel record may belong to another channel than the current id, so its lla
            // flag counts only when both agree. Otherwise only a request of kind kPOIsSearch gets
            // "GPS"; other kinds get no configuration here.
            if (static_cast<unsigned int>(m_currentChannel.channelID) == m_currentChannelID && m_currentChannel.lla)
                m_delegate->loadTrackingConfiguration(PathOrString("LLA"));
            else if (requestKind == kPOIsSearch)
                m_delegate->loadTrackingConfiguration(PathOrString("GPS"));
        }
    }
    // Matches serve a single document and are dropped even when none was used.
    m_visualSearchMatches.clear();

    m_currentScene = PathOrURL();
    if (!results.sceneScript.empty()) {
        const std::string& page = results.sceneScript;
        // The order of the tests decides what the page is: a web address, a refused reference, an
        // existing file, or a name relative to the base. With base "scenes/" and page "main.html"
        // the last case gives "scenes/main.html". A refused page leaves m_currentScene empty, so
        // no page is loaded at the end.
        if (common::startsWith(page, "http", true)) {
            m_currentScene = PathOrURL(stlcompat::String(page));
        } else if (network && !isAllowedReference(page)) {
            logError("Ignoring scene page %s: documents may only name the scene's own files", page.c_str());
        } else if ((!network || page[0] == '/') &&
                   common::fileExists(Path::fromUTF8(page.c_str()), false)) {
            m_currentScene = PathOrURL(Path::fromUTF8(page.c_str()));
        } else {
            m_currentScene = PathOrURL(stlcompat::String(base + page));
        }
    }

    std::vector<TrelvoWorldPOI*> objects;
    // The swap empties results.pois, so the object pointers pass to this data source and are no
    // longer listed in the results.
    objects.swap(results.pois);
    for (TrelvoWorldPOI* object : objects) {
        if (!object)
            continue;
        // Thumbnail and icon are resolved before the reference check, which therefore sees the
        // resolved text. An absent parameter is skipped, so none is created.
        if (!base.empty()) {
            for (int kind : {EPOIP_THUMBNAIL, EPOIP_ICON}) {
                if (!object->hasParameter(kind))
                    continue;
                PathOrURL resolved = resolvePathOrURL(std::string(object->getParameter(kind)),
                                                      PathOrURL(stlcompat::String(base)));
                std::string text = resolved.isURL() ? std::string(resolved.asURL())
                                                    : std::string(resolved.asPath().asStringForLogging());
                object->setParameter(kind, text);
            }
        }
        // A refused reference costs the object only that asset; the object itself stays in the
        // scene.
        if (network) {
            for (std::string* field : {&object->modelURL, &object->textureURL, &object->movieURL}) {
                if (!isAllowedReference(*field)) {
                    logError("Ignoring %s of object %s: documents may only name the scene's own files",
                             field->c_str(), object->id.c_str());
                    field->clear();
                }
            }
            for (int kind : {EPOIP_THUMBNAIL, EPOIP_ICON}) {
                std::string value(object->getParameter(kind));
                if (!isAllowedReference(value)) {
                    logError("Ignoring %s of object %s: documents may only name the scene's own files",
                             value.c_str(), object->id.c_str());
                    object->parameters.erase(TrelvoWorldPOI::getParameterKeyName(kind));
                }
            }
            for (TrelvoWorldPOICustomization& c : object->customizations)
                if (common::equalsNoCase(c.type, "sound") && !isAllowedReference(c.value))
                    c.value.clear();
            for (auto& entry : object->dorvParameters)
                if (!isAllowedReference(entry.second))
                    entry.second.clear();
        }
    }
    // The objects are added before the web page is loaded, so they are already handed over when
    // the delegate gets the page.
    addObjects(objects, true);
    if (!m_currentScene.empty() && m_delegate)
        m_delegate->loadDORVWebPage(m_currentScene);
}

// Feeds the file to the same request class that parses search responses, so a local scene takes
// the path of a finished request. The result is true only for status 200.
bool NoviroDataSource::loadPOIsFromFile(const Path& file, const Path& basePath)
{
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(file);
    if (!reader || !reader->isOpen()) {
        logError("Could not load file %s", file.asStringForLogging());
        return false;
    }
    const int64_t size = reader->getSize();
    std::string bytes;
    // An empty file skips the read, and the parser gets zero bytes. Otherwise the second resize
    // cuts the buffer to the bytes really read.
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(reader->read(&bytes[0], static_cast<uint32_t>(size)));
    }
    TrelvoWorldRequestPOIsSearch* request = new TrelvoWorldRequestPOIsSearch();
    const int status = request->handleResponse(bytes.data(), bytes.size());
    m_cachingManager->setBasePathOrURL(PathOrURL(basePath.getAbsolutePath()));
    m_localSceneFolder = basePath.getAbsolutePath();
    // The flag must be set before the results are processed and reset right after, or later
    // documents from the network would skip the reference check. The scene folder stays set.
    m_localDocument = true;
    onTrelvoWorldRequestFinished(status, request);
    m_localDocument = false;
    return status == 200;
}

bool NoviroDataSource::loadSceneArchive(const Path& zipFile, Path* extractedFolder)
{
    const std::string extension = common::toLower(zipFile.getFileExtension().asStringForLogging());
    if (extension != "zip")
        logWarning("DORV Scene ZIP file '%s' not ending with .zip", zipFile.asStringForLogging());

    const Path temp = common::getTempDirectory();
    const Path folder = temp.empty() ? Path() : temp.joinUTF8(sceneFolderName(zipFile).c_str());
    // Handed back before anything can fail, so the caller gets the folder even if extraction
    // fails; it is empty when there is no temporary directory.
    if (extractedFolder)
        *extractedFolder = folder;
    if (folder.empty()) {
        logError("Could not remove temporary directory \"%s\", possibly in use?", "");
        return false;
    }
    // The same archive path yields the same folder name, so an earlier extraction may still be
    // there. It is removed to keep old files out of the new scene; deleteFile covers a plain file
    // of that name.
    if (common::pathExists(folder) || common::isDirectory(folder)) {
        if (!common::removeDirectory(folder) && !common::deleteFile(folder)) {
            logError("Could not remove temporary directory \"%s\", possibly in use?", folder.asStringForLogging());
            return false;
        }
    }
    ZipArchive archive;
    const int e = archive.extractAll(zipFile, folder);
    // Members skipped for their names (26) do not stop the scene.
    if (e != 0 && e != 26) {
        logError("Failed to extract ZIP file \"%s\" to \"%s\" (error %d)", zipFile.asStringForLogging(),
                 folder.asStringForLogging(), e);
        return false;
    }
    return loadPOIsFromFile(folder.joinUTF8("index.xml"), folder);
}

void NoviroDataSource::onLoadingDORVComplete(bool success)
{
    // The scene is cleared at the end, so a second call for the same page returns here and is not
    // counted twice.
    if (m_currentScene.empty())
        return;
    onLoadingObjectComplete(LQE_SCENE_PAGE, "", success);
    m_currentScene = PathOrURL();
}

}  // namespace world
}  // namespace trelvo
