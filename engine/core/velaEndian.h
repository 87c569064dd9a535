#ifndef VELA_CORE_ENDIAN_H
#define VELA_CORE_ENDIAN_H

// Little-endian fields of file formats, read and written byte by byte
// (no alignment needs, same on every host).

#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

inline u16 readLE16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

inline u32 readLE32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

// Writes the low 16 bits of v.
inline void writeLE16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}

inline void writeLE32(u8* p, u32 v) {
  writeLE16(p, v);
  writeLE16(p + 2, v >> 16);
}

}  // namespace core
}  // namespace vela

#endif
