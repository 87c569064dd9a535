/*
 * Defines named values behind the common IAttribute interface, so code holding an IAttribute can
 * read or write it as number, text or engine type and gets the conversion of the concrete class.
 * Scalars, strings, enumerations, textures and pointers keep a value of their own. Vectors,
 * rectangles, matrices, colours and similar types share CNumbersAttribute, and their classes
 * mainly fix the length, the kind of number and the reported type. Their constructors let the base
 * create the zeroed list first and then store the value through a typed setter, which needs that
 * list in place.
 */
#ifndef VELA_IO_C_ATTRIBUTE_IMPL_H
#define VELA_IO_C_ATTRIBUTE_IMPL_H

#include <cstring>

#include "engine/io/IAttribute.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace io {

// Text helpers shared by the attribute classes.
namespace attr {
// Decimal integer: leading white space, one optional sign, digits; 0 without digits.
s32 parseInt(const c8* text);
// "%0.6f".
core::stringw floatText(f32 value);
}  // namespace attr

// A single integer. Floats lose their fraction on the way in, so 2.9 is stored as 2, and text
// without digits stores 0.
class CIntAttribute : public IAttribute {
 public:
  CIntAttribute(const c8* name, s32 value) : Value(value) { Name = name; }
  s32 getInt() override { return Value; }
  f32 getFloat() override { return static_cast<f32>(Value); }
  bool getBool() override { return Value != 0; }
  core::stringw getStringW() override { return core::stringw(Value); }
  void setInt(s32 intValue) override { Value = intValue; }
  void setFloat(f32 floatValue) override { Value = static_cast<s32>(floatValue); }
  void setString(const c8* text) override { Value = attr::parseInt(text); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_INT; }
  const wchar_t* getTypeString() const override { return L"int"; }
  s32 Value;
};

// A single float. Reading it as an integer cuts the fraction while getBool() tests the full value,
// so 0.5 gives 0 as integer but true as bool.
class CFloatAttribute : public IAttribute {
 public:
  CFloatAttribute(const c8* name, f32 value) : Value(value) { Name = name; }
  s32 getInt() override { return static_cast<s32>(Value); }
  f32 getFloat() override { return Value; }
  bool getBool() override { return Value != 0.f; }
  core::stringw getStringW() override { return attr::floatText(Value); }
  void setInt(s32 intValue) override { Value = static_cast<f32>(intValue); }
  void setFloat(f32 floatValue) override { Value = floatValue; }
  void setString(const c8* text) override { Value = core::fast_atof(text); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_FLOAT; }
  const wchar_t* getTypeString() const override { return L"float"; }
  f32 Value;
};

// Base of the list-valued classes: exactly one of the two lists holds Count values.
class CNumbersAttribute : public IAttribute {
 public:
  // Makes count zeros of the chosen kind; the derived classes build on this one.
  CNumbersAttribute(const c8* name, u32 count, bool isFloat);
  // These two take over an existing list along with its length, which then stays fixed.
  CNumbersAttribute(const c8* name, const core::array<f32>& values);
  CNumbersAttribute(const c8* name, const core::array<s32>& values);

  s32 getInt() override;
  f32 getFloat() override;
  bool getBool() override;
  video::SColorf getColorf() override;
  video::SColor getColor() override;
  core::stringw getStringW() override;
  core::vector3df getVector() override;
  core::position2di getPosition() override;
  core::rect<s32> getRect() override;
  core::quaternion getQuaternion() override;
  core::CMatrix4 getMatrix() override;
  core::triangle3df getTriangle() override;
  core::vector2df getVector2d() override;
  core::vector2di getVector2di() override;
  core::line2df getLine2d() override;
  core::line2di getLine2di() override;
  core::line3df getLine3d() override;
  core::line3di getLine3di() override;
  core::dimension2du getDimension2d() override;
  core::aabbox3df getBBox() override;
  core::plane3df getPlane() override;

  // Fills the whole list with one value; the colour classes override it to unpack a colour
  // instead.
  void setInt(s32 intValue) override;
  void setFloat(f32 floatValue) override;
  void setString(const c8* text) override;
  void setColor(video::SColor color) override;
  void setColorf(video::SColorf color) override;
  // Goes through the virtual setInt(), so true puts 1 in each slot of a plain list, while the
  // colour classes take the 1 as a packed colour.
  void setBool(bool boolValue) override { setInt(boolValue ? 1 : 0); }
  void setVector(core::vector3df v) override;
  void setPosition(core::position2di v) override;
  void setRect(core::rect<s32> v) override;
  void setQuaternion(core::quaternion v) override;
  void setMatrix(core::CMatrix4 v) override;
  void setTriangle(core::triangle3df v) override;
  void setVector2di(core::vector2di v) override;
  void setVector2d(core::vector2df v) override;
  void setLine2di(core::line2di v) override;
  void setLine2d(core::line2df v) override;
  void setLine3di(core::line3di v) override;
  void setLine3d(core::line3df v) override;
  void setDimension2d(core::dimension2du v) override;
  void setBBox(core::aabbox3df v) override;
  void setPlane(core::plane3df v) override;

