/*
 * Builds, registers and copies a node that has no drawing of its own; its box is fixed and
 * automatic culling is off.
 */
#include "engine/scene/nodes/CEmptySceneNode.h"

#include "engine/scene/manager/ISceneManager.h"

namespace vela {
namespace scene {

CEmptySceneNode::CEmptySceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id)
    : ISceneNode(parent, mgr, id), Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)) {
  setAutomaticCulling(0);
}

void CEmptySceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_AUTOMATIC);
  // Runs for a hidden node too; the visibility test above guards this node's own registration
  // alone.
  ISceneNode::OnRegisterSceneNode();
}

ISceneNode* CEmptySceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CEmptySceneNode* nb = new CEmptySceneNode(newParent, newManager, ID);
  nb->cloneMembers(this, newManager);
  nb->Box = Box;
  // With a parent the creation reference is released, so the caller does not own the result.
  if (newParent) nb->drop();
  return nb;
}

}  // namespace scene
}  // namespace vela
