#ifndef VELA_IO_I_ATTRIBUTE_H
#define VELA_IO_I_ATTRIBUTE_H

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/line2d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/velaArray.h"
#include "engine/core/velaString.h"
#include "engine/io/EAttributes.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace video {
class ITexture;
}  // namespace video

namespace io {

// One named value of an attribute set; converts to and from the other types
// and to and from text. The defaults answer for types without a conversion.
class IAttribute : public virtual IReferenceCounted {
 public:
  virtual s32 getInt() { return 0; }
  virtual f32 getFloat() { return 0; }
  virtual video::SColorf getColorf() { return video::SColorf(1.0f, 1.0f, 1.0f, 1.0f); }
  virtual video::SColor getColor() { return video::SColor(0xFFFFFFFF); }
  virtual core::stringc getString() { return core::stringc(getStringW().c_str()); }
  virtual core::stringw getStringW() { return core::stringw(); }
  virtual core::array<core::stringw> getArray() { return core::array<core::stringw>(); }
  virtual bool getBool() { return false; }
  virtual void getBinary(void* outdata, s32 maxLength) {
    (void)outdata;
    (void)maxLength;
  }
  virtual core::vector3df getVector() { return core::vector3df(); }
  virtual core::position2di getPosition() { return core::position2di(); }
  virtual core::rect<s32> getRect() { return core::rect<s32>(); }
  virtual core::quaternion getQuaternion() { return core::quaternion(); }
  virtual core::CMatrix4 getMatrix() { return core::CMatrix4(); }
  virtual core::triangle3df getTriangle() { return core::triangle3df(); }
  virtual core::vector2df getVector2d() { return core::vector2df(); }
  virtual core::vector2di getVector2di() { return core::vector2di(); }
  virtual core::line2df getLine2d() { return core::line2df(); }
  virtual core::line2di getLine2di() { return core::line2di(); }
  virtual core::line3df getLine3d() { return core::line3df(); }
  virtual core::line3di getLine3di() { return core::line3di(); }
  virtual core::dimension2du getDimension2d() { return core::dimension2du(); }
  virtual core::aabbox3df getBBox() { return core::aabbox3df(); }
  virtual core::plane3df getPlane() { return core::plane3df(); }
  virtual video::ITexture* getTexture() { return nullptr; }
  virtual const c8* getEnum() { return nullptr; }
  virtual void* getUserPointer() { return nullptr; }

  virtual void setInt(s32 intValue) { (void)intValue; }
  virtual void setFloat(f32 floatValue) { (void)floatValue; }
  virtual void setStringW(const wchar_t* text) { setString(core::stringc(text).c_str()); }
  virtual void setString(const c8* text) { (void)text; }
  virtual void setArray(const core::array<core::stringw>& arr) { (void)arr; }
  virtual void setColor(video::SColor color) { (void)color; }
  virtual void setColorf(video::SColorf color) { (void)color; }
  virtual void setBool(bool boolValue) { (void)boolValue; }
  virtual void setBinary(void* data, s32 maxLength) {
    (void)data;
    (void)maxLength;
  }
  virtual void setVector(core::vector3df v) { (void)v; }
  virtual void setPosition(core::position2di v) { (void)v; }
  virtual void setRect(core::rect<s32> v) { (void)v; }
  virtual void setQuaternion(core::quaternion v) { (void)v; }
  virtual void setMatrix(core::CMatrix4 v) { (void)v; }
  virtual void setTriangle(core::triangle3df v) { (void)v; }
  virtual void setVector2di(core::vector2di v) { (void)v; }
  virtual void setVector2d(core::vector2df v) { (void)v; }
  virtual void setLine2di(core::line2di v) { (void)v; }
  virtual void setLine2d(core::line2df v) { (void)v; }
  virtual void setLine3di(core::line3di v) { (void)v; }
  virtual void setLine3d(core::line3df v) { (void)v; }
  virtual void setDimension2d(core::dimension2du v) { (void)v; }
  virtual void setBBox(core::aabbox3df v) { (void)v; }
  virtual void setPlane(core::plane3df v) { (void)v; }
  virtual void setUserPointer(void* v) { (void)v; }
  virtual void setEnum(const c8* enumValue, const c8* const* enumerationLiterals) {
    (void)enumValue;
    (void)enumerationLiterals;
  }
  virtual void setTexture(video::ITexture* texture) { (void)texture; }

  virtual E_ATTRIBUTE_TYPE getType() const = 0;
  virtual const wchar_t* getTypeString() const = 0;

  core::stringc Name;
};

}  // namespace io
}  // namespace vela

#endif
