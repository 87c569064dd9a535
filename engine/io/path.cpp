#include "engine/io/path.h"

#include <cstring>

#include "engine/core/velaUtf8.h"

namespace vela {
namespace io {

namespace {

// Bytes that are not valid UTF-8 are kept as the units 0xDC80..0xDCFF
// (lone low surrogates, never produced by valid text) and return unchanged.
const u32 EscapeBase = 0xDC00;

void appendUtf8(std::string& out, u32 cp) {
  c8 bytes[4];
  out.append(bytes, core::encodeUtf8(cp, bytes));
}

}  // namespace

std::string toNativePath(const path& name) {
  std::string out;
  out.reserve(name.size());
  const wchar_t* s = name.c_str();
  for (u32 i = 0; i < name.size(); ++i) {
    const u32 v = static_cast<u32>(s[i]);
    if (v >= EscapeBase + 0x80 && v <= EscapeBase + 0xFF) {
      out += static_cast<char>(v - EscapeBase);
    } else if (v > 0x10FFFF) {
      out += '?';
    } else {
      appendUtf8(out, v);
    }
  }
  return out;
}

path decodeUtf8(const char* bytes, size_t length) {
  if (!bytes || length == 0) return path();
  wchar_t* w = new wchar_t[length + 1];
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
  delete[] w;
  return out;
}

path fromNativePath(const char* utf8) { return utf8 ? decodeUtf8(utf8, strlen(utf8)) : path(); }

path fromNativePath(const char* utf8, size_t length) { return decodeUtf8(utf8, length); }

}  // namespace io
}  // namespace vela
