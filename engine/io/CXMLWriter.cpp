/*
 * Writes XML straight to an engine write file, one call at a time, as little-endian UTF-16. Public
 * calls put markup and escaped caller text together, and all output passes through writeUnits. Two
 * fields link the calls: the depth, raised by a non-empty start tag and lowered by a closing tag,
 * and a flag telling a closing tag whether text came just before it. Each non-empty element
 * therefore needs its own writeClosingTag, and outside the header line breaks come from the
 * caller.
 */
#include "engine/io/CXMLWriter.h"

#include <cwchar>
#include <vector>

namespace vela {
namespace io {

namespace {

// Serves both text and attribute values, so quotes are replaced in either: a<b becomes a&lt;b.
// Apostrophes pass unchanged, since writeAttribute encloses values in double quotes.
void appendEscaped(std::wstring& out, const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) {
    switch (*p) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      default:
        out += *p;
        break;
    }
  }
}

}  // namespace

CXMLWriter::CXMLWriter(IWriteFile* file) : File(file), Tabs(0), TextWrittenLast(false) {
  VELA_SET_DEBUG_NAME("CXMLWriter");
  if (File) File->grab();
}

CXMLWriter::~CXMLWriter() {
  if (File) File->drop();
}

void CXMLWriter::writeUnits(const wchar_t* text, size_t length) {
  if (!File || length == 0) return;
  std::vector<u8> bytes;
  bytes.reserve(length * 2);
  auto put = [&bytes](u32 unit) {
    bytes.push_back(static_cast<u8>(unit & 0xFF));
    bytes.push_back(static_cast<u8>((unit >> 8) & 0xFF));
  };
  for (size_t i = 0; i < length; ++i) {
    const u32 c = static_cast<u32>(text[i]);
    // Example: 0x1F600 leaves v = 0xF600, giving 0xD83D and 0xDE00, written as bytes 3D D8 00 DE.
    // Where wchar_t has 16 bits, surrogates arrive already split and take the other branch.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      const u32 v = c - 0x10000;
      put(0xD800 + (v >> 10));
      put(0xDC00 + (v & 0x3FF));
    } else {
      put(c);  // units that do not fit keep their low 16 bits
    }
  }
  File->write(bytes.data(), static_cast<s32>(bytes.size()));
}

void CXMLWriter::writeRaw(const wchar_t* text) { writeUnits(text, wcslen(text)); }

void CXMLWriter::writeTabs() {
  if (Tabs <= 0) return;
  const std::wstring tabs(static_cast<size_t>(Tabs), L'\t');
  writeUnits(tabs.c_str(), tabs.size());
}

void CXMLWriter::writeXMLHeader() {
  if (!File) return;
  // Comes out as the bytes FF FE, from which a reader learns the byte order. It has to be the
  // start of the file, so call this before any other write.
  const wchar_t bom = 0xFEFF;
  writeUnits(&bom, 1);
  writeRaw(L"<?xml version=\"1.0\"?>");
  writeLineBreak();
  TextWrittenLast = false;
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value) {
  std::wstring out = L" ";
  out += name;
  out += L"=\"";
  appendEscaped(out, value);
  out += L"\"";
  writeUnits(out.c_str(), out.size());
}

// Closes the start tag just written: " />" for an empty element, else ">"
// with one level of indentation more for the content.
void CXMLWriter::finishStartTag(bool empty) {
  if (empty) {
    writeRaw(L" />");
  } else {
    writeRaw(L">");
    ++Tabs;
  }
  TextWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const core::array<core::stringw>& names,
                              const core::array<core::stringw>& values) {
  if (!File || !name) return;
  writeTabs();
  writeRaw(L"<");
  writeRaw(name);
  // With arrays of different lengths the surplus names or values are ignored.
  const u32 count = names.size() < values.size() ? names.size() : values.size();
  for (u32 i = 0; i < count; ++i) writeAttribute(names[i].c_str(), values[i].c_str());
  finishStartTag(empty);
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const wchar_t* attr1Name, const wchar_t* attr1Value,
                              const wchar_t* attr2Name, const wchar_t* attr2Value, const wchar_t* attr3Name,
                              const wchar_t* attr3Value, const wchar_t* attr4Name, const wchar_t* attr4Value,
                              const wchar_t* attr5Name, const wchar_t* attr5Value) {
  if (!File || !name) return;
  writeTabs();
  writeRaw(L"<");
  writeRaw(name);
  const wchar_t* pairs[5][2] = {{attr1Name, attr1Value},
                                {attr2Name, attr2Value},
                                {attr3Name, attr3Value},
                                {attr4Name, attr4Value},
                                {attr5Name, attr5Value}};
  // A pair with a null half is skipped without ending the list; an empty value is still written.
  for (auto& pair : pairs)
    if (pair[0] && pair[1]) writeAttribute(pair[0], pair[1]);
  finishStartTag(empty);
}

void CXMLWriter::writeComment(const wchar_t* comment) {
  if (!File || !comment) return;
  writeRaw(L"<!--");
  // Goes through writeText, so the comment is escaped and also counts as text for a closing tag
  // that follows.
  writeText(comment);
  writeRaw(L"-->");
}

void CXMLWriter::writeClosingTag(const wchar_t* name) {
  if (!File || !name) return;
  // Lowered first so that the tag lines up with its start tag: at depth 2 it gets one tab. After
  // text no tabs are written, as they would become part of the content.
  --Tabs;
  if (Tabs > 0 && !TextWrittenLast) writeTabs();
  writeRaw(L"</");
  writeRaw(name);
  writeRaw(L">");
  TextWrittenLast = false;
}

void CXMLWriter::writeText(const wchar_t* text) {
  if (!File || !text) return;
  std::wstring out;
  appendEscaped(out, text);
  writeUnits(out.c_str(), out.size());
  TextWrittenLast = true;
}

void CXMLWriter::writeLineBreak() {
  if (!File) return;
  writeRaw(L"\r\n");
}

IXMLWriter* createXMLWriter(IWriteFile* file) { return new CXMLWriter(file); }

}  // namespace io
}  // namespace vela
