/*
 * Builds the node with a box from -1 to 1 on each axis and switches automatic culling off.
 */
#include "engine/scene/nodes/CDummyTransformationSceneNode.h"

namespace vela {
namespace scene {

CDummyTransformationSceneNode::CDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id)
    : IDummyTransformationSceneNode(parent, mgr, id), Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)) {
  setAutomaticCulling(0);
}

}  // namespace scene
}  // namespace vela
