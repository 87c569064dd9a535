#ifndef VELA_IO_C_XML_WRITER_H
#define VELA_IO_C_XML_WRITER_H

#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLWriter.h"

namespace vela {
namespace io {

// Each code point becomes UTF-16LE units (a surrogate pair above 0xFFFF);
// nothing is buffered.
class CXMLWriter : public IXMLWriter {
 public:
  explicit CXMLWriter(IWriteFile* file);
  ~CXMLWriter() override;

  void writeXMLHeader() override;
  void writeElement(const wchar_t* name, bool empty, const core::array<core::stringw>& names,
                    const core::array<core::stringw>& values) override;
  void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                    const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                    const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                    const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                    const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                    const wchar_t* attr5Value = nullptr) override;
  void writeComment(const wchar_t* comment) override;
  void writeClosingTag(const wchar_t* name) override;
  void writeText(const wchar_t* text) override;
  void writeLineBreak() override;

 private:
  void writeUnits(const wchar_t* text, size_t length);
  void writeRaw(const wchar_t* text);
  void writeTabs();
  void writeAttribute(const wchar_t* name, const wchar_t* value);
  void finishStartTag(bool empty);

  IWriteFile* File;
  s32 Tabs;
  bool TextWrittenLast;
};

// A writer over a write file (grabbed); over a null file every call does nothing.
IXMLWriter* createXMLWriter(IWriteFile* file);

}  // namespace io
}  // namespace vela

#endif
