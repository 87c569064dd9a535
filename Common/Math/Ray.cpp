/*
 * Ray geometry in single precision: nearest points between rays, triangle and plane hits, and
 * viewing rays from normalised image points. The functions keep no state. Those that take a ray
 * leave its direction unnormalised, so a returned parameter counts in lengths of that direction.
 * The intersectRays overloads all end in the array version, which writes the point only on
 * success.
 */
#include "Common/Math/Ray.h"

#include <cfloat>
#include <cmath>

#include "Common/Math/FloatArray.h"

namespace trelvo {
namespace math {

bool isInFront(const Ray3f& ray, const Eigen::Vector3f& point) {
    const Eigen::Vector3f diff = point - ray.origin;
    return ray.direction.x() * diff.x() + ray.direction.y() * diff.y() + ray.direction.z() * diff.z() > 0.0f;
}

namespace {

inline Eigen::Vector3f crossOf(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
    return Eigen::Vector3f(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

inline float dotOf(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

}  // namespace

bool closestPointToRay(const Ray3f& a, const Ray3f& b, Eigen::Vector3f& point, float* parameter) {
    const Eigen::Vector3f n = crossOf(a.direction, b.direction);
    // w is normal to the plane that contains b and the common perpendicular n. Ray a crosses that
    // plane at its point nearest to b, so s is a plain line-plane intersection. den equals minus
    // the squared length of n; for unit directions the limit below means a sine of about 3e-5.
    const Eigen::Vector3f w = crossOf(n, b.direction);
    const float den = dotOf(a.direction, w);
    if (std::fabs(den) < 1e-9f) {
        if (parameter) *parameter = 0.0f;
        return false;
    }
    const float s = (dotOf(w, b.origin) - dotOf(w, a.origin)) / den;
    if (parameter) *parameter = s;
    // Written as a negation so that a NaN is rejected too. The parameter has already been stored,
    // so the caller can still read how far behind the origin the point lies.
    if (!(s >= 0.0f)) return false;
    point = Eigen::Vector3f(a.origin.x() + s * a.direction.x(), a.origin.y() + s * a.direction.y(),
                            a.origin.z() + s * a.direction.z());
    return true;
}

bool intersectRays(const Ray3f* rays, int count, float* point) {
    static const float kMinDeterminant = 10.0f * FLT_EPSILON;
    float a[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    float b[3] = {0, 0, 0};
    for (int r = count - 1; r >= 0; --r) {
        const float d[3] = {rays[r].direction.x(), rays[r].direction.y(), rays[r].direction.z()};
        const float o[3] = {rays[r].origin.x(), rays[r].origin.y(), rays[r].origin.z()};
        float m[9];
        // m is I - d * transpose(d), which removes the part of a vector along the unit direction
        // d. The squared distances to all rays are least where the sum of m * (p - o) is 0, that
        // is a * p = b.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i * 3 + j] = (i == j ? 1.0f : 0.0f) - d[i] * d[j];
        for (int i = 0; i < 9; ++i) a[i] += m[i];
        for (int i = 0; i < 3; ++i) b[i] += m[i * 3] * o[0] + m[i * 3 + 1] * o[1] + m[i * 3 + 2] * o[2];
    }
    // A single ray, or rays that are all parallel, leave the position along them open, and no rays
    // leave a at zero; the determinant then vanishes. The negation also catches NaN.
    if (!(std::fabs(determinant3x3(a)) >= kMinDeterminant)) return false;
    float inv[9];
    invert3x3(a, inv);
    multiply3x3Vector(inv, b, point);
    return true;
}

bool intersectRays(const Ray3f* rays, int count, Eigen::Vector3f& point) {
    float p[3];
    if (!intersectRays(rays, count, p)) return false;
    point = Eigen::Vector3f(p[0], p[1], p[2]);
    return true;
}

bool intersectRays(const std::vector<Ray3f>& rays, Eigen::Vector3f& point) {
    return intersectRays(rays.data(), int(rays.size()), point);
}

float intersectRayTriangle(const Eigen::Vector3f& o, const Eigen::Vector3f& d, const Eigen::Vector3f& v0,
                           const Eigen::Vector3f& v1, const Eigen::Vector3f& v2, bool cull) {
    const Eigen::Vector3f e1 = v1 - v0;
    const Eigen::Vector3f e2 = v2 - v0;
    const Eigen::Vector3f p = crossOf(d, e2);
    const float det = dotOf(e1, p);
    if (cull) {
        if (det < 1e-5f) return 0.0f;
    } else if (det > -1e-5f && det < 1e-5f) {
        return 0.0f;
    }
    const Eigen::Vector3f s = o - v0;
    const Eigen::Vector3f q = crossOf(s, e1);
    // With culling det is positive, so u and v stay scaled by det and are compared with it, which
    // puts off the division until a hit is certain. Without culling det may be negative, and
    // dividing first brings the limit to 1 for either sign.
    const float f = cull ? 1.0f : 1.0f / det;
    const float limit = det * f;
    const float u = dotOf(s, p) * f;
    if (u < 0.0f || u > limit) return 0.0f;
    const float v = dotOf(d, q) * f;
    if (v < 0.0f || u + v > limit) return 0.0f;
    return dotOf(e2, q) / det;
}

void rayFromNormalized(Eigen::Vector3f& out, const float* xy, const float* r) {
    const float x = xy[0], y = xy[1];
    const float k = -1.0f / std::sqrt(x * x + y * y + 1.0f);
    const float v[3] = {k * x, k * y, k};
    float w[3];
    multiply3x3Vector(r, v, w);
    out = Eigen::Vector3f(w[0], w[1], w[2]);
}

bool intersectPlaneZ0(const float* xy, const float* pose, const Eigen::Vector3f& c, float* out) {
    const float x = xy[0], y = xy[1];
    // transpose(R) (x, y, 1), R the upper-left 3x3 of the 3x4 pose.
    float d0 = pose[0] * x + pose[4] * y + pose[8];
    float d1 = pose[1] * x + pose[5] * y + pose[9];
    float d2 = pose[2] * x + pose[6] * y + pose[10];
    const float len = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    d0 /= len;
    d1 /= len;
    d2 /= len;
    // Solves c.z + s * d2 = 0. A centre (1, 2, 5) with direction (0, 0, -1) gives s = 5 and the
    // point (1, 2).
    const float s = -c.z() / d2;
    const float px = c.x() + s * d0;
    const float py = c.y() + s * d1;
    out[0] = px;
    out[1] = py;
    return true;
}

}  // namespace math
}  // namespace trelvo
