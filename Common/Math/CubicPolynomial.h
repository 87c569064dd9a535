#ifndef TRELVO_TRACKING_FACE_CUBICPOLYNOMIAL_H
#define TRELVO_TRACKING_FACE_CUBICPOLYNOMIAL_H

// A polynomial of total degree at most three in x, y, z: twenty float
// coefficients in the fixed monomial order
//   0 x^3, 1 x^2y, 2 xy^2, 3 y^3, 4 x^2z, 5 xyz, 6 y^2z, 7 xz^2, 8 yz^2, 9 z^3,
//   10 x^2, 11 xy, 12 y^2, 13 xz, 14 yz, 15 z^2, 16 x, 17 y, 18 z, 19 1.
// The linear part is 16..19, the part of degree at most two 10..19.

namespace trelvo {
namespace math {

class FCubicPolynomial {
public:
    static const int NUM_COEFFICIENTS = 20;

    float coefficients[NUM_COEFFICIENTS];

    FCubicPolynomial() {
        for (float& c : coefficients) c = 0.f;
    }

    float& operator[](int index) { return coefficients[index]; }
    const float& operator[](int index) const { return coefficients[index]; }

    FCubicPolynomial& operator-=(const FCubicPolynomial& other) {
        for (int i = 0; i < NUM_COEFFICIENTS; ++i) coefficients[i] -= other.coefficients[i];
        return *this;
    }

    // Product of the linear parts (degree at most two).
    static FCubicPolynomial multiplyLinear(const FCubicPolynomial& a, const FCubicPolynomial& b);
    // Product of q's part of degree at most two with l's linear part.
    static FCubicPolynomial multiplyQuadraticLinear(const FCubicPolynomial& q, const FCubicPolynomial& l);
};

FCubicPolynomial operator+(const FCubicPolynomial& a, const FCubicPolynomial& b);
FCubicPolynomial operator-(const FCubicPolynomial& a, const FCubicPolynomial& b);
FCubicPolynomial operator*(float s, const FCubicPolynomial& p);

}  // namespace math
}  // namespace trelvo

#endif
