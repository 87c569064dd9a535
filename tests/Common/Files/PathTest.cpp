/*
 * Checks trelvo::Path from its factories through conversions, joining, splitting, comparison and
 * absolute paths. Most tests walk a table of inputs and expected results, turning paths into
 * std::string with the small helpers at the top. Invalid text is reported on stderr but generally
 * kept, so many tests check both the result and the exact log, using the fixture to fix the log
 * level. The expectations are those of a platform where the slash is the only separator and wide
 * characters hold whole code points.
 */
#include <trelvo/Path.h>

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using trelvo::Path;

namespace {

// Copies the characters, so the result stays valid when the argument was a temporary Path.
std::string text(const Path& p)
{
    return p.asUTF8();
}

std::string str(const trelvo::stlcompat::String& s)
{
    return std::string(s);
}

// Copies into a std::vector so that the result can be compared directly with the expected tables.
std::vector<unsigned int> ucs4(const Path& p)
{
    trelvo::stlcompat::Vector<unsigned int> v;
    v.push_back(999);  // must be cleared
    p.toUCS4(v);
    return std::vector<unsigned int>(v);
}

// The index is a zero-based byte offset. In "A\xC3(" the lead byte at 1 needs a continuation byte,
// so the fault is the bracket at 2.
std::string invalidUTF8Log(int index, const std::string& input)
{
    return "ERROR: Invalid UTF-8 string given to trelvo::Path, continuing anyway\n"
           "ERROR: Invalid UTF-8 string is (invalid at index " +
           std::to_string(index) + "): " + input + "\n";
}

class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests compare stderr exactly, so they must not depend on the level an earlier
        // test left behind.
        m_level = trelvo::getLogLevel();
        trelvo::setGlobalLogLevel(1);
    }
    void TearDown() override { trelvo::setGlobalLogLevel(m_level); }
    int m_level = 1;
};

TEST_F(PathTest, EmptyForms)
{
    // The pointer given to fromUCS4 is null although the count is 3, so the count alone must not
    // lead to a read. The narrow null needs its cast because fromFSEncoding also takes wide text;
    // the wide null is tested in WideFormsAreCodePoints, where its error message is captured.
    const Path forms[] = {Path(), Path::fromUTF8(nullptr), Path::fromUTF8(""), Path::fromFSEncoding(static_cast<const char*>(nullptr)),
                          Path::fromFSEncoding(""), Path::fromFSEncoding(L""), Path::fromUCS4(nullptr, 3),
                          Path::fromJNIModifiedUTF8("")};
    for (const Path& p : forms) {
        EXPECT_TRUE(p.empty());
        EXPECT_STREQ("", p.asUTF8());
        EXPECT_STREQ("", p.asStringForLogging());
        EXPECT_TRUE(p.equals(Path(), false));
        EXPECT_FALSE(p.isAbsolutePath());
        EXPECT_EQ("\"\"", str(p.asJSON()));
        EXPECT_EQ("b''.decode('utf-8')", str(p.asPythonStringRepresentation()));
        EXPECT_EQ("", str(p.asJNIModifiedUTF8()));
        EXPECT_EQ(0UL, p.asFSEncodingW().length());
        EXPECT_TRUE(ucs4(p).empty());
        // An empty path stays empty and does not turn into the working directory.
        EXPECT_TRUE(p.getAbsolutePath().empty());
        // Neither is less than the other, so ordered containers treat all these forms as the same
        // key.
        EXPECT_FALSE(Path() < p);
        EXPECT_FALSE(p < Path());
    }
}

