#ifndef VELA_CORE_STRING_H
#define VELA_CORE_STRING_H

#include <cstdio>
#include <type_traits>

#include "engine/core/velaAllocator.h"
#include "engine/core/velaArray.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Folds 'A'..'Z' to lower case, leaves every other unit as it is.
template <typename T>
inline T locale_lower(T x) {
  return (x >= 'A' && x <= 'Z') ? static_cast<T>(x + ('a' - 'A')) : x;
}

template <typename T>
inline T locale_upper(T x) {
  return (x >= 'a' && x <= 'z') ? static_cast<T>(x + ('A' - 'a')) : x;
}

// One character converted between widths: narrow bytes widen sign-extended to
// 16 bits (0x80..0xFF become 0xFF80..0xFFFF), wide units narrow to their low byte.
template <typename To, typename From>
inline To convertChar(From c) {
  if (sizeof(To) == sizeof(From)) return static_cast<To>(c);
  if (sizeof(From) == 1) return static_cast<To>(static_cast<u16>(static_cast<s16>(static_cast<s8>(c))));
  if (sizeof(To) == 1) return static_cast<To>(static_cast<u8>(static_cast<u32>(c) & 0xFFu));
  return static_cast<To>(c);
}

template <typename T, typename TAlloc = HeapAllocator<T> >
class string {
 public:
  typedef T char_type;

  string() : array(nullptr), allocated(1), used(1) {
    array = allocator.allocate(1);
    array[0] = 0;
  }

  string(const string<T, TAlloc>& other) : array(nullptr), allocated(0), used(0) { *this = other; }

  template <class B, class A>
  string(const string<B, A>& other) : array(nullptr), allocated(0), used(0) {
    *this = other;
  }

  template <class B>
  string(const B* const c) : array(nullptr), allocated(0), used(0) {
    *this = c;
  }

  // The first length characters of c (fewer when c ends earlier).
  template <class B>
  string(const B* const c, u32 length) : array(nullptr), allocated(0), used(0) {
    if (!c) {
      *this = "";
      return;
    }
    u32 l = 0;
    while (l < length && c[l]) ++l;
    allocated = used = l + 1;
    array = allocator.allocate(used);
    for (u32 i = 0; i < l; ++i) array[i] = convertChar<T>(c[i]);
    array[l] = 0;
  }

  explicit string(s32 number) : array(nullptr), allocated(0), used(0) { fromInteger(number < 0, number < 0 ? 0u - static_cast<u32>(number) : static_cast<u32>(number)); }

  explicit string(u32 number) : array(nullptr), allocated(0), used(0) { fromInteger(false, number); }

  explicit string(f64 number) : array(nullptr), allocated(0), used(0) {
    c8 tmpbuf[256];
    snprintf(tmpbuf, sizeof(tmpbuf), "%0.6f", number);
    *this = tmpbuf;
  }

  ~string() { allocator.deallocate(array); }

  string<T, TAlloc>& operator=(const string<T, TAlloc>& other) {
    if (this == &other) return *this;
    assignFrom(other.c_str(), other.size());
    return *this;
  }

  template <class B, class A>
  string<T, TAlloc>& operator=(const string<B, A>& other) {
    assignFrom(other.c_str(), other.size());
    return *this;
  }

  // A null pointer makes the string empty.
  template <class B>
  string<T, TAlloc>& operator=(const B* const c) {
    if (!c) {
      if (!array) {
        array = allocator.allocate(1);
        allocated = 1;
      }
      used = 1;
      array[0] = 0x0;
      return *this;
    }
    if (static_cast<const void*>(c) == static_cast<const void*>(array)) return *this;
    u32 len = 0;
    while (c[len]) ++len;
    T* oldArray = array;
    used = len + 1;
    if (used > allocated) {
      allocated = used;
      array = allocator.allocate(used);
    }
    for (u32 l = 0; l < len + 1; ++l) array[l] = convertChar<T>(c[l]);
    if (oldArray != array) allocator.deallocate(oldArray);
    return *this;
  }

  string<T, TAlloc> operator+(const string<T, TAlloc>& other) const {
    string<T, TAlloc> str(*this);
    str.append(other);
    return str;
  }

