/*
 * Holds a set of named, typed values that callers can add, find, overwrite and convert, and that
 * can be read from and written to XML. The add methods take a name, while setters and typed
 * getters come in pairs, one keyed by index and one by name; findAttribute turns a name into an
 * index. The protected getAttributeP overloads lead from either key to the IAttribute itself. The
 * shared state is the array of IAttribute pointers and the video driver. The static type of the
 * value passed picks the setter, so that type matters as much as the value.
 */
#ifndef VELA_IO_C_ATTRIBUTES_H
#define VELA_IO_C_ATTRIBUTES_H

#include "engine/io/CAttributeImpl.h"
#include "engine/io/IAttributes.h"

namespace vela {
namespace video {
// Pointers are all this header needs, so a forward declaration is enough; code that calls the
// driver must include its full definition.
class IVideoDriver;
}  // namespace video

namespace io {

// The engine's attribute set; the driver (grabbed, may be null) resolves texture names.
class CAttributes : public IAttributes {
 public:
  // The default argument makes this the default constructor as well, and explicit keeps a driver
  // pointer from silently turning into an attribute set. CFileSystem::createEmptyAttributes builds
  // its result here.
  explicit CAttributes(video::IVideoDriver* driver = nullptr);
  ~CAttributes() override;

  u32 getAttributeCount() const override;
  const c8* getAttributeName(s32 index) override;
  E_ATTRIBUTE_TYPE getAttributeType(s32 index) override;
  E_ATTRIBUTE_TYPE getAttributeType(const c8* attributeName) override;
  const wchar_t* getAttributeTypeString(s32 index) override;
  const wchar_t* getAttributeTypeString(const c8* attributeName) override;
  bool existsAttribute(const c8* attributeName) override;
  // Apart from getAttributeCount, the one public method here that is const, so code holding a
  // const CAttributes cannot call the typed getters.
  s32 findAttribute(const c8* attributeName) const override;
  void clear() override;
  // Default arguments are chosen by the static type of the object, not by the override that runs.
  // A call through IAttributes uses the defaults written there, so the two declarations of read,
  // and likewise of write, should be kept equal.
  bool read(IXMLReaderW* reader, bool readCurrentElementOnly = false, const wchar_t* elementName = nullptr) override;
  bool write(IXMLWriter* writer, bool writeXMLHeader = false, const wchar_t* elementName = nullptr) override;
  void addInt(const c8* attributeName, s32 value) override;
  // Non-const object pointers convert to void* implicitly, so this overload accepts pointers of
  // unrelated types without a cast or a diagnostic.
  void setAttribute(s32 index, void* userPointer) override;
  void setAttribute(const c8* attributeName, void* userPointer) override;
  // A pointer to a class derived from ITexture prefers this overload to the void* one, but only
  // where that class is fully defined. With just a forward declaration the compiler does not know
  // the base and picks void*.
  void setAttribute(s32 index, video::ITexture* texture) override;
  void setAttribute(const c8* attributeName, video::ITexture* texture) override;
  void setAttribute(s32 index, core::line3df v) override;
  void setAttribute(const c8* attributeName, core::line3df v) override;
  void setAttribute(s32 index, core::line2df v) override;
  void setAttribute(const c8* attributeName, core::line2df v) override;
  void setAttribute(s32 index, core::triangle3df v) override;
  void setAttribute(const c8* attributeName, core::triangle3df v) override;
  void setAttribute(s32 index, core::plane3df v) override;
  void setAttribute(const c8* attributeName, core::plane3df v) override;
  void setAttribute(s32 index, core::aabbox3df v) override;
  void setAttribute(const c8* attributeName, core::aabbox3df v) override;
  void setAttribute(s32 index, core::quaternion v) override;
  void setAttribute(const c8* attributeName, core::quaternion v) override;
  void setAttribute(s32 index, const core::CMatrix4& v) override;
  void setAttribute(const c8* attributeName, const core::CMatrix4& v) override;
  void setAttribute(s32 index, core::rect<s32> v) override;
  void setAttribute(const c8* attributeName, core::rect<s32> v) override;
  void setAttribute(s32 index, core::position2di v) override;
  void setAttribute(const c8* attributeName, core::position2di v) override;
  void setAttribute(s32 index, core::vector3df v) override;
  void setAttribute(const c8* attributeName, core::vector3df v) override;
  void setAttribute(s32 index, video::SColorf color) override;
  void setAttribute(const c8* attributeName, video::SColorf color) override;
  void setAttribute(s32 index, video::SColor color) override;
  void setAttribute(const c8* attributeName, video::SColor color) override;
  // The literal list comes without a count, so its end has to be readable from the array itself.
  void setAttribute(s32 index, const c8* enumValue, const c8* const* enumerationLiterals) override;
  void setAttribute(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) override;
  // Pointers convert to bool as a last resort: a pointer to const of an unrelated class cannot
  // become void* and lands here.
  void setAttribute(s32 index, bool value) override;
  void setAttribute(const c8* attributeName, bool value) override;
  void setAttribute(s32 index, const core::array<core::stringw>& value) override;
  void setAttribute(const c8* attributeName, const core::array<core::stringw>& value) override;
  // The second argument separates this from the enumeration overload. A c8* buffer with a literal
  // 0 as size is ambiguous, since 0 is also a null pointer; pass an s32 variable instead.
  void setAttribute(s32 index, void* data, s32 dataSizeInBytes) override;
  void setAttribute(const c8* attributeName, void* data, s32 dataSizeInBytes) override;
  void setAttribute(s32 index, const wchar_t* value) override;
  void setAttribute(const c8* attributeName, const wchar_t* value) override;
  // Narrow literals match this exactly. Without it they would convert to bool and compile
  // silently.
  void setAttribute(s32 index, const c8* value) override;
  void setAttribute(const c8* attributeName, const c8* value) override;
  // Write 1.0f, not 1.0: a double converts equally well to f32, s32 and bool, which makes the call
  // ambiguous. The same holds for a u32 value.
  void setAttribute(s32 index, f32 value) override;
  void setAttribute(const c8* attributeName, f32 value) override;
  void setAttribute(s32 index, s32 value) override;
  void setAttribute(const c8* attributeName, s32 value) override;
  s32 getAttributeAsInt(s32 index) override;
  s32 getAttributeAsInt(const c8* attributeName) override;
  void addFloat(const c8* attributeName, f32 value) override;
  f32 getAttributeAsFloat(s32 index) override;
  f32 getAttributeAsFloat(const c8* attributeName) override;
  void addString(const c8* attributeName, const wchar_t* value) override;
  void addString(const c8* attributeName, const c8* value) override;
  core::stringc getAttributeAsString(s32 index) override;
  // Nothing is returned, so the caller cannot learn from the call whether the text fitted; the
  // overloads that return a string need no size guess.
  void getAttributeAsString(const c8* attributeName, c8* target, u32 targetSize) override;
  core::stringc getAttributeAsString(const c8* attributeName) override;
  core::stringw getAttributeAsStringW(s32 index) override;
  void getAttributeAsStringW(const c8* attributeName, wchar_t* target, u32 targetSize) override;
  core::stringw getAttributeAsStringW(const c8* attributeName) override;
  void addBinary(const c8* attributeName, void* data, s32 dataSizeInBytes) override;
  // The caller provides the buffer and its limit. With no return value, the stored length has to
  // be known by other means.
  void getAttributeAsBinaryData(s32 index, void* outData, s32 maxSizeInBytes) override;
  void getAttributeAsBinaryData(const c8* attributeName, void* outData, s32 maxSizeInBytes) override;
  void addArray(const c8* attributeName, const core::array<core::stringw>& value) override;
  core::array<core::stringw> getAttributeAsArray(s32 index) override;
  core::array<core::stringw> getAttributeAsArray(const c8* attributeName) override;
  void addBool(const c8* attributeName, bool value) override;
  bool getAttributeAsBool(s32 index) override;
  bool getAttributeAsBool(const c8* attributeName) override;
  void addEnum(const c8* attributeName, s32 enumValue, const c8* const* enumerationLiterals) override;
  // A literal 0 as the value picks the s32 overload above, while nullptr picks this one.
  void addEnum(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) override;
  const c8* getAttributeAsEnumeration(s32 index) override;
  // The second argument changes the result type: with a literal list the answer is a number,
  // without one it is text.
  s32 getAttributeAsEnumeration(s32 index, const c8* const* enumerationLiteralsToUse) override;
  s32 getAttributeAsEnumeration(const c8* attributeName, const c8* const* enumerationLiteralsToUse) override;
  const c8* getAttributeAsEnumeration(const c8* attributeName) override;
  void getAttributeEnumerationLiteralsOfEnumeration(s32 index, core::array<core::stringc>& outLiterals) override;
  void getAttributeEnumerationLiteralsOfEnumeration(const c8* attributeName, core::array<core::stringc>& outLiterals) override;
  void addColor(const c8* attributeName, video::SColor value) override;
  video::SColor getAttributeAsColor(s32 index) override;
  video::SColor getAttributeAsColor(const c8* attributeName) override;
  void addColorf(const c8* attributeName, video::SColorf value) override;
  video::SColorf getAttributeAsColorf(s32 index) override;
  video::SColorf getAttributeAsColorf(const c8* attributeName) override;
  void addVector3d(const c8* attributeName, core::vector3df value) override;
  core::vector3df getAttributeAsVector3d(s32 index) override;
  core::vector3df getAttributeAsVector3d(const c8* attributeName) override;
  void addPosition2d(const c8* attributeName, core::position2di value) override;
  core::position2di getAttributeAsPosition2d(s32 index) override;
  core::position2di getAttributeAsPosition2d(const c8* attributeName) override;
  void addRect(const c8* attributeName, core::rect<s32> value) override;
  core::rect<s32> getAttributeAsRect(s32 index) override;
  core::rect<s32> getAttributeAsRect(const c8* attributeName) override;
  void addMatrix(const c8* attributeName, const core::CMatrix4& v) override;
  core::CMatrix4 getAttributeAsMatrix(s32 index) override;
  core::CMatrix4 getAttributeAsMatrix(const c8* attributeName) override;
  void addQuaternion(const c8* attributeName, core::quaternion v) override;
  core::quaternion getAttributeAsQuaternion(s32 index) override;
  core::quaternion getAttributeAsQuaternion(const c8* attributeName) override;
  void addBox(const c8* attributeName, core::aabbox3df v) override;
  core::aabbox3df getAttributeAsBox3d(s32 index) override;
  core::aabbox3df getAttributeAsBox3d(const c8* attributeName) override;
  void addPlane(const c8* attributeName, core::plane3df v) override;
  core::plane3df getAttributeAsPlane(s32 index) override;
  core::plane3df getAttributeAsPlane(const c8* attributeName) override;
  void addTriangle(const c8* attributeName, core::triangle3df v) override;
  core::triangle3df getAttributeAsTriangle3d(s32 index) override;
  core::triangle3df getAttributeAsTriangle3d(const c8* attributeName) override;
  void addLine2d(const c8* attributeName, core::line2df v) override;
  core::line2df getAttributeAsLine2d(s32 index) override;
  core::line2df getAttributeAsLine2d(const c8* attributeName) override;
  void addLine3d(const c8* attributeName, core::line3df v) override;
  core::line3df getAttributeAsLine3d(s32 index) override;
  core::line3df getAttributeAsLine3d(const c8* attributeName) override;
  void addTexture(const c8* attributeName, video::ITexture* texture) override;
  video::ITexture* getAttributeAsTexture(s32 index) override;
  video::ITexture* getAttributeAsTexture(const c8* attributeName) override;
  void addUserPointer(const c8* attributeName, void* userPointer) override;
  // The type is lost in void*, so cast back to exactly the pointer type that was stored. Going
  // through a base or derived type instead can give a wrong address.
  void* getAttributeAsUserPointer(s32 index) override;
  void* getAttributeAsUserPointer(const c8* attributeName) override;

 protected:
  // Const covers the array and not what its pointers refer to, so even a const method can hand out
  // a modifiable attribute.
  IAttribute* getAttributeP(const c8* attributeName) const;
  IAttribute* getAttributeP(s32 index) const;
  // Returns nothing, so the calling code gets no direct sign of whether an attribute was taken
  // from the reader.
  void readAttributeFromXML(IXMLReaderW* reader);

  // The elements are raw pointers: copying the array duplicates the pointers and leaves both
  // copies sharing the same attributes.
  core::array<IAttribute*> Attributes;
  // Test for null before use. The reference is counted, so replacing the pointer means grabbing
  // the new driver and dropping the old one.
  video::IVideoDriver* Driver;
};

}  // namespace io
}  // namespace vela

#endif
