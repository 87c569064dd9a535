#ifndef VELA_CORE_VECTOR3D_H
#define VELA_CORE_VECTOR3D_H

#include "engine/core/velaMath.h"

namespace vela {
namespace core {

template <class T>
class vector3d {
 public:
  vector3d() : X(0), Y(0), Z(0) {}
  vector3d(T nx, T ny, T nz) : X(nx), Y(ny), Z(nz) {}
  explicit vector3d(T n) : X(n), Y(n), Z(n) {}

  vector3d<T> operator-() const { return vector3d<T>(-X, -Y, -Z); }

  vector3d<T> operator+(const vector3d<T>& o) const { return vector3d<T>(X + o.X, Y + o.Y, Z + o.Z); }
  vector3d<T>& operator+=(const vector3d<T>& o) {
    X += o.X;
    Y += o.Y;
    Z += o.Z;
    return *this;
  }
  vector3d<T> operator+(const T val) const { return vector3d<T>(X + val, Y + val, Z + val); }
  vector3d<T> operator-(const vector3d<T>& o) const { return vector3d<T>(X - o.X, Y - o.Y, Z - o.Z); }
  vector3d<T>& operator-=(const vector3d<T>& o) {
    X -= o.X;
    Y -= o.Y;
    Z -= o.Z;
    return *this;
  }
  vector3d<T> operator-(const T val) const { return vector3d<T>(X - val, Y - val, Z - val); }
  vector3d<T> operator*(const vector3d<T>& o) const { return vector3d<T>(X * o.X, Y * o.Y, Z * o.Z); }
  vector3d<T>& operator*=(const vector3d<T>& o) {
    X *= o.X;
    Y *= o.Y;
    Z *= o.Z;
    return *this;
  }
  vector3d<T> operator*(const T v) const { return vector3d<T>(X * v, Y * v, Z * v); }
  vector3d<T>& operator*=(const T v) {
    X *= v;
    Y *= v;
    Z *= v;
    return *this;
  }
  vector3d<T> operator/(const vector3d<T>& o) const { return vector3d<T>(X / o.X, Y / o.Y, Z / o.Z); }
  vector3d<T>& operator/=(const vector3d<T>& o) {
    X /= o.X;
    Y /= o.Y;
    Z /= o.Z;
    return *this;
  }
  vector3d<T> operator/(const T v) const {
    const T i = static_cast<T>(1.0) / v;
    return vector3d<T>(X * i, Y * i, Z * i);
  }
  vector3d<T>& operator/=(const T v) {
    const T i = static_cast<T>(1.0) / v;
    X *= i;
    Y *= i;
    Z *= i;
    return *this;
  }

