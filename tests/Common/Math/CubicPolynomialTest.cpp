/*
 * Checks a polynomial of degree three in x, y and z that is stored as 20 float coefficients. Sums,
 * differences and scaling are compared coefficient by coefficient, and the two product routines
 * are tested with single monomials and then against numeric evaluation. The index order in
 * evaluate() is the contract that the hand-picked indices rely on: 0 to 9 cubic, 10 to 15
 * quadratic, 16 to 18 linear and 19 constant.
 */
#include "Common/Math/CubicPolynomial.h"

#include <gtest/gtest.h>

#include <random>

using trelvo::math::FCubicPolynomial;

namespace {

FCubicPolynomial randomPolynomial(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-2.f, 2.f);
    FCubicPolynomial p;
    for (int i = 0; i < 20; ++i) p[i] = u(rng);
    return p;
}

// Value at (x, y, z) through the monomial order.
double evaluate(const FCubicPolynomial& p, double x, double y, double z) {
    const double m[20] = {x * x * x, x * x * y, x * y * y, y * y * y, x * x * z, x * y * z, y * y * z,
                          x * z * z, y * z * z, z * z * z, x * x,     x * y,     y * y,     x * z,
                          y * z,     z * z,     x,         y,         z,         1};
    double s = 0;
    for (int i = 0; i < 20; ++i) s += p[i] * m[i];
    return s;
}

TEST(CubicPolynomial, StartsAtZeroAndCombinesCoefficientWise) {
    FCubicPolynomial zero;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(0.f, zero[i]);
    // Array elements are default-constructed too, so each one must clear its own coefficients.
    FCubicPolynomial arr[9];
    for (const auto& p : arr)
        for (int i = 0; i < 20; ++i) EXPECT_EQ(0.f, p[i]);

    std::mt19937 rng(1);
    const FCubicPolynomial a = randomPolynomial(rng), b = randomPolynomial(rng);
    const FCubicPolynomial d = a - a, h = 0.5f * a, s1 = a + b, s2 = b + a;
    FCubicPolynomial c = a;
    c -= b;
    for (int i = 0; i < 20; ++i) {
        // Exact comparison is valid: subtracting equal finite floats gives 0, and float addition
        // is commutative.
        EXPECT_EQ(0.f, d[i]);
        EXPECT_EQ(a[i] * 0.5f, h[i]);
        EXPECT_EQ(s1[i], s2[i]);
        EXPECT_EQ(a[i] - b[i], c[i]);  // cubic coefficients included
    }
}

TEST(CubicPolynomial, ProductsReadOnlyTheirParts) {
    FCubicPolynomial x, y;
    x[16] = 1.f;
    y[17] = 1.f;
    FCubicPolynomial xy = FCubicPolynomial::multiplyLinear(x, y);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(i == 11 ? 1.f : 0.f, xy[i]) << i;
    // Terms above the linear part are added to the inputs. The product must still be xy alone
    // (index 11), because multiplyLinear() reads only indices 16 to 19.
    x[10] = 1.f;
    y[3] = 5.f;
    xy = FCubicPolynomial::multiplyLinear(x, y);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(i == 11 ? 1.f : 0.f, xy[i]) << i;

    FCubicPolynomial q, z;
    q[10] = 1.f;
    q[19] = 1.f;
    z[18] = 1.f;
    // (x^2 + 1) * z = x^2 z + z, which are indices 4 and 18.
    FCubicPolynomial r = FCubicPolynomial::multiplyQuadraticLinear(q, z);
    for (int i = 0; i < 20; ++i) EXPECT_EQ((i == 4 || i == 18) ? 1.f : 0.f, r[i]) << i;
    // A cubic term in the first factor and a quadratic one in the second are outside the parts
    // read, so the result must not change.
    q[2] = 7.f;
    z[12] = 3.f;
    r = FCubicPolynomial::multiplyQuadraticLinear(q, z);
    for (int i = 0; i < 20; ++i) EXPECT_EQ((i == 4 || i == 18) ? 1.f : 0.f, r[i]) << i;
}

// Products agree with the product of values at random points.
TEST(CubicPolynomial, ProductsMatchEvaluation) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    for (int t = 0; t < 50; ++t) {
        FCubicPolynomial a = randomPolynomial(rng), b = randomPolynomial(rng), l = randomPolynomial(rng);
        FCubicPolynomial aLin, bLin, lLin, aQuad;
        // evaluate() uses the whole polynomial, so the parts that the products ignore have to be
        // cut away before values are compared.
        for (int i = 16; i < 20; ++i) {
            aLin[i] = a[i];
            bLin[i] = b[i];
            lLin[i] = l[i];
        }
        for (int i = 10; i < 20; ++i) aQuad[i] = a[i];
        const FCubicPolynomial ab = FCubicPolynomial::multiplyLinear(a, b);
        const FCubicPolynomial al = FCubicPolynomial::multiplyQuadraticLinear(a, l);
        for (int k = 0; k < 5; ++k) {
            const double x = u(rng), y = u(rng), z = u(rng);
            EXPECT_NEAR(evaluate(aLin, x, y, z) * evaluate(bLin, x, y, z), evaluate(ab, x, y, z), 1e-4);
            EXPECT_NEAR(evaluate(aQuad, x, y, z) * evaluate(lLin, x, y, z), evaluate(al, x, y, z), 1e-4);
        }
    }
}

}  // namespace
