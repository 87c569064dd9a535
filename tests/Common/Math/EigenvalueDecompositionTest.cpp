/*
 * Checks an eigenvalue solver for small real square matrices given as row-major floats. The
 * constructor does the whole decomposition, and the tests then read eigenvalues, eigenvectors and
 * the convergence flag. Fixed examples pin order, sign and scale of the results, random matrices
 * are checked through A V = V D, and zero or NaN input shows that the iteration ends. A complex
 * pair takes two neighbouring columns, the positive imaginary part first.
 */
#include "Common/Math/EigenvalueDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using trelvo::math::FEigenvalueDecomposition;

namespace {

// One matrix with its expected result. Column j of v belongs to eigenvalue j; for a complex pair
// the two columns together describe both vectors.
struct Example {
    int n;
    std::vector<float> a;
    std::vector<float> re;
    std::vector<float> im;
    std::vector<float> v;  // row-major
    float tol;
};

TEST(EigenvalueDecomposition, PinnedExamples) {
    // The eigenvalues are not sorted: the second 2 x 2 case expects 0 with parts +1 and -1, the
    // symmetric one before it 3 and then 1. Code that needs an order has to sort values and
    // columns together.
    const std::vector<Example> examples = {
        {1, {4.5f}, {4.5f}, {0.f}, {1.f}, 0.f},
        {3, {1, 0, 0, 0, 2, 0, 0, 0, 3}, {1, 2, 3}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.f},
        {2, {2, 1, 1, 2}, {3, 1}, {0, 0}, {0.70710678f, -0.70710678f, 0.70710678f, 0.70710678f}, 1e-6f},
        {2, {0, -1, 1, 0}, {0, 0}, {1, -1}, {-1, 0, 0, 1}, 1e-6f},
        {3,
         {2, 1, 0, 1, 2, 1, 0, 1, 2},
         {0.58578644f, 2.f, 3.41421356f},
         {0, 0, 0},
         {-0.5f, 0.70710678f, 0.5f, 0.70710678f, 0.f, 0.70710678f, -0.5f, -0.70710678f, 0.5f},
         2e-6f},
        {3, {0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, -1, 1, 0, 1.2e-6f, -1.2e-6f, 0, 0, 1.44e-12f}, 1e-9f},
    };
    for (const Example& e : examples) {
        const std::vector<float> input = e.a;
        FEigenvalueDecomposition d(e.a.data(), e.n);
        // The solver must work on its own copy of the matrix.
        EXPECT_EQ(input, e.a);
        EXPECT_TRUE(d.hasConverged());
        for (int i = 0; i < e.n; ++i) {
            EXPECT_NEAR(e.re[i], d.getRealParts()[i], 2e-6f) << "n " << e.n << " eigenvalue " << i;
            EXPECT_NEAR(e.im[i], d.getImagParts()[i], 2e-6f) << "n " << e.n << " eigenvalue " << i;
        }
        for (int i = 0; i < e.n * e.n; ++i) {
            // Takes the larger of the example's absolute tolerance and a relative one, so entries
            // above 1 in size are not held to less than float precision. Tiny entries such as
            // 1.44e-12 are in effect only checked to be near zero.
            const float tol = std::max(e.tol, std::fabs(e.v[i]) * 1e-5f);
            EXPECT_NEAR(e.v[i], d.getEigenvectors()[i], tol) << "n " << e.n << " entry " << i;
        }
    }
}

// A V = V D, with D block diagonal for complex pairs.
double residual(const std::vector<float>& a, const FEigenvalueDecomposition& d) {
    const int n = d.getOrder();
    const float* V = d.getEigenvectors();
    const float* re = d.getRealParts();
    const float* im = d.getImagParts();
    double worst = 0, scale = 0;
    for (int i = 0; i < n * n; ++i) scale = std::max(scale, std::fabs(double(V[i])));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double av = 0;
            for (int k = 0; k < n; ++k) av += double(a[i * n + k]) * V[k * n + j];
            // Computed in double, so that the residual shows the solver's error and not that of
            // the check.
            double vd = double(V[i * n + j]) * re[j];
            // The coupling term takes the partner column and the partner's imaginary part. For A =
            // [0 -1; 1 0] column 0 is (-1, 0) and A maps it to (0, -1), which equals column 1, (0,
            // 1), times im[1] = -1.
            if (im[j] > 0) vd += double(V[i * n + j + 1]) * im[j + 1];
            if (im[j] < 0) vd += double(V[i * n + j - 1]) * im[j - 1];
            worst = std::max(worst, std::fabs(av - vd));
        }
    }
    // The eigenvectors are not normalised, so the error is divided by the largest entry of V to
    // make one limit fit different matrices.
    return worst / scale;
}

