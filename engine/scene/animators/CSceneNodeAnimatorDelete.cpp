#include "engine/scene/animators/CSceneNodeAnimatorDelete.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

const c8* const DELETE_ANIMATORS_DISABLED = "DeleteAnimatorsDisabled";

void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, u32 timeMs) {
  if (timeMs <= FinishTime) return;
  HasFinished = true;
  if (node && SceneManager) {
    io::IAttributes* params = SceneManager->getParameters();
    if (!params || !params->getAttributeAsBool(DELETE_ANIMATORS_DISABLED)) SceneManager->addToDeletionQueue(node);
  }
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::createClone(ISceneNode*, ISceneManager*) {
  return new CSceneNodeAnimatorDelete(SceneManager, FinishTime);
}

}  // namespace scene
}  // namespace vela
