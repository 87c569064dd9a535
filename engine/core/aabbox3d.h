/*
 * Stores a box as two corner vectors and answers containment, overlap, line and plane queries by
 * comparing them axis by axis. A tight box around a set of points is built by calling reset with
 * the first point and then addInternalPoint for the others. The queries read the corners as they
 * are, so MinEdge must not exceed MaxEdge on an axis; isValid tests this and repair restores it.
 */
#ifndef VELA_CORE_AABBOX3D_H
#define VELA_CORE_AABBOX3D_H

#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace vela {
namespace core {

// Axis-aligned box.
template <class T>
class aabbox3d {
 public:
  // Starts as a cube of side 2 around the origin, not as an empty box. Adding (5, 0, 0) straight
  // away gives X from -1 to 5, so call reset first when the cube should not count.
  aabbox3d() : MinEdge(-1, -1, -1), MaxEdge(1, 1, 1) {}
  // The corners are stored unsorted; call repair if min may exceed max on some axis.
  aabbox3d(const vector3d<T>& min, const vector3d<T>& max) : MinEdge(min), MaxEdge(max) {}
  explicit aabbox3d(const vector3d<T>& init) : MinEdge(init), MaxEdge(init) {}
  aabbox3d(T minx, T miny, T minz, T maxx, T maxy, T maxz) : MinEdge(minx, miny, minz), MaxEdge(maxx, maxy, maxz) {}

  bool operator==(const aabbox3d<T>& other) const { return MinEdge == other.MinEdge && other.MaxEdge == MaxEdge; }
  bool operator!=(const aabbox3d<T>& other) const { return !(*this == other); }

  void reset(T x, T y, T z) {
    MaxEdge.set(x, y, z);
    MinEdge = MaxEdge;
  }
  void reset(const aabbox3d<T>& initValue) { *this = initValue; }
  void reset(const vector3d<T>& initValue) {
    MaxEdge = initValue;
    MinEdge = initValue;
  }

  void addInternalPoint(const vector3d<T>& p) { addInternalPoint(p.X, p.Y, p.Z); }
  // Two opposite corners are enough, because together they carry the extremes of b on all three
  // axes.
  void addInternalBox(const aabbox3d<T>& b) {
    addInternalPoint(b.MaxEdge);
    addInternalPoint(b.MinEdge);
  }
  // The maximum and minimum tests are independent, without else, so that one point can move both
  // edges of an axis when the box is inverted there. A NaN coordinate fails both comparisons and
  // leaves its axis unchanged.
  void addInternalPoint(T x, T y, T z) {
    if (x > MaxEdge.X) MaxEdge.X = x;
    if (y > MaxEdge.Y) MaxEdge.Y = y;
    if (z > MaxEdge.Z) MaxEdge.Z = z;
    if (x < MinEdge.X) MinEdge.X = x;
    if (y < MinEdge.Y) MinEdge.Y = y;
    if (z < MinEdge.Z) MinEdge.Z = z;
  }

  vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / 2; }
  vector3d<T> getExtent() const { return MaxEdge - MinEdge; }

  bool isEmpty() const { return MinEdge.equals(MaxEdge); }
  T getVolume() const {
    const vector3d<T> e = getExtent();
    return e.X * e.Y * e.Z;
  }
  T getArea() const {
    const vector3d<T> e = getExtent();
    return 2 * (e.X * e.Y + e.X * e.Z + e.Y * e.Z);
  }

  // The eight corners: bit 0 of the index picks X, bit 1 Y, bit 2 Z (set = max).
  void getEdges(vector3d<T>* edges) const {
    const vector3d<T> middle = getCenter();
    // diag is minus half the extent, so adding it gives the minimum side and subtracting it the
    // maximum. For a box from (0, 0, 0) to (2, 4, 6), edges[1] is (0, 4, 0), edges[2] is (0, 0, 6)
    // and edges[4] is (2, 0, 0). The caller provides room for eight vectors.
    const vector3d<T> diag = middle - MaxEdge;
    edges[0].set(middle.X + diag.X, middle.Y + diag.Y, middle.Z + diag.Z);
    edges[1].set(middle.X + diag.X, middle.Y - diag.Y, middle.Z + diag.Z);
    edges[2].set(middle.X + diag.X, middle.Y + diag.Y, middle.Z - diag.Z);
    edges[3].set(middle.X + diag.X, middle.Y - diag.Y, middle.Z - diag.Z);
    edges[4].set(middle.X - diag.X, middle.Y + diag.Y, middle.Z + diag.Z);
    edges[5].set(middle.X - diag.X, middle.Y - diag.Y, middle.Z + diag.Z);
    edges[6].set(middle.X - diag.X, middle.Y + diag.Y, middle.Z - diag.Z);
    edges[7].set(middle.X - diag.X, middle.Y - diag.Y, middle.Z - diag.Z);
  }

  // Swaps each component pair whose minimum exceeds its maximum.
  void repair() {
    T t;
    if (MinEdge.X > MaxEdge.X) {
      t = MinEdge.X;
      MinEdge.X = MaxEdge.X;
      MaxEdge.X = t;
    }
    if (MinEdge.Y > MaxEdge.Y) {
      t = MinEdge.Y;
      MinEdge.Y = MaxEdge.Y;
      MaxEdge.Y = t;
    }
    if (MinEdge.Z > MaxEdge.Z) {
      t = MinEdge.Z;
      MinEdge.Z = MaxEdge.Z;
      MaxEdge.Z = t;
    }
  }

