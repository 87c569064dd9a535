// Coordinate-system nodes, tracking poses, the camera and the screen rotation.
// Tracking values are right-handed, the engine is left-handed: x is mirrored.
#include "Rendering/Renderer/CameraSceneNode.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"

#include "Common/System/Logging.h"

#include "engine/scene/nodes/CDummyTransformationSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace trelvo {

namespace {

// Turns tracking poses, camera calibration and the screen rotation into engine matrices, and uses
// these to convert between 3D points and screen pixels. setTrackingValues poses one node per
// tracked system, creating missing ones through getCOSNode, and records the pose for rotations,
// debug lists and geometries. applyScreenRotation stores the rotation before applyCameraParameters
// rebuilds the projection and the hand-eye matrix from it. The conversions read absolute node
// transformations, so nodes must be updated beforehand, parents before children, because a child's
// absolute matrix builds on its parent's.
void updateAbsolutePositionRecursive(vela::scene::ISceneNode* node)
{
    if (!node)
        return;
    node->updateAbsolutePosition();
    for (vela::scene::ISceneNode* child : node->getChildren())
        updateAbsolutePositionRecursive(child);
}

// (x, y, z, 1) through a 4x4 engine matrix, with the perspective division; false behind the eye.
bool transformHomogeneous(const vela::core::CMatrix4& m, const vela::core::vector3df& in, vela::core::vector3df& out,
                          float& w)
{
    // The matrix is stored column by column: entries 12 to 14 hold the translation and 3, 7, 11
    // and 15 form the row that yields w.
    const vela::f32* a = m.pointer();
    const float x = a[0] * in.X + a[4] * in.Y + a[8] * in.Z + a[12];
    const float y = a[1] * in.X + a[5] * in.Y + a[9] * in.Z + a[13];
    const float z = a[2] * in.X + a[6] * in.Y + a[10] * in.Z + a[14];
    w = a[3] * in.X + a[7] * in.Y + a[11] * in.Z + a[15];
    // Zero w is refused because the division below needs it. A negative w passes, so a caller that
    // cares about the side of the eye must test the returned w itself, as screenPosition does.
    if (w == 0.0f)
        return false;
    out.set(x / w, y / w, z / w);
    return true;
}

// Integer screen pixel of a scene point for a camera; NOT_PROJECTABLE behind
// the camera and beside it, where the pixel would lie more than a million
// pixels out (within a hair of the camera's plane).
Vector2d screenPosition(vela::scene::ICameraSceneNode* camera, const vela::core::CMatrix4& projection,
                        const vela::core::vector3df& point, const vela::core::dimension2du& screen)
{
    const Vector2d none(EngineRenderer::NOT_PROJECTABLE, EngineRenderer::NOT_PROJECTABLE);
    vela::core::vector3df ndc;
    float w = 0.0f;
    // Written as !(w > 0) so that a NaN w is rejected along with negative ones; without the sign
    // test a point behind the camera would land mirrored on the screen.
    if (!transformHomogeneous(projection * camera->getViewMatrix(), point, ndc, w) || !(w > 0.0f))
        return none;
    // Maps -1..1 to 0..Width and rounds to the nearest pixel: with Width 640, ndc.X 0 gives
    // floor(320.5) = 320.
    const double x = std::floor((static_cast<double>(ndc.X) + 1.0) * 0.5 * screen.Width + 0.5);
    // Pixel rows count downwards while ndc.Y points up, hence 1 - Y: with Height 480, ndc.Y 0.5
    // gives row 120.
    const double y = std::floor((1.0 - static_cast<double>(ndc.Y)) * 0.5 * screen.Height + 0.5);
    const double limit = 1e6;
    // The negated comparisons are also true for NaN, which a plain "greater than limit" would let
    // through.
    if (!(std::fabs(x) <= limit) || !(std::fabs(y) <= limit))
        return none;
    return Vector2d(static_cast<float>(x), static_cast<float>(y));
}

// From the camera position through the far-plane point under the pixel.
bool rayFromScreen(vela::scene::ICameraSceneNode* camera, int x, int y, const vela::core::dimension2du& screen,
                   vela::core::vector3df& start, vela::core::vector3df& end)
{
    // A target without area would make the pixel-to-ndc divisions below divide by zero.
    if (!screen.Width || !screen.Height)
        return false;
    vela::core::CMatrix4 inverse;
    if (!(camera->getProjectionMatrix() * camera->getViewMatrix()).getInverse(inverse))
        return false;
    // The half pixel aims at the pixel's centre: at width 640, x = 0 gives 1/640 - 1, about
    // -0.998, rather than the edge at -1.
    const float nx = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(screen.Width) - 1.0f;
    const float ny = 1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(screen.Height);
    float w = 0.0f;
    if (!transformHomogeneous(inverse, vela::core::vector3df(nx, ny, 1.0f), end, w))
        return false;
    start = camera->getAbsolutePosition();
    return true;
}

// The line through start along the normalised direction to end, with the plane (point, normal).
bool intersectLinePlane(const vela::core::vector3df& start, const vela::core::vector3df& end,
                        const vela::core::vector3df& point, const vela::core::vector3df& normal,
                        vela::core::vector3df& out)
{
    vela::core::vector3df direction = end - start;
    direction.normalize();
    // The normal need not have unit length, since its length cancels in t. From the origin along
    // (0, 0, 1) to a plane through (0, 0, 5) with normal (0, 0, 2), d is 2, t is 10 / 2 = 5 and
    // the hit is (0, 0, 5).
    const float d = normal.dotProduct(direction);
    if (d == 0.0f)
        return false;
    // t may be negative: this is a full line and not a ray, so a plane behind the start is hit as
    // well.
    const float t = normal.dotProduct(point - start) / d;
    out = start + direction * t;
    return true;
}

}  // namespace

