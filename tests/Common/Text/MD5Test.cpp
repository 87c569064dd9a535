#include "Common/Text/MD5.h"
#include "Common/Text/StringUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace tc = trelvo::common;

namespace {

std::string hexOf(const std::string& text)
{
    char hex[2 * tc::kMD5DigestBytes];
    tc::md5HexDigits(text.data(), text.size(), hex);
    return std::string(hex, sizeof(hex));
}

std::string opensslHex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        char two[2];
        tc::byteToHex(digest[i], two);
        hex.append(two, 2);
    }
    return hex;
}

}  // namespace

TEST(MD5, ReferenceSuite)
{
    struct Case {
        const char* in;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hex, hexOf(c.in)) << c.in;
        EXPECT_EQ(c.hex, tc::md5Hex(c.in)) << c.in;
    }
}

// Every length across the padding boundaries (55, 56, 63, 64 bytes and
// several blocks), bytes of all values, as OpenSSL computes them.
TEST(MD5, EveryLengthAsOpenSSL)
{
    std::string text;
    for (int length = 0; length <= 300; ++length) {
        ASSERT_EQ(opensslHex(text), hexOf(text)) << length;
        text.push_back(static_cast<char>((length * 37 + 11) & 0xFF));
    }
}
