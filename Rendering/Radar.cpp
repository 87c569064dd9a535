/*
 * Maintains one dot per registered geometry on a background anchored to the screen, and drives
 * their layout and rotation each frame. Setup may stop early, leaving geometry null, so methods
 * test it and fall back to false, a default value or no action. Adding or altering dots marks them
 * as changed; the program they are drawn with is applied later by refreshObjectShaders(), not by
 * add(). Textures for the dots come from a path lookup or from caller-supplied pixels, and the
 * default one is managed through the renderer.
 */
#include "Rendering/Radar.h"

#include "Rendering/BuiltInShaders.h"
#include "Rendering/EngineRenderer.h"
#include "Rendering/GeometryRadar.h"
#include "Rendering/PlaneSceneNode.h"

#include "Common/FileSystem.h"
#include "Common/ImageIO.h"
#include "Common/Logging.h"

#include "engine/video/IImage.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace trelvo {

namespace {

// Where a registered geometry lies around the device (millimetres).
Vector3d radarPosition(IGeometry* object)
{
    Geometry* g = dynamic_cast<Geometry*>(object);
    // The geographic position counts only for a positive coordinate system ID; in other cases the
    // plain translation is used.
    if (g && g->hasTranslationLLA() && g->getCoordinateSystemID() > 0)
        return g->getTranslationLLACartesianUnclamped();
    return object->getTranslation();
}

// Both flags must be set. update() uses this test in each of its passes, so a dot that is shown
// has also taken part in the scaling.
bool showsOnRadar(IGeometry* object)
{
    return object->isVisible() && object->getRadarVisibility();
}

}  // namespace

Radar::Radar(EngineRenderer* owner, float size) : renderer(owner), objectsScale(1.0f, 1.0f, 1.0f)
{
    if (!renderer) {
        logError("Radar cannot be created with NULL renderer");
        return;
    }
    geometry = renderer->createRadarNodes(size);
    if (!geometry) {
        logError("Error creating radar geometry");
        return;
    }
    // Drawn after everything else, without depth writes, in the bottom-right corner.
    geometry->setRenderOrder(2147483645, true, false);
    geometry->setRelativeToScreen(IGeometry::ANCHOR_BR, IGeometry::FLAG_MATCH_DISPLAY);
    const unsigned char red[4] = {255, 0, 0, 255};
    defaultObjectTexture = renderer->createSolidTexture("RadarOverlayObjectDefaultTexture", red);
    // Pairs with the releaseManagedTexture() call in replaceDefaultTexture() once another default
    // takes over.
    renderer->addManagedTexture(defaultObjectTexture);
}

Radar::~Radar()
{
    // Goes first, because the dots are children inside the geometry released next.
    removeAll();
    if (renderer && geometry)
        renderer->releaseGeometry(geometry);
    geometry = nullptr;
}

// Refuses null, duplicates, and any object while there is no radar geometry. The key is a bare
// pointer that update() dereferences, so objects must be removed before they are destroyed.
bool Radar::add(IGeometry* object)
{
    if (!object || !geometry || objects.count(object))
        return false;
    vela::scene::PlaneSceneNode* dot = geometry->addObjectNode(objectsSize);
    if (!dot)
        return false;
    dot->setScale(vela::core::vector3df(objectsScale.x, objectsScale.y, objectsScale.z));
    objects[object] = dot;
    if (defaultObjectTexture)
        geometry->setSceneNodeTexture(defaultObjectTexture, dot);
    // Leads refreshObjectShaders() to give the new dot its program on its next call.
    objectsChanged = true;
    return true;
}

bool Radar::remove(IGeometry* object)
{
    auto it = objects.find(object);
    // A dot that has been moved away from the overlay node is not touched, and its entry stays.
    if (it == objects.end() || !geometry || it->second->getParent() != geometry->getOverlayNode())
        return false;
    it->second->remove();
    objects.erase(it);
    objectsChanged = true;
    return true;
}

// Detaches all dots without the parent check that remove() makes.
void Radar::removeAll()
{
    for (auto& entry : objects)
        entry.second->remove();
    objects.clear();
    objectsChanged = true;
}

