// Placing a geometry by geographic position (an offset from the device's
// location, in millimetres) and anchoring it to the screen at pixel scale.
#include "Rendering/Geometries/Geometry.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include "Common/Math/GeoOffset.h"
#include "Common/System/Logging.h"
#include "Common/System/ScreenDPI.h"

#include "engine/core/plane3d.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/nodes/SViewFrustum.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace trelvo {

namespace {

// Height of the geographic content below the device's eye, millimetres.
const float kLLAEyeHeight = 1300.0f;

// Moves the holder by the means its type offers: a dummy transformation node through the
// translation part of its matrix, leaving the rest of the matrix alone, other nodes through their
// position. Absolute positions are then refreshed for the holder first and its direct children
// after, because theirs build on it.
void setNodeTranslation(vela::scene::ISceneNode* holder, const vela::core::vector3df& position)
{
    if (!holder)
        return;
    if (holder->getType() == vela::scene::ESNT_DUMMY_TRANSFORMATION)
        static_cast<vela::scene::IDummyTransformationSceneNode*>(holder)
            ->getRelativeTransformationMatrix()
            .setTranslation(position);
    else
        holder->setPosition(position);
    holder->updateAbsolutePosition();
    for (vela::scene::ISceneNode* child : holder->getChildren())
        child->updateAbsolutePosition();
}

}  // namespace

// Only stores the coordinate; the geometry moves at the next updateTranslationLLA, which llaDirty
// forces to recompute.
void Geometry::setTranslationLLA(LLACoordinate coordinate)
{
    coordinate.accuracy = 1.0;
    llaCoordinate = coordinate;
    hasLLA = true;
    llaDirty = true;
}

void Geometry::setLLADevicePosition(const Vector3d& position)
{
    if (position.x == llaDevicePosition.x && position.y == llaDevicePosition.y && position.z == llaDevicePosition.z)
        return;
    llaDevicePosition = position;
    llaDirty = true;
}

// Drops the geographic offset and leaves the plain translation. The parent node is touched only if
// there was an offset and the geometry is not anchored to the screen.
void Geometry::resetTranslationLLA()
{
    const bool hadOffset = llaCartesian.x != 0 || llaCartesian.y != 0 || llaCartesian.z != 0;
    llaCartesian = Vector3d();
    llaCartesianUnclamped = Vector3d();
    if (hadOffset && node && screenAnchor == 0)
        setNodeTranslation(node->getParent(), vela::core::vector3df(0, 0, 0));
    setTranslation(translation, false);
    // With the reference forgotten, the next valid location differs from it and is worked out
    // again, even if it equals the one used before.
    lastReference.setNull();
}

// Content anchored beyond the far clipping plane is not drawn; say so once
// per process, with what to change.
void Geometry::warnIfBeyondFarPlane(float distance) const
{
    static std::atomic<bool> warned{false};
    if (!renderer || warned.load())
        return;
    float nearLimit = 0.0f, farLimit = 0.0f;
    renderer->getClippingPlaneLimits(nearLimit, farLimit);
    // The exchange comes last, so a distance within the limit does not use up the single warning.
    // If two threads get this far together, only one sees false and logs.
    if (farLimit <= 0.0f || distance <= farLimit || warned.exchange(true))
        return;
    logWarning("A geometry placed by location lies %.0f m away, beyond the far clipping plane (%.0f m): it is not "
               "drawn. Raise the far plane with setRendererClippingPlaneLimits or set setLLAObjectRenderingLimits",
               distance / 1000.0f, farLimit / 1000.0f);
}

