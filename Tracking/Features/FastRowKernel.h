#ifndef TRELVO_TRACKING_FEATURES_FASTROWKERNEL_H
#define TRELVO_TRACKING_FEATURES_FASTROWKERNEL_H

// The FAST-9 segment test on V::kLanes positions of a row at a time, for
// thresholds 0 to 255: the same rule as the scalar test, with c + t and c - t
// saturated (no byte exceeds 255 or falls below 0) and runs counted over 25
// circle steps (every cyclic arc of 9 lies within them). V wraps one vector
// width; this header includes nothing so that it can be compiled for several
// instruction sets.

namespace trelvo {
namespace tracking {
namespace fastkernel {

// Candidates among the blocks of row positions x .. x1 - 1 that fill a whole
// vector: their columns go to xs in order; x is left at the first position
// not tested. mask (or null) skips positions whose byte is 0.
template <class V>
inline int rowCandidates(const unsigned char* row, const unsigned char* maskRow, int& x, int x1,
                         const long* off, int threshold, int* xs)
{
    using R = typename V::Reg;
    const R sign = V::set1(0x80);
    const R tv = V::set1(threshold);
    const R eight = V::set1(8);
    const R zero = V::zero();
    int n = 0;
    for (; x + V::kLanes <= x1; x += V::kLanes) {
        const unsigned char* p = row + x;
        const R c = V::load(p);
        const R hi = V::bxor(V::addsat(c, tv), sign);
        const R lo = V::bxor(V::subsat(c, tv), sign);
        R circle[16];
        circle[0] = V::bxor(V::load(p + off[0]), sign);
        circle[4] = V::bxor(V::load(p + off[4]), sign);
        circle[8] = V::bxor(V::load(p + off[8]), sign);
        circle[12] = V::bxor(V::load(p + off[12]), sign);
        // Any arc of 9 holds position 0 or 8, and position 4 or 12.
        const R maybeBright = V::band(V::bor(V::gt(circle[0], hi), V::gt(circle[8], hi)),
                                      V::bor(V::gt(circle[4], hi), V::gt(circle[12], hi)));
        const R maybeDark = V::band(V::bor(V::gt(lo, circle[0]), V::gt(lo, circle[8])),
                                    V::bor(V::gt(lo, circle[4]), V::gt(lo, circle[12])));
        unsigned brightBits = V::movemask(maybeBright);
        unsigned darkBits = V::movemask(maybeDark);
        if (maskRow && (brightBits | darkBits)) {
            const unsigned keep = ~V::movemask(V::eq(V::load(maskRow + x), zero));
            brightBits &= keep;
            darkBits &= keep;
        }
        if (!(brightBits | darkBits))
            continue;
#pragma GCC unroll 16
        for (int k = 1; k < 16; ++k)
            if (k & 3)
                circle[k] = V::bxor(V::load(p + off[k]), sign);
        unsigned bits = 0;
        if (brightBits) {
            R run = zero, best = zero;
#pragma GCC unroll 25
            for (int k = 0; k < 25; ++k) {
                const R m = V::gt(circle[k & 15], hi);
                run = V::band(V::sub(run, m), m);
                best = V::maxu(best, run);
            }
            bits |= brightBits & V::movemask(V::gt(best, eight));
        }
        if (darkBits) {
            R run = zero, best = zero;
#pragma GCC unroll 25
            for (int k = 0; k < 25; ++k) {
                const R m = V::gt(lo, circle[k & 15]);
                run = V::band(V::sub(run, m), m);
                best = V::maxu(best, run);
            }
            bits |= darkBits & V::movemask(V::gt(best, eight));
        }
        while (bits) {
            xs[n++] = x + __builtin_ctz(bits);
            bits &= bits - 1;
        }
    }
    return n;
}

}  // namespace fastkernel
}  // namespace tracking
}  // namespace trelvo

#endif
