/*
 * Feeds short documents held in memory to the pull-style XML readers and checks what they report
 * as read() steps from node to node. Two helpers build a reader over a byte string, one with 8-bit
 * text and one with wide text, and the tests differ mainly in the bytes they hand over. The tables
 * pin down exact behaviour on malformed and cut-off markup as well as on good input, so a change
 * in the parser shows up as a changed row. Readers are reference counted: whoever gets one from a
 * helper has to drop it, and strings taken from it are used before that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CMemoryFile.h"
#include "engine/io/IXMLReader.h"

using namespace vela;
using namespace vela::io;

namespace {

// Returns a reader that the caller must drop. The final false leaves the memory block with the
// string, so the file object never frees it.
IXMLReaderUTF8* narrowReader(const std::string& bytes) {
  IReadFile* file = createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), L"doc.xml", false);
  IXMLReaderUTF8* reader = createXMLReaderUTF8FromFile(file);
  file->drop();  // the reader has read everything already
  return reader;
}

// Same ownership as narrowReader, but the nodes come back as wide strings, which the encoding
// tests need to see whole characters.
IXMLReaderW* wideReader(const std::string& bytes) {
  IReadFile* file = createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), L"doc.xml", false);
  IXMLReaderW* reader = createXMLReaderFromFile(file);
  file->drop();
  return reader;
}

// One line per node: type, name, and "/" for an empty element.
std::vector<std::string> nodes(const std::string& bytes) {
  std::vector<std::string> out;
  IXMLReaderUTF8* reader = narrowReader(bytes);
  // Stops the loop at the hundredth successful read, so a parser that never reaches its end fails
  // the check below instead of hanging the run.
  int guard = 0;
  while (reader->read() && ++guard < 100) {
    std::string line = std::to_string(static_cast<int>(reader->getNodeType())) + ":" + reader->getNodeName();
    // Only elements are asked whether they are empty, so a slash can't appear on an end tag or on
    // text that follows an empty element.
    if (reader->getNodeType() == XmlNodeType::Element && reader->isEmptyElement()) line += "/";
    // Name and data are two ways to the same string for whatever node is current; text, comments
    // and CDATA are therefore compared through the name too.
    EXPECT_STREQ(reader->getNodeName(), reader->getNodeData());
    out.push_back(line);
  }
  EXPECT_FALSE(reader->read());  // stays at the end
  reader->drop();
  return out;
}

// Node type codes: 1 element, 2 element end, 3 text, 4 comment, 5 CDATA, 6 other.
struct NodeCase {
  const char* what;
  const char* xml;
  // The lines nodes() should return, in document order, such as "1:r/" for an empty element r.
  std::vector<std::string> expected;
};

// Covers node order and the handling of odd markup. Anything that opens with an exclamation mark
// and isn't CDATA is reported as a comment, with a fixed four characters cut from its front and
// two before the closing bracket: from "<!DOCTYPE html>" the parts "<!DO" and "ml>" go, leaving
// "CTYPE ht". A node cut off by the end of input is still reported once, and a definition leaves
// the name as it was, so "<r/><?xml" gives "6:r".
TEST(XmlReader, NodeSequences) {
  // Whitespace between tags is judged by length: the one and two character runs here vanish, while
  // a line feed with two spaces is kept as text. Text behind the last tag is dropped, since no
  // further bracket ends it.
  const NodeCase cases[] = {
      {"element with text", "<a x=\"1\">t&lt;u</a>", {"1:a", "3:t<u", "2:a"}},
      {"nested", "<r><c/></r>", {"1:r", "1:c/", "2:r"}},
      {"definition keeps the previous name", "<?xml version=\"1.0\"?><r/>", {"6:", "1:r/"}},
      {"short whitespace is skipped", "<a>\n</a><b> \t</b>", {"1:a", "2:a", "1:b", "2:b"}},
      {"longer whitespace is text", "<a>\n  </a>", {"1:a", "3:\n  ", "2:a"}},
      {"text after the last tag", "<a/>tail", {"1:a/"}},
      {"text before the first tag", "lead<a/>", {"3:lead", "1:a/"}},
      {"comment", "<!-- hi --><r/>", {"4: hi ", "1:r/"}},
      {"empty comment", "<!----><r/>", {"4:", "1:r/"}},
      {"comment with tags", "<!-- <b>x</b> --><r/>", {"4: <b>x</b> ", "1:r/"}},
      {"too short comment", "<!--><r/>", {"4:", "1:r/"}},
      {"shortest construct", "<!><r/>", {"4:", "1:r/"}},
      {"cut-off comment", "<r/><!-- never closed", {"1:r/", "4:"}},
      {"document type", "<!DOCTYPE html><r/>", {"4:CTYPE ht", "1:r/"}},
      {"CDATA keeps markup and entities", "<![CDATA[a<b&amp;]]><r/>", {"5:a<b&amp;", "1:r/"}},
      {"empty CDATA", "<![CDATA[]]><r/>", {"5:", "1:r/"}},
      {"CDATA whose terminator overlaps its start", "<![CDATA]]><r/>", {"5:", "1:r/"}},
      {"CDATA without terminator swallows the rest", "<![CDATA[x<r/>", {"5:"}},
      {"cut-off CDATA", "<r/><![CDATA[abc", {"1:r/", "5:"}},
      {"CDATA cut inside its opening", "<r/><![CDA", {"1:r/", "5:"}},
      {"empty element with a space", "<a />", {"1:a/"}},
      {"empty element without a space", "<a/>", {"1:a/"}},
      {"empty element with attributes", "<a k='v'/>", {"1:a/"}},
      {"element cut off", "<r/><abc", {"1:r/", "1:abc"}},
      {"closing tag cut off", "<r></r", {"1:r", "2:r"}},
      {"definition cut off", "<r/><?xml", {"1:r/", "6:r"}},
      {"lone bracket at the end", "<r/><", {"1:r/", "1:"}},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole sequence, so a surplus node fails a row just as a missing one does.
    EXPECT_EQ(c.expected, nodes(c.xml));
  }
}

// Replacement is a single pass over the five named entities: "&amp;amp;" becomes "&amp;" and isn't
// reduced again to a bare ampersand. Numeric references, unknown names, and an ampersand without
// its semicolon stay as written.
TEST(XmlReader, EntityReplacementInText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"x&lt;y", "x<y"},
      {"a&b", "a&b"},
      {"&amp;&quot;&apos;&gt;&lt;.", "&\"'><."},
      {"ends&lt", "ends&lt"},
      {"tail&", "tail&"},
      {"&#65;&unknown;", "&#65;&unknown;"},
      {"&amp;amp;", "&amp;"},
      {"x&gt;", "x>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    IXMLReaderUTF8* reader = narrowReader(std::string("<t>") + c.text + "</t>");
    // The first read lands on the element t and the second on its text; the assertions stop the
    // test before a wrong node is examined.
    ASSERT_TRUE(reader->read());
    ASSERT_TRUE(reader->read());
    ASSERT_EQ(XmlNodeType::Text, reader->getNodeType());
    EXPECT_STREQ(c.expected, reader->getNodeName());
    reader->drop();
  }
}

// Attributes are numbered from 0 in document order: a, name, f, q, n, big. Lookups by name and by
// index must agree, with either kind of quote and with spaces around the equals sign.
TEST(XmlReader, Attributes) {
  IXMLReaderUTF8* reader =
      narrowReader("<e a=\"1\" name = 'v' f=\"2.5\" q='x &amp; &quot;y&quot;' n=\"-42\" big=\"99999999999\">");
  ASSERT_TRUE(reader->read());
  ASSERT_EQ(XmlNodeType::Element, reader->getNodeType());
  EXPECT_STREQ("e", reader->getNodeName());
  ASSERT_EQ(6u, reader->getAttributeCount());
  EXPECT_STREQ("name", reader->getAttributeName(1));
  EXPECT_STREQ("v", reader->getAttributeValue("name"));
  EXPECT_STREQ("x & \"y\"", reader->getAttributeValue("q"));
  EXPECT_STREQ("1", reader->getAttributeValue(0));
  EXPECT_EQ(1, reader->getAttributeValueAsInt("a"));
  EXPECT_EQ(-42, reader->getAttributeValueAsInt(4));
  // 99999999999 doesn't fit in 32 bits; the result is held at the largest signed value and doesn't
  // wrap around.
  EXPECT_EQ(2147483647, reader->getAttributeValueAsInt("big"));
  EXPECT_FLOAT_EQ(2.5f, reader->getAttributeValueAsFloat("f"));
  EXPECT_FLOAT_EQ(2.5f, reader->getAttributeValueAsFloat(2));

  // Absent, null and out of range.
  EXPECT_EQ(nullptr, reader->getAttributeValue("missing"));
  // The cast selects the lookup by name, not the one by index.
  EXPECT_EQ(nullptr, reader->getAttributeValue(static_cast<const c8*>(nullptr)));
  EXPECT_STREQ("", reader->getAttributeValueOrEmpty("missing"));
  EXPECT_EQ(0, reader->getAttributeValueAsInt("missing"));
  EXPECT_EQ(0.f, reader->getAttributeValueAsFloat("missing"));
  // Six attributes make 0 to 5 the valid range, so 6 is the first index past the end.
  EXPECT_EQ(nullptr, reader->getAttributeName(6));
  EXPECT_EQ(nullptr, reader->getAttributeName(-1));
  EXPECT_EQ(nullptr, reader->getAttributeValue(99));
  EXPECT_EQ(0, reader->getAttributeValueAsInt(-1));
  EXPECT_EQ(nullptr, reader->getAttributeValue("A"));  // names are case sensitive
  reader->drop();
}

// A malformed attribute doesn't make the current read fail. The node is an Element that keeps the
// attributes parsed before the break, here a='1', but its name is still the previous one, and the
// next read reports the end.
TEST(XmlReader, BrokenAttributeEndsTheElement) {
  const struct {
    const char* what;
    const char* xml;
    u32 attributes;
  } cases[] = {
      {"value without quotes", "<prev/><e a='1' b=2>", 1},
      {"closing quote missing", "<prev/><e a='1' b='2>", 1},
      {"name at the end", "<prev/><e a='1' b", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IXMLReaderUTF8* reader = narrowReader(c.xml);
    // The element prev gives the name a known earlier value, which makes it visible that the
    // broken element leaves it alone.
    ASSERT_TRUE(reader->read());
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(XmlNodeType::Element, reader->getNodeType());
    EXPECT_STREQ("prev", reader->getNodeName());  // not updated
    EXPECT_EQ(c.attributes, reader->getAttributeCount());
    EXPECT_FALSE(reader->read());
    reader->drop();
  }
}

// Splits units into bytes by hand, so the output is the same on any host. The bracket 0x3C becomes
// 3C 00 in little-endian order and 00 3C in big-endian order; surrogate pairs are already separate
// units in the input.
std::string utf16(const std::u16string& text, bool bigEndian, bool mark = true) {
  std::string out;
  auto put = [&](char16_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  if (mark) put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

std::string utf32(const std::u32string& text, bool bigEndian) {
  std::string out;
  auto put = [&](char32_t u) {
    for (int i = 0; i < 4; ++i) {
      // For i from 0 to 3 the shift runs 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 in
      // little-endian order.
      const int shift = bigEndian ? 24 - 8 * i : 8 * i;
      out += static_cast<char>((u >> shift) & 0xFF);
    }
  };
  // The little-endian mark is FF FE 00 00, which begins with the two bytes of the UTF-16LE mark,
  // so the reader has to recognise the longer one for its row to pass.
  put(0xFEFF);
  for (char32_t u : text) put(u);
  return out;
}

// The same document in four encodings must give the same wide nodes. It mixes a character below
// 0x100, one above 0xFFFF and one in between, to cover each unit size.
TEST(XmlReader, ByteOrderMarksAndWidths) {
  const std::u16string doc16 = u"<n v=\"\u00e9\U0001F601\">\u6587</n>";
  const std::u32string doc32 = U"<n v=\"\u00e9\U0001F601\">\u6587</n>";
  // A wide literal follows the platform: the last character is one unit where wchar_t has 32 bits
  // and a surrogate pair where it has 16. Comparing with it keeps the test valid on both.
  const std::wstring wideValue = L"\u00e9\U0001F601";
  const struct {
    const char* what;
    std::string bytes;
    TextFormat format;
  } cases[] = {
      {"UTF-16LE", utf16(doc16, false), TextFormat::Utf16LE},
      {"UTF-16BE", utf16(doc16, true), TextFormat::Utf16BE},
      {"UTF-32LE", utf32(doc32, false), TextFormat::Utf32LE},
      {"UTF-32BE", utf32(doc32, true), TextFormat::Utf32BE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IXMLReaderW* w = wideReader(c.bytes);
    EXPECT_EQ(c.format, w->getSourceFormat());
    EXPECT_EQ(TextFormat::Utf16LE, w->getTargetFormat());
    ASSERT_TRUE(w->read());
    EXPECT_STREQ(L"n", w->getNodeName());
    EXPECT_EQ(wideValue, std::wstring(w->getAttributeValue(L"v")));
    ASSERT_TRUE(w->read());
    EXPECT_STREQ(L"\u6587", w->getNodeName());  // one-character text still counts
    ASSERT_TRUE(w->read());
    EXPECT_EQ(XmlNodeType::ElementEnd, w->getNodeType());
    EXPECT_FALSE(w->read());
    w->drop();

    // The 8-bit reader keeps the low byte of every unit.
    IXMLReaderUTF8* n = narrowReader(c.bytes);
    EXPECT_EQ(c.format, n->getSourceFormat());
    EXPECT_EQ(TextFormat::Utf8, n->getTargetFormat());
    ASSERT_TRUE(n->read());
    EXPECT_STREQ("n", n->getNodeName());
    const std::string value = n->getAttributeValue("v");
    ASSERT_FALSE(value.empty());
    // Only the first byte is compared, because the character after U+00E9 is one unit in UTF-32
    // input but two in UTF-16.
    EXPECT_EQ('\xE9', value[0]);
    n->drop();
  }
}

TEST(XmlReader, EightBitTextWidensByteByByte) {
  // UTF-8 with its mark: bytes stay bytes, the wide reader sign-extends them.
  IXMLReaderW* w = wideReader("\xEF\xBB\xBF<a>caf\xC3\xA9</a>");
  EXPECT_EQ(TextFormat::Utf8, w->getSourceFormat());
  ASSERT_TRUE(w->read());
  ASSERT_TRUE(w->read());
  const std::wstring text = w->getNodeName();
  // Five and not four: the two UTF-8 bytes of the accented letter become two separate characters.
  ASSERT_EQ(5u, text.size());
  // The byte C3 is -61 as a signed 8-bit value, which is FFC3 in 16 bits. The extension stops
  // there, even where wchar_t is wider.
  EXPECT_EQ(0xFFC3u, static_cast<u32>(text[3]));
  EXPECT_EQ(0xFFA9u, static_cast<u32>(text[4]));
  w->drop();

  IXMLReaderUTF8* n = narrowReader("<a>caf\xC3\xA9</a>");
  // Without a mark the source is reported as Ascii, though it holds bytes above 0x7F; they pass
  // through unchanged.
  EXPECT_EQ(TextFormat::Ascii, n->getSourceFormat());
  ASSERT_TRUE(n->read());
  ASSERT_TRUE(n->read());
  EXPECT_STREQ("caf\xC3\xA9", n->getNodeName());
  n->drop();

  // A UTF-16 file without a mark is read as 8-bit text: the zero bytes end it.
  IXMLReaderUTF8* unmarked = narrowReader(utf16(u"<a/>", false, false));
  EXPECT_EQ(TextFormat::Ascii, unmarked->getSourceFormat());
  unmarked->drop();
}

// A null file gives no reader at all, while a file without usable content gives a valid reader
// whose first read already fails.
TEST(XmlReader, EmptyAndMissingInput) {
  EXPECT_EQ(nullptr, createXMLReaderFromFile(nullptr));
  EXPECT_EQ(nullptr, createXMLReaderUTF8FromFile(nullptr));
  // The row of zero bytes needs its length spelled out, since a string built from the bare literal
  // would stop at the first zero. The row after it is a byte order mark with no text behind it.
  const std::string inputs[] = {"", std::string("\0\0\0", 3), "\xFF\xFE", "   ", "no tags at all"};
  for (const std::string& in : inputs) {
    IXMLReaderUTF8* reader = narrowReader(in);
    ASSERT_NE(nullptr, reader);
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(XmlNodeType::None, reader->getNodeType());
    EXPECT_STREQ("", reader->getNodeName());
    reader->drop();
  }
}

}  // namespace
