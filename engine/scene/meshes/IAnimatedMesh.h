#ifndef VELA_SCENE_I_ANIMATED_MESH_H
#define VELA_SCENE_I_ANIMATED_MESH_H

#include "engine/scene/meshes/IMesh.h"

namespace vela {
namespace scene {

enum E_ANIMATED_MESH_TYPE { EAMT_UNKNOWN = 0, EAMT_MD2 = 1, EAMT_OBJ = 3, EAMT_SKINNED = 10 };

// A sequence of meshes, one per frame.
class IAnimatedMesh : public IMesh {
 public:
  virtual u32 getFrameCount() const = 0;
  // Callers that want no particular loop pass detail 255 and -1 for both loop ends.
  virtual IMesh* getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1, s32 endFrameLoop = -1) = 0;
  virtual E_ANIMATED_MESH_TYPE getMeshType() const { return EAMT_UNKNOWN; }
};

}  // namespace scene
}  // namespace vela

#endif
