/*
 * Keeps a rotation as a row-major 3x3 matrix and converts it to and from quaternions, axis and
 * angle, and Euler angles. Points are column vectors multiplied from the right. The other forms
 * are computed on request from the matrix, which is the only state; Euler angles are read by way
 * of the quaternion. Setters store what they are given without making it orthonormal, while
 * inverse, the angle measure and the conversions rely on a proper rotation.
 */
#include <trelvo/Rotation.h>

#include <cmath>
#include <cstring>

namespace trelvo {

namespace {

const float kPi = 3.1415927f;
const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295776f;
const float kHalfSqrt2 = 0.70710677f;

const float kIdentity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

Rotation::Rotation() { setNoRotation(); }

Rotation::Rotation(const Rotation& o) { std::memcpy(m, o.m, sizeof(m)); }

Rotation::Rotation(const float* rowMajor9) { setFromRotationMatrix(rowMajor9); }

Rotation::Rotation(float angleX, float angleY, float angleZ) {
    setFromEulerAngleRadians(Vector3d(angleX, angleY, angleZ));
}

Rotation::Rotation(const Vector3d& eulerRadians) { setFromEulerAngleRadians(eulerRadians); }

Rotation::Rotation(const Vector4d& quaternion) { setFromQuaternion(quaternion); }

const Rotation& Rotation::operator=(const Rotation& o) {
    // memcpy must not be given overlapping memory, hence the test for self-assignment.
    if (this != &o) std::memcpy(m, o.m, sizeof(m));
    return *this;
}

float& Rotation::operator()(int row, int column) { return m[3 * row + column]; }
const float& Rotation::operator()(int row, int column) const { return m[3 * row + column]; }

void Rotation::setNoRotation() { std::memcpy(m, kIdentity, sizeof(m)); }

void Rotation::setFromRotationMatrix(const float* rowMajor9) {
    // memmove allows the argument to point into this object's own matrix.
    std::memmove(m, rowMajor9, sizeof(m));
}

void Rotation::getRotationMatrix(float* rowMajor9) const {
    std::memmove(rowMajor9, m, sizeof(m));
}

void Rotation::getRotationMatrix4x4(float* out) const {
    const float r[16] = {m[0], m[1], m[2], 0.0f, m[3], m[4], m[5], 0.0f,
                         m[6], m[7], m[8], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(out, r, sizeof(r));
}

// Takes the upper-left 3x3 from rows of four and drops elements 3, 7, 11 and 12 to 15. This is the
// layout getRotationMatrix4x4 writes; a column-major matrix would come out transposed, that is, as
// the inverse rotation.
void Rotation::setFromModelviewMatrix(const float* in) {
    const float r[9] = {in[0], in[1], in[2], in[4], in[5], in[6], in[8], in[9], in[10]};
    std::memcpy(m, r, sizeof(m));
}

// x, y, z are the vector part and w the scalar part, and the length must be 1 because it is not
// normalised here. (0, 0, 0.7071, 0.7071) gives m[0] = 0, m[1] = -1 and m[3] = 1, a quarter turn
// that takes the x axis to the y axis.
void Rotation::setFromQuaternion(const Vector4d& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (x * z + y * w);
    m[3] = 2.0f * (x * y + z * w);
    m[4] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[5] = 2.0f * (y * z - x * w);
    m[6] = 2.0f * (x * z - y * w);
    m[7] = 2.0f * (y * z + x * w);
    m[8] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

Vector4d Rotation::getQuaternion() const {
    const Rotation& r = *this;
    Vector4d q;
    // For a rotation this is 4w². The identity gives d = 4, s = 4 and w = 1. Near half a turn w
    // goes to 0 and dividing by s would blow up, so the other branches start from the largest
    // diagonal element, whose component is then well away from 0.
    const float d = 1.0f + r(0, 0) + r(1, 1) + r(2, 2);
    if (d > 0.0001f) {
        const float s = 2.0f * std::sqrt(d);
        const float inv = 1.0f / s;
        q.x = (r(2, 1) - r(1, 2)) * inv;
        q.y = (r(0, 2) - r(2, 0)) * inv;
        q.z = (r(1, 0) - r(0, 1)) * inv;
        q.w = s / 4.0f;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2));
        const float inv = 1.0f / s;
        q.x = s / 4.0f;
        q.y = (r(1, 0) + r(0, 1)) * inv;
        q.z = (r(2, 0) + r(0, 2)) * inv;
        q.w = (r(2, 1) - r(1, 2)) * inv;
    } else if (r(1, 1) > r(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2));
        const float inv = 1.0f / s;
        q.x = (r(1, 0) + r(0, 1)) * inv;
        q.y = s / 4.0f;
        q.z = (r(2, 1) + r(1, 2)) * inv;
        q.w = (r(0, 2) - r(2, 0)) * inv;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1));
        const float inv = 1.0f / s;
        q.x = (r(2, 0) + r(0, 2)) * inv;
        q.y = (r(2, 1) + r(1, 2)) * inv;
        q.z = s / 4.0f;
        q.w = (r(1, 0) - r(0, 1)) * inv;
    }
    // Takes out the length error left by rounding in the matrix.
    const float len = q.norm();
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w /= len;
    return q;
}

