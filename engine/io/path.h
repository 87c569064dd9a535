#ifndef VELA_IO_PATH_H
#define VELA_IO_PATH_H

#include <string>

#include "engine/core/velaString.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace io {

// Engine file names: wide strings, one code point per unit, '/' separators.
typedef core::stringw path;

// File-system edge: engine names become UTF-8 for the POSIX calls and back.
// Bytes that are not UTF-8 survive the round trip (kept as 0xDC80..0xDCFF).
std::string toNativePath(const path& name);
// The same bytes into buffer; returns their count. The bytes and a closing
// zero are all written only when the count is below capacity.
size_t toNativePath(const path& name, char* buffer, size_t capacity);
path fromNativePath(const char* utf8);
path fromNativePath(const char* utf8, size_t length);

// UTF-8 bytes -> code points; stops at a zero byte.
path decodeUtf8(const char* bytes, size_t length);

}  // namespace io

namespace core {

// Cuts everything up to and including the last '/' or '\' unless that
// separator is the first character (so "/root" stays, "a/b" becomes "b").
template <typename T, typename TAlloc>
string<T, TAlloc>& removePathFromName(string<T, TAlloc>& name) {
  const s32 size = static_cast<s32>(name.size());
  s32 i = size - 1;
  while (i >= 0) {
    if (name[i] == static_cast<T>('/') || name[i] == static_cast<T>('\\')) break;
    --i;
  }
  if (i > 0) name = name.subString(static_cast<u32>(i + 1), size - i - 1);
  return name;
}

// Drops the last n path components: scanning from the end, every separator
// counts one; the path is cut right after the separator where the count
// reaches 0, or emptied when that separator is the first character or too
// few separators exist.
template <typename T, typename TAlloc>
string<T, TAlloc>& trimPathComponents(string<T, TAlloc>& path, s32 n) {
  s32 i = static_cast<s32>(path.size()) - 1;
  while (i >= 0) {
    if (path[i] == static_cast<T>('/') || path[i] == static_cast<T>('\\')) {
      --n;
      if (n <= 0) break;
    }
    --i;
  }
  if (i > 0) {
    path = path.subString(0, static_cast<s32>(i + 1));
  } else {
    path = string<T, TAlloc>();
  }
  return path;
}

}  // namespace core
}  // namespace vela

#endif
