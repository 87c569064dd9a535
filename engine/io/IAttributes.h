#ifndef VELA_IO_I_ATTRIBUTES_H
#define VELA_IO_I_ATTRIBUTES_H

#include "engine/io/IAttribute.h"
#include "engine/io/IXMLReader.h"
#include "engine/io/IXMLWriter.h"

namespace vela {
namespace io {

// Typed name/value pairs in insertion order. Names may repeat; lookups by name
// take the first entry. Getters of missing attributes answer the type's default.
class IAttributes : public virtual IReferenceCounted {
 public:
  virtual u32 getAttributeCount() const = 0;
  virtual const c8* getAttributeName(s32 index) = 0;
  virtual E_ATTRIBUTE_TYPE getAttributeType(s32 index) = 0;
  virtual E_ATTRIBUTE_TYPE getAttributeType(const c8* attributeName) = 0;
  virtual const wchar_t* getAttributeTypeString(s32 index) = 0;
  virtual const wchar_t* getAttributeTypeString(const c8* attributeName) = 0;
  virtual bool existsAttribute(const c8* attributeName) = 0;
  virtual s32 findAttribute(const c8* attributeName) const = 0;
  virtual void clear() = 0;
  virtual bool read(IXMLReaderW* reader, bool readCurrentElementOnly = false, const wchar_t* elementName = nullptr) = 0;
  virtual bool write(IXMLWriter* writer, bool writeXMLHeader = false, const wchar_t* elementName = nullptr) = 0;

  virtual void addInt(const c8* attributeName, s32 value) = 0;
  virtual void setAttribute(s32 index, void* userPointer) = 0;
  virtual void setAttribute(const c8* attributeName, void* userPointer) = 0;
  virtual void setAttribute(s32 index, video::ITexture* texture) = 0;
  virtual void setAttribute(const c8* attributeName, video::ITexture* texture) = 0;
  virtual void setAttribute(s32 index, core::line3df v) = 0;
  virtual void setAttribute(const c8* attributeName, core::line3df v) = 0;
  virtual void setAttribute(s32 index, core::line2df v) = 0;
  virtual void setAttribute(const c8* attributeName, core::line2df v) = 0;
  virtual void setAttribute(s32 index, core::triangle3df v) = 0;
  virtual void setAttribute(const c8* attributeName, core::triangle3df v) = 0;
  virtual void setAttribute(s32 index, core::plane3df v) = 0;
  virtual void setAttribute(const c8* attributeName, core::plane3df v) = 0;
  virtual void setAttribute(s32 index, core::aabbox3df v) = 0;
  virtual void setAttribute(const c8* attributeName, core::aabbox3df v) = 0;
  virtual void setAttribute(s32 index, core::quaternion v) = 0;
  virtual void setAttribute(const c8* attributeName, core::quaternion v) = 0;
  virtual void setAttribute(s32 index, const core::CMatrix4& v) = 0;
  virtual void setAttribute(const c8* attributeName, const core::CMatrix4& v) = 0;
  virtual void setAttribute(s32 index, core::rect<s32> v) = 0;
  virtual void setAttribute(const c8* attributeName, core::rect<s32> v) = 0;
  virtual void setAttribute(s32 index, core::position2di v) = 0;
  virtual void setAttribute(const c8* attributeName, core::position2di v) = 0;
  virtual void setAttribute(s32 index, core::vector3df v) = 0;
  virtual void setAttribute(const c8* attributeName, core::vector3df v) = 0;
  virtual void setAttribute(s32 index, video::SColorf color) = 0;
  virtual void setAttribute(const c8* attributeName, video::SColorf color) = 0;
  virtual void setAttribute(s32 index, video::SColor color) = 0;
  virtual void setAttribute(const c8* attributeName, video::SColor color) = 0;
  virtual void setAttribute(s32 index, const c8* enumValue, const c8* const* enumerationLiterals) = 0;
  virtual void setAttribute(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) = 0;
  virtual void setAttribute(s32 index, bool value) = 0;
  virtual void setAttribute(const c8* attributeName, bool value) = 0;
  virtual void setAttribute(s32 index, const core::array<core::stringw>& value) = 0;
  virtual void setAttribute(const c8* attributeName, const core::array<core::stringw>& value) = 0;
  virtual void setAttribute(s32 index, void* data, s32 dataSizeInBytes) = 0;
  virtual void setAttribute(const c8* attributeName, void* data, s32 dataSizeInBytes) = 0;
  virtual void setAttribute(s32 index, const wchar_t* value) = 0;
  virtual void setAttribute(const c8* attributeName, const wchar_t* value) = 0;
  virtual void setAttribute(s32 index, const c8* value) = 0;
  virtual void setAttribute(const c8* attributeName, const c8* value) = 0;
  virtual void setAttribute(s32 index, f32 value) = 0;
  virtual void setAttribute(const c8* attributeName, f32 value) = 0;
  virtual void setAttribute(s32 index, s32 value) = 0;
  virtual void setAttribute(const c8* attributeName, s32 value) = 0;