  // Only lists without a more specific meaning report this; the derived classes below name their
  // own type.
  E_ATTRIBUTE_TYPE getType() const override { return IsFloat ? EAT_FLOATARRAY : EAT_INTARRAY; }
  const wchar_t* getTypeString() const override { return IsFloat ? L"floatlist" : L"intlist"; }

  virtual core::array<f32> getFloatArray();
  virtual core::array<s32> getIntArray();
  // The values go into the list in the order given. A shorter list drops the last ones, and in a
  // longer one the slots after them become 0.
  virtual void setValue6(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f);
  virtual void setValue9(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g, f32 h, f32 i);
  virtual void setFromFloatArray(const core::array<f32>& values);
  virtual void setFromIntArray(const core::array<s32>& values);
  virtual bool isNumberList() const { return true; }
  virtual bool getIsFloat() const { return IsFloat; }

 protected:
  // Value i as float or integer; 0 past Count.
  f32 f(u32 i) const;
  // Reading through f() and n() spares the getters any check of Count or of the active list.
  s32 n(u32 i) const;
  // All values 0, then the given ones from the start as far as Count reaches.
  void writeFloats(const f32* values, u32 count);
  void writeInts(const s32* values, u32 count);

  // The value itself when IsFloat is false; otherwise only scratch space for getIntArray().
  core::array<s32> ValueI;
  // The value itself when IsFloat is true; otherwise only scratch space for getFloatArray().
  core::array<f32> ValueF;
  // Must equal the size of the active list, since the setters index that list up to Count without
  // a further check.
  u32 Count;
  // Selects the active list. Set at construction; changing it later would make Count refer to a
  // list that may be empty.
  bool IsFloat;
};

// A single truth value, read as 1 or 0 in number form.
class CBoolAttribute : public IAttribute {
 public:
  CBoolAttribute(const c8* name, bool value) : Value(value) { Name = name; }
  s32 getInt() override { return Value ? 1 : 0; }
  f32 getFloat() override { return Value ? 1.f : 0.f; }
  bool getBool() override { return Value; }
  core::stringw getStringW() override { return core::stringw(Value ? L"true" : L"false"); }
  void setInt(s32 intValue) override { Value = intValue != 0; }
  // Compared as a float, without going through an integer, so 0.1 counts as true.
  void setFloat(f32 floatValue) override { Value = floatValue != 0.f; }
  void setBool(bool boolValue) override { Value = boolValue; }
  // Only the exact lower-case word counts: "True", "1" and a null text all give false.
  // CStringAttribute::getBool(), by contrast, ignores case.
  void setString(const c8* string) override { Value = string && !std::strcmp(string, "true"); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_BOOL; }
  const wchar_t* getTypeString() const override { return L"bool"; }
  bool Value;
};

// Text kept narrow or wide, as chosen at creation.
class CStringAttribute : public IAttribute {
 public:
  // IsStringW has to be set before the body runs, because setString() reads it to choose the
  // member to fill.
  CStringAttribute(const c8* name, const c8* value) : IsStringW(false) {
    Name = name;
    setString(value);
  }
  CStringAttribute(const c8* name, const wchar_t* value) : IsStringW(true) {
    Name = name;
    setStringW(value);
  }
  // Keeps the bytes as narrow hexadecimal text, two digits for each.
  CStringAttribute(const c8* name, void* binaryData, s32 lengthInBytes) : IsStringW(false) {
    Name = name;
    setBinary(binaryData, lengthInBytes);
  }

