/*
 * Draws a radar as a background plane plus an overlay node whose child planes are the dots. A
 * heading change turns only the overlay and the dots follow as its children, while a render order
 * change goes to the base geometry first and then to the dots. Both node pointers are plain
 * pointers that this class neither grabs nor drops, and a null overlay is tolerated throughout.
 */
#include "Rendering/GeometryRadar.h"

#include "Rendering/EngineRenderer.h"
#include "Rendering/PlaneSceneNode.h"

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneManager.h"

#include <cmath>

namespace trelvo {

GeometryRadar::GeometryRadar(EngineRenderer* renderer, vela::scene::PlaneSceneNode* background,
                             vela::scene::ISceneNode* overlay)
    : Geometry(renderer, background), backgroundNode(background), overlayNode(overlay)
{
    coordinateSystemID = EngineRenderer::RADAR_COS_ID;
    setPickingEnabled(false);
}

GeometryRadar::~GeometryRadar()
{
    releaseNode();
    backgroundNode = nullptr;
    overlayNode = nullptr;
}

void GeometryRadar::setRenderOrder(int level, bool disableDepth, bool clearDepth)
{
    Geometry::setRenderOrder(level, disableDepth, clearDepth);
    if (!overlayNode)
        return;
    // Reaches only the dots that exist now; addObjectNode derives the level of later ones from the
    // background.
    for (vela::scene::ISceneNode* child : overlayNode->getChildren())
        child->RenderOrder = level + 1;
}

void GeometryRadar::setRotation(const Rotation& value, bool concat)
{
    const Vector4d axisAngle = value.getAxisAngle();
    const float half = std::sin(axisAngle.w * 0.5f);
    // Negating the y and z parts mirrors the rotation across the x axis: 90 degrees about z gives
    // half = 0.7071 and q = (0, 0, -0.7071, 0.7071).
    vela::core::quaternion q(axisAngle.x * half, -axisAngle.y * half, -axisAngle.z * half,
                             std::cos(axisAngle.w * 0.5f));
    if (concat && overlayNode) {
        // The node keeps Euler angles in degrees while the quaternion works in radians, hence this
        // factor and its inverse below.
        const vela::core::quaternion current(overlayNode->getRotation() * 0.017453292f);
        q = current * q;
    }
    rotation = fromEngineQuaternion(q);
    if (overlayNode) {
        vela::core::vector3df euler;
        q.toEuler(euler);
        overlayNode->setRotation(euler * 57.2957764f);
        overlayNode->updateAbsolutePosition();
    }
}

bool GeometryRadar::ownsSceneNode(const vela::scene::ISceneNode* candidate) const
{
    if (!candidate || !node)
        return false;
    // The candidate is known to be non-null here, so a missing overlay or parent cannot match by
    // accident.
    if (candidate == node || candidate == overlayNode || candidate == node->getParent())
        return true;
    return overlayNode && candidate->getParent() == overlayNode;
}

vela::scene::PlaneSceneNode* GeometryRadar::addObjectNode(float size)
{
    vela::scene::ISceneManager* scene = renderer ? renderer->getSceneManager() : nullptr;
    if (!scene || !overlayNode || !backgroundNode)
        return nullptr;
    vela::scene::PlaneSceneNode* dot =
        new vela::scene::PlaneSceneNode(overlayNode, scene, vela::core::vector3df(0, 0, 0.1f),
                                        vela::core::dimension2d<vela::f32>(size, size), false);
    dot->RenderOrder = backgroundNode->RenderOrder + 1;
    // Without depth writes a dot leaves nothing in the depth buffer that later drawing could be
    // tested against.
    dot->setMaterialFlag(vela::video::EMF_ZWRITE_ENABLE, false);
    dot->getMaterial(0).ZBuffer = 0;
    dot->setID(kUnpickableNodeID);
    dot->setName("RadarOverlayObjectSceneNode");
    // Gives up the creator's reference; the returned pointer is valid only while the overlay keeps
    // the dot as its child.
    dot->drop();
    return dot;
}

}  // namespace trelvo
