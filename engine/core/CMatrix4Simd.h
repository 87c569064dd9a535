#ifndef VELA_CORE_CMATRIX4SIMD_H
#define VELA_CORE_CMATRIX4SIMD_H

// Vector kernels for CMatrix4's product and inverse. Every output element is
// computed with exactly the operations, in exactly the order, of the plain
// scalar formulas: the vectors only run independent elements side by side.
// Sign flips are folded into operands ((-a) * b == -(a * b) and x - y ==
// x + (-y) hold bit for bit), never into a reordered sum.

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define VELA_MATRIX_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__)
#define VELA_MATRIX_AVX_DISPATCH 1
#include <immintrin.h>
#endif
#endif

namespace vela {
namespace core {
namespace matrixsimd {

#if defined(VELA_MATRIX_SSE2)

// One column of a * b: a0*b[0] + a1*b[1] + a2*b[2] + a3*b[3], left to right.
inline __m128 productColumn(__m128 a0, __m128 a1, __m128 a2, __m128 a3, const float* bc) {
  const __m128 b = _mm_loadu_ps(bc);
  __m128 r = _mm_mul_ps(a0, _mm_shuffle_ps(b, b, 0x00));
  r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_shuffle_ps(b, b, 0x55)));
  r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_shuffle_ps(b, b, 0xAA)));
  return _mm_add_ps(r, _mm_mul_ps(a3, _mm_shuffle_ps(b, b, 0xFF)));
}

// out = a * b (column-major, 16 floats each); out may be a or b.
inline void multiply(float* out, const float* a, const float* b) {
  const __m128 a0 = _mm_loadu_ps(a);
  const __m128 a1 = _mm_loadu_ps(a + 4);
  const __m128 a2 = _mm_loadu_ps(a + 8);
  const __m128 a3 = _mm_loadu_ps(a + 12);
  const __m128 r0 = productColumn(a0, a1, a2, a3, b);
  const __m128 r1 = productColumn(a0, a1, a2, a3, b + 4);
  const __m128 r2 = productColumn(a0, a1, a2, a3, b + 8);
  const __m128 r3 = productColumn(a0, a1, a2, a3, b + 12);
  _mm_storeu_ps(out, r0);
  _mm_storeu_ps(out + 4, r1);
  _mm_storeu_ps(out + 8, r2);
  _mm_storeu_ps(out + 12, r3);
}

// [x0, x1] -> [x1, x0]
inline __m128d swapPd(__m128d v) { return _mm_shuffle_pd(v, v, 1); }

// Both lanes hold p[0] + p[1] (addition commutes exactly).
inline __m128d pairSum(__m128d p) { return _mm_add_pd(p, swapPd(p)); }

