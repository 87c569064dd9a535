#ifndef VELA_SCENE_I_TEXT_SCENE_NODE_H
#define VELA_SCENE_I_TEXT_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

// A text drawn by a font at the screen position of the node.
class ITextSceneNode : public ISceneNode {
 public:
  ITextSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                 const core::vector3df& position = core::vector3df(0, 0, 0))
      : ISceneNode(parent, mgr, id, position) {}

  virtual void setText(const wchar_t* text) = 0;
  virtual void setTextColor(video::SColor color) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