  // Numbers are parsed from the narrow text on each call, with wide text converted first; nothing
  // is cached.
  s32 getInt() override { return attr::parseInt(getString().c_str()); }
  f32 getFloat() override { return core::fast_atof(getString().c_str()); }
  bool getBool() override { return getString().equals_ignore_case(core::stringc("true")); }
  core::stringc getString() override { return IsStringW ? core::stringc(ValueW.c_str()) : Value; }
  core::stringw getStringW() override { return IsStringW ? ValueW : core::stringw(Value.c_str()); }
  void setInt(s32 intValue) override {
    if (IsStringW)
      ValueW = core::stringw(intValue);
    else
      Value = core::stringc(intValue);
  }
  // Both branches use floatText(), so the digits are the same whether the text is kept narrow or
  // wide.
  void setFloat(f32 floatValue) override {
    if (IsStringW)
      ValueW = attr::floatText(floatValue);
    else
      Value = core::stringc(attr::floatText(floatValue).c_str());
  }
  // Converts to the width chosen at creation, which stays as it is; a null text is stored as an
  // empty one.
  void setString(const c8* text) override {
    if (IsStringW)
      ValueW = core::stringw(text ? text : "");
    else
      Value = text ? text : "";
  }
  void setStringW(const wchar_t* text) override {
    if (IsStringW)
      ValueW = text ? text : L"";
    else
      Value = core::stringc(text ? text : L"");
  }
  void getBinary(void* outdata, s32 maxLength) override;
  void setBinary(void* data, s32 maxLength) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_STRING; }
  const wchar_t* getTypeString() const override { return L"string"; }

  // Tells which of the two strings holds the text. The methods leave the other one alone, so read
  // through getString() or getStringW() rather than from the members.
  bool IsStringW;
  core::stringc Value;
  core::stringw ValueW;
};

// Bytes kept as the base's hexadecimal text; only the reported type differs. Read as a string, the
// bytes 0x01 0xff give "01ff".
class CBinaryAttribute : public CStringAttribute {
 public:
  CBinaryAttribute(const c8* name, void* binaryData, s32 lengthInBytes)
      : CStringAttribute(name, binaryData, lengthInBytes) {}
  E_ATTRIBUTE_TYPE getType() const override { return EAT_BINARY; }
  const wchar_t* getTypeString() const override { return L"binary"; }
};

// Stores the chosen name as text, not its index. Number access looks the name up in EnumLiterals,
// so replacing the literals can change the number while the text stays the same.
class CEnumAttribute : public IAttribute {
 public:
  CEnumAttribute(const c8* name, const c8* value, const c8* const* literals) {
    Name = name;
    setEnum(value, literals);
  }
  s32 getInt() override;
  f32 getFloat() override { return static_cast<f32>(getInt()); }
  bool getBool() override { return getInt() != 0; }
  core::stringc getString() override { return Value; }
  core::stringw getStringW() override { return core::stringw(Value.c_str()); }
  // The reverse of getInt(): an index becomes its literal's text. An index outside the list, such
  // as 3 with three literals, clears the text.
  void setInt(s32 intValue) override {
    if (intValue >= 0 && static_cast<u32>(intValue) < EnumLiterals.size())
      Value = EnumLiterals[static_cast<u32>(intValue)];
    else
      Value = "";
  }
  void setFloat(f32 floatValue) override { setInt(static_cast<s32>(floatValue)); }
  void setString(const c8* text) override { Value = text ? text : ""; }
  void setEnum(const c8* enumValue, const c8* const* enumerationLiterals) override {
    // Null literals keep the present list, so the call then changes only the text.
    if (enumerationLiterals) {
      EnumLiterals.clear();
      // The array must end with a null pointer, as that is the only thing that stops the loop. If
      // the null comes first, the list is left empty and getInt() gives -1 for any text.
      for (const c8* const* literal = enumerationLiterals; *literal; ++literal) EnumLiterals.push_back(*literal);
    }
    setString(enumValue);
  }
  // Points into Value, so it holds only until the text is next changed.
  const c8* getEnum() override { return Value.c_str(); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_ENUM; }
  const wchar_t* getTypeString() const override { return L"enum"; }

  core::stringc Value;
  core::array<core::stringc> EnumLiterals;
};

// Four floats in the order red, green, blue, alpha, normally 0 to 1. Read or written as a single
// number, they act as one packed 32-bit colour.
class CColorfAttribute : public CNumbersAttribute {
 public:
  CColorfAttribute(const c8* name, video::SColorf value) : CNumbersAttribute(name, 4, true) { setColorf(value); }
  // The packed colour is unsigned, so large values come out negative: 0xffffffff reads as -1.
  // setInt() casts back to unsigned, which restores the same bits.
  s32 getInt() override { return static_cast<s32>(getColor().color); }
  f32 getFloat() override { return static_cast<f32>(getColor().color); }
  void setInt(s32 intValue) override;
  // The base version would put the number in each channel; here it is taken as a packed colour.
  void setFloat(f32 floatValue) override { setInt(static_cast<s32>(floatValue)); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_COLORF; }
  const wchar_t* getTypeString() const override { return L"colorf"; }
};

