/*
 * Draws one textured quad whose corners are rebuilt from the active camera at each render. setSize
 * fixes the extents and the box used for picking, and updateVertices turns the extents into corner
 * positions. getVertices returns the corners as last built, so a caller needing current ones runs
 * updateVertices first. A world-space-facing plane holds world positions and is drawn with the
 * identity matrix; otherwise the node's transformation is applied on drawing and on reading.
 */
#include "Rendering/Geometries/PlaneSceneNode.h"

#include "engine/DebugMaterialType.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

PlaneSceneNode::PlaneSceneNode(ISceneNode* parent, ISceneManager* manager, const core::vector3df& position,
                               const core::dimension2d<f32>& planeSize, bool worldSpaceFacing)
    : IBillboardSceneNode(parent, manager, 667, position), worldSpaceFacing(worldSpaceFacing)
{
    // The two triangles share the diagonal from corner 0 to corner 2. Corners run bottom right,
    // top right, top left, bottom left, and the texture coordinates below follow the same order.
    const u16 order[6] = {0, 2, 1, 0, 3, 2};
    for (u32 i = 0; i < 6; ++i)
        indices[i] = order[i];
    const f32 tcoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    for (u32 i = 0; i < 4; ++i) {
        vertices[i].Color = video::SColor(0xFFFFFFFF);
        vertices[i].TCoords.set(tcoords[i][0], tcoords[i][1]);
    }
    setSize(planeSize);
}

void PlaneSceneNode::OnRegisterSceneNode()
{
    // The quad goes to the transparent pass whatever its material type is.
    if (isTrulyVisible() && SceneManager)
        SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
    if (IsVisible)
        ISceneNode::OnRegisterSceneNode();
}

void PlaneSceneNode::updateVertices()
{
    // Without a camera the corners keep their previous positions.
    ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    if (!camera)
        return;
    // A world-space-facing quad carries its position in its corners; the other kind is built
    // around zero and placed by the node's transformation.
    const core::vector3df origin = worldSpaceFacing ? getAbsolutePosition() : core::vector3df(0, 0, 0);
    core::vector3df view = camera->getTarget() - camera->getAbsolutePosition();
    view.normalize();
    const core::vector3df up = camera->getUpVector();
    // With up (0, 1, 0) and view (0, 0, 1), horizontal is (1, 0, 0) and vertical below becomes (0,
    // -1, 0). Vertical thus points down the picture, which makes corner 0 the bottom right one.
    core::vector3df horizontal = up.crossProduct(view);
    // Looking straight along the up vector gives a zero cross product, which has no direction.
    // Swapping x and y of up replaces it: (0, 1, 0) gives (1, 0, 0).
    if (horizontal.getLength() == 0.0f)
        horizontal.set(up.Y, up.X, up.Z);
    horizontal.normalize();
    horizontal *= 0.5f * size.Width;
    core::vector3df vertical = horizontal.crossProduct(view);
    vertical.normalize();
    vertical *= 0.5f * size.Height;
    for (u32 i = 0; i < 4; ++i)
        vertices[i].Normal = -view;
    // For a 4 x 2 plane at zero, with the view above, corner 0 is (2, -1, 0) and corner 2 is (-2,
    // 1, 0).
    vertices[0].Pos = origin + horizontal + vertical;
    vertices[1].Pos = origin + horizontal - vertical;
    vertices[2].Pos = origin - horizontal - vertical;
    vertices[3].Pos = origin - horizontal + vertical;
}

void PlaneSceneNode::render()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    // The camera or the node may have moved since the last frame, so the corners are rebuilt
    // before drawing.
    updateVertices();
    if (DebugDataVisible & EDS_BBOX) {
        driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
        video::SMaterial debug;
        debug.Lighting = false;
        debug.Thickness = 2.0f;
        debug.MaterialType = static_cast<video::E_MATERIAL_TYPE>(DebugMaterialType);
        debug.setTexture(0, driver->findTexture("default_texture"));
        driver->setMaterial(debug);
        driver->draw3DBox(box, video::SColor(0xFFFFFFFF));
    }
    // World positions already include the node's position; applying its transformation too would
    // move the quad twice.
    driver->setTransform(video::ETS_WORLD, worldSpaceFacing ? core::IdentityMatrix() : AbsoluteTransformation);
    driver->setCurrentRenderNode(this);
    driver->setMaterial(material);
    material.BackfaceCulling = false;
    driver->drawVertexPrimitiveList(vertices, 4, indices, 2, video::EVT_STANDARD, video::EPT_TRIANGLES,
                                    video::EIT_16BIT);
    driver->setCurrentRenderNode(nullptr);
}

void PlaneSceneNode::setSize(const core::dimension2d<f32>& value)
{
    noteNodeChange();
    size = value;
    // Keeps the extents non-zero, so a plane multiplied by 0 becomes 1 wide and can still be
    // scaled up by later multiplication.
    if (size.Width == 0.0f)
        size.Width = 1.0f;
    if (size.Height == 0.0f)
        size.Height = 1.0f;
    // The box is flat in the node's own xy plane and, unlike the corners, does not turn with the
    // camera.
    box.MinEdge.set(-0.5f * size.Width, -0.5f * size.Height, 0.0f);
    box.MaxEdge.set(0.5f * size.Width, 0.5f * size.Height, 0.0f);
    if (SceneManager) {
        // Built from the node's box, so it must come after the box is set. The drop gives up the
        // reference from the creation once the node has been handed the selector.
        ITriangleSelector* selector = SceneManager->createTriangleSelectorFromBoundingBox(this);
        setTriangleSelector(selector);
        if (selector)
            selector->drop();
    }
}

void PlaneSceneNode::setColor(const video::SColor& top, const video::SColor& bottom)
{
    vertices[0].Color = bottom;
    vertices[1].Color = top;
    vertices[2].Color = top;
    vertices[3].Color = bottom;
}

void PlaneSceneNode::setColor(const video::SColor& overall)
{
    for (u32 i = 0; i < 4; ++i)
        vertices[i].Color = overall;
}

void PlaneSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = vertices[1].Color;
    // One corner of each pair is enough, since both setters give the two top corners one colour
    // and the two bottom corners one colour.
    bottom = vertices[0].Color;
}

void PlaneSceneNode::getVertices(video::S3DVertex out[4]) const
{
    for (u32 i = 0; i < 4; ++i) {
        out[i] = vertices[i];
        if (!worldSpaceFacing)
            AbsoluteTransformation.transformVect(out[i].Pos);
    }
}

void PlaneSceneNode::setMaterialTexture(u32 layer, video::ITexture* texture)
{
    // A layer beyond the material's last one is ignored.
    if (layer < video::MATERIAL_MAX_TEXTURES)
        material.TextureLayer[layer].Texture = texture;
}

void PlaneSceneNode::setMaterialType(video::E_MATERIAL_TYPE type)
{
    material.MaterialType = type;
}

void PlaneSceneNode::setMaterialFlag(video::E_MATERIAL_FLAG flag, bool value)
{
    material.setFlag(flag, value);
}

}  // namespace scene
}  // namespace vela
