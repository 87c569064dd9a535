#ifndef VELA_SCENE_C_DEFAULT_SCENE_NODE_ANIMATOR_FACTORY_H
#define VELA_SCENE_C_DEFAULT_SCENE_NODE_ANIMATOR_FACTORY_H

#include "engine/ICursorControl.h"
#include "engine/scene/animators/ISceneNodeAnimatorFactory.h"

namespace vela {
namespace scene {

// The engine's nine animator types with fixed default arguments.
class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory {
 public:
  CDefaultSceneNodeAnimatorFactory(ISceneManager* mgr, gui::ICursorControl* crs);
  ~CDefaultSceneNodeAnimatorFactory() override;

  ISceneNodeAnimator* createSceneNodeAnimator(const c8* typeName, ISceneNode* target) override;
  ISceneNodeAnimator* createSceneNodeAnimator(ESCENE_NODE_ANIMATOR_TYPE type, ISceneNode* target) override;
  u32 getCreatableSceneNodeAnimatorTypeCount() const override { return ESNAT_COUNT; }
  ESCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 idx) const override;
  const c8* getCreateableSceneNodeAnimatorTypeName(ESCENE_NODE_ANIMATOR_TYPE type) const override;
  const c8* getCreateableSceneNodeAnimatorTypeName(u32 idx) const override;

 private:
  ISceneManager* Manager;
  gui::ICursorControl* CursorControl;
};

}  // namespace scene
}  // namespace vela

#endif
