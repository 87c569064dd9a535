/*
 * Represents a 2D segment by its two end points, with translation, measuring and a segment
 * crossing test. Translation moves both ends alike, so length and direction are kept.
 */
#ifndef VELA_CORE_LINE2D_H
#define VELA_CORE_LINE2D_H

#include "engine/core/vector2d.h"

namespace vela {
namespace core {

template <class T>
class line2d {
 public:
  line2d() : start(0, 0), end(1, 1) {}
  line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}
  line2d(const vector2d<T>& s, const vector2d<T>& e) : start(s), end(e) {}

  line2d<T> operator+(const vector2d<T>& point) const { return line2d<T>(start + point, end + point); }
  line2d<T>& operator+=(const vector2d<T>& point) {
    start += point;
    end += point;
    return *this;
  }
  line2d<T> operator-(const vector2d<T>& point) const { return line2d<T>(start - point, end - point); }
  line2d<T>& operator-=(const vector2d<T>& point) {
    start -= point;
    end -= point;
    return *this;
  }
  // Direction is ignored: a segment equals the same one with its ends swapped.
  bool operator==(const line2d<T>& other) const {
    return (start == other.start && end == other.end) || (end == other.start && start == other.end);
  }
  bool operator!=(const line2d<T>& other) const { return !(*this == other); }

  void setLine(const T& xa, const T& ya, const T& xb, const T& yb) {
    start.set(xa, ya);
    end.set(xb, yb);
  }
  void setLine(const vector2d<T>& nstart, const vector2d<T>& nend) {
    start = nstart;
    end = nend;
  }

  T getLength() const { return start.getDistanceFrom(end); }
  T getLengthSQ() const { return start.getDistanceFromSQ(end); }
  vector2d<T> getMiddle() const { return (start + end) / static_cast<T>(2); }
  vector2d<T> getVector() const { return vector2d<T>(end.X - start.X, end.Y - start.Y); }

  // Where the two segments cross; false when they do not.
  bool intersectWith(const line2d<T>& l, vector2d<T>& out) const {
    // d is the cross product of the two directions. Casting the first factor makes each product
    // run in f64 rather than in T.
    const f64 d = static_cast<f64>(l.end.Y - l.start.Y) * (end.X - start.X) -
                  static_cast<f64>(l.end.X - l.start.X) * (end.Y - start.Y);
    const f64 na = static_cast<f64>(l.end.X - l.start.X) * (start.Y - l.start.Y) -
                   static_cast<f64>(l.end.Y - l.start.Y) * (start.X - l.start.X);
    const f64 nb = static_cast<f64>(end.X - start.X) * (start.Y - l.start.Y) -
                   static_cast<f64>(end.Y - start.Y) * (start.X - l.start.X);
    // d is 0 for parallel segments and when either has zero length, so overlapping collinear
    // segments also answer false. out is left untouched on failure.
    if (d == 0.0) return false;
    // ua is the position along this segment and ub along l, both from 0 at start to 1 at end, so
    // touching end points count. For (0,0)-(4,4) and (0,4)-(4,0), d is -32 and na and nb are -16;
    // both positions are 0.5 and out becomes (2, 2).
    const f64 ua = na / d;
    const f64 ub = nb / d;
    if (ua < 0.0 || ua > 1.0 || ub < 0.0 || ub > 1.0) return false;
    // With an integer T the cast drops the fraction, so out may lie slightly off both segments.
    out.X = static_cast<T>(start.X + ua * (end.X - start.X));
    out.Y = static_cast<T>(start.Y + ua * (end.Y - start.Y));
    return true;
  }

  vector2d<T> start;
  vector2d<T> end;
};

typedef line2d<f32> line2df;
typedef line2d<s32> line2di;

}  // namespace core
}  // namespace vela

#endif
