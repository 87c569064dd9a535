// The FAST row kernel in AVX2 (32 positions at a time), chosen at run time on
// processors that have it.
#if defined(__x86_64__)
#include <immintrin.h>

#include "Tracking/Features/FastRowAvx2.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "Tracking/Features/FastRowKernel.h"

namespace trelvo {
namespace tracking {

namespace {

// Supplies the register type and byte operations that fastkernel::rowCandidates is written
// against. gt compares bytes as signed, which is why the kernel flips the top bit of its operands
// first: 200 against 100 becomes 72 against -28. movemask puts lane i into bit i, so the kernel
// can add a bit's index to x to get the column.
struct Avx2 {
    using Reg = __m256i;
    static constexpr int kLanes = 32;
    static Reg set1(int v) { return _mm256_set1_epi8(static_cast<char>(static_cast<unsigned char>(v))); }
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Reg bxor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg band(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg bor(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg addsat(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg subsat(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_epi8(a, b); }
    static Reg gt(Reg a, Reg b) { return _mm256_cmpgt_epi8(a, b); }
    static Reg eq(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static Reg maxu(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
    static unsigned movemask(Reg a) { return static_cast<unsigned>(_mm256_movemask_epi8(a)); }
};

}  // namespace

// Tests blocks of 32 columns while a whole block fits and leaves x at the first untested column,
// so the caller must finish the rest. From x = 18 to x1 = 100 it tests 18 to 81 and leaves x at
// 82.
int fastRowCandidatesAvx2(const unsigned char* row, const unsigned char* maskRow, int& x, int x1, const long* off,
                          int threshold, int* xs)
{
    return fastkernel::rowCandidates<Avx2>(row, maskRow, x, x1, off, threshold, xs);
}

}  // namespace tracking
}  // namespace trelvo

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
