/*
 * Draws the live camera image as a full-screen quad behind the scene and keeps the view area in
 * step with the camera's optics. layoutBackground sizes the quad in image pixels and builds the
 * matrix that crops it to the screen's aspect, setScreenRoll turns the node, and render combines
 * both as the world transform. Texture coordinates are derived from baseRect and flipFlags, so a
 * change of either has to go through updateTextureCoordinates before it shows in the vertices.
 */
#include "Rendering/Renderer/CameraSceneNode.h"

#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cmath>

namespace trelvo {

CameraSceneNode::CameraSceneNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id)
    : vela::scene::CCameraSceneNode(parent, manager, id, vela::core::vector3df(0, 0, 0),
                                    vela::core::vector3df(0, 0, 100)),
      flipFlags(0),
      backgroundHidden(false),
      box(vela::core::vector3df(0, 0, 0), vela::core::vector3df(1, 1, 0))
{
    // The rectangle is uMin, vMin, uMax, vMax, so this yields 0, 0, 1, 1: the whole image.
    for (int i = 0; i < 4; ++i) {
        rect[i] = (i < 2) ? 0.0f : 1.0f;
        baseRect[i] = rect[i];
    }
    const vela::video::SColor white(255, 255, 255, 255);
    // Corner i sits at (i % 2, i / 2), giving (0,0), (1,0), (0,1), (1,1). The index order in
    // render and the coordinates in updateTextureCoordinates rely on this numbering.
    for (int i = 0; i < 4; ++i)
        vertices[i] = vela::video::S3DVertex(static_cast<vela::f32>(i % 2), static_cast<vela::f32>(i / 2), 0, 0, 0,
                                             -1, white, 0, 0);
    // Without depth test or depth write the background covers no later geometry, whatever its
    // distance.
    material.ZBuffer = 0;
    material.ZWriteEnable = false;
    material.Lighting = false;
    material.BackfaceCulling = false;
    for (vela::u32 i = 0; i < vela::video::MATERIAL_MAX_TEXTURES; ++i) {
        // Clamping keeps filtering at the image border from blending in texels of the opposite
        // edge.
        material.TextureLayer[i].TextureWrapU = vela::video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[i].TextureWrapV = vela::video::ETC_CLAMP_TO_EDGE;
    }
    updateTextureCoordinates();
}

void CameraSceneNode::render()
{
    vela::scene::CCameraSceneNode::render();
    // The scene manager renders its active camera twice a frame: before the
    // passes (for view and projection) and again in the camera pass. The
    // background is opaque and drawn the first time; a second full-screen
    // draw would only shade every pixel again.
    if (SceneManager && SceneManager->getSceneNodeRenderPass() == vela::scene::ESNRP_CAMERA &&
        SceneManager->getActiveCamera() == this)
        return;
    vela::video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !IsVisible || backgroundHidden || !material.getTexture(0))
        return;
    driver->setTransform(vela::video::ETS_WORLD, getBackgroundTransform());
    driver->setMaterial(material);
    // As a strip, 0, 2, 1, 3 gives the triangles 0-2-1 and 2-1-3, which share the diagonal and
    // fill the quad.
    static const vela::u16 indices[4] = {0, 2, 1, 3};
    driver->drawVertexPrimitiveList(vertices, 4, indices, 2, vela::video::EVT_STANDARD,
                                    vela::video::EPT_TRIANGLE_STRIP, vela::video::EIT_16BIT);
}

void CameraSceneNode::setNearValue(vela::f32 zn)
{
    vela::scene::CCameraSceneNode::setNearValue(zn);
    // The view area is derived from the projection, so it is recomputed after the base class has
    // taken the new value; the setters below do the same.
    recalculateViewArea();
}

void CameraSceneNode::setFarValue(vela::f32 zf)
{
    vela::scene::CCameraSceneNode::setFarValue(zf);
    recalculateViewArea();
}

void CameraSceneNode::setAspectRatio(vela::f32 aspect)
{
    vela::scene::CCameraSceneNode::setAspectRatio(aspect);
    recalculateViewArea();
}

void CameraSceneNode::setFOV(vela::f32 fovy)
{
    vela::scene::CCameraSceneNode::setFOV(fovy);
    recalculateViewArea();
}

void CameraSceneNode::setProjectionMatrix(const vela::core::CMatrix4& projection, bool isOrthogonal)
{
    vela::scene::CCameraSceneNode::setProjectionMatrix(projection, isOrthogonal);
    recalculateViewArea();
}

void CameraSceneNode::setImageFlip(int flags)
{
    if (flags == flipFlags)
        return;
    flipFlags = flags;
    updateTextureCoordinates();
}

