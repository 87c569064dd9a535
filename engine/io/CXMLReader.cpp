/*
 * Pull parser for XML, instantiated for wchar_t and c8 text. The constructor loads the complete
 * input through a callback, converts it to the reader's character type and builds the entity
 * table. After that each read moves Cursor over one node and overwrites the node type, name and
 * attributes that the getters report. Strings returned by the getters point into this state, so
 * they must be copied if needed after the next read. The factories at the end wrap a read file in
 * a callback that the reader deletes.
 */
#include "engine/io/CXMLReader.h"

#include <cstring>
#include <new>

namespace vela {
namespace io {

CXMLFileReadCallBack::CXMLFileReadCallBack(IReadFile* file) : File(file) {
  // The reference lasts as long as the callback, which the reader deletes right after loading when
  // it was told to own it.
  if (File) File->grab();
}

CXMLFileReadCallBack::~CXMLFileReadCallBack() {
  if (File) File->drop();
}

s32 CXMLFileReadCallBack::read(void* buffer, s32 size) { return File ? File->read(buffer, size) : 0; }

s32 CXMLFileReadCallBack::getSize() const { return File ? static_cast<s32>(File->getSize()) : 0; }

namespace {

template <class char_type>
inline bool isWhiteSpace(char_type c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Narrows a text for the number parsers (low byte of each unit).
template <class char_type>
core::stringc narrowed(const char_type* text) {
  core::stringc out;
  if (text) out = text;
  return out;
}

// The text ends with a zero unit and every scan stops there, so Cursor never runs past the buffer.
// New parsing code must test for zero before each step.
template <class char_type>
class CXMLReaderImpl : public IXMLReader<char_type> {
 public:
  typedef core::string<char_type> string_type;

  CXMLReaderImpl(IFileReadCallBack* callback, bool deleteCallBack)
      : TextData(nullptr),
        Cursor(nullptr),
        TextBegin(nullptr),
        TextSize(0),
        CurrentNodeType(XmlNodeType::None),
        SourceFormat(TextFormat::Ascii),
        TargetFormat(sizeof(char_type) == 1 ? TextFormat::Utf8 : TextFormat::Utf16LE),
        IsEmptyElement(false) {
    if (!callback) return;
    const bool loaded = readFile(callback);
    if (deleteCallBack) delete callback;
    // Cursor stays null when there is no callback or loading fails, and read then answers false.
    if (!loaded) return;
    createSpecialCharacterList();
    Cursor = TextBegin;
  }

  ~CXMLReaderImpl() override { delete[] TextData; }

  bool read() override {
    // TextSize counts the terminator: for "<a/>" it is 5, and at offset 4 the text is used up.
    if (!Cursor || Cursor - TextBegin >= static_cast<std::ptrdiff_t>(TextSize) - 1 || *Cursor == 0) return false;
    return parseCurrentNode();
  }

  XmlNodeType getNodeType() const override { return CurrentNodeType; }

  // Only opening and closing tags reset the attributes; during text, comment or CDATA nodes they
  // are still those of the last tag. Check the node type first.
  u32 getAttributeCount() const override { return Attributes.size(); }

  const char_type* getAttributeName(s32 index) const override {
    if (index < 0 || static_cast<u32>(index) >= Attributes.size()) return nullptr;
    return Attributes[static_cast<u32>(index)].Name.c_str();
  }

  const char_type* getAttributeValue(const char_type* name) const override {
    const SAttribute<char_type>* attr = getAttributeByName(name);
    return attr ? attr->Value.c_str() : nullptr;
  }

  const char_type* getAttributeValue(s32 index) const override {
    if (index < 0 || static_cast<u32>(index) >= Attributes.size()) return nullptr;
    return Attributes[static_cast<u32>(index)].Value.c_str();
  }

  const char_type* getAttributeValueOrEmpty(const char_type* name) const override {
    const SAttribute<char_type>* attr = getAttributeByName(name);
    // Never null, unlike getAttributeValue; EmptyString is a member, so the pointer lives as long
    // as the reader.
    return attr ? attr->Value.c_str() : EmptyString.c_str();
  }

  s32 getAttributeValueAsInt(s32 index) const override {
    const char_type* v = getAttributeValue(index);
    // A missing attribute gives 0, the same as a value of "0"; use getAttributeValue to tell them
    // apart.
    return v ? core::strtol10(narrowed(v).c_str()) : 0;
  }

  s32 getAttributeValueAsInt(const char_type* name) const override {
    const char_type* v = getAttributeValue(name);
    return v ? core::strtol10(narrowed(v).c_str()) : 0;
  }

  f32 getAttributeValueAsFloat(s32 index) const override {
    const char_type* v = getAttributeValue(index);
    return v ? core::fast_atof(narrowed(v).c_str()) : 0.f;
  }

  f32 getAttributeValueAsFloat(const char_type* name) const override {
    const char_type* v = getAttributeValue(name);
    return v ? core::fast_atof(narrowed(v).c_str()) : 0.f;
  }

  const char_type* getNodeName() const override { return NodeName.c_str(); }
  // Same string as the name: for text, comment and CDATA nodes NodeName holds the content.
  const char_type* getNodeData() const override { return NodeName.c_str(); }
  bool isEmptyElement() const override { return IsEmptyElement; }
  TextFormat getSourceFormat() const override { return SourceFormat; }
  TextFormat getTargetFormat() const override { return TargetFormat; }

 private:
  const SAttribute<char_type>* getAttributeByName(const char_type* name) const {
    if (!name) return nullptr;
    // Linear search; if a name occurs twice in a tag, the first one wins.
    for (u32 i = 0; i < Attributes.size(); ++i)
      if (Attributes[i].Name == name) return &Attributes[i];
    return nullptr;
  }

  bool parseCurrentNode() {
    char_type* start = Cursor;
    while (*Cursor != '<' && *Cursor) ++Cursor;
    // Characters behind the last tag, with no '<' after them, are not reported as a node.
    if (!*Cursor) return false;
    if (Cursor - start > 0) {
      // Cursor stays on the '<', so the tag is parsed by the next read: "hello<b>" gives a text
      // node, then an element. Skipped whitespace falls through to the tag in the same call.
      if (setText(start, Cursor)) return true;
    }
    ++Cursor;
    switch (*Cursor) {
      case '/':
        parseClosingXMLElement();
        break;
      case '?':
        ignoreDefinition();
        break;
      case '!':
        // parseCDATA moves nothing when it declines, so parseComment still starts at the '!'.
        if (!parseCDATA()) parseComment();
        break;
      default:
        parseOpeningXMLElement();
        break;
    }
    return true;
  }

  bool setText(const char_type* start, const char_type* end) {
    // Only runs of one or two units are dropped as blank: a line feed alone vanishes, while a line
    // feed with two spaces becomes a text node.
    if (end - start < 3) {
      const char_type* p = start;
      while (p != end && isWhiteSpace(*p)) ++p;
      if (p == end) return false;
    }
    NodeName = replaceSpecialCharacters(string_type(start, static_cast<u32>(end - start)));
    CurrentNodeType = XmlNodeType::Text;
    return true;
  }

  void ignoreDefinition() {
    CurrentNodeType = XmlNodeType::Other;
    while (*Cursor && *Cursor != '>') ++Cursor;
    if (*Cursor) ++Cursor;
  }

  // Also takes any other "<!" construct (a document type, say).
  void parseComment() {
    CurrentNodeType = XmlNodeType::Comment;
    ++Cursor;  // behind the '!'
    const char_type* begin = Cursor;
    // Starts at 1 for the '<' already passed. Nested brackets are counted, so "<!DOCTYPE a
    // [<!ELEMENT a ANY>]>" goes 1, 2, 1, 0 and is consumed as a whole.
    int count = 1;
    while (count && *Cursor) {
      if (*Cursor == '>')
        --count;
      else if (*Cursor == '<')
        ++count;
      ++Cursor;
    }
    // Between the opening "<!--" and the closing "-->"; a short or cut-off
    // construct has no text.
    const std::ptrdiff_t length = (Cursor - 3) - (begin + 2);
    // In "<!--ab-->" begin is at the first '-' and Cursor ends 7 units behind it, so the length is
    // (7 - 3) - 2 = 2, the text "ab".
    if (count == 0 && length > 0)
      NodeName = string_type(begin + 2, static_cast<u32>(length));
    else
      NodeName = EmptyString;
  }

  bool parseCDATA() {
    if (Cursor[1] != '[') return false;
    CurrentNodeType = XmlNodeType::CData;
    // "![CDATA[" is skipped without being checked.
    int count = 0;
    // The opening has eight characters from the '!' on, so Cursor lands on the first one of the
    // text. This also makes looking back two units below valid.
    while (*Cursor && count < 8) {
      ++Cursor;
      ++count;
    }
    if (!*Cursor) {
      NodeName = EmptyString;
      return true;
    }
    // The text runs to the next "]]>"; one that overlaps the opening gives
    // an empty text.
    const char_type* begin = Cursor;
    const char_type* end = nullptr;
    while (*Cursor && !end) {
      // A lone '>' does not end the text: "a>b]]>" gives "a>b".
      if (Cursor[0] == '>' && Cursor[-1] == ']' && Cursor[-2] == ']') end = Cursor - 2 < begin ? begin : Cursor - 2;
      ++Cursor;
    }
    if (end)
      NodeName = string_type(begin, static_cast<u32>(end - begin));
    else
      NodeName = EmptyString;
    return true;
  }

  void parseClosingXMLElement() {
    CurrentNodeType = XmlNodeType::ElementEnd;
    IsEmptyElement = false;
    Attributes.clear();
    ++Cursor;  // behind the '/'
    const char_type* begin = Cursor;
    while (*Cursor && *Cursor != '>') ++Cursor;
    NodeName = string_type(begin, static_cast<u32>(Cursor - begin));
    if (*Cursor) ++Cursor;
  }

  void parseOpeningXMLElement() {
    CurrentNodeType = XmlNodeType::Element;
    IsEmptyElement = false;
    Attributes.clear();

    // The name scan does not stop at '/', so for "<a/>" it covers "a/"; the slash is cut off after
    // the attribute loop.
    const char_type* startName = Cursor;
    while (*Cursor != '>' && !isWhiteSpace(*Cursor) && *Cursor) ++Cursor;
    const char_type* endName = Cursor;

    while (*Cursor != '>' && *Cursor) {
      if (isWhiteSpace(*Cursor)) {
        ++Cursor;
      } else if (*Cursor != '/') {
        // The name ends at whitespace or '=', and everything up to the next quote is skipped, so a
        // = "1" reads like a="1".
        const char_type* attrNameBegin = Cursor;
        while (!isWhiteSpace(*Cursor) && *Cursor != '=' && *Cursor) ++Cursor;
        const char_type* attrNameEnd = Cursor;
        // The input ended inside the tag. Cursor is on the terminator, so the next read answers
        // false.
        if (!*Cursor) return;
        ++Cursor;
        while (*Cursor != '"' && *Cursor != '\'' && *Cursor) ++Cursor;
        if (!*Cursor) return;  // value without quotes
        // Only the same kind of quote closes the value, so "it's" keeps its apostrophe.
        const char_type quote = *Cursor;
        ++Cursor;
        const char_type* valueBegin = Cursor;
        while (*Cursor != quote && *Cursor) ++Cursor;
        if (!*Cursor) return;  // closing quote missing
        const char_type* valueEnd = Cursor;
        ++Cursor;

        SAttribute<char_type> attr;
        attr.Name = string_type(attrNameBegin, static_cast<u32>(attrNameEnd - attrNameBegin));
        attr.Value = replaceSpecialCharacters(string_type(valueBegin, static_cast<u32>(valueEnd - valueBegin)));
        Attributes.push_back(attr);
      } else {
        ++Cursor;
        IsEmptyElement = true;
        break;
      }
    }

    if (endName > startName && *(endName - 1) == '/') {
      IsEmptyElement = true;
      --endName;
    }
    NodeName = string_type(startName, static_cast<u32>(endName - startName));

    while (*Cursor && *Cursor != '>') ++Cursor;
    if (*Cursor) ++Cursor;
  }

  // Replaces the five predefined entities in one pass. For "a&lt;b" the '&' is at 1: "a" and '<'
  // are appended, pos moves by 4 to 5, and the tail "b" follows. Replaced text is not scanned
  // again, so "&amp;lt;" becomes "&lt;".
  string_type replaceSpecialCharacters(const string_type& origstr) const {
    s32 pos = origstr.findFirst('&');
    if (pos == -1) return origstr;

    const s32 size = static_cast<s32>(origstr.size());
    const char_type* text = origstr.c_str();
    string_type newstr;
    s32 oldPos = 0;
    // An '&' among the last two characters cannot start an entity; it is copied with the tail.
    while (pos >= 0 && pos < size - 2) {
      s32 specialChar = -1;
      for (u32 i = 0; i < SpecialCharacters.size(); ++i) {
        const string_type& entity = SpecialCharacters[i];
        const u32 nameLength = entity.size() - 1;
        // The length test comes first so that the comparison stays inside the text.
        if (static_cast<u32>(size - pos - 1) >= nameLength &&
            memcmp(text + pos + 1, entity.c_str() + 1, nameLength * sizeof(char_type)) == 0) {
          specialChar = static_cast<s32>(i);
          break;
        }
      }
      if (specialChar != -1) {
        newstr.append(origstr.subString(static_cast<u32>(oldPos), pos - oldPos));
        newstr.append(SpecialCharacters[static_cast<u32>(specialChar)][0]);
        pos += static_cast<s32>(SpecialCharacters[static_cast<u32>(specialChar)].size());
      } else {
        // Not in the table, such as "&#65;": the '&' is copied and the rest stays as written.
        newstr.append(origstr.subString(static_cast<u32>(oldPos), pos - oldPos + 1));
        pos += 1;
      }
      oldPos = pos;
      pos = pos < size ? origstr.findNext('&', static_cast<u32>(pos)) : -1;
    }
    if (oldPos < size) newstr.append(origstr.subString(static_cast<u32>(oldPos), size - oldPos));
    return newstr;
  }

  void createSpecialCharacterList() {
    // The first character of each entry is the replacement, the rest is what must follow the '&'.
    // An entry is thus as long as the entity it replaces, which the step in
    // replaceSpecialCharacters relies on.
    static const char* const entities[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
    for (const char* e : entities) SpecialCharacters.push_back(string_type(e));
  }

  static u32 unitAt(const u8* p, u32 width, bool bigEndian) {
    u32 v = 0;
    for (u32 i = 0; i < width; ++i) {
      // Collects from the most significant byte down: 41 00 read as little endian gives 0x0041.
      const u32 b = p[bigEndian ? i : width - 1 - i];
      v = (v << 8) | b;
    }
    return v;
  }

  bool readFile(IFileReadCallBack* callback) {
    const s32 size = callback->getSize();
    if (size < 0) return false;
    const size_t n = static_cast<size_t>(size);
    // Four spare bytes allow the mark tests below on very short inputs and supply a zero unit at
    // any width.
    u8* data8 = new (std::nothrow) u8[n + 4];
    if (!data8) return false;
    const s32 got = callback->read(data8, size);
    if (got <= 0) {
      delete[] data8;
      return false;
    }
    // Bytes the input did not deliver, and the four behind the data, are zero.
    memset(data8 + got, 0, n + 4 - static_cast<size_t>(got));

    u32 width = 1;
    bool bigEndian = false;
    size_t offset = 0;
    size_t count = n + 4;
    if (data8[0] == 0x00 && data8[1] == 0x00 && data8[2] == 0xFE && data8[3] == 0xFF) {
      SourceFormat = TextFormat::Utf32BE;
      width = 4;
      bigEndian = true;
    } else if (data8[0] == 0xFF && data8[1] == 0xFE && data8[2] == 0x00 && data8[3] == 0x00) {
      SourceFormat = TextFormat::Utf32LE;
      width = 4;
    } else if (data8[0] == 0xFE && data8[1] == 0xFF) {
      SourceFormat = TextFormat::Utf16BE;
      width = 2;
      bigEndian = true;
    } else if (data8[0] == 0xFF && data8[1] == 0xFE) {
      SourceFormat = TextFormat::Utf16LE;
      width = 2;
    } else if (data8[0] == 0xEF && data8[1] == 0xBB && data8[2] == 0xBF) {
      SourceFormat = TextFormat::Utf8;
      offset = 3;
      count = n + 1;
    } else {
      SourceFormat = TextFormat::Ascii;
    }
    if (width > 1) {
      // The byte order mark is exactly one unit in these formats. For 10 bytes of UTF-16, count is
      // 14 / 2 - 1 = 6: four units of text and two zeros.
      offset = width;
      count = (n + 4) / width - 1;
    }

    // Into the reader's width, up to the first zero unit.
    TextData = new (std::nothrow) char_type[count + 1];
    if (!TextData) {
      delete[] data8;
      return false;
    }
    const u8* src = data8 + offset;
    size_t out = 0;
    for (size_t i = 0; i < count; ++i) {
      u32 u = unitAt(src + i * width, width, bigEndian);
      if (u == 0) break;
      char_type c;
      if (sizeof(char_type) == 1) {
        // Single bytes pass unchanged, so UTF-8 input stays UTF-8.
        c = static_cast<char_type>(u & 0xFF);
      } else if (width == 1) {
        c = core::convertChar<char_type>(static_cast<c8>(u));
      } else {
        // The bound on i keeps the look at the second half inside the data. D83D DE00 becomes
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; an unpaired half is kept as it is.
        if (width == 2 && u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
          const u32 low = unitAt(src + (i + 1) * width, width, bigEndian);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // A surrogate pair is one code point.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++i;
          }
        }
        c = static_cast<char_type>(u);
      }
      // A non-zero unit can narrow to zero, and a zero within the text would end every scan there.
      if (c == 0) break;
      TextData[out++] = c;
    }
    TextData[out] = 0;
    delete[] data8;
    TextBegin = TextData;
    TextSize = static_cast<u32>(out + 1);
    return true;
  }

  char_type* TextData;
  char_type* Cursor;
  char_type* TextBegin;
  u32 TextSize;  // characters from TextBegin, the terminating zero included
  XmlNodeType CurrentNodeType;
  TextFormat SourceFormat;
  TextFormat TargetFormat;
  string_type NodeName;
  string_type EmptyString;
  bool IsEmptyElement;
  core::array<string_type> SpecialCharacters;
  core::array<SAttribute<char_type> > Attributes;
};

}  // namespace

IXMLReaderW* createXMLReaderFromCallBack(IFileReadCallBack* callback, bool deleteCallBack) {
  if (!callback) return nullptr;
  // A reader is returned even if loading failed; its first read then answers false.
  return new CXMLReaderImpl<wchar_t>(callback, deleteCallBack);
}

IXMLReaderUTF8* createXMLReaderUTF8FromCallBack(IFileReadCallBack* callback, bool deleteCallBack) {
  if (!callback) return nullptr;
  return new CXMLReaderImpl<c8>(callback, deleteCallBack);
}

IXMLReaderW* createXMLReaderFromFile(IReadFile* file) {
  if (!file) return nullptr;
  // Passing true hands the new callback to the reader, whose constructor deletes it after loading
  // and so releases its reference to the file.
  return createXMLReaderFromCallBack(new CXMLFileReadCallBack(file), true);
}

IXMLReaderUTF8* createXMLReaderUTF8FromFile(IReadFile* file) {
  if (!file) return nullptr;
  return createXMLReaderUTF8FromCallBack(new CXMLFileReadCallBack(file), true);
}

}  // namespace io
}  // namespace vela