// Inverse through 2x2 minors in double precision; false (out untouched) when
// |det| <= threshold or det is not a number the comparison accepts.
inline bool inverseSse2(float* out, const float* m, double threshold) {
  const __m128 f0 = _mm_loadu_ps(m);
  const __m128 f1 = _mm_loadu_ps(m + 4);
  const __m128 f2 = _mm_loadu_ps(m + 8);
  const __m128 f3 = _mm_loadu_ps(m + 12);
  // Uj = [a0j, a1j], Lj = [a2j, a3j]
  const __m128d U0 = _mm_cvtps_pd(f0), L0 = _mm_cvtps_pd(_mm_movehl_ps(f0, f0));
  const __m128d U1 = _mm_cvtps_pd(f1), L1 = _mm_cvtps_pd(_mm_movehl_ps(f1, f1));
  const __m128d U2 = _mm_cvtps_pd(f2), L2 = _mm_cvtps_pd(_mm_movehl_ps(f2, f2));
  const __m128d U3 = _mm_cvtps_pd(f3), L3 = _mm_cvtps_pd(_mm_movehl_ps(f3, f3));
  const __m128d neg1 = _mm_set_pd(-0.0, 0.0);
  // Vj = [a1j, -a0j], Wj = [a3j, -a2j]
  const __m128d V0 = _mm_xor_pd(swapPd(U0), neg1), W0 = _mm_xor_pd(swapPd(L0), neg1);
  const __m128d V1 = _mm_xor_pd(swapPd(U1), neg1), W1 = _mm_xor_pd(swapPd(L1), neg1);
  const __m128d V2 = _mm_xor_pd(swapPd(U2), neg1), W2 = _mm_xor_pd(swapPd(L2), neg1);
  const __m128d V3 = _mm_xor_pd(swapPd(U3), neg1), W3 = _mm_xor_pd(swapPd(L3), neg1);
  // Minors of rows 0-1 (S) and rows 2-3 (C), broadcast, for the column
  // pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3).
  const __m128d S0 = pairSum(_mm_mul_pd(U0, V1)), C0 = pairSum(_mm_mul_pd(L0, W1));
  const __m128d S1 = pairSum(_mm_mul_pd(U0, V2)), C1 = pairSum(_mm_mul_pd(L0, W2));
  const __m128d S2 = pairSum(_mm_mul_pd(U0, V3)), C2 = pairSum(_mm_mul_pd(L0, W3));
  const __m128d S3 = pairSum(_mm_mul_pd(U1, V2)), C3 = pairSum(_mm_mul_pd(L1, W2));
  const __m128d S4 = pairSum(_mm_mul_pd(U1, V3)), C4 = pairSum(_mm_mul_pd(L1, W3));
  const __m128d S5 = pairSum(_mm_mul_pd(U2, V3)), C5 = pairSum(_mm_mul_pd(L2, W3));
  __m128d d = _mm_mul_pd(S0, C5);
  d = _mm_sub_pd(d, _mm_mul_pd(S1, C4));
  d = _mm_add_pd(d, _mm_mul_pd(S2, C3));
  d = _mm_add_pd(d, _mm_mul_pd(S3, C2));
  d = _mm_sub_pd(d, _mm_mul_pd(S4, C1));
  d = _mm_add_pd(d, _mm_mul_pd(S5, C0));
  const double det = _mm_cvtsd_f64(d);
  if (__builtin_fabs(det) <= threshold) return false;
  const __m128d inv = _mm_div_pd(_mm_set1_pd(1.0), d);
  // Element pairs (r0,r4) (r1,r5) (r2,r6) (r3,r7), then rows 2-3 likewise.
  __m128d p04 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(V1, C5), _mm_mul_pd(V2, C4)), _mm_mul_pd(V3, C3));
  __m128d p15 = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(V2, C2), _mm_mul_pd(V0, C5)), _mm_mul_pd(V3, C1));
  __m128d p26 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(V0, C4), _mm_mul_pd(V1, C2)), _mm_mul_pd(V3, C0));
  __m128d p37 = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(V1, C1), _mm_mul_pd(V0, C3)), _mm_mul_pd(V2, C0));
  __m128d p8c = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(W1, S5), _mm_mul_pd(W2, S4)), _mm_mul_pd(W3, S3));
  __m128d p9d = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(W2, S2), _mm_mul_pd(W0, S5)), _mm_mul_pd(W3, S1));
  __m128d pae = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(W0, S4), _mm_mul_pd(W1, S2)), _mm_mul_pd(W3, S0));
  __m128d pbf = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(W1, S1), _mm_mul_pd(W0, S3)), _mm_mul_pd(W2, S0));
  p04 = _mm_mul_pd(p04, inv);
  p15 = _mm_mul_pd(p15, inv);
  p26 = _mm_mul_pd(p26, inv);
  p37 = _mm_mul_pd(p37, inv);
  p8c = _mm_mul_pd(p8c, inv);
  p9d = _mm_mul_pd(p9d, inv);
  pae = _mm_mul_pd(pae, inv);
  pbf = _mm_mul_pd(pbf, inv);
  const __m128 o0 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_unpacklo_pd(p04, p15)), _mm_cvtpd_ps(_mm_unpacklo_pd(p26, p37)));
  const __m128 o1 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_unpackhi_pd(p04, p15)), _mm_cvtpd_ps(_mm_unpackhi_pd(p26, p37)));
  const __m128 o2 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_unpacklo_pd(p8c, p9d)), _mm_cvtpd_ps(_mm_unpacklo_pd(pae, pbf)));
  const __m128 o3 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_unpackhi_pd(p8c, p9d)), _mm_cvtpd_ps(_mm_unpackhi_pd(pae, pbf)));
  _mm_storeu_ps(out, o0);
  _mm_storeu_ps(out + 4, o1);
  _mm_storeu_ps(out + 8, o2);
  _mm_storeu_ps(out + 12, o3);
  return true;
}