  template <class B>
  string<T, TAlloc> operator+(const B* const c) const {
    string<T, TAlloc> str(*this);
    str.append(string<T, TAlloc>(c));
    return str;
  }

  T& operator[](const u32 index) { return array[index]; }
  const T& operator[](const u32 index) const { return array[index]; }

  // Case matters; equal when both strings end together.
  bool operator==(const T* const str) const {
    if (!str) return false;
    u32 i;
    for (i = 0; array[i] && str[i]; ++i)
      if (array[i] != str[i]) return false;
    return !array[i] && !str[i];
  }

  bool operator==(const string<T, TAlloc>& other) const {
    for (u32 i = 0; array[i] && other.array[i]; ++i)
      if (array[i] != other.array[i]) return false;
    return used == other.used;
  }

  // The first differing unit decides (unsigned); a prefix is less.
  bool operator<(const string<T, TAlloc>& other) const {
    typedef typename std::make_unsigned<T>::type U;
    for (u32 i = 0; array[i] && other.array[i]; ++i) {
      if (array[i] != other.array[i]) return static_cast<U>(array[i]) < static_cast<U>(other.array[i]);
    }
    return used < other.used;
  }

  bool operator!=(const T* const str) const { return !(*this == str); }
  bool operator!=(const string<T, TAlloc>& other) const { return !(*this == other); }

  u32 size() const { return used - 1; }
  bool empty() const { return size() == 0; }
  const T* c_str() const { return array; }

  string<T, TAlloc>& make_lower() {
    for (u32 i = 0; array[i]; ++i) array[i] = locale_lower(array[i]);
    return *this;
  }

  string<T, TAlloc>& make_upper() {
    for (u32 i = 0; array[i]; ++i) array[i] = locale_upper(array[i]);
    return *this;
  }

  bool equals_ignore_case(const string<T, TAlloc>& other) const {
    for (u32 i = 0; array[i] && other[i]; ++i)
      if (locale_lower(array[i]) != locale_lower(other[i])) return false;
    return used == other.used;
  }

  // Compares the characters from sourcePos on with other, ignoring the case of A..Z.
  bool equals_substring_ignore_case(const string<T, TAlloc>& other, const s32 sourcePos = 0) const {
    if (sourcePos < 0 || static_cast<u32>(sourcePos) >= used) return false;
    u32 i;
    for (i = 0; array[sourcePos + i] && other[i]; ++i)
      if (locale_lower(array[sourcePos + i]) != locale_lower(other[i])) return false;
    return array[sourcePos + i] == 0 && other[i] == 0;
  }

  bool lower_ignore_case(const string<T, TAlloc>& other) const {
    typedef typename std::make_unsigned<T>::type U;
    for (u32 i = 0; array[i] && other.array[i]; ++i) {
      const U a = static_cast<U>(locale_lower(array[i]));
      const U b = static_cast<U>(locale_lower(other.array[i]));
      if (a != b) return a < b;
    }
    return used < other.used;
  }

  // True when the first n characters agree (shorter strings must agree entirely).
  bool equalsn(const string<T, TAlloc>& other, u32 n) const {
    u32 i;
    for (i = 0; i < n && array[i] && other[i]; ++i)
      if (array[i] != other[i]) return false;
    return i == n || (used == other.used);
  }

  bool equalsn(const T* const str, u32 n) const {
    if (!str) return false;
    u32 i;
    for (i = 0; i < n && array[i] && str[i]; ++i)
      if (array[i] != str[i]) return false;
    return i == n || (array[i] == 0 && str[i] == 0);
  }

  string<T, TAlloc>& append(T character) {
    if (used + 1 > allocated) reserveFor(used + 1);
    ++used;
    array[used - 2] = character;
    array[used - 1] = 0;
    return *this;
  }

  // Appends at most length characters of other.
  string<T, TAlloc>& append(const T* const other, u32 length = 0xffffffff) {
    if (!other) return *this;
    u32 len = 0;
    while (len < length && other[len]) ++len;
    const uintptr_t o = reinterpret_cast<uintptr_t>(other);
    const uintptr_t a = reinterpret_cast<uintptr_t>(array);
    if (o >= a && o < a + allocated * sizeof(T)) {
      // Text from this very buffer: copy it before the buffer changes.
      string<T, TAlloc> tmp(other, len);
      return append(tmp);
    }
    if (used + len > allocated) reserveFor(used + len);
    --used;
    for (u32 l = 0; l < len; ++l) array[l + used] = other[l];
    array[used + len] = 0;
    used += len + 1;
    return *this;
  }