  // Exact comparison.
  bool operator==(const vector3d<T>& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
  bool operator!=(const vector3d<T>& o) const { return !(*this == o); }
  // Strict weak order X, then Y, then Z (for sorting).
  bool operator<(const vector3d<T>& o) const {
    if (X != o.X) return X < o.X;
    if (Y != o.Y) return Y < o.Y;
    return Z < o.Z;
  }

  // Every component of other within tolerance of this one.
  bool equals(const vector3d<T>& other, const T tolerance = static_cast<T>(ROUNDING_ERROR_f32)) const {
    return core::equals(X, other.X, tolerance) && core::equals(Y, other.Y, tolerance) &&
           core::equals(Z, other.Z, tolerance);
  }

  vector3d<T>& set(const T nx, const T ny, const T nz) {
    X = nx;
    Y = ny;
    Z = nz;
    return *this;
  }
  vector3d<T>& set(const vector3d<T>& p) {
    X = p.X;
    Y = p.Y;
    Z = p.Z;
    return *this;
  }

  T getLength() const { return core::squareroot(X * X + Y * Y + Z * Z); }
  T getLengthSQ() const { return X * X + Y * Y + Z * Z; }
  T dotProduct(const vector3d<T>& o) const { return X * o.X + Y * o.Y + Z * o.Z; }
  T getDistanceFrom(const vector3d<T>& o) const { return vector3d<T>(X - o.X, Y - o.Y, Z - o.Z).getLength(); }
  T getDistanceFromSQ(const vector3d<T>& o) const {
    return vector3d<T>(X - o.X, Y - o.Y, Z - o.Z).getLengthSQ();
  }

  vector3d<T> crossProduct(const vector3d<T>& p) const {
    return vector3d<T>(Y * p.Z - Z * p.Y, Z * p.X - X * p.Z, X * p.Y - Y * p.X);
  }

  bool isBetweenPoints(const vector3d<T>& begin, const vector3d<T>& end) const {
    const T f = (end - begin).getLengthSQ();
    return getDistanceFromSQ(begin) <= f && getDistanceFromSQ(end) <= f;
  }

  // Unit length; a vector with squared length within 1e-8 of 0 stays as it is.
  vector3d<T>& normalize() {
    const f64 length = X * X + Y * Y + Z * Z;
    if (core::equals(length, 0.0, 1e-8)) return *this;
    const f64 inv = core::reciprocal_squareroot(length);
    X = static_cast<T>(X * inv);
    Y = static_cast<T>(Y * inv);
    Z = static_cast<T>(Z * inv);
    return *this;
  }

  vector3d<T>& setLength(T newlength) {
    normalize();
    return (*this *= newlength);
  }

  vector3d<T>& invert() {
    X *= -1;
    Y *= -1;
    Z *= -1;
    return *this;
  }

  // Rotations about an axis through center, degrees in double precision.
  void rotateXZBy(f64 degrees, const vector3d<T>& center = vector3d<T>()) {
    rotatePlanar(X, Z, center.X, center.Z, degrees);
  }

  void rotateXYBy(f64 degrees, const vector3d<T>& center = vector3d<T>()) {
    rotatePlanar(X, Y, center.X, center.Y, degrees);
  }

  // Positive angles turn +Y towards +Z.
  void rotateYZBy(f64 degrees, const vector3d<T>& center = vector3d<T>()) {
    rotatePlanar(Y, Z, center.Y, center.Z, degrees);
  }

  vector3d<T> getInterpolated(const vector3d<T>& other, f64 d) const {
    const f64 inv = 1.0 - d;
    return vector3d<T>(static_cast<T>(other.X * inv + X * d), static_cast<T>(other.Y * inv + Y * d),
                       static_cast<T>(other.Z * inv + Z * d));
  }

  // Euler angles (degrees) that turn +Z towards this direction; Z is 0.
  vector3d<T> getHorizontalAngle() const {
    vector3d<T> angle;
    const f64 tmp = std::atan2(static_cast<f64>(X), static_cast<f64>(Z)) * RADTODEG64;
    angle.Y = static_cast<T>(tmp);
    if (angle.Y < 0) angle.Y += 360;
    if (angle.Y >= 360) angle.Y -= 360;
    const f64 z1 = core::squareroot(static_cast<f64>(X) * X + static_cast<f64>(Z) * Z);
    angle.X = static_cast<T>(std::atan2(z1, static_cast<f64>(Y)) * RADTODEG64 - 90.0);
    if (angle.X < 0) angle.X += 360;
    if (angle.X >= 360) angle.X -= 360;
    return angle;
  }

  // This vector's components as Euler angles in degrees, applied to forwards.
  vector3d<T> rotationToDirection(const vector3d<T>& forwards = vector3d<T>(0, 0, 1)) const {
    // Same arithmetic as CMatrix4::setRotationDegrees followed by rotateVect.
    const f64 cr = std::cos(static_cast<f64>(static_cast<f32>(X) * DEGTORAD));
    const f64 sr = std::sin(static_cast<f64>(static_cast<f32>(X) * DEGTORAD));
    const f64 cp = std::cos(static_cast<f64>(static_cast<f32>(Y) * DEGTORAD));
    const f64 sp = std::sin(static_cast<f64>(static_cast<f32>(Y) * DEGTORAD));
    const f64 cy = std::cos(static_cast<f64>(static_cast<f32>(Z) * DEGTORAD));
    const f64 sy = std::sin(static_cast<f64>(static_cast<f32>(Z) * DEGTORAD));
    const f64 srsp = sr * sp;
    const f64 crsp = cr * sp;
    const f32 m[] = {static_cast<f32>(cp * cy),          static_cast<f32>(cp * sy),
                     static_cast<f32>(-sp),              static_cast<f32>(srsp * cy - cr * sy),
                     static_cast<f32>(srsp * sy + cr * cy), static_cast<f32>(sr * cp),
                     static_cast<f32>(crsp * cy + sr * sy), static_cast<f32>(crsp * sy - sr * cy),
                     static_cast<f32>(cr * cp)};
    const f32 fx = static_cast<f32>(forwards.X), fy = static_cast<f32>(forwards.Y), fz = static_cast<f32>(forwards.Z);
    return vector3d<T>(static_cast<T>(fx * m[0] + fy * m[3] + fz * m[6]),
                       static_cast<T>(fx * m[1] + fy * m[4] + fz * m[7]),
                       static_cast<T>(fx * m[2] + fy * m[5] + fz * m[8]));
  }

  void getAs4Values(T* array) const {
    array[0] = X;
    array[1] = Y;
    array[2] = Z;
    array[3] = 0;
  }

  T X;
  T Y;
  T Z;
};

typedef vector3d<f32> vector3df;
typedef vector3d<s32> vector3di;

template <class S, class T>
vector3d<T> operator*(const S scalar, const vector3d<T>& vector) {
  return vector * scalar;
}

}  // namespace core
}  // namespace vela

#endif
