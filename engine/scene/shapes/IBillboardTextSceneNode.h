#ifndef VELA_SCENE_I_BILLBOARD_TEXT_SCENE_NODE_H
#define VELA_SCENE_I_BILLBOARD_TEXT_SCENE_NODE_H

#include "engine/scene/shapes/IBillboardSceneNode.h"

namespace vela {
namespace scene {

// A text of camera-facing glyph quads from a bitmap font.
class IBillboardTextSceneNode : public IBillboardSceneNode {
 public:
  IBillboardTextSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                          const core::vector3df& position = core::vector3df(0, 0, 0))
      : IBillboardSceneNode(parent, mgr, id, position) {}

  virtual void setText(const wchar_t* text) = 0;
  virtual void setTextColor(video::SColor color) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
