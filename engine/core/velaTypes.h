#ifndef VELA_CORE_TYPES_H
#define VELA_CORE_TYPES_H

#include <cstddef>
#include <cstdint>

namespace vela {

typedef uint8_t u8;
typedef int8_t s8;
typedef char c8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
typedef int64_t s64;
typedef float f32;
typedef double f64;

// Character type of engine file names (one code point per unit).
typedef wchar_t fschar_t;

}  // namespace vela

// Internal consistency check: stops only in debug builds, on a bug in the engine itself.
#if defined(_GLIBCXX_DEBUG) || defined(VELA_DEBUG)
#include <cstdlib>
#define VELA_DEBUG_BREAK_IF(cond) \
  do {                            \
    if (cond) std::abort();       \
  } while (0)
#else
#define VELA_DEBUG_BREAK_IF(cond) \
  do {                            \
  } while (0)
#endif

// The debug runtime names every engine object after its class.
#if defined(_GLIBCXX_DEBUG) || defined(VELA_DEBUG)
#define VELA_SET_DEBUG_NAME(name) setDebugName(name)
#else
#define VELA_SET_DEBUG_NAME(name) \
  do {                            \
  } while (0)
#endif

#endif
