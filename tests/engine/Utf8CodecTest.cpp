/*
 * Tests the UTF-8 encoder and decoder, first against tables of byte sequences and then against
 * each other over the full code point range. Decoding and validity are separate questions:
 * decodeUtf8 reports whether a sequence is complete, and isWellFormedUtf8 then judges the result.
 * Overlong forms and surrogates therefore decode with status Ok and still fail the second check.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/velaUtf8.h"

using namespace vela;
using namespace vela::core;

namespace {

TEST(Utf8Codec, EncodeLengthsAndBytes) {
  struct Case {
    u32 cp;
    const char* bytes;
  };
  const Case cases[] = {
      {0x41, "\x41"},           {0x7F, "\x7F"},           {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},      {0x800, "\xE0\xA0\x80"},  {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    c8 out[4];
    // The encoder's output has no terminator, so the returned length is needed to build the
    // string.
    const u32 n = encodeUtf8(c.cp, out);
    EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.cp;
  }
  c8 nul[4] = {'x', 'x', 'x', 'x'};
  // Code point 0 is tested apart from the table, where its byte would read as the end of an empty
  // string.
  ASSERT_EQ(encodeUtf8(0, nul), 1u);
  EXPECT_EQ(nul[0], '\0');
}

TEST(Utf8Codec, DecodeStatusLengthAndForm) {
  struct Case {
    std::string bytes;
    u32 maxLength;
    Utf8Status status;
    u32 length;
    u32 cp;  // checked for complete sequences
    bool wellFormed;
  };
  const Case cases[] = {
      {"A", 4, Utf8Status::Ok, 1, 0x41, true},
      {std::string("\0", 1), 4, Utf8Status::Ok, 1, 0, true},
      {"\xC3\xA9", 4, Utf8Status::Ok, 2, 0xE9, true},
      {"\xE2\x82\xAC", 4, Utf8Status::Ok, 3, 0x20AC, true},
      {"\xF0\x9F\x98\x80", 4, Utf8Status::Ok, 4, 0x1F600, true},
      {"\x80", 4, Utf8Status::InvalidLead, 0, 0, false},
      {"\xFF", 6, Utf8Status::InvalidLead, 0, 0, false},
      {"\xF8\x88\x80\x80\x80", 4, Utf8Status::InvalidLead, 0, 0, false},
      {"\xF8\x88\x80\x80\x80", 6, Utf8Status::Ok, 5, 0x200000, false},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, Utf8Status::Ok, 6, 0x7FFFFFFF, false},
      {"\xE2\x82", 4, Utf8Status::Truncated, 2, 0, false},
      {"\xE2\x41\xAC", 4, Utf8Status::InvalidContinuation, 1, 0, false},
      {"\xF0\x9F\x98\x41", 4, Utf8Status::InvalidContinuation, 3, 0, false},
      // Complete but ill-formed: overlong, surrogate, past the last code point.
      {"\xC0\x80", 4, Utf8Status::Ok, 2, 0, false},
      {"\xE0\x80\xAF", 4, Utf8Status::Ok, 3, 0x2F, false},
      {"\xED\xA0\x80", 4, Utf8Status::Ok, 3, 0xD800, false},
      {"\xF4\x90\x80\x80", 4, Utf8Status::Ok, 4, 0x110000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    // The last argument caps the sequence length: the lead byte F8 is invalid at 4 but starts a
    // 5-byte form at 6. On success the payload bits are joined, so E2 82 AC gives 0x2000 + 0x80 +
    // 0x2C = 0x20AC. After a bad continuation byte the length counts the bytes before it.
    const Utf8Decoded d = decodeUtf8(reinterpret_cast<const u8*>(c.bytes.data()), c.bytes.size(), c.maxLength);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.length, c.length);
    if (c.status == Utf8Status::Ok) {
      EXPECT_EQ(d.codePoint, c.cp);
    }
    EXPECT_EQ(isWellFormedUtf8(d), c.wellFormed);
  }
}

TEST(Utf8Codec, RoundTripsEveryCodePoint) {
  for (u32 cp = 0; cp <= 0x10FFFF; ++cp) {
    c8 out[4];
    const u32 n = encodeUtf8(cp, out);
    const Utf8Decoded d = decodeUtf8(reinterpret_cast<const u8*>(out), n);
    ASSERT_EQ(d.status, Utf8Status::Ok) << cp;
    ASSERT_EQ(d.length, n) << cp;
    ASSERT_EQ(d.codePoint, cp) << cp;
    // Surrogates make the round trip like other values but are not well formed.
    ASSERT_EQ(isWellFormedUtf8(d), cp < 0xD800 || cp > 0xDFFF) << cp;
  }
}

}  // namespace
