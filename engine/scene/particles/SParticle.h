#ifndef VELA_SCENE_S_PARTICLE_H
#define VELA_SCENE_S_PARTICLE_H

#include "engine/core/dimension2d.h"
#include "engine/core/vector3d.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace scene {

// One live particle of a particle system.
struct SParticle {
  core::vector3df position;  // node space for local particles, world space for global ones
  core::vector3df direction;  // displacement per millisecond
  u32 startTime;
  u32 endTime;  // removed once the clock is past this
  video::SColor color;
  video::SColor startColor;
  core::vector3df startDirection;
  core::dimension2df size;
  core::dimension2df startSize;
};

}  // namespace scene
}  // namespace vela

#endif
