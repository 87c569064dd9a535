/*
 * Implements the arithmetic on cubic polynomials in x, y and z by working directly on the fixed
 * coefficient order. The sums and scaling treat all twenty coefficients alike, while the two
 * products read only the low-degree parts of their inputs. A product of three linear factors is
 * therefore built in two steps: multiplyLinear first, then its result as q in
 * multiplyQuadraticLinear.
 */
#include "Common/Math/CubicPolynomial.h"

namespace trelvo {
namespace math {

FCubicPolynomial operator+(const FCubicPolynomial& a, const FCubicPolynomial& b) {
    FCubicPolynomial r;
    for (int i = 0; i < FCubicPolynomial::NUM_COEFFICIENTS; ++i) r[i] = a[i] + b[i];
    return r;
}

FCubicPolynomial operator-(const FCubicPolynomial& a, const FCubicPolynomial& b) {
    FCubicPolynomial r;
    for (int i = 0; i < FCubicPolynomial::NUM_COEFFICIENTS; ++i) r[i] = a[i] - b[i];
    return r;
}

FCubicPolynomial operator*(float s, const FCubicPolynomial& p) {
    FCubicPolynomial r;
    for (int i = 0; i < FCubicPolynomial::NUM_COEFFICIENTS; ++i) r[i] = s * p[i];
    return r;
}

// Coefficients 0..15 of the inputs are ignored, and 0..9 of the result keep the constructor's
// zeros. Example: (x + 2)(x + 3) gives r[10] = 1, r[16] = 2 + 3 = 5 and r[19] = 6.
FCubicPolynomial FCubicPolynomial::multiplyLinear(const FCubicPolynomial& a, const FCubicPolynomial& b) {
    FCubicPolynomial r;
    r[10] = a[16] * b[16];
    r[11] = a[17] * b[16] + a[16] * b[17];
    r[12] = a[17] * b[17];
    r[13] = a[18] * b[16] + a[16] * b[18];
    r[14] = a[18] * b[17] + a[17] * b[18];
    r[15] = a[18] * b[18];
    r[16] = a[19] * b[16] + a[16] * b[19];
    r[17] = a[19] * b[17] + a[17] * b[19];
    r[18] = a[18] * b[19] + a[19] * b[18];
    r[19] = a[19] * b[19];
    return r;
}

// The arguments are not interchangeable: a quadratic part in l would be dropped silently.
FCubicPolynomial FCubicPolynomial::multiplyQuadraticLinear(const FCubicPolynomial& q, const FCubicPolynomial& l) {
    // q: 10 x^2, 11 xy, 12 y^2, 13 xz, 14 yz, 15 z^2, 16 x, 17 y, 18 z, 19 1;
    // l: 16 x, 17 y, 18 z, 19 1.
    FCubicPolynomial r;
    r[0] = q[10] * l[16];                           // x^3
    r[1] = q[10] * l[17] + q[11] * l[16];           // x^2 y
    r[2] = q[11] * l[17] + q[12] * l[16];           // x y^2
    r[3] = q[12] * l[17];                           // y^3
    r[4] = q[10] * l[18] + q[13] * l[16];           // x^2 z
    r[5] = q[11] * l[18] + q[14] * l[16] + q[13] * l[17];  // x y z
    r[6] = q[12] * l[18] + q[14] * l[17];           // y^2 z
    r[7] = q[13] * l[18] + q[15] * l[16];           // x z^2
    r[8] = q[14] * l[18] + q[15] * l[17];           // y z^2
    r[9] = q[15] * l[18];                           // z^3
    // From here on a monomial has two sources: q's linear part times l's linear part, and q's
    // higher-degree part times l's constant.
    r[10] = q[16] * l[16] + q[10] * l[19];          // x^2
    r[11] = q[16] * l[17] + q[17] * l[16] + q[11] * l[19];  // xy
    r[12] = q[17] * l[17] + q[12] * l[19];          // y^2
    r[13] = q[16] * l[18] + q[13] * l[19] + q[18] * l[16];  // xz
    r[14] = q[17] * l[18] + q[18] * l[17] + q[14] * l[19];  // yz
    r[15] = q[18] * l[18] + q[15] * l[19];          // z^2
    r[16] = q[16] * l[19] + q[19] * l[16];          // x
    r[17] = q[17] * l[19] + q[19] * l[17];          // y
    r[18] = q[18] * l[19] + q[19] * l[18];          // z
    r[19] = q[19] * l[19];                          // 1
    return r;
}

}  // namespace math
}  // namespace trelvo
