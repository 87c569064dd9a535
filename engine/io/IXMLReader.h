#ifndef VELA_IO_I_XML_READER_H
#define VELA_IO_I_XML_READER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/velaString.h"

namespace vela {
namespace io {

class IReadFile;

enum class XmlNodeType { None = 0, Element = 1, ElementEnd = 2, Text = 3, Comment = 4, CData = 5, Other = 6 };

enum class TextFormat { Ascii = 0, Utf8 = 1, Utf16BE = 2, Utf16LE = 3, Utf32BE = 4, Utf32LE = 5 };

// Input of a reader.
class IFileReadCallBack {
 public:
  virtual ~IFileReadCallBack() {}
  virtual s32 read(void* buffer, s32 size) = 0;
  virtual s32 getSize() const = 0;
};

template <class char_type>
struct SAttribute {
  core::string<char_type> Name;
  core::string<char_type> Value;
};

// Pull parser: each read() advances to the next node.
template <class char_type>
class IXMLReader : public IReferenceCounted {
 public:
  ~IXMLReader() override {}

  virtual bool read() = 0;
  virtual XmlNodeType getNodeType() const = 0;
  virtual u32 getAttributeCount() const = 0;
  // Null when index is out of range.
  virtual const char_type* getAttributeName(s32 index) const = 0;
  // First attribute of that exact name; null when absent or name is null.
  virtual const char_type* getAttributeValue(const char_type* name) const = 0;
  virtual const char_type* getAttributeValue(s32 index) const = 0;
  virtual const char_type* getAttributeValueOrEmpty(const char_type* name) const = 0;
  virtual s32 getAttributeValueAsInt(s32 index) const = 0;
  virtual s32 getAttributeValueAsInt(const char_type* name) const = 0;
  virtual f32 getAttributeValueAsFloat(s32 index) const = 0;
  virtual f32 getAttributeValueAsFloat(const char_type* name) const = 0;
  virtual const char_type* getNodeName() const = 0;
  // Same text as the name: element name, or the text of text, comment and CDATA nodes.
  virtual const char_type* getNodeData() const = 0;
  virtual bool isEmptyElement() const = 0;
  virtual TextFormat getSourceFormat() const = 0;
  virtual TextFormat getTargetFormat() const = 0;
};

// Wide reader (one code point per character) and 8-bit reader.
typedef IXMLReader<wchar_t> IXMLReaderW;
typedef IXMLReader<c8> IXMLReaderUTF8;

// The whole file is read at once; null for a null file. The file may be
// dropped by the caller afterwards.
IXMLReaderW* createXMLReaderFromFile(IReadFile* file);
IXMLReaderUTF8* createXMLReaderUTF8FromFile(IReadFile* file);

// Readers over any input; the callback is deleted after loading when deleteCallBack is set.
IXMLReaderW* createXMLReaderFromCallBack(IFileReadCallBack* callback, bool deleteCallBack);
IXMLReaderUTF8* createXMLReaderUTF8FromCallBack(IFileReadCallBack* callback, bool deleteCallBack);

}  // namespace io
}  // namespace vela

#endif