#if defined(VELA_MATRIX_AVX_DISPATCH)
#define VELA_MATRIX_AVX_TARGET __attribute__((target("avx")))

// [sk, sk, ck, ck] from a = column i, x = [a1j, -a0j, a3j, -a2j] of column j.
VELA_MATRIX_AVX_TARGET inline __m256d minorAvx(__m256d a, __m256d x) {
  const __m256d t = _mm256_mul_pd(a, x);
  return _mm256_add_pd(t, _mm256_permute_pd(t, 5));
}
VELA_MATRIX_AVX_TARGET inline __m128d lowHalf(__m256d v) { return _mm256_castpd256_pd128(v); }
VELA_MATRIX_AVX_TARGET inline __m128d highHalf(__m256d v) { return _mm256_extractf128_pd(v, 1); }

// The same inverse with four doubles per register. Lanes run the element
// quadruples (r8,r12,r0,r4) (r9,r13,r1,r5) (r10,r14,r2,r6) (r11,r15,r3,r7).
VELA_MATRIX_AVX_TARGET inline bool inverseAvx(float* out, const float* m, double threshold) {
  // Aj = [a0j, a1j, a2j, a3j]
  const __m256d A0 = _mm256_cvtps_pd(_mm_loadu_ps(m));
  const __m256d A1 = _mm256_cvtps_pd(_mm_loadu_ps(m + 4));
  const __m256d A2 = _mm256_cvtps_pd(_mm_loadu_ps(m + 8));
  const __m256d A3 = _mm256_cvtps_pd(_mm_loadu_ps(m + 12));
  const __m256d neg13 = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
  // Xj = [a1j, -a0j, a3j, -a2j]
  const __m256d X0 = _mm256_xor_pd(_mm256_permute_pd(A0, 5), neg13);
  const __m256d X1 = _mm256_xor_pd(_mm256_permute_pd(A1, 5), neg13);
  const __m256d X2 = _mm256_xor_pd(_mm256_permute_pd(A2, 5), neg13);
  const __m256d X3 = _mm256_xor_pd(_mm256_permute_pd(A3, 5), neg13);
  // Mk = [sk, sk, ck, ck]: minors of rows 0-1 and of rows 2-3.
  const __m256d M0 = minorAvx(A0, X1);
  const __m256d M1 = minorAvx(A0, X2);
  const __m256d M2 = minorAvx(A0, X3);
  const __m256d M3 = minorAvx(A1, X2);
  const __m256d M4 = minorAvx(A1, X3);
  const __m256d M5 = minorAvx(A2, X3);
  // Qab = [sa*cb, sa*cb, ca*sb, ca*sb]: the six determinant terms.
  const __m256d Q05 = _mm256_mul_pd(M0, _mm256_permute2f128_pd(M5, M5, 1));
  const __m256d Q14 = _mm256_mul_pd(M1, _mm256_permute2f128_pd(M4, M4, 1));
  const __m256d Q23 = _mm256_mul_pd(M2, _mm256_permute2f128_pd(M3, M3, 1));
  // s0c5 - s1c4 + s2c3 + s3c2 - s4c1 + s5c0, left to right.
  __m128d d = _mm_sub_pd(lowHalf(Q05), lowHalf(Q14));
  d = _mm_add_pd(d, lowHalf(Q23));
  d = _mm_add_pd(d, highHalf(Q23));
  d = _mm_sub_pd(d, highHalf(Q14));
  d = _mm_add_pd(d, highHalf(Q05));
  // Yj = [a3j, -a2j, a1j, -a0j]
  const __m256d Y0 = _mm256_permute2f128_pd(X0, X0, 1);
  const __m256d Y1 = _mm256_permute2f128_pd(X1, X1, 1);
  const __m256d Y2 = _mm256_permute2f128_pd(X2, X2, 1);
  const __m256d Y3 = _mm256_permute2f128_pd(X3, X3, 1);
  const __m256d Ra =  // r8 r12 r0 r4
      _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(Y1, M5), _mm256_mul_pd(Y2, M4)), _mm256_mul_pd(Y3, M3));
  const __m256d Rb =  // r9 r13 r1 r5
      _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(Y2, M2), _mm256_mul_pd(Y0, M5)), _mm256_mul_pd(Y3, M1));
  const __m256d Rc =  // r10 r14 r2 r6
      _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(Y0, M4), _mm256_mul_pd(Y1, M2)), _mm256_mul_pd(Y3, M0));
  const __m256d Rd =  // r11 r15 r3 r7
      _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(Y1, M1), _mm256_mul_pd(Y0, M3)), _mm256_mul_pd(Y2, M0));
  // Into column order while the division runs.
  const __m256d ab0 = _mm256_unpacklo_pd(Ra, Rb);  // r8 r9 r0 r1
  const __m256d ab1 = _mm256_unpackhi_pd(Ra, Rb);  // r12 r13 r4 r5
  const __m256d cd0 = _mm256_unpacklo_pd(Rc, Rd);  // r10 r11 r2 r3
  const __m256d cd1 = _mm256_unpackhi_pd(Rc, Rd);  // r14 r15 r6 r7
  const __m256d col0 = _mm256_permute2f128_pd(ab0, cd0, 0x31);
  const __m256d col1 = _mm256_permute2f128_pd(ab1, cd1, 0x31);
  const __m256d col2 = _mm256_permute2f128_pd(ab0, cd0, 0x20);
  const __m256d col3 = _mm256_permute2f128_pd(ab1, cd1, 0x20);
  const double det = _mm_cvtsd_f64(d);
  if (__builtin_fabs(det) <= threshold) return false;
  const __m128d inv2 = _mm_div_pd(_mm_set1_pd(1.0), d);
  const __m256d inv = _mm256_insertf128_pd(_mm256_castpd128_pd256(inv2), inv2, 1);
  _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_mul_pd(col0, inv)));
  _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(_mm256_mul_pd(col1, inv)));
  _mm_storeu_ps(out + 8, _mm256_cvtpd_ps(_mm256_mul_pd(col2, inv)));
  _mm_storeu_ps(out + 12, _mm256_cvtpd_ps(_mm256_mul_pd(col3, inv)));
  return true;
}