  virtual s32 getAttributeAsInt(s32 index) = 0;
  virtual s32 getAttributeAsInt(const c8* attributeName) = 0;
  virtual void addFloat(const c8* attributeName, f32 value) = 0;
  virtual f32 getAttributeAsFloat(s32 index) = 0;
  virtual f32 getAttributeAsFloat(const c8* attributeName) = 0;
  virtual void addString(const c8* attributeName, const wchar_t* value) = 0;
  virtual void addString(const c8* attributeName, const c8* value) = 0;
  virtual core::stringc getAttributeAsString(s32 index) = 0;
  // Copies at most targetSize - 1 characters and a terminator; an empty text when missing.
  virtual void getAttributeAsString(const c8* attributeName, c8* target, u32 targetSize) = 0;
  virtual core::stringc getAttributeAsString(const c8* attributeName) = 0;
  virtual core::stringw getAttributeAsStringW(s32 index) = 0;
  virtual void getAttributeAsStringW(const c8* attributeName, wchar_t* target, u32 targetSize) = 0;
  virtual core::stringw getAttributeAsStringW(const c8* attributeName) = 0;
  virtual void addBinary(const c8* attributeName, void* data, s32 dataSizeInBytes) = 0;
  virtual void getAttributeAsBinaryData(s32 index, void* outData, s32 maxSizeInBytes) = 0;
  virtual void getAttributeAsBinaryData(const c8* attributeName, void* outData, s32 maxSizeInBytes) = 0;
  virtual void addArray(const c8* attributeName, const core::array<core::stringw>& value) = 0;
  virtual core::array<core::stringw> getAttributeAsArray(s32 index) = 0;
  virtual core::array<core::stringw> getAttributeAsArray(const c8* attributeName) = 0;
  virtual void addBool(const c8* attributeName, bool value) = 0;
  virtual bool getAttributeAsBool(s32 index) = 0;
  virtual bool getAttributeAsBool(const c8* attributeName) = 0;
  virtual void addEnum(const c8* attributeName, s32 enumValue, const c8* const* enumerationLiterals) = 0;
  virtual void addEnum(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) = 0;
  virtual const c8* getAttributeAsEnumeration(s32 index) = 0;
  virtual s32 getAttributeAsEnumeration(s32 index, const c8* const* enumerationLiteralsToUse) = 0;
  virtual s32 getAttributeAsEnumeration(const c8* attributeName, const c8* const* enumerationLiteralsToUse) = 0;
  virtual const c8* getAttributeAsEnumeration(const c8* attributeName) = 0;
  virtual void getAttributeEnumerationLiteralsOfEnumeration(s32 index, core::array<core::stringc>& outLiterals) = 0;
  virtual void getAttributeEnumerationLiteralsOfEnumeration(const c8* attributeName,
                                                            core::array<core::stringc>& outLiterals) = 0;
  virtual void addColor(const c8* attributeName, video::SColor value) = 0;
  virtual video::SColor getAttributeAsColor(s32 index) = 0;
  virtual video::SColor getAttributeAsColor(const c8* attributeName) = 0;
  virtual void addColorf(const c8* attributeName, video::SColorf value) = 0;
  virtual video::SColorf getAttributeAsColorf(s32 index) = 0;
  virtual video::SColorf getAttributeAsColorf(const c8* attributeName) = 0;
  virtual void addVector3d(const c8* attributeName, core::vector3df value) = 0;
  virtual core::vector3df getAttributeAsVector3d(s32 index) = 0;
  virtual core::vector3df getAttributeAsVector3d(const c8* attributeName) = 0;
  virtual void addPosition2d(const c8* attributeName, core::position2di value) = 0;
  virtual core::position2di getAttributeAsPosition2d(s32 index) = 0;
  virtual core::position2di getAttributeAsPosition2d(const c8* attributeName) = 0;
  virtual void addRect(const c8* attributeName, core::rect<s32> value) = 0;
  virtual core::rect<s32> getAttributeAsRect(s32 index) = 0;
  virtual core::rect<s32> getAttributeAsRect(const c8* attributeName) = 0;
  virtual void addMatrix(const c8* attributeName, const core::CMatrix4& v) = 0;
  virtual core::CMatrix4 getAttributeAsMatrix(s32 index) = 0;
  virtual core::CMatrix4 getAttributeAsMatrix(const c8* attributeName) = 0;
  virtual void addQuaternion(const c8* attributeName, core::quaternion v) = 0;
  virtual core::quaternion getAttributeAsQuaternion(s32 index) = 0;
  virtual core::quaternion getAttributeAsQuaternion(const c8* attributeName) = 0;
  virtual void addBox(const c8* attributeName, core::aabbox3df v) = 0;
  virtual core::aabbox3df getAttributeAsBox3d(s32 index) = 0;
  virtual core::aabbox3df getAttributeAsBox3d(const c8* attributeName) = 0;
  virtual void addPlane(const c8* attributeName, core::plane3df v) = 0;
  virtual core::plane3df getAttributeAsPlane(s32 index) = 0;
  virtual core::plane3df getAttributeAsPlane(const c8* attributeName) = 0;
  virtual void addTriangle(const c8* attributeName, core::triangle3df v) = 0;
  virtual core::triangle3df getAttributeAsTriangle3d(s32 index) = 0;
  virtual core::triangle3df getAttributeAsTriangle3d(const c8* attributeName) = 0;
  virtual void addLine2d(const c8* attributeName, core::line2df v) = 0;
  virtual core::line2df getAttributeAsLine2d(s32 index) = 0;
  virtual core::line2df getAttributeAsLine2d(const c8* attributeName) = 0;
  virtual void addLine3d(const c8* attributeName, core::line3df v) = 0;
  virtual core::line3df getAttributeAsLine3d(s32 index) = 0;
  virtual core::line3df getAttributeAsLine3d(const c8* attributeName) = 0;
  virtual void addTexture(const c8* attributeName, video::ITexture* texture) = 0;
  virtual video::ITexture* getAttributeAsTexture(s32 index) = 0;
  virtual video::ITexture* getAttributeAsTexture(const c8* attributeName) = 0;
  virtual void addUserPointer(const c8* attributeName, void* userPointer) = 0;
  virtual void* getAttributeAsUserPointer(s32 index) = 0;
  virtual void* getAttributeAsUserPointer(const c8* attributeName) = 0;
};

}  // namespace io
}  // namespace vela

#endif
