// Camera-facing text built from a bitmap font's sprites.
#include "engine/scene/shapes/CBillboardTextSceneNode.h"

#include "engine/gui/IGUIFontBitmap.h"
#include "engine/os.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {
// The cast holds because the constructor fills the mesh with SMeshBuffer objects alone. The index
// must be below the buffer count.
SMeshBuffer* bufferOf(SMesh* mesh, u32 i) { return static_cast<SMeshBuffer*>(mesh->getMeshBuffer(i)); }
}  // namespace

CBillboardTextSceneNode::CBillboardTextSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                                                 gui::IGUIFont* font, const wchar_t* text,
                                                 const core::vector3df& position, const core::dimension2d<f32>& size,
                                                 video::SColor colorTop, video::SColor colorBottom)
    : IBillboardTextSceneNode(parent, mgr, id, position),
      Font(nullptr),
      BBox(-1, -1, -1, 1, 1, 1),
      ColorTop(colorTop),
      ColorBottom(colorBottom),
      Mesh(nullptr) {
  VELA_SET_DEBUG_NAME("CBillboardTextSceneNode");
  Material.MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  Material.MaterialTypeParam = 1.f / 255.f;
  Material.Lighting = false;
  Material.ZWriteEnable = false;
  Material.BackfaceCulling = false;
  Material.ZBuffer = video::ECFN_LESSEQUAL;

  // With no font, or one that is not a bitmap font, both Font and Mesh stay null and the other
  // methods treat the node as having nothing to show.
  if (font) {
    if (font->getType() == gui::EGFT_BITMAP) {
      Font = static_cast<gui::IGUIFontBitmap*>(font);
      Font->grab();
      Mesh = new SMesh();
      gui::IGUISpriteBank* bank = Font->getSpriteBank();
      const u32 textures = bank ? bank->getTextureCount() : 0;
      // One buffer is made per texture in the bank, in the same order, so a texture number is also
      // a buffer index. setText depends on this when it picks the buffer for a glyph.
      for (u32 i = 0; i < textures; ++i) {
        SMeshBuffer* buffer = new SMeshBuffer();
        // The material is copied, so it has to be complete before this loop; later changes go
        // through getMaterial(i).
        buffer->Material = Material;
        buffer->Material.setTexture(0, bank->getTexture(i));
        Mesh->addMeshBuffer(buffer);
        // The mesh keeps its own reference after addMeshBuffer, so the creation reference is
        // released here.
        buffer->drop();
      }
    } else {
      os::Printer::log("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION);
    }
  }
  setText(text);
  setSize(size);
}

CBillboardTextSceneNode::~CBillboardTextSceneNode() {
  if (Font) Font->drop();
  if (Mesh) Mesh->drop();
}

// Rebuilds the glyph quads with texture coordinates and colours but leaves all positions at zero.
// OnRegisterSceneNode places them, as that depends on the camera. Without a mesh the text is not
// even stored.
void CBillboardTextSceneNode::setText(const wchar_t* text) {
  if (!Mesh) return;
  Text = text;
  // Symbol entries hold offsets into the buffers, so both are emptied together; an entry left over
  // would point at vertices of the old text.
  Symbol.clear();
  for (u32 i = 0; i < Mesh->getMeshBufferCount(); ++i) {
    bufferOf(Mesh, i)->Vertices.set_used(0);
    bufferOf(Mesh, i)->Indices.set_used(0);
  }
  if (!Font) return;
  gui::IGUISpriteBank* bank = Font->getSpriteBank();
  if (!bank) return;
  const core::array<gui::SGUISprite>& sprites = bank->getSprites();
  const core::array<core::rect<s32>>& rects = bank->getPositions();

  for (u32 i = 0; i < Text.size(); ++i) {
    const wchar_t* c = &Text[i];
    const u32 spriteNo = Font->getSpriteNoFromChar(c);
    // A character the bank cannot show is left out.
    if (spriteNo >= sprites.size() || sprites[spriteNo].Frames.empty()) continue;
    const gui::SGUISpriteFrame& frame = sprites[spriteNo].Frames[0];
    // The buffers were counted at construction, so a glyph on a texture added to the bank
    // afterwards is skipped instead of indexing past the mesh.
    if (frame.rectNumber >= rects.size() || frame.textureNumber >= Mesh->getMeshBufferCount()) continue;
    const video::ITexture* texture = bank->getTexture(frame.textureNumber);
    if (!texture) continue;
    const core::rect<s32>& r = rects[frame.rectNumber];
    const core::dimension2d<u32>& ts = texture->getSize();
    // An empty texture counts as one pixel wide and high to avoid a division by zero below.
    const f32 w = static_cast<f32>(ts.Width ? ts.Width : 1);
    const f32 h = static_cast<f32>(ts.Height ? ts.Height : 1);
    // The rectangle is widened by half a pixel on all sides. For a glyph from x = 10 to 20 on a
    // texture 256 wide, left is 9.5 / 256 = 0.037 and right is 20.5 / 256 = 0.080.
    const f32 left = (static_cast<f32>(r.UpperLeftCorner.X) - 0.5f) / w;
    const f32 top = (static_cast<f32>(r.UpperLeftCorner.Y) - 0.5f) / h;
    const f32 right = (static_cast<f32>(r.LowerRightCorner.X) + 0.5f) / w;
    const f32 bottom = (static_cast<f32>(r.LowerRightCorner.Y) + 0.5f) / h;

    SMeshBuffer* buffer = bufferOf(Mesh, frame.textureNumber);
    SSymbolInfo info;
    info.bufNo = frame.textureNumber;
    info.Width = static_cast<f32>(r.getWidth());
    // Kerning is looked up against the previous character of the text, even if that one was
    // skipped as not showable; the first character has none and passes null.
    info.Kerning = static_cast<f32>(Font->getKerningWidth(c, i > 0 ? &Text[i - 1] : nullptr));
    info.firstInd = buffer->Indices.size();
    // Must be read before the four vertices are pushed, because it marks where this glyph starts
    // in its buffer.
    info.firstVert = buffer->Vertices.size();

    video::S3DVertex v;
    v.Pos.set(0, 0, 0);
    v.Normal.set(0, 0, 0);
    v.Color = ColorBottom;
    v.TCoords.set(right, bottom);
    buffer->Vertices.push_back(v);
    v.Color = ColorTop;
    v.TCoords.set(right, top);
    buffer->Vertices.push_back(v);
    v.TCoords.set(left, top);
    buffer->Vertices.push_back(v);
    v.Color = ColorBottom;
    v.TCoords.set(left, bottom);
    buffer->Vertices.push_back(v);
    const u16 order[6] = {0, 2, 1, 0, 3, 2};
    // Indices are relative to the whole buffer. The third glyph of a texture starts at vertex 8
    // and gets 8, 10, 9, 8, 11, 10.
    for (u16 k : order) buffer->Indices.push_back(static_cast<u16>(info.firstVert + k));
    Symbol.push_back(info);
  }
}

// Sums glyph widths and kerning in font pixels; the result serves as the divisor that maps pixels
// to the node's width. Widths 10 and 14 with kerning 1 each give 26, and empty text gives 1.
f32 CBillboardTextSceneNode::getTextLength() const {
  f32 length = 0.0f;
  for (u32 i = 0; i < Symbol.size(); ++i) length += Symbol[i].Width + Symbol[i].Kerning;
  // Zero-width glyphs would divide 0 by 0 below.
  return length > 0.0f ? length : 1.0f;
}

// Lays out the text for the current camera, then updates the box and queues the node. Doing this
// at registration means that render can simply draw the buffers.
void CBillboardTextSceneNode::OnRegisterSceneNode() {
  if (!IsVisible || !Font || !Mesh || !SceneManager) return;
  ICameraSceneNode* camera = SceneManager->getActiveCamera();
  if (!camera) return;

  const f32 length = getTextLength();
  core::vector3df view = camera->getTarget() - camera->getAbsolutePosition();
  view.normalize();
  const core::vector3df& up = camera->getUpVector();
  core::vector3df horizontal = up.crossProduct(view);
  // Looking straight along the up vector makes the product zero; swapping X and Y gives a side
  // vector to continue with.
  if (horizontal.getLength() == 0.0f) horizontal.set(up.Y, up.X, up.Z);
  horizontal.normalize();
  core::vector3df vertical = horizontal.crossProduct(view);
  // Points down the screen, so corners 0 and 3, which add it, are the bottom ones and match the
  // bottom colour set in setText.
  vertical.normalize();
  vertical *= 0.5f * Size.Height;
  const core::vector3df normal = -view;

  // The pen starts at the left edge, half the width away from the node position, so the text is
  // centred on the node.
  core::vector3df pen = getAbsolutePosition() - horizontal * (0.5f * Size.Width);
  for (u32 i = 0; i < Symbol.size(); ++i) {
    const SSymbolInfo& info = Symbol[i];
    // Half the glyph's share of the total width. With Size.Width 13, length 26 and glyphs of 10
    // and 14 plus kerning 1 each, the first has hw 2.5 and spans -6.5 to -1.5. The pen then moves
    // to -1, and the second spans -1 to 6. The last kerning brings the pen to 6.5, the right edge.
    const f32 hw = (info.Width / length) * Size.Width * 0.5f;
    pen += horizontal * hw;
    // A reference and not a copy, so the pen may move on to the next glyph just after all four
    // corners are written.
    const core::vector3df& c = pen;
    video::S3DVertex* v = &bufferOf(Mesh, info.bufNo)->Vertices[info.firstVert];
    for (u32 k = 0; k < 4; ++k) v[k].Normal = normal;
    v[0].Pos = c + horizontal * hw + vertical;
    v[1].Pos = c + horizontal * hw - vertical;
    v[2].Pos = c - horizontal * hw - vertical;
    v[3].Pos = c - horizontal * hw + vertical;
    pen += horizontal * (hw + Size.Width * info.Kerning / length);
  }

  // Buffer boxes come first, since the mesh box is built from them.
  for (u32 i = 0; i < Mesh->getMeshBufferCount(); ++i) Mesh->getMeshBuffer(i)->recalculateBoundingBox();
  Mesh->recalculateBoundingBox();
  BBox = Mesh->getBoundingBox();
  core::CMatrix4 inverse(core::CMatrix4::EM4CONST_NOTHING);
  // The constructor above leaves the elements unset, so they are cleared to have defined values
  // before getInverse writes to them.
  for (u32 i = 0; i < 16; ++i) inverse[i] = 0.0f;
  AbsoluteTransformation.getInverse(inverse);
  // The corners are in world space, but getBoundingBox users and the debug drawing apply the
  // node's transformation, so the box is taken back to node space.
  inverse.transformBoxEx(BBox);

  // Registered for the transparent pass because the glyphs are alpha blended and do not write
  // depth.
  SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
  ISceneNode::OnRegisterSceneNode();
}

void CBillboardTextSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!Mesh || !driver) return;
  // The glyph corners already include the node position, so no further transformation may be
  // applied.
  driver->setTransform(video::ETS_WORLD, core::IdentityMatrix());
  for (u32 i = 0; i < Mesh->getMeshBufferCount(); ++i) {
    IMeshBuffer* buffer = Mesh->getMeshBuffer(i);
    driver->setMaterial(buffer->getMaterial());
    driver->drawMeshBuffer(buffer);
  }
  if (DebugDataVisible & EDS_BBOX) {
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    video::SMaterial debug;
    debug.Lighting = false;
    driver->setMaterial(debug);
    driver->draw3DBox(BBox, video::SColor(0x00D0C398));
  }
}

