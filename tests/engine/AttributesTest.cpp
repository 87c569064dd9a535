/*
 * Exercises CAttributes, a set of named and typed values: their conversion to and from text, their
 * attribute XML, and lookup by name or index. The helpers writeXml and readXml pass a set through
 * memory files, so a round trip needs no disk. The fixture adds a null driver with one texture,
 * because a texture attribute is written as a name and found again through the driver. Sets,
 * files, readers and writers are reference counted, and a test gives back what it created with
 * drop().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::io;

namespace {

// The text is copied into the std::string before the temporary that c_str() points into is
// destroyed.
std::string narrow(const core::stringw& w) { return core::wideToUtf8(w).c_str(); }

// Lets a test hold the list types that have no add operation.
class OpenAttributes : public CAttributes {
 public:
  explicit OpenAttributes(video::IVideoDriver* d = nullptr) : CAttributes(d) {}
  // Stores the pointer without taking a further reference, so the reference from new passes to the
  // set and the caller must not drop it.
  void push(IAttribute* a) { Attributes.push_back(a); }
};

// Writes the set as attribute XML into memory; answers the bytes.
std::vector<u8> writeXml(IAttributes* a, bool header = true) {
  // The memory file cannot grow, so the whole XML has to fit into these 65536 bytes.
  std::vector<u8> buffer(1 << 16);
  IWriteFile* file = createMemoryWriteFile(buffer.data(), static_cast<s32>(buffer.size()), L"mem.xml", false);
  IXMLWriter* writer = createXMLWriter(file);
  EXPECT_TRUE(a->write(writer, header));
  // The write position is the number of bytes written, so it must be asked for before the file is
  // dropped. Shrinking a vector does not move its storage, so the file's pointer stays valid until
  // then.
  buffer.resize(static_cast<size_t>(file->getPos()));
  writer->drop();
  file->drop();
  return buffer;
}

void readXml(IAttributes* a, const std::vector<u8>& bytes) {
  IReadFile* file = createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), L"mem.xml", false);
  IXMLReaderW* reader = createXMLReaderFromFile(file);
  // A failed ASSERT returns from this helper only; the test that called it goes on.
  ASSERT_NE(reader, nullptr);
  // Reading replaces what the set held. The tests rely on this: they read into the same set again
  // without clear() and count only the new attributes.
  EXPECT_TRUE(a->read(reader));
  reader->drop();
  file->drop();
}

class AttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = createFileSystem();
    driver = video::createNullDriver(fs, core::dimension2du(64, 64));
    video::CImage* img = new video::CImage(video::ECF_A1R5G5B5, core::dimension2du(1, 1));
    // The pointer is borrowed. The driver holds the one reference, so the fixture never drops the
    // texture; the image has its own reference and is given back at once.
    tex = driver->addTexture(L"tex/a.png", img);
    img->drop();
  }
  void TearDown() override {
    // The driver was created with the file system, so it goes first.
    driver->drop();
    fs->drop();
  }
  IFileSystem* fs = nullptr;
  video::CNullDriver* driver = nullptr;
  video::ITexture* tex = nullptr;
};

// The null entry ends the list. The position is the number of a literal: "first" is 0, "second" 1
// and "Third" 2. Its capital letter tells exact comparison from one that ignores case.
const c8* const kLiterals[] = {"first", "second", "Third", nullptr};

TEST_F(AttributesTest, EveryTypeAsTextAndThroughXml) {
  // Static, so that the lambdas below can use both without capturing them, and so that their
  // addresses hold for as long as a set may refer to them.
  static u8 binary[3] = {0x01, 0xAB, 0xFF};
  static s32 pointee = 77;
  core::array<core::stringw> strings;
  strings.push_back(L"one");
  strings.push_back(L"two & <three>");
  core::array<f32> floats;
  floats.push_back(0.5f);
  floats.push_back(-2.f);
  core::array<s32> ints;
  ints.push_back(7);
  ints.push_back(-8);
  ints.push_back(9);
  core::CMatrix4 m;
  m.setTranslation(core::vector3df(1, 2, 3));

  // The name must be the one that add uses, since the checks look attributes up by it. The text is
  // what getAttributeAsStringW returns and also what must come back after the XML round trip when
  // readBack is true.
  struct Row {
    const c8* name;
    std::function<void(OpenAttributes*)> add;
    E_ATTRIBUTE_TYPE type;
    const wchar_t* typeString;
    std::string text;
    bool readBack;
  };
  // Floats are written with six decimals, so 1.5 becomes "1.500000". A matrix is written as
  // sixteen numbers with the translation in the thirteenth to fifteenth. A string array has no
  // single text and gives an empty one; its strings are checked separately after reading.
  const std::vector<Row> rows = {
      {"i", [](OpenAttributes* a) { a->addInt("i", -42); }, EAT_INT, L"int", "-42", true},
      {"f", [](OpenAttributes* a) { a->addFloat("f", 1.5f); }, EAT_FLOAT, L"float", "1.500000", true},
      {"s", [](OpenAttributes* a) { a->addString("s", L"a \"quoted\" text"); }, EAT_STRING, L"string",
       "a \"quoted\" text", true},
      {"b", [](OpenAttributes* a) { a->addBool("b", true); }, EAT_BOOL, L"bool", "true", true},
      {"e", [](OpenAttributes* a) { a->addEnum("e", 1, kLiterals); }, EAT_ENUM, L"enum", "second", true},
      {"c", [](OpenAttributes* a) { a->addColor("c", video::SColor(0x80, 0xFF, 0, 0)); }, EAT_COLOR, L"color",
       "80ff0000", true},
      {"cf", [](OpenAttributes* a) { a->addColorf("cf", video::SColorf(0.5f, 0.25f, 1.f, 1.f)); }, EAT_COLORF,
       L"colorf", "0.500000, 0.250000, 1.000000, 1.000000", true},
      {"v", [](OpenAttributes* a) { a->addVector3d("v", core::vector3df(1, -2, 3.25f)); }, EAT_VECTOR3D,
       L"vector3d", "1.000000, -2.000000, 3.250000", true},
      {"p", [](OpenAttributes* a) { a->addPosition2d("p", core::position2di(10, -20)); }, EAT_POSITION2D,
       L"position", "10, -20", true},
      {"r", [](OpenAttributes* a) { a->addRect("r", core::recti(1, 2, 3, 4)); }, EAT_RECT, L"rect", "1, 2, 3, 4",
       true},
      {"m", [m](OpenAttributes* a) { a->addMatrix("m", m); }, EAT_MATRIX, L"matrix",
       "1.000000, 0.000000, 0.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000, 0.000000, 0.000000, "
       "1.000000, 0.000000, 1.000000, 2.000000, 3.000000, 1.000000",
       true},
      {"q", [](OpenAttributes* a) { a->addQuaternion("q", core::quaternion(0.f, 0.f, 0.5f, 1.f)); },
       EAT_QUATERNION, L"quaternion", "0.000000, 0.000000, 0.500000, 1.000000", true},
      {"bb", [](OpenAttributes* a) { a->addBox("bb", core::aabbox3df(-1, -2, -3, 4, 5, 6)); }, EAT_BBOX, L"box3d",
       "-1.000000, -2.000000, -3.000000, 4.000000, 5.000000, 6.000000", true},
      {"pl", [](OpenAttributes* a) { a->addPlane("pl", core::plane3df(core::vector3df(0, 0, 1), 2.f)); },
       EAT_PLANE, L"plane", "0.000000, 0.000000, 1.000000, 2.000000", true},
      {"t",
       [](OpenAttributes* a) {
         a->addTriangle("t", core::triangle3df(core::vector3df(1, 0, 0), core::vector3df(0, 1, 0),
                                                core::vector3df(0, 0, 1)));
       },
       EAT_TRIANGLE3D, L"triangle",
       "1.000000, 0.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000, 0.000000, 1.000000", true},
      {"l2", [](OpenAttributes* a) { a->addLine2d("l2", core::line2df(1, 2, 3, 4)); }, EAT_LINE2D, L"line2d",
       "1.000000, 2.000000, 3.000000, 4.000000", true},
      {"l3", [](OpenAttributes* a) { a->addLine3d("l3", core::line3df(1, 2, 3, 4, 5, 6)); }, EAT_LINE3D,
       L"line3d", "1.000000, 2.000000, 3.000000, 4.000000, 5.000000, 6.000000", true},
      {"sa", [strings](OpenAttributes* a) { a->addArray("sa", strings); }, EAT_STRINGWARRAY, L"stringwarray", "",
       true},
      {"fl", [floats](OpenAttributes* a) { a->push(new CNumbersAttribute("fl", floats)); }, EAT_FLOATARRAY,
       L"floatlist", "0.500000, -2.000000", false},
      {"il", [ints](OpenAttributes* a) { a->push(new CNumbersAttribute("il", ints)); }, EAT_INTARRAY, L"intlist",
       "7, -8, 9", false},
      {"bin", [](OpenAttributes* a) { a->addBinary("bin", binary, 3); }, EAT_BINARY, L"binary", "01abff", true},
      {"tex", [this](OpenAttributes* a) { a->addTexture("tex", tex); }, EAT_TEXTURE, L"texture", "tex/a.png", true},
      {"up", [](OpenAttributes* a) { a->addUserPointer("up", &pointee); }, EAT_USER_POINTER, L"userPointer", "",
       false},
  };

  OpenAttributes* out = new OpenAttributes(driver);
  for (const Row& r : rows) r.add(out);
  ASSERT_EQ(out->getAttributeCount(), rows.size());
  for (u32 i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(out->getAttributeType(r.name), r.type);
    // The index equals the row number because the set keeps the order of adding.
    EXPECT_EQ(out->getAttributeType(static_cast<s32>(i)), r.type);
    EXPECT_STREQ(out->getAttributeTypeString(r.name), r.typeString);
    // The text of a user pointer is an address that differs between runs, so it is compared below
    // with one formatted on the spot.
    if (r.type != EAT_USER_POINTER) {
      EXPECT_EQ(narrow(out->getAttributeAsStringW(r.name)), r.text);
    }
  }
  // "%p": sixteen upper-case hexadecimal digits.
  const std::string up = narrow(out->getAttributeAsStringW("up"));
  char expected[32];
  snprintf(expected, sizeof(expected), "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&pointee)));
  EXPECT_EQ(up, expected);
  // Read as an integer, a user pointer gives the number it points at, not the address.
  EXPECT_EQ(out->getAttributeAsInt("up"), 77);

  const std::vector<u8> xml = writeXml(out);
  ASSERT_GE(xml.size(), 4u);
  EXPECT_EQ(xml[0], 0xFF);  // UTF-16LE byte-order mark
  EXPECT_EQ(xml[1], 0xFE);
  // The high byte of the first character after the mark, zero for ASCII text.
  EXPECT_EQ(xml[3], 0x00);

  // This set needs the driver as well: it turns the name "tex/a.png" back into the very same
  // texture object.
  OpenAttributes* in = new OpenAttributes(driver);
  readXml(in, xml);
  u32 expectedCount = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!r.readBack) {
      EXPECT_FALSE(in->existsAttribute(r.name));  // lists and user pointers are not read
      continue;
    }
    ++expectedCount;
    EXPECT_EQ(in->getAttributeType(r.name), r.type);
    EXPECT_EQ(narrow(in->getAttributeAsStringW(r.name)), r.text);
  }
  EXPECT_EQ(in->getAttributeCount(), expectedCount);
  EXPECT_EQ(in->getAttributeAsTexture("tex"), tex);
  const core::array<core::stringw> back = in->getAttributeAsArray("sa");
  ASSERT_EQ(back.size(), 2u);
  // This string contains & and <, so it survives only if the writer escapes them and the reader
  // undoes it.
  EXPECT_EQ(back[1], strings[1]);
  // The hexadecimal text has alpha first: 80 is alpha and FF is red.
  EXPECT_EQ(in->getAttributeAsColor("c").color, 0x80FF0000u);
  // The enumeration keeps its value but not its literals.
  EXPECT_STREQ(in->getAttributeAsEnumeration("e"), "second");
  // Handing in the literals supplies what the XML lost, and "second" is again 1.
  EXPECT_EQ(in->getAttributeAsEnumeration("e", kLiterals), 1);
  in->drop();
  out->drop();
}

TEST_F(AttributesTest, XmlShapeOfStringArraysAndReadModes) {
  CAttributes* a = new CAttributes();
  core::array<core::stringw> s;
  s.push_back(L"x");
  s.push_back(L"y");
  a->addArray("arr", s);
  const std::vector<u8> xml = writeXml(a, false);
  std::string ascii;
  // Takes the low byte of each UTF-16LE unit, which is enough because the parts looked for are
  // ASCII.
  for (size_t i = 0; i < xml.size(); i += 2) ascii += static_cast<char>(xml[i]);
  EXPECT_NE(ascii.find("<attributes>"), std::string::npos) << ascii;
  // An array becomes one element: a count, then one numbered value for each string.
  EXPECT_NE(ascii.find("<stringwarray name=\"arr\" count=\"2\" value0=\"x\" value1=\"y\" />"), std::string::npos)
      << ascii;
  EXPECT_NE(ascii.find("</attributes>"), std::string::npos);

  // A document with an element of a type that is never read.
  const std::string doc =
      "<attributes><int name=\"a\" value=\"3\"/><userPointer name=\"p\" value=\"0x10\"/>"
      "<unknownType name=\"u\" value=\"1\"/><float name=\"f\"/></attributes><int name=\"after\" value=\"1\"/>";
  // These bytes are plain 8-bit text without a byte-order mark, so the reader has to accept that
  // beside the UTF-16 that the writer produces.
  std::vector<u8> bytes(doc.begin(), doc.end());
  readXml(a, bytes);
  // Only "a" and "f" are left: the array from above is gone, the user pointer and the unknown type
  // are skipped, and the float without a value still counts and reads as 0.
  EXPECT_EQ(a->getAttributeCount(), 2u);
  EXPECT_EQ(a->getAttributeAsInt("a"), 3);
  EXPECT_FALSE(a->existsAttribute("p"));
  EXPECT_EQ(a->getAttributeAsFloat("f"), 0.f);
  EXPECT_FALSE(a->existsAttribute("after"));  // reading stops at the closing element

  // Current element only: the reader must stand on the element.
  IReadFile* file = createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), L"m.xml", false);
  IXMLReaderW* reader = createXMLReaderFromFile(file);
  EXPECT_FALSE(a->read(reader, true));  // not on <attributes> yet
  // The failed read has already emptied the set, so a caller cannot count on keeping the old
  // values.
  EXPECT_EQ(a->getAttributeCount(), 0u);
  // Moves the reader onto the attributes element, where the same call then succeeds.
  ASSERT_TRUE(reader->read());
  EXPECT_TRUE(a->read(reader, true));
  EXPECT_EQ(a->getAttributeCount(), 2u);
  reader->drop();
  file->drop();
  EXPECT_FALSE(a->read(nullptr));
  EXPECT_FALSE(a->write(nullptr));
  a->drop();
}

TEST(Attributes, OddTextInputs) {
  CAttributes* a = new CAttributes();
  struct Case {
    const c8* type;
    const c8* text;
    std::function<void(CAttributes*)> check;
  };
  // Missing components become 0 and surplus ones are ignored. A colour is read as one hexadecimal
  // number up to the first other character, so "1, 2, 3, 4" gives 1. A leading point is not part
  // of a number, so ".5" gives 5. A bool attribute is true only for exactly "true", whereas a
  // string read as a bool ignores case.
  const std::vector<Case> cases = {
      {"color", "1, 2, 3, 4", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsColor("x").color, 1u); }},
      {"color", "80FF0000", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsColor("x").color, 0x80FF0000u); }},
      {"color", "", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsColor("x").color, 0u); }},
      {"vector3d", "1, 2", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsVector3d("x"), core::vector3df(1, 2, 0)); }},
      {"vector3d", "1;2;3;4",
       [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsVector3d("x"), core::vector3df(1, 2, 3)); }},
      {"vector3d", ".5", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsVector3d("x").X, 5.f); }},
      {"vector3d", "-1.5e1, +2, x", [](CAttributes* s) {
         EXPECT_EQ(s->getAttributeAsVector3d("x"), core::vector3df(-15, 2, 0));
       }},
      {"int", "12abc", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsInt("x"), 12); }},
      {"int", "  -7", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsInt("x"), -7); }},
      {"int", "abc", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsInt("x"), 0); }},
      {"bool", "True", [](CAttributes* s) { EXPECT_FALSE(s->getAttributeAsBool("x")); }},
      {"bool", "true", [](CAttributes* s) { EXPECT_TRUE(s->getAttributeAsBool("x")); }},
      {"string", "True", [](CAttributes* s) { EXPECT_TRUE(s->getAttributeAsBool("x")); }},
      {"float", "2.5", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsInt("x"), 2); }},
      {"rect", "10, 20", [](CAttributes* s) { EXPECT_EQ(s->getAttributeAsRect("x"), core::recti(10, 20, 0, 0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
    // The text goes into the XML without escaping, so a case must not contain a double quote, & or
    // <.
    std::string doc = std::string("<attributes><") + c.type + " name=\"x\" value=\"" + c.text + "\"/></attributes>";
    std::vector<u8> bytes(doc.begin(), doc.end());
    readXml(a, bytes);
    // Stays at 1 in each pass because reading replaces the attribute of the pass before. It is
    // fatal, as the check needs the attribute to be there.
    ASSERT_EQ(a->getAttributeCount(), 1u);
    c.check(a);
  }
  a->drop();
}

TEST(Attributes, SetLookupAndConversions) {
  CAttributes* a = new CAttributes();
  a->addInt("n", 1);
  // Adding does not look for an existing name, so both stay. Lookup and setting by name reach the
  // first one: after the set below, index 0 holds 9 and index 1 still 2.
  a->addInt("n", 2);
  EXPECT_EQ(a->getAttributeCount(), 2u);
  EXPECT_EQ(a->getAttributeAsInt("n"), 1);
  a->setAttribute("n", 9);
  EXPECT_EQ(a->getAttributeAsInt(0), 9);
  EXPECT_EQ(a->getAttributeAsInt(1), 2);
  // An index outside the set is no error; it gives 0, a null name or the unknown type.
  EXPECT_EQ(a->getAttributeAsInt(5), 0);
  EXPECT_EQ(a->getAttributeName(5), nullptr);
  EXPECT_EQ(a->getAttributeType(-1), EAT_UNKNOWN);
  EXPECT_STREQ(a->getAttributeTypeString("none"), L"unknown");
  EXPECT_EQ(a->findAttribute(nullptr), -1);

  a->addString("s", "text");
  // Setting converts the new value to the type the attribute already has, so the string stays a
  // string and becomes "5".
  a->setAttribute("s", 5);
  EXPECT_EQ(a->getAttributeType("s"), EAT_STRING);
  EXPECT_STREQ(a->getAttributeAsString("s").c_str(), "5");
  a->setAttribute("s", 0.25f);
  EXPECT_STREQ(a->getAttributeAsString("s").c_str(), "0.250000");

  // A null text removes the first of that name; later indices move up.
  a->addBool("last", true);
  // The cast picks the text overload. Of 9, 2, "text" and true, the 9 is removed, so the second
  // "n" becomes the first and "last" moves from index 3 to 2.
  a->setAttribute("n", static_cast<const c8*>(nullptr));
  EXPECT_EQ(a->getAttributeCount(), 3u);
  EXPECT_EQ(a->getAttributeAsInt("n"), 2);
  EXPECT_STREQ(a->getAttributeName(2), "last");
  // A null text for an unknown name creates nothing, while the real text below adds a new string
  // attribute.
  a->setAttribute("absent", static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(a->getAttributeCount(), 3u);
  a->setAttribute("created", L"wide");
  EXPECT_EQ(a->getAttributeType("created"), EAT_STRING);

  // Bounded copy into a caller's buffer.
  a->addString("long", "0123456789");
  c8 small[5];
  std::memset(small, 'Z', sizeof(small));
  // The size includes the terminator, so 4 leaves room for three characters. The byte behind it
  // keeps its Z, which shows that nothing was written past the bound.
  a->getAttributeAsString("long", small, 4);
  EXPECT_STREQ(small, "012");
  EXPECT_EQ(small[4], 'Z');
  wchar_t wsmall[3] = {L'Z', L'Z', L'Z'};
  a->getAttributeAsStringW("long", wsmall, 3);
  EXPECT_STREQ(wsmall, L"01");
  a->getAttributeAsString("missing", small, 4);
  EXPECT_STREQ(small, "");

  // Position as rect, quaternion defaults and of a colour.
  a->addPosition2d("pos", core::position2di(10, 20));
  // A position has no extent, so both corners of the rectangle are that point.
  EXPECT_EQ(a->getAttributeAsRect("pos"), core::recti(10, 20, 10, 20));
  const core::quaternion q0 = a->getAttributeAsQuaternion("missing");
  // The default for a missing quaternion is not the identity, so a caller who needs that must ask
  // for existence first.
  EXPECT_EQ(q0, core::quaternion(0, 1, 0, 0));
  a->addColor("col", video::SColor(4, 1, 2, 3));
  // Red, green, blue and alpha become x, y, z and w; the constructor above takes alpha first.
  EXPECT_EQ(a->getAttributeAsQuaternion("col"), core::quaternion(1, 2, 3, 4));
  // The narrow getter gives decimal components, red first, unlike getAttributeAsStringW with its
  // hexadecimal form. Only the hexadecimal form reads back as the same colour.
  EXPECT_STREQ(a->getAttributeAsString("col").c_str(), "1, 2, 3, 4");
  EXPECT_EQ(a->getAttributeAsColorf("missing").a, 1.f);
  EXPECT_EQ(a->getAttributeAsMatrix("missing"), core::CMatrix4());
  a->addVector3d("vec", core::vector3df(1, 2, 3));
  // A vector read as a matrix becomes its translation.
  EXPECT_EQ(a->getAttributeAsMatrix("vec").getTranslation(), core::vector3df(1, 2, 3));

  // Binary text and reading it back into a larger buffer.
  u8 bytes[3] = {0x01, 0xAB, 0xFF};
  a->addBinary("bin", bytes, 3);
  u8 out[8];
  std::memset(out, 0x55, sizeof(out));
  a->getAttributeAsBinaryData("bin", out, 8);
  // The whole requested size is written: the three stored bytes and then zeros, so none of the
  // 0x55 fill remains.
  const u8 expect[8] = {0x01, 0xAB, 0xFF, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expect, 8), 0);

  // Enumeration outside its literals.
  a->addEnum("en", "nothing", kLiterals);
  // A text that is not among the literals has the number -1, and as a bool that is true because it
  // is not zero.
  EXPECT_EQ(a->getAttributeAsInt("en"), -1);
  EXPECT_TRUE(a->getAttributeAsBool("en"));
  a->addEnum("en2", "third", kLiterals);
  EXPECT_EQ(a->getAttributeAsInt("en2"), 2);                 // A-Z folded
  // The attribute keeps the text "third" as given. Against literals handed in by the caller the
  // comparison is exact, and "Third" does not match.
  EXPECT_EQ(a->getAttributeAsEnumeration("en2", kLiterals), -1);  // exact
  core::array<core::stringc> lits;
  a->getAttributeEnumerationLiteralsOfEnumeration("en2", lits);
  EXPECT_EQ(lits.size(), 3u);
  lits.clear();
  a->getAttributeEnumerationLiteralsOfEnumeration("vec", lits);
  // An attribute of another type adds no literals.
  EXPECT_EQ(lits.size(), 0u);

  // Setting a box, triangle or 3-D line by name replaces the values.
  a->addBox("box", core::aabbox3df(0, 0, 0, 1, 1, 1));
  a->setAttribute("box", core::aabbox3df(-5, -5, -5, 5, 5, 5));
  EXPECT_EQ(a->getAttributeAsBox3d("box"), core::aabbox3df(-5, -5, -5, 5, 5, 5));
  // No attribute has this name yet, so setting creates one of the line type.
  a->setAttribute("line", core::line3df(1, 1, 1, 2, 2, 2));
  EXPECT_EQ(a->getAttributeAsLine3d("line").end, core::vector3df(2, 2, 2));
  EXPECT_EQ(a->getAttributeAsLine3d("none").end, core::vector3df(0, 0, 0));

  // User pointers: a null pointer reads as 0; "0x" text sets it.
  a->addUserPointer("up", nullptr);
  // The null pointer must be tested before the number behind it is read.
  EXPECT_EQ(a->getAttributeAsInt("up"), 0);
  a->setAttribute("up", "0x1F");
  EXPECT_EQ(a->getAttributeAsUserPointer("up"), reinterpret_cast<void*>(0x1F));
  // The prefix is optional; the digits are hexadecimal either way.
  a->setAttribute("up", "1F");
  EXPECT_EQ(a->getAttributeAsUserPointer("up"), reinterpret_cast<void*>(0x1F));

  a->clear();
  EXPECT_EQ(a->getAttributeCount(), 0u);
  a->drop();
}

TEST_F(AttributesTest, EmptySetFromTheFileSystemHoldsTheDriver) {
  const s32 before = driver->getReferenceCount();
  IAttributes* a = fs->createEmptyAttributes(driver);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getAttributeCount(), 0u);
  // The set holds a reference of its own, so the driver cannot go away while textures may still be
  // looked up through it.
  EXPECT_EQ(driver->getReferenceCount(), before + 1);
  a->addTexture("t", nullptr);
  // Setting a text on a texture attribute looks the texture up by name; the different case of the
  // letters does not matter.
  a->setAttribute("t", "TEX/A.PNG");  // resolved through the driver's name keys
  EXPECT_EQ(a->getAttributeAsTexture("t"), tex);
  // One reference belongs to the driver and one to the attribute.
  EXPECT_EQ(tex->getReferenceCount(), 2);
  a->drop();
  // Destroying the set gives back both the driver and the texture; a count that stayed higher
  // would mean a leak.
  EXPECT_EQ(driver->getReferenceCount(), before);
  EXPECT_EQ(tex->getReferenceCount(), 1);
}

}  // namespace
