#ifndef VELA_SCENE_I_SCENE_NODE_ANIMATOR_FACTORY_H
#define VELA_SCENE_I_SCENE_NODE_ANIMATOR_FACTORY_H

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

// Creates animators by type name or code; a target node gets the animator too.
// The animator returned holds one reference for the caller.
class ISceneNodeAnimatorFactory : public virtual IReferenceCounted {
 public:
  virtual ISceneNodeAnimator* createSceneNodeAnimator(const c8* typeName, ISceneNode* target) = 0;
  virtual ISceneNodeAnimator* createSceneNodeAnimator(ESCENE_NODE_ANIMATOR_TYPE type, ISceneNode* target) = 0;
  virtual u32 getCreatableSceneNodeAnimatorTypeCount() const = 0;
  virtual ESCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 idx) const = 0;
  virtual const c8* getCreateableSceneNodeAnimatorTypeName(ESCENE_NODE_ANIMATOR_TYPE type) const = 0;
  virtual const c8* getCreateableSceneNodeAnimatorTypeName(u32 idx) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