// Null for an unregistered object; the returned node stays owned by the radar's scene and is gone
// after remove().
vela::scene::PlaneSceneNode* Radar::getObjectNode(IGeometry* object) const
{
    auto it = objects.find(object);
    return it == objects.end() ? nullptr : it->second;
}

bool Radar::setBackgroundTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable)
{
    return geometry && geometry->setTexture(textureName, image, updateable);
}

bool Radar::setBackgroundTexture(const Path& texturePath)
{
    return geometry && geometry->setTexture(texturePath);
}

bool Radar::setBackgroundTexture(const stlcompat::String& texturePath)
{
    return setBackgroundTexture(Path::fromFSEncoding(texturePath.c_str()));
}

vela::video::ITexture* Radar::textureFromImage(const stlcompat::String& name, const ImageStruct& image)
{
    vela::video::IVideoDriver* driver = renderer ? renderer->getVideoDriver() : nullptr;
    if (!driver || !image.buffer || image.width <= 0 || image.height <= 0 || name.size() == 0)
        return nullptr;
    // The engine image stands over the caller's pixels; the texture copies them.
    vela::video::IImage* engineImage = driver->createImageFromData(
        ImageIO::toEngineFormat(image.colorFormat),
        vela::core::dimension2du(static_cast<vela::u32>(image.width), static_cast<vela::u32>(image.height)),
        image.buffer, true, false);
    if (!engineImage)
        return nullptr;
    vela::video::ITexture* texture = driver->addTexture(vela::io::fromNativePath(name.c_str(), name.size()), engineImage);
    // Returns the reference obtained on creation, also when addTexture() failed.
    engineImage->drop();
    return texture;
}

// Makes a non-null texture the default and shows it on all dots, overriding textures set for
// single objects. Without a radar geometry there are no dots, and the texture is just kept as the
// default. The result is true in every case.
bool Radar::replaceDefaultTexture(vela::video::ITexture* texture)
{
    if (texture != defaultObjectTexture) {
        vela::video::ITexture* previous = defaultObjectTexture;
        defaultObjectTexture = texture;
        // The new texture is managed before the old one is let go, so the default is covered
        // throughout.
        renderer->addManagedTexture(texture);
        // Released once no dot shows it any more.
        for (auto& entry : objects)
            if (geometry)
                geometry->setSceneNodeTexture(texture, entry.second);
        // Null if the constructor stopped before creating the default.
        if (previous)
            renderer->releaseManagedTexture(previous);
    } else {
        // Same texture as before: managing stays as it is, but dots with their own texture return
        // to the default.
        for (auto& entry : objects)
            if (geometry)
                geometry->setSceneNodeTexture(texture, entry.second);
    }
    objectsChanged = true;
    return true;
}

bool Radar::setObjectsDefaultTexture(const Path& texturePath)
{
    // A missing renderer ends in the same logged failure as a texture that was not found.
    vela::video::ITexture* texture = renderer ? renderer->lookUpTexture(texturePath.asUTF8()) : nullptr;
    if (!texture) {
        logError("Error: default texture for radar objects could not be created: %s", texturePath.asStringForLogging());
        return false;
    }
    return replaceDefaultTexture(texture);
}

bool Radar::setObjectsDefaultTexture(const stlcompat::String& texturePath)
{
    return setObjectsDefaultTexture(Path::fromFSEncoding(texturePath.c_str()));
}

// Goes by name and pixels; the unnamed last parameter is ignored.
bool Radar::setObjectsDefaultTexture(const stlcompat::String& textureName, const ImageStruct& image, bool)
{
    vela::video::ITexture* texture = textureFromImage(textureName, image);
    if (!texture) {
        logError("Error: default texture for radar objects could not be created: %s", textureName.c_str());
        return false;
    }
    return replaceDefaultTexture(texture);
}

bool Radar::setObjectTexture(IGeometry* object, const Path& texturePath)
{
    auto it = objects.find(object);
    if (it == objects.end() || !geometry)
        return false;
    // Set even if the texture then turns out to be missing; the outcome is one needless shader
    // refresh.
    objectsChanged = true;
    // The renderer needs no test, as a registered object implies that the constructor got one.
    vela::video::ITexture* texture = renderer->lookUpTexture(texturePath.asUTF8());
    if (!texture)
        return false;
    geometry->setSceneNodeTexture(texture, it->second);
    return true;
}

