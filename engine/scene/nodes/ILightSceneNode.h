#ifndef VELA_SCENE_I_LIGHT_SCENE_NODE_H
#define VELA_SCENE_I_LIGHT_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SLight.h"

namespace vela {
namespace scene {

// One dynamic light placed in the scene graph; it reaches the driver each
// frame it is drawn in the light pass.
class ILightSceneNode : public ISceneNode {
 public:
  ILightSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                  const core::vector3df& position = core::vector3df(0, 0, 0))
      : ISceneNode(parent, mgr, id, position) {}

  virtual void setLightData(const video::SLight& light) = 0;
  virtual const video::SLight& getLightData() const = 0;
  virtual video::SLight& getLightData() = 0;
  // Also sets the attenuation to (0, 1 / radius, 0).
  virtual void setRadius(f32 radius) = 0;
  virtual f32 getRadius() const = 0;
  virtual void setLightType(video::E_LIGHT_TYPE type) = 0;
  virtual video::E_LIGHT_TYPE getLightType() const = 0;
  virtual void enableCastShadow(bool shadow = true) = 0;
  virtual bool getCastShadow() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