void CameraSceneNode::updateTextureCoordinates()
{
    // Starting from baseRect each time keeps repeated calls from flipping an already flipped
    // rectangle back.
    for (int i = 0; i < 4; ++i)
        rect[i] = baseRect[i];
    if (flipFlags & FLIP_VERTICAL) {
        const vela::f32 v = rect[1];
        rect[1] = rect[3];
        rect[3] = v;
    }
    vertices[0].TCoords.set(rect[0], rect[1]);
    vertices[1].TCoords.set(rect[2], rect[1]);
    vertices[2].TCoords.set(rect[0], rect[3]);
    vertices[3].TCoords.set(rect[2], rect[3]);
}

void CameraSceneNode::layoutBackground(int imageWidth, int imageHeight, bool swapped, int renderWidth,
                                       int renderHeight)
{
    // A zero size would divide by zero below; the previous layout stays in force instead.
    if (renderWidth == 0 || renderHeight == 0 || imageWidth <= 0 || imageHeight <= 0)
        return;
    const float a = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    // When the image is shown turned by a quarter, the screen's aspect is taken in the image's own
    // axes: a 1080 x 1920 screen then counts as 1.78, not 0.56.
    const float s = swapped ? static_cast<float>(renderHeight) / static_cast<float>(renderWidth)
                            : static_cast<float>(renderWidth) / static_cast<float>(renderHeight);
    // t is the share of the image cut off at top and bottom each, r the share cut at left and
    // right each; at most one is non-zero. A 640 x 480 image (1.333) on a 1920 x 1080 screen
    // (1.778) gives t = (1 - 0.75) / 2 = 0.125.
    float t = 0.0f;
    float r = 0.0f;
    if (a < s)
        t = (1.0f - a / s) / 2.0f;
    else if (a > s)
        r = (1.0f - s / a) / 2.0f;

    const vela::f32 whole[4] = {0, 0, 1, 1};
    bool isWhole = true;
    for (int i = 0; i < 4; ++i)
        isWhole = isWhole && std::fabs(rect[i] - whole[i]) <= 1e-6f;
    if (!isWhole) {
        for (int i = 0; i < 4; ++i)
            baseRect[i] = whole[i];
        updateTextureCoordinates();
    }

    const vela::f32 w = static_cast<vela::f32>(imageWidth);
    const vela::f32 h = static_cast<vela::f32>(imageHeight);
    vertices[0].Pos.set(0, 0, 0);
    vertices[1].Pos.set(w, 0, 0);
    vertices[2].Pos.set(0, h, 0);
    vertices[3].Pos.set(w, h, 0);
    box = vela::core::aabbox3df(vela::core::vector3df(0, 0, 0), vela::core::vector3df(w, h, 0));

    backgroundMatrix.makeIdentity();
    vela::f32* m = backgroundMatrix.pointer();
    // Maps image pixels to clip space with the cropped margins outside -1..1. With t = 0.125 and h
    // = 480, y = 0 lands at -1.333, y = 60 at -1 and y = 420 at 1, so 60 rows are lost on each
    // side.
    m[0] = 2.0f / (w * (1.0f - 2.0f * r));
    m[5] = 2.0f / (h * (1.0f - 2.0f * t));
    m[12] = -1.0f / (1.0f - 2.0f * r);
    m[13] = -1.0f / (1.0f - 2.0f * t);

    setScreenSize(renderWidth, renderHeight);
}

void CameraSceneNode::setScreenSize(int renderWidth, int renderHeight)
{
    if (renderWidth == 0 || renderHeight == 0)
        return;
    screenMatrix.makeIdentity();
    vela::f32* sm = screenMatrix.pointer();
    // Pixel (0, 0) goes to (-1, 1) and (renderWidth, renderHeight) to (1, -1); the negative y
    // scale turns the downward pixel axis up.
    sm[0] = 2.0f / static_cast<vela::f32>(renderWidth);
    sm[5] = -2.0f / static_cast<vela::f32>(renderHeight);
    sm[12] = -1.0f;
    sm[13] = 1.0f;
}

void CameraSceneNode::setScreenRoll(int screenRotation)
{
    // The rotation counts quarter turns, so 1 is 90 degrees about z. The absolute transform is
    // updated at once because getBackgroundTransform reads it.
    setRotation(vela::core::vector3df(0, 0, 90.0f * static_cast<vela::f32>(screenRotation)));
    updateAbsolutePosition();
}

vela::core::CMatrix4 CameraSceneNode::getBackgroundTransform() const
{
    return getAbsoluteTransformation() * backgroundMatrix;
}

}  // namespace trelvo
