#ifndef VELA_CORE_QUATERNION_H
#define VELA_CORE_QUATERNION_H

#include "engine/core/CMatrix4.h"
#include "engine/core/vector3d.h"
#include "engine/core/velaMath.h"

namespace vela {
namespace core {

// X, Y, Z and the scalar part W; identity (0, 0, 0, 1).
class quaternion {
 public:
  quaternion() : X(0.0f), Y(0.0f), Z(0.0f), W(1.0f) {}
  quaternion(f32 x, f32 y, f32 z, f32 w) : X(x), Y(y), Z(z), W(w) {}
  // From Euler angles in radians.
  quaternion(f32 x, f32 y, f32 z) { set(x, y, z); }
  explicit quaternion(const vector3df& vec) { set(vec.X, vec.Y, vec.Z); }
  explicit quaternion(const CMatrix4& mat) { setFromMatrix(mat); }

  bool operator==(const quaternion& other) const {
    return X == other.X && Y == other.Y && Z == other.Z && W == other.W;
  }
  bool operator!=(const quaternion& other) const { return !(*this == other); }

  quaternion operator+(const quaternion& b) const { return quaternion(X + b.X, Y + b.Y, Z + b.Z, W + b.W); }

  // this * other.
  quaternion operator*(const quaternion& other) const {
    quaternion tmp;
    tmp.W = (other.W * W) - (other.X * X) - (other.Y * Y) - (other.Z * Z);
    tmp.X = (W * other.X) + (other.W * X) + (other.Y * Z) - (Y * other.Z);
    tmp.Y = (W * other.Y) + (other.W * Y) + (other.Z * X) - (Z * other.X);
    tmp.Z = (W * other.Z) + (other.W * Z) + (Y * other.X) - (other.Y * X);
    return tmp;
  }
  quaternion& operator*=(const quaternion& other) { return (*this = (*this) * other); }
  quaternion operator*(f32 s) const { return quaternion(s * X, s * Y, s * Z, s * W); }
  quaternion& operator*=(f32 s) {
    X *= s;
    Y *= s;
    Z *= s;
    W *= s;
    return *this;
  }

  // Rotates v by this quaternion.
  vector3df operator*(const vector3df& v) const {
    vector3df uv, uuv;
    const vector3df qvec(X, Y, Z);
    uv = qvec.crossProduct(v);
    uuv = qvec.crossProduct(uv);
    uv *= (2.0f * W);
    uuv *= 2.0f;
    return v + uv + uuv;
  }

  quaternion& set(f32 x, f32 y, f32 z, f32 w) {
    X = x;
    Y = y;
    Z = z;
    W = w;
    return *this;
  }

  // From Euler angles in radians; normalised.
  quaternion& set(f32 x, f32 y, f32 z) {
    f64 angle;
    angle = x * 0.5;
    const f64 sr = std::sin(angle);
    const f64 cr = std::cos(angle);
    angle = y * 0.5;
    const f64 sp = std::sin(angle);
    const f64 cp = std::cos(angle);
    angle = z * 0.5;
    const f64 sy = std::sin(angle);
    const f64 cy = std::cos(angle);
    const f64 cpcy = cp * cy;
    const f64 spcy = sp * cy;
    const f64 cpsy = cp * sy;
    const f64 spsy = sp * sy;
    X = static_cast<f32>(sr * cpcy - cr * spsy);
    Y = static_cast<f32>(cr * spcy + sr * cpsy);
    Z = static_cast<f32>(cr * cpsy - sr * spcy);
    W = static_cast<f32>(cr * cpcy + sr * spsy);
    return normalize();
  }
  quaternion& set(const vector3df& vec) { return set(vec.X, vec.Y, vec.Z); }
  quaternion& set(const quaternion& quat) { return (*this = quat); }

  bool equals(const quaternion& other, const f32 tolerance = ROUNDING_ERROR_f32) const {
    return core::equals(X, other.X, tolerance) && core::equals(Y, other.Y, tolerance) &&
           core::equals(Z, other.Z, tolerance) && core::equals(W, other.W, tolerance);
  }

