/*
 * Computes MD5 digests with OpenSSL and turns them into hex digits. The hex function builds on the
 * raw one, and both write to buffers of the caller.
 */
#include "Common/Text/MD5.h"

#include "Common/Text/StringUtils.h"

#include <openssl/evp.h>

namespace trelvo {
namespace common {

bool md5Digest(const void* data, std::size_t length, unsigned char digest[kMD5DigestBytes])
{
    // Looked up once: the provider search is most of the cost of a short text.
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    const EVP_MD* md5 = fetched ? fetched : EVP_md5();
    // The digest goes to a local buffer first, so a failure leaves the caller's bytes untouched.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data, length, out, &size, md5, nullptr) != 1 || size != kMD5DigestBytes)
        return false;
    for (std::size_t i = 0; i < kMD5DigestBytes; ++i)
        digest[i] = out[i];
    return true;
}

void md5HexDigits(const void* data, std::size_t length, char hex[2 * kMD5DigestBytes])
{
    unsigned char digest[kMD5DigestBytes];
    if (!md5Digest(data, length, digest)) {
        for (std::size_t i = 0; i < 2 * kMD5DigestBytes; ++i)
            hex[i] = '0';
        return;
    }
    // Byte i fills the digits 2 * i and 2 * i + 1.
    for (std::size_t i = 0; i < kMD5DigestBytes; ++i)
        byteToHex(digest[i], hex + 2 * i);
}

}  // namespace common
}  // namespace trelvo