// The axis in x, y, z must have unit length, and w is the angle in radians. Neither is checked or
// normalised.
void Rotation::setFromAxisAngle(const Vector4d& a) {
    const float x = a.x, y = a.y, z = a.z;
    const float c = std::cos(a.w);
    const float s = std::sin(a.w);
    const float t = 1.0f - c;
    m[0] = 1.0f - t * (y * y + z * z);
    m[1] = t * x * y - z * s;
    m[2] = t * x * z + y * s;
    m[3] = t * x * y + z * s;
    m[4] = 1.0f - t * (x * x + z * z);
    m[5] = t * y * z - x * s;
    m[6] = t * x * z - y * s;
    m[7] = t * y * z + x * s;
    m[8] = 1.0f - t * (x * x + y * y);
}

Vector4d Rotation::getAxisAngle() const {
    const Rotation& r = *this;
    const float eps1 = 0.01f;
    const float eps2 = 0.1f;

    // Each difference is twice an axis component times the sine of the angle, so all three are
    // small only near no turn or half a turn. The negated comparisons also send NaN entries into
    // this branch.
    if (!(std::fabs(r(0, 1) - r(1, 0)) < eps1) || !(std::fabs(r(0, 2) - r(2, 0)) < eps1) ||
        !(std::fabs(r(1, 2) - r(2, 1)) < eps1)) {
        Vector3d axis(r(2, 1) - r(1, 2), r(0, 2) - r(2, 0), r(1, 0) - r(0, 1));
        const float sq = axis.squaredNorm();
        if (sq > 1e-6f) axis /= std::sqrt(sq);
        // The trace is 1 + 2cos(angle): a quarter turn has trace 1 and gives acos(0).
        const float angle = std::acos((r(0, 0) + r(1, 1) + r(2, 2) - 1.0f) / 2.0f);
        return Vector4d(axis.x, axis.y, axis.z, angle);
    }

    // A trace near 3 means almost no turn, where the axis is undetermined, so the x axis with
    // angle 0 is returned. A turn of 0.004 about z has a difference of 0.008 and is reported as 0.
    if (std::fabs(r(0, 1) + r(1, 0)) < eps2 && std::fabs(r(0, 2) + r(2, 0)) < eps2 &&
        std::fabs(r(1, 2) + r(2, 1)) < eps2 &&
        std::fabs(r(0, 0) + r(1, 1) + r(2, 2) - 3.0f) < eps2) {
        return Vector4d(1.0f, 0.0f, 0.0f, 0.0f);
    }

    // Half a turn: the axis comes from the symmetric part.
    const float xx = (r(0, 0) + 1.0f) / 2.0f;
    const float yy = (r(1, 1) + 1.0f) / 2.0f;
    const float zz = (r(2, 2) + 1.0f) / 2.0f;
    // At half a turn r(0, 1) and r(1, 0) are both 2xy, so a quarter of their sum is xy.
    const float xy = (r(0, 1) + r(1, 0)) / 4.0f;
    const float xz = (r(0, 2) + r(2, 0)) / 4.0f;
    const float yz = (r(1, 2) + r(2, 1)) / 4.0f;
    float x, y, z;
    // The largest component is taken as the positive root and the others are divided by it, which
    // keeps the divisor away from 0. The diagonal (-1, -1, 1) gives zz = 1 and the axis (0, 0, 1).
    if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        if (xx < eps1) {
            x = 0.0f;
            y = kHalfSqrt2;
            z = kHalfSqrt2;
        } else {
            x = std::sqrt(xx);
            y = xy / x;
            z = xz / x;
        }
    } else if (r(1, 1) > r(2, 2)) {
        if (yy < eps1) {
            x = kHalfSqrt2;
            y = 0.0f;
            z = kHalfSqrt2;
        } else {
            y = std::sqrt(yy);
            x = xy / y;
            z = yz / y;
        }
    } else {
        if (zz < eps1) {
            x = kHalfSqrt2;
            y = kHalfSqrt2;
            z = 0.0f;
        } else {
            z = std::sqrt(zz);
            x = xz / z;
            y = yz / z;
        }
    }
    return Vector4d(x, y, z, kPi);
}