// Four integers from 0 to 255 in the order red, green, blue, alpha. The wide text is a packed
// hexadecimal number with alpha first, so the order in the text differs from the order in the
// list.
class CColorAttribute : public CNumbersAttribute {
 public:
  // Channels are multiplied by 255 and cut to integers, so 0.5 is stored as 127.
  CColorAttribute(const c8* name, const video::SColorf& value);
  CColorAttribute(const c8* name, const video::SColor& value);
  s32 getInt() override { return static_cast<s32>(getColor().color); }
  f32 getFloat() override { return static_cast<f32>(getColor().color); }
  void setInt(s32 intValue) override;
  void setFloat(f32 floatValue) override { setInt(static_cast<s32>(floatValue)); }
  // Eight lower-case hexadecimal digits, alpha first.
  core::stringw getStringW() override;
  // The generic decimal list (red, green, blue, alpha).
  core::stringc getString() override { return core::stringc(CNumbersAttribute::getStringW().c_str()); }
  // A hexadecimal number when one can be read, else the number list.
  void setString(const c8* text) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_COLOR; }
  const wchar_t* getTypeString() const override { return L"color"; }
};

// Three floats: X, Y, Z.
class CVector3DAttribute : public CNumbersAttribute {
 public:
  CVector3DAttribute(const c8* name, core::vector3df value) : CNumbersAttribute(name, 3, true) { setVector(value); }
  // The base version would copy the three numbers into the first matrix elements; here they become
  // the translation of an otherwise identity matrix.
  core::CMatrix4 getMatrix() override {
    core::CMatrix4 ret;
    ret.makeIdentity();
    ret.setTranslation(core::vector3df(f(0), f(1), f(2)));
    return ret;
  }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR3D; }
  const wchar_t* getTypeString() const override { return L"vector3d"; }
};

// Two integers, X then Y.
class Cvector2dAttribute : public CNumbersAttribute {
 public:
  Cvector2dAttribute(const c8* name, core::position2di value) : CNumbersAttribute(name, 2, false) { setPosition(value); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_POSITION2D; }
  const wchar_t* getTypeString() const override { return L"position"; }
};

// Four integers: the upper left corner, then the lower right one.
class CRectAttribute : public CNumbersAttribute {
 public:
  CRectAttribute(const c8* name, core::rect<s32> value) : CNumbersAttribute(name, 4, false) { setRect(value); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_RECT; }
  const wchar_t* getTypeString() const override { return L"rect"; }
};

// Sixteen floats in the element order of CMatrix4, which getMatrix() copies back by index.
class CMatrixAttribute : public CNumbersAttribute {
 public:
  CMatrixAttribute(const c8* name, core::CMatrix4 value) : CNumbersAttribute(name, 16, true) { setMatrix(value); }
  // The base version would take the first four elements as X, Y, Z, W; here the quaternion is
  // computed from the whole matrix.
  core::quaternion getQuaternion() override { return core::quaternion(getMatrix()); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_MATRIX; }
  const wchar_t* getTypeString() const override { return L"matrix"; }
};

// Four floats: X, Y, Z, W.
class CQuaternionAttribute : public CNumbersAttribute {
 public:
  CQuaternionAttribute(const c8* name, core::quaternion value) : CNumbersAttribute(name, 4, true) {
    setQuaternion(value);
  }
  // Converts the rotation to a matrix. The base version would only copy the four numbers over the
  // start of an identity matrix.
  core::CMatrix4 getMatrix() override { return getQuaternion().getMatrix(); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_QUATERNION; }
  const wchar_t* getTypeString() const override { return L"quaternion"; }
};

// Six floats: the minimum edge, then the maximum edge.
class CBBoxAttribute : public CNumbersAttribute {
 public:
  CBBoxAttribute(const c8* name, core::aabbox3df value) : CNumbersAttribute(name, 6, true) { setBBox(value); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_BBOX; }
  const wchar_t* getTypeString() const override { return L"box3d"; }
};

// Four floats: the normal's X, Y, Z, then D.
class CPlaneAttribute : public CNumbersAttribute {
 public:
  CPlaneAttribute(const c8* name, core::plane3df value) : CNumbersAttribute(name, 4, true) { setPlane(value); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_PLANE; }
  const wchar_t* getTypeString() const override { return L"plane"; }
};

