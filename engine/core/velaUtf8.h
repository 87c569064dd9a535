#ifndef VELA_CORE_UTF8_H
#define VELA_CORE_UTF8_H

// Low-level UTF-8 codec: one code point at a time. Callers decide what to do
// with malformed input (replacement, byte escapes, error lines).

#include <cstddef>

#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Writes cp as UTF-8 into out (room for 4 bytes) and returns the byte count.
// cp must be at most 0x10FFFF; surrogates are encoded like any other value.
inline u32 encodeUtf8(u32 cp, c8* out) {
  if (cp < 0x80) {
    out[0] = static_cast<c8>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<c8>(0xC0 | (cp >> 6));
    out[1] = static_cast<c8>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<c8>(0xE0 | (cp >> 12));
    out[1] = static_cast<c8>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<c8>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<c8>(0xF0 | (cp >> 18));
  out[1] = static_cast<c8>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<c8>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<c8>(0x80 | (cp & 0x3F));
  return 4;
}

enum class Utf8Status {
  Ok,                   // a complete sequence (its value may still be overlong etc.)
  InvalidLead,          // the first byte cannot start a sequence
  InvalidContinuation,  // a byte inside the sequence is not 10xxxxxx
  Truncated             // the bytes end inside the sequence
};

struct Utf8Decoded {
  u32 codePoint;
  // Ok: the length of the sequence. Otherwise: the offset of the offending
  // byte from the lead (0 for an invalid lead, also the count of bytes that
  // belonged to the broken sequence).
  u32 length;
  Utf8Status status;
};

// Decodes the sequence at p, with 'available' bytes readable (> 0). Lead
// bytes of sequences longer than maxLength (at most 6) are invalid. The value
// is not checked: see isWellFormedUtf8 for overlong forms, surrogates and range.
inline Utf8Decoded decodeUtf8(const u8* p, size_t available, u32 maxLength = 4) {
  const u8 lead = p[0];
  if (lead < 0x80) return {lead, 1, Utf8Status::Ok};
  u32 extra;
  u32 cp;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else if ((lead & 0xFC) == 0xF8) {
    extra = 4;
    cp = lead & 0x03;
  } else if ((lead & 0xFE) == 0xFC) {
    extra = 5;
    cp = lead & 0x01;
  } else {
    return {0, 0, Utf8Status::InvalidLead};
  }
  if (extra + 1 > maxLength) return {0, 0, Utf8Status::InvalidLead};
  for (u32 k = 1; k <= extra; ++k) {
    if (k >= available) return {cp, k, Utf8Status::Truncated};
    if ((p[k] & 0xC0) != 0x80) return {cp, k, Utf8Status::InvalidContinuation};
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  return {cp, extra + 1, Utf8Status::Ok};
}

// True for a complete sequence of shortest form whose value is a code point
// other than a surrogate.
inline bool isWellFormedUtf8(const Utf8Decoded& d) {
  static const u32 minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (d.status != Utf8Status::Ok || d.length > 4) return false;
  return d.codePoint >= minimum[d.length] && d.codePoint <= 0x10FFFF &&
         (d.codePoint < 0xD800 || d.codePoint > 0xDFFF);
}

}  // namespace core
}  // namespace vela

#endif
