#include "engine/DebugMaterialType.h"

namespace vela {

s32 DebugMaterialType = 0;

}  // namespace vela
