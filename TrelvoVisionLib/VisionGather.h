#ifndef TRELVO_VISIONLIB_VISIONGATHER_H
#define TRELVO_VISIONLIB_VISIONGATHER_H

// SSE2 helpers of the bilinear kernels: the 2 x 2 neighbourhoods of four
// pixels, read without a gather instruction.

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace trelvo {
namespace vision {

// Offsets y * stride + x of four pixels; every x, y and the stride must lie
// in 0 to 32767 (one 16-bit multiply-add per lane).
inline __m128i pixelOffsets4(__m128i x, __m128i y, int32_t stride)
{
    return _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)), _mm_set1_epi32(1 | (stride << 16)));
}

inline int loadPair(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// For the pixels at base + offset[k]: the bytes at +0, +1 in bits 0-15 and
// at +stride, +stride + 1 in bits 16-31 of lane k.
inline __m128i loadNeighbourhoods4(const uint8_t* base, std::ptrdiff_t stride, const int32_t* offset)
{
    __m128i v = _mm_cvtsi32_si128(loadPair(base + offset[0]));
    v = _mm_insert_epi16(v, loadPair(base + offset[0] + stride), 1);
    v = _mm_insert_epi16(v, loadPair(base + offset[1]), 2);
    v = _mm_insert_epi16(v, loadPair(base + offset[1] + stride), 3);
    v = _mm_insert_epi16(v, loadPair(base + offset[2]), 4);
    v = _mm_insert_epi16(v, loadPair(base + offset[2] + stride), 5);
    v = _mm_insert_epi16(v, loadPair(base + offset[3]), 6);
    return _mm_insert_epi16(v, loadPair(base + offset[3] + stride), 7);
}

}  // namespace vision
}  // namespace trelvo

#endif
