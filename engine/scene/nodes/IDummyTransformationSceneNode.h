#ifndef VELA_I_DUMMY_TRANSFORMATION_SCENE_NODE_H
#define VELA_I_DUMMY_TRANSFORMATION_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

// A node whose relative transformation is a free matrix edited in place.
class IDummyTransformationSceneNode : public ISceneNode {
 public:
  IDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id) : ISceneNode(parent, mgr, id) {}
  virtual core::CMatrix4& getRelativeTransformationMatrix() = 0;
};

}  // namespace scene
}  // namespace vela

#endif