  string<T, TAlloc>& append(const string<T, TAlloc>& other) {
    if (other.size() == 0) return *this;
    if (&other == this) {
      string<T, TAlloc> tmp(other);
      return append(tmp);
    }
    const u32 len = other.size();
    if (used + len > allocated) reserveFor(used + len);
    --used;
    for (u32 l = 0; l < len + 1; ++l) array[l + used] = other[l];
    used += len + 1;
    return *this;
  }

  string<T, TAlloc>& append(const string<T, TAlloc>& other, u32 length) {
    if (other.size() < length) return append(other);
    return append(string<T, TAlloc>(other.c_str(), length));
  }

  // Room for needed units; appending grows the capacity geometrically so that
  // a string built a piece at a time costs linear time.
  void reserveFor(u32 needed) {
    const u32 doubled = allocated > 0x7fffffffu ? 0xffffffffu : allocated * 2;
    reallocate(needed > doubled ? needed : doubled);
  }

  // Sets the capacity; a string cut short keeps its terminator.
  void reallocate(u32 new_size) {
    if (new_size < 1) new_size = 1;
    T* old_array = array;
    array = allocator.allocate(new_size);
    allocated = new_size;
    const u32 amount = used < new_size ? used : new_size;
    for (u32 i = 0; i < amount; ++i) array[i] = old_array[i];
    if (allocated < used) {
      used = allocated;
      array[used - 1] = 0;
    }
    allocator.deallocate(old_array);
  }

  // Position of the first c, or -1.
  s32 findFirst(T c) const {
    for (u32 i = 0; i < used - 1; ++i)
      if (array[i] == c) return static_cast<s32>(i);
    return -1;
  }

  // First position of any of the first count characters of c, or -1.
  s32 findFirstChar(const T* const c, u32 count = 1) const {
    if (!c || !count) return -1;
    for (u32 i = 0; i < used - 1; ++i)
      for (u32 j = 0; j < count; ++j)
        if (array[i] == c[j]) return static_cast<s32>(i);
    return -1;
  }

  // First position of a character not among the first count of c, or -1.
  template <class B>
  s32 findFirstCharNotInList(const B* const c, u32 count = 1) const {
    if (!c || !count) return -1;
    for (u32 i = 0; i < used - 1; ++i) {
      u32 j;
      for (j = 0; j < count; ++j)
        if (array[i] == convertChar<T>(c[j])) break;
      if (j == count) return static_cast<s32>(i);
    }
    return -1;
  }

  template <class B>
  s32 findLastCharNotInList(const B* const c, u32 count = 1) const {
    if (!c || !count) return -1;
    for (s32 i = static_cast<s32>(used) - 2; i >= 0; --i) {
      u32 j;
      for (j = 0; j < count; ++j)
        if (array[i] == convertChar<T>(c[j])) break;
      if (j == count) return i;
    }
    return -1;
  }

  // Position of the first c at or after startPos, or -1.
  s32 findNext(T c, u32 startPos) const {
    for (u32 i = startPos; i + 1 < used; ++i)
      if (array[i] == c) return static_cast<s32>(i);
    return -1;
  }

  // Position of the last c at or before start (-1: from the end), or -1.
  s32 findLast(T c, s32 start = -1) const {
    const s32 last = static_cast<s32>(used) - 2;
    start = (start < 0 || start > last) ? last : start;
    for (s32 i = start; i >= 0; --i)
      if (array[i] == c) return i;
    return -1;
  }

  s32 findLastChar(const T* const c, u32 count = 1) const {
    if (!c || !count) return -1;
    for (s32 i = static_cast<s32>(used) - 2; i >= 0; --i)
      for (u32 j = 0; j < count; ++j)
        if (c[j] == array[i]) return i;
    return -1;
  }

