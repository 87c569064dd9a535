#ifndef VELA_CORE_TRIANGLE3D_H
#define VELA_CORE_TRIANGLE3D_H

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace vela {
namespace core {

template <class T>
class triangle3d {
 public:
  triangle3d() {}
  triangle3d(const vector3d<T>& v1, const vector3d<T>& v2, const vector3d<T>& v3) : pointA(v1), pointB(v2), pointC(v3) {}

  bool operator==(const triangle3d<T>& other) const {
    return other.pointA == pointA && other.pointB == pointB && other.pointC == pointC;
  }
  bool operator!=(const triangle3d<T>& other) const { return !(*this == other); }

  void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c) {
    pointA = a;
    pointB = b;
    pointC = c;
  }

  bool isTotalInsideBox(const aabbox3d<T>& box) const {
    return box.isPointInside(pointA) && box.isPointInside(pointB) && box.isPointInside(pointC);
  }
  bool isTotalOutsideBox(const aabbox3d<T>& box) const {
    return ((pointA.X > box.MaxEdge.X) && (pointB.X > box.MaxEdge.X) && (pointC.X > box.MaxEdge.X)) ||
           ((pointA.Y > box.MaxEdge.Y) && (pointB.Y > box.MaxEdge.Y) && (pointC.Y > box.MaxEdge.Y)) ||
           ((pointA.Z > box.MaxEdge.Z) && (pointB.Z > box.MaxEdge.Z) && (pointC.Z > box.MaxEdge.Z)) ||
           ((pointA.X < box.MinEdge.X) && (pointB.X < box.MinEdge.X) && (pointC.X < box.MinEdge.X)) ||
           ((pointA.Y < box.MinEdge.Y) && (pointB.Y < box.MinEdge.Y) && (pointC.Y < box.MinEdge.Y)) ||
           ((pointA.Z < box.MinEdge.Z) && (pointB.Z < box.MinEdge.Z) && (pointC.Z < box.MinEdge.Z));
  }

  vector3d<T> closestPointOnTriangle(const vector3d<T>& p) const {
    const vector3d<T> rab = line3d<T>(pointA, pointB).getClosestPoint(p);
    const vector3d<T> rbc = line3d<T>(pointB, pointC).getClosestPoint(p);
    const vector3d<T> rca = line3d<T>(pointC, pointA).getClosestPoint(p);
    const T d1 = rab.getDistanceFrom(p);
    const T d2 = rbc.getDistanceFrom(p);
    const T d3 = rca.getDistanceFrom(p);
    if (d1 < d2) return d1 < d3 ? rab : rca;
    return d2 < d3 ? rbc : rca;
  }

  // Barycentric test with a small tolerance.
  bool isPointInside(const vector3d<T>& p) const {
    const vector3d<f64> a(pointA.X, pointA.Y, pointA.Z);
    const vector3d<f64> b(pointB.X, pointB.Y, pointB.Z);
    const vector3d<f64> c(pointC.X, pointC.Y, pointC.Z);
    const vector3d<f64> q(p.X, p.Y, p.Z);
    return isOnSameSide(q, a, b, c) && isOnSameSide(q, b, a, c) && isOnSameSide(q, c, a, b);
  }

  bool isPointInsideFast(const vector3d<T>& p) const {
    const vector3d<T> a = pointC - pointA;
    const vector3d<T> b = pointB - pointA;
    const vector3d<T> c = p - pointA;
    const f64 dotAA = a.dotProduct(a);
    const f64 dotAB = a.dotProduct(b);
    const f64 dotAC = a.dotProduct(c);
    const f64 dotBB = b.dotProduct(b);
    const f64 dotBC = b.dotProduct(c);
    const f64 invDenom = 1 / (dotAA * dotBB - dotAB * dotAB);
    const f64 u = (dotBB * dotAC - dotAB * dotBC) * invDenom;
    const f64 v = (dotAA * dotBC - dotAB * dotAC) * invDenom;
    return (u > -ROUNDING_ERROR_f32) && (v >= 0) && (u + v < 1 + ROUNDING_ERROR_f32);
  }

  bool getIntersectionWithLimitedLine(const line3d<T>& line, vector3d<T>& outIntersection) const {
    return getIntersectionWithLine(line.start, line.getVector(), outIntersection) &&
           outIntersection.isBetweenPoints(line.start, line.end);
  }

  bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                               vector3d<T>& outIntersection) const {
    if (getIntersectionOfPlaneWithLine(linePoint, lineVect, outIntersection)) return isPointInside(outIntersection);
    return false;
  }

  bool getIntersectionOfPlaneWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                      vector3d<T>& outIntersection) const {
    const vector3d<T> normal = getNormal().normalize();
    T t2;
    if (core::iszero(t2 = normal.dotProduct(lineVect))) return false;
    const T d = pointA.dotProduct(normal);
    const T t = -(normal.dotProduct(linePoint) - d) / t2;
    outIntersection = linePoint + (lineVect * t);
    return true;
  }

  // (pointB - pointA) x (pointC - pointA), not normalised.
  vector3d<T> getNormal() const { return (pointB - pointA).crossProduct(pointC - pointA); }

  bool isFrontFacing(const vector3d<T>& lookDirection) const {
    const vector3d<T> n = getNormal().normalize();
    const f32 d = static_cast<f32>(n.dotProduct(lookDirection));
    return d <= 0.0f;
  }

  plane3d<T> getPlane() const { return plane3d<T>(pointA, pointB, pointC); }

  T getArea() const { return (pointB - pointA).crossProduct(pointC - pointA).getLength() * static_cast<T>(0.5); }

  vector3d<T> pointA;
  vector3d<T> pointB;
  vector3d<T> pointC;

 private:
  static bool isOnSameSide(const vector3d<f64>& p1, const vector3d<f64>& p2, const vector3d<f64>& a,
                           const vector3d<f64>& b) {
    vector3d<f64> bminusa = b - a;
    vector3d<f64> cp1 = bminusa.crossProduct(p1 - a);
    vector3d<f64> cp2 = bminusa.crossProduct(p2 - a);
    f64 res = cp1.dotProduct(cp2);
    if (res < 0) {
      // Points on the edge count as inside.
      vector3d<f64> cp1n = cp1;
      cp1n.normalize();
      if (core::iszero(cp1n.X, static_cast<f64>(ROUNDING_ERROR_f32)) &&
          core::iszero(cp1n.Y, static_cast<f64>(ROUNDING_ERROR_f32)) &&
          core::iszero(cp1n.Z, static_cast<f64>(ROUNDING_ERROR_f32)))
        res = 0.f;
    }
    return res >= 0.0f;
  }
};

typedef triangle3d<f32> triangle3df;
typedef triangle3d<s32> triangle3di;

}  // namespace core
}  // namespace vela

#endif
