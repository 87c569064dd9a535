/*
 * Builds the two images that square detection works on, handling sixteen pixels at a time with
 * SSE2 where it can and the rest one by one. markBoundaryPixels takes the kind of 0/1 image that
 * thresholdImage writes and treats any nonzero byte as bright. Neither function allocates: the
 * caller supplies a destination of the source's size, and rows are addressed through each image's
 * own stride.
 */
#include "Tracking/Markers/MarkerImages.h"

#include <emmintrin.h>

#include <cstring>

namespace trelvo {
namespace graphics {

void thresholdImage(const const_Image& src, Image& dst, unsigned char threshold, bool reverseRows)
{
    int step = 0;
    switch (src.getColorFormat()) {
    case common::ECF_GRAY8:
        step = 1;
        break;
    case common::ECF_RGB8:
    case common::ECF_BGR8:
        step = 3;
        break;
    default:
        return;
    }
    const int w = src.getWidth();
    const int h = src.getHeight();
    if (!src.getData() || !dst.getData() || dst.getWidth() != w || dst.getHeight() != h ||
        dst.getColorFormat() != common::ECF_GRAY8)
        return;
    for (int y = 0; y < h; ++y) {
        // With reverseRows and h = 480, output row 0 reads source row 479.
        const unsigned char* in = src.getData() + static_cast<std::ptrdiff_t>(reverseRows ? h - 1 - y : y) * src.getStride();
        unsigned char* out = dst.getData() + static_cast<std::ptrdiff_t>(y) * dst.getStride();
        if (step == 1) {
            int x = 0;
            // Unsigned v > t as max(v, t + 1) == v, sixteen at a time.
            if (threshold < 255) {
                // Threshold 120 gives a limit of 121: for a byte of 120 the maximum is 121 and
                // differs, for 121 it is equal. At 255 the limit would wrap to 0 and match each
                // byte, so that case is left to the scalar loop.
                const __m128i above = _mm_set1_epi8(static_cast<char>(threshold + 1));
                const __m128i one = _mm_set1_epi8(1);
                for (; x + 16 <= w; x += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
                    const __m128i set = _mm_cmpeq_epi8(_mm_max_epu8(v, above), v);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(set, one));
                }
            }
            for (; x < w; ++x)
                out[x] = threshold < in[x] ? 1 : 0;
        } else {
            for (int x = 0; x < w; ++x)
                out[x] = threshold < in[3 * x] ? 1 : 0;
        }
    }
    dst.setOriginIsUpperLeft(reverseRows ? !src.isOriginUpperLeft() : src.isOriginUpperLeft());
}

void markBoundaryPixels(const const_Image& binary, Image& dst)
{
    const int w = binary.getWidth();
    const int h = binary.getHeight();
    if (!binary.getData() || !dst.getData() || dst.getWidth() != w || dst.getHeight() != h)
        return;
    const int in = binary.getStride();
    for (int y = 0; y < h; ++y) {
        unsigned char* out = dst.getData() + static_cast<std::ptrdiff_t>(y) * dst.getStride();
        // The outer rows lack an upper or lower neighbour, so they are cleared without reading
        // one.
        if (y == 0 || y == h - 1) {
            std::memset(out, 0, static_cast<size_t>(w));
            continue;
        }
        const unsigned char* row = binary.getData() + static_cast<std::ptrdiff_t>(y) * in;
        out[0] = 0;
        int x = 1;
        // A clear pixel with a set 4-neighbour, sixteen at a time.
        const __m128i zero = _mm_setzero_si128();
        // The bound w - 1 keeps the load of the right neighbours inside the row. For w = 20 one
        // block covers x = 1 to 16 and the scalar loop does 17 and 18.
        for (; x + 16 <= w - 1; x += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - in));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + in));
            const __m128i around = _mm_or_si128(_mm_or_si128(l, r), _mm_or_si128(u, d));
            // andnot inverts its first operand, which leaves 0xFF (255) where some neighbour is
            // set and the centre is clear.
            const __m128i boundary = _mm_andnot_si128(_mm_cmpeq_epi8(around, zero), _mm_cmpeq_epi8(c, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), boundary);
        }
        for (; x < w - 1; ++x) {
            if (row[x]) {
                out[x] = 0;
                continue;
            }
            out[x] = (row[x - 1] | row[x + 1] | row[x - in] | row[x + in]) ? 255 : 0;
        }
        if (w > 1)
            out[w - 1] = 0;
    }
    dst.setOriginIsUpperLeft(binary.isOriginUpperLeft());
}

}  // namespace graphics
}  // namespace trelvo
