#ifndef VELA_CORE_LINE3D_H
#define VELA_CORE_LINE3D_H

#include "engine/core/vector3d.h"

namespace vela {
namespace core {

template <class T>
class line3d {
 public:
  line3d() : start(0, 0, 0), end(1, 1, 1) {}
  line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}
  line3d(const vector3d<T>& s, const vector3d<T>& e) : start(s), end(e) {}

  line3d<T> operator+(const vector3d<T>& point) const { return line3d<T>(start + point, end + point); }
  line3d<T>& operator+=(const vector3d<T>& point) {
    start += point;
    end += point;
    return *this;
  }
  line3d<T> operator-(const vector3d<T>& point) const { return line3d<T>(start - point, end - point); }
  line3d<T>& operator-=(const vector3d<T>& point) {
    start -= point;
    end -= point;
    return *this;
  }
  bool operator==(const line3d<T>& other) const {
    return (start == other.start && end == other.end) || (end == other.start && start == other.end);
  }
  bool operator!=(const line3d<T>& other) const { return !(*this == other); }

  void setLine(const vector3d<T>& nstart, const vector3d<T>& nend) {
    start = nstart;
    end = nend;
  }

  T getLength() const { return start.getDistanceFrom(end); }
  T getLengthSQ() const { return start.getDistanceFromSQ(end); }
  vector3d<T> getMiddle() const { return (start + end) / static_cast<T>(2); }
  vector3d<T> getVector() const { return end - start; }

  bool isPointBetweenStartAndEnd(const vector3d<T>& point) const { return point.isBetweenPoints(start, end); }

  // Point of the segment closest to point.
  vector3d<T> getClosestPoint(const vector3d<T>& point) const {
    vector3d<T> c = point - start;
    vector3d<T> v = end - start;
    const T d = static_cast<T>(v.getLength());
    if (d == 0) return start;
    v /= d;
    const T t = v.dotProduct(c);
    if (t < 0) return start;
    if (t > d) return end;
    v *= t;
    return start + v;
  }

  vector3d<T> start;
  vector3d<T> end;
};

typedef line3d<f32> line3df;
typedef line3d<s32> line3di;

}  // namespace core
}  // namespace vela

#endif
