/*
 * Keeps a map from registered geometries to dot nodes and lays those dots out on a screen-anchored
 * background. The constructor builds the radar geometry; if that fails the pointer stays null and
 * the other methods turn into no-ops or return fallback values. Changes to the dots raise
 * objectsChanged, which refreshObjectShaders() consumes to reapply the dots' program. update()
 * runs per frame: it scales offsets to the radar's radius, refreshes the screen anchor, then turns
 * the whole overlay from the sensor values.
 */
#include "Rendering/Overlays/Radar.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Overlays/GeometryRadar.h"
#include "Rendering/Geometries/PlaneSceneNode.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cfloat>
#include <cmath>

namespace trelvo {

namespace {

// A texture named name over the image's pixels (not copied), or null.
vela::video::ITexture* textureFromImage(EngineRenderer* renderer, const stlcompat::String& name,
                                        const ImageStruct& image)
{
    vela::video::IVideoDriver* driver = renderer ? renderer->getVideoDriver() : nullptr;
    // Null pixels or a non-positive size are refused before the casts to unsigned, where -1 would
    // become a huge dimension.
    if (!driver || !image.buffer || image.width <= 0 || image.height <= 0)
        return nullptr;
    vela::video::IImage* engineImage = driver->createImageFromData(
        ImageIO::toEngineFormat(image.colorFormat),
        vela::core::dimension2du(static_cast<vela::u32>(image.width), static_cast<vela::u32>(image.height)),
        image.buffer, true, false);
    if (!engineImage)
        return nullptr;
    vela::video::ITexture* texture =
        driver->addTexture(vela::io::fromNativePath(name.c_str(), name.size()), engineImage);
    // Gives back the reference from createImageFromData(), whether or not addTexture() produced a
    // texture.
    engineImage->drop();
    return texture;
}

vela::video::ITexture* textureFromPath(EngineRenderer* renderer, const Path& path)
{
    vela::video::IVideoDriver* driver = renderer ? renderer->getVideoDriver() : nullptr;
    // An empty path yields null without asking the driver.
    return driver && !path.empty() ? driver->getTexture(common::toEngineString(path)) : nullptr;
}

}  // namespace

Radar::Radar(EngineRenderer* renderer, float size) : renderer(renderer)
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
    geometry->setRenderOrder(2147483645, true, false);
    geometry->setRelativeToScreen(IGeometry::ANCHOR_BR, IGeometry::FLAG_MATCH_DISPLAY);
    const unsigned char red[4] = {255, 0, 0, 255};
    vela::video::IVideoDriver* driver = renderer->getVideoDriver();
    // A texture already present under this name is reused, so a second radar does not create
    // another.
    defaultObjectTexture = driver ? driver->findTexture("RadarOverlayObjectDefaultTexture") : nullptr;
    if (!defaultObjectTexture)
        defaultObjectTexture = renderer->createSolidTexture("RadarOverlayObjectDefaultTexture", red);
    // Registered with the renderer only if it is not managed yet, as a reused texture may be.
    if (defaultObjectTexture && !renderer->isManagedTexture(defaultObjectTexture))
        renderer->addManagedTexture(defaultObjectTexture);
}

Radar::~Radar()
{
    // The dots hang below the radar's overlay node, so they go before the geometry is released.
    removeAll();
    if (renderer && geometry)
        renderer->releaseGeometry(geometry);
}

vela::scene::PlaneSceneNode* Radar::getObjectNode(IGeometry* g) const
{
    const auto it = objects.find(g);
    return it == objects.end() ? nullptr : it->second;
}

// Gives the geometry a dot with the current default size, scale and texture. False means no radar
// geometry, a geometry that already has a dot, or a failed node. The map stores the bare pointer
// and update() dereferences it, so a geometry has to be removed here before it is destroyed.
bool Radar::add(IGeometry* g)
{
    if (!geometry || objects.count(g))
        return false;
    vela::scene::PlaneSceneNode* dot = geometry->addObjectNode(objectsSize);
    if (!dot)
        return false;
    dot->setScale(vela::core::vector3df(objectsScale.x, objectsScale.y, objectsScale.z));
    objects[g] = dot;
    if (defaultObjectTexture)
        geometry->setSceneNodeTexture(defaultObjectTexture, dot);
    // Drawn by the unlit transparent built-in program, over the background.
    renderer->applyBuiltInShaderToNode(dot, EBS_DIFFUSE_TRANSPARENT);
    objectsChanged = true;
    return true;
}

// Fails, leaving the entry in place, if the geometry is unknown or its dot no longer sits under
// the overlay node.
bool Radar::remove(IGeometry* g)
{
    const auto it = objects.find(g);
    if (it == objects.end() || !geometry || it->second->getParent() != geometry->getOverlayNode())
        return false;
    it->second->remove();
    objects.erase(it);
    objectsChanged = true;
    return true;
}

