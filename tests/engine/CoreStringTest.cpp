/*
 * Pins the edge behaviour of the engine's narrow and wide strings, the UTF-8 converters, the
 * extension matcher and the number parsers. Most tests hold a local table of inputs and expected
 * results, and a loop passes each row through the call under test. Rows usually stream their input
 * into the failure message, which tells a bad row from its neighbours. The tests share no strings,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/velaString.h"
#include "tests/support/HostileModels.h"

using namespace vela;
using namespace vela::core;

namespace {

// Copies size() units instead of stopping at the first zero, so a size that is too long fails the
// comparison even when the visible text is right.
std::string S(const stringc& s) { return std::string(s.c_str(), s.size()); }

TEST(CoreString, SubString) {
  struct Case {
    u32 start;
    s32 length;
    const char* expected;
  };
  // The length is cut to what is left: from index 2 of six characters, 100 becomes 4 and gives
  // "cdef". A start equal to the size, a zero length and a negative length all give an empty
  // string.
  const Case cases[] = {
      {2, 100, "cdef"}, {6, 1, ""}, {0, 0, ""}, {1, -3, ""}, {0, 6, "abcdef"}, {5, 1, "f"}, {1, 2, "bc"},
  };
  const stringc s("abcdef");
  for (const Case& c : cases) {
    const stringc sub = s.subString(c.start, c.length);
    EXPECT_EQ(S(sub), c.expected) << c.start << "," << c.length;
    // Checked for the empty results too, because readers of c_str() rely on a zero at index
    // size().
    EXPECT_EQ(sub.c_str()[sub.size()], 0);
  }
  EXPECT_EQ(S(stringc("AbC").subString(0, 3, true)), "abc");
}

TEST(CoreString, AssignmentForms) {
  stringc s("text");
  // Null empties the string, but c_str() must still point at a readable terminator.
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.c_str()[0], 0);

  // Assigning a part of its own buffer.
  stringc t("hello world");
  // The source lies inside the buffer being assigned, so those characters must not be freed or
  // overwritten before they are copied.
  t = t.c_str() + 6;
  EXPECT_EQ(S(t), "world");
  t = t.c_str();
  EXPECT_EQ(S(t), "world");
  t = t;
  EXPECT_EQ(S(t), "world");

  stringw w;
  w = L"wide";
  stringc n(w);
  EXPECT_EQ(S(n), "wide");
  n = stringw(L"back");
  EXPECT_EQ(S(n), "back");
  // The count is an upper limit: 3 cuts "abcdef" to "abc", while 10 on "ab" stops at the
  // terminator and leaves a size of 2.
  stringc lengthLimited("abcdef", 3);
  EXPECT_EQ(S(lengthLimited), "abc");
  stringc shortText("ab", 10);
  EXPECT_EQ(shortText.size(), 2u);
  stringc unlimited("abc", 0xffffffffu);  // a length without limit reads to the terminator
  EXPECT_EQ(S(unlimited), "abc");
}

TEST(CoreString, WidthConversions) {
  struct Case {
    unsigned char narrow;
    wchar_t wide;
  };
  // A byte with its top bit set widens to 0xFF00 plus the byte, so 0xE9 becomes 0xFFE9 even where
  // wchar_t has 32 bits. Keeping only the low byte on the way back restores 0xE9.
  const Case cases[] = {{'A', L'A'}, {0x7F, 0x7F}, {0x80, 0xFF80}, {0xE9, 0xFFE9}, {0xFF, 0xFFFF}, {0x01, 0x01}};
  for (const Case& c : cases) {
    const char text[2] = {static_cast<char>(c.narrow), 0};
    const stringw w(text);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(static_cast<u32>(w[0]), static_cast<u32>(c.wide)) << int(c.narrow);
    const stringc back(w);
    EXPECT_EQ(static_cast<unsigned char>(back[0]), c.narrow);
  }
  // Wide units narrow to their low byte.
  const wchar_t wide[] = {0x1234, 0x41, 0};
  const stringc narrow(wide);
  EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x34);
  EXPECT_EQ(narrow[1], 'A');
}

TEST(CoreString, Utf8EdgeConversion) {
  struct Case {
    const char* utf8;
    std::vector<u32> cps;
  };
  // A malformed sequence collapses into a single 0xFFFD, however many bytes it spans: the three
  // surrogate bytes give one unit, not three. Decoding then goes on, which is why the 'x' after
  // 0xFF survives. 0x1F600 is expected as one unit, so these rows need a wchar_t wider than 16
  // bits.
  const Case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3", {0xFFFD}},                 // cut sequence
      {"\xFFx", {0xFFFD, 'x'}},           // invalid lead byte
      {"\xC0\xAF", {0xFFFD}},             // overlong
      {"\xED\xA0\x80", {0xFFFD}},         // surrogate
  };
  for (const Case& c : cases) {
    const stringw w = utf8ToWide(c.utf8);
    // Must stop the test on a mismatch, since the loop below indexes cps by the size of w.
    ASSERT_EQ(w.size(), c.cps.size()) << c.utf8;
    for (u32 i = 0; i < w.size(); ++i) EXPECT_EQ(static_cast<u32>(w[i]), c.cps[i]);
  }
  const wchar_t text[] = {L'a', 0xE9, 0x20AC, 0x1F600, 0};
  EXPECT_EQ(S(wideToUtf8(text)), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(S(wideToUtf8(utf8ToWide("d\xC3\xA9j\xC3\xA0/x"))), "d\xC3\xA9j\xC3\xA0/x");
  EXPECT_EQ(utf8ToWide(nullptr).size(), 0u);
}

TEST(CoreString, AppendGrowsExactlyAndHandlesSelf) {
  stringc s("ab");
  s.append("cde");
  EXPECT_EQ(S(s), "abcde");
  s += 'f';
  s += stringc("g");
  EXPECT_EQ(S(s), "abcdefg");
  // Appending the string to itself, and a part of its own buffer.
  s.append(s);
  // Source and target are the same buffer, so the 7 characters have to be counted before the first
  // one replaces the old terminator, and must stay readable if the storage moves.
  EXPECT_EQ(S(s), "abcdefgabcdefg");
  stringc t("xyz");
  t.append(t.c_str() + 1);
  EXPECT_EQ(S(t), "xyzyz");
  stringc u("1");
  u.append("23456", 2);
  EXPECT_EQ(S(u), "123");
  stringc v = stringc("a") + stringc("b");
  stringw w = stringw(L"x") + "yz";
  EXPECT_EQ(S(v), "ab");
  EXPECT_TRUE(w == L"xyz");
}

// A string built one character (or one short piece) at a time grows its
// storage geometrically: four million appends take well under a second.
TEST(CoreString, AppendingPieceByPieceIsLinear) {
  const auto start = std::chrono::steady_clock::now();
  stringw w;
  stringc c;
  const stringc piece("xy");
  // This makes 4194304 rounds. The wide string gains one unit per round and the narrow one two,
  // hence the sizes 1 << 22 and 1 << 23 below.
  for (u32 i = 0; i < (1u << 22); ++i) {
    w.append(static_cast<wchar_t>(L'a' + i % 26));
    c.append(piece);
  }
  EXPECT_EQ(w.size(), 1u << 22);
  EXPECT_EQ(c.size(), 1u << 23);
  EXPECT_EQ(w[27], L'b');
  // Growing by one unit at a time could copy about 2^43 units in total for the wide string alone,
  // far beyond this limit.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), hostile::cpuBound(2.0));
}

TEST(CoreString, ReallocateKeepsTerminator) {
  stringc s("abcdef");
  s.reallocate(64);
  EXPECT_EQ(S(s), "abcdef");
  // The argument counts the terminator, so 3 leaves room for two characters. With 0 the string is
  // empty but still usable, as the later append shows.
  s.reallocate(3);
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(S(s), "ab");
  s.reallocate(0);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.c_str()[0], 0);
  s.append("ok");
  EXPECT_EQ(S(s), "ok");
}

TEST(CoreString, NumberFormatting) {
  struct IntCase {
    s32 value;
    const char* text;
  };
  // INT_MIN has no positive counterpart in 32 bits, so simply negating the value before printing
  // its digits would overflow.
  const IntCase ints[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
                          {100, "100"}};
  for (const IntCase& c : ints) EXPECT_EQ(S(stringc(c.value)), c.text);
  EXPECT_EQ(S(stringc(4294967295u)), "4294967295");
  EXPECT_EQ(S(stringc(0u)), "0");
  stringw w(-12);
  EXPECT_TRUE(w == L"-12");

  struct FloatCase {
    f32 value;
    const char* text;
  };
  const FloatCase floats[] = {{1.5f, "x1.500000"}, {-0.25f, "x-0.250000"}, {0.f, "x0.000000"},
                              {1e10f, "x10000000000.000000"}};
  for (const FloatCase& c : floats) {
    stringc s("x");
    s += c.value;
    EXPECT_EQ(S(s), c.text);
  }
  stringc big("");
  big += 3.4e38f;
  // 39 digits before the point, the point itself and six decimals make 46, so any fixed buffer for
  // the conversion must hold at least 47 with the terminator.
  EXPECT_EQ(big.size(), 46u);
}

TEST(CoreString, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool less;          // a < b
    bool equal;         // a == b
    bool equalNoCase;   // equals_ignore_case
  };
  // The first differing character decides, so "abd" sorts after the longer "abcz"; length matters
  // only when one text is a prefix of the other.
  const Case cases[] = {
      {"abc", "abcd", true, false, false},
      {"abcd", "abc", false, false, false},
      {"abd", "abcz", false, false, false},
      {"ab", "b", true, false, false},
      {"Textures/Rock.PNG", "textures/rock.png", true, false, true},
      {"same", "same", false, true, true},
      {"", "", false, true, true},
      {"", "a", true, false, false},
      {"a\xE9", "az", false, false, false},  // bytes compare unsigned
      {"[", "a", true, false, false},         // only A..Z fold
  };
  for (const Case& c : cases) {
    const stringc a(c.a), b(c.b);
    EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
    EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
    EXPECT_EQ(a == c.b, c.equal) << c.a << " == text " << c.b;
    EXPECT_EQ(a.equals_ignore_case(b), c.equalNoCase) << c.a << " ~ " << c.b;
  }
  EXPECT_FALSE(stringc("x") == static_cast<const char*>(nullptr));
  // '[' and '{' are 32 apart, just like 'A' and 'a', so folding case without a range check would
  // wrongly make them equal.
  EXPECT_FALSE(stringc("[").equals_ignore_case(stringc("{")));
  stringw wa(L"\xFFE9"), wb(L"z");
  EXPECT_FALSE(wa < wb);
}

TEST(CoreString, LowerAndSubstringCase) {
  stringc s("MiXeD-Case_123 \xC9");
  s.make_lower();
  EXPECT_EQ(S(s), "mixed-case_123 \xC9");
  const stringc name("Model.OBJ");
  // The text must match everything from the index to the end of the name: "ob" is too short and
  // "objx" too long. Index 9 equals the size and leaves an empty rest, which "" matches; an index
  // beyond that never matches.
  EXPECT_TRUE(name.equals_substring_ignore_case("obj", 6));
  EXPECT_FALSE(name.equals_substring_ignore_case("ob", 6));
  EXPECT_FALSE(name.equals_substring_ignore_case("objx", 6));
  EXPECT_TRUE(name.equals_substring_ignore_case("", 9));
  EXPECT_FALSE(name.equals_substring_ignore_case("", 10));
  EXPECT_FALSE(name.equals_substring_ignore_case("", 200));
}

TEST(CoreString, FindAndSearch) {
  struct Case {
    const char* hay;
    const char* needle;
    s32 pos;
  };
  // An empty or null needle is reported as not found. In "aab" the match begun at index 0 fails on
  // its second character, and the search must resume at index 1.
  const Case cases[] = {{"abcabc", "ca", 2}, {"abcabc", "abc", 0}, {"abc", "abcd", -1}, {"abc", "", -1},
                        {"abc", nullptr, -1}, {"abc", "c", 2},    {"abc", "x", -1},    {"", "a", -1},
                        {"aab", "ab", 1}};
  for (const Case& c : cases) EXPECT_EQ(stringc(c.hay).find(c.needle), c.pos) << c.hay << "/" << (c.needle ? c.needle : "null");
  const stringc p("dir/sub/file.tar.gz");
  EXPECT_EQ(p.findFirst('/'), 3);
  EXPECT_EQ(p.findLast('/'), 7);
  EXPECT_EQ(p.findLast('.'), 16);
  // The second argument is where the backward search begins, so the slash at 7 is passed over and
  // the one at 3 is found.
  EXPECT_EQ(p.findLast('/', 6), 3);
  EXPECT_EQ(p.findNext('/', 4), 7);
  EXPECT_EQ(p.findLast('#'), -1);
  // With an empty string, an unsigned size minus one would wrap, so this case needs its own
  // handling.
  EXPECT_EQ(stringc("").findLast('a'), -1);
}

TEST(CoreString, FileExtension) {
  struct Case {
    const char* name;
    s32 expected;
  };
  // The result is the 1-based position of the matching extension, or 0 for none. Only the part
  // after the last dot counts, so "archive.jpg.bmp" does not match "jpg".
  const Case cases[] = {
      {"image.JpG", 1},       {"image.jpeg", 2}, {"image.png", 3}, {"image", 0},
      {"archive.jpg.bmp", 0}, {"x.png.jpg", 1},  {"image.", 0},    {".JPEG", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(isFileExtension(stringc(c.name), "jpg", "jpeg", "png"), c.expected) << c.name;
  EXPECT_EQ(isFileExtension(stringw(L"a.PLY"), L"obj", L"ply", L""), 2);
  // An empty extension matches a name ending in a dot.
  EXPECT_EQ(isFileExtension(stringc("image."), "bmp", "", "png"), 2);
}

TEST(CoreString, EditingHelpers) {
  stringc s("  \tpadded text\r\n");
  s.trim();
  EXPECT_EQ(S(s), "padded text");
  stringc blank(" \t ");
  blank.trim();
  EXPECT_EQ(blank.size(), 0u);
  stringc r("a\\b\\c");
  r.replace('\\', '/');
  EXPECT_EQ(S(r), "a/b/c");
  stringc rr("one two one");
  // The replacement is shorter than the pattern, so the text behind each match has to move left:
  // 11 characters become 7.
  rr.replace(stringc("one"), stringc("1"));
  EXPECT_EQ(S(rr), "1 two 1");
  stringc rm("a-b-c-");
  rm.remove('-');
  EXPECT_EQ(S(rm), "abc");
  rm.erase(1);
  EXPECT_EQ(S(rm), "ac");
  rm.erase(10);
  EXPECT_EQ(S(rm), "ac");
  EXPECT_EQ(rm.lastChar(), 'c');
  std::vector<stringc> parts;
  // The empty piece between the two commas is dropped, which makes "c" the third part and not the
  // fourth.
  EXPECT_EQ(stringc("a,b,,c").split(parts, ","), 3u);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(S(parts[2]), "c");
}

TEST(CoreNumberParsing, Strtol10) {
  struct Case {
    const char* text;
    s32 value;
    int end;  // characters consumed
  };
  // Overflow clamps the magnitude to 2147483647 and stops at the digit that caused it, so 10 of
  // the eleven nines are consumed. The sign is applied after clamping, hence -2147483647 for the
  // lowest value. Leading blanks are not skipped.
  const Case cases[] = {
      {"99999999999", 2147483647, 10}, {"-12a", -12, 3},  {"+7", 7, 2},          {"2147483647", 2147483647, 10},
      {"-2147483648", -2147483647, 11}, {"0x1", 0, 1},    {" 5", 0, 0},          {"", 0, 0},
      {"-", 0, 1},                      {"123456", 123456, 6},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(strtol10(c.text, &end), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
  }
  // Starts as a non-null dummy so that the check below proves the call itself stored null.
  const char* end = reinterpret_cast<const char*>(1);
  EXPECT_EQ(strtol10(nullptr, &end), 0);
  EXPECT_EQ(end, nullptr);
}

TEST(CoreNumberParsing, FastAtof) {
  struct Case {
    const char* text;
    f32 value;
    int end;
  };
  // Unlike strtol10, a leading plus is rejected with nothing consumed. A trailing dot is consumed,
  // and 4294967296 is 2^32, which would wrap to 0 in a 32-bit integer part.
  const Case cases[] = {
      {"1.5e3", 1500.f, 5},    {"-.25", -0.25f, 4},    {"+1", 0.f, 0},       {"12.", 12.f, 3},   {"0.5", 0.5f, 3},
      {"3", 3.f, 1},           {"2E-2", 0.02f, 4},     {"-7.125xyz", -7.125f, 6}, {" 1", 0.f, 0}, {"", 0.f, 0},
      {"1.0000000000000000000001", 1.f, 24},  // more fraction digits than the table holds
      {"4294967296", 4294967296.f, 10},
  };
  for (const Case& c : cases) {
    // Preset to a value no row expects, so a zero result shows that the output was really written.
    f32 v = 99.f;
    const char* end = fast_atof_move(c.text, v);
    EXPECT_FLOAT_EQ(v, c.value) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
    EXPECT_FLOAT_EQ(fast_atof(c.text), c.value) << c.text;
  }
  f32 v = 5.f;
  EXPECT_EQ(fast_atof_move(nullptr, v), nullptr);
  EXPECT_EQ(v, 0.f);
  EXPECT_EQ(strtof10("123abc"), 123.f);
  // No sign is accepted here, so parsing ends before the first digit.
  EXPECT_EQ(strtof10("-1"), 0.f);
}

}  // namespace
