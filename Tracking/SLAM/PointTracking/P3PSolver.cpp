/*
 * Computes candidate camera poses from three bearings and three points. computePoses refuses
 * degenerate input, expresses the third bearing in a frame built on the first two and the third
 * point in a frame built on the points, and so reduces the problem to one quartic. Each root from
 * solveQuartic is then turned back into a rotation and a translation. Results are gathered in
 * locals and copied to the members last, so getSolution sees either the latest successful set or
 * the constructor's invalid one.
 */
#include "Tracking/SLAM/PointTracking/P3PSolver.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace trelvo {
namespace tracking {

namespace {

// The square of TINY_LENGTH, for tests on squared quantities. The tests that use these limits are
// written as !(x >= limit) or !(x <= limit), so that a NaN is refused too.
const float TINY_SQUARED = 1.4210855e-14f;
const float TINY_LENGTH = 1.1920929e-7f;
const float MAX_COS_SQUARED = 0.9999998807907104f;

struct V3 {
    float x, y, z;
};

V3 load(const float* p) { return {p[0], p[1], p[2]}; }
V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const V3& a) { return std::sqrt(dot(a, a)); }
V3 scale(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Rows e1, e2, e3 of the frame from two bearings; false when they are parallel.
bool cameraFrame(const V3& f1, const V3& f2, V3* T) {
    V3 e3 = cross(f1, f2);
    const float n = length(e3);
    if (!(n >= TINY_LENGTH)) return false;
    e3 = scale(e3, 1.f / n);
    T[0] = f1;
    // Already of unit length, because e3 is a unit vector perpendicular to the unit vector f1.
    T[1] = cross(e3, f1);
    T[2] = e3;
    return true;
}

V3 apply(const V3* rows, const V3& v) { return {dot(rows[0], v), dot(rows[1], v), dot(rows[2], v)}; }

}  // namespace

P3PSolver::P3PSolver() {
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 9; ++i) m_rotations[k][i] = (i % 4 == 0) ? 1.f : 0.f;
        for (int i = 0; i < 3; ++i) m_translations[k][i] = 0.f;
        m_valid[k] = false;
    }
}

void P3PSolver::solveQuartic(float af, float bf, float cf, float df, float ef, float* roots) {
    typedef std::complex<double> C;
    const double a = af, b = bf, c = cf, d = df, e = ef;
    const double a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    const double b2 = b * b, b3 = b2 * b, b4 = b2 * b2;
    // Substituting x = u - b / (4a) removes the cubic term and leaves u^4 + alpha u^2 + beta u +
    // gamma. All of this divides by a, which must not be zero.
    const double alpha = -3.0 * b2 / (8.0 * a2) + c / a;
    const double beta = b3 / (8.0 * a3) - b * c / (2.0 * a2) + d / a;
    const double gamma = -3.0 * b4 / (256.0 * a4) + c * b2 / (16.0 * a3) - b * d / (4.0 * a2) + e / a;
    const double alpha2 = alpha * alpha;
    const double P = -alpha2 / 12.0 - gamma;
    const double Q = -alpha2 * alpha / 108.0 + alpha * gamma / 3.0 - beta * beta / 8.0;
    // The square root is taken in complex numbers because the term under it can be negative even
    // when all four roots are real.
    const C R = -Q / 2.0 + std::sqrt(C(Q * Q / 4.0 + P * P * P / 27.0, 0.0));
    const C U = std::pow(R, 1.0 / 3.0);
    C y;
    // The principal cube root has an angle within 60 degrees of the real axis, so its real part is
    // zero only when U itself is zero, where P / (3 U) could not be formed.
    if (U.real() == 0.0)
        y = -5.0 * alpha / 6.0 - std::pow(C(Q, 0.0), 1.0 / 3.0);
    else
        y = -5.0 * alpha / 6.0 - P / (3.0 * U) + U;
    const C w = std::sqrt(alpha + 2.0 * y);
    const double shift = -b / (4.0 * a);
    const C s1 = std::sqrt(-(3.0 * alpha + 2.0 * y + 2.0 * beta / w));
    const C s2 = std::sqrt(-(3.0 * alpha + 2.0 * y - 2.0 * beta / w));
    // For x^4 - 5x^2 + 4, alpha is -5 and beta 0, which gives y = 7, w = 3 and s1 = s2 = 1, so the
    // roots come out as 2, 1, -1, -2.
    roots[0] = float((shift + 0.5 * (w + s1)).real());
    roots[1] = float((shift + 0.5 * (w - s1)).real());
    roots[2] = float((shift + 0.5 * (-w + s2)).real());
    roots[3] = float((shift + 0.5 * (-w - s2)).real());
}

