/*
 * Defines the numeric vocabulary that scene nodes share: type codes, culling modes, debug flags
 * and render passes. Type codes are packed from four characters and are compared as whole numbers,
 * whereas debug flags and passes are powers of two that can be joined with OR and tested with AND.
 * The culling modes are plain consecutive numbers with a matching table of names for reading and
 * writing attributes.
 */
#ifndef VELA_SCENE_E_SCENE_NODE_TYPES_H
#define VELA_SCENE_E_SCENE_NODE_TYPES_H

#include "engine/core/velaTypes.h"

// Four characters as one 32-bit code, the first in the lowest byte.
#define MAKE_VELA_ID(c0, c1, c2, c3)                                                      \
  (static_cast<vela::u32>(static_cast<vela::u8>(c0)) |                                   \
   (static_cast<vela::u32>(static_cast<vela::u8>(c1)) << 8) |                            \
   (static_cast<vela::u32>(static_cast<vela::u8>(c2)) << 16) |                           \
   (static_cast<vela::u32>(static_cast<vela::u8>(c3)) << 24))

namespace vela {
namespace scene {

// The fixed u32 base holds codes whose top byte is in use. The macro casts to u8 first so that a
// negative char cannot spill sign bits into the other bytes. For example, 'c', 'u', 'b', 'e' gives
// 0x65627563.
enum ESCENE_NODE_TYPE : u32 {
  ESNT_SCENE_MANAGER = MAKE_VELA_ID('s', 'm', 'n', 'g'),
  ESNT_CUBE = MAKE_VELA_ID('c', 'u', 'b', 'e'),
  ESNT_SPHERE = MAKE_VELA_ID('s', 'p', 'h', 'r'),
  ESNT_TEXT = MAKE_VELA_ID('t', 'e', 'x', 't'),
  ESNT_WATER_SURFACE = MAKE_VELA_ID('w', 'a', 't', 'r'),
  ESNT_TERRAIN = MAKE_VELA_ID('t', 'e', 'r', 'r'),
  ESNT_SKY_BOX = MAKE_VELA_ID('s', 'k', 'y', '_'),
  ESNT_SKY_DOME = MAKE_VELA_ID('s', 'k', 'y', 'd'),
  ESNT_SHADOW_VOLUME = MAKE_VELA_ID('s', 'h', 'd', 'w'),
  ESNT_OCTREE = MAKE_VELA_ID('o', 'c', 't', 'r'),
  ESNT_MESH = MAKE_VELA_ID('m', 'e', 's', 'h'),
  ESNT_LIGHT = MAKE_VELA_ID('l', 'g', 'h', 't'),
  ESNT_EMPTY = MAKE_VELA_ID('e', 'm', 't', 'y'),
  ESNT_DUMMY_TRANSFORMATION = MAKE_VELA_ID('d', 'm', 'm', 'y'),
  ESNT_CAMERA = MAKE_VELA_ID('c', 'a', 'm', '_'),
  ESNT_BILLBOARD = MAKE_VELA_ID('b', 'i', 'l', 'l'),
  ESNT_ANIMATED_MESH = MAKE_VELA_ID('a', 'm', 's', 'h'),
  ESNT_PARTICLE_SYSTEM = MAKE_VELA_ID('p', 't', 'c', 'l'),
  ESNT_Q3SHADER_SCENE_NODE = MAKE_VELA_ID('q', '3', 's', 'h'),
  ESNT_CAMERA_MAYA = MAKE_VELA_ID('c', 'a', 'm', 'M'),
  ESNT_CAMERA_FPS = MAKE_VELA_ID('c', 'a', 'm', 'F'),
  ESNT_UNKNOWN = MAKE_VELA_ID('u', 'n', 'k', 'n'),
  // Matches every node in the scene manager's type searches.
  ESNT_ANY = MAKE_VELA_ID('a', 'n', 'y', '_')
};

// Automatic culling of a node.
enum E_CULLING_TYPE { EAC_OFF = 0, EAC_BOX = 1, EAC_FRUSTUM_BOX = 2, EAC_FRUSTUM_SPHERE = 3 };

// The order must follow E_CULLING_TYPE, since ISceneNode pairs this table with its culling state
// when it saves and loads; null marks the end.
const c8* const AutomaticCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", nullptr};

// Debug drawing flags of a node.
enum E_DEBUG_SCENE_TYPE {
  EDS_OFF = 0,
  EDS_BBOX = 1,
  EDS_NORMALS = 2,
  EDS_SKELETON = 4,
  EDS_MESH_WIRE_OVERLAY = 8,
  EDS_HALF_TRANSPARENCY = 16,
  EDS_BBOX_BUFFERS = 32,
  // Sets all 32 bits, so a test for any single flag succeeds.
  EDS_FULL = 0xffffffff
};

// Render passes; 24 decides between solid and transparent by the materials.
enum E_SCENE_NODE_RENDER_PASS {
  ESNRP_NONE = 0,
  ESNRP_CAMERA = 1,
  ESNRP_LIGHT = 2,
  ESNRP_SKY_BOX = 4,
  ESNRP_SOLID = 8,
  ESNRP_TRANSPARENT = 16,
  // This is 8 | 16, so a bit test for either the solid or the transparent pass also matches it.
  ESNRP_AUTOMATIC = 24,
  ESNRP_TRANSPARENT_EFFECT = 32,
  ESNRP_SHADOW = 64
};

}  // namespace scene
}  // namespace vela

#endif
