/*
 * Reports a stored box that takes no account of the children, so adding or moving a child does not
 * change it.
 */
#ifndef VELA_C_EMPTY_SCENE_NODE_H
#define VELA_C_EMPTY_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

// Groups its children; registers for drawing but draws nothing.
class CEmptySceneNode : public ISceneNode {
 public:
  CEmptySceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id);

  void OnRegisterSceneNode() override;
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  // The four letters are packed into one id and cast, so the value need not be a named enumerator.
  ESCENE_NODE_TYPE getType() const override { return static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('e', 'm', 't', 'y')); }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

 private:
  core::aabbox3df Box;
};

}  // namespace scene
}  // namespace vela

#endif
