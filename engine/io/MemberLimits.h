#ifndef VELA_IO_MEMBER_LIMITS_H
#define VELA_IO_MEMBER_LIMITS_H

#include "engine/core/velaTypes.h"

namespace vela {
namespace io {

// Largest size an archive member may have once inflated, by the kind of
// content the caller reads from it. A member above its limit is not opened.
const s64 MEMBER_LIMIT_TEXT = s64(32) << 20;    // configurations, calibrations, other XML
const s64 MEMBER_LIMIT_IMAGE = s64(256) << 20;  // encoded image files
const s64 MEMBER_LIMIT_MODEL = s64(128) << 20;  // model files (OBJ, PLY, MD2, tfbx)
const s64 MEMBER_LIMIT_MAP = s64(1) << 30;      // feature maps, other data
const s64 MEMBER_LIMIT_DEFAULT = MEMBER_LIMIT_MAP;

}  // namespace io
}  // namespace vela

#endif