#define VELA_MATRIX_AVX512_TARGET __attribute__((target("avx512f")))

// GCC's AVX-512 intrinsics start some results from a deliberately
// undefined register, which -Wextra reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// 128-bit blocks of a (for dst blocks 0, 1) and b (for 2, 3).
#define VELA_BLOCKS(a, b, b0, b1, b2, b3) _mm512_shuffle_f64x2(a, b, (b0) | ((b1) << 2) | ((b2) << 4) | ((b3) << 6))

// Two minors [sk, sk, ck, ck | sl, sl, cl, cl] from columns [i|i'] and [Xj|Xj'].
VELA_MATRIX_AVX512_TARGET inline __m512d minorsAvx512(__m512d a, __m512d x) {
  const __m512d t = _mm512_mul_pd(a, x);
  return _mm512_add_pd(t, _mm512_permute_pd(t, 0x55));
}

// 128-bit block k (0..3) of v.
VELA_MATRIX_AVX512_TARGET inline __m128d blockAvx512(__m512d v, int k) {
  const __m256d h = k < 2 ? _mm512_castpd512_pd256(v) : _mm512_extractf64x4_pd(v, 1);
  return (k & 1) ? _mm256_extractf128_pd(h, 1) : _mm256_castpd256_pd128(h);
}

