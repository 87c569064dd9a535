#ifndef VELA_SCENE_C_DEFAULT_SCENE_NODE_FACTORY_H
#define VELA_SCENE_C_DEFAULT_SCENE_NODE_FACTORY_H

#include "engine/core/velaArray.h"
#include "engine/core/velaString.h"
#include "engine/scene/manager/ISceneNodeFactory.h"

namespace vela {
namespace scene {

class ISceneManager;

// The engine's own node types, made through the manager's add operations
// with fixed default arguments. Type names are case sensitive.
class CDefaultSceneNodeFactory : public ISceneNodeFactory {
 public:
  explicit CDefaultSceneNodeFactory(ISceneManager* mgr);

  ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent = nullptr) override;
  ISceneNode* addSceneNode(ESCENE_NODE_TYPE type, ISceneNode* parent = nullptr) override;
  u32 getCreatableSceneNodeTypeCount() const override { return SupportedSceneNodeTypes.size(); }
  ESCENE_NODE_TYPE getCreateableSceneNodeType(u32 idx) const override;
  // The first name of the code ("octree" for the octree's two names).
  const c8* getCreateableSceneNodeTypeName(ESCENE_NODE_TYPE type) const override;
  const c8* getCreateableSceneNodeTypeName(u32 idx) const override;

 private:
  struct SSceneNodeTypePair {
    SSceneNodeTypePair(ESCENE_NODE_TYPE type, const c8* name) : Type(type), TypeName(name) {}
    ESCENE_NODE_TYPE Type;
    core::stringc TypeName;
  };

  ESCENE_NODE_TYPE getTypeFromName(const c8* name) const;

  ISceneManager* Manager;
  core::array<SSceneNodeTypePair> SupportedSceneNodeTypes;
};

}  // namespace scene
}  // namespace vela

#endif