TEST_F(PathTest, UTF8CheckKeepsTextAndReportsFirstInvalidByte)
{
    struct Case {
        const char* input;
        // Offset of the first byte that cannot continue or start a sequence. In
        // "\xC3\xA9\xE2(\x82" bytes 0 and 1 form a character, the byte at 2 starts a new one, and
        // the bracket at 3 breaks it.
        int invalidAt;  // -1: valid
    };
    const Case cases[] = {
        {"plain/ascii.txt", -1},
        {"\xC3\xA9", -1},                      // two bytes
        {"\xE2\x82\xAC", -1},                  // three bytes
        {"\xF0\x9F\x98\x80", -1},              // four bytes
        {"\xF8\x88\x80\x80\x80", -1},          // five-byte form accepted
        {"\xFC\x84\x80\x80\x80\x80", -1},      // six-byte form accepted
        {"\xC0\xAF", -1},                      // overlong forms are not rejected
        {"\xED\xA0\x80", -1},                  // nor surrogates
        {"A\xC3(", 2},                         // continuation byte missing
        {"\x80x", 0},                          // stray continuation byte
        {"ab\xFE", 2},                         // 0xFE is no lead byte
        {"\xFF", 0},
        {"x\xE2\x82", 3},                      // the terminating NUL is no continuation
        {"\xC3\xA9\xE2(\x82", 3},              // stops at the first fault only
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const Path p = Path::fromUTF8(c.input);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // The check only reports: faulty bytes stay in the path unchanged.
        EXPECT_EQ(c.input, text(p)) << c.input;
        EXPECT_EQ(c.invalidAt < 0 ? std::string() : invalidUTF8Log(c.invalidAt, c.input), log) << c.input;
    }
}

