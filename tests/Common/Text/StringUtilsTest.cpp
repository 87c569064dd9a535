#include "Common/Text/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tc = trelvo::common;

TEST(StringUtilsTrim, WhiteSpaceAndCustomSets)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"   ", ""},         {"\tx\v", "x"},   {" \r\n a b \n", "a b"},
        {"", ""},            {"abc", "abc"},   {"\fx", "\fx"},  // form feed is not in the set
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        tc::trim(s);
        EXPECT_EQ(s, c.out) << "[" << c.in << "]";
    }

    std::string s = "--==x-=y==--";
    tc::trimCharacters(s, "-=");
    EXPECT_EQ(s, "x-=y");
    s = "----";
    tc::trimCharacters(s, "-");
    EXPECT_EQ(s, "");
}

TEST(StringUtilsSplit, PiecesAndEmptyPieces)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        std::string delimiters;
        bool keepEmpty;
        V expected;
    };
    const Case cases[] = {
        {"a,,b", ",", false, V{"a", "b"}},
        {"a,,b", ",", true, V{"a", "", "b"}},
        {"a,b,", ",", false, V{"a", "b", ""}},
        {"a,b,", ",", true, V{"a", "b", ""}},
        {"", ",", false, V{""}},
        {",a", ",", false, V{"a"}},
        {",a", ",", true, V{"", "a"}},
        {"a;b c", "; ", false, V{"a", "b", "c"}},
        {"abc", ",", false, V{"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.keepEmpty ? " keep" : " drop"));
        V out;
        tc::split(c.text, c.delimiters, &out, c.keepEmpty);
        EXPECT_EQ(out, c.expected);
    }

    V out{"kept"};
    tc::split("x,y", ",", &out);
    EXPECT_EQ(out, (V{"kept", "x", "y"}));
    tc::split("x,y", ",", nullptr, true);  // no crash
}

TEST(StringUtilsCompare, PrefixSuffixContains)
{
    EXPECT_FALSE(tc::startsWith("Hello", "he"));
    EXPECT_TRUE(tc::startsWith("Hello", "he", true));
    EXPECT_TRUE(tc::startsWith("Hello", "Hel"));
    EXPECT_FALSE(tc::startsWith("He", "Hello", true));
    EXPECT_TRUE(tc::startsWith("x", ""));

    EXPECT_TRUE(tc::endsWith("", ""));
    EXPECT_TRUE(tc::endsWith("file.xml", ".xml"));
    EXPECT_FALSE(tc::endsWith("file.XML", ".xml"));
    EXPECT_FALSE(tc::endsWith("ml", ".xml"));
    EXPECT_FALSE(tc::endsWith("", "x"));

    EXPECT_TRUE(tc::contains("abcdef", "cde"));
    EXPECT_FALSE(tc::contains("abcdef", "ce"));
}

TEST(StringUtilsCompare, NoCase)
{
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "ABD", -1}, {"ab", "ABC", -1}, {"ABC", "abc", 0}, {"abd", "ABC", 1},
        {"", "", 0},        {"", "a", -1},     {"b", "", 1},
        // Bytes of 0x80 and above count as negative and sort before ASCII.
        {"\xe4", "a", -1},  {"a", "\xff", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(tc::compareNoCase(c.a, c.b), c.expected);
        EXPECT_EQ(tc::equalsNoCase(c.a, c.b), c.expected == 0);
    }
    EXPECT_EQ(tc::toLower("MiXeD 123 \xC4"), "mixed 123 \xC4");
}

TEST(StringUtilsEdit, ReplaceAll)
{
    struct Case {
        std::string text, search, replacement, expected;
    };
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "", "x", "abc"},
        {"a.b.c", ".", "", "abc"},
        {"one two one", "one", "1", "1 two 1"},
        {"xyz", "q", "r", "xyz"},
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        tc::replaceAll(s, c.search, c.replacement);
        EXPECT_EQ(s, c.expected) << c.text;
    }
}

TEST(StringUtilsEdit, ExtensionAndQuery)
{
    EXPECT_EQ(tc::getExtension("a/b.tar.gz"), "gz");
    EXPECT_EQ(tc::getExtension("noext"), "noext");
    EXPECT_EQ(tc::getExtension("dot."), "");
    EXPECT_EQ(tc::getQueryString("http://x/y?a=1?b=2"), "a=1?b=2");
    EXPECT_EQ(tc::getQueryString("http://x/y"), "");
    EXPECT_EQ(tc::stripQueryString("http://x/y?a=1"), "http://x/y");
    EXPECT_EQ(tc::stripQueryString("http://x/y"), "http://x/y");
}

TEST(StringUtilsJSON, EscapesControlQuoteBackslash)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"\t", "\"\\u0009\""},
        {"\n", "\"\\u000A\""},
        {"\"", "\"\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {std::string("\x1f\x7f", 2), "\"\\u001F\x7f\""},
        {"\xc3\xa4", "\"\xc3\xa4\""},  // high bytes are not control characters
        {std::string("\0", 1), "\"\\u0000\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        std::string s = "prefix:";
        tc::toJSONString(c.in, s);
        EXPECT_EQ(s, "prefix:" + c.out);
        std::ostringstream os;
        tc::toJSONString(c.in, os);
        EXPECT_EQ(os.str(), c.out);
    }
}