  // First position from start on where all of str matches; -1 for a null or empty
  // text or one longer than the string.
  template <class B>
  s32 find(const B* const str, const u32 start = 0) const {
    if (!str || !*str) return -1;
    u32 len = 0;
    while (str[len]) ++len;
    if (len > used - 1) return -1;
    for (u32 i = start; i + len < used; ++i) {
      u32 j = 0;
      while (str[j] && array[i + j] == convertChar<T>(str[j])) ++j;
      if (!str[j]) return static_cast<s32>(i);
    }
    return -1;
  }

  // Up to length characters from begin; empty for length <= 0 or begin at the end.
  string<T, TAlloc> subString(u32 begin, s32 length, bool make_lower = false) const {
    if (length <= 0 || begin >= size()) return string<T, TAlloc>("");
    if (static_cast<u32>(length) > size() - begin) length = static_cast<s32>(size() - begin);
    string<T, TAlloc> o;
    o.reallocate(static_cast<u32>(length) + 1);
    for (s32 i = 0; i < length; ++i) o.array[i] = make_lower ? locale_lower(array[i + begin]) : array[i + begin];
    o.array[length] = 0;
    o.used = static_cast<u32>(length) + 1;
    return o;
  }

  string<T, TAlloc>& operator+=(T c) { return append(c); }
  string<T, TAlloc>& operator+=(const T* const c) { return append(c); }
  string<T, TAlloc>& operator+=(const string<T, TAlloc>& other) { return append(other); }
  string<T, TAlloc>& operator+=(const s32 i) { return append(string<T, TAlloc>(i)); }
  string<T, TAlloc>& operator+=(const u32 i) { return append(string<T, TAlloc>(i)); }
  // Appends "%0.6f" of the value.
  string<T, TAlloc>& operator+=(const f64 i) { return append(string<T, TAlloc>(i)); }
  string<T, TAlloc>& operator+=(const f32 i) { return append(string<T, TAlloc>(static_cast<f64>(i))); }

  string<T, TAlloc>& replace(T toReplace, T replaceWith) {
    for (u32 i = 0; i < used - 1; ++i)
      if (array[i] == toReplace) array[i] = replaceWith;
    return *this;
  }

  // Replaces every occurrence of toReplace by replaceWith.
  string<T, TAlloc>& replace(const string<T, TAlloc>& toReplace, const string<T, TAlloc>& replaceWith) {
    if (toReplace.size() == 0) return *this;
    string<T, TAlloc> out;
    u32 i = 0;
    while (i < size()) {
      if (i + toReplace.size() <= size() && equalsAt(toReplace, i)) {
        out.append(replaceWith);
        i += toReplace.size();
      } else {
        out.append(array[i]);
        ++i;
      }
    }
    *this = out;
    return *this;
  }

  // Removes every c.
  string<T, TAlloc>& remove(T c) {
    u32 pos = 0;
    u32 found = 0;
    for (u32 i = 0; i < used - 1; ++i) {
      if (array[i] == c) {
        ++found;
        continue;
      }
      array[pos++] = array[i];
    }
    used -= found;
    array[used - 1] = 0;
    return *this;
  }

  // Removes leading and trailing characters of whitespace (default: space, tab, CR, LF).
  string<T, TAlloc>& trim(const string<T, TAlloc>& whitespace = " \t\n\r") {
    const s32 begin = findFirstCharNotInList(whitespace.c_str(), whitespace.size());
    if (begin == -1) return (*this = "");
    const s32 end = findLastCharNotInList(whitespace.c_str(), whitespace.size());
    return (*this = subString(static_cast<u32>(begin), (end + 1) - begin));
  }

  // Removes the character at index (nothing for an index beyond the end).
  string<T, TAlloc>& erase(u32 index) {
    if (index >= used - 1) return *this;
    for (u32 i = index + 1; i < used; ++i) array[i - 1] = array[i];
    --used;
    return *this;
  }

  // Cuts the string at its first terminating zero.
  string<T, TAlloc>& validate() {
    for (u32 i = 0; i < allocated; ++i) {
      if (array[i] == 0) {
        used = i + 1;
        return *this;
      }
    }
    if (allocated > 0) {
      used = allocated;
      array[used - 1] = 0;
    } else {
      used = 0;
    }
    return *this;
  }

  T lastChar() const { return used > 1 ? array[used - 2] : 0; }

