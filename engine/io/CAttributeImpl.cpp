/*
 * Converts attribute values between numbers, text and the engine's geometry and colour types. Most
 * of it serves CNumbersAttribute: the typed setters unpack their argument into a small array and
 * pass it to writeFloats() or writeInts(), which convert it to whichever list is active. The typed
 * getters read back through f() and n(), so a value written as one type can be read as another.
 * The remaining methods turn bytes, enumeration names, packed colours and pointers into text or
 * numbers and back.
 */
#include "engine/io/CAttributeImpl.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace vela {
namespace io {

namespace attr {

// White space is skipped here, before core::strtol10 sees the text; a null text reads as 0.
s32 parseInt(const c8* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
  return core::strtol10(text);
}

// Single floats, string attributes and float lists all make their text here, so they share one
// format.
core::stringw floatText(f32 value) { return core::stringw(static_cast<f64>(value)); }

}  // namespace attr

namespace {

inline bool isDigit(c8 c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for any other character, so CColorAttribute::setString() can use the same
// call as its loop test and as the digit's value.
inline s32 hexDigit(c8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// --- string and binary -----------------------------------------------------

void CStringAttribute::getBinary(void* outdata, s32 maxLength) {
  if (maxLength <= 0 || !outdata) return;
  const core::stringc text = getString();
  u8* out = static_cast<u8*>(outdata);
  // Clearing the whole buffer first gives a defined value to the bytes the text doesn't reach:
  // "0aff" read into four bytes gives 0a ff 00 00.
  for (s32 i = 0; i < maxLength; ++i) out[i] = 0;
  const u32 len = text.size();
  for (s32 i = 0; i < maxLength && static_cast<u32>(2 * i) < len; ++i) {
    // Only '0'..'9' and 'a'..'f' count; anything else (upper case too) is 0.
    auto nibble = [](c8 c) -> u8 {
      if (c >= '0' && c <= '9') return static_cast<u8>(c - '0');
      if (c >= 'a' && c <= 'f') return static_cast<u8>(c - 'a' + 10);
      return 0;
    };
    const u8 hi = nibble(text[static_cast<u32>(2 * i)]);
    // An odd last digit becomes the high half of its byte, so "abc" gives ab c0.
    const u8 lo = static_cast<u32>(2 * i + 1) < len ? nibble(text[static_cast<u32>(2 * i + 1)]) : 0;
    out[i] = static_cast<u8>((hi << 4) | lo);
  }
}

// Writes two lower-case digits per byte, high half first, which is the form getBinary() reads: the
// byte 0x3f becomes "3f". Null data or a length of 0 or less stores an empty text.
void CStringAttribute::setBinary(void* data, s32 maxLength) {
  core::stringc text;
  if (maxLength > 0) text.reallocate(static_cast<u32>(maxLength) * 2 + 1);
  static const c8 digits[] = "0123456789abcdef";
  const u8* in = static_cast<const u8*>(data);
  for (s32 i = 0; in && i < maxLength; ++i) {
    text.append(digits[(in[i] >> 4) & 0xF]);
    text.append(digits[in[i] & 0xF]);
  }
  if (IsStringW)
    ValueW = core::stringw(text.c_str());
  else
    Value = text;
}

// --- enumeration -------------------------------------------------------------

s32 CEnumAttribute::getInt() {
  // The index is not stored but searched for on each call, ignoring case; with duplicate literals
  // the first one wins.
  for (u32 i = 0; i < EnumLiterals.size(); ++i)
    if (Value.equals_ignore_case(EnumLiterals[i])) return static_cast<s32>(i);
  // The text may be one that is in no literal, since setString() takes any text.
  return -1;
}

// --- number lists --------------------------------------------------------------

CNumbersAttribute::CNumbersAttribute(const c8* name, u32 count, bool isFloat) : Count(count), IsFloat(isFloat) {
  Name = name;
  // The active list must have Count entries from the start, because the setters assign by index
  // and don't grow it.
  if (IsFloat)
    for (u32 i = 0; i < Count; ++i) ValueF.push_back(0.f);
  else
    for (u32 i = 0; i < Count; ++i) ValueI.push_back(0);
}

// Length and kind come from the array given. An empty array makes a list without values, on which
// the setters have no effect and the getters see zeros.
CNumbersAttribute::CNumbersAttribute(const c8* name, const core::array<f32>& values)
    : ValueF(values), Count(values.size()), IsFloat(true) {
  Name = name;
}

CNumbersAttribute::CNumbersAttribute(const c8* name, const core::array<s32>& values)
    : ValueI(values), Count(values.size()), IsFloat(false) {
  Name = name;
}

// The bounds check lets the typed getters ask for more values than the list has: getVector() on a
// list of two gives Z = 0.
f32 CNumbersAttribute::f(u32 i) const {
  if (i >= Count) return 0.f;
  return IsFloat ? ValueF[i] : static_cast<f32>(ValueI[i]);
}

// Floats are cut towards zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
s32 CNumbersAttribute::n(u32 i) const {
  if (i >= Count) return 0;
  return IsFloat ? static_cast<s32>(ValueF[i]) : ValueI[i];
}

// Runs over the list's Count, not the caller's count, so surplus input is dropped and missing
// input becomes 0: {1.5, 2.5} written to an integer list of three stores 1, 2, 0. The array must
// have at least count values, or Count if that is smaller.
void CNumbersAttribute::writeFloats(const f32* values, u32 count) {
  for (u32 i = 0; i < Count; ++i) {
    const f32 v = i < count ? values[i] : 0.f;
    if (IsFloat)
      ValueF[i] = v;
    else
      ValueI[i] = static_cast<s32>(v);
  }
}

// Same rules as writeFloats(). A float list holds integers exactly only up to 2^24, so 16777217 is
// stored as 16777216.
void CNumbersAttribute::writeInts(const s32* values, u32 count) {
  for (u32 i = 0; i < Count; ++i) {
    const s32 v = i < count ? values[i] : 0;
    if (IsFloat)
      ValueF[i] = static_cast<f32>(v);
    else
      ValueI[i] = v;
  }
}

s32 CNumbersAttribute::getInt() { return n(0); }
f32 CNumbersAttribute::getFloat() { return f(0); }

// One value other than 0 is enough, so {0, 0, 1} is true; an empty list is false.
bool CNumbersAttribute::getBool() {
  for (u32 i = 0; i < Count; ++i)
    if (IsFloat ? ValueF[i] != 0.f : ValueI[i] != 0) return true;
  return false;
}

// Float lists hold channels from 0 to 1, integer lists from 0 to 255, hence the division: {255, 0,
// 51, 255} gives 1, 0, 0.2, 1. With only three values, alpha comes out as 0.
video::SColorf CNumbersAttribute::getColorf() {
  if (IsFloat) return video::SColorf(f(0), f(1), f(2), f(3));
  return video::SColorf(f(0) / 255.0f, f(1) / 255.0f, f(2) / 255.0f, f(3) / 255.0f);
}

video::SColor CNumbersAttribute::getColor() { return getColorf().toSColor(); }

core::stringw CNumbersAttribute::getStringW() {
  core::stringw out;
  for (u32 i = 0; i < Count; ++i) {
    if (IsFloat)
      out += attr::floatText(ValueF[i]);
    else
      out += core::stringw(ValueI[i]);
    // The separator goes only between values, giving "1, 2, 3", and setString() skips it when
    // reading the text back.
    if (i + 1 < Count) out += L", ";
  }
  return out;
}

core::vector3df CNumbersAttribute::getVector() { return core::vector3df(f(0), f(1), f(2)); }
core::position2di CNumbersAttribute::getPosition() { return core::position2di(n(0), n(1)); }

// A missing lower right coordinate repeats the upper left one instead of reading as 0, so {5, 7}
// gives an empty rectangle at (5, 7).
core::rect<s32> CNumbersAttribute::getRect() {
  core::rect<s32> r;
  r.UpperLeftCorner.X = n(0);
  r.UpperLeftCorner.Y = n(1);
  r.LowerRightCorner.X = Count > 2 ? n(2) : r.UpperLeftCorner.X;
  r.LowerRightCorner.Y = Count > 3 ? n(3) : r.UpperLeftCorner.Y;
  return r;
}

core::quaternion CNumbersAttribute::getQuaternion() { return core::quaternion(f(0), f(1), f(2), f(3)); }

// Starting from the identity leaves sensible elements where the list is shorter than 16; values
// past the sixteenth are ignored.
core::CMatrix4 CNumbersAttribute::getMatrix() {
  core::CMatrix4 ret;
  ret.makeIdentity();
  for (u32 i = 0; i < 16 && i < Count; ++i) ret[i] = f(i);
  return ret;
}

core::triangle3df CNumbersAttribute::getTriangle() {
  return core::triangle3df(core::vector3df(f(0), f(1), f(2)), core::vector3df(f(3), f(4), f(5)),
                           core::vector3df(f(6), f(7), f(8)));
}

core::vector2df CNumbersAttribute::getVector2d() { return core::vector2df(f(0), f(1)); }
core::vector2di CNumbersAttribute::getVector2di() { return core::vector2di(n(0), n(1)); }
core::line2df CNumbersAttribute::getLine2d() { return core::line2df(f(0), f(1), f(2), f(3)); }
core::line2di CNumbersAttribute::getLine2di() { return core::line2di(n(0), n(1), n(2), n(3)); }
core::line3df CNumbersAttribute::getLine3d() { return core::line3df(f(0), f(1), f(2), f(3), f(4), f(5)); }
core::line3di CNumbersAttribute::getLine3di() { return core::line3di(n(0), n(1), n(2), n(3), n(4), n(5)); }
core::dimension2du CNumbersAttribute::getDimension2d() {
  return core::dimension2du(static_cast<u32>(n(0)), static_cast<u32>(n(1)));
}
core::aabbox3df CNumbersAttribute::getBBox() { return core::aabbox3df(f(0), f(1), f(2), f(3), f(4), f(5)); }
core::plane3df CNumbersAttribute::getPlane() { return core::plane3df(core::vector3df(f(0), f(1), f(2)), f(3)); }

// For an integer list, ValueF serves as scratch space and is rebuilt on each call, so later
// changes to ValueI are picked up. IsFloat stays as it is, and ValueI remains the list that
// counts. The caller gets a copy, and editing it doesn't change the attribute.
core::array<f32> CNumbersAttribute::getFloatArray() {
  if (!IsFloat) {
    ValueF.clear();
    for (u32 i = 0; i < Count; ++i) ValueF.push_back(static_cast<f32>(ValueI[i]));
  }
  return ValueF;
}

// Mirror of getFloatArray(): a float list is cut to integers in ValueI, while ValueF remains the
// real value.
core::array<s32> CNumbersAttribute::getIntArray() {
  if (IsFloat) {
    ValueI.clear();
    for (u32 i = 0; i < Count; ++i) ValueI.push_back(static_cast<s32>(ValueF[i]));
  }
  return ValueI;
}

// Sets all the values, not just the first: 3 on a list of three gives 3, 3, 3. setString() uses
// this to clear the list.
void CNumbersAttribute::setInt(s32 intValue) {
  for (u32 i = 0; i < Count; ++i) {
    if (IsFloat)
      ValueF[i] = static_cast<f32>(intValue);
    else
      ValueI[i] = intValue;
  }
}

void CNumbersAttribute::setFloat(f32 floatValue) {
  for (u32 i = 0; i < Count; ++i) {
    if (IsFloat)
      ValueF[i] = floatValue;
    else
      ValueI[i] = static_cast<s32>(floatValue);
  }
}

// Everything but '-' and digits separates numbers ('.' and '+' included).
void CNumbersAttribute::setString(const c8* text) {
  // Values the text doesn't reach must end up 0, so "1 2" read into a list of three gives 1, 2, 0.
  // The call is virtual, but the colour classes' versions also turn 0 into four zeros.
  setInt(0);
  if (!text) return;
  const c8* p = text;
  // Stops at a full list or at the end of the text, so surplus numbers are ignored. As a leading
  // '.' is skipped, ".5" reads as 5.
  for (u32 i = 0; i < Count && *p; ++i) {
    while (*p && *p != '-' && !isDigit(*p)) ++p;
    if (!*p) break;
    f32 value = 0.f;
    const c8* next = core::fast_atof_move(p, value);
    // Without this step the next slot would start at the same '-' again.
    if (next == p) ++next;  // a lone '-' reads as 0 and is consumed
    p = next;
    if (IsFloat)
      ValueF[i] = value;
    else
      ValueI[i] = static_cast<s32>(value);
  }
}

// Channels are stored as red, green, blue, alpha, scaled to the range that getColorf() expects of
// each kind of list.
void CNumbersAttribute::setColor(video::SColor color) {
  if (IsFloat) {
    const f32 v[4] = {color.getRed() / 255.0f, color.getGreen() / 255.0f, color.getBlue() / 255.0f,
                      color.getAlpha() / 255.0f};
    writeFloats(v, 4);
  } else {
    const s32 v[4] = {static_cast<s32>(color.getRed()), static_cast<s32>(color.getGreen()),
                      static_cast<s32>(color.getBlue()), static_cast<s32>(color.getAlpha())};
    writeInts(v, 4);
  }
}

void CNumbersAttribute::setColorf(video::SColorf color) {
  if (IsFloat) {
    const f32 v[4] = {color.r, color.g, color.b, color.a};
    writeFloats(v, 4);
  } else {
    // The conversion cuts the fraction: 0.5 * 255 = 127.5 is stored as 127.
    const s32 v[4] = {static_cast<s32>(color.r * 255), static_cast<s32>(color.g * 255),
                      static_cast<s32>(color.b * 255), static_cast<s32>(color.a * 255)};
    writeInts(v, 4);
  }
}

void CNumbersAttribute::setVector(core::vector3df v) {
  const f32 a[3] = {v.X, v.Y, v.Z};
  writeFloats(a, 3);
}

void CNumbersAttribute::setPosition(core::position2di v) {
  const s32 a[2] = {v.X, v.Y};
  writeInts(a, 2);
}

void CNumbersAttribute::setRect(core::rect<s32> v) {
  const s32 a[4] = {v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X, v.LowerRightCorner.Y};
  writeInts(a, 4);
}

void CNumbersAttribute::setQuaternion(core::quaternion v) {
  const f32 a[4] = {v.X, v.Y, v.Z, v.W};
  writeFloats(a, 4);
}

void CNumbersAttribute::setMatrix(core::CMatrix4 v) { writeFloats(v.pointer(), 16); }

void CNumbersAttribute::setTriangle(core::triangle3df v) {
  const f32 a[9] = {v.pointA.X, v.pointA.Y, v.pointA.Z, v.pointB.X, v.pointB.Y,
                    v.pointB.Z, v.pointC.X, v.pointC.Y, v.pointC.Z};
  writeFloats(a, 9);
}

void CNumbersAttribute::setVector2di(core::vector2di v) {
  const s32 a[2] = {v.X, v.Y};
  writeInts(a, 2);
}

void CNumbersAttribute::setVector2d(core::vector2df v) {
  const f32 a[2] = {v.X, v.Y};
  writeFloats(a, 2);
}

void CNumbersAttribute::setLine2di(core::line2di v) {
  const s32 a[4] = {v.start.X, v.start.Y, v.end.X, v.end.Y};
  writeInts(a, 4);
}

void CNumbersAttribute::setLine2d(core::line2df v) {
  const f32 a[4] = {v.start.X, v.start.Y, v.end.X, v.end.Y};
  writeFloats(a, 4);
}

void CNumbersAttribute::setLine3di(core::line3di v) {
  const s32 a[6] = {v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z};
  writeInts(a, 6);
}

void CNumbersAttribute::setLine3d(core::line3df v) {
  const f32 a[6] = {v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z};
  writeFloats(a, 6);
}

void CNumbersAttribute::setDimension2d(core::dimension2du v) {
  // Unsigned values: each goes in as its own width, then converts per list kind.
  for (u32 i = 0; i < Count; ++i) {
    const u32 val = i == 0 ? v.Width : (i == 1 ? v.Height : 0u);
    if (IsFloat)
      ValueF[i] = static_cast<f32>(val);
    else
      ValueI[i] = static_cast<s32>(val);
  }
}

void CNumbersAttribute::setBBox(core::aabbox3df v) {
  const f32 a[6] = {v.MinEdge.X, v.MinEdge.Y, v.MinEdge.Z, v.MaxEdge.X, v.MaxEdge.Y, v.MaxEdge.Z};
  writeFloats(a, 6);
}

// The normal comes first and D last, the order getPlane() reads.
void CNumbersAttribute::setPlane(core::plane3df v) {
  const f32 a[4] = {v.Normal.X, v.Normal.Y, v.Normal.Z, v.D};
  writeFloats(a, 4);
}

void CNumbersAttribute::setValue6(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f_) {
  const f32 v[6] = {a, b, c, d, e, f_};
  writeFloats(v, 6);
}

void CNumbersAttribute::setValue9(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f_, f32 g, f32 h, f32 i) {
  const f32 v[9] = {a, b, c, d, e, f_, g, h, i};
  writeFloats(v, 9);
}

// The list keeps its length: a longer array is cut off, a shorter one leaves zeros behind it.
// Taking the smaller size keeps writeFloats() from reading past the end of the array.
void CNumbersAttribute::setFromFloatArray(const core::array<f32>& values) {
  writeFloats(values.const_pointer(), core::min_(Count, values.size()));
}

void CNumbersAttribute::setFromIntArray(const core::array<s32>& values) {
  writeInts(values.const_pointer(), core::min_(Count, values.size()));
}

// --- colours -----------------------------------------------------------------

void CColorfAttribute::setInt(s32 intValue) {
  // The integer is one packed colour, not a value for each channel as in the base class. k is
  // 1/255 rounded, so a channel of 51 becomes about 0.2.
  const video::SColor c(static_cast<u32>(intValue));
  const f32 k = 0.003921569f;
  const f32 v[4] = {c.getRed() * k, c.getGreen() * k, c.getBlue() * k, c.getAlpha() * k};
  writeFloats(v, 4);
}

CColorAttribute::CColorAttribute(const c8* name, const video::SColorf& value) : CNumbersAttribute(name, 4, false) {
  setColorf(value);
}

CColorAttribute::CColorAttribute(const c8* name, const video::SColor& value) : CNumbersAttribute(name, 4, false) {
  setColor(value);
}

// Overrides the base's filling of all the slots: the integer is split into its four channels.
void CColorAttribute::setInt(s32 intValue) { setColor(video::SColor(static_cast<u32>(intValue))); }

core::stringw CColorAttribute::getStringW() {
  const video::SColor c = getColor();
  c8 tmp[16];
  // Two digits per channel: alpha 255, red 16, green 32, blue 48 gives "ff102030". With the
  // terminator that takes 9 of the 16 bytes.
  snprintf(tmp, sizeof(tmp), "%02x%02x%02x%02x", c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
  return core::stringw(tmp);
}

void CColorAttribute::setString(const c8* text) {
  const c8* p = text;
  if (p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    u32 value = 0;
    u32 digits = 0;
    // Each digit moves the earlier ones up by four bits, so "ff102030" becomes 0xff102030. Eight
    // digits fill the 32 bits, and the terminator ends shorter text because it is no digit.
    while (digits < 8 && hexDigit(*p) >= 0) {
      value = (value << 4) | static_cast<u32>(hexDigit(*p));
      ++p;
      ++digits;
    }
    if (digits > 0) {
      setColor(video::SColor(value));
      return;
    }
  }
  // Reached with a null text, which sets all channels to 0, or when the first character after
  // white space is no hexadecimal digit.
  CNumbersAttribute::setString(text);
}

// --- user pointer ----------------------------------------------------------------

core::stringw CUserPointerAttribute::getStringW() {
  c8 tmp[32];
  // PRIXPTR supplies the length modifier that matches uintptr_t, and the width of 16 pads smaller
  // values with zeros.
  snprintf(tmp, sizeof(tmp), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(Value));
  return core::stringw(tmp);
}

void CUserPointerAttribute::setString(const c8* text) {
  // The tests run in order, so an empty text stops at text[0] and text[1] is not read past the
  // terminator.
  if (!text || text[0] != '0' || text[1] != 'x') return;
  // Reading stops at the first character that is no hexadecimal digit: "0x1F" gives address 31,
  // and "0x" alone gives a null pointer.
  Value = reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(text + 2, nullptr, 16)));
}

}  // namespace io
}  // namespace vela
