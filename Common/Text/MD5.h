#ifndef TRELVO_COMMON_TEXT_MD5_H
#define TRELVO_COMMON_TEXT_MD5_H

// The MD5 digest of a short text (request signatures, cache file names)
// without building strings for it.

#include <cstddef>

namespace trelvo {
namespace common {

const std::size_t kMD5DigestBytes = 16;

// False when the digest could not be computed (digest then unchanged).
bool md5Digest(const void* data, std::size_t length, unsigned char digest[kMD5DigestBytes]);

// The 32 lower-case hex digits of the digest into 'hex' (no terminating NUL);
// all '0' when it could not be computed.
void md5HexDigits(const void* data, std::size_t length, char hex[2 * kMD5DigestBytes]);

}  // namespace common
}  // namespace trelvo

#endif