// Turns the offset from the reference location into a position for the transformation node. It
// applies only to geometries with a location, in a coordinate system above 0 and not anchored to
// the screen. An invalid reference takes the offset away again.
void Geometry::updateTranslationLLA(const LLACoordinate& reference, bool valid, int nearLimit, int farLimit)
{
    if (!hasLLA || coordinateSystemID <= 0 || screenAnchor != 0)
        return;
    if (!valid) {
        resetTranslationLLA();
        return;
    }
    // Skips the work while the reference, the limits and the geometry's own state are unchanged.
    // The other inputs have to set llaDirty to be noticed, as setTranslationLLA and
    // setLLADevicePosition do.
    if (!llaDirty && reference == lastReference && nearLimit == lastNear && farLimit == lastFar)
        return;
    lastReference = reference;
    lastNear = nearLimit;
    lastFar = farLimit;
    const bool limited = nearLimit > 0 || farLimit > 0;
    const float zOffset = limited ? -kLLAEyeHeight : 0.0f;
    double east = 0, north = 0;
    geo::getOffsetMeters(reference.latitude, reference.longitude, llaCoordinate.latitude, llaCoordinate.longitude,
                         east, north);
    const Vector3d p(static_cast<float>(east) + translation.x, static_cast<float>(north) + translation.y,
                     translation.z + zOffset);
    llaCartesianUnclamped = p;
    // x is negated for the engine's frame, and llaCartesian below negates it back.
    vela::core::vector3df v(-p.x, p.y, p.z);
    if (limited && llaLimitsEnabled) {
        const float length = v.getLength();
        // A limit of 0 is no limit on that side.
        const float far = static_cast<float>(farLimit) * 1000.0f;
        // Limits pull the geometry along its line of sight, keeping the direction. With a far
        // limit of 100, one at 250000 is scaled by 0.4 to 100000; with a near limit of 10, one at
        // 4000 is scaled by 2.5 to 10000. At length 0 there is no direction, and dividing would
        // fail.
        const float near = static_cast<float>(nearLimit) * 1000.0f;
        if (length > 0.0f) {
            if (farLimit > 0 && length > far)
                v *= far / length;
            else if (nearLimit > 0 && length < near)
                v *= near / length;
        }
    }
    // The transformation node carries the offset, the node the translation:
    // each once. Both are in the coordinate system's frame, which has the
    // device at llaDevicePosition.
    llaCartesian = Vector3d(-v.X - translation.x + llaDevicePosition.x, v.Y - translation.y + llaDevicePosition.y,
                            v.Z - translation.z + llaDevicePosition.z);
    warnIfBeyondFarPlane(v.getLength());
    if (node)
        setNodeTranslation(node->getParent(), toEnginePosition(llaCartesian));
    setTranslation(translation, false);
    llaDirty = false;
}

void Geometry::setRelativeToScreen(int anchor, int flags)
{
    screenFlags = flags;
    // An unchanged anchor only takes over the new flags and attaches the node again.
    if (anchor == screenAnchor) {
        if (renderer)
            renderer->attachGeometryNode(this);
        return;
    }
    if (getType() == EGEOMETRY_TYPE_IMAGE_BILLBOARD) {
        logError("Error: billboards cannot be assigned relative-to-screen");
        return;
    }
    // Three cases: from no anchor, rtsNode is inserted between the node and its parent; back to
    // none, it is taken out; from one anchor to another, it is reused.
    if (screenAnchor == 0) {
        // Must run while screenAnchor is still 0, because resetTranslationLLA clears the parent's
        // offset only then.
        resetTranslationLLA();
        if (node && node->getSceneManager() && node->getParent()) {
            rtsNode = node->getSceneManager()->addEmptySceneNode(node->getParent(), 2);
            if (rtsNode) {
                rtsNode->setName("RTS");
                node->setParent(rtsNode);
            }
        }
        if (coordinateSystemID > 0) {
            savedCoordinateSystemID = coordinateSystemID;
            coordinateSystemID = 0;
        }
    } else if (anchor == 0) {
        if (node && rtsNode) {
            // The node moves out before rtsNode is removed, so that it is not removed along with
            // it.
            node->setParent(rtsNode->getParent());
            rtsNode->remove();
        }
        rtsNode = nullptr;
        coordinateSystemID = savedCoordinateSystemID;
    }
    screenAnchor = anchor;
    if (renderer)
        renderer->attachGeometryNode(this);
    if (node)
        node->updateAbsolutePosition();
}

