/*
 * Derives six clipping planes from a combined matrix and answers geometric questions from them.
 * setFrom fills and normalises the planes, and transform moves the existing ones; both end by
 * rebuilding the bounding box from cameraPosition and the far corners. Corners are not stored but
 * intersected from three planes at each call. The data is public, so code that changes planes or
 * cameraPosition directly has to call recalculateBoundingBox itself. Matrices is storage for the
 * caller: neither setFrom nor transform reads or updates it.
 */
#ifndef VELA_SCENE_SVIEW_FRUSTUM_H
#define VELA_SCENE_SVIEW_FRUSTUM_H

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace vela {
namespace scene {

// Six planes with normals pointing out of the volume: a point p is inside when
// Normal.p + D <= 0 for every plane.
struct SViewFrustum {
  // Values index planes, and VF_PLANE_COUNT sizes that array and bounds the loops over it, so it
  // has to stay last.
  enum VFPLANES {
    VF_FAR_PLANE = 0,
    VF_NEAR_PLANE,
    VF_LEFT_PLANE,
    VF_RIGHT_PLANE,
    VF_BOTTOM_PLANE,
    VF_TOP_PLANE,
    VF_PLANE_COUNT
  };

  enum E_TRANSFORMATION_STATE_FRUSTUM { ETS_VIEW = 0, ETS_PROJECTION = 1, ETS_COUNT_FRUSTUM };

  // The box here is a fixed placeholder, not measured from the planes; setFrom replaces it.
  SViewFrustum() : cameraPosition(0, 0, 0), boundingBox(-1, -1, -1, 1, 1, 1) {}
  SViewFrustum(const SViewFrustum& other) = default;
  SViewFrustum& operator=(const SViewFrustum& other) = default;
  // cameraPosition is set before setFrom runs because the box built there includes it. The matrix
  // does not supply a position, so it stays at the origin until the caller assigns one.
  explicit SViewFrustum(const core::CMatrix4& mat, bool zClipFromZero = true) : cameraPosition(0, 0, 0) {
    setFrom(mat, zClipFromZero);
  }

  // From projection * view. zClipFromZero: clip depth 0..w (0..1 after the
  // division); otherwise -w..w, as OpenGL clips, which puts the near plane
  // where the driver cuts.
  inline void setFrom(const core::CMatrix4& mat, bool zClipFromZero = true);

  // Transforms planes and camera position by mat.
  void transform(const core::CMatrix4& mat) {
    for (u32 i = 0; i < VF_PLANE_COUNT; ++i) mat.transformPlane(planes[i]);
    mat.transformVect(cameraPosition);
    // Rebuilt from the moved corners rather than transformed, which keeps it axis-aligned and must
    // therefore come last.
    recalculateBoundingBox();
  }

  core::vector3df getFarLeftUp() const { return corner(VF_TOP_PLANE, VF_LEFT_PLANE); }
  core::vector3df getFarLeftDown() const { return corner(VF_BOTTOM_PLANE, VF_LEFT_PLANE); }
  core::vector3df getFarRightUp() const { return corner(VF_TOP_PLANE, VF_RIGHT_PLANE); }
  core::vector3df getFarRightDown() const { return corner(VF_BOTTOM_PLANE, VF_RIGHT_PLANE); }

  core::vector3df getNearLeftUp() const { return nearCorner(VF_TOP_PLANE, VF_LEFT_PLANE); }
  core::vector3df getNearLeftDown() const { return nearCorner(VF_BOTTOM_PLANE, VF_LEFT_PLANE); }
  core::vector3df getNearRightUp() const { return nearCorner(VF_TOP_PLANE, VF_RIGHT_PLANE); }
  core::vector3df getNearRightDown() const { return nearCorner(VF_BOTTOM_PLANE, VF_RIGHT_PLANE); }

  const core::aabbox3df& getBoundingBox() const { return boundingBox; }

  // Box of the camera position and the four far corners.
  void recalculateBoundingBox() {
    // Near corners are left out: in a perspective view they lie on the edges from the camera to
    // the far corners. A far corner whose planes do not meet comes back as the origin and
    // stretches the box to it.
    boundingBox.reset(cameraPosition);
    boundingBox.addInternalPoint(getFarLeftUp());
    boundingBox.addInternalPoint(getFarRightUp());
    boundingBox.addInternalPoint(getFarLeftDown());
    boundingBox.addInternalPoint(getFarRightDown());
  }

  core::CMatrix4& getTransform(E_TRANSFORMATION_STATE_FRUSTUM state) { return Matrices[state]; }
  const core::CMatrix4& getTransform(E_TRANSFORMATION_STATE_FRUSTUM state) const { return Matrices[state]; }

  bool isPointInside(const core::vector3df& p) const {
    // One plane with the point in front is enough to reject it; a point on a plane still counts as
    // inside.
    for (u32 i = 0; i < VF_PLANE_COUNT; ++i)
      if (planes[i].classifyPointRelation(p) == core::ISREL3D_FRONT) return false;
    return true;
  }

  // Cuts the line to the frustum; false when nothing of it is inside.
  bool clipLine(core::line3df& line) const {
    bool wasClipped = false;
    for (u32 i = 0; i < VF_PLANE_COUNT; ++i) {
      if (planes[i].classifyPointRelation(line.start) == core::ISREL3D_FRONT) {
        line.start = line.start.getInterpolated(line.end, 1.f - planes[i].getKnownIntersectionWithLine(line.start, line.end));
        wasClipped = true;
      }
      if (planes[i].classifyPointRelation(line.end) == core::ISREL3D_FRONT) {
        line.end = line.start.getInterpolated(line.end, 1.f - planes[i].getKnownIntersectionWithLine(line.start, line.end));
        wasClipped = true;
      }
    }
    return wasClipped;
  }

  core::vector3df cameraPosition;
  core::plane3df planes[VF_PLANE_COUNT];
  core::aabbox3df boundingBox;
  core::CMatrix4 Matrices[ETS_COUNT_FRUSTUM];

 private:
  // Far plane with the top or bottom plane, then the left or right plane; the
  // origin when they do not meet.
  core::vector3df corner(VFPLANES upDown, VFPLANES leftRight) const {
    core::vector3df p(0, 0, 0);
    planes[VF_FAR_PLANE].getIntersectionWithPlanes(planes[upDown], planes[leftRight], p);
    return p;
  }
  core::vector3df nearCorner(VFPLANES upDown, VFPLANES leftRight) const {
    core::vector3df p(0, 0, 0);
    planes[VF_NEAR_PLANE].getIntersectionWithPlanes(planes[upDown], planes[leftRight], p);
    return p;
  }
};

// Each plane is a clip inequality written as a sum or difference of matrix rows. Clip w is mat[3],
// mat[7], mat[11], mat[15] times (x, y, z, 1) and clip x uses mat[0], mat[4], mat[8], mat[12], so
// the left limit w + x >= 0 gives the sums below. cameraPosition is not touched, so it should be
// current before the call for the box to fit.
inline void SViewFrustum::setFrom(const core::CMatrix4& mat, bool zClipFromZero) {
  // left
  planes[VF_LEFT_PLANE].Normal.X = mat[3] + mat[0];
  planes[VF_LEFT_PLANE].Normal.Y = mat[7] + mat[4];
  planes[VF_LEFT_PLANE].Normal.Z = mat[11] + mat[8];
  planes[VF_LEFT_PLANE].D = mat[15] + mat[12];
  // right
  planes[VF_RIGHT_PLANE].Normal.X = mat[3] - mat[0];
  planes[VF_RIGHT_PLANE].Normal.Y = mat[7] - mat[4];
  planes[VF_RIGHT_PLANE].Normal.Z = mat[11] - mat[8];
  planes[VF_RIGHT_PLANE].D = mat[15] - mat[12];
  // top
  planes[VF_TOP_PLANE].Normal.X = mat[3] - mat[1];
  planes[VF_TOP_PLANE].Normal.Y = mat[7] - mat[5];
  planes[VF_TOP_PLANE].Normal.Z = mat[11] - mat[9];
  planes[VF_TOP_PLANE].D = mat[15] - mat[13];
  // bottom
  planes[VF_BOTTOM_PLANE].Normal.X = mat[3] + mat[1];
  planes[VF_BOTTOM_PLANE].Normal.Y = mat[7] + mat[5];
  planes[VF_BOTTOM_PLANE].Normal.Z = mat[11] + mat[9];
  planes[VF_BOTTOM_PLANE].D = mat[15] + mat[13];
  // far
  planes[VF_FAR_PLANE].Normal.X = mat[3] - mat[2];
  planes[VF_FAR_PLANE].Normal.Y = mat[7] - mat[6];
  planes[VF_FAR_PLANE].Normal.Z = mat[11] - mat[10];
  planes[VF_FAR_PLANE].D = mat[15] - mat[14];
  // near
  if (zClipFromZero) {
    // With depth starting at 0 the near limit is z >= 0, so the z row stands alone; the other
    // convention needs w + z >= 0.
    planes[VF_NEAR_PLANE].Normal.X = mat[2];
    planes[VF_NEAR_PLANE].Normal.Y = mat[6];
    planes[VF_NEAR_PLANE].Normal.Z = mat[10];
    planes[VF_NEAR_PLANE].D = mat[14];
  } else {
    planes[VF_NEAR_PLANE].Normal.X = mat[3] + mat[2];
    planes[VF_NEAR_PLANE].Normal.Y = mat[7] + mat[6];
    planes[VF_NEAR_PLANE].Normal.Z = mat[11] + mat[10];
    planes[VF_NEAR_PLANE].D = mat[15] + mat[14];
  }

  for (u32 i = 0; i != VF_PLANE_COUNT; ++i) {
    // The rows give normals pointing inward; the minus sign turns them outward while the length
    // becomes 1. D is scaled alike or the plane would shift. For an identity matrix the left plane
    // goes from (1, 0, 0), D 1 to (-1, 0, 0), D -1, so x = -2 yields 1 and is outside.
    const f32 len = -core::reciprocal_squareroot(planes[i].Normal.getLengthSQ());
    planes[i].Normal *= len;
    planes[i].D *= len;
  }
  recalculateBoundingBox();
}

}  // namespace scene
}  // namespace vela

#endif
