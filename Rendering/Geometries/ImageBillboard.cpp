/*
 * Keeps a base size for a billboard node, turns scales into node sizes, and works out where the
 * camera-facing quad lies. The scale is not stored: it is the node's size over the base size, so a
 * change of the base that also resizes the node puts the scale back to 1. The visibility test and
 * the viewport box both take their corners from drawnCorners, which first rebuilds the quad for
 * the active camera.
 */
#include "Rendering/Geometries/ImageBillboard.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/S3DVertex.h"

namespace trelvo {

ImageBillboard::ImageBillboard(EngineRenderer* renderer, vela::scene::IBillboardSceneNode* node)
    : Geometry(renderer, node), billboardNode(node)
{
}

void ImageBillboard::setBaseSizeFromPicture(unsigned int width, unsigned int height)
{
    baseWidth = 256.0f;
    // A 512 x 256 picture gives 256 x 128. A width of 0 gives a square and avoids the division.
    baseHeight = width ? 256.0f * static_cast<float>(height) / static_cast<float>(width) : 256.0f;
    if (billboardNode)
        billboardNode->setSize(vela::core::dimension2d<vela::f32>(baseWidth, baseHeight));
}

void ImageBillboard::setScale(const Vector3d& scale, bool concat)
{
    if (!billboardNode)
        return;
    // Without concat the scale starts from the base size, so repeated calls do not add up. From a
    // base of 256 x 128, scale 2 gives 512 x 256; a further 0.5 with concat gives 256 x 128.
    vela::core::dimension2d<vela::f32> size(baseWidth * scale.x, baseHeight * scale.y);
    if (concat) {
        const vela::core::dimension2d<vela::f32>& old = billboardNode->getSize();
        size = vela::core::dimension2d<vela::f32>(old.Width * scale.x, old.Height * scale.y);
    }
    billboardNode->setSize(size);
}

Vector3d ImageBillboard::getScale() const
{
    if (!billboardNode)
        return Vector3d(0, 0, 0);
    const vela::core::dimension2d<vela::f32>& size = billboardNode->getSize();
    return Vector3d(size.Width / baseWidth, size.Height / baseHeight, 1);
}

void ImageBillboard::setScaleFactor2D(const Vector2d& factor, bool multiply)
{
    // Multiplies the base, not the node's size, so an earlier scale is dropped: base 256 x 128
    // shown at scale 2, with factor (0.5, 0.5), ends at 128 x 64.
    if (multiply) {
        baseWidth *= factor.x;
        baseHeight *= factor.y;
    } else {
        baseWidth = factor.x;
        baseHeight = factor.y;
    }
    if (billboardNode)
        billboardNode->setSize(vela::core::dimension2d<vela::f32>(baseWidth, baseHeight));
}

void ImageBillboard::setBillboardUpVector(const Vector3d& up)
{
    if (billboardNode)
        billboardNode->setUpVector(vela::core::vector3df(up.x, up.y, up.z));
}

bool ImageBillboard::drawnCorners(vela::core::vector3df corners[4]) const
{
    vela::scene::ISceneManager* scene = billboardNode ? billboardNode->getSceneManager() : nullptr;
    // getIsRendered uses the scene manager and its camera unchecked after a true result, so both
    // tests must stay here.
    if (!scene || !scene->getActiveCamera())
        return false;
    // The node's own box lies in its parent's axes; the quad turns to the camera.
    billboardNode->updateAbsolutePosition();
    // Must follow the position update and precede getVertices, which only hands out the corners
    // computed last.
    billboardNode->updateVertices();
    vela::video::S3DVertex vertices[4];
    billboardNode->getVertices(vertices);
    for (int i = 0; i < 4; ++i)
        corners[i] = vertices[i].Pos;
    return true;
}

bool ImageBillboard::getIsRendered() const
{
    if (!node || !node->isTrulyVisible())
        return false;
    vela::core::vector3df corners[4];
    if (!drawnCorners(corners))
        return false;
    const vela::scene::SViewFrustum* frustum = billboardNode->getSceneManager()->getActiveCamera()->getViewFrustum();
    if (!frustum)
        return false;
    // Culled when all four corners lie outside one plane (normals point out).
    for (int i = 0; i < vela::scene::SViewFrustum::VF_PLANE_COUNT; ++i) {
        // A corner exactly on the plane counts as inside. Different corners may pass different
        // planes, so a quad that fills the whole view with its corners outside is still reported
        // as rendered.
        bool inside = false;
        for (const vela::core::vector3df& c : corners)
            inside = inside || frustum->planes[i].Normal.dotProduct(c) + frustum->planes[i].D <= 0.0f;
        if (!inside)
            return false;
    }
    return true;
}

void ImageBillboard::updateBoundingBox2D()
{
    vela::core::vector3df corners[4];
    vela::scene::ISceneNode* cos = renderer ? renderer->findCOSNode(coordinateSystemID) : nullptr;
    vela::core::CMatrix4 toCOS;
    // Without a coordinate system node, a camera or an invertible transformation, the base class's
    // box is used. The last test also fills toCOS for the loop below.
    if (!cos || !drawnCorners(corners) || !cos->getAbsoluteTransformation().getInverse(toCOS)) {
        Geometry::updateBoundingBox2D();
        return;
    }
    Vector3d points[4];
    for (int i = 0; i < 4; ++i) {
        toCOS.transformVect(corners[i]);
        // The corner is taken into the coordinate system's frame first and mirrored in x
        // afterwards: (3, 2, 1) there becomes (-3, 2, 1).
        points[i] = Vector3d(-corners[i].X, corners[i].Y, corners[i].Z);
    }
    setBoundingBox2DFromPoints(points, 4);
}

}  // namespace trelvo
