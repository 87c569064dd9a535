#ifndef VELA_CORE_RECT_H
#define VELA_CORE_RECT_H

#include "engine/core/dimension2d.h"
#include "engine/core/vector2d.h"

namespace vela {
namespace core {

template <class T>
class rect {
 public:
  rect() : UpperLeftCorner(0, 0), LowerRightCorner(0, 0) {}
  rect(T x, T y, T x2, T y2) : UpperLeftCorner(x, y), LowerRightCorner(x2, y2) {}
  rect(const vector2d<T>& upperLeft, const vector2d<T>& lowerRight)
      : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight) {}
  template <class U>
  rect(const vector2d<T>& pos, const dimension2d<U>& size)
      : UpperLeftCorner(pos), LowerRightCorner(pos.X + static_cast<T>(size.Width), pos.Y + static_cast<T>(size.Height)) {}

  rect<T> operator+(const vector2d<T>& pos) const {
    rect<T> ret(*this);
    return ret += pos;
  }
  rect<T>& operator+=(const vector2d<T>& pos) {
    UpperLeftCorner += pos;
    LowerRightCorner += pos;
    return *this;
  }
  rect<T> operator-(const vector2d<T>& pos) const {
    rect<T> ret(*this);
    return ret -= pos;
  }
  rect<T>& operator-=(const vector2d<T>& pos) {
    UpperLeftCorner -= pos;
    LowerRightCorner -= pos;
    return *this;
  }

  bool operator==(const rect<T>& other) const {
    return UpperLeftCorner == other.UpperLeftCorner && LowerRightCorner == other.LowerRightCorner;
  }
  bool operator!=(const rect<T>& other) const { return !(*this == other); }

  T getArea() const { return getWidth() * getHeight(); }

  bool isPointInside(const vector2d<T>& pos) const {
    return UpperLeftCorner.X <= pos.X && UpperLeftCorner.Y <= pos.Y && LowerRightCorner.X >= pos.X &&
           LowerRightCorner.Y >= pos.Y;
  }

  bool isRectCollided(const rect<T>& other) const {
    return LowerRightCorner.Y > other.UpperLeftCorner.Y && UpperLeftCorner.Y < other.LowerRightCorner.Y &&
           LowerRightCorner.X > other.UpperLeftCorner.X && UpperLeftCorner.X < other.LowerRightCorner.X;
  }

  // Cuts this rectangle to other.
  void clipAgainst(const rect<T>& other) {
    if (other.LowerRightCorner.X < LowerRightCorner.X) LowerRightCorner.X = other.LowerRightCorner.X;
    if (other.LowerRightCorner.Y < LowerRightCorner.Y) LowerRightCorner.Y = other.LowerRightCorner.Y;
    if (other.UpperLeftCorner.X > UpperLeftCorner.X) UpperLeftCorner.X = other.UpperLeftCorner.X;
    if (other.UpperLeftCorner.Y > UpperLeftCorner.Y) UpperLeftCorner.Y = other.UpperLeftCorner.Y;
    if (UpperLeftCorner.Y > LowerRightCorner.Y) UpperLeftCorner.Y = LowerRightCorner.Y;
    if (UpperLeftCorner.X > LowerRightCorner.X) UpperLeftCorner.X = LowerRightCorner.X;
  }

  T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
  T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }

  // Swaps corners so that UpperLeftCorner is the smaller one.
  void repair() {
    if (LowerRightCorner.X < UpperLeftCorner.X) core::swap(LowerRightCorner.X, UpperLeftCorner.X);
    if (LowerRightCorner.Y < UpperLeftCorner.Y) core::swap(LowerRightCorner.Y, UpperLeftCorner.Y);
  }

  bool isValid() const {
    return (LowerRightCorner.X >= UpperLeftCorner.X) && (LowerRightCorner.Y >= UpperLeftCorner.Y);
  }

  vector2d<T> getCenter() const {
    return vector2d<T>((UpperLeftCorner.X + LowerRightCorner.X) / 2, (UpperLeftCorner.Y + LowerRightCorner.Y) / 2);
  }

  dimension2d<T> getSize() const { return dimension2d<T>(getWidth(), getHeight()); }

  void addInternalPoint(const vector2d<T>& p) { addInternalPoint(p.X, p.Y); }
  void addInternalPoint(T x, T y) {
    if (x > LowerRightCorner.X) LowerRightCorner.X = x;
    if (y > LowerRightCorner.Y) LowerRightCorner.Y = y;
    if (x < UpperLeftCorner.X) UpperLeftCorner.X = x;
    if (y < UpperLeftCorner.Y) UpperLeftCorner.Y = y;
  }

  vector2d<T> UpperLeftCorner;
  vector2d<T> LowerRightCorner;
};

typedef rect<f32> rectf;
typedef rect<s32> recti;

}  // namespace core
}  // namespace vela

#endif
