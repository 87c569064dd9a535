#ifndef VELA_SCENE_C_BILLBOARD_TEXT_SCENE_NODE_H
#define VELA_SCENE_C_BILLBOARD_TEXT_SCENE_NODE_H

#include "engine/core/velaArray.h"
#include "engine/core/velaString.h"
#include "engine/scene/shapes/IBillboardTextSceneNode.h"
#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace gui {
class IGUIFont;
class IGUIFontBitmap;
}  // namespace gui
namespace scene {

struct SMesh;

// One textured quad per character from a bitmap font's sprite bank; the row
// of quads is turned towards the active camera at every registration and
// spans the node's width, centred on the node.
class CBillboardTextSceneNode : public IBillboardTextSceneNode {
 public:
  struct SSymbolInfo {
    u32 bufNo;
    f32 Width;
    f32 Kerning;
    u32 firstInd;
    u32 firstVert;
  };

  CBillboardTextSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, gui::IGUIFont* font, const wchar_t* text,
                          const core::vector3df& position, const core::dimension2d<f32>& size,
                          video::SColor colorTop, video::SColor colorBottom);
  ~CBillboardTextSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return BBox; }
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

  void setSize(const core::dimension2d<f32>& size) override;
  const core::dimension2d<f32>& getSize() const override { return Size; }
  void setColor(const video::SColor& topColor, const video::SColor& bottomColor) override;
  void setColor(const video::SColor& overallColor) override;
  void getColor(video::SColor& topColor, video::SColor& bottomColor) const override;
  // The quads live in the mesh: these three do nothing here.
  void getVertices(video::S3DVertex[4]) const override {}
  void updateVertices() override {}
  void setUpVector(const core::vector3df&) override {}

  void setText(const wchar_t* text) override;
  // Accepted without effect: the vertex colours carry the text's colour.
  void setTextColor(video::SColor) override {}

  const core::array<SSymbolInfo>& getSymbols() const { return Symbol; }
  SMesh* getMesh() const { return Mesh; }
  // Sum of the glyph widths and kernings (1 when that is not positive).
  f32 getTextLength() const;

 private:
  core::stringw Text;
  gui::IGUIFontBitmap* Font;
  core::dimension2d<f32> Size;
  core::aabbox3df BBox;
  video::SMaterial Material;
  video::SColor ColorTop;
  video::SColor ColorBottom;
  core::array<SSymbolInfo> Symbol;
  SMesh* Mesh;
};

}  // namespace scene
}  // namespace vela

#endif
