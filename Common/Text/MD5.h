#ifndef TRELVO_COMMON_TEXT_MD5_H
#define TRELVO_COMMON_TEXT_MD5_H

// The MD5 digest (RFC 1321) computed in place: request signatures and cache
// file names hash short texts, where a library call costs more than the
// digest itself.

#include <cstddef>

namespace trelvo {
namespace common {

const std::size_t kMD5DigestBytes = 16;

void md5Digest(const void* data, std::size_t length, unsigned char digest[kMD5DigestBytes]);

// The 32 lower-case hex digits of the digest into 'hex' (no terminating NUL).
void md5HexDigits(const void* data, std::size_t length, char hex[2 * kMD5DigestBytes]);

}  // namespace common
}  // namespace trelvo

#endif