// Nine floats: the corners A, B and C, each as X, Y, Z.
class CTriangleAttribute : public CNumbersAttribute {
 public:
  CTriangleAttribute(const c8* name, core::triangle3df value) : CNumbersAttribute(name, 9, true) {
    setTriangle(value);
  }
  // Computes the plane through the three corners. The base version would read the first four
  // numbers as normal and D, but here they are A and the X of B.
  core::plane3df getPlane() override {
    const core::triangle3df t = getTriangle();
    return core::plane3df(t.pointA, t.pointB, t.pointC);
  }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_TRIANGLE3D; }
  const wchar_t* getTypeString() const override { return L"triangle"; }
};

// Four floats: the start point, then the end point.
class CLine2dAttribute : public CNumbersAttribute {
 public:
  CLine2dAttribute(const c8* name, core::line2df value) : CNumbersAttribute(name, 4, true) { setLine2d(value); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_LINE2D; }
  const wchar_t* getTypeString() const override { return L"line2d"; }
};

// Six floats: the start point, then the end point.
class CLine3dAttribute : public CNumbersAttribute {
 public:
  CLine3dAttribute(const c8* name, core::line3df value) : CNumbersAttribute(name, 6, true) { setLine3d(value); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_LINE3D; }
  const wchar_t* getTypeString() const override { return L"line3d"; }
};

// A list of wide strings, read and replaced only as a whole.
class CStringWArrayAttribute : public IAttribute {
 public:
  CStringWArrayAttribute(const c8* name, const core::array<core::stringw>& value) : Value(value) { Name = name; }
  core::array<core::stringw> getArray() override { return Value; }
  void setArray(const core::array<core::stringw>& value) override { Value = value; }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_STRINGWARRAY; }
  const wchar_t* getTypeString() const override { return L"stringwarray"; }
  core::array<core::stringw> Value;
};

// Texture by pointer (grabbed); text is the texture's name, looked up through the driver.
class CTextureAttribute : public IAttribute {
 public:
  CTextureAttribute(const c8* name, video::ITexture* value, video::IVideoDriver* driver)
      : Value(nullptr), Driver(driver) {
    // The driver may be null. Otherwise this reference keeps it alive for the lookups in
    // setString().
    if (Driver) Driver->grab();
    Name = name;
    // Works only because Value already starts as null: setTexture() compares with the old value
    // and drops it.
    setTexture(value);
  }
  ~CTextureAttribute() override {
    if (Driver) Driver->drop();
    if (Value) Value->drop();
  }
  video::ITexture* getTexture() override { return Value; }
  bool getBool() override { return Value != nullptr; }
  core::stringw getStringW() override { return Value ? Value->getName().getPath() : core::stringw(); }
  core::stringc getString() override { return core::stringc(getStringW().c_str()); }
  void setString(const c8* text) override {
    // Without a driver no name can be looked up, so the present texture stays, even when the text
    // is empty.
    if (!Driver) return;
    // An empty or null text clears the texture instead of being looked up as a name.
    if (text && *text)
      setTexture(Driver->getTexture(io::path(text)));
    else
      setTexture(nullptr);
  }
  void setTexture(video::ITexture* value) override {
    // Needed because the old texture is dropped before the new one is grabbed: if both were the
    // same and this held the last reference, the drop would destroy it before the grab.
    if (value == Value) return;
    if (Value) Value->drop();
    Value = value;
    if (Value) Value->grab();
  }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_TEXTURE; }
  const wchar_t* getTypeString() const override { return L"texture"; }

  video::ITexture* Value;
  // May be null; setString() then has no effect.
  video::IVideoDriver* Driver;
};

// Keeps only the address and doesn't free what it points to. getInt() reads through it, so a
// pointer that isn't null must lead to a live s32 whenever that is called.
class CUserPointerAttribute : public IAttribute {
 public:
  CUserPointerAttribute(const c8* name, void* value) : Value(value) { Name = name; }
  // The 32-bit integer the pointer points to; 0 for a null pointer.
  s32 getInt() override { return Value ? *static_cast<s32*>(Value) : 0; }
  bool getBool() override { return Value != nullptr; }
  // Sixteen upper-case hexadecimal digits, no prefix.
  core::stringw getStringW() override;
  // "0x" and hexadecimal digits; other text leaves the value.
  void setString(const c8* text) override;
  void setUserPointer(void* v) override { Value = v; }
  void* getUserPointer() override { return Value; }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_USER_POINTER; }
  const wchar_t* getTypeString() const override { return L"userPointer"; }
  void* Value;
};

}  // namespace io
}  // namespace vela

#endif
