#ifndef VELA_CORE_VECTOR2D_H
#define VELA_CORE_VECTOR2D_H

#include "engine/core/dimension2d.h"
#include "engine/core/velaMath.h"

namespace vela {
namespace core {

template <class T>
class vector2d {
 public:
  vector2d() : X(0), Y(0) {}
  vector2d(T nx, T ny) : X(nx), Y(ny) {}
  explicit vector2d(T n) : X(n), Y(n) {}
  explicit vector2d(const dimension2d<T>& other) : X(other.Width), Y(other.Height) {}

  vector2d<T> operator-() const { return vector2d<T>(-X, -Y); }
  vector2d<T> operator+(const vector2d<T>& other) const { return vector2d<T>(X + other.X, Y + other.Y); }
  vector2d<T>& operator+=(const vector2d<T>& other) {
    X += other.X;
    Y += other.Y;
    return *this;
  }
  vector2d<T> operator+(const T v) const { return vector2d<T>(X + v, Y + v); }
  vector2d<T> operator-(const vector2d<T>& other) const { return vector2d<T>(X - other.X, Y - other.Y); }
  vector2d<T>& operator-=(const vector2d<T>& other) {
    X -= other.X;
    Y -= other.Y;
    return *this;
  }
  vector2d<T> operator-(const T v) const { return vector2d<T>(X - v, Y - v); }
  vector2d<T> operator*(const vector2d<T>& other) const { return vector2d<T>(X * other.X, Y * other.Y); }
  vector2d<T>& operator*=(const vector2d<T>& other) {
    X *= other.X;
    Y *= other.Y;
    return *this;
  }
  vector2d<T> operator*(const T v) const { return vector2d<T>(X * v, Y * v); }
  vector2d<T>& operator*=(const T v) {
    X *= v;
    Y *= v;
    return *this;
  }
  vector2d<T> operator/(const vector2d<T>& other) const { return vector2d<T>(X / other.X, Y / other.Y); }
  vector2d<T>& operator/=(const vector2d<T>& other) {
    X /= other.X;
    Y /= other.Y;
    return *this;
  }
  vector2d<T> operator/(const T v) const { return vector2d<T>(X / v, Y / v); }
  vector2d<T>& operator/=(const T v) {
    X /= v;
    Y /= v;
    return *this;
  }

  bool operator==(const vector2d<T>& other) const { return X == other.X && Y == other.Y; }
  bool operator!=(const vector2d<T>& other) const { return !(*this == other); }

  // Every component within tolerance.
  bool equals(const vector2d<T>& other, const T tolerance = static_cast<T>(ROUNDING_ERROR_f32)) const {
    return core::equals(X, other.X, tolerance) && core::equals(Y, other.Y, tolerance);
  }

  vector2d<T>& set(T nx, T ny) {
    X = nx;
    Y = ny;
    return *this;
  }

  T getLength() const { return core::squareroot(X * X + Y * Y); }
  T getLengthSQ() const { return X * X + Y * Y; }
  T dotProduct(const vector2d<T>& other) const { return X * other.X + Y * other.Y; }
  T getDistanceFrom(const vector2d<T>& other) const { return vector2d<T>(X - other.X, Y - other.Y).getLength(); }
  T getDistanceFromSQ(const vector2d<T>& other) const {
    return vector2d<T>(X - other.X, Y - other.Y).getLengthSQ();
  }

  // Rotates around center by degrees (double precision angle).
  vector2d<T>& rotateBy(f64 degrees, const vector2d<T>& center = vector2d<T>()) {
    rotatePlanar(X, Y, center.X, center.Y, degrees);
    return *this;
  }

  vector2d<T>& normalize() {
    f32 length = static_cast<f32>(X * X + Y * Y);
    if (length == 0) return *this;
    length = core::reciprocal_squareroot(length);
    X = static_cast<T>(X * length);
    Y = static_cast<T>(Y * length);
    return *this;
  }

  vector2d<T> getInterpolated(const vector2d<T>& other, f64 d) const {
    const f64 inv = 1.0 - d;
    return vector2d<T>(static_cast<T>(other.X * inv + X * d), static_cast<T>(other.Y * inv + Y * d));
  }

  T X;
  T Y;
};

typedef vector2d<f32> vector2df;
typedef vector2d<s32> vector2di;
typedef vector2d<s32> position2di;
typedef vector2d<f32> position2df;

template <class S, class T>
vector2d<T> operator*(const S scalar, const vector2d<T>& vector) {
  return vector * scalar;
}

template <class T>
dimension2d<T>::dimension2d(const vector2d<T>& other) : Width(other.X), Height(other.Y) {}

}  // namespace core
}  // namespace vela

#endif
