/*
 * Keeps an ordered list of named, typed values that can be set, read back, and saved to or loaded
 * from XML. Lookups by name or index go through two small search functions, and the typed getters
 * and setters forward to the attribute object found, which does its own conversion. The list holds
 * one reference to its attributes from creation until they are removed, and shares the driver
 * pointer with texture attributes. Saving writes one element per attribute, named after its type
 * string, and loading matches those element names to create the attribute and then fill it from
 * text. Names need not be unique, so a lookup by name yields the earliest match.
 */
#include "engine/io/CAttributes.h"

#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace io {

// The driver may be null. If there is one, a reference is taken here and given back in the
// destructor, so the pointer stays valid for texture attributes created later.
CAttributes::CAttributes(video::IVideoDriver* driver) : Driver(driver) {
  VELA_SET_DEBUG_NAME("CAttributes");
  if (Driver) Driver->grab();
}

CAttributes::~CAttributes() {
  // Attributes are released before the driver, because texture attributes were constructed with
  // that pointer and should not outlive the reference held here.
  clear();
  if (Driver) Driver->drop();
}

void CAttributes::clear() {
  // The list owns the reference that came with new, so it must be dropped before the pointers are
  // forgotten. An attribute that someone else has grabbed survives this call.
  for (u32 i = 0; i < Attributes.size(); ++i) Attributes[i]->drop();
  Attributes.clear();
}

u32 CAttributes::getAttributeCount() const { return Attributes.size(); }

// Linear search that returns the first match, or null for a null or unknown name. The pointer is
// borrowed: no reference is added, so it can dangle after clear, read, or a text setter that
// removes the entry. With two entries called "x", the second can only be reached by index.
IAttribute* CAttributes::getAttributeP(const c8* attributeName) const {
  if (!attributeName) return nullptr;
  for (u32 i = 0; i < Attributes.size(); ++i)
    if (Attributes[i]->Name == attributeName) return Attributes[i];
  return nullptr;
}

IAttribute* CAttributes::getAttributeP(s32 index) const {
  // Negative values are rejected before the cast to unsigned. With 3 attributes the valid indices
  // are 0 to 2, and 3 or -1 gives null, which the index based methods treat as absent.
  if (index < 0 || static_cast<u32>(index) >= Attributes.size()) return nullptr;
  return Attributes[static_cast<u32>(index)];
}

// Same search as the name based getAttributeP, but it yields the position, which the text setters
// need in order to erase an entry. -1 means not found.
s32 CAttributes::findAttribute(const c8* attributeName) const {
  if (!attributeName) return -1;
  for (u32 i = 0; i < Attributes.size(); ++i)
    if (Attributes[i]->Name == attributeName) return static_cast<s32>(i);
  return -1;
}

bool CAttributes::existsAttribute(const c8* attributeName) { return getAttributeP(attributeName) != nullptr; }

// The returned text belongs to the attribute, so it must not be used after that attribute is
// released. An index out of range gives null.
const c8* CAttributes::getAttributeName(s32 index) {
  IAttribute* a = getAttributeP(index);
  return a ? a->Name.c_str() : nullptr;
}

// EAT_UNKNOWN stands for an index out of range, so callers can loop or probe without checking the
// count first.
E_ATTRIBUTE_TYPE CAttributes::getAttributeType(s32 index) {
  IAttribute* a = getAttributeP(index);
  return a ? a->getType() : EAT_UNKNOWN;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const c8* attributeName) {
  IAttribute* a = getAttributeP(attributeName);
  return a ? a->getType() : EAT_UNKNOWN;
}

const wchar_t* CAttributes::getAttributeTypeString(s32 index) {
  IAttribute* a = getAttributeP(index);
  return a ? a->getTypeString() : L"unknown";
}

const wchar_t* CAttributes::getAttributeTypeString(const c8* attributeName) {
  IAttribute* a = getAttributeP(attributeName);
  return a ? a->getTypeString() : L"unknown";
}

