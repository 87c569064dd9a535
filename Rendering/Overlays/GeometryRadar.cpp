/*
 * Draws the radar as a fixed background plane with an overlay node whose children are the dots.
 * Rotation goes to the overlay alone, so all dots turn together around the background. The render
 * order set on the background is carried on to the dots, one level higher. The overlay reference
 * taken in the constructor is given back in the destructor.
 */
#include "Rendering/Overlays/GeometryRadar.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/PlaneSceneNode.h"

#include "engine/scene/manager/ISceneManager.h"

namespace trelvo {

GeometryRadar::GeometryRadar(EngineRenderer* renderer, vela::scene::PlaneSceneNode* background,
                             vela::scene::ISceneNode* overlay)
    : Geometry(renderer, background), background(background), overlay(overlay)
{
    if (overlay)
        overlay->grab();
    setCoordinateSystemID(EngineRenderer::RADAR_COS_ID);
    setPickingEnabled(false);
}

GeometryRadar::~GeometryRadar()
{
    if (overlay)
        overlay->drop();
}

void GeometryRadar::setRenderOrder(int level, bool disableDepth, bool clearDepth)
{
    Geometry::setRenderOrder(level, disableDepth, clearDepth);
    if (overlay)
        for (vela::scene::ISceneNode* dot : overlay->getChildren())
            dot->RenderOrder = level + 1;
}

void GeometryRadar::setRotation(const Rotation& value, bool concat)
{
    vela::core::quaternion q = toEngineQuaternion(value);
    // The overlay stores Euler angles in degrees, while the quaternion takes radians. With concat
    // the new rotation is combined with the present one instead of replacing it.
    if (concat && overlay)
        q = vela::core::quaternion(overlay->getRotation() * 0.017453292f) * q;
    rotation = fromEngineQuaternion(q);
    if (!overlay)
        return;
    overlay->setRotation(engineEulerDegrees(q));
    overlay->updateAbsolutePosition();
    // Brings the dots' absolute positions up to date within this call.
    for (vela::scene::ISceneNode* dot : overlay->getChildren())
        dot->updateAbsolutePosition();
}

bool GeometryRadar::ownsSceneNode(const vela::scene::ISceneNode* candidate) const
{
    return Geometry::ownsSceneNode(candidate) || (candidate && candidate == overlay);
}

void GeometryRadar::appendOwnedSceneNodes(std::vector<const vela::scene::ISceneNode*>& out) const
{
    Geometry::appendOwnedSceneNodes(out);
    if (overlay)
        out.push_back(overlay);
}

vela::scene::PlaneSceneNode* GeometryRadar::addObjectNode(float size)
{
    vela::scene::ISceneManager* scene = renderer ? renderer->getSceneManager() : nullptr;
    if (!scene || !overlay)
        return nullptr;
    vela::scene::PlaneSceneNode* dot = new vela::scene::PlaneSceneNode(
        overlay, scene, vela::core::vector3df(0, 0, 0.1f), vela::core::dimension2d<vela::f32>(size, size), false);
    // The same level that setRenderOrder gives existing dots, so a dot added later also lies above
    // the background.
    dot->RenderOrder = background ? background->RenderOrder + 1 : 1;
    dot->setMaterialFlag(vela::video::EMF_ZWRITE_ENABLE, false);
    dot->getMaterial(0).ZBuffer = 0;
    dot->setID(666);
    dot->setName("RadarOverlayObjectSceneNode");
    dot->updateAbsolutePosition();
    // The overlay, as parent, keeps the dot alive; the returned pointer carries no reference of
    // its own.
    dot->drop();
    return dot;
}

}  // namespace trelvo