// Scales and places rtsNode so that one unit of the geometry covers one pixel and its box sits at
// the chosen edge. An early return leaves the last placement.
void Geometry::updateRelativeToScreen()
{
    if (screenAnchor == 0 || !rtsNode || !node || !renderer)
        return;
    vela::scene::ISceneManager* scene = renderer->getSceneManager();
    vela::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera)
        return;
    vela::core::aabbox3df box;
    // The initial box keeps the anchoring still while an animation changes the node's own box.
    if (screenFlags & FLAG_IGNORE_ANIMATIONS)
        box = vela::core::aabbox3df(initialBoundingBox.min.x, initialBoundingBox.min.y, initialBoundingBox.min.z,
                                    initialBoundingBox.max.x, initialBoundingBox.max.y, initialBoundingBox.max.z);
    else
        box = node->getBoundingBox();
    const vela::core::vector3df s = rtsNode->getScale() * node->getScale();
    box.MinEdge *= s;
    box.MaxEdge *= s;
    if (!(screenFlags & FLAG_IGNORE_ROTATION)) {
        vela::core::CMatrix4 turn;
        // The factor is pi / 180, degrees to radians.
        turn.setRotationRadians(node->getRotation() * 0.017453292f);
        turn.transformBoxEx(box);
    }

    vela::core::CMatrix4 viewProjection = renderer->getCentredProjection();
    viewProjection *= camera->getViewMatrix();
    const vela::scene::SViewFrustum frustum(viewProjection);
    float nearClip = 0, farClip = 0;
    renderer->getClippingPlaneLimits(nearClip, farClip);
    // Puts the box's nearest face half a unit beyond the near plane. With MaxEdge.Z = 20 and
    // nearClip = 50 the depth is -70.5, and that face lies at -50.5.
    const float depth = -(box.MaxEdge.Z + nearClip + 0.5f);
    const vela::core::plane3df depthPlane(vela::core::vector3df(0, 0, depth), vela::core::vector3df(0, 0, 1));
    vela::core::vector3df l, r;
    // l is the top left corner of the view at this depth and r the bottom right one.
    if (!depthPlane.getIntersectionWithPlanes(frustum.planes[vela::scene::SViewFrustum::VF_LEFT_PLANE],
                                              frustum.planes[vela::scene::SViewFrustum::VF_TOP_PLANE], l) ||
        !depthPlane.getIntersectionWithPlanes(frustum.planes[vela::scene::SViewFrustum::VF_RIGHT_PLANE],
                                              frustum.planes[vela::scene::SViewFrustum::VF_BOTTOM_PLANE], r))
        return;
    const Vector2di viewport = renderer->getRenderSize();
    if (viewport.x <= 0)
        return;
    // A view 200 units wide on 1000 pixels gives 0.2 units per pixel. The flags multiply: a longer
    // side of 1280 doubles it, and a display of 320 dpi doubles it again.
    float unitsPerPixel = std::fabs(r.X - l.X) / static_cast<float>(viewport.x);
    if (screenFlags & FLAG_AUTOSCALE)
        unitsPerPixel *= static_cast<float>(std::max(viewport.x, viewport.y)) / 640.0f;
    if (screenFlags & FLAG_MATCH_DISPLAY)
        unitsPerPixel *= common::getScreenDPI() / 160.0f;
    rtsNode->setScale(vela::core::vector3df(unitsPerPixel, unitsPerPixel, unitsPerPixel));

    const vela::core::vector3df c = box.getCenter();
    float x = 0, y = 0;
    // If several bits are set for one axis, the first test that matches wins. An axis with none
    // stays at 0.
    if (screenAnchor & ANCHOR_LEFT)
        x = l.X + box.MinEdge.X;
    else if (screenAnchor & ANCHOR_RIGHT)
        x = r.X + box.MaxEdge.X;
    else if (screenAnchor & ANCHOR_CENTER_H)
        x = -c.X;
    // Subtracting the box edge puts that edge on the border: with r.Y = -300 and MinEdge.Y = -40,
    // y is -260 and the box's bottom lies at -300.
    if (screenAnchor & ANCHOR_BOTTOM)
        y = r.Y - box.MinEdge.Y;
    else if (screenAnchor & ANCHOR_TOP)
        y = l.Y - box.MaxEdge.Y;
    else if (screenAnchor & ANCHOR_CENTER_V)
        y = -c.Y;
    rtsNode->setPosition(vela::core::vector3df(x, y, depth));
    // Parent before child, as the node's absolute position builds on that of rtsNode.
    rtsNode->updateAbsolutePosition();
    node->updateAbsolutePosition();
}

// Gives the origin without a renderer or node. Viewport coordinates are cut to whole pixels, so
// 10.7 counts as 10.
Vector3d Geometry::get3DPositionFromViewportCoordinates(const Vector2d& viewport)
{
    if (!renderer || !node)
        return Vector3d(0, 0, 0);
    // The plane z = const through the geometry's translation, in its
    // coordinate system's frame: what a drag moves the geometry within.
    return renderer->get3DPositionFromViewportCoordinates(coordinateSystemID, static_cast<int>(viewport.x),
                                                          static_cast<int>(viewport.y), translation,
                                                          Vector3d(0, 0, 1));
}

}  // namespace trelvo