// Unlike remove(), does not check the dots' parent.
void Radar::removeAll()
{
    for (const auto& entry : objects)
        entry.second->remove();
    objects.clear();
    objectsChanged = true;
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

// Expects a non-null texture and an existing radar geometry; both callers check this first. Every
// dot is switched over, including those given their own texture by setObjectTexture().
void Radar::useDefaultTexture(vela::video::ITexture* texture)
{
    // Setting the current default again skips the hand-over, so the texture is not released while
    // still in use.
    if (texture != defaultObjectTexture) {
        if (defaultObjectTexture)
            renderer->releaseManagedTexture(defaultObjectTexture);
        renderer->addManagedTexture(texture);
        defaultObjectTexture = texture;
    }
    for (const auto& entry : objects)
        geometry->setSceneNodeTexture(texture, entry.second);
    objectsChanged = true;
}

bool Radar::setObjectsDefaultTexture(const Path& texturePath)
{
    vela::video::ITexture* texture = textureFromPath(renderer, texturePath);
    // On failure the previous default stays in place.
    if (!texture || !geometry) {
        logError("Error: default texture for radar objects could not be created: %s",
                 texturePath.asStringForLogging());
        return false;
    }
    useDefaultTexture(texture);
    return true;
}

bool Radar::setObjectsDefaultTexture(const stlcompat::String& texturePath)
{
    return setObjectsDefaultTexture(Path::fromFSEncoding(texturePath.c_str()));
}

// The last parameter, updateable in the interface, has no effect here.
bool Radar::setObjectsDefaultTexture(const stlcompat::String& textureName, const ImageStruct& image, bool)
{
    vela::video::ITexture* texture = textureFromImage(renderer, textureName, image);
    if (!texture || !geometry) {
        logError("Error: default texture for radar objects could not be created: %s", textureName.c_str());
        return false;
    }
    useDefaultTexture(texture);
    return true;
}

bool Radar::setObjectTexture(IGeometry* g, const Path& texturePath)
{
    vela::scene::PlaneSceneNode* dot = getObjectNode(g);
    if (!dot)
        return false;
    // Raised before the lookup, so even a failed call triggers a shader refresh; that costs time
    // but changes nothing visible.
    objectsChanged = true;
    vela::video::ITexture* texture = textureFromPath(renderer, texturePath);
    if (!texture)
        return false;
    // No null test on geometry is needed: add() alone creates entries, and it requires one.
    geometry->setSceneNodeTexture(texture, dot);
    return true;
}

bool Radar::setObjectTexture(IGeometry* g, const stlcompat::String& texturePath)
{
    return setObjectTexture(g, Path::fromFSEncoding(texturePath.c_str()));
}

bool Radar::setObjectTexture(IGeometry* g, const stlcompat::String& textureName, const ImageStruct& image, bool)
{
    vela::scene::PlaneSceneNode* dot = getObjectNode(g);
    if (!dot)
        return false;
    objectsChanged = true;
    vela::video::ITexture* texture = textureFromImage(renderer, textureName, image);
    if (!texture)
        return false;
    geometry->setSceneNodeTexture(texture, dot);
    return true;
}

// Resizes the existing dots and becomes the size add() gives to later ones.
void Radar::setObjectsSize(float size)
{
    if (size == objectsSize)
        return;
    objectsSize = size;
    for (const auto& entry : objects)
        entry.second->setSize(vela::core::dimension2d<vela::f32>(size, size));
    objectsChanged = true;
}

void Radar::setObjectsScale(float scale)
{
    setObjectsScale(Vector3d(scale, scale, scale));
}

void Radar::setObjectsScale(const Vector3d& scale)
{
    // Compared with the stored default, not with each dot. With a default of 1 and one dot set to
    // 2 by setObjectScale(), a call with 1 returns here and that dot stays at 2, while a call with
    // 3 sets all dots to 3.
    if (std::fabs(scale.x - objectsScale.x) <= 1e-6f && std::fabs(scale.y - objectsScale.y) <= 1e-6f &&
        std::fabs(scale.z - objectsScale.z) <= 1e-6f)
        return;
    objectsScale = scale;
    for (const auto& entry : objects)
        entry.second->setScale(vela::core::vector3df(scale.x, scale.y, scale.z));
    objectsChanged = true;
}

Vector3d Radar::getObjectScale(IGeometry* g) const
{
    const vela::scene::PlaneSceneNode* dot = getObjectNode(g);
    // -1 on each axis tells the caller that the geometry has no dot.
    if (!dot)
        return Vector3d(-1, -1, -1);
    const vela::core::vector3df& s = dot->getScale();
    return Vector3d(s.X, s.Y, s.Z);
}

void Radar::setObjectScale(IGeometry* g, float scale)
{
    setObjectScale(g, Vector3d(scale, scale, scale));
}

// Affects this dot alone and leaves the default untouched; an unregistered geometry is ignored.
void Radar::setObjectScale(IGeometry* g, const Vector3d& scale)
{
    if (vela::scene::PlaneSceneNode* dot = getObjectNode(g))
        dot->setScale(vela::core::vector3df(scale.x, scale.y, scale.z));
}

// Reports the background's width, which stands for both sides since setSize() keeps it square. 0
// if there is no background.
float Radar::getSize() const
{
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
    return geometry ? geometry->getTranslation() : Vector3d();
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
    // Without a geometry the neutral scale 1 is reported.
    return geometry ? geometry->getScale() : Vector3d(1, 1, 1);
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

// Reading clears the flag, so a second reader would miss the change; refreshObjectShaders() is the
// reader in this class.
bool Radar::takeObjectsChanged()
{
    const bool changed = objectsChanged;
    objectsChanged = false;
    return changed;
}

void Radar::refreshObjectShaders(bool force)
{
    // takeObjectsChanged() comes first so that a forced refresh clears the flag too; swapped, the
    // short circuit would leave it set and cause a second refresh.
    if (!takeObjectsChanged() && !force)
        return;
    for (const auto& entry : objects)
        renderer->applyBuiltInShaderToNode(entry.second, EBS_DIFFUSE_TRANSPARENT);
}

// Lays out the dots even when values is null; just the rotation depends on sensors.
void Radar::update(int screenRotation, const SensorValues* values)
{
    if (!geometry)
        return;
    if (!objects.empty()) {
        // Geometries with a geographic position in a tracked coordinate system use its unclamped
        // cartesian form; the others use their plain translation.
        auto groundOffset = [](IGeometry* g) {
            const Geometry* impl = dynamic_cast<const Geometry*>(g);
            if (impl && impl->hasTranslationLLA() && g->getCoordinateSystemID() > 0)
                return impl->getTranslationLLACartesianUnclamped();
            return g->getTranslation();
        };
        // Tiny but positive start value, so with all objects at the origin the threshold below
        // picks scale 0.
        float maxD = 1.1754944e-38f;
        // First pass: finds the farthest shown object. Hidden ones are left out so they cannot
        // squeeze the visible dots together.
        for (const auto& entry : objects) {
            IGeometry* g = entry.first;
            if (!g->isVisible() || !g->getRadarVisibility())
                continue;
            const Vector3d p = groundOffset(g);
            maxD = std::max(maxD, std::sqrt(p.x * p.x + p.y * p.y));
        }
        const float radius = getSize() * 0.5f - border;
        // The farthest dot lands on the radius. Size 200 and border 8 give 92; with the farthest
        // object at 46000 the scale is 0.002, so one at 23000 sits 46 from the centre. If all
        // offsets are practically zero, scale 0 puts the dots in the centre and avoids dividing by
        // almost nothing.
        const float scale = maxD > 0.0001f ? radius / maxD : 0.0f;
        for (const auto& entry : objects) {
            IGeometry* g = entry.first;
            const bool shown = g->isVisible() && g->getRadarVisibility();
            entry.second->setVisible(shown);
            if (!shown)
                continue;
            const Vector3d p = groundOffset(g);
            // x is mirrored and y kept: an offset of (1000, 500) at scale 0.002 becomes (-2, 1).
            // Height is ignored.
            entry.second->setPosition(vela::core::vector3df(-p.x * scale, p.y * scale, 0.1f));
            // Recomputes the absolute transform from the new position right here.
            entry.second->updateAbsolutePosition();
        }
    }
    // Placed before the sensor check so the anchor follows the display even without sensor data.
    geometry->updateRelativeToScreen();
    if (!values)
        return;
    float angle;
    // Attitude wins over heading when both exist, and screenRotation plays no part in this branch.
    if (values->hasAttitude()) {
        float m[9];
        values->attitude.getRotationMatrix(m);
        const float length = std::sqrt(m[6] * m[6] + m[7] * m[7] + m[8] * m[8]);
        // A zero-length vector gives 0, 0 instead of a division by zero.
        const float vx = length > 0 ? m[6] / length : 0, vy = length > 0 ? m[7] / length : 0;
        // A direction of (0, -1) gives atan2 = -pi/2 and thus angle 0; (1, 0) gives -pi/2.
        angle = -std::atan2(vy, vx) - 3.1415927f * 0.5f;
    } else if (values->hasHeading()) {
        // Heading is in degrees and shifted by the screen rotation: 30 with rotation 0 becomes
        // 120, about 2.094 radians. Other rotation values add nothing. No wrap is needed, since
        // 530 degrees turns the overlay just like 170.
        float h = values->heading;
        if (screenRotation == 0)
            h += 90;
        else if (screenRotation == 1)
            h += 180;
        else if (screenRotation == 2)
            h -= 90;
        angle = h * 0.017453292f;
    } else {
        // Neither source available: the overlay keeps its last rotation.
        return;
    }
    geometry->setRotation(Rotation(0, 0, angle), false);
}

}  // namespace trelvo