int P3PSolver::computePoses(const float* bearings, const float* points) {
    V3 f1 = load(bearings), f2 = load(bearings + 3);
    const V3 f3 = load(bearings + 6);
    V3 P1 = load(points), P2 = load(points + 3);
    const V3 P3 = load(points + 6);

    // The squared length of this product is the square of twice the triangle's area, so it
    // vanishes for collinear or coinciding points.
    const V3 c = cross(sub(P2, P1), sub(P3, P1));
    if (!(dot(c, c) >= TINY_SQUARED)) return -1;

    V3 T[3];
    if (!cameraFrame(f1, f2, T)) return -1;
    V3 f3p = apply(T, f3);
    // Exchanging the first two bearings reverses e3 and with it the sign of f3p.z, so the rest can
    // count on a negative value. The points are exchanged as well to keep each one paired with its
    // bearing, and the frame has to be rebuilt before f3 is expressed in it again.
    if (f3p.z > 0.f) {
        std::swap(f1, f2);
        std::swap(P1, P2);
        if (!cameraFrame(f1, f2, T)) return -1;
        f3p = apply(T, f3);
    }

    const V3 d21 = sub(P2, P1);
    const float d12 = length(d21);
    if (!(d12 >= TINY_LENGTH)) return -1;
    V3 N[3];
    N[0] = scale(d21, 1.f / d12);
    V3 u3 = cross(N[0], sub(P3, P1));
    const float n3 = length(u3);
    if (!(n3 >= TINY_LENGTH)) return -1;
    N[2] = scale(u3, 1.f / n3);
    N[1] = cross(N[2], N[0]);
    const V3 P3p = apply(N, sub(P3, P1));

    // z divides both ratios below and y, through phi2, divides in cotAlpha. A z near zero means
    // that the three bearings lie in one plane.
    if (!(f3p.z * f3p.z >= TINY_SQUARED) || !(f3p.y * f3p.y >= TINY_SQUARED)) return -1;

    const float phi1 = f3p.x / f3p.z;
    const float phi2 = f3p.y / f3p.z;
    const float p1 = P3p.x;
    const float p2 = P3p.y;
    const float cosBeta = dot(f1, f2);
    if (!(cosBeta * cosBeta <= MAX_COS_SQUARED)) return -1;
    // b is the cotangent of the angle between f1 and f2, from cot^2 = 1 / sin^2 - 1, with its sign
    // restored from the cosine. A cosine of 0.6 gives 1 / 0.64 - 1 = 0.5625 and b = 0.75.
    float b = 1.f / (1.f - cosBeta * cosBeta) - 1.f;
    b = cosBeta < 0.f ? -std::sqrt(b) : std::sqrt(b);

    const float phi1_2 = phi1 * phi1, phi2_2 = phi2 * phi2;
    const float p1_2 = p1 * p1, p1_3 = p1_2 * p1, p1_4 = p1_3 * p1;
    const float p2_2 = p2 * p2, p2_3 = p2_2 * p2, p2_4 = p2_3 * p2;
    const float d12_2 = d12 * d12, b2 = b * b;

    // Equals -p2^4 (phi1^2 + phi2^2 + 1), so it is negative for any non-zero p2 that does not
    // underflow, and the division by it in solveQuartic is defined.
    const float a4 = -phi2_2 * p2_4 - p2_4 * phi1_2 - p2_4;
    const float a3 = 2.f * p2_3 * d12 * b + 2.f * phi2_2 * p2_3 * d12 * b - 2.f * phi2 * p2_3 * phi1 * d12;
    const float a2 = -phi2_2 * p2_2 * p1_2 - phi2_2 * p2_2 * d12_2 * b2 - phi2_2 * p2_2 * d12_2 + phi2_2 * p2_4 +
                     p2_4 * phi1_2 + 2.f * p1 * p2_2 * d12 + 2.f * phi1 * phi2 * p1 * p2_2 * d12 * b -
                     p2_2 * p1_2 * phi1_2 + 2.f * p1 * p2_2 * phi2_2 * d12 - p2_2 * d12_2 * b2 - 2.f * p1_2 * p2_2;
    const float a1 = 2.f * p1_2 * p2 * d12 * b + 2.f * phi2 * p2_3 * phi1 * d12 - 2.f * phi2_2 * p2_3 * d12 * b -
                     2.f * p1 * p2 * d12_2 * b;
    const float a0 = -2.f * phi2 * p2_2 * phi1 * p1 * d12 * b + phi2_2 * p2_2 * d12_2 + 2.f * p1_3 * d12 -
                     p1_2 * d12_2 + phi2_2 * p2_2 * p1_2 - p1_4 - 2.f * phi2_2 * p2_2 * p1 * d12 +
                     p2_2 * phi1_2 * p1_2 + phi2_2 * p2_2 * d12_2 * b2;

    float roots[4];
    solveQuartic(a4, a3, a2, a1, a0, roots);
    // Each root is used as a cosine, and staying strictly inside (-1, 1) keeps the square root for
    // sinTheta real. A single root outside refuses the whole call.
    for (float r : roots)
        if (std::isnan(r) || r >= 1.f || r <= -1.f) return -1;

    float rotations[4][9], translations[4][3];
    bool valid[4];
    int validCount = 0;
    for (int k = 0; k < 4; ++k) {
        const float r = roots[k];
        float cotAlpha = 0.f;
        if (-phi1 * p1 != 0.f && phi2 - r * p2 + b * d12 != 0.f && -phi1 * r * p2 != 0.f && phi2 + p1 - d12 != 0.f)
            cotAlpha = (d12 * b - r * p2 - phi1 * p1 / phi2) / (p1 - phi1 * r * p2 / phi2 - d12);
        const float sinTheta = std::sqrt(1.f - r * r);
        // Sine and cosine are recovered from the cotangent with the sine taken as positive, so the
        // sign goes to the cosine. A cotangent of -0.75 gives 0.8 and -0.6.
        const float sinAlpha = std::sqrt(1.f / (cotAlpha * cotAlpha + 1.f));
        float cosAlpha = std::sqrt(std::fabs(1.f - sinAlpha * sinAlpha));
        if (cotAlpha < 0.f) cosAlpha = -cosAlpha;

        const float k0 = sinAlpha * b + cosAlpha;
        const V3 local = {d12 * cosAlpha * k0, r * d12 * sinAlpha * k0, sinTheta * d12 * sinAlpha * k0};
        // O = P1 + N^T local.
        const V3 O = {P1.x + N[0].x * local.x + N[1].x * local.y + N[2].x * local.z,
                      P1.y + N[0].y * local.x + N[1].y * local.y + N[2].y * local.z,
                      P1.z + N[0].z * local.x + N[1].z * local.y + N[2].z * local.z};
        const float Q[9] = {-cosAlpha, -sinAlpha * r, -sinAlpha * sinTheta, sinAlpha, -cosAlpha * r,
                            -cosAlpha * sinTheta, 0.f, -sinTheta, r};
        // Rc = N^T Q^T T; (N^T Q^T)(i, j) = sum_m N[m]_i Q(j, m).
        float NQ[9];
        const float* Nf[3] = {&N[0].x, &N[1].x, &N[2].x};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) NQ[3 * i + j] = Nf[0][i] * Q[3 * j] + Nf[1][i] * Q[3 * j + 1] + Nf[2][i] * Q[3 * j + 2];
        const float* Tf[3] = {&T[0].x, &T[1].x, &T[2].x};
        float Rc[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Rc[3 * i + j] = NQ[3 * i] * Tf[0][j] + NQ[3 * i + 1] * Tf[1][j] + NQ[3 * i + 2] * Tf[2][j];
        // R = Rc^T, t = -Rc^T O.
        bool finite = true;
        // Rc and the camera centre O map camera to world; transposing the rotation and rotating -O
        // inverts that into the world-to-camera form that is stored.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) rotations[k][3 * i + j] = Rc[3 * j + i];
            translations[k][i] = -(Rc[i] * O.x + Rc[3 + i] * O.y + Rc[6 + i] * O.z);
        }
        for (int i = 0; i < 9; ++i) finite = finite && std::isfinite(rotations[k][i]);
        for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(translations[k][i]);
        valid[k] = finite;
        if (finite) ++validCount;
    }
    // Nothing has been written to the members up to here, which is what preserves the earlier
    // solutions on every failing path.
    if (validCount == 0) return -1;
    std::memcpy(m_rotations, rotations, sizeof(rotations));
    std::memcpy(m_translations, translations, sizeof(translations));
    std::memcpy(m_valid, valid, sizeof(valid));
    return 0;
}

bool P3PSolver::getSolution(int k, float* out) const {
    if (k < 1 || k > 4 || !m_valid[k - 1]) return false;
    const float* R = m_rotations[k - 1];
    const float* t = m_translations[k - 1];
    for (int i = 0; i < 3; ++i) {
        out[4 * i] = R[3 * i];
        out[4 * i + 1] = R[3 * i + 1];
        out[4 * i + 2] = R[3 * i + 2];
        out[4 * i + 3] = t[i];
    }
    return true;
}

}  // namespace tracking
}  // namespace trelvo
