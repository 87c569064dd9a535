#include "engine/io/path.h"

#include <cstring>

#include "engine/core/velaUtf8.h"

namespace vela {
namespace io {

namespace {

// Bytes that are not valid UTF-8 are kept as the units 0xDC80..0xDCFF
// (lone low surrogates, never produced by valid text) and return unchanged.
const u32 EscapeBase = 0xDC00;

// The native bytes of one unit of an engine name, into out (room for 4).
u32 nativeUnit(u32 v, char* out) {
  if (v >= EscapeBase + 0x80 && v <= EscapeBase + 0xFF) {
    out[0] = static_cast<char>(v - EscapeBase);
    return 1;
  }
  if (v > 0x10FFFF) {
    out[0] = '?';
    return 1;
  }
  return core::encodeUtf8(v, out);
}

}  // namespace

std::string toNativePath(const path& name) {
  const wchar_t* s = name.c_str();
  const u32 size = name.size();
  // ASCII names (nearly all) are copied unit by unit into place.
  std::string out(size, '\0');
  u32 i = 0;
  for (; i < size && static_cast<u32>(s[i]) < 0x80; ++i) out[i] = static_cast<char>(s[i]);
  if (i == size) return out;
  out.resize(i);
  for (; i < size; ++i) {
    char bytes[4];
    out.append(bytes, nativeUnit(static_cast<u32>(s[i]), bytes));
  }
  return out;
}

size_t toNativePath(const path& name, char* buffer, size_t capacity) {
  const wchar_t* s = name.c_str();
  size_t n = 0;
  for (u32 i = 0; i < name.size(); ++i) {
    const u32 v = static_cast<u32>(s[i]);
    if (v < 0x80) {
      if (n + 1 < capacity) buffer[n] = static_cast<char>(v);
      ++n;
      continue;
    }
    char bytes[4];
    const u32 length = nativeUnit(v, bytes);
    if (n + length < capacity) std::memcpy(buffer + n, bytes, length);
    n += length;
  }
  if (n < capacity) buffer[n] = 0;
  return n;
}

path decodeUtf8(const char* bytes, size_t length) {
  if (!bytes || length == 0) return path();
  // Short names are decoded on the stack: the path makes the only copy.
  wchar_t local[256];
  wchar_t* w = length < 256 ? local : new wchar_t[length + 1];
  size_t n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    const unsigned char c = p[i];
    const core::Utf8Decoded d = core::decodeUtf8(p + i, length - i);
    const bool ok = core::isWellFormedUtf8(d);
    const u32 cp = d.codePoint;
    if (!ok) {
      w[n++] = static_cast<wchar_t>(EscapeBase + c);
      ++i;
      continue;
    }
    if (cp == 0) break;
    w[n++] = static_cast<wchar_t>(cp);
    i += d.length;
  }
  w[n] = 0;
  path out(w, static_cast<u32>(n));
  if (w != local) delete[] w;
  return out;
}

path fromNativePath(const char* utf8) { return utf8 ? decodeUtf8(utf8, strlen(utf8)) : path(); }

path fromNativePath(const char* utf8, size_t length) { return decodeUtf8(utf8, length); }

}  // namespace io
}  // namespace vela
