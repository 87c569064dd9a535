// Camera-facing quad.
#include "engine/scene/shapes/CBillboardSceneNode.h"

#include "engine/DebugMaterialType.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

// Fills in everything that stays fixed, namely indices and texture coordinates. The corners start
// at the origin and get real positions from updateVertices, which needs an active camera.
CBillboardSceneNode::CBillboardSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                                         const core::vector3df& position, const core::dimension2d<f32>& size,
                                         video::SColor colorTop, video::SColor colorBottom)
    : IBillboardSceneNode(parent, mgr, id, position), UpVector(0.0f, 1.0f, 0.0f) {
  VELA_SET_DEBUG_NAME("CBillboardSceneNode");
  setSize(size);
  // Two triangles share the diagonal from corner 0 to corner 2. The corners run bottom right, top
  // right, top left, bottom left, and the texture coordinates, positions and colours all rely on
  // that order.
  const u16 order[6] = {0, 2, 1, 0, 3, 2};
  for (u32 i = 0; i < 6; ++i) indices[i] = order[i];
  const f32 tcoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  for (u32 i = 0; i < 4; ++i) {
    vertices[i].Pos.set(0, 0, 0);
    vertices[i].Normal.set(0, 0, 0);
    vertices[i].TCoords.set(tcoords[i][0], tcoords[i][1]);
  }
  setColor(colorTop, colorBottom);
}

void CBillboardSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_AUTOMATIC);
  ISceneNode::OnRegisterSceneNode();
}

// Rebuilds the four corners from the current camera. Without a camera or driver it returns early
// and the corners keep their previous values.
void CBillboardSceneNode::updateVertices() {
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!camera || !driver) return;

  const core::vector3df pos = getAbsolutePosition();
  const core::vector3df view = camera->getTarget() - camera->getAbsolutePosition();

  // With up (0,1,0) and a view along (0,0,1) the product is (1,0,0), so horizontal points to the
  // right on screen.
  core::vector3df horizontal = UpVector.crossProduct(view);
  // The product is zero when the camera looks exactly along the up vector, and normalizing it
  // would give no direction. Swapping X and Y turns the usual (0,1,0) into (1,0,0), a usable side
  // vector.
  if (horizontal.getLength() == 0.0f) horizontal.set(UpVector.Y, UpVector.X, UpVector.Z);
  horizontal.normalize();
  horizontal *= 0.5f * Size.Width * RelativeScale.X;

  // This vector points down the screen: (1,0,0) x (0,0,1) gives (0,-1,0). That is why the bottom
  // corners 0 and 3 add it and the top corners subtract it. It must be normalized before scaling,
  // since its length still carries the half width and the view distance.
  core::vector3df vertical = horizontal.crossProduct(view);
  vertical.normalize();
  vertical *= 0.5f * Size.Height * RelativeScale.Y;

  const core::vector3df normal = -view;
  for (u32 i = 0; i < 4; ++i) vertices[i].Normal = normal;
  vertices[0].Pos = pos + horizontal + vertical;
  vertices[1].Pos = pos + horizontal - vertical;
  vertices[2].Pos = pos - horizontal - vertical;
  vertices[3].Pos = pos - horizontal + vertical;
}

void CBillboardSceneNode::render() {
  updateVertices();
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver) return;

  if (DebugDataVisible & EDS_BBOX) {
    // The debug box is kept in node space and needs the node's transformation, whereas the quad
    // below is already in world space.
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    video::SMaterial debug;
    debug.Lighting = false;
    debug.AntiAliasing = 0;
    debug.Thickness = 2.0f;
    debug.MaterialType = static_cast<video::E_MATERIAL_TYPE>(DebugMaterialType);
    debug.setTexture(0, driver->findTexture("default_texture"));
    driver->setMaterial(debug);
    driver->draw3DBox(BBox, video::SColor(0xFFFFFFFF));
  }

  driver->setCurrentRenderNode(this);
  // Identity, because updateVertices has put the node position into the corners; using the node's
  // matrix would apply it twice.
  driver->setTransform(video::ETS_WORLD, core::IdentityMatrix());
  driver->setMaterial(Material);
  driver->drawVertexPrimitiveList(vertices, 4, indices, 2, video::EVT_STANDARD, video::EPT_TRIANGLES, video::EIT_16BIT);
  // Cleared after the draw so that later draw calls are not attributed to this node.
  driver->setCurrentRenderNode(nullptr);
}

void CBillboardSceneNode::setSize(const core::dimension2d<f32>& size) {
  noteNodeChange();
  Size = size;
  // A zero side is replaced by 1 so the stored size always spans a visible quad; negative values
  // pass through unchanged.
  if (Size.Width == 0.0f) Size.Width = 1.0f;
  if (Size.Height == 0.0f) Size.Height = 1.0f;
  const f32 w = 0.5f * size.Width;
  const f32 h = 0.5f * size.Height;
  BBox.MinEdge.set(-w, -h, 0.0f);
  BBox.MaxEdge.set(w, h, 0.0f);
}

void CBillboardSceneNode::setColor(const video::SColor& topColor, const video::SColor& bottomColor) {
  // Corners 1 and 2 form the top edge and 0 and 3 the bottom one, so the colours blend vertically
  // across the quad.
  vertices[0].Color = bottomColor;
  vertices[1].Color = topColor;
  vertices[2].Color = topColor;
  vertices[3].Color = bottomColor;
}

void CBillboardSceneNode::setColor(const video::SColor& overallColor) {
  for (u32 i = 0; i < 4; ++i) vertices[i].Color = overallColor;
}

void CBillboardSceneNode::getColor(video::SColor& topColor, video::SColor& bottomColor) const {
  topColor = vertices[1].Color;
  bottomColor = vertices[0].Color;
}

void CBillboardSceneNode::getVertices(video::S3DVertex out[4]) const {
  for (u32 i = 0; i < 4; ++i) out[i] = vertices[i];
}

ISceneNode* CBillboardSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CBillboardSceneNode* nb = new CBillboardSceneNode(newParent, newManager, ID, RelativeTranslation, Size);
  nb->cloneMembers(this, newManager);
  nb->Material = Material;
  // With a parent, the parent's reference keeps the clone alive and the creation reference is
  // given up. Without one, the caller receives that reference and has to drop it.
  if (newParent) nb->drop();
  return nb;
}

void CBillboardSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IBillboardSceneNode::serializeAttributes(out, options);
  out->addFloat("Width", Size.Width);
  out->addFloat("Height", Size.Height);
  out->addColor("Shade_Top", vertices[1].Color);
  out->addColor("Shade_Down", vertices[0].Color);
}

void CBillboardSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  Size.Width = in->getAttributeAsFloat("Width");
  Size.Height = in->getAttributeAsFloat("Height");
  const video::SColor top = in->getAttributeAsColor("Shade_Top");
  const video::SColor bottom = in->getAttributeAsColor("Shade_Down");
  IBillboardSceneNode::deserializeAttributes(in, options);
  setColor(top, bottom);
  // Runs the loaded sides through the zero check and rebuilds the box, which assigning Size
  // directly does not do.
  setSize(Size);
}

}  // namespace scene
}  // namespace vela