bool Radar::setObjectTexture(IGeometry* object, const stlcompat::String& texturePath)
{
    return setObjectTexture(object, Path::fromFSEncoding(texturePath.c_str()));
}

bool Radar::setObjectTexture(IGeometry* object, const stlcompat::String& textureName, const ImageStruct& image, bool)
{
    auto it = objects.find(object);
    if (it == objects.end() || !geometry)
        return false;
    objectsChanged = true;
    vela::video::ITexture* texture = textureFromImage(textureName, image);
    if (!texture)
        return false;
    geometry->setSceneNodeTexture(texture, it->second);
    return true;
}

void Radar::setObjectsSize(float size)
{
    // Exact comparison: any other value, however close, resizes all dots. Later dots take the
    // stored size in add().
    if (size == objectsSize)
        return;
    objectsSize = size;
    for (auto& entry : objects)
        entry.second->setSize(vela::core::dimension2d<vela::f32>(size, size));
    objectsChanged = true;
}

void Radar::setObjectsScale(float scale)
{
    setObjectsScale(Vector3d(scale, scale, scale));
}

void Radar::setObjectsScale(const Vector3d& scale)
{
    // A change below 0.000001 on all three axes is dropped. The comparison is with the shared
    // default, so repeating that default does not reset dots scaled through setObjectScale(),
    // whereas a new value overwrites them.
    if (std::fabs(scale.x - objectsScale.x) < 1e-6f && std::fabs(scale.y - objectsScale.y) < 1e-6f &&
        std::fabs(scale.z - objectsScale.z) < 1e-6f)
        return;
    objectsScale = scale;
    for (auto& entry : objects)
        entry.second->setScale(vela::core::vector3df(scale.x, scale.y, scale.z));
    objectsChanged = true;
}

Vector3d Radar::getObjectScale(IGeometry* object) const
{
    auto it = objects.find(object);
    // Negative scale on all axes signals an object without a dot.
    if (it == objects.end())
        return Vector3d(-1, -1, -1);
    const vela::core::vector3df s = it->second->getScale();
    return Vector3d(s.X, s.Y, s.Z);
}

void Radar::setObjectScale(IGeometry* object, float scale)
{
    setObjectScale(object, Vector3d(scale, scale, scale));
}

// Changes one dot and not the default that later dots receive.
void Radar::setObjectScale(IGeometry* object, const Vector3d& scale)
{
    auto it = objects.find(object);
    if (it == objects.end())
        return;
    it->second->setScale(vela::core::vector3df(scale.x, scale.y, scale.z));
    objectsChanged = true;
}

float Radar::getSize() const
{
    // The background is kept square by setSize(), so its width is the size; 0 means there is none.
    return geometry && geometry->getBackgroundNode() ? geometry->getBackgroundNode()->getSize().Width : 0.0f;
}

void Radar::setSize(float size)
{
    if (geometry && geometry->getBackgroundNode())
        geometry->getBackgroundNode()->setSize(vela::core::dimension2d<vela::f32>(size, size));
}

void Radar::setRelativeToScreen(int anchor, int flags)
{
    if (geometry)
        geometry->setRelativeToScreen(anchor, flags);
}

int Radar::getRelativeToScreen() const
{
    return geometry ? geometry->getRelativeToScreen() : 0;
}

void Radar::setTranslation(const Vector3d& translation, bool concat)
{
    if (geometry)
        geometry->setTranslation(translation, concat);
}

Vector3d Radar::getTranslation() const
{
    return geometry ? geometry->getTranslation() : Vector3d(0, 0, 0);
}

void Radar::setScale(float scale)
{
    if (geometry)
        geometry->setScale(scale, false);
}

void Radar::setScale(const Vector3d& scale)
{
    if (geometry)
        geometry->setScale(scale, false);
}

Vector3d Radar::getScale() const
{
    return geometry ? geometry->getScale() : Vector3d(0, 0, 0);
}