// Takes the point from the system's frame to the scene through the node's absolute matrix, then to
// a pixel through screenPosition. A missing node, camera or driver gives (0, 0), whereas a point
// that cannot be projected gives NOT_PROJECTABLE in both coordinates.
Vector2d EngineRenderer::getViewportCoordinatesFrom3DPosition(int id, const Vector3d& point, bool centred)
{
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    // These two ids are measured from the screen node itself, so they work even when cosNodes has
    // no entry for them.
    vela::scene::ISceneNode* node =
        (id == 0 || id == RADAR_COS_ID) ? static_cast<vela::scene::ISceneNode*>(screenNode) : findCOSNode(id);
    if (!node || !camera || !driver)
        return Vector2d(0, 0);
    vela::core::vector3df p(static_cast<float>(-point.x), static_cast<float>(point.y), static_cast<float>(point.z));
    node->getAbsoluteTransformation().transformVect(p);
    return screenPosition(camera, centred ? centredProjection : camera->getProjectionMatrix(), p,
                          driver->getCurrentRenderTargetSize());
}

// Casts the pixel's ray in scene space, brings both of its ends into the node's space and
// intersects there, so the plane and the result are both relative to the system. The id must
// already have an entry in cosNodes, 0 included.
Vector3d EngineRenderer::get3DPositionFromViewportCoordinates(int id, int x, int y, const Vector3d& planePoint,
                                                              const Vector3d& planeNormal)
{
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    vela::scene::ISceneNode* node = findCOSNode(id);
    vela::core::CMatrix4 inverse;
    if (!node || !camera || !driver || !node->getAbsoluteTransformation().getInverse(inverse))
        return Vector3d(0, 0, 0);
    vela::core::vector3df start, end;
    if (!rayFromScreen(camera, x, y, driver->getCurrentRenderTargetSize(), start, end))
        return Vector3d(0, 0, 0);
    inverse.transformVect(start);
    inverse.transformVect(end);
    vela::core::vector3df hit;
    // The plane comes in the tracking frame: mirrored into the node's space
    // like every other position, as the hit is mirrored back.
    const vela::core::vector3df point(static_cast<float>(-planePoint.x), static_cast<float>(planePoint.y),
                                      static_cast<float>(planePoint.z));
    const vela::core::vector3df normal(static_cast<float>(-planeNormal.x), static_cast<float>(planeNormal.y),
                                       static_cast<float>(planeNormal.z));
    // (0, 0, 0) doubles as the failure value, and a hit within 0.1 of the system's origin is
    // reported the same way.
    if (intersectLinePlane(start, end, point, normal, hit) && hit.getLength() > 0.1f)
        return Vector3d(-hit.X, hit.Y, hit.Z);
    return Vector3d(0, 0, 0);
}

