#ifndef VELA_SCENE_I_LIGHT_MANAGER_H
#define VELA_SCENE_I_LIGHT_MANAGER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/velaArray.h"
#include "engine/scene/nodes/ESceneNodeTypes.h"

namespace vela {
namespace scene {

class ISceneNode;

// Application hooks around drawAll, each render pass and each node.
class ILightManager : public IReferenceCounted {
 public:
  // The lights registered this frame; the manager may reorder or shorten the list.
  virtual void OnPreRender(core::array<ISceneNode*>& lightList) = 0;
  virtual void OnPostRender() = 0;
  virtual void OnRenderPassPreRender(E_SCENE_NODE_RENDER_PASS renderPass) = 0;
  virtual void OnRenderPassPostRender(E_SCENE_NODE_RENDER_PASS renderPass) = 0;
  virtual void OnNodePreRender(ISceneNode* node) = 0;
  virtual void OnNodePostRender(ISceneNode* node) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
