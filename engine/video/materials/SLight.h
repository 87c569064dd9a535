/*
 * Groups the parameters of one light as plain values, with defaults that make a white point light
 * at the origin that casts shadows.
 */
#ifndef VELA_VIDEO_S_LIGHT_H
#define VELA_VIDEO_S_LIGHT_H

#include "engine/core/vector3d.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace video {

enum E_LIGHT_TYPE { ELT_POINT = 0, ELT_SPOT, ELT_DIRECTIONAL };

// A dynamic light, copied by value.
struct SLight {
  SLight()
      : AmbientColor(0.f, 0.f, 0.f), DiffuseColor(1.f, 1.f, 1.f), SpecularColor(1.f, 1.f, 1.f),
        Attenuation(1.f, 0.f, 0.f), OuterCone(45.f), InnerCone(0.f), Falloff(2.f), Position(0.f, 0.f, 0.f),
        Direction(0.f, 0.f, 1.f), Radius(100.f), Type(ELT_POINT), CastShadows(true) {}

  SColorf AmbientColor;
  SColorf DiffuseColor;
  SColorf SpecularColor;
  core::vector3df Attenuation;
  f32 OuterCone;
  f32 InnerCone;
  f32 Falloff;
  core::vector3df Position;
  core::vector3df Direction;
  f32 Radius;
  // Holds an E_LIGHT_TYPE value as s32, so any integer can be assigned without a cast and nothing
  // checks its range.
  s32 Type;
  bool CastShadows : 1;
};

}  // namespace video
}  // namespace vela

#endif
