#ifndef VELA_SCENE_I_SHADOW_VOLUME_SCENE_NODE_H
#define VELA_SCENE_I_SHADOW_VOLUME_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

class IMesh;

// Stencil shadow volumes of its parent's mesh, one per shadow-casting light nearby.
class IShadowVolumeSceneNode : public ISceneNode {
 public:
  IShadowVolumeSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id) : ISceneNode(parent, mgr, id) {}

  // Holds one reference to the mesh; volumes keep their old contents until the next update.
  virtual void setShadowMesh(const IMesh* mesh) = 0;
  // Rebuilds the volumes for the driver's current dynamic lights.
  virtual void updateShadowVolumes() = 0;
};

}  // namespace scene
}  // namespace vela

#endif
