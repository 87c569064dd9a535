#ifndef VELA_IO_I_XML_WRITER_H
#define VELA_IO_I_XML_WRITER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/velaArray.h"
#include "engine/core/velaString.h"

namespace vela {
namespace io {

// Writes UTF-16LE XML, one call per header, element, comment, text or line break.
class IXMLWriter : public virtual IReferenceCounted {
 public:
  // Byte-order mark, <?xml version="1.0"?> and a line break.
  virtual void writeXMLHeader() = 0;
  // Pairs for indices below the smaller of the two array sizes.
  virtual void writeElement(const wchar_t* name, bool empty, const core::array<core::stringw>& names,
                            const core::array<core::stringw>& values) = 0;
  // A pair is written only when both its name and value are non-null.
  virtual void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                            const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                            const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                            const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                            const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                            const wchar_t* attr5Value = nullptr) = 0;
  virtual void writeComment(const wchar_t* comment) = 0;
  virtual void writeClosingTag(const wchar_t* name) = 0;
  // Escapes & < > and the double quote.
  virtual void writeText(const wchar_t* text) = 0;
  // Carriage return and line feed.
  virtual void writeLineBreak() = 0;
};

}  // namespace io
}  // namespace vela

#endif