// --- setAttribute: by name updates the first match or appends; by index only updates.

#define VELA_SET_BY_NAME_AND_INDEX(TYPE, SETTER, ADD)                         \
  void CAttributes::setAttribute(const c8* attributeName, TYPE value) {        \
    IAttribute* att = getAttributeP(attributeName);                           \
    if (att)                                                                  \
      att->SETTER(value);                                                     \
    else                                                                      \
      ADD;                                                                    \
  }                                                                           \
  void CAttributes::setAttribute(s32 index, TYPE value) {                     \
    IAttribute* att = getAttributeP(index);                                   \
    if (att) att->SETTER(value);                                              \
  }

// Each use defines both overloads for one value type. ADD is pasted as text into the else branch,
// so a new attribute is allocated only when the name is not found, and it can use attributeName,
// value and Driver from the method. An existing entry keeps its own class: setting 1.5f on an int
// attribute calls setFloat on that int attribute and does not replace it. TYPE must not contain a
// bare comma, since the preprocessor would split it into two arguments.
VELA_SET_BY_NAME_AND_INDEX(void*, setUserPointer, Attributes.push_back(new CUserPointerAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(video::ITexture*, setTexture,
                           Attributes.push_back(new CTextureAttribute(attributeName, value, Driver)))
VELA_SET_BY_NAME_AND_INDEX(core::line3df, setLine3d, Attributes.push_back(new CLine3dAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::line2df, setLine2d, Attributes.push_back(new CLine2dAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::triangle3df, setTriangle,
                           Attributes.push_back(new CTriangleAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::plane3df, setPlane, Attributes.push_back(new CPlaneAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::aabbox3df, setBBox, Attributes.push_back(new CBBoxAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::quaternion, setQuaternion,
                           Attributes.push_back(new CQuaternionAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(const core::CMatrix4&, setMatrix,
                           Attributes.push_back(new CMatrixAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::rect<s32>, setRect, Attributes.push_back(new CRectAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::position2di, setPosition,
                           Attributes.push_back(new Cvector2dAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(core::vector3df, setVector,
                           Attributes.push_back(new CVector3DAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(video::SColorf, setColorf, Attributes.push_back(new CColorfAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(video::SColor, setColor, Attributes.push_back(new CColorAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(bool, setBool, Attributes.push_back(new CBoolAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(const core::array<core::stringw>&, setArray,
                           Attributes.push_back(new CStringWArrayAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(f32, setFloat, Attributes.push_back(new CFloatAttribute(attributeName, value)))
VELA_SET_BY_NAME_AND_INDEX(s32, setInt, Attributes.push_back(new CIntAttribute(attributeName, value)))

#undef VELA_SET_BY_NAME_AND_INDEX

void CAttributes::setAttribute(s32 index, const c8* enumValue, const c8* const* enumerationLiterals) {
  IAttribute* att = getAttributeP(index);
  if (att) att->setEnum(enumValue, enumerationLiterals);
}

// An existing attribute gets the new value and literals in place and keeps its position. Otherwise
// addEnum appends one.
void CAttributes::setAttribute(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) {
  IAttribute* att = getAttributeP(attributeName);
  if (att)
    att->setEnum(enumValue, enumerationLiterals);
  else
    addEnum(attributeName, enumValue, enumerationLiterals);
}

void CAttributes::setAttribute(s32 index, void* data, s32 dataSizeInBytes) {
  IAttribute* att = getAttributeP(index);
  if (att) att->setBinary(data, dataSizeInBytes);
}

// Updates the first match through setBinary, whatever type it has, or appends a binary attribute
// if there is none.
void CAttributes::setAttribute(const c8* attributeName, void* data, s32 dataSizeInBytes) {
  IAttribute* att = getAttributeP(attributeName);
  if (att)
    att->setBinary(data, dataSizeInBytes);
  else
    addBinary(attributeName, data, dataSizeInBytes);
}

void CAttributes::setAttribute(s32 index, const wchar_t* value) {
  IAttribute* att = getAttributeP(index);
  if (att) att->setStringW(value);
}

// A null text removes the first attribute of that name.
void CAttributes::setAttribute(const c8* attributeName, const wchar_t* value) {
  // Uses the position instead of the pointer because the removal branch has to erase by index. If
  // the name is absent and the text is null, nothing happens.
  const s32 i = findAttribute(attributeName);
  if (i >= 0) {
    if (value) {
      Attributes[static_cast<u32>(i)]->setStringW(value);
    } else {
      // Drop must come before erase, as erase discards the only pointer the list has. Later
      // entries move down by one: removing index 1 of 3 turns the old index 2 into 1, so indices
      // saved by callers become stale.
      Attributes[static_cast<u32>(i)]->drop();
      Attributes.erase(static_cast<u32>(i));
    }
  } else if (value) {
    Attributes.push_back(new CStringAttribute(attributeName, value));
  }
}

void CAttributes::setAttribute(s32 index, const c8* value) {
  IAttribute* att = getAttributeP(index);
  if (att) att->setString(value);
}

// Narrow text follows the same cases as the wide overload: update, remove on null, append, or do
// nothing. Both widths append a CStringAttribute, so the stored class does not depend on which one
// was called.
void CAttributes::setAttribute(const c8* attributeName, const c8* value) {
  const s32 i = findAttribute(attributeName);
  if (i >= 0) {
    if (value) {
      Attributes[static_cast<u32>(i)]->setString(value);
    } else {
      Attributes[static_cast<u32>(i)]->drop();
      Attributes.erase(static_cast<u32>(i));
    }
  } else if (value) {
    Attributes.push_back(new CStringAttribute(attributeName, value));
  }
}

// --- getters -------------------------------------------------------------------

#define VELA_GET_BY_NAME_AND_INDEX(TYPE, NAME, GETTER, DEFAULT)  \
  TYPE CAttributes::NAME(const c8* attributeName) {              \
    IAttribute* att = getAttributeP(attributeName);              \
    return att ? att->GETTER() : DEFAULT;                        \
  }                                                              \
  TYPE CAttributes::NAME(s32 index) {                            \
    IAttribute* att = getAttributeP(index);                      \
    return att ? att->GETTER() : DEFAULT;                        \
  }

// Each use defines a getter by name and one by index that share a fallback for a missing
// attribute. The fallback looks like an ordinary value: 0 may mean a stored 0 or no attribute at
// all, so use existsAttribute where the difference matters. The conversion is done by the
// attribute, so a getter may be called on an attribute of another type.
VELA_GET_BY_NAME_AND_INDEX(s32, getAttributeAsInt, getInt, 0)
VELA_GET_BY_NAME_AND_INDEX(f32, getAttributeAsFloat, getFloat, 0.f)
VELA_GET_BY_NAME_AND_INDEX(core::stringc, getAttributeAsString, getString, core::stringc())
VELA_GET_BY_NAME_AND_INDEX(core::stringw, getAttributeAsStringW, getStringW, core::stringw())
VELA_GET_BY_NAME_AND_INDEX(core::array<core::stringw>, getAttributeAsArray, getArray, core::array<core::stringw>())
VELA_GET_BY_NAME_AND_INDEX(bool, getAttributeAsBool, getBool, false)
VELA_GET_BY_NAME_AND_INDEX(const c8*, getAttributeAsEnumeration, getEnum, nullptr)
VELA_GET_BY_NAME_AND_INDEX(video::SColor, getAttributeAsColor, getColor, video::SColor(0))
VELA_GET_BY_NAME_AND_INDEX(video::SColorf, getAttributeAsColorf, getColorf, video::SColorf(0, 0, 0, 1))
VELA_GET_BY_NAME_AND_INDEX(core::vector3df, getAttributeAsVector3d, getVector, core::vector3df(0, 0, 0))
VELA_GET_BY_NAME_AND_INDEX(core::position2di, getAttributeAsPosition2d, getPosition, core::position2di(0, 0))
VELA_GET_BY_NAME_AND_INDEX(core::rect<s32>, getAttributeAsRect, getRect, core::rect<s32>())
VELA_GET_BY_NAME_AND_INDEX(core::CMatrix4, getAttributeAsMatrix, getMatrix, core::CMatrix4())
VELA_GET_BY_NAME_AND_INDEX(core::quaternion, getAttributeAsQuaternion, getQuaternion, core::quaternion(0, 1, 0, 0))
VELA_GET_BY_NAME_AND_INDEX(core::aabbox3df, getAttributeAsBox3d, getBBox, core::aabbox3df(0, 0, 0, 0, 0, 0))
VELA_GET_BY_NAME_AND_INDEX(core::plane3df, getAttributeAsPlane, getPlane, core::plane3df())
VELA_GET_BY_NAME_AND_INDEX(core::triangle3df, getAttributeAsTriangle3d, getTriangle,
                           core::triangle3df(core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                             core::vector3df(0, 0, 0)))
VELA_GET_BY_NAME_AND_INDEX(core::line2df, getAttributeAsLine2d, getLine2d, core::line2df(0, 0, 0, 0))
VELA_GET_BY_NAME_AND_INDEX(core::line3df, getAttributeAsLine3d, getLine3d, core::line3df(0, 0, 0, 0, 0, 0))
VELA_GET_BY_NAME_AND_INDEX(video::ITexture*, getAttributeAsTexture, getTexture, nullptr)
VELA_GET_BY_NAME_AND_INDEX(void*, getAttributeAsUserPointer, getUserPointer, nullptr)

#undef VELA_GET_BY_NAME_AND_INDEX

void CAttributes::getAttributeAsString(const c8* attributeName, c8* target, u32 targetSize) {
  // A size of 0 has to be refused here, because targetSize - 1 is unsigned and would wrap to a
  // huge limit.
  if (!target || targetSize == 0) return;
  IAttribute* att = getAttributeP(attributeName);
  const core::stringc text = att ? att->getString() : core::stringc();
  // One place is reserved for the terminator. With targetSize 4 and the text "hello", n is min(5,
  // 3) = 3, so the target receives "hel" and a 0 at index 3. A missing attribute gives an empty
  // string.
  const u32 n = core::min_(text.size(), targetSize - 1);
  for (u32 i = 0; i < n; ++i) target[i] = text[i];
  target[n] = 0;
}

// targetSize counts wchar_t elements, not bytes. Passing sizeof of a wide array would allow writes
// past its end.
void CAttributes::getAttributeAsStringW(const c8* attributeName, wchar_t* target, u32 targetSize) {
  if (!target || targetSize == 0) return;
  IAttribute* att = getAttributeP(attributeName);
  const core::stringw text = att ? att->getStringW() : core::stringw();
  const u32 n = core::min_(text.size(), targetSize - 1);
  for (u32 i = 0; i < n; ++i) target[i] = text[i];
  target[n] = 0;
}

// If the index is out of range outData is left untouched, so the caller should initialise the
// buffer or check for the attribute first.
void CAttributes::getAttributeAsBinaryData(s32 index, void* outData, s32 maxSizeInBytes) {
  IAttribute* att = getAttributeP(index);
  if (att) att->getBinary(outData, maxSizeInBytes);
}

void CAttributes::getAttributeAsBinaryData(const c8* attributeName, void* outData, s32 maxSizeInBytes) {
  IAttribute* att = getAttributeP(attributeName);
  if (att) att->getBinary(outData, maxSizeInBytes);
}

namespace {
// Finds the position of value in a list that must end with a null pointer, since that is the only
// thing that stops the loop. With the literals "a", "b", null, the value "b" gives 1 and "c" gives
// -1.
s32 literalIndex(const c8* value, const c8* const* literals) {
  if (!value || !literals) return -1;
  for (s32 i = 0; literals[i]; ++i)
    if (core::stringc(value) == literals[i]) return i;
  return -1;
}
}  // namespace

// Translates the stored literal into an index in the caller's list, not in the list kept by the
// attribute. -1 covers a missing attribute, a null list and a literal that the list lacks.
s32 CAttributes::getAttributeAsEnumeration(s32 index, const c8* const* enumerationLiteralsToUse) {
  IAttribute* att = getAttributeP(index);
  return att ? literalIndex(att->getEnum(), enumerationLiteralsToUse) : -1;
}

s32 CAttributes::getAttributeAsEnumeration(const c8* attributeName, const c8* const* enumerationLiteralsToUse) {
  IAttribute* att = getAttributeP(attributeName);
  return att ? literalIndex(att->getEnum(), enumerationLiteralsToUse) : -1;
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(s32 index, core::array<core::stringc>& outLiterals) {
  IAttribute* att = getAttributeP(index);
  // The type check is what makes the static_cast valid, as only an enum attribute has
  // EnumLiterals. In the other cases outLiterals keeps its previous contents.
  if (att && att->getType() == EAT_ENUM) outLiterals = static_cast<CEnumAttribute*>(att)->EnumLiterals;
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(const c8* attributeName,
                                                               core::array<core::stringc>& outLiterals) {
  IAttribute* att = getAttributeP(attributeName);
  if (att && att->getType() == EAT_ENUM) outLiterals = static_cast<CEnumAttribute*>(att)->EnumLiterals;
}

// --- add operations always append ---------------------------------------------------

void CAttributes::addInt(const c8* attributeName, s32 value) {
  Attributes.push_back(new CIntAttribute(attributeName, value));
}
void CAttributes::addFloat(const c8* attributeName, f32 value) {
  Attributes.push_back(new CFloatAttribute(attributeName, value));
}
void CAttributes::addString(const c8* attributeName, const wchar_t* value) {
  Attributes.push_back(new CStringAttribute(attributeName, value));
}
void CAttributes::addString(const c8* attributeName, const c8* value) {
  Attributes.push_back(new CStringAttribute(attributeName, value));
}
void CAttributes::addBinary(const c8* attributeName, void* data, s32 dataSizeInBytes) {
  Attributes.push_back(new CBinaryAttribute(attributeName, data, dataSizeInBytes));
}
void CAttributes::addArray(const c8* attributeName, const core::array<core::stringw>& value) {
  Attributes.push_back(new CStringWArrayAttribute(attributeName, value));
}
void CAttributes::addBool(const c8* attributeName, bool value) {
  Attributes.push_back(new CBoolAttribute(attributeName, value));
}
void CAttributes::addEnum(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) {
  Attributes.push_back(new CEnumAttribute(attributeName, enumValue, enumerationLiterals));
}
void CAttributes::addEnum(const c8* attributeName, s32 enumValue, const c8* const* enumerationLiterals) {
  // Reuses the text overload to append the entry with its literals, which guarantees that getLast
  // on the next line is the new attribute.
  addEnum(attributeName, "", enumerationLiterals);
  Attributes.getLast()->setInt(enumValue);
}
void CAttributes::addColor(const c8* attributeName, video::SColor value) {
  Attributes.push_back(new CColorAttribute(attributeName, value));
}
void CAttributes::addColorf(const c8* attributeName, video::SColorf value) {
  Attributes.push_back(new CColorfAttribute(attributeName, value));
}
void CAttributes::addVector3d(const c8* attributeName, core::vector3df value) {
  Attributes.push_back(new CVector3DAttribute(attributeName, value));
}
void CAttributes::addPosition2d(const c8* attributeName, core::position2di value) {
  Attributes.push_back(new Cvector2dAttribute(attributeName, value));
}
void CAttributes::addRect(const c8* attributeName, core::rect<s32> value) {
  Attributes.push_back(new CRectAttribute(attributeName, value));
}
void CAttributes::addMatrix(const c8* attributeName, const core::CMatrix4& v) {
  Attributes.push_back(new CMatrixAttribute(attributeName, v));
}
void CAttributes::addQuaternion(const c8* attributeName, core::quaternion v) {
  Attributes.push_back(new CQuaternionAttribute(attributeName, v));
}
void CAttributes::addBox(const c8* attributeName, core::aabbox3df v) {
  Attributes.push_back(new CBBoxAttribute(attributeName, v));
}
void CAttributes::addPlane(const c8* attributeName, core::plane3df v) {
  Attributes.push_back(new CPlaneAttribute(attributeName, v));
}
void CAttributes::addTriangle(const c8* attributeName, core::triangle3df v) {
  Attributes.push_back(new CTriangleAttribute(attributeName, v));
}
void CAttributes::addLine2d(const c8* attributeName, core::line2df v) {
  Attributes.push_back(new CLine2dAttribute(attributeName, v));
}
void CAttributes::addLine3d(const c8* attributeName, core::line3df v) {
  Attributes.push_back(new CLine3dAttribute(attributeName, v));
}
void CAttributes::addTexture(const c8* attributeName, video::ITexture* texture) {
  // Driver is passed along and may be null if this object was built without one.
  Attributes.push_back(new CTextureAttribute(attributeName, texture, Driver));
}
void CAttributes::addUserPointer(const c8* attributeName, void* userPointer) {
  Attributes.push_back(new CUserPointerAttribute(attributeName, userPointer));
}

// --- XML ----------------------------------------------------------------------------------

bool CAttributes::write(IXMLWriter* writer, bool writeXMLHeader, const wchar_t* nonDefaultElementName) {
  if (!writer) return false;
  if (writeXMLHeader) writer->writeXMLHeader();
  const core::stringw elementName = nonDefaultElementName ? nonDefaultElementName : L"attributes";
  writer->writeElement(elementName.c_str(), false);
  writer->writeLineBreak();
  for (u32 i = 0; i < Attributes.size(); ++i) {
    IAttribute* att = Attributes[i];
    const core::stringw name(att->Name.c_str());
    // String arrays need their own layout because one value field cannot hold several strings. An
    // array of two is written with the fields name, count="2", value0 and value1.
    if (att->getType() == EAT_STRINGWARRAY) {
      const core::array<core::stringw> arr = att->getArray();
      core::array<core::stringw> names;
      core::array<core::stringw> values;
      names.push_back(L"name");
      values.push_back(name);
      names.push_back(L"count");
      values.push_back(core::stringw(static_cast<s32>(arr.size())));
      for (u32 n = 0; n < arr.size(); ++n) {
        // The field names built here must match the ones readAttributeFromXML builds, which also
        // number from 0.
        core::stringw tmp = L"value";
        tmp += core::stringw(static_cast<s32>(n));
        names.push_back(tmp);
        values.push_back(arr[n]);
      }
      writer->writeElement(att->getTypeString(), true, names, values);
    } else {
      const core::stringw value = att->getStringW();
      // The type string becomes the element name, and readAttributeFromXML compares against fixed
      // literals. A type whose string changes has to be changed there too, or its elements are
      // skipped on loading.
      writer->writeElement(att->getTypeString(), true, L"name", name.c_str(), L"value", value.c_str());
    }
    writer->writeLineBreak();
  }
  writer->writeClosingTag(elementName.c_str());
  writer->writeLineBreak();
  return true;
}

// Replaces the current contents. With readCurrentElementOnly the reader must already stand on the
// opening element; otherwise reading starts from wherever the reader is.
bool CAttributes::read(IXMLReaderW* reader, bool readCurrentElementOnly, const wchar_t* nonDefaultElementName) {
  if (!reader) return false;
  // Clearing happens before the element name is checked, so a false result caused by a wrong
  // element leaves the list empty. Only a null reader leaves the old contents alone.
  clear();
  const core::stringw elementName = nonDefaultElementName ? nonDefaultElementName : L"attributes";
  if (readCurrentElementOnly) {
    if (elementName != reader->getNodeName()) return false;
  }
  while (reader->read()) {
    switch (reader->getNodeType()) {
      case XmlNodeType::Element:
        // When the reader starts before the container, its opening element passes through here as
        // well. It adds nothing as long as its name is not one of the type names.
        readAttributeFromXML(reader);
        break;
      case XmlNodeType::ElementEnd:
        // The first closing tag with the container's name ends the read and leaves the reader on
        // that tag, so the caller can continue with what follows. Nesting depth is not counted,
        // and other closing tags are passed over.
        if (elementName == reader->getNodeName()) return true;
        break;
      default:
        break;
    }
  }
  // Running out of input before the closing tag also counts as success, with the attributes found
  // so far kept.
  return true;
}

// Works in two steps: the branch appends an attribute of the right class with a placeholder value,
// then the shared last line lets that attribute parse its own text. A new type needs a branch that
// appends exactly one entry.
void CAttributes::readAttributeFromXML(IXMLReaderW* reader) {
  const core::stringw element = reader->getNodeName();
  const core::stringc name(reader->getAttributeValueOrEmpty(L"name"));
  const c8* n = name.c_str();

  if (element == L"enum") {
    // The literal 0 selects the s32 overload, as an exact integer match beats a conversion to a
    // pointer. No literals are passed because write stores only the name and value of an enum.
    addEnum(n, 0, nullptr);
  } else if (element == L"binary") {
    addBinary(n, nullptr, 0);
  } else if (element == L"color") {
    addColor(n, video::SColor(0));
    Attributes.getLast()->setStringW(reader->getAttributeValueOrEmpty(L"value"));
  } else if (element == L"colorf") {
    addColorf(n, video::SColorf(0, 0, 0, 1));
  } else if (element == L"float") {
    addFloat(n, 0);
  } else if (element == L"int") {
    addInt(n, 0);
  } else if (element == L"bool") {
    addBool(n, false);
  } else if (element == L"string") {
    addString(n, L"");
  } else if (element == L"texture") {
    addTexture(n, nullptr);
  } else if (element == L"vector3d") {
    addVector3d(n, core::vector3df());
  } else if (element == L"position") {
    addPosition2d(n, core::position2di());
  } else if (element == L"rect") {
    addRect(n, core::rect<s32>());
  } else if (element == L"matrix") {
    addMatrix(n, core::CMatrix4());
  } else if (element == L"quaternion") {
    addQuaternion(n, core::quaternion());
  } else if (element == L"box3d") {
    addBox(n, core::aabbox3df());
  } else if (element == L"plane") {
    addPlane(n, core::plane3df());
  } else if (element == L"triangle") {
    addTriangle(n, core::triangle3df());
  } else if (element == L"line2d") {
    addLine2d(n, core::line2df());
  } else if (element == L"line3d") {
    addLine3d(n, core::line3df());
  } else if (element == L"stringwarray") {
    core::array<core::stringw> tmpArray;
    // The count alone decides the array length: count="3" reads value0 to value2 and gives three
    // entries. Zero or a negative count gives an empty array.
    const s32 count = reader->getAttributeValueAsInt(L"count");
    for (s32 i = 0; i < count; ++i) {
      core::stringw c = L"value";
      c += core::stringw(i);
      tmpArray.push_back(core::stringw(reader->getAttributeValueOrEmpty(c.c_str())));
    }
    addArray(n, tmpArray);
    // The array is already complete, so the shared step that sets a single value must be skipped.
    return;
  } else {
    // Returning is essential here: nothing was appended, so getLast below would refer to an
    // earlier attribute and overwrite its value.
    return;  // unknown types, among them the lists and user pointers, are skipped
  }
  // Relies on the branch taken having just appended its attribute, which makes it the last one in
  // the list.
  Attributes.getLast()->setStringW(reader->getAttributeValueOrEmpty(L"value"));
}

}  // namespace io
}  // namespace vela
