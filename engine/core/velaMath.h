#ifndef VELA_CORE_MATH_H
#define VELA_CORE_MATH_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Default tolerance of component-wise comparisons.
const f32 ROUNDING_ERROR_f32 = 0.000001f;
const f64 ROUNDING_ERROR_f64 = 0.00000001;
const s32 ROUNDING_ERROR_S32 = 0;

// Squared lengths within this of 0 leave a vector unnormalised; planes whose cross
// term is below it count as parallel.
const f32 NORMALIZE_THRESHOLD_f32 = 1e-8f;

// Determinants at or below this magnitude have no inverse (smallest normal float).
const f32 INVERSE_THRESHOLD_f32 = 1.1754944e-38f;

const f32 PI = 3.14159265359f;
const f32 RECIPROCAL_PI = 1.0f / PI;
const f32 HALF_PI = PI / 2.0f;
const f64 PI64 = 3.1415926535897932384626433832795028841971693993751;
const f64 RECIPROCAL_PI64 = 1.0 / PI64;

const f32 DEGTORAD = PI / 180.0f;
const f32 RADTODEG = 180.0f / PI;
const f64 DEGTORAD64 = PI64 / 180.0;
const f64 RADTODEG64 = 180.0 / PI64;

inline f32 radToDeg(f32 radians) { return RADTODEG * radians; }
inline f64 radToDeg(f64 radians) { return RADTODEG64 * radians; }
inline f32 degToRad(f32 degrees) { return DEGTORAD * degrees; }
inline f64 degToRad(f64 degrees) { return DEGTORAD64 * degrees; }

// Turns the point (a, b) about (centerA, centerB) by degrees, from +a towards
// +b; the angle and its sine and cosine are in double precision.
template <class T>
inline void rotatePlanar(T& a, T& b, T centerA, T centerB, f64 degrees) {
  degrees *= DEGTORAD64;
  const f64 cs = std::cos(degrees);
  const f64 sn = std::sin(degrees);
  const T da = a - centerA;
  const T db = b - centerB;
  const T ra = static_cast<T>(da * cs - db * sn);
  const T rb = static_cast<T>(da * sn + db * cs);
  a = ra + centerA;
  b = rb + centerB;
}

template <class T>
inline const T& min_(const T& a, const T& b) {
  return a < b ? a : b;
}
template <class T>
inline const T& min_(const T& a, const T& b, const T& c) {
  return a < b ? min_(a, c) : min_(b, c);
}
template <class T>
inline const T& max_(const T& a, const T& b) {
  return a < b ? b : a;
}
template <class T>
inline const T& max_(const T& a, const T& b, const T& c) {
  return a < b ? max_(b, c) : max_(a, c);
}
template <class T>
inline T abs_(const T& a) {
  return a < T(0) ? -a : a;
}
// Linear interpolation: a at t = 0, b at t = 1.
template <class T>
inline T lerp(const T& a, const T& b, const f32 t) {
  return static_cast<T>(a * (1.f - t)) + (b * t);
}
template <class T>
inline const T clamp(const T& value, const T& low, const T& high) {
  return min_(max_(value, low), high);
}
template <class T1, class T2>
inline void swap(T1& a, T2& b) {
  T1 c(a);
  a = b;
  b = c;
}

inline bool equals(const f64 a, const f64 b, const f64 tolerance = ROUNDING_ERROR_f64) {
  return (a + tolerance >= b) && (a - tolerance <= b);
}
inline bool equals(const f32 a, const f32 b, const f32 tolerance = ROUNDING_ERROR_f32) {
  return (a + tolerance >= b) && (a - tolerance <= b);
}
inline bool equals(const s32 a, const s32 b, const s32 tolerance = ROUNDING_ERROR_S32) {
  return (a + tolerance >= b) && (a - tolerance <= b);
}
inline bool equals(const u32 a, const u32 b, const s32 tolerance = ROUNDING_ERROR_S32) {
  return (a + tolerance >= b) && (a - tolerance <= b);
}

inline bool iszero(const f64 a, const f64 tolerance = ROUNDING_ERROR_f64) { return std::fabs(a) <= tolerance; }
inline bool iszero(const f32 a, const f32 tolerance = ROUNDING_ERROR_f32) { return std::fabs(a) <= tolerance; }
inline bool isnotzero(const f32 a, const f32 tolerance = ROUNDING_ERROR_f32) { return std::fabs(a) > tolerance; }
inline bool iszero(const s32 a, const s32 tolerance = 0) { return (a & 0x7ffffff) <= tolerance; }
inline bool iszero(const u32 a, const u32 tolerance = 0) { return a <= tolerance; }

inline s32 s32_min(s32 a, s32 b) { return a < b ? a : b; }
inline s32 s32_max(s32 a, s32 b) { return a < b ? b : a; }
inline s32 s32_clamp(s32 value, s32 low, s32 high) { return s32_min(s32_max(value, low), high); }

inline f32 squareroot(const f32 f) { return std::sqrt(f); }
inline f64 squareroot(const f64 f) { return std::sqrt(f); }
inline s32 squareroot(const s32 f) { return static_cast<s32>(squareroot(static_cast<f32>(f))); }
inline f32 reciprocal_squareroot(const f32 f) { return 1.f / std::sqrt(f); }
inline f64 reciprocal_squareroot(const f64 x) { return 1.0 / std::sqrt(x); }
inline f32 reciprocal(const f32 f) { return 1.f / f; }
inline f64 reciprocal(const f64 f) { return 1.0 / f; }

inline f32 round_(f32 x) { return std::floor(x + 0.5f); }
inline s32 floor32(f32 x) { return static_cast<s32>(std::floor(x)); }
inline s32 ceil32(f32 x) { return static_cast<s32>(std::ceil(x)); }
inline s32 round32(f32 x) { return static_cast<s32>(round_(x)); }

// x - floor(x), the floor taken in double precision and stored as a float first.
inline f32 fract(f32 x) {
  const f32 fl = static_cast<f32>(std::floor(static_cast<f64>(x)));
  return x - fl;
}

// Wraps an angle in degrees into [0, 360) for the values the engine produces.
inline f64 wrapDegrees(f64 a) { return a < 0.0 ? a + 360.0 : a; }

}  // namespace core
}  // namespace vela

#endif