TEST(StringUtilsURL, EncodeDecode)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case encodes[] = {
        {"a b~", "a+b%7E"},
        {"A-z.0_9", "A-z.0_9"},
        {"*/?", "%2A%2F%3F"},
        {std::string("\0\xff", 2), "%00%FF"},
        {"", ""},
    };
    for (const Case& c : encodes)
        EXPECT_EQ(tc::urlEncode(c.in), c.out) << c.in;
    EXPECT_EQ(tc::urlEncode("a b", 1), "a");

    const Case decodes[] = {
        {"a%2fb+c", "a/b c"},
        {"%zz", "%zz"},
        {"100%", "100%"},
        {"%41%4a%4A", "AJJ"},
        {"%4", "%4"},
        {"a+", "a "},
        {"+", " "},
        {"%%41", "%A"},
        {"%00x", std::string("\0x", 2)},
        {"", ""},
    };
    for (const Case& c : decodes)
        EXPECT_EQ(tc::urlDecode(c.in), c.out) << c.in;

    // In place, and the return counts the bytes without the NUL.
    char buffer[] = "x%20y";
    EXPECT_EQ(tc::percentDecode(buffer, buffer, 5), 3u);
    EXPECT_STREQ(buffer, "x y");

    char out[3 * 3 + 1];
    EXPECT_EQ(tc::percentEncode(out, "~ a", 3), 5u);
    EXPECT_STREQ(out, "%7E+a");

    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    EXPECT_EQ(tc::urlDecode(tc::urlEncode(all)), all);
}

TEST(StringUtilsBase64, LinesAndRoundTrip)
{
    std::string bytes(48, '\0');
    for (int i = 0; i < 48; ++i)
        bytes[i] = static_cast<char>(i * 5 + 200);

    std::string multi;
    tc::base64Encode(bytes.data(), bytes.size(), multi, false);
    ASSERT_EQ(multi.size(), 65u);
    EXPECT_EQ(multi.back(), '\n');
    EXPECT_EQ(multi.find('\n'), 64u);

    std::string single;
    tc::base64Encode(bytes.data(), bytes.size(), single, true);
    EXPECT_EQ(single, multi.substr(0, 64));

    std::string decoded;
    EXPECT_TRUE(tc::base64Decode(multi, decoded));
    EXPECT_EQ(decoded, bytes);

    // 100 bytes: two lines, the last one ended as well.
    std::string longer(100, 'x');
    std::string text;
    tc::base64Encode(longer, text);
    EXPECT_EQ(text.size(), 136u + 3u);
    EXPECT_EQ(text[64], '\n');
    EXPECT_EQ(text.back(), '\n');
    decoded = "keep:";
    EXPECT_TRUE(tc::base64Decode(text, decoded));
    EXPECT_EQ(decoded, "keep:" + longer);

    std::string out = "stale";
    tc::base64Encode("", out);
    EXPECT_EQ(out, "");
}

TEST(StringUtilsBase64, KnownValuesAndBadInput)
{
    struct Case {
        std::string plain;
        std::string encoded;
    };
    const Case known[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : known) {
        std::string enc;
        tc::base64Encode(c.plain.data(), c.plain.size(), enc, true);
        EXPECT_EQ(enc, c.encoded);
        std::string dec;
        EXPECT_TRUE(tc::base64Decode(c.encoded, dec));
        EXPECT_EQ(dec, c.plain);
    }

    const std::string bad[] = {"Zm\r9v", "Zm9", "Z!9v", "Zm9v====", "Zg==Zm9v", "Zm9v!", "Z==="};
    for (const std::string& b : bad) {
        std::string dec = "unchanged";
        EXPECT_FALSE(tc::base64Decode(b, dec)) << b;
        EXPECT_EQ(dec, "unchanged") << b;
    }
}

TEST(StringUtilsDigest, Md5AndHex)
{
    struct Case {
        std::string in;
        std::string hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tc::md5Hex(c.in), c.hex);

    char two[2];
    tc::byteToHex(0xA5, two);
    EXPECT_EQ(std::string(two, 2), "a5");
    tc::byteToHex(0x0F, two);
    EXPECT_EQ(std::string(two, 2), "0f");
}

TEST(StringUtilsWide, ToUTF8)
{
    struct Case {
        std::wstring in;
        std::string out;
    };
    const Case cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\u00e4", "\xc3\xa4"},
        {L"\u20ac", "\xe2\x82\xac"},
        {std::wstring(1, static_cast<wchar_t>(0xD83D)), "\xed\xa0\xbd"},  // lone surrogate kept as 3 bytes
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xf0\x9f\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tc::wideToUTF8(c.in), c.out);

    EXPECT_EQ(tc::wideToANSI(L""), "");
    EXPECT_EQ(tc::wideToANSI(L"plain"), "plain");
}

TEST(StringUtilsNumbers, ParseAndFormat)
{
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"12abc", true, 12}, {"abc", false, 0},   {"  -7", true, -7}, {"", false, 0},
        {"+3", true, 3},     {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        int v = 12345;
        EXPECT_EQ(tc::stringToInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }

    EXPECT_EQ(tc::stringToUnsigned(""), 0u);
    EXPECT_EQ(tc::stringToUnsigned(" 42x"), 42u);
    EXPECT_EQ(tc::stringToUnsigned("x"), 0u);

    EXPECT_EQ(tc::toString(1234567u, 2, false), "1234567");
    EXPECT_EQ(tc::toString(5u, 3, true), "5");
    EXPECT_EQ(tc::toString(0.5, 3, true), "0.500");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float one = 1.0f;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(tc::isNaN(&nan));
    EXPECT_FALSE(tc::isNaN(&one));
    EXPECT_FALSE(tc::isNaN(&inf));
    EXPECT_FALSE(tc::isNaN(nullptr));
}