video::SMaterial& CBillboardTextSceneNode::getMaterial(u32 i) {
  // An index past the buffers, or a node without a mesh, falls back to the node's own Material, so
  // a valid reference is returned in either case.
  if (Mesh && i < Mesh->getMeshBufferCount()) return Mesh->getMeshBuffer(i)->getMaterial();
  return Material;
}

u32 CBillboardTextSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

// Touches no vertices; the new size shows after the next OnRegisterSceneNode. Zero sides become 1
// so the text does not collapse to a line.
void CBillboardTextSceneNode::setSize(const core::dimension2d<f32>& size) {
  noteNodeChange();
  Size = size;
  if (Size.Width == 0.0f) Size.Width = 1.0f;
  if (Size.Height == 0.0f) Size.Height = 1.0f;
}

void CBillboardTextSceneNode::setColor(const video::SColor& topColor, const video::SColor& bottomColor) {
  if (!Mesh) return;
  // Remembered as well as applied, because setText creates new vertices from these two colours.
  ColorTop = topColor;
  ColorBottom = bottomColor;
  for (u32 i = 0; i < Symbol.size(); ++i) {
    video::S3DVertex* v = &bufferOf(Mesh, Symbol[i].bufNo)->Vertices[Symbol[i].firstVert];
    v[0].Color = bottomColor;
    v[3].Color = bottomColor;
    v[1].Color = topColor;
    v[2].Color = topColor;
  }
}

void CBillboardTextSceneNode::setColor(const video::SColor& overallColor) {
  if (!Mesh) return;
  for (u32 i = 0; i < Symbol.size(); ++i) {
    video::S3DVertex* v = &bufferOf(Mesh, Symbol[i].bufNo)->Vertices[Symbol[i].firstVert];
    for (u32 k = 0; k < 4; ++k) v[k].Color = overallColor;
  }
}

void CBillboardTextSceneNode::getColor(video::SColor& topColor, video::SColor& bottomColor) const {
  topColor = ColorTop;
  bottomColor = ColorBottom;
}

}  // namespace scene
}  // namespace vela
