// Coordinate-system nodes, tracking poses, the camera and the screen rotation.
// Tracking values are right-handed, the engine is left-handed: x is mirrored.
#include "Rendering/CameraSceneNode.h"
#include "Rendering/EngineRenderer.h"
#include "Rendering/LineRenderNode.h"
#include "Rendering/PointRenderNode.h"

#include "Common/Logging.h"

#include "engine/scene/CDummyTransformationSceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <cstdint>
#include <string>

namespace trelvo {

namespace {

// Goes parent first, since a child's absolute transformation is built on its parent's. Null is
// accepted and ends the walk.
void updateAbsolutePositionRecursive(vela::scene::ISceneNode* node)
{
    if (!node)
        return;
    node->updateAbsolutePosition();
    for (vela::scene::ISceneNode* child : node->getChildren())
        updateAbsolutePositionRecursive(child);
}

}  // namespace

// Gives each system a scene node id of 2 * id + 124: 0 becomes 124, 1 becomes 126, -1 becomes 122.
// The sum is done unsigned so that a very large id wraps around instead of overflowing a signed
// int.
int EngineRenderer::cosNodeId(int id)
{
    return static_cast<int>(static_cast<int32_t>(2u * static_cast<uint32_t>(id) + 124u));
}

// Looks up only and never creates, so a query such as projectPointInCOS adds no node for an
// unknown id.
vela::scene::IDummyTransformationSceneNode* EngineRenderer::findCOSNode(int id) const
{
    const auto it = cosNodes.find(id);
    return it == cosNodes.end() ? nullptr : it->second;
}

// Creates the node on first use and returns the same one afterwards. Null until both the screen
// node and the hand-eye node exist.
vela::scene::IDummyTransformationSceneNode* EngineRenderer::getCOSNode(int id)
{
    if (vela::scene::IDummyTransformationSceneNode* node = findCOSNode(id))
        return node;
    if (!screenNode || !handEyeNode)
        return nullptr;
    // System 0 belongs to the screen and skips the hand-eye offset; the other ids hang below the
    // hand-eye node and move with it.
    vela::scene::ISceneNode* parent = id == 0 ? static_cast<vela::scene::ISceneNode*>(screenNode) : handEyeNode;
    vela::scene::CDummyTransformationSceneNode* node =
        new vela::scene::CDummyTransformationSceneNode(parent, sceneManager, cosNodeId(id));
    std::string name = "COS " + std::to_string(id);
    if (id == RADAR_COS_ID)
        name += " = GeometryRadar";
    node->setName(name.c_str());
    // Systems other than 0 start hidden; setTrackingValues shows them once it gets a tracking
    // pose.
    node->setVisible(id == 0);
    node->updateAbsolutePosition();
    // Held by its parent; ours is the map entry.
    cosNodes[id] = node;
    return node;
}

// Writes x, y, z, w. Returns false and leaves out untouched when the system never had a pose.
// setTrackingValues does not clear these rotations, so a system that lost tracking still reports
// its last one.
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

// A renderWidth of -1 means the width of the current render target; the height is taken from the
// target in either case. Reads screenRotation, so that must be set before the call.
void EngineRenderer::applyCameraParameters(int renderWidth)
{
    if (!cameraNode || !driver)
        return;
    const vela::core::dimension2du& target = driver->getCurrentRenderTargetSize();
    const int w = renderWidth == -1 ? static_cast<int>(target.Width) : renderWidth;
    const int h = static_cast<int>(target.Height);
    // Rotations 1 and 3 are quarter turns, where the camera's width lies along the screen's
    // height. A 1080 x 1920 target then gives the camera a resolution of 1920 x 1080.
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

    // Keeps only the x and y scale (0, 5), the depth terms (10, 14) and the term that carries z
    // into w (11). The off-centre terms 8 and 9 stay zero, which puts the projection's centre in
    // the middle of the view.
    centredProjection = vela::core::CMatrix4(vela::core::CMatrix4::EM4CONST_NOTHING);
    vela::f32* c = centredProjection.pointer();
    for (int i = 0; i < 16; ++i)
        c[i] = 0.0f;
    for (int i : {0, 5, 10, 11, 14})
        c[i] = projection.pointer()[i];

    if (handEyeNode) {
        // Mirroring x keeps the sense of a turn about x and reverses turns about y and z. Hence
        // (x, y, z, w) becomes (x, -y, -z, w), while the translation only changes the sign of x.
        const Vector4d q = monoCamera.getRotation().getQuaternion();
        const Vector3d t = monoCamera.getTranslation();
        vela::core::CMatrix4& m = handEyeNode->getRelativeTransformationMatrix();
        vela::core::quaternion(q.x, -q.y, -q.z, q.w).getMatrix(m);
        m.setTranslation(vela::core::vector3df(-t.x, t.y, t.z));
        // The tracked systems below this node need new absolute transformations too, as
        // projectPointInCOS reads them directly.
        updateAbsolutePositionRecursive(handEyeNode);
    }
}

// Stores the rotation first because applyCameraParameters builds the projection from it. The
// camera is updated even when there is no rotation node.
void EngineRenderer::applyScreenRotation(int rotation)
{
    screenRotation = rotation;
    applyCameraParameters(-1);
    if (!screenRotationNode)
        return;
    vela::core::CMatrix4& m = screenRotationNode->getRelativeTransformationMatrix();
    m.makeIdentity();
    vela::f32* e = m.pointer();
    // The matrix is column-major, so elements 0 and 1 are the image of the x axis: rotation 1
    // takes (1, 0) to (0, -1), rotation 2 to (-1, 0) and rotation 3 to (0, 1). Other values keep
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

// Hides every system, then shows those that are tracking in this call. cosPoses is rebuilt each
// time and holds just these systems.
void EngineRenderer::setTrackingValues(const std::map<int32_t, TrackingValues>& values, bool)
{
    if (!isRendererThread() || !screenRotationNode)
        return;
    cosPoses.clear();
    for (auto& entry : cosNodes)
        entry.second->setVisible(false);

    // Matrices of the debug lists: projection x view x screen rotation, then per system.
    const vela::core::CMatrix4 projectionView =
        cameraNode->getProjectionMatrix() * driver->getTransform(vela::video::ETS_VIEW);
    const vela::core::CMatrix4 screenMatrix = projectionView * screenRotationNode->getRelativeTransformationMatrix();
    if (lineNode && pointNode) {
        lineNode->setCOSMatrix(0, &screenMatrix);
        pointNode->setCOSMatrix(0, &screenMatrix);
    }

    // The screen rotation is the same for all systems, so its quaternion is worked out once before
    // the loop.
    Rotation screen;
    screen.setFromModelviewMatrix(screenRotationNode->getRelativeTransformationMatrix().pointer());
    const Vector4d sq = screen.getQuaternion();
    const vela::core::quaternion s(sq.x, sq.y, sq.z, sq.w);

    for (const auto& entry : values) {
        const TrackingValues& v = entry.second;
        // A system without tracking stays hidden from the loop above and gets a null matrix in
        // both debug lists. Its node and its entry in cosRotations keep their last values.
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
        // Same mirroring as for the hand-eye node, here on Euler angles. A translation of (1, 2,
        // 3) ends up as (-1, 2, 3).
        const Vector3d euler = v.rotation.getEulerAngleRadians();
        vela::core::CMatrix4& m = node->getRelativeTransformationMatrix();
        m.makeIdentity();
        m.setRotationRadians(vela::core::vector3df(euler.x, -euler.y, -euler.z));
        m.setTranslation(vela::core::vector3df(-v.translation.x, v.translation.y, v.translation.z));
        node->updateAbsolutePosition();

        // The stored rotation is that of the inverse pose, the camera as seen from the system,
        // combined with the screen rotation. A pose that can't be inverted counts as identity.
        vela::core::CMatrix4 inverse;
        if (!m.getInverse(inverse))
            inverse.makeIdentity();
        const vela::core::quaternion q(inverse.getRotationDegrees() * 0.017453292f);
        cosRotations[entry.first] = q * s;
        if (lineNode && pointNode) {
            // Read from right to left: pose, hand-eye offset, screen rotation, view, projection.
            const vela::core::CMatrix4 listMatrix = screenMatrix * handEyeNode->getRelativeTransformationMatrix() * m;
            lineNode->setCOSMatrix(entry.first, &listMatrix);
            pointNode->setCOSMatrix(entry.first, &listMatrix);
        }
        cosPoses[entry.first] = m;
    }
}

// Returns clip coordinates not yet divided by w; the caller has to divide. An unknown system or a
// missing camera gives (0, 0, 0, 1). Visibility is not checked, so a hidden system is projected
// with its last pose.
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
    // Column-major product with a column vector; elements 12 to 14 add the translation because
    // p[3] is 1.
    for (int r = 0; r < 4; ++r)
        out[r] = a[r] * p[0] + a[4 + r] * p[1] + a[8 + r] * p[2] + a[12 + r] * p[3];
    return Vector4d(out[0], out[1], out[2], out[3]);
}

}  // namespace trelvo