// The same inverse with eight doubles per register: each 256-bit half runs
// one of the AVX kernel's element quadruples. Column pairs are taken from
// memory where a register shuffle would cost more.
VELA_MATRIX_AVX512_TARGET inline bool inverseAvx512(float* out, const float* m, double threshold) {
  const __m512d Z01 = _mm512_cvtps_pd(_mm256_loadu_ps(m));      // [A0|A1]
  const __m512d Z23 = _mm512_cvtps_pd(_mm256_loadu_ps(m + 8));  // [A2|A3]
  const __m512i neg = _mm512_castpd_si512(_mm512_set_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0));
  // [X2|X3] with Xj = [a1j, -a0j, a3j, -a2j]
  const __m512d X23 = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_permute_pd(Z23, 0x55)), neg));
  // The six minor pairs the element sums take, straight from column pairs.
  const __m512d A12 = _mm512_cvtps_pd(_mm256_loadu_ps(m + 4));                                       // [A1|A2]
  const __m512d A00 = _mm512_cvtps_pd(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(m)));  // [A0|A0]
  const __m512d X12 =
      _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_permute_pd(A12, 0x55)), neg));
  const __m512d X33 = VELA_BLOCKS(X23, X23, 2, 3, 2, 3);
  const __m512d N45 = minorsAvx512(A12, X33);  // [M4|M5]
  const __m512d N24 = minorsAvx512(Z01, X33);  // [M2|M4]
  const __m512d N03 = minorsAvx512(Z01, X12);  // [M0|M3]
  const __m512d N12 = minorsAvx512(A00, X23);  // [M1|M2]
  const __m512d N35 = minorsAvx512(A12, X23);  // [M3|M5]
  const __m512d N01 = minorsAvx512(A00, X12);  // [M0|M1]
  // [Q05|Q14] and [.|Q23]: the six determinant terms.
  const __m512d Q = _mm512_mul_pd(N01, VELA_BLOCKS(N45, N45, 3, 2, 1, 0));
  const __m512d Q2 = _mm512_mul_pd(N12, _mm512_permutex_pd(N03, 0x4E));
  __m128d d = _mm_sub_pd(blockAvx512(Q, 0), blockAvx512(Q, 2));
  d = _mm_add_pd(d, blockAvx512(Q2, 2));
  d = _mm_add_pd(d, blockAvx512(Q2, 3));
  d = _mm_sub_pd(d, blockAvx512(Q, 3));
  d = _mm_add_pd(d, blockAvx512(Q, 1));
  // [Y0|Y1], [Y2|Y3] with Yj = [a3j, -a2j, a1j, -a0j]
  const __m512d Y01 =
      _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_permutex_pd(Z01, 0x1B)), neg));
  const __m512d Y23 = _mm512_permutex_pd(X23, 0x4E);
  const __m512d Y12 =
      _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_permutex_pd(A12, 0x1B)), neg));
  // Element quadruples [Rc|Ra] and [Rd|Rb].
  const __m512d Rca = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(Y01, N45), _mm512_mul_pd(Y12, N24)),
                                    _mm512_mul_pd(VELA_BLOCKS(Y23, Y23, 2, 3, 2, 3), N03));
  const __m512d Rdb = _mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(Y12, N12), _mm512_mul_pd(_mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_permutex_pd(A00, 0x1B)), neg)), N35)),
                                    _mm512_mul_pd(Y23, N01));
  // Rca lanes: r10 r14 r2 r6 r8 r12 r0 r4; Rdb lanes (+8): r11 r15 r3 r7 r9 r13 r1 r5.
  const __m512d C01 = _mm512_permutex2var_pd(Rca, _mm512_set_epi64(11, 3, 15, 7, 10, 2, 14, 6), Rdb);
  const __m512d C23 = _mm512_permutex2var_pd(Rca, _mm512_set_epi64(9, 1, 13, 5, 8, 0, 12, 4), Rdb);
  const double det = _mm_cvtsd_f64(d);
  if (__builtin_fabs(det) <= threshold) return false;
  const __m512d inv = _mm512_broadcastsd_pd(_mm_div_pd(_mm_set1_pd(1.0), d));
  _mm256_storeu_ps(out, _mm512_cvtpd_ps(_mm512_mul_pd(C01, inv)));
  _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(_mm512_mul_pd(C23, inv)));
  return true;
}
#undef VELA_BLOCKS
#pragma GCC diagnostic pop

// 2: AVX-512F, 1: AVX, 0: neither (what the processor and the OS run).
inline int cpuVectorLevel() {
  static const int level = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 2;
    return __builtin_cpu_supports("avx") ? 1 : 0;
  }();
  return level;
}
inline bool cpuHasAvx() { return cpuVectorLevel() >= 1; }
inline bool cpuHasAvx512() { return cpuVectorLevel() >= 2; }

inline bool inverse(float* out, const float* m, double threshold) {
  const int level = cpuVectorLevel();
  if (level == 2) return inverseAvx512(out, m, threshold);
  if (level == 1) return inverseAvx(out, m, threshold);
  return inverseSse2(out, m, threshold);
}
#else
inline bool inverse(float* out, const float* m, double threshold) { return inverseSse2(out, m, threshold); }
#endif

#endif  // VELA_MATRIX_SSE2

}  // namespace matrixsimd
}  // namespace core
}  // namespace vela

#endif