  // Splits at any of the first count characters of c; empty pieces are kept when
  // ignoreEmptyTokens is false. Answers the number of pieces added.
  template <class container>
  u32 split(container& ret, const T* const c, u32 count = 1, bool ignoreEmptyTokens = true,
            bool keepSeparators = false) const {
    if (!c) return 0;
    const u32 oldSize = ret.size();
    u32 lastpos = 0;
    bool lastWasSeparator = false;
    for (u32 i = 0; i < used - 1; ++i) {
      bool foundSeparator = false;
      for (u32 j = 0; j < count; ++j) {
        if (array[i] == c[j]) {
          if ((!ignoreEmptyTokens || i - lastpos != 0) && !lastWasSeparator)
            ret.push_back(string<T, TAlloc>(&array[lastpos], i - lastpos));
          foundSeparator = true;
          lastpos = keepSeparators ? i : i + 1;
          break;
        }
      }
      lastWasSeparator = foundSeparator;
    }
    if ((used - 1) > lastpos) ret.push_back(string<T, TAlloc>(&array[lastpos], (used - 1) - lastpos));
    return ret.size() - oldSize;
  }

 private:
  template <class B>
  void assignFrom(const B* c, u32 len) {
    const u32 need = len + 1;
    if (allocated < need) {
      allocator.deallocate(array);
      allocated = need;
      array = allocator.allocate(need);
    }
    used = need;
    for (u32 i = 0; i < need; ++i) array[i] = convertChar<T>(c[i]);
  }

  bool equalsAt(const string<T, TAlloc>& s, u32 pos) const {
    for (u32 j = 0; j < s.size(); ++j)
      if (array[pos + j] != s.array[j]) return false;
    return true;
  }

  void fromInteger(bool negative, u32 number) {
    c8 tmpbuf[16];
    tmpbuf[15] = 0;
    u32 idx = 15;
    if (!number) {
      tmpbuf[14] = '0';
      *this = &tmpbuf[14];
      return;
    }
    while (number && idx) {
      --idx;
      tmpbuf[idx] = static_cast<c8>('0' + (number % 10));
      number /= 10;
    }
    if (negative) {
      --idx;
      tmpbuf[idx] = '-';
    }
    *this = &tmpbuf[idx];
  }

  template <typename, typename>
  friend class string;

  T* array;
  u32 allocated;
  u32 used;
  TAlloc allocator;
};

typedef string<c8> stringc;
typedef string<wchar_t> stringw;

// Number of the first extension (1, 2 or 3) that equals, ignoring case, what
// follows the last '.' of filename; 0 when none does or there is no '.'.
template <typename T>
inline s32 isFileExtension(const string<T>& filename, const typename std::common_type<string<T> >::type& ext0,
                           const typename std::common_type<string<T> >::type& ext1,
                           const typename std::common_type<string<T> >::type& ext2) {
  s32 extPos = filename.findLast('.');
  if (extPos < 0) return 0;
  extPos += 1;
  if (filename.equals_substring_ignore_case(ext0, extPos)) return 1;
  if (filename.equals_substring_ignore_case(ext1, extPos)) return 2;
  if (filename.equals_substring_ignore_case(ext2, extPos)) return 3;
  return 0;
}

template <typename T>
inline bool hasFileExtension(const string<T>& filename, const typename std::common_type<string<T> >::type& ext0,
                             const typename std::common_type<string<T> >::type& ext1 = "",
                             const typename std::common_type<string<T> >::type& ext2 = "") {
  return isFileExtension(filename, ext0, ext1, ext2) > 0;
}

// UTF-8 and code points, for the file-system edge. Malformed bytes become U+FFFD.
stringw utf8ToWide(const c8* text);
stringc wideToUtf8(const wchar_t* text);
inline stringw utf8ToWide(const stringc& text) { return utf8ToWide(text.c_str()); }
inline stringc wideToUtf8(const stringw& text) { return wideToUtf8(text.c_str()); }

// Number parsing; none skips leading white space and a null text gives 0.
s32 strtol10(const c8* in, const c8** out = nullptr);
u32 strtoul10(const c8* in, const c8** out = nullptr);
f32 strtof10(const c8* in, const c8** out = nullptr);
const c8* fast_atof_move(const c8* in, f32& result);
f32 fast_atof(const c8* floatAsString, const c8** out = nullptr);

}  // namespace core
}  // namespace vela

#endif
