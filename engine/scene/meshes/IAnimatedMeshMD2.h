/*
 * Adds named animation loops to the animated mesh interface, looked up by name, by enum value or
 * listed by index. A lookup returns its range and speed through the three reference parameters.
 */
#ifndef VELA_SCENE_I_ANIMATED_MESH_MD2_H
#define VELA_SCENE_I_ANIMATED_MESH_MD2_H

#include "engine/scene/meshes/IAnimatedMesh.h"

namespace vela {
namespace scene {

// Standard MD2 animation loops.
enum EMD2_ANIMATION_TYPE {
  EMAT_STAND = 0,
  EMAT_RUN,
  EMAT_ATTACK,
  EMAT_PAIN_A,
  EMAT_PAIN_B,
  EMAT_PAIN_C,
  EMAT_JUMP,
  EMAT_FLIP,
  EMAT_SALUTE,
  EMAT_FALLBACK,
  EMAT_WAVE,
  EMAT_POINT,
  EMAT_CROUCH_STAND,
  EMAT_CROUCH_WALK,
  EMAT_CROUCH_ATTACK,
  EMAT_CROUCH_PAIN,
  EMAT_CROUCH_DEATH,
  EMAT_DEATH_FALLBACK,
  EMAT_DEATH_FALLFORWARD,
  EMAT_DEATH_FALLBACKSLOW,
  EMAT_BOOM,
  // Equals 21, the number of loops above, as long as values start at 0 without gaps.
  EMAT_COUNT
};

// Key-frame animated mesh; frame numbers count four sub-frames per key frame.
class IAnimatedMeshMD2 : public IAnimatedMesh {
 public:
  // Unlike the enum overload, this one reports a result, so check it before using the outputs.
  virtual bool getFrameLoop(const c8* name, s32& outBegin, s32& outEnd, s32& outFPS) const = 0;
  virtual void getFrameLoop(EMD2_ANIMATION_TYPE type, s32& outBegin, s32& outEnd, s32& outFPS) const = 0;
  virtual s32 getAnimationCount() const = 0;
  virtual const c8* getAnimationName(s32 nr) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