// The matrix is Rz * Ry * Rx, so a point is turned about x first, then y, then z.
void Rotation::setFromEulerAngleRadians(const Vector3d& v) {
    const float cX = std::cos(v.x), sX = std::sin(v.x);
    const float cY = std::cos(v.y), sY = std::sin(v.y);
    const float cZ = std::cos(v.z), sZ = std::sin(v.z);
    m[0] = cY * cZ;
    m[1] = sX * sY * cZ - cX * sZ;
    m[2] = sX * sZ + cX * sY * cZ;
    m[3] = cY * sZ;
    m[4] = cX * cZ + sX * sY * sZ;
    m[5] = cX * sY * sZ - sX * cZ;
    m[6] = -sY;
    m[7] = cY * sX;
    m[8] = cX * cY;
}

Vector3d Rotation::getEulerAngleRadians() const {
    const Vector4d q = getQuaternion();
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float angleZ = std::atan2(2.0f * (x * y + w * z), x * x - y * y - z * z + w * w);
    const float angleX = std::atan2(2.0f * (y * z + x * w), w * w + z * z - x * x - y * y);
    // This is the sine of the y angle. Rounding can push it just past 1, where asin would return
    // NaN, hence the clamp.
    float s = -2.0f * (x * z - y * w);
    if (s >= 1.0f) {
        s = 1.0f;
    } else if (s <= -1.0f) {
        s = -1.0f;
    }
    // asin limits y to a quarter turn either way, so angles set with a larger y come back as
    // another triple for the same rotation: (0, 120, 0) in degrees reads as x and z at half a turn
    // and y = 60. At y = ±90 degrees both atan2 calls get arguments near 0, and x and z cannot be
    // told apart.
    const float angleY = std::asin(s);
    return Vector3d(angleX, angleY, angleZ);
}

void Rotation::setFromEulerAngleDegrees(const Vector3d& v) {
    setFromEulerAngleRadians(Vector3d(v.x * kDegToRad, v.y * kDegToRad, v.z * kDegToRad));
}

Vector3d Rotation::getEulerAngleDegrees() const {
    const Vector3d r = getEulerAngleRadians();
    return Vector3d(r.x * kRadToDeg, r.y * kRadToDeg, r.z * kRadToDeg);
}

Vector3d Rotation::rotatePoint(const Vector3d& p) const {
    return Vector3d(m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                    m[6] * p.x + m[7] * p.y + m[8] * p.z);
}

// The product applies o first and then this rotation. Nothing is re-orthonormalised, so rounding
// builds up over long chains.
Rotation Rotation::operator*(const Rotation& o) const {
    float r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = m[3 * i] * o.m[j] + m[3 * i + 1] * o.m[3 + j] + m[3 * i + 2] * o.m[6 + j];
        }
    }
    return Rotation(r);
}

// The transpose, which equals the inverse only while the matrix is orthonormal.
Rotation Rotation::inverse() const {
    const float t[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    return Rotation(t);
}

float Rotation::getAngleToRotation(const Rotation& o) const {
    // trace(this * o^T): row i of this against row i of o.
    float trace = 0.0f;
    for (int i = 0; i < 3; ++i) {
        trace += m[3 * i] * o.m[3 * i] + m[3 * i + 1] * o.m[3 * i + 1] + m[3 * i + 2] * o.m[3 * i + 2];
    }
    // For an angle a between the two, q is 4cos²(a/2). A quarter turn has trace 1 and q = 2, and 2
    // * acos(0.7071) gives it back. The two limits keep rounding from reaching sqrt below 0 or
    // acos above 1.
    const float q = 1.0f + trace;
    if (q < 1e-8f) return kPi;
    if (q > 4.0f) return 0.0f;
    return 2.0f * std::acos(std::sqrt(q) / 2.0f);
}

// The tolerance is about 0.63 degrees. Equality is therefore not transitive: small steps can add
// up to a rotation that no longer matches.
bool Rotation::isEqual(const Rotation& o) const { return getAngleToRotation(o) < 0.011f; }

Rotation Rotation::interpolateRotation(const Rotation& o, float t) const {
    const Vector4d q1 = getQuaternion();
    Vector4d q2 = o.getQuaternion();
    // q and -q are the same rotation; flipping the sign makes the blend take the shorter way
    // round.
    if (q1.dot(q2) < 0.0f) q2 = -q2;
    // A straight blend that is normalised afterwards, so the turn does not advance evenly with t.
    // t is not clamped to 0 to 1.
    Vector4d q = q2 * t + q1 * (1.0f - t);
    const float len = q.norm();
    if (len > 0.0001f) {
        q /= len;
        return Rotation(q);
    }
    // Reached when the length is close to 0 or NaN: the nearer end is returned, which is o from t
    // = 0.5 on.
    return t < 0.5f ? *this : o;
}

}  // namespace trelvo
