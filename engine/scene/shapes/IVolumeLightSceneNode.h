/*
 * Gives callers a common interface to a light cone, with its two subdivision counts and its foot
 * and tail colours, whatever class builds it. It stores nothing itself and passes the transform on
 * to ISceneNode.
 */
#ifndef VELA_SCENE_I_VOLUME_LIGHT_SCENE_NODE_H
#define VELA_SCENE_I_VOLUME_LIGHT_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace scene {

// A light-volume cone drawn in the transparent pass.
class IVolumeLightSceneNode : public ISceneNode {
 public:
  // Position, rotation and scale have no defaults here, so a derived class must pass all three.
  IVolumeLightSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                        const core::vector3df& rotation, const core::vector3df& scale)
      : ISceneNode(parent, mgr, id, position, rotation, scale) {}

  virtual void setSubDivideU(const u32 inU) = 0;
  virtual void setSubDivideV(const u32 inV) = 0;
  virtual u32 getSubDivideU() const = 0;
  virtual u32 getSubDivideV() const = 0;
  virtual void setFootColor(const video::SColor inColor) = 0;
  virtual void setTailColor(const video::SColor inColor) = 0;
  virtual video::SColor getFootColor() const = 0;
  virtual video::SColor getTailColor() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
