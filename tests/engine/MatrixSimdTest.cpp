// The vector product and inverse of CMatrix4 must give exactly the bits of
// the plain formulas below, for well-behaved, singular and near-singular
// matrices alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/CMatrix4.h"

using namespace vela;
using namespace vela::core;

namespace {

// Plain column-major product.
void referenceProduct(f32* out, const f32* m1, const f32* m2) {
  // Element 6, for example, is column 1, row 2: row 2 of m1 times column 1 of m2. The four terms
  // are added from left to right, and another grouping could round differently and change the
  // bits. The result is written while the inputs are still being read, so out must not overlap
  // them.
  for (s32 c = 0; c < 4; ++c)
    for (s32 r = 0; r < 4; ++r)
      out[4 * c + r] =
          m1[r] * m2[4 * c] + m1[4 + r] * m2[4 * c + 1] + m1[8 + r] * m2[4 * c + 2] + m1[12 + r] * m2[4 * c + 3];
}

// Plain adjugate-over-determinant inverse in double precision.
bool referenceInverse(f32* out, const f32* M) {
  // The digits in a name are row and column, so a12 is M[4 * 2 + 1] = M[9]. Everything is copied
  // to locals first, and widening f32 to f64 loses nothing.
  const f64 a00 = M[0], a01 = M[4], a02 = M[8], a03 = M[12];
  const f64 a10 = M[1], a11 = M[5], a12 = M[9], a13 = M[13];
  const f64 a20 = M[2], a21 = M[6], a22 = M[10], a23 = M[14];
  const f64 a30 = M[3], a31 = M[7], a32 = M[11], a33 = M[15];
  // These are the 2x2 determinants of the upper two rows, one for each pair of columns. A product
  // of two f32 values is exact in f64, so for finite input only the subtraction can round.
  const f64 s0 = a00 * a11 - a10 * a01;
  const f64 s1 = a00 * a12 - a10 * a02;
  const f64 s2 = a00 * a13 - a10 * a03;
  const f64 s3 = a01 * a12 - a11 * a02;
  const f64 s4 = a01 * a13 - a11 * a03;
  const f64 s5 = a02 * a13 - a12 * a03;
  // The same for the lower two rows. Index i here pairs with s(5 - i), which uses the other two
  // columns: c5 takes columns 2 and 3, s0 columns 0 and 1.
  const f64 c5 = a22 * a33 - a32 * a23;
  const f64 c4 = a21 * a33 - a31 * a23;
  const f64 c3 = a21 * a32 - a31 * a22;
  const f64 c2 = a20 * a33 - a30 * a23;
  const f64 c1 = a20 * a32 - a30 * a22;
  const f64 c0 = a20 * a31 - a30 * a21;
  // Expands the determinant along the upper two rows. The order of the terms is part of the
  // expected result, since it decides the rounding.
  const f64 d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A determinant equal to the threshold counts as failure, and out is not written. A NaN
  // determinant compares false here, so the function goes on and returns true.
  if (std::fabs(d) <= static_cast<f64>(INVERSE_THRESHOLD_f32)) return false;
  // The reciprocal is rounded once and then multiplied in; dividing each element by d could give
  // different last bits.
  const f64 inv = 1.0 / d;
  out[0] = static_cast<f32>((a11 * c5 - a12 * c4 + a13 * c3) * inv);
  out[4] = static_cast<f32>((-a01 * c5 + a02 * c4 - a03 * c3) * inv);
  out[8] = static_cast<f32>((a31 * s5 - a32 * s4 + a33 * s3) * inv);
  out[12] = static_cast<f32>((-a21 * s5 + a22 * s4 - a23 * s3) * inv);
  out[1] = static_cast<f32>((-a10 * c5 + a12 * c2 - a13 * c1) * inv);
  out[5] = static_cast<f32>((a00 * c5 - a02 * c2 + a03 * c1) * inv);
  out[9] = static_cast<f32>((-a30 * s5 + a32 * s2 - a33 * s1) * inv);
  out[13] = static_cast<f32>((a20 * s5 - a22 * s2 + a23 * s1) * inv);
  out[2] = static_cast<f32>((a10 * c4 - a11 * c2 + a13 * c0) * inv);
  out[6] = static_cast<f32>((-a00 * c4 + a01 * c2 - a03 * c0) * inv);
  out[10] = static_cast<f32>((a30 * s4 - a31 * s2 + a33 * s0) * inv);
  out[14] = static_cast<f32>((-a20 * s4 + a21 * s2 - a23 * s0) * inv);
  out[3] = static_cast<f32>((-a10 * c3 + a11 * c1 - a12 * c0) * inv);
  out[7] = static_cast<f32>((a00 * c3 - a01 * c1 + a02 * c0) * inv);
  out[11] = static_cast<f32>((-a30 * s3 + a31 * s1 - a32 * s0) * inv);
  out[15] = static_cast<f32>((a20 * s3 - a21 * s1 + a22 * s0) * inv);
  return true;
}

// Comparing floats with == would treat 0.0f and -0.0f as equal and NaN as unequal to itself. The
// copy gives the raw pattern instead, such as 0x80000000 for -0.0f.
u32 bitsOf(f32 v) {
  u32 b;
  std::memcpy(&b, &v, sizeof(b));
  return b;
}

// Same bits, signed zeros included; any NaN matches any NaN (its payload
// depends on operand order, which products may swap).
::testing::AssertionResult sameBits(const f32* want, const f32* got) {
  for (int i = 0; i < 16; ++i) {
    // Both sides have to be NaN to be let through; NaN against a number goes on to the bit
    // comparison and fails.
    if (std::isnan(want[i]) && std::isnan(got[i])) continue;
    if (bitsOf(want[i]) != bitsOf(got[i])) {
      char text[128];
      // Nine significant digits identify an f32 uniquely, and the hex pattern shows differences
      // between zeros or NaNs.
      std::snprintf(text, sizeof(text), "element %d: want %.9g (0x%08x), got %.9g (0x%08x)", i, want[i],
                    bitsOf(want[i]), got[i], bitsOf(got[i]));
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

CMatrix4 fromArray(const f32* v) {
  CMatrix4 m(CMatrix4::EM4CONST_NOTHING);
  m.setM(v);
  return m;
}

// A fixed-seed mix of matrix kinds: plain random, wide exponent ranges,
// many (signed) zeros, rank-deficient, scaled so the determinant lands
// around the failure threshold, and a few with infinities or NaN.
std::vector<CMatrix4> makeCases(u32 seed, int count) {
  // The seed fixes the generator, so a failing case number can be reproduced with the same build.
  // Adding or removing a draw anywhere below shifts all later cases.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kindOf(0, 9);
  std::uniform_int_distribution<int> expOf(-40, 40);
  std::uniform_int_distribution<int> idx(0, 3);
  std::vector<CMatrix4> out;
  for (int n = 0; n < count; ++n) {
    f32 v[16];
    // Filled before the kind is chosen, because several kinds change only part of the matrix and
    // two of the ten leave it as it is.
    for (f32& x : v) x = unit(rng) * 10.0f;
    switch (kindOf(rng)) {
      case 0:  // wide magnitudes
        for (f32& x : v) x = std::ldexp(unit(rng), expOf(rng));
        break;
      case 1:  // sparse with signed zeros
        for (f32& x : v) {
          const int k = idx(rng);
          // About half of the elements become a zero of either sign. The others are small whole
          // numbers, since the cast cuts off the fraction.
          x = k == 0 ? 0.0f : k == 1 ? -0.0f : static_cast<f32>(static_cast<int>(unit(rng) * 4.0f));
        }
        break;
      case 2: {  // a column repeated: singular
        // The offset from a is 1, 2 or 3, so b is a different column: a = 3 with offset 1 gives 4
        // % 4 = 0.
        const int a = idx(rng), b = (a + 1 + idx(rng) % 3) % 4;
        for (int r = 0; r < 4; ++r) v[4 * b + r] = v[4 * a + r];
        break;
      }
      case 3: {  // a row scaled into another: singular up to rounding
        const int a = idx(rng), b = (a + 1 + idx(rng) % 3) % 4;
        const f32 k = unit(rng) * 3.0f;
        // Each product is rounded to f32, so the two rows are only nearly proportional and the
        // determinant may come out tiny instead of zero.
        for (int c = 0; c < 4; ++c) v[4 * c + b] = v[4 * c + a] * k;
        break;
      }
      case 4: {  // uniformly tiny: |det| near the threshold
        // The cast gives whole numbers around zero, so the factor lies near 2^-30. The determinant
        // scales with its fourth power, here 2^-120.
        const f32 s = std::ldexp(1.0f, -(30 + static_cast<int>(unit(rng) * 4.0f)));
        for (f32& x : v) x *= s;
        break;
      }
      case 5: {  // diagonal around the threshold
        std::memset(v, 0, sizeof(v));
        // The exponent runs from -33 to -30 and the factor in front from 0.5 to 1.5. The
        // determinant is s to the fourth power, so small changes of s move it across the limit.
        const f32 s = std::ldexp(1.0f + unit(rng) * 0.5f, -32 + idx(rng) - 1);
        v[0] = v[5] = v[10] = v[15] = s;
        break;
      }
      case 6: {  // affine transform
        CMatrix4 m;
        m.setRotationDegrees(vector3df(unit(rng) * 180, unit(rng) * 180, unit(rng) * 180));
        CMatrix4 sc;
        // Each factor lies between 0.5 and 2.5, so the scale cannot flatten an axis and make the
        // matrix singular.
        sc.setScale(vector3df(1.5f + unit(rng), 1.5f + unit(rng), 1.5f + unit(rng)));
        m = m * sc;
        // Set after the product, so that the multiplication does not alter the translation.
        m.setTranslation(vector3df(unit(rng) * 50, unit(rng) * 50, unit(rng) * 50));
        std::memcpy(v, m.pointer(), sizeof(v));
        break;
      }
      case 7: {  // a special value somewhere
        // Besides infinities, NaN and both zeros, this holds the smallest denormal f32 (1e-45f)
        // and a value close to the largest finite one (3e38f).
        const f32 specials[] = {INFINITY, -INFINITY, NAN, 0.0f, -0.0f, 1e-45f, 3e38f};
        v[idx(rng) * 4 + idx(rng)] = specials[static_cast<u32>(rng()) % 7];
        break;
      }
      default:
        break;
    }
    out.push_back(fromArray(v));
  }
  return out;
}

struct FixedCase {
  const char* name;
  f32 m[16];
};

// The threshold rows are diagonal, so the determinant is the plain product: three times 2^-32 and
// once 2^-30 give 2^-126. The next row raises the last factor by a single f32 step. In "huge" the
// product is about 8e153, which fits f64 but not f32, and the inverse holds denormals near
// 3.3e-39.
const FixedCase kFixed[] = {
    {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"negated identity", {-1, -0.0f, 0, 0, 0, -1, -0.0f, 0, 0, 0, -1, -0.0f, -0.0f, 0, 0, -1}},
    {"permutation", {0, 1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
    {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"rank 3", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {"just below threshold", {1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-8f}},
    {"just above threshold", {1e-9f, 0, 0, 0, 0, 1e-9f, 0, 0, 0, 0, 1e-9f, 0, 0, 0, 0, 1.2e-11f}},
    {"determinant exactly at threshold", {0x1p-32f, 0, 0, 0, 0, 0x1p-32f, 0, 0, 0, 0, 0x1p-32f, 0, 0, 0, 0, 0x1p-30f}},
    {"determinant one step above", {0x1p-32f, 0, 0, 0, 0, 0x1p-32f, 0, 0, 0, 0, 0x1p-32f, 0, 0, 0, 0, 0x1.000002p-30f}},
    {"huge", {3e38f, 0, 0, 0, 0, 3e38f, 0, 0, 0, 0, 3e38f, 0, 0, 0, 0, 3e38f}},
    {"denormal entries", {1e-45f, 1, 0, 0, -1, 1e-44f, 0, 0, 0, 0, 2, -0.0f, 0, 0, 0, 0.5f}},
};

// Runs one inverse routine over the fixed and random cases against the reference.
template <typename Inverse>
void checkInverse(const char* what, Inverse inverse) {
  // Each fixed case is inserted at the front, so they run first and in reverse: the last of the 11
  // rows is case 0, "identity" is case 10, and the random matrices start at 11.
  std::vector<CMatrix4> cases = makeCases(20240611u, 20000);
  for (const FixedCase& f : kFixed) cases.insert(cases.begin(), fromArray(f.m));
  int failures = 0, singular = 0;
  // Stops after five reported failures, so a broken routine does not flood the log.
  for (size_t n = 0; n < cases.size() && failures < 5; ++n) {
    f32 want[16], got[16];
    // Both arrays start with the same markers, 1000 to 1015. When both routines fail, the
    // comparison below then shows whether the tested one wrote to its output.
    for (int i = 0; i < 16; ++i) want[i] = got[i] = static_cast<f32>(1000 + i);
    const bool okWant = referenceInverse(want, cases[n].pointer());
    const bool okGot = inverse(got, cases[n].pointer());
    singular += okWant ? 0 : 1;
    if (okWant != okGot) {
      ADD_FAILURE() << what << " case " << n << ": success " << okGot << ", want " << okWant;
      ++failures;
      continue;
    }
    // On failure both leave the output untouched.
    const ::testing::AssertionResult same = sameBits(want, got);
    if (!same) {
      ADD_FAILURE() << what << " case " << n << ": " << same.message();
      ++failures;
    }
  }
  // The mix must actually reach the failure branch.
  EXPECT_GT(singular, 500) << what;
  // The upper bound makes sure that more than 5000 cases also take the successful path, where the
  // elements are compared.
  EXPECT_LT(singular, static_cast<int>(cases.size()) - 5000) << what;
}

}  // namespace

// All the ways to multiply are held to one reference. Different seeds give unrelated left and
// right operands.
TEST(MatrixSimd, ProductMatchesPlainFormula) {
  const std::vector<CMatrix4> a = makeCases(7u, 4000);
  const std::vector<CMatrix4> b = makeCases(8u, 4000);
  for (size_t n = 0; n < a.size(); ++n) {
    f32 want[16];
    referenceProduct(want, a[n].pointer(), b[n].pointer());
    const CMatrix4 p = a[n] * b[n];
    ASSERT_TRUE(sameBits(want, p.pointer())) << "operator* case " << n;
    CMatrix4 q(CMatrix4::EM4CONST_NOTHING);
    q.setbyproduct(a[n], b[n]);
    ASSERT_TRUE(sameBits(want, q.pointer())) << "setbyproduct case " << n;
    q.setbyproduct_nocheck(a[n], b[n]);
    ASSERT_TRUE(sameBits(want, q.pointer())) << "setbyproduct_nocheck case " << n;
    CMatrix4 r = a[n];
    r *= b[n];
    ASSERT_TRUE(sameBits(want, r.pointer())) << "operator*= case " << n;
    // Squaring in place reads the old values only.
    f32 square[16];
    referenceProduct(square, a[n].pointer(), a[n].pointer());
    CMatrix4 s = a[n];
    // The matrix is both operands and the destination. Storing the first result column before the
    // others are computed would feed new values into them.
    s *= s;
    ASSERT_TRUE(sameBits(square, s.pointer())) << "in-place square case " << n;
  }
}

TEST(MatrixSimd, InverseMatchesPlainFormula) {
  checkInverse("getInverse", [](f32* out, const f32* m) {
    // Starts from the caller's markers, so anything getInverse writes on failure is copied back
    // and noticed by checkInverse.
    CMatrix4 o = fromArray(out);
    const bool ok = fromArray(m).getInverse(o);
    std::memcpy(out, o.pointer(), 16 * sizeof(f32));
    return ok;
  });
  checkInverse("makeInverse", [](f32* out, const f32* m) {
    CMatrix4 o = fromArray(m);
    const bool ok = o.makeInverse();
    // The matrix is its own output here, so on failure it must still equal the input. Returning
    // without the copy leaves out with its markers, as checkInverse expects.
    if (!ok) {
      EXPECT_EQ(0, std::memcmp(o.pointer(), m, 16 * sizeof(f32))) << "makeInverse changed a matrix on failure";
      return false;
    }
    std::memcpy(out, o.pointer(), 16 * sizeof(f32));
    return ok;
  });
  checkInverse("in place", [](f32* out, const f32* m) {
    CMatrix4 o = fromArray(m);
    // Source and destination are the same object, so every element has to be read before the first
    // one is stored.
    const bool ok = o.getInverse(o);
    if (!ok) {
      EXPECT_EQ(0, std::memcmp(o.pointer(), m, 16 * sizeof(f32))) << "getInverse(self) changed a matrix on failure";
      return false;
    }
    std::memcpy(out, o.pointer(), 16 * sizeof(f32));
    return ok;
  });
}

#if defined(VELA_MATRIX_SSE2)
// Each kernel on its own, whichever one this processor would pick.
TEST(MatrixSimd, EachInverseKernelMatchesPlainFormula) {
  const f64 threshold = static_cast<f64>(INVERSE_THRESHOLD_f32);
  // Calls the kernel directly, past the choice made at run time. The threshold is passed as f64,
  // the type the reference compares in.
  checkInverse("sse2", [threshold](f32* out, const f32* m) { return matrixsimd::inverseSse2(out, m, threshold); });
#if defined(VELA_MATRIX_AVX_DISPATCH)
  // The processor check has to come before the call, since executing unsupported instructions
  // would end the whole test program.
  if (matrixsimd::cpuHasAvx())
    checkInverse("avx", [threshold](f32* out, const f32* m) { return matrixsimd::inverseAvx(out, m, threshold); });
  if (matrixsimd::cpuHasAvx512())
    checkInverse("avx512",
                 [threshold](f32* out, const f32* m) { return matrixsimd::inverseAvx512(out, m, threshold); });
  // Comes last so that the supported kernels have already been checked when the test is marked as
  // skipped.
  if (!matrixsimd::cpuHasAvx512()) GTEST_SKIP() << "this processor lacks some of the vector kernels";
#endif
}
#endif

TEST(MatrixSimd, InverseConstructorFallsBackToIdentity) {
  for (const FixedCase& f : kFixed) {
    f32 want[16];
    const CMatrix4 m = fromArray(f.m);
    const CMatrix4 inv(m, CMatrix4::EM4CONST_INVERSE);
    // referenceInverse leaves want unset on failure, so the expected value becomes the identity.
    // The "zero" row takes this branch.
    if (!referenceInverse(want, f.m)) std::memcpy(want, CMatrix4().pointer(), sizeof(want));
    EXPECT_TRUE(sameBits(want, inv.pointer())) << f.name;
  }
}