TEST(EigenvalueDecomposition, RandomMatricesSatisfyAVEqualsVD) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    int complexPairs = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // Orders 2 to 11.
        const int n = 2 + trial % 10;
        std::vector<float> a(size_t(n * n));
        for (float& x : a) x = u(rng);
        if (trial % 7 == 0)  // symmetric ones take the same path
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < i; ++j) a[size_t(i * n + j)] = a[size_t(j * n + i)];
        FEigenvalueDecomposition d(a.data(), n);
        ASSERT_TRUE(d.hasConverged()) << trial;
        EXPECT_LT(residual(a, d), 2e-4) << "trial " << trial << " n " << n;
        for (int j = 0; j < n; ++j) {
            if (d.getImagParts()[j] > 0) {
                ++complexPairs;
                // Stops the test before the next lines read past the last eigenvalue.
                ASSERT_LT(j + 1, n);
                EXPECT_EQ(d.getRealParts()[j], d.getRealParts()[j + 1]);
                EXPECT_EQ(-d.getImagParts()[j], d.getImagParts()[j + 1]);
            }
        }
    }
    // Guards the test itself: with few complex pairs the coupling terms in residual() would hardly
    // be exercised.
    EXPECT_GT(complexPairs, 50);
}

TEST(EigenvalueDecomposition, AlwaysEnds) {
    // The zero matrix splits at once: eigenvalues 0 and V = I.
    for (int n : {2, 5, 10}) {
        std::vector<float> zero(size_t(n * n), 0.f);
        FEigenvalueDecomposition d(zero.data(), n);
        EXPECT_TRUE(d.hasConverged());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(0.f, d.getRealParts()[i]);
            EXPECT_EQ(0.f, d.getImagParts()[i]);
            for (int j = 0; j < n; ++j) EXPECT_EQ(i == j ? 1.f : 0.f, d.getEigenvectors()[i * n + j]);
        }
    }
    // All NaN: NaN eigenvalues, and the call returns.
    std::vector<float> nan(9, std::numeric_limits<float>::quiet_NaN());
    // Comparisons with NaN are false, so a loop that waits for an entry to become small would not
    // stop by itself.
    FEigenvalueDecomposition dn(nan.data(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(dn.getRealParts()[i]));
    // A zero block under NaN entries ends as well.
    std::vector<float> mixed = {std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0};
    // Nothing is read from this result; returning from the constructor is the whole check.
    FEigenvalueDecomposition dm(mixed.data(), 4);
    SUCCEED();
}

TEST(EigenvalueDecomposition, ComplexDivideScalesBySmith) {
    std::vector<float> one = {1.f};
    FEigenvalueDecomposition d(one.data(), 1);
    // With |4| > |3| the ratio is 3 / 4 = 0.75 and the denominator 4 + 0.75 * 3 = 6.25. That gives
    // 2.75 / 6.25 = 0.44 and 0.5 / 6.25 = 0.08. The result is left in two members, which the next
    // call overwrites.
    d.complexDivide(1.f, 2.f, 3.f, 4.f);  // (1 + 2i) / (3 + 4i) = 0.44 + 0.08i
    EXPECT_FLOAT_EQ(0.44f, d.divisionReal);
    EXPECT_FLOAT_EQ(0.08f, d.divisionImag);
    d.complexDivide(1.f, 0.f, 0.f, 2.f);  // 1 / 2i = -0.5i
    EXPECT_FLOAT_EQ(0.f, d.divisionReal);
    EXPECT_FLOAT_EQ(-0.5f, d.divisionImag);
    d.complexDivide(2.f, 2.f, 1.f, 1.f);  // tie |yi| = |yr|
    EXPECT_FLOAT_EQ(2.f, d.divisionReal);
    EXPECT_FLOAT_EQ(0.f, d.divisionImag);
}

}  // namespace
