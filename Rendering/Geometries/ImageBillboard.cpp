#include "Rendering/Geometries/ImageBillboard.h"

#include "engine/scene/IBillboardSceneNode.h"
#include "engine/video/ITexture.h"

namespace trelvo {

ImageBillboard::ImageBillboard(EngineRenderer* renderer, vela::scene::IBillboardSceneNode* node)
    : Geometry(renderer, node), billboardNode(node)
{
}

void ImageBillboard::setBaseSizeFromPicture(unsigned int width, unsigned int height)
{
    baseWidth = 256.0f;
    baseHeight = width ? 256.0f * static_cast<float>(height) / static_cast<float>(width) : 256.0f;
    if (billboardNode)
        billboardNode->setSize(vela::core::dimension2d<vela::f32>(baseWidth, baseHeight));
}

void ImageBillboard::setScale(const Vector3d& scale, bool concat)
{
    if (!billboardNode)
        return;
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

}  // namespace trelvo
