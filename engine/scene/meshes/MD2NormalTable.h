#ifndef VELA_SCENE_MD2_NORMAL_TABLE_H
#define VELA_SCENE_MD2_NORMAL_TABLE_H

#include "engine/core/velaTypes.h"

namespace vela {
namespace scene {

// The MD2 format's 162 packed normals, in the format's own axes (Z up).
constexpr u32 MD2_NORMAL_COUNT = 162;
extern const f32 MD2_NORMALS[MD2_NORMAL_COUNT][3];

}  // namespace scene
}  // namespace vela

#endif
