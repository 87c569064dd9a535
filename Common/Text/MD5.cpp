#include "Common/Text/MD5.h"

#include <cstdint>
#include <cstring>

namespace trelvo {
namespace common {

namespace {

// floor(|sin(i + 1)| * 2^32) for the 64 steps.
const std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline std::uint32_t rotateLeft(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The four rounds' mixing functions.
struct F {
    static std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return d ^ (b & (c ^ d)); }
};
struct G {
    static std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return c ^ (d & (b ^ c)); }
};
struct H {
    static std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
};
struct I {
    static std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return c ^ (b | ~d); }
};

template <class Mix>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t word,
                 std::uint32_t sine, unsigned shift)
{
    a = b + rotateLeft(a + Mix::mix(b, c, d) + word + sine, shift);
}

// Sixteen steps of one round: the word of step i is m[(first + stride * i) mod 16].
template <class Mix, unsigned S0, unsigned S1, unsigned S2, unsigned S3>
inline void round16(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* m,
                    const std::uint32_t* sine, unsigned first, unsigned stride)
{
#pragma GCC unroll 4
    for (unsigned i = 0; i < 16; i += 4) {
        step<Mix>(a, b, c, d, m[(first + stride * i) & 15], sine[i], S0);
        step<Mix>(d, a, b, c, m[(first + stride * (i + 1)) & 15], sine[i + 1], S1);
        step<Mix>(c, d, a, b, m[(first + stride * (i + 2)) & 15], sine[i + 2], S2);
        step<Mix>(b, c, d, a, m[(first + stride * (i + 3)) & 15], sine[i + 3], S3);
    }
}

// One 64-byte block into the state (words are little-endian).
void compress(std::uint32_t state[4], const unsigned char* block)
{
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    round16<F, 7, 12, 17, 22>(a, b, c, d, m, kSine, 0, 1);
    round16<G, 5, 9, 14, 20>(a, b, c, d, m, kSine + 16, 1, 5);
    round16<H, 4, 11, 16, 23>(a, b, c, d, m, kSine + 32, 5, 3);
    round16<I, 6, 10, 15, 21>(a, b, c, d, m, kSine + 48, 0, 7);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void md5Digest(const void* data, std::size_t length, unsigned char digest[kMD5DigestBytes])
{
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    for (; length - done >= 64; done += 64)
        compress(state, bytes + done);
    // The tail, a 1 bit, zeros up to 56 bytes of a block, the bit length.
    unsigned char tail[128] = {};
    const std::size_t rest = length - done;
    if (rest)
        std::memcpy(tail, bytes + done, rest);
    tail[rest] = 0x80;
    const std::size_t tailBytes = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
    for (int i = 0; i < 8; ++i)
        tail[tailBytes - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    compress(state, tail);
    if (tailBytes == 128)
        compress(state, tail + 64);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<unsigned char>(state[i] >> (8 * k));
}

void md5HexDigits(const void* data, std::size_t length, char hex[2 * kMD5DigestBytes])
{
    static const char digits[] = "0123456789abcdef";
    unsigned char digest[kMD5DigestBytes];
    md5Digest(data, length, digest);
    for (std::size_t i = 0; i < kMD5DigestBytes; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
}

}  // namespace common
}  // namespace trelvo
