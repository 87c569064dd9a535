#ifndef VELA_DEBUG_MATERIAL_TYPE_H
#define VELA_DEBUG_MATERIAL_TYPE_H

#include "engine/core/velaTypes.h"

namespace vela {

// The material type of debug drawing: the application's renderer stores its
// unlit shader material here whenever it rebuilds its materials; 0 until then.
// Read and written on the rendering thread only.
extern s32 DebugMaterialType;

}  // namespace vela

#endif
