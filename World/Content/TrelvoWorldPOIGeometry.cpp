// The renderer side of a content object: its assets, its geometry or light,
// and how its state reaches the geometry.

#include "World/Content/TrelvoWorldPOI.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Rendering/Geometries/Geometry.h"
#include "World/Cache/CachingManager.h"
#include "World/POI/ITrelvoWorldPOIManager.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ILight.h>
#include <trelvo/ITrelvoSDK.h>

#include <memory>

namespace trelvo {
namespace world {

namespace {

const float kPi = 3.1415927f;

// Compares the lower-cased text after the last dot with a fixed list, so "Sound.MP3" matches
// through "mp3". A value without a dot is no asset, which keeps plain texts and numbers among the
// parameters out of the URL list.
bool hasAssetExtension(const std::string& value)
{
    std::string::size_type dot = value.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = common::toLower(value.substr(dot + 1));
    static const char* const kExtensions[] = {"3g2", "3gp", "mp3", "png", "jpeg", "md2", "obj", "zip"};
    for (const char* e : kExtensions)
        if (ext == e)
            return true;
    return false;
}

bool textContains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// resolveLocalFiles builds its map from this list, so a URL left out here gets no entry in
// localFiles. The same URL may appear twice; the map then keeps one entry for it.
std::vector<std::string> TrelvoWorldPOI::getAssetURLs() const
{
    std::vector<std::string> urls;
    // Object-format content has no fixed asset fields among its parameters, so a value counts as
    // an asset by its extension. Otherwise only customizations of type "sound" contribute, and
    // their value is taken without an extension check.
    if (objectFormat) {
        for (const auto& entry : dorvParameters)
            if (hasAssetExtension(entry.second))
                urls.push_back(entry.second);
    } else {
        for (const TrelvoWorldPOICustomization& c : customizations)
            if (common::equalsNoCase(c.type, "sound"))
                urls.push_back(c.value);
    }
    // The model URL is listed only for model objects, while a texture or movie URL is listed for
    // every type.
    if (!modelURL.empty() && type == EPT_MODEL)
        urls.push_back(modelURL);
    if (!textureURL.empty())
        urls.push_back(textureURL);
    if (!movieURL.empty())
        urls.push_back(movieURL);
    std::string thumbnail(getThumbnailURL());
    if (!thumbnail.empty())
        urls.push_back(thumbnail);
    std::string icon(getParameter(EPOIP_ICON));
    if (!icon.empty())
        urls.push_back(icon);
    return urls;
}

void TrelvoWorldPOI::resolveLocalFiles(const CachingManager& manager)
{
    // Clearing first drops entries for URLs the object no longer uses. A URL that is not cached,
    // or has an empty path, simply stays absent; no error is raised here.
    localFiles.clear();
    for (const std::string& url : getAssetURLs()) {
        Path file;
        if (manager.getCachedFile(url, file) && !file.empty())
            localFiles[url] = file;
    }
}

// A geometry that came from the delegate counts as a billboard whatever its own type is. Images
// and movies are excluded even when their geometry reports type 1. The null test comes first
// because geometryFromDelegate is also set when the delegate delivered nothing.
bool TrelvoWorldPOI::isBillboard() const
{
    if (!geometry)
        return false;
    if (geometryFromDelegate)
        return true;
    return geometry->getType() == 1 && type != EPT_IMAGE && type != EPT_MOVIE;
}

// Creates the geometry or light for the object's type, or refreshes a geometry that already
// exists, so it can be called again after assets or state change. A light is instead removed and
// created anew on each call that gets past the first two checks. Returns false when a needed file,
// image or SDK object is unavailable. The delegate may be null.
bool TrelvoWorldPOI::loadGeometry(ITrelvoSDK* sdk, ITrelvoWorldPOIManagerDelegate* delegate)
{
    // An object that only reacts to target detection has nothing to draw, so it counts as loaded.
    // This comes before the SDK test and therefore succeeds with a null sdk too.
    if (!objectFormat && modelURL.empty()) {
        for (const TrelvoWorldPOICustomization& c : customizations)
            if (common::equalsNoCase(c.nodeId, "ontargetdetect"))
                return true;
    }
    if (!sdk)
        return false;
    // The pointer is reset because only the light case assigns it again; with any other type it
    // would go on pointing to a removed light.
    if (light) {
        sdk->removeLight(light);
        light = nullptr;
    }

    switch (type) {
    case EPT_MODEL: {
        Path path = getLocalFileForURL(modelURL);
        if (path.empty()) {
            logError("Error: no local model path found for URL %s", modelURL.c_str());
            return false;
        }
        if (!geometry) {
            geometry = sdk->createGeometry(path);
            if (!geometry) {
                logError("Error: loading geometry %s", path.asStringForLogging());
                return false;
            }
        }
        // An occluding model gets no texture at all. Otherwise the first source that is set wins:
        // texture URL, then embedded image data, then movie. A texture URL that is set but has no
        // local file does not fall through to the other two.
        if (!occluding) {
            if (!textureURL.empty()) {
                Path texture = getLocalFileForURL(textureURL);
                if (!texture.empty())
                    geometry->setTexture(texture);
            } else if (!imageData.empty()) {
                std::unique_ptr<graphics::Image> image(ImageIO::decodeDataURI(imageData));
                if (!image)
                    return false;
                geometry->setTexture(stlcompat::String(id), image->toImageStruct(), false);
            } else if (!movieURL.empty()) {
                Path movie = getLocalFileForURL(movieURL);
                if (!movie.empty()) {
                    // The marker is searched anywhere in the URL and is case-sensitive:
                    // "clip.alpha.3g2" plays with transparency, "clip.3g2" without.
                    bool transparent = textContains(movieURL, ".alpha.");
                    // The cast gives null when the SDK object is not the engine's own Geometry
                    // class. The fitting variant is used only when the cast succeeds and the
                    // object is not in object format.
                    Geometry* engineGeometry = dynamic_cast<Geometry*>(geometry);
                    if (objectFormat || !engineGeometry)
                        geometry->setMovieTexture(movie, transparent);
                    else
                        engineGeometry->setMovieTextureAndFit(movie, transparent);
                    if (movieStartPending)
                        geometry->startMovieTexture(false);
                }
            }
        }
        updateGeometry();
        return true;
    }
    case EPT_IMAGE: {
        // Embedded image data takes precedence over the texture URL, so no cached file is needed
        // when it is present.
        if (!imageData.empty()) {
            std::unique_ptr<graphics::Image> image(ImageIO::decodeDataURI(imageData));
            if (!image)
                return false;
            ImageStruct pixels = image->toImageStruct();
            if (!geometry)
                geometry = sdk->createGeometryFromImage(stlcompat::String(id), pixels, false, true);
            else
                geometry->setTexture(stlcompat::String(id), pixels, false);
        } else {
            Path path = getLocalFileForURL(textureURL);
            if (path.empty()) {
                logError("Error: no local model path found for image URL %s", textureURL.c_str());
                return false;
            }
            // The billboard marker in the URL only has an effect when the geometry is created; an
            // existing geometry just gets the new texture.
            bool billboard = textContains(textureURL, ".billboard.");
            if (!geometry)
                geometry = sdk->createGeometryFromImage(path, billboard, true);
            else
                geometry->setTexture(path);
        }
        updateGeometry();
        return true;
    }
    case EPT_MOVIE: {
        Path path = getLocalFileForURL(movieURL);
        if (path.empty()) {
            logError("Error: no local model path found for movie URL %s", movieURL.c_str());
            return false;
        }
        bool transparent = textContains(movieURL, ".alpha.");
        bool billboard = textContains(movieURL, ".billboard.");
        if (!geometry) {
            geometry = sdk->createGeometryFromMovie(path, transparent, billboard);
            // A movie object without a geometry has nothing to show.
            if (!geometry)
                return false;
        } else {
            geometry->setMovieTexture(path, false);
        }
        updateGeometry();
        return true;
    }
    case EPT_LIGHT: {
        light = sdk->createLight();
        if (!light)
            return false;
        light->setType(static_cast<ELIGHT_TYPE>(lightType));
        light->setCoordinateSystemID(coordinateSystemID);
        light->setAmbientColor(ambientColor);
        light->setDiffuseColor(diffuseColor);
        light->setEnabled(lightEnabled);
        // A spot light passes all three tests and gets direction, attenuation, position and
        // radius. A directional light gets only the direction, a point light only attenuation and
        // position.
        if (lightType == ELIGHT_TYPE_DIRECTIONAL || lightType == ELIGHT_TYPE_SPOT)
            light->setDirection(direction);
        if (lightType == ELIGHT_TYPE_POINT || lightType == ELIGHT_TYPE_SPOT) {
            light->setAttenuation(attenuation);
            light->setTranslation(translation, false);
        }
        if (lightType == ELIGHT_TYPE_SPOT)
            light->setRadiusRadians(lightRadius);
        return true;
    }
    default: {
        Path thumbnail = getLocalFileForURL(getThumbnailURL());
        if (geometry) {
            geometry->setTexture(thumbnail);
        } else {
            geometryFromDelegate = true;
            IGeometry* made = delegate ? delegate->loadPOIGeometryForAnnotatedGeometriesGroup(sdk) : nullptr;
            if (made) {
                // The member is assigned before the callback, because the delegate receives this
                // object and may look at its geometry.
                geometry = made;
                delegate->onPOIGeometryInAnnotatedGeometriesGroupChangedState(made, this, EGFS_UNFOCUSED,
                                                                              EGFS_UNFOCUSED);
            } else {
                logError("POI model could not be loaded, are you missing the cloud plugin assets?");
            }
        }
        if (!geometry)
            return false;
        updateGeometry();
        return true;
    }
    }
}

// Pushes the object's current state into its geometry. Each loadGeometry branch that ends with a
// geometry calls it last; without a geometry it does nothing. Lights are not touched here.
void TrelvoWorldPOI::updateGeometry()
{
    if (!geometry)
        return;
    geometry->setName(stlcompat::String(id));
    // For EPT_POI, scale, rotation, occlusion and transparency stay as the geometry's creator set
    // them. For other types a scale of (0, 0, 0) is not passed on, but (1, 0, 0) is.
    if (type != EPT_POI) {
        if (!(scale.x == 0 && scale.y == 0 && scale.z == 0))
            geometry->setScale(scale, false);
        geometry->setRotation(rotation, false);
        geometry->setOcclusionMode(occluding);
        if (geometry->getTransparency() != transparency)
            geometry->setTransparency(transparency);
    }
    if (renderOrder != 0)
        geometry->setRenderOrder(renderOrder, false, false);
    if (renderOptions.isObject()) {
        // Member names are option numbers written as text; names that are not integers are
        // skipped. Booleans become 1 or 0 and values that are neither boolean nor numeric become
        // 0, so {"3": true} sets option 3 to 1.
        for (const std::string& name : renderOptions.getMemberNames()) {
            int option = 0;
            if (!common::stringToInt(name, option))
                continue;
            const Json::Value& value = renderOptions[name];
            int v = value.isBool() ? (value.asBool() ? 1 : 0) : (value.isNumeric() ? value.asInt() : 0);
            geometry->setRenderOption(static_cast<ERENDER_OPTION>(option), v);
        }
    }
    std::string shader(getParameter(EPOIP_SHADERMATERIAL));
    if (!shader.empty())
        geometry->setShaderMaterial(stlcompat::String(shader));
    geometry->setBillboardModeEnabled(billboardModeEnabled);
    geometry->setDynamicLightingEnabled(dynamicLightingEnabled);
    geometry->setPickingEnabled(pickingEnabled);

    // Three placements exclude each other: a positive anchor with the translation as offset, a
    // position computed from screenPosition, or a place in the world.
    if (screenAnchor > 0) {
        geometry->setRelativeToScreen(screenAnchor, screenAnchorFlags);
        geometry->setTranslation(translation, false);
    } else if (screenRelative || screenAnchor != 0) {
        geometry->setCoordinateSystemID(0);
        float x = screenPosition.x, y = screenPosition.y;
        // The screen's y drives the first component and x the second. The centre (0.5, 0.5) gives
        // (0, 0, -100), and x = 1, y = 0 gives (47, 28, -100).
        geometry->setTranslation(Vector3d((2 * y - 1) * -47, (2 * x - 1) * 28, -100), false);
        // This replaces the rotation set further up, so it has to come after it.
        if (geometry->getType() == 1)
            geometry->setRotation(Rotation(-kPi / 2, 0, 0), false);
    } else {
        // The translation is sent even when a geographic location is set. A negative coordinate
        // system ID leaves the geometry's own one unchanged.
        if (hasLLA())
            geometry->setTranslationLLA(location);
        geometry->setTranslation(translation, false);
        if (coordinateSystemID >= 0)
            geometry->setCoordinateSystemID(coordinateSystemID);
    }
    geometry->setVisible(isVisible());
}

void TrelvoWorldPOI::setScreenRotation(int screenRotation)
{
    // Lets through just the objects that updateGeometry places from screenPosition; anchored and
    // world objects keep their placement.
    if (screenAnchor > 0 || !(screenRelative || screenAnchor < 0) || !geometry)
        return;
    float x = screenPosition.x, y = screenPosition.y;
    float z = geometry->getTranslation().z;
    // The object's own rotation is put back before the turn for the new orientation, so every call
    // starts from the same state. Orientation 3 adds no turn, and a value outside 0 to 3 changes
    // nothing beyond this line.
    geometry->setRotation(rotation, false);
    if (screenRotation == 1 || screenRotation == 3) {
        // Orientations 1 and 3 mirror each other: x = 1, y = 0.5 gives a = 28 and b = 0, so (28,
        // 0, z) for 3 and (-28, 0, z) for 1. The depth z is kept from the geometry.
        float a = (2 * x - 1) * 28, b = (2 * y - 1) * 50;
        if (screenRotation == 3) {
            geometry->setTranslation(Vector3d(a, b, z), false);
            return;
        }
        geometry->setTranslation(Vector3d(-a, -b, z), false);
        geometry->setRotation(Rotation(0, 0, -kPi), true);
    } else if (screenRotation == 0 || screenRotation == 2) {
        // Here y feeds the first component: x = 0.5, y = 0 gives c = 50 and d = 0, so (50, 0, z)
        // for orientation 0 and (-50, 0, z) for 2.
        float c = (2 * y - 1) * -50, d = (2 * x - 1) * 28;
        if (screenRotation == 0) {
            geometry->setTranslation(Vector3d(c, d, z), false);
            geometry->setRotation(Rotation(0, 0, kPi / 2), true);
        } else {
            geometry->setTranslation(Vector3d(-c, -d, z), false);
            geometry->setRotation(Rotation(0, 0, -kPi / 2), true);
        }
    }
}

}  // namespace world
}  // namespace trelvo
