/*
 * Converts text between UTF-8 and wide strings and parses decimal numbers. The UTF-8 functions run
 * the one-code-point codec in a loop and put U+FFFD where it reports malformed data. The parsers
 * walk a pointer over the digits and hand back where they stopped, so fast_atof_move can chain
 * them over integer part, fraction and exponent; fast_atof wraps it.
 */
#include "engine/core/velaString.h"

#include <cfloat>
#include <cmath>

#include "engine/core/velaUtf8.h"

namespace vela {
namespace core {

namespace {

// Scale of a fraction of n digits, n = 0..18.
const f32 fast_atof_table[19] = {0.f,     0.1f,     0.01f,     0.001f,     0.0001f,     0.00001f,    0.000001f,
                                 1e-7f,   1e-8f,    1e-9f,     1e-10f,     1e-11f,      1e-12f,      1e-13f,
                                 1e-14f,  1e-15f,   1e-16f,    1e-17f,     1e-18f};

// Highest value that can still take one more digit in 32 bits: 429496718 * 10 + 9 = 4294967189,
// below 2^32.
const u32 MAX_SAFE_U32_VALUE = 429496718u;

inline bool isDigit(c8 c) { return c >= '0' && c <= '9'; }

void appendUtf8(stringc& out, u32 cp) {
  // encodeUtf8 encodes surrogates like any other value and needs at most 0x10FFFF, so both cases
  // are replaced before the call.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  c8 bytes[4];
  const u32 n = encodeUtf8(cp, bytes);
  for (u32 k = 0; k < n; ++k) out.append(bytes[k]);
}

}  // namespace

stringw utf8ToWide(const c8* text) {
  stringw out;
  if (!text) return out;
  const u8* p = reinterpret_cast<const u8*>(text);
  u32 n = 0;
  while (p[n]) ++n;
  // Each input byte yields at most one unit, so this capacity suffices for the whole loop.
  out.reallocate(n + 1);
  u32 i = 0;
  while (i < n) {
    const Utf8Decoded d = decodeUtf8(p + i, n - i);
    // The length is 0 here, so the loop must step by itself or it would never end.
    if (d.status == Utf8Status::InvalidLead) {
      out.append(static_cast<wchar_t>(0xFFFD));
      ++i;
      continue;
    }
    // A broken or ill-formed sequence becomes one U+FFFD for the bytes it used.
    out.append(static_cast<wchar_t>(isWellFormedUtf8(d) ? d.codePoint : 0xFFFD));
    // The offending byte is not part of the length and is decoded again: E2 82 41 gives one
    // U+FFFD, then 'A'.
    i += d.length;
  }
  return out;
}

stringc wideToUtf8(const wchar_t* text) {
  stringc out;
  if (!text) return out;
  for (u32 i = 0; text[i]; ++i) appendUtf8(out, static_cast<u32>(text[i]));
  return out;
}

u32 strtoul10(const c8* in, const c8** out) {
  if (!in) {
    if (out) *out = in;
    return 0;
  }
  bool overflow = false;
  u32 unsignedValue = 0;
  while (isDigit(*in)) {
    const u32 tmp = unsignedValue * 10 + static_cast<u32>(*in - '0');
    // Above 429496729 the product cannot fit; at exactly 429496729 a last digit of 6 to 9 wraps to
    // a small tmp, which the first test catches. The remaining digits are still consumed, with the
    // result held at 0xffffffff.
    if (tmp < unsignedValue || unsignedValue > 429496729u) {
      unsignedValue = 0xffffffffu;
      overflow = true;
    }
    if (!overflow) unsignedValue = tmp;
    ++in;
  }
  if (out) *out = in;
  return unsignedValue;
}

s32 strtol10(const c8* in, const c8** out) {
  if (!in) {
    if (out) *out = in;
    return 0;
  }
  const bool negative = ('-' == *in);
  if (negative || ('+' == *in)) ++in;
  s64 value = 0;
  while (isDigit(*in)) {
    value = value * 10 + (*in - '0');
    ++in;
    // Clamping before the narrowing cast keeps the value within s32, also once negated.
    if (value > 2147483647) {
      value = 2147483647;
      break;
    }
  }
  if (out) *out = in;
  return negative ? -static_cast<s32>(value) : static_cast<s32>(value);
}

f32 strtof10(const c8* in, const c8** out) {
  if (!in) {
    if (out) *out = in;
    return 0.f;
  }
  u32 intValue = 0;
  while (isDigit(*in)) {
    intValue = intValue * 10 + static_cast<u32>(*in - '0');
    ++in;
    if (intValue > MAX_SAFE_U32_VALUE) break;
  }
  f32 floatValue = static_cast<f32>(intValue);
  // Digits that no longer fit the exact integer stage go on in floating point, with rounding.
  while (isDigit(*in) && floatValue <= FLT_MAX) {
    floatValue = floatValue * 10.f + static_cast<f32>(*in - '0');
    ++in;
    if (floatValue > FLT_MAX) break;
  }
  if (out) *out = in;
  return floatValue;
}

const c8* fast_atof_move(const c8* in, f32& result) {
  result = 0.f;
  if (!in) return nullptr;
  const bool negative = ('-' == *in);
  if (negative) ++in;
  f32 value = strtof10(in, &in);
  if ('.' == *in) {
    const c8* afterDecimal = ++in;
    const f32 decimal = strtof10(in, &afterDecimal);
    // Counting characters keeps leading zeros significant: "05" parses as 5 with two digits,
    // giving 5 * 0.01. With no digits after the point, the product is 0.
    const long numDecimals = afterDecimal - in;
    if (numDecimals < 19)
      value += decimal * fast_atof_table[numDecimals];
    else
      value += static_cast<f32>(static_cast<f64>(decimal) * std::pow(10.0, -static_cast<f64>(numDecimals)));
    in = afterDecimal;
  }
  if ('e' == *in || 'E' == *in) {
    ++in;
    const s32 exponent = strtol10(in, &in);
    // For "-12.5e1" the value is 12 + 5 * 0.1 = 12.5, then 125 here; the sign is applied last.
    value = static_cast<f32>(static_cast<f64>(value) * std::pow(10.0, static_cast<f64>(exponent)));
  }
  result = negative ? -value : value;
  return in;
}

f32 fast_atof(const c8* floatAsString, const c8** out) {
  f32 ret;
  const c8* end = fast_atof_move(floatAsString, ret);
  if (out) *out = end;
  return ret;
}

}  // namespace core
}  // namespace vela