// The plane is spanned by three points, and the ray stays in scene space because no coordinate
// system is involved. Every failure returns (0, 0, 0).
Vector3d EngineRenderer::get3DWorldPositionFromScreenCoordinates(int x, int y, const Vector3d& a, const Vector3d& b,
                                                                 const Vector3d& c)
{
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    if (!camera || !driver)
        return Vector3d(0, 0, 0);
    vela::core::vector3df start, end;
    if (!rayFromScreen(camera, x, y, driver->getCurrentRenderTargetSize(), start, end))
        return Vector3d(0, 0, 0);
    const vela::core::vector3df p1(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
    const vela::core::vector3df p2(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z));
    const vela::core::vector3df p3(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
    const vela::core::vector3df normal = (p2 - p1).crossProduct(p3 - p1);
    vela::core::vector3df hit;
    // Points on one line, or repeated ones, span no plane and give a zero normal. The order of the
    // points does not matter, as flipping the normal changes the sign of both terms of t.
    if (normal.getLengthSQ() == 0.0f || !intersectLinePlane(start, end, p1, normal, hit))
        return Vector3d(0, 0, 0);
    return Vector3d(-hit.X, hit.Y, hit.Z);
}

int EngineRenderer::cosNodeId(int id)
{
    // Computed unsigned so that a large id wraps instead of overflowing a signed int. Id 0 gives
    // 124, 1 gives 126 and -1 gives 122.
    return static_cast<int>(static_cast<int32_t>(2u * static_cast<uint32_t>(id) + 124u));
}

// Pure lookup that creates nothing; callers that need the node to exist use getCOSNode.
vela::scene::IDummyTransformationSceneNode* EngineRenderer::findCOSNode(int id) const
{
    const auto it = cosNodes.find(id);
    return it == cosNodes.end() ? nullptr : it->second;
}

// Returns the existing node or creates it on first use, and gives null while the screen or
// hand-eye node is missing.
vela::scene::IDummyTransformationSceneNode* EngineRenderer::getCOSNode(int id)
{
    if (vela::scene::IDummyTransformationSceneNode* node = findCOSNode(id))
        return node;
    if (!screenNode || !handEyeNode)
        return nullptr;
    // System 0 hangs on the screen; the others hang below the hand-eye node and so inherit the
    // camera's offset without storing it in their own pose.
    vela::scene::ISceneNode* parent = id == 0 ? static_cast<vela::scene::ISceneNode*>(screenNode) : handEyeNode;
    vela::scene::CDummyTransformationSceneNode* node =
        new vela::scene::CDummyTransformationSceneNode(parent, sceneManager, cosNodeId(id));
    std::string name = "COS " + std::to_string(id);
    if (id == RADAR_COS_ID)
        name += " = GeometryRadar";
    node->setName(name.c_str());
    // A new tracked system stays hidden until setTrackingValues has a pose for it.
    node->setVisible(id == 0);
    node->updateAbsolutePosition();
    // Held by its parent; ours is the map entry.
    cosNodes[id] = node;
    return node;
}

// Leaves out untouched when it returns false. setTrackingValues does not clear cosRotations, so a
// system that is no longer tracked still answers with its last rotation.
bool EngineRenderer::getCOSRotation(int id, float out[4]) const
{
    const auto it = cosRotations.find(id);
    if (it == cosRotations.end())
        return false;
    out[0] = it->second.X;
    out[1] = it->second.Y;
    out[2] = it->second.Z;
    out[3] = it->second.W;
    return true;
}

// Rebuilds everything that depends on the screen size, rotation or calibration. A renderWidth of
// -1 means the full width of the current render target.
void EngineRenderer::applyCameraParameters(int renderWidth)
{
    if (!cameraNode || !driver)
        return;
    const vela::core::dimension2du& target = driver->getCurrentRenderTargetSize();
    const int w = renderWidth == -1 ? static_cast<int>(target.Width) : renderWidth;
    const int h = static_cast<int>(target.Height);
    // Rotations 1 and 3 are quarter turns, so width and height trade places for the camera: a 1280
    // x 720 target becomes a 720 x 1280 resolution.
    const bool swapped = screenRotation == 1 || screenRotation == 3;
    cameraNode->setScreenSize(w, h);
    if (cameraTexture) {
        const vela::core::dimension2du& size = cameraTexture->getImageSize();
        if (size.Width && size.Height)
            cameraNode->layoutBackground(static_cast<int>(size.Width) / cameraDownsample,
                                         static_cast<int>(size.Height) / cameraDownsample, swapped, w, h);
    }
    if (swapped)
        monoCamera.setResolution(static_cast<uint32_t>(h), static_cast<uint32_t>(w));
    else
        monoCamera.setResolution(static_cast<uint32_t>(w), static_cast<uint32_t>(h));

    vela::core::CMatrix4 projection(vela::core::CMatrix4::EM4CONST_NOTHING);
    monoCamera.getProjectionMatrix(nearLimit, farLimit, projection.pointer(), screenRotation, false);
    cameraNode->setProjectionMatrix(projection, false);
    cameraNode->setScreenRoll(screenRotation);

    centredProjection = vela::core::CMatrix4(vela::core::CMatrix4::EM4CONST_NOTHING);
    vela::f32* c = centredProjection.pointer();
    for (int i = 0; i < 16; ++i)
        c[i] = 0.0f;
    // Keeps the scale, depth and perspective terms and drops the rest. With entries 8 and 9 zero,
    // a point on the optical axis lands exactly at the screen centre, whatever offset the
    // calibration has.
    for (int i : {0, 5, 10, 11, 14})
        c[i] = projection.pointer()[i];

    if (handEyeNode) {
        const Vector4d q = monoCamera.getRotation().getQuaternion();
        const Vector3d t = monoCamera.getTranslation();
        vela::core::CMatrix4& m = handEyeNode->getRelativeTransformationMatrix();
        // Mirroring x keeps turns about x and reverses those about y and z, hence the signs of the
        // quaternion; the translation below negates x alone.
        vela::core::quaternion(q.x, -q.y, -q.z, q.w).getMatrix(m);
        m.setTranslation(vela::core::vector3df(-t.x, t.y, t.z));
        // The system nodes hang below this one, so their absolute matrices would keep the old
        // offset without the walk down.
        updateAbsolutePositionRecursive(handEyeNode);
    }
}

void EngineRenderer::applyScreenRotation(int rotation)
{
    // Must be stored first, because applyCameraParameters reads it for the swap and the
    // projection.
    screenRotation = rotation;
    applyCameraParameters(-1);
    if (!screenRotationNode)
        return;
    vela::core::CMatrix4& m = screenRotationNode->getRelativeTransformationMatrix();
    m.makeIdentity();
    vela::f32* e = m.pointer();
    // Rotation 1 takes (x, y) to (y, -x), 2 to (-x, -y) and 3 to (-y, x). Any other value leaves
    // the identity.
    if (rotation == 1) {
        e[0] = 0;
        e[1] = -1;
        e[4] = 1;
        e[5] = 0;
    } else if (rotation == 2) {
        e[0] = -1;
        e[5] = -1;
    } else if (rotation == 3) {
        e[0] = 0;
        e[1] = 1;
        e[4] = -1;
        e[5] = 0;
    }
    updateAbsolutePositionRecursive(screenRotationNode);
}

// Replaces the poses of the previous call: systems are hidden first, and the ones tracked in
// values are shown again with their new matrix.
void EngineRenderer::setTrackingValues(const std::map<int32_t, TrackingValues>& values, bool)
{
    if (!isRendererThread() || !screenRotationNode)
        return;
    cosPoses.clear();
    // Coordinate system 0 is the screen: never tracked, always shown.
    for (auto& entry : cosNodes)
        if (entry.first != 0)
            entry.second->setVisible(false);

    // Matrices of the debug lists: projection x view x screen rotation, then per system.
    const vela::core::CMatrix4 projectionView =
        cameraNode->getProjectionMatrix() * driver->getTransform(vela::video::ETS_VIEW);
    const vela::core::CMatrix4 screenMatrix = projectionView * screenRotationNode->getRelativeTransformationMatrix();
    if (lineNode && pointNode) {
        lineNode->setCOSMatrix(0, &screenMatrix);
        pointNode->setCOSMatrix(0, &screenMatrix);
    }

    Rotation screen;
    screen.setFromModelviewMatrix(screenRotationNode->getRelativeTransformationMatrix().pointer());
    const Vector4d sq = screen.getQuaternion();
    const vela::core::quaternion s(sq.x, sq.y, sq.z, sq.w);

    for (const auto& entry : values) {
        const TrackingValues& v = entry.second;
        // The null matrix replaces the one the debug lists had for this system; its node was
        // hidden above.
        if (!v.isTrackingState()) {
            if (lineNode && pointNode) {
                lineNode->setCOSMatrix(entry.first, nullptr);
                pointNode->setCOSMatrix(entry.first, nullptr);
            }
            continue;
        }
        vela::scene::IDummyTransformationSceneNode* node = getCOSNode(entry.first);
        if (!node)
            continue;
        node->setVisible(true);
        const Vector3d euler = v.rotation.getEulerAngleRadians();
        vela::core::CMatrix4& m = node->getRelativeTransformationMatrix();
        m.makeIdentity();
        // The same mirroring as for the hand-eye matrix, done on Euler angles. A translation of
        // (100, 20, 500) becomes (-100, 20, 500).
        m.setRotationRadians(vela::core::vector3df(euler.x, -euler.y, -euler.z));
        m.setTranslation(vela::core::vector3df(-v.translation.x, v.translation.y, v.translation.z));
        node->updateAbsolutePosition();

        vela::core::CMatrix4 inverse;
        // A pose that cannot be inverted falls back to no rotation, so the quaternion below is
        // still built from defined values.
        if (!m.getInverse(inverse))
            inverse.makeIdentity();
        // The factor is pi / 180: the matrix reports degrees and the quaternion is built from
        // radians.
        const vela::core::quaternion q(inverse.getRotationDegrees() * 0.017453292f);
        cosRotations[entry.first] = q * s;
        if (lineNode && pointNode) {
            // Read from right to left: the system's pose, then hand-eye, screen rotation, view and
            // projection, the same chain the node tree gives.
            const vela::core::CMatrix4 listMatrix = screenMatrix * handEyeNode->getRelativeTransformationMatrix() * m;
            lineNode->setCOSMatrix(entry.first, &listMatrix);
            pointNode->setCOSMatrix(entry.first, &listMatrix);
        }
        // Keeps the pose relative to the hand-eye node, without the camera offset or the screen
        // rotation.
        cosPoses[entry.first] = m;
    }
    applyPosesToGeometries(values);
}

// Returns clip coordinates without dividing by w, so the caller can still tell from w whether the
// point lies in front of the camera. A missing node or camera gives (0, 0, 0, 1).
Vector4d EngineRenderer::projectPointInCOS(int id, const Vector3d& point)
{
    vela::scene::IDummyTransformationSceneNode* node = findCOSNode(id);
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    if (!node || !camera)
        return Vector4d(0, 0, 0, 1);
    vela::f32 p[4] = {static_cast<vela::f32>(-point.x), static_cast<vela::f32>(point.y),
                      static_cast<vela::f32>(point.z), 1.0f};
    const vela::core::CMatrix4 all = camera->getProjectionMatrix() * camera->getViewMatrix() *
                                     node->getAbsoluteTransformation();
    vela::f32 out[4];
    const vela::f32* a = all.pointer();
    for (int r = 0; r < 4; ++r)
        out[r] = a[r] * p[0] + a[4 + r] * p[1] + a[8 + r] * p[2] + a[12 + r] * p[3];
    return Vector4d(out[0], out[1], out[2], out[3]);
}

}  // namespace trelvo
