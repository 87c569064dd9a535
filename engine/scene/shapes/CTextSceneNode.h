/*
 * Declares a node that keeps a text, a colour and a font and draws the text at the screen point of
 * its 3D position. The setters only replace stored values, which render reads at the next draw, so
 * no rebuild is needed. The font and the collision manager are held as pointers, and without
 * either render draws nothing.
 */
#ifndef VELA_SCENE_C_TEXT_SCENE_NODE_H
#define VELA_SCENE_C_TEXT_SCENE_NODE_H

#include "engine/core/velaString.h"
#include "engine/scene/shapes/ITextSceneNode.h"

namespace vela {
namespace gui {
class IGUIFont;
}
namespace scene {

class ISceneCollisionManager;

// Projects its position to the screen each frame and has the font draw the
// text centred there.
class CTextSceneNode : public ITextSceneNode {
 public:
  CTextSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, gui::IGUIFont* font,
                 ISceneCollisionManager* coll, const core::vector3df& position = core::vector3df(0, 0, 0),
                 const wchar_t* text = nullptr, video::SColor color = video::SColor(100, 0, 0, 0));
  ~CTextSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

  void setText(const wchar_t* text) override { Text = text; }
  void setTextColor(video::SColor color) override { Color = color; }

  const core::stringw& getText() const { return Text; }
  video::SColor getTextColor() const { return Color; }

 private:
  core::stringw Text;
  video::SColor Color;
  gui::IGUIFont* Font;
  ISceneCollisionManager* Coll;
  // Fixed at -1 to 1 on each axis by the constructor; setText does not resize it.
  core::aabbox3df Box;
};

}  // namespace scene
}  // namespace vela

#endif