bool Radar::isVisible() const
{
    return geometry && geometry->isVisible();
}

void Radar::setVisible(bool visible)
{
    if (geometry)
        geometry->setVisible(visible);
}

void Radar::setTransparency(float transparency)
{
    if (geometry)
        geometry->setTransparency(transparency);
}

float Radar::getTransparency() const
{
    return geometry ? geometry->getTransparency() : 0.0f;
}

void Radar::setPickingEnabled(bool enabled)
{
    if (geometry)
        geometry->setPickingEnabled(enabled);
}

bool Radar::isPickingEnabled() const
{
    return geometry && geometry->isPickingEnabled();
}

// Hands out the flag and resets it in one step, so each change is reported once.
bool Radar::takeObjectsChanged()
{
    const bool changed = objectsChanged;
    objectsChanged = false;
    return changed;
}

void Radar::refreshObjectShaders(bool force)
{
    // The flag is taken before force is looked at, so a forced refresh also uses up the pending
    // change.
    if (!takeObjectsChanged() && !force)
        return;
    for (auto& entry : objects)
        renderer->applyBuiltInShaderToNode(entry.second, EBS_DIFFUSE_TRANSPARENT);
}

// Runs in three steps: dots, screen anchor, rotation. The first two work without sensor values.
void Radar::update(int screenRotation, const SensorValues* values)
{
    if (!geometry)
        return;
    if (!objects.empty()) {
        float maxD = 1.1754944e-38f;
        // The farthest visible object sets the scale for all, so its distance must be known before
        // any dot is placed.
        for (auto& entry : objects) {
            if (!showsOnRadar(entry.first))
                continue;
            const Vector3d p = radarPosition(entry.first);
            maxD = std::max(maxD, std::sqrt(p.x * p.x + p.y * p.y));
        }
        // Half the background width less the border: size 120 and border 8 leave 52.
        const float radius = getSize() * 0.5f - border;
        // With the farthest object 26000 mm away, 52 / 26000 is 0.002, and an object at 13000 mm
        // lands 26 from the centre. Distances up to 0.0001 give scale 0, which gathers the dots in
        // the middle.
        const float scale = maxD > 0.0001f ? radius / maxD : 0.0f;
        for (auto& entry : objects) {
            const bool shown = showsOnRadar(entry.first);
            // Set in both directions, so a dot reappears once its object is visible again.
            entry.second->setVisible(shown);
            if (!shown)
                continue;
            const Vector3d p = radarPosition(entry.first);
            // Only x changes sign: (2000, 3000) at 0.002 turns into (-4, 6).
            entry.second->setPosition(vela::core::vector3df(-p.x * scale, p.y * scale, 0.1f));
        }
    }
    geometry->updateRelativeToScreen();

    if (!values)
        return;
    float angle;
    if (values->hasAttitude()) {
        const float* m = values->attitude.m;
        Vector3d v(m[6], m[7], m[8]);
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero vector is left as it is; atan2(0, 0) then gives 0 and the angle -pi/2.
        if (length > 0)
            v = Vector3d(v.x / length, v.y / length, v.z / length);
        // atan2 lies between -pi and pi, so the angle runs from -3pi/2 to pi/2. A vector pointing
        // along positive y gives -pi.
        angle = -std::atan2(v.y, v.x) - 3.1415927f * 0.5f;
    } else if (values->hasHeading()) {
        // Used only without attitude. A heading of 10 degrees with rotation 2 becomes -80, about
        // -1.396 radians; values outside 0, 1 and 2 leave the heading unshifted.
        float heading = values->heading;
        if (screenRotation == 0)
            heading += 90.0f;
        else if (screenRotation == 1)
            heading += 180.0f;
        else if (screenRotation == 2)
            heading -= 90.0f;
        angle = heading * 0.017453292f;
    } else {
        // Keeps the rotation of the last frame that had usable data.
        return;
    }
    // Turning the geometry carries the dots along, so their positions above are computed without
    // regard to heading.
    geometry->setRotation(Rotation(0.0f, 0.0f, angle), false);
}

}  // namespace trelvo
