#ifndef VELA_SCENE_I_MESH_SCENE_NODE_H
#define VELA_SCENE_I_MESH_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

class IMesh;
class IMeshBuffer;

// A scene node that shows one static mesh.
class IMeshSceneNode : public ISceneNode {
 public:
  IMeshSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                 const core::vector3df& position = core::vector3df(0, 0, 0),
                 const core::vector3df& rotation = core::vector3df(0, 0, 0),
                 const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f))
      : ISceneNode(parent, mgr, id, position, rotation, scale) {}

  virtual void setMesh(IMesh* mesh) = 0;
  virtual IMesh* getMesh() = 0;
  // When set, the mesh buffers' own materials are drawn instead of the node's copies.
  virtual void setReadOnlyMaterials(bool readonly) = 0;
  virtual bool isReadOnlyMaterials() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