// Payload bits are joined six at a time: E2 82 AC gives (0x2 << 12) + (0x02 << 6) + 0x2C = 0x20AC.
// The six-byte row shows that values above 0x10FFFF are passed through when decoding, whereas
// fromUCS4 replaces them.
TEST_F(PathTest, ToUCS4Decodes)
{
    struct Case {
        const char* input;
        std::vector<unsigned int> expected;
    };
    const Case cases[] = {
        {"Az", {0x41, 0x7A}},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
        {"\xF0\x9F\x98\x80!", {0x1F600, 0x21}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xFC\x84\x80\x80\x80\x80", {0x4000000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ucs4(Path::fromUTF8(c.input))) << c.input;
}

TEST_F(PathTest, ToUCS4StopsAtInvalidByte)
{
    ::testing::internal::CaptureStderr();
    // Creating the path already logs the fault, so that output is captured and dropped. The second
    // capture then holds only what toUCS4 writes.
    const Path p = Path::fromUTF8("A\xC3(");
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // What was decoded before the fault is kept; nothing after it is added.
    EXPECT_EQ(std::vector<unsigned int>{0x41}, ucs4(p));
    EXPECT_EQ(invalidUTF8Log(2, "A\xC3("), ::testing::internal::GetCapturedStderr());
}

// The rows sit on the borders where the encoded length changes: 0x7F/0x80, 0x7FF/0x800 and
// 0xFFFF/0x10000. A zero ends the text even if the count goes further, while a value that is too
// large is replaced and encoding continues.
TEST_F(PathTest, FromUCS4Encodes)
{
    struct Case {
        std::vector<unsigned int> input;
        // A literal such as "\xBD" "B" is written in two pieces because B is a hex digit and would
        // otherwise be read as part of the escape.
        std::string expected;
        bool logs;
    };
    const Case cases[] = {
        {{0x41, 0x7F}, "A\x7F", false},
        {{0x80, 0x7FF}, "\xC2\x80\xDF\xBF", false},
        {{0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF", false},
        {{0xD800}, "\xED\xA0\x80", false},  // surrogates encoded as they are
        {{0x10000, 0x10FFFF}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", false},
        {{0x41, 0x110000, 0x42}, "A\xEF\xBF\xBD" "B", true},
        {{0x41, 0, 0x42}, "A", false},
        {{0}, "", false},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // The arrays have no terminating zero, so the count is what bounds the read.
        const Path p = Path::fromUCS4(c.input.data(), static_cast<unsigned int>(c.input.size()));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.expected, text(p));
        EXPECT_EQ(c.logs ? "ERROR: Path::fromUCS4: Encoding code points larger than 0x10ffff (four bytes in UTF-8) "
                           "not implemented. Replacing with U+FFFD.\n"
                         : "",
                  log);
    }
    const unsigned int two[] = {0x61, 0x62};
    EXPECT_EQ("a", text(Path::fromUCS4(two, 1)));  // only 'count' code points are read
}

// Modified UTF-8 writes characters above U+FFFF as two three-byte surrogates and NUL as C0 80. ED
// A0 BD is 0xD83D and ED B8 80 is 0xDE00, so the pair gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, which is stored as four ordinary UTF-8 bytes.
TEST_F(PathTest, FromJNIModifiedUTF8)
{
    struct Case {
        const char* input;
        std::string expected;
        int invalidAt;  // -1: no JNI message
    };
    const Case cases[] = {
        {"\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80", -1},      // surrogate pair joined
        {"x\xED\xAF\xBF\xED\xBF\xBFy", "x\xF4\x8F\xBF\xBFy", -1},  // U+10FFFF
        {"ab\xC0\x80" "cd", "ab", -1},                            // encoded NUL ends the text
        {"\xED\x9E\x88\xED\x9E\x88", "\xED\x9E\x88\xED\x9E\x88", -1},  // not a high/low pair
        {"\xED\xB8\x80\xED\xA0\xBD", "\xED\xB8\x80\xED\xA0\xBD", -1},  // low before high
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", -1},
        {"a\x80z", "a\x80z", 1},                 // a continuation byte cannot start
        {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", 1},  // four-byte forms are not JNI
        {"\xC3(\xE2(\x82z", "\xC3(\xE2(\x82z", 3},  // the last fault is reported
        {"ok\xE2\x82", "ok\xE2\x82", 4},         // sequence cut by the end
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const Path p = Path::fromJNIModifiedUTF8(c.input);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.expected, text(p)) << c.input;
        const std::string jni = c.invalidAt < 0 ? std::string()
                                                : "ERROR: Invalid modified JNI UTF-8 string given to trelvo::Path, continuing anyway\n"
                                                  "ERROR: Invalid modified JNI UTF-8 string is (invalid at index " +
                                                      std::to_string(c.invalidAt) + "): " + c.input + "\n";
        // Only the start of the log is compared, so other messages may follow the JNI one when the
        // input is faulty.
        EXPECT_EQ(jni, log.substr(0, jni.size())) << c.input;
        // For input without a JNI fault the expected prefix is empty and the check above passes
        // for whatever was logged, so silence is checked separately.
        if (c.invalidAt < 0) {
            EXPECT_EQ("", log) << c.input;
        }
    }
    EXPECT_TRUE(Path::fromJNIModifiedUTF8(nullptr).empty());
}

// The reverse split: 0x10FFFF - 0x10000 = 0xFFFFF, whose upper and lower ten bits are both 0x3FF.
// That gives 0xDBFF and 0xDFFF, written as ED AF BF and ED BF BF.
TEST_F(PathTest, AsJNIModifiedUTF8)
{
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},
        {"\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},
        {"\xF0\x90\x80\x80", "\xED\xA0\x80\xED\xB0\x80"},  // U+10000
        {"a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC"},
        {"a\xF0\x9F\x98", "a\xF0\x9F\x98"},  // incomplete at the end: unchanged
    };
    // The row with the incomplete sequence logs errors; capturing keeps them out of the test
    // output, and their text is not compared here.
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const Path p = Path::fromUTF8(c.input);
        EXPECT_EQ(c.expected, str(p.asJNIModifiedUTF8())) << c.input;
        // Converting there and back must restore the input, including the incomplete sequence.
        EXPECT_EQ(c.input, text(Path::fromJNIModifiedUTF8(str(p.asJNIModifiedUTF8()).c_str())));
        ::testing::internal::GetCapturedStderr();
    }
}

TEST_F(PathTest, JsonAndPythonForms)
{
    struct Case {
        const char* input;
        const char* json;
        const char* python;
    };
    const Case cases[] = {
        {"a/b.txt", "\"a/b.txt\"", "b'a/b.txt'.decode('utf-8')"},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"", "b'\\x08\\x09\\x0a\\x0c\\x0d'.decode('utf-8')"},
        {"q\"b\\s'", "\"q\\\"b\\\\s'\"", "b'q\"b\\\\s\\''.decode('utf-8')"},
        {"\x01\x1F\x7F", "\"\\u0001\\u001F\x7F\"", "b'\\x01\\x1f\\x7f'.decode('utf-8')"},
        {"\xC3\xA9", "\"\xC3\xA9\"", "b'\\xc3\\xa9'.decode('utf-8')"},
        {" ~", "\" ~\"", "b' ~'.decode('utf-8')"},
    };
    for (const Case& c : cases) {
        const Path p = Path::fromUTF8(c.input);
        EXPECT_EQ(c.json, str(p.asJSON())) << c.input;
        EXPECT_EQ(c.python, str(p.asPythonStringRepresentation())) << c.input;
    }
}

// Exactly one separator is put between two non-empty parts, whether neither, one or both bring
// their own. With "dir/" and "//x" one slash of the component goes and "/x" is left, giving
// "dir//x". An empty component adds nothing, not even a slash.
TEST_F(PathTest, Join)
{
    struct Case {
        const char* base;
        const char* component;
        const char* expected;
    };
    const Case cases[] = {
        {"dir", "x", "dir/x"},
        {"dir/", "/x", "dir/x"},
        {"dir/", "//x", "dir//x"},  // only one separator is dropped
        {"dir", "/x", "dir/x"},
        {"dir/", "x", "dir/x"},
        {"dir", "", "dir"},
        {"dir", nullptr, "dir"},
        {"", "x", "x"},
        {"", "", ""},
        {"a", "/abs", "a/abs"},  // absolute components are still appended
        {"a\\b", "c", "a\\b/c"},  // a backslash is an ordinary character
    };
    for (const Case& c : cases) {
        const Path base = Path::fromUTF8(c.base);
        EXPECT_EQ(c.expected, text(base.joinUTF8(c.component))) << c.base << " + " << (c.component ? c.component : "null");
        // Both ways of joining must agree; a null component reaches join() as an empty path.
        EXPECT_EQ(c.expected, text(base.join(Path::fromUTF8(c.component))));
    }
    EXPECT_EQ("r/a/1", text(Path::fromUTF8("r").joinUTF8Format("%s/%d", "a", 1)));
    EXPECT_EQ("a/1", text(Path::fromUTF8Format("%s/%d", "a", 1)));
    EXPECT_EQ("f.tar.gz", text(Path::fromUTF8("f").withSuffixUTF8Format(".%s.%s", "tar", "gz")));
}

// 1023 is the longest result kept whole and without a message, and 1024 is the first to be cut.
// The limit applies to the formatted part alone, not to the finished path.
TEST_F(PathTest, FormattedVariantsLimitTo1023Characters)
{
    const std::string overlong = "ERROR: Overlong format string expression\n";
    for (size_t length : {size_t(1023), size_t(1024), size_t(3000)}) {
        const std::string arg(length, 'x');
        const size_t kept = std::min<size_t>(length, 1023);
        const std::string log = length > 1023 ? overlong : "";

        ::testing::internal::CaptureStderr();
        const Path a = Path::fromUTF8Format("%s", arg.c_str());
        EXPECT_EQ(log, ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(kept, std::string(a.asUTF8()).size());

        ::testing::internal::CaptureStderr();
        const Path b = Path::fromUTF8("d").joinUTF8Format("%s", arg.c_str());
        EXPECT_EQ(log, ::testing::internal::GetCapturedStderr());
        // The two extra characters are "d" and the separator, so an argument of 3000 gives 1023 +
        // 2 = 1025.
        EXPECT_EQ(kept + 2, std::string(b.asUTF8()).size());

        ::testing::internal::CaptureStderr();
        const Path c = Path::fromUTF8("d").withSuffixUTF8Format("%s", arg.c_str());
        EXPECT_EQ(log, ::testing::internal::GetCapturedStderr());
        // A suffix is attached without a separator, so only "d" is added.
        EXPECT_EQ(kept + 1, std::string(c.asUTF8()).size());
    }
}

// Only the last component counts: the dot in "a.b/c" belongs to a directory, so there is no
// extension. Callers should know two results for names without a dot: "name" is returned as its
// own extension and base, while "d.x/file" gives empty text for both.
TEST_F(PathTest, ExtensionNameAndBase)
{
    struct Case {
        const char* input;
        const char* extension;
        const char* withoutExtension;
        const char* fileName;
    };
    const Case cases[] = {
        {"a/b.tar.gz", "gz", "a/b.tar", "b.tar.gz"},
        {"a.b/c", "", "", "c"},
        {"name", "name", "name", "name"},
        {"name.", "", "name", "name."},
        {"x.png", "png", "x", "x.png"},
        {"dir/x.png", "png", "dir/x", "x.png"},
        {"d.x/file", "", "", "file"},
        {"dir/", "", "", ""},
        {".hidden", "hidden", "", ".hidden"},
        {"/", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const Path p = Path::fromUTF8(c.input);
        EXPECT_EQ(c.extension, text(p.getFileExtension())) << c.input;
        EXPECT_EQ(c.withoutExtension, text(p.withoutDotAndExtension())) << c.input;
        EXPECT_EQ(c.fileName, text(p.getFileNameWithoutDirectory())) << c.input;
    }
}

// One slash at the end is skipped, then the path is cut after the slash before it. "a/b/" gives
// "a/", and "a//" also gives "a/" because its first slash is the one found. "/" has nothing in
// front of the skipped slash, so the call returns false.
TEST_F(PathTest, GetBasePath)
{
    struct Case {
        const char* input;
        bool found;
        const char* base;
    };
    const Case cases[] = {
        {"a/b/c.txt", true, "a/b/"},
        {"a/b/", true, "a/"},
        {"a//", true, "a/"},
        {"/x", true, "/"},
        {"/", false, ""},
        {"c.txt", false, ""},
        {"x", false, ""},
        {"", false, ""},
        {"//server", true, "//"},  // no network-name floor here
    };
    for (const Case& c : cases) {
        // Starts with other content to show that the output is overwritten on failure too, where
        // it becomes empty.
        Path out = Path::fromUTF8("stale");
        EXPECT_EQ(c.found, Path::fromUTF8(c.input).getBasePath(out)) << c.input;
        EXPECT_EQ(c.base, text(out)) << c.input;
    }
}

TEST_F(PathTest, EqualsAndAbsolute)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        // Result when one separator at the end is ignored. The root "/" still differs from an
        // empty path.
        bool equalIgnoringTrailing;
    };
    const Case cases[] = {
        {"/a/", "/a", false, true},
        {"/a", "/a", true, true},
        {"/a//", "/a", false, false},  // only one separator is ignored
        {"/A", "/a", false, false},
        {"a\\", "a", false, false},  // a backslash is no separator
        {"", "/", false, false},
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        const Path a = Path::fromUTF8(c.a), b = Path::fromUTF8(c.b);
        EXPECT_EQ(c.equal, a.equals(b, false)) << c.a << " vs " << c.b;
        // The comparison must not depend on which side carries the extra separator.
        EXPECT_EQ(c.equal, b.equals(a, false));
        EXPECT_EQ(c.equalIgnoringTrailing, a.equals(b, true)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.equalIgnoringTrailing, trelvo::PathEquals(a, true)(b));
    }

    struct Abs {
        const char* input;
        bool absolute;
    };
    // Only a leading slash makes a path absolute; drive letters and leading backslashes do not.
    const Abs abs[] = {{"/", true}, {"/x", true}, {"//srv/x", true}, {"x/y", false},
                       {"C:/x", false}, {"ab\\c", false}, {"\\\\srv\\x", false}, {"", false}};
    for (const Abs& c : abs)
        EXPECT_EQ(c.absolute, Path::fromUTF8(c.input).isAbsolutePath()) << c.input;
}

TEST_F(PathTest, SuffixAndSeparatorDerivations)
{
    const Path p = Path::fromUTF8("t.xml");
    EXPECT_EQ("t.zip", text(p.replaceSuffixUTF8(".xml", ".zip")));
    // The suffix is matched with regard to case, and a path that does not match comes back
    // unchanged.
    EXPECT_EQ("t.XML", text(Path::fromUTF8("t.XML").replaceSuffixUTF8(".xml", ".zip")));
    EXPECT_EQ("t", text(p.replaceSuffixUTF8(".xml", nullptr)));
    // A null suffix matches like an empty one, so the replacement is simply appended.
    EXPECT_EQ("t.xml.bak", text(p.replaceSuffixUTF8(nullptr, ".bak")));
    // The suffix is longer than the path, so the lengths must be compared before looking back from
    // the end.
    EXPECT_EQ("t.xml", text(p.replaceSuffixUTF8("longer than t.xml", "x")));
    // An empty path stays empty here even though the empty suffix matches, unlike withSuffixUTF8,
    // which returns the suffix.
    EXPECT_TRUE(Path().replaceSuffixUTF8("", "x").empty());

    EXPECT_EQ("t.xml.gz", text(p.withSuffixUTF8(".gz")));
    EXPECT_EQ("t.xml", text(p.withSuffixUTF8(nullptr)));
    EXPECT_EQ(".gz", text(Path().withSuffixUTF8(".gz")));
    EXPECT_EQ("t.xml.gz", text(p.withSuffix(Path::fromUTF8(".gz"))));
    EXPECT_EQ("t.xml", text(p.withSuffix(Path())));
    EXPECT_EQ(".gz", text(Path().withSuffix(Path::fromUTF8(".gz"))));

    ::testing::internal::CaptureStderr();
    // The suffix is checked on its own before it is appended: index 1 counts from the start of the
    // suffix, and the message shows only the suffix.
    EXPECT_EQ("t.xml\xC3", text(p.withSuffixUTF8("\xC3")));
    EXPECT_EQ(invalidUTF8Log(1, "\xC3"), ::testing::internal::GetCapturedStderr());

    // A separator is added only where none is present, and at most one is removed, so "/a//"
    // becomes "/a/". An empty path gets no separator, as that would turn it into the root.
    struct Case {
        const char* input;
        const char* withSep;
        const char* withoutSep;
    };
    const Case cases[] = {
        {"/a", "/a/", "/a"},
        {"/a/", "/a/", "/a"},
        {"/a//", "/a//", "/a/"},
        {"a\\", "a\\/", "a\\"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const Path q = Path::fromUTF8(c.input);
        EXPECT_EQ(c.withSep, text(q.withSeparatorAtEnd())) << c.input;
        EXPECT_EQ(c.withoutSep, text(q.withoutSeparatorAtEnd())) << c.input;
        // Neither conversion changes the text, including the row with a backslash.
        EXPECT_EQ(c.input, text(q.withPlatformSeparators()));
        EXPECT_EQ(c.input, text(q.withSlashesAsSeparators()));
    }
}

// Bytes must be compared as unsigned: 0xC3 then sorts after "b" (0x62), while as a signed char it
// would be negative and come before the letters. "B" (0x42) precedes "a" (0x61) for the same
// bytewise reason.
TEST_F(PathTest, OrderIsBytewiseUnsigned)
{
    const std::set<Path> paths = {Path::fromUTF8("b"), Path::fromUTF8("\xC3\xA9"), Path(), Path::fromUTF8("a"),
                                  Path::fromUTF8("ab"), Path::fromUTF8("B")};
    std::vector<std::string> order;
    for (const Path& p : paths)
        order.push_back(p.asUTF8());
    EXPECT_EQ((std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}), order);
    EXPECT_EQ(1u, paths.count(Path::fromUTF8("")));  // null and empty text are one key
}

// Relies on a wchar_t of 32 bits, as on Linux, where U+1F600 fills one element and needs no
// surrogate pair. Unlike toUCS4, the wide conversion carries on after an undecodable byte.
TEST_F(PathTest, WideFormsAreCodePoints)
{
    const Path p = Path::fromUTF8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    const trelvo::stlcompat::StringW w = p.asFSEncodingW();
    EXPECT_EQ(std::wstring(L"a\u00E9\u20AC\U0001F600"), std::wstring(w.c_str()));
    EXPECT_TRUE(Path::fromFSEncoding(w.c_str()).equals(p, false));
    EXPECT_EQ(p.asUTF8(), str(p.asFSEncoding()));
    EXPECT_EQ(std::wstring(L"/models/a b~.obj"), std::wstring(Path::fromUTF8("/models/a b~.obj").asFSEncodingW().c_str()));

    ::testing::internal::CaptureStderr();
    // This call and the next both log, and the captured text must hold their messages in that
    // order.
    EXPECT_TRUE(Path::fromFSEncoding(static_cast<const wchar_t*>(nullptr)).empty());
    const Path broken = Path::fromUTF8("x\xFFy");
    EXPECT_EQ("ERROR: trelvo::Path::fromFSEncoding(const wchar_t*) argument was NULL\n" + invalidUTF8Log(1, "x\xFFy"),
              ::testing::internal::GetCapturedStderr());
    // Undecodable bytes become U+FFFD instead of cutting the text short.
    EXPECT_EQ(std::wstring(L"x\uFFFDy"), std::wstring(broken.asFSEncodingW().c_str()));

    ::testing::internal::CaptureStderr();
    // The zero at the end is needed because the function gets no length and must find the end
    // itself.
    const wchar_t tooLarge[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ("a\xEF\xBF\xBD", text(Path::fromFSEncoding(tooLarge)));
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find("Replacing with U+FFFD."));
}

TEST_F(PathTest, AbsolutePath)
{
    // With a null buffer getcwd allocates the result, which has to be released with free; the text
    // is copied first.
    char* cwdText = ::getcwd(nullptr, 0);
    ASSERT_NE(nullptr, cwdText);
    const std::string cwd(cwdText);
    std::free(cwdText);
    // For "/a/b" the last slash is at 2, giving "/a". For "/a" it is at 0, and the minimum of 1
    // keeps the root slash instead of leaving an empty string.
    const std::string parent = cwd.substr(0, std::max<size_t>(1, cwd.rfind('/')));

    struct Case {
        std::string input;
        std::string expected;
    };
    // Dots are resolved and repeated slashes merged, but a slash at the end is kept, so "/a//b/"
    // gives "/a/b/". Going up from the root stays at the root.
    const Case cases[] = {
        {"/a/./b/../c", "/a/c"},
        {"/a//b/", "/a/b/"},
        {"/a/b/.", "/a/b"},
        {"/a/b/..", "/a"},
        {"/../..", "/"},
        {"/", "/"},
        {"x", cwd + "/x"},
        {"./x/", cwd + "/x/"},
        {".", cwd},
        {"..", parent},
    };
    for (const Case& c : cases) {
        const Path p = Path::fromUTF8(c.input.c_str());
        EXPECT_EQ(c.expected, text(p.getAbsolutePath())) << c.input;
    }

    // A name of 1101 characters is returned unchanged with an error in the log; it is neither cut
    // nor emptied.
    const std::string longName = "/" + std::string(1100, 'x');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(longName, text(Path::fromUTF8(longName.c_str()).getAbsolutePath()));
    EXPECT_EQ("ERROR: Overlong path " + longName + "\n", ::testing::internal::GetCapturedStderr());
}

TEST_F(PathTest, CopiesAreIndependent)
{
    Path a = Path::fromUTF8("first");
    Path b = a;
    Path c;
    c = a;
    // Assigning to the source afterwards must not show through in b or c, whichever way they were
    // copied.
    a = Path::fromUTF8("second");
    EXPECT_EQ("first", text(b));
    EXPECT_EQ("first", text(c));
    c = c;  // self-assignment
    EXPECT_EQ("first", text(c));
    c = Path();
    EXPECT_TRUE(c.empty());
    c = b;
    EXPECT_EQ("first", text(c));
    // Only the new object is checked; what c holds after the move is left open.
    Path moved(std::move(c));
    EXPECT_EQ("first", text(moved));

    std::vector<Path> list = {Path::fromUTF8("/a/"), Path::fromUTF8("/b")};
    // PathEquals serves as a predicate for standard algorithms. "/a/" matches "/a" only when the
    // separator at the end is ignored; otherwise the search runs to the end of the list.
    EXPECT_EQ(list.begin(), std::find_if(list.begin(), list.end(), trelvo::PathEquals(Path::fromUTF8("/a"), true)));
    EXPECT_EQ(list.end(), std::find_if(list.begin(), list.end(), trelvo::PathEquals(Path::fromUTF8("/a"), false)));
}

}  // namespace
