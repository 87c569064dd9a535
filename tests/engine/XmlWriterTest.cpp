/*
 * Drives the XML writer through lists of calls and compares the exact characters that come out,
 * including tabs and line breaks. Most tests go through one helper that lets the writer fill a
 * memory block and then decodes the block as UTF-16LE; one writes a real file to check the raw
 * bytes. The writer tracks nesting depth across calls, so the order of calls in a case decides its
 * indentation. It emits line breaks only on request, apart from the one that ends the header.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineIoTestSupport.h"
#include "engine/io/CMemoryFile.h"
#include "engine/io/CWriteFile.h"
#include "engine/io/CXMLWriter.h"

using namespace vela;
using namespace vela::io;

namespace {

// Runs the calls against a writer over a memory block and decodes what was
// written as UTF-16LE units.
std::u16string written(const std::function<void(IXMLWriter*)>& calls, size_t* byteCount = nullptr) {
  std::vector<char> block(1 << 16);
  // The file writes into the vector without owning it, so the vector has to stay alive until the
  // units are decoded below.
  IWriteFile* file = createMemoryWriteFile(block.data(), static_cast<s32>(block.size()), L"out.xml", false);
  IXMLWriter* writer = createXMLWriter(file);
  calls(writer);
  writer->drop();
  // The position after the last write is the number of bytes produced. It is read after the writer
  // has gone, through the reference this function still holds.
  const s64 n = file->getPos();
  file->drop();
  if (byteCount) *byteCount = static_cast<size_t>(n);
  std::u16string out;
  // Joins two bytes per unit, low byte first, and ignores an odd last byte. The casts to u8 matter
  // for bytes from 0x80 up: E9 00 must give 0x00E9 and not a sign-extended value.
  for (s64 i = 0; i + 1 < n; i += 2)
    out += static_cast<char16_t>(static_cast<u8>(block[i]) | (static_cast<u8>(block[i + 1]) << 8));
  return out;
}

struct WriterCase {
  const char* what;
  // Runs against a fresh writer, so depth doesn't carry over from one case to the next.
  std::function<void(IXMLWriter*)> calls;
  std::u16string expected;
};

// A tag gets one tab per open element around it, whether or not a line break came before: "<r>"
// followed at once by c gives "<r>\t<c>". A closing tag is indented like its opening tag, unless
// text or a comment was written just before it.
TEST(XmlWriter, Documents) {
  const WriterCase cases[] = {
      {"empty elements keep the level",
       [](IXMLWriter* w) {
         // Without the second argument the element stays open and deepens what follows; with true
         // it closes itself and leaves the depth alone.
         w->writeElement(L"root");
         w->writeLineBreak();
         w->writeElement(L"a", true);
         w->writeLineBreak();
         w->writeElement(L"b", true);
         w->writeLineBreak();
         w->writeClosingTag(L"root");
       },
       u"<root>\r\n\t<a />\r\n\t<b />\r\n</root>"},
      {"nested closing tags are indented",
       [](IXMLWriter* w) {
         w->writeElement(L"r");
         w->writeLineBreak();
         w->writeElement(L"a");
         w->writeLineBreak();
         // Two elements are open here, so b gets two tabs, and the closing tag of a then drops
         // back to one.
         w->writeElement(L"b", true);
         w->writeLineBreak();
         w->writeClosingTag(L"a");
         w->writeLineBreak();
         w->writeClosingTag(L"r");
       },
       u"<r>\r\n\t<a>\r\n\t\t<b />\r\n\t</a>\r\n</r>"},
      {"text is followed directly by its closing tag",
       [](IXMLWriter* w) {
         w->writeElement(L"r");
         w->writeElement(L"c");
         w->writeText(L"t");
         w->writeClosingTag(L"c");
         w->writeClosingTag(L"r");
       },
       u"<r>\t<c>t</c></r>"},
      {"a comment counts as text",
       [](IXMLWriter* w) {
         w->writeElement(L"r");
         w->writeElement(L"c");
         w->writeComment(L"a<b");
         w->writeClosingTag(L"c");
       },
       u"<r>\t<c><!--a&lt;b--></c>"},
      {"attribute values are escaped, the apostrophe is not",
       [](IXMLWriter* w) { w->writeElement(L"e", true, L"k", L"a&b<c>\"d'"); },
       u"<e k=\"a&amp;b&lt;c&gt;&quot;d'\" />"},
      {"five pairs skip those with a null part",
       [](IXMLWriter* w) {
         // Arguments come in name and value pairs. The second pair lacks its value and the fourth
         // its name; both are left out without ending the list.
         w->writeElement(L"e", true, L"k1", L"v1", L"k2", nullptr, L"k3", L"v3", nullptr, L"v4", L"k5", L"v5");
       },
       u"<e k1=\"v1\" k3=\"v3\" k5=\"v5\" />"},
      {"array form writes the shorter count",
       [](IXMLWriter* w) {
         // Three names meet two values, so x and y are written and z is dropped.
         core::array<core::stringw> names, values;
         names.push_back(L"x");
         names.push_back(L"y");
         names.push_back(L"z");
         values.push_back(L"1");
         values.push_back(L"2");
         w->writeElement(L"e", false, names, values);
       },
       u"<e x=\"1\" y=\"2\">"},
      {"text escaping",
       [](IXMLWriter* w) { w->writeText(L"1 < 2 && \"q\" > 'a'"); },
       u"1 &lt; 2 &amp;&amp; &quot;q&quot; &gt; 'a'"},
      {"code points past 0xFFFF become surrogate pairs",
       [](IXMLWriter* w) { w->writeText(L"\u00e9\U0001F600"); },
       u"\u00e9\U0001F600"},
      {"more closing tags than elements: no indentation",
       [](IXMLWriter* w) {
         // The depth may fall below zero: two surplus closing tags act like -2, opening a brings
         // it to -1, and b therefore gets no tab although it sits inside a.
         w->writeClosingTag(L"x");
         w->writeClosingTag(L"y");
         w->writeElement(L"z", true);
         w->writeElement(L"a");
         w->writeElement(L"b", true);
       },
       u"</x></y><z /><a><b />"},
      {"null names and texts write nothing",
       [](IXMLWriter* w) {
         // A null name must suppress the whole tag, brackets and indentation included.
         w->writeElement(nullptr, true);
         w->writeClosingTag(nullptr);
         w->writeText(nullptr);
         w->writeComment(nullptr);
       },
       u""},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, written(c.calls));
  }
}

TEST(XmlWriter, HeaderStartsWithTheByteOrderMark) {
  size_t bytes = 0;
  const std::u16string out = written([](IXMLWriter* w) { w->writeXMLHeader(); }, &bytes);
  EXPECT_EQ(u"\uFEFF<?xml version=\"1.0\"?>\r\n", out);
  // One unit for the mark, 21 for the declaration and 2 for the line break make 24 units, or 48
  // bytes.
  EXPECT_EQ(2 * (1 + 21 + 2), bytes);
}

// There is no output to compare; the test passes when each call returns normally without a file
// behind the writer.
TEST(XmlWriter, NullFileAcceptsEverything) {
  CXMLWriter writer(nullptr);
  core::array<core::stringw> names, values;
  writer.writeXMLHeader();
  writer.writeElement(L"a", false, names, values);
  writer.writeElement(L"b", true, L"k", L"v");
  writer.writeComment(L"c");
  writer.writeText(L"t");
  writer.writeClosingTag(L"a");
  writer.writeLineBreak();
  SUCCEED();
}

TEST(XmlWriter, BytesOnDiskAreUtf16le) {
  vela_io_test::TempDir dir;
  IWriteFile* file = createWriteFile(dir.wide("attributes.xml"), false);
  ASSERT_NE(nullptr, file);
  IXMLWriter* writer = createXMLWriter(file);
  file->drop();  // the writer holds it until dropped
  writer->writeXMLHeader();
  writer->writeElement(L"int", true, L"name", L"\u00e9");
  // This releases the last reference to the file, which has to happen before its bytes are read
  // back.
  writer->drop();

  const std::string bytes = vela_io_test::readBytes(dir.file("attributes.xml"));
  // Both lengths are explicit because the text contains zero bytes: 2 for the mark and 10 for the
  // five units of "<?xml".
  const std::string expected = std::string("\xFF\xFE", 2) + std::string("<\0?\0x\0m\0l\0", 10);
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(expected, bytes.substr(0, expected.size()));
  // ... name="é" /> with é as E9 00.
  EXPECT_EQ(std::string("=\0\"\0\xE9\0\"\0 \0/\0>\0", 14), bytes.substr(bytes.size() - 14));
}

}  // namespace
