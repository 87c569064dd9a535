#ifndef TRELVO_VISIONLIB_VISIONDESCRIPTORDISTANCE_H
#define TRELVO_VISIONLIB_VISIONDESCRIPTORDISTANCE_H

// Distance primitives over 16-byte chunks of descriptors, shared by the
// matching loops of the vision library and of the tracking code. Inputs are
// 16-byte aligned and zero-padded to whole chunks. SSE2 where available;
// the scalar forms compute exactly the same sums.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trelvo {
namespace vision {
namespace dist {

#if defined(__SSE2__)

// Sum of absolute byte differences of one chunk.
inline int32_t sadChunk(const uint8_t* a, const uint8_t* b)
{
    const __m128i s = _mm_sad_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a)),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(b)));
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

// Squared byte differences of one chunk as four 32-bit partial sums.
inline __m128i ssdChunkVector(const uint8_t* a, const uint8_t* b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    return _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
}

inline int32_t horizontalSum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

inline int32_t ssdChunk(const uint8_t* a, const uint8_t* b) { return horizontalSum(ssdChunkVector(a, b)); }

// Set bits of a XOR b over one chunk, as two 64-bit lane sums.
inline __m128i hammingChunkVector(const uint8_t* a, const uint8_t* b)
{
    __m128i x = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(a)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(b)));
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0f);
    x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi16(x, 1), m1));
    x = _mm_add_epi8(_mm_and_si128(x, m2), _mm_and_si128(_mm_srli_epi16(x, 2), m2));
    x = _mm_and_si128(_mm_add_epi8(x, _mm_srli_epi16(x, 4)), m4);
    return _mm_sad_epu8(x, _mm_setzero_si128());
}

// Hamming distance of two 64-byte descriptors.
inline int32_t hamming64(const uint8_t* a, const uint8_t* b)
{
    // Byte counts stay below 256 when the four chunks are added before the
    // horizontal add, so do the sums per chunk and add the lanes once.
    const __m128i s = _mm_add_epi64(_mm_add_epi64(hammingChunkVector(a, b), hammingChunkVector(a + 16, b + 16)),
                                    _mm_add_epi64(hammingChunkVector(a + 32, b + 32),
                                                  hammingChunkVector(a + 48, b + 48)));
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

#else

inline int32_t sadChunk(const uint8_t* a, const uint8_t* b)
{
    int32_t s = 0;
    for (int i = 0; i < 16; ++i) s += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return s;
}

inline int32_t ssdChunk(const uint8_t* a, const uint8_t* b)
{
    int32_t s = 0;
    for (int i = 0; i < 16; ++i) {
        const int32_t d = int32_t(a[i]) - int32_t(b[i]);
        s += d * d;
    }
    return s;
}

inline int32_t hamming64(const uint8_t* a, const uint8_t* b)
{
    int32_t s = 0;
    for (int i = 0; i < 64; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        s += __builtin_popcountll(x ^ y);
    }
    return s;
}

#endif

}  // namespace dist
}  // namespace vision
}  // namespace trelvo

#endif