  bool isValid() const { return !(MinEdge.X > MaxEdge.X || MinEdge.Y > MaxEdge.Y || MinEdge.Z > MaxEdge.Z); }

  // Weight d belongs to this box: 1 gives this box, 0 gives other. With minimum X 8 here and 0 in
  // other, d = 0.25 gives 2. d is not clamped, so values outside 0 to 1 extrapolate.
  aabbox3d<T> getInterpolated(const aabbox3d<T>& other, f32 d) const {
    const f32 inv = 1.0f - d;
    return aabbox3d<T>((other.MinEdge * inv) + (MinEdge * d), (other.MaxEdge * inv) + (MaxEdge * d));
  }

  bool isPointInside(const vector3d<T>& p) const {
    return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y && p.Z >= MinEdge.Z &&
           p.Z <= MaxEdge.Z;
  }
  bool isPointTotalInside(const vector3d<T>& p) const {
    return p.X > MinEdge.X && p.X < MaxEdge.X && p.Y > MinEdge.Y && p.Y < MaxEdge.Y && p.Z > MinEdge.Z &&
           p.Z < MaxEdge.Z;
  }
  // True when this box lies within other, not the reverse; shared faces count as inside.
  bool isFullInside(const aabbox3d<T>& other) const {
    return MinEdge.X >= other.MinEdge.X && MinEdge.Y >= other.MinEdge.Y && MinEdge.Z >= other.MinEdge.Z &&
           MaxEdge.X <= other.MaxEdge.X && MaxEdge.Y <= other.MaxEdge.Y && MaxEdge.Z <= other.MaxEdge.Z;
  }
  // Boxes that merely touch at a face, edge or corner count as intersecting.
  bool intersectsWithBox(const aabbox3d<T>& other) const {
    return MinEdge.X <= other.MaxEdge.X && MinEdge.Y <= other.MaxEdge.Y && MinEdge.Z <= other.MaxEdge.Z &&
           MaxEdge.X >= other.MinEdge.X && MaxEdge.Y >= other.MinEdge.Y && MaxEdge.Z >= other.MinEdge.Z;
  }

  bool intersectsWithLine(const line3d<T>& line) const {
    return intersectsWithLine(line.getMiddle(), line.getVector().normalize(), static_cast<T>(line.getLength() * 0.5));
  }
  // Separating axis test for a segment given by its middle, unit direction and half length. The
  // first three checks use the box axes, the next three the cross products of those axes with the
  // direction; one axis with a gap proves a miss.
  bool intersectsWithLine(const vector3d<T>& linemiddle, const vector3d<T>& linevect, T halflength) const {
    const vector3d<T> e = getExtent() * static_cast<T>(0.5);
    const vector3d<T> t = getCenter() - linemiddle;
    if ((std::fabs(t.X) > e.X + halflength * std::fabs(linevect.X)) ||
        (std::fabs(t.Y) > e.Y + halflength * std::fabs(linevect.Y)) ||
        (std::fabs(t.Z) > e.Z + halflength * std::fabs(linevect.Z)))
      return false;
    // The cross axes catch diagonal misses. For a box from -1 to 1 and a segment with middle (2,
    // 2, 0), direction (0.707, -0.707, 0) and half length 2, the box axes all overlap, but the
    // last check compares 2.83 with r = 1.41 and rejects it.
    T r = e.Y * static_cast<T>(std::fabs(linevect.Z)) + e.Z * static_cast<T>(std::fabs(linevect.Y));
    if (std::fabs(t.Y * linevect.Z - t.Z * linevect.Y) > r) return false;
    r = e.X * static_cast<T>(std::fabs(linevect.Z)) + e.Z * static_cast<T>(std::fabs(linevect.X));
    if (std::fabs(t.Z * linevect.X - t.X * linevect.Z) > r) return false;
    r = e.X * static_cast<T>(std::fabs(linevect.Y)) + e.Y * static_cast<T>(std::fabs(linevect.X));
    if (std::fabs(t.X * linevect.Y - t.Y * linevect.X) > r) return false;
    return true;
  }

  EIntersectionRelation3D classifyPlaneRelation(const plane3d<T>& plane) const {
    // Per axis, the sign of the normal picks the corner with the smallest signed distance
    // (nearPoint) and the one with the largest (farPoint), so two dot products stand for all eight
    // corners.
    vector3d<T> nearPoint(MaxEdge);
    vector3d<T> farPoint(MinEdge);
    if (plane.Normal.X > 0) {
      nearPoint.X = MinEdge.X;
      farPoint.X = MaxEdge.X;
    }
    if (plane.Normal.Y > 0) {
      nearPoint.Y = MinEdge.Y;
      farPoint.Y = MaxEdge.Y;
    }
    if (plane.Normal.Z > 0) {
      nearPoint.Z = MinEdge.Z;
      farPoint.Z = MaxEdge.Z;
    }
    // If even the lowest corner is in front, the whole box is. A box touching the plane from the
    // front is reported as clipped, one touching it from behind as back.
    if (plane.Normal.dotProduct(nearPoint) + plane.D > 0) return ISREL3D_FRONT;
    if (plane.Normal.dotProduct(farPoint) + plane.D > 0) return ISREL3D_CLIPPED;
    return ISREL3D_BACK;
  }

  vector3d<T> MinEdge;
  vector3d<T> MaxEdge;
};

typedef aabbox3d<f32> aabbox3df;
typedef aabbox3d<s32> aabbox3di;

}  // namespace core
}  // namespace vela

#endif