  // A squared length of exactly 1 leaves the quaternion untouched.
  quaternion& normalize() {
    const f32 n = X * X + Y * Y + Z * Z + W * W;
    if (n == 1) return *this;
    return (*this *= core::reciprocal_squareroot(n));
  }

  CMatrix4 getMatrix() const {
    CMatrix4 m(CMatrix4::EM4CONST_NOTHING);
    getMatrix(m);
    return m;
  }

  void getMatrix(CMatrix4& dest) const { getMatrixCenter(dest, vector3df(0, 0, 0)); }

  // As getMatrix, with translation in M[12..14].
  void getMatrixCenter(CMatrix4& dest, const vector3df& translation) const {
    dest[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
    dest[1] = 2.0f * X * Y - 2.0f * Z * W;
    dest[2] = 2.0f * X * Z + 2.0f * Y * W;
    dest[3] = 0.0f;
    dest[4] = 2.0f * X * Y + 2.0f * Z * W;
    dest[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
    dest[6] = 2.0f * Z * Y - 2.0f * X * W;
    dest[7] = 0.0f;
    dest[8] = 2.0f * X * Z - 2.0f * Y * W;
    dest[9] = 2.0f * Z * Y + 2.0f * X * W;
    dest[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
    dest[11] = 0.0f;
    dest[12] = translation.X;
    dest[13] = translation.Y;
    dest[14] = translation.Z;
    dest[15] = 1.f;
  }

  // The transpose of getMatrix (translation zero).
  void getMatrix_transposed(CMatrix4& dest) const {
    CMatrix4 m(CMatrix4::EM4CONST_NOTHING);
    getMatrix(m);
    m.getTransposed(dest);
    dest[3] = dest[7] = dest[11] = 0.f;
    dest[12] = dest[13] = dest[14] = 0.f;
    dest[15] = 1.f;
  }

  // Inverse of getMatrix (trace method), normalised.
  quaternion& setFromMatrix(const CMatrix4& m) {
    const f32 diag = m[0] + m[5] + m[10] + 1;
    if (diag > 0.0f) {
      const f32 scale = std::sqrt(diag) * 2.0f;
      X = (m[9] - m[6]) / scale;
      Y = (m[2] - m[8]) / scale;
      Z = (m[4] - m[1]) / scale;
      W = 0.25f * scale;
    } else if (m[0] > m[5] && m[0] > m[10]) {
      const f32 scale = std::sqrt(1.0f + m[0] - m[5] - m[10]) * 2.0f;
      X = 0.25f * scale;
      Y = (m[4] + m[1]) / scale;
      Z = (m[2] + m[8]) / scale;
      W = (m[9] - m[6]) / scale;
    } else if (m[5] > m[10]) {
      const f32 scale = std::sqrt(1.0f + m[5] - m[0] - m[10]) * 2.0f;
      X = (m[4] + m[1]) / scale;
      Y = 0.25f * scale;
      Z = (m[9] + m[6]) / scale;
      W = (m[2] - m[8]) / scale;
    } else {
      const f32 scale = std::sqrt(1.0f + m[10] - m[0] - m[5]) * 2.0f;
      X = (m[2] + m[8]) / scale;
      Y = (m[9] + m[6]) / scale;
      Z = 0.25f * scale;
      W = (m[4] - m[1]) / scale;
    }
    return normalize();
  }

  quaternion& makeInverse() {
    X = -X;
    Y = -Y;
    Z = -Z;
    return *this;
  }

  quaternion& makeIdentity() {
    W = 1.f;
    X = 0.f;
    Y = 0.f;
    Z = 0.f;
    return *this;
  }

  f32 dotProduct(const quaternion& q2) const { return (X * q2.X) + (Y * q2.Y) + (Z * q2.Z) + (W * q2.W); }

  quaternion& lerp(quaternion q1, quaternion q2, f32 time) {
    const f32 scale = 1.0f - time;
    return (*this = (q1 * scale) + (q2 * time));
  }

  // Spherical interpolation along the shorter arc; lerp when the two are close.
  quaternion& slerp(quaternion q1, quaternion q2, f32 time, f32 threshold = .05f) {
    f32 angle = q1.dotProduct(q2);
    if (angle < 0.0f) {
      q1 *= -1.0f;
      angle *= -1.0f;
    }
    if (angle <= (1 - threshold)) {
      const f32 theta = std::acos(angle);
      const f32 invsintheta = core::reciprocal(std::sin(theta));
      const f32 scale = std::sin(theta * (1.0f - time)) * invsintheta;
      const f32 invscale = std::sin(theta * time) * invsintheta;
      return (*this = (q1 * scale) + (q2 * invscale));
    }
    return lerp(q1, q2, time);
  }

  // Axis is taken as given (not normalised).
  quaternion& fromAngleAxis(f32 angle, const vector3df& axis) {
    const f32 fHalfAngle = 0.5f * angle;
    const f32 fSin = std::sin(fHalfAngle);
    W = std::cos(fHalfAngle);
    X = fSin * axis.X;
    Y = fSin * axis.Y;
    Z = fSin * axis.Z;
    return *this;
  }

  void toAngleAxis(f32& angle, vector3df& axis) const {
    const f32 scale = std::sqrt(X * X + Y * Y + Z * Z);
    if (core::iszero(scale) || W > 1.0f || W < -1.0f) {
      angle = 0.0f;
      axis.X = 0.0f;
      axis.Y = 1.0f;
      axis.Z = 0.0f;
    } else {
      const f32 invscale = core::reciprocal(scale);
      angle = 2.0f * std::acos(W);
      axis.X = X * invscale;
      axis.Y = Y * invscale;
      axis.Z = Z * invscale;
    }
  }

  // Euler angles in radians.
  void toEuler(vector3df& euler) const {
    const f64 sqw = W * W;
    const f64 sqx = X * X;
    const f64 sqy = Y * Y;
    const f64 sqz = Z * Z;
    const f64 test = 2.0 * (Y * W - X * Z);
    if (core::equals(test, 1.0, 0.000001)) {
      euler.Z = static_cast<f32>(-2.0 * std::atan2(X, W));
      euler.X = 0;
      euler.Y = static_cast<f32>(PI64 / 2.0);
    } else if (core::equals(test, -1.0, 0.000001)) {
      euler.Z = static_cast<f32>(2.0 * std::atan2(X, W));
      euler.X = 0;
      euler.Y = static_cast<f32>(PI64 / -2.0);
    } else {
      euler.Z = static_cast<f32>(std::atan2(2.0 * (X * Y + Z * W), (sqx - sqy - sqz + sqw)));
      euler.X = static_cast<f32>(std::atan2(2.0 * (Y * Z + X * W), (-sqx - sqy + sqz + sqw)));
      euler.Y = static_cast<f32>(std::asin(core::clamp(test, -1.0, 1.0)));
    }
  }

  // The shortest rotation taking from onto to.
  quaternion& rotationFromTo(const vector3df& from, const vector3df& to) {
    vector3df v0 = from;
    vector3df v1 = to;
    v0.normalize();
    v1.normalize();
    const f32 d = v0.dotProduct(v1);
    if (d >= 1.0f) return makeIdentity();
    if (d <= -1.0f) {
      vector3df axis(1.0f, 0.f, 0.f);
      axis = axis.crossProduct(v0);
      if (axis.getLength() == 0) axis.set(0.f, 1.f, 0.f);
      return this->fromAngleAxis(PI, axis);
    }
    const f32 s = std::sqrt((1 + d) * 2);
    const f32 invs = 1.f / s;
    const vector3df c = v0.crossProduct(v1) * invs;
    return set(c.X, c.Y, c.Z, s * 0.5f);
  }

  f32 X;
  f32 Y;
  f32 Z;
  f32 W;
};

}  // namespace core
}  // namespace vela

#endif
