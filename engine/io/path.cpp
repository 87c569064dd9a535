#include "engine/io/path.h"

#include <cstring>

namespace vela {
namespace io {

namespace {

// Bytes that are not valid UTF-8 are kept as the units 0xDC80..0xDCFF
// (lone low surrogates, never produced by valid text) and return unchanged.
const u32 EscapeBase = 0xDC00;

void appendUtf8(std::string& out, u32 cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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
    u32 cp = 0;
    size_t extra = 0;
    bool ok = true;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      extra = 3;
    } else {
      ok = false;
    }
    if (ok && i + extra >= length) ok = false;
    for (size_t k = 1; ok && k <= extra; ++k) {
      const unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && extra > 0) {
      // Overlong forms, surrogates and values past the last code point are invalid.
      static const u32 minimum[4] = {0, 0x80, 0x800, 0x10000};
      if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      w[n++] = static_cast<wchar_t>(EscapeBase + c);
      ++i;
      continue;
    }
    if (cp == 0) break;
    w[n++] = static_cast<wchar_t>(cp);
    i += extra + 1;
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
