/*
 * Declares the mesh editing operations behind the IMeshManipulator interface, plus one free helper
 * that measures triangle angles. The void and bool methods take the mesh or buffer to work on by
 * non-const pointer, while the create methods hand back a mesh pointer as their result. Several
 * operations are overloaded, so the static type of the pointer decides which version a call
 * reaches.
 */
#ifndef VELA_SCENE_C_MESH_MANIPULATOR_H
#define VELA_SCENE_C_MESH_MANIPULATOR_H

#include "engine/scene/meshes/IMeshManipulator.h"

namespace vela {
namespace scene {

// Stateless; the video driver owns one and hands it out.
class CMeshManipulator : public IMeshManipulator {
 public:
  void flipSurfaces(IMesh* mesh) const override;
  void recalculateNormals(IMeshBuffer* buffer, bool smooth = false, bool angleWeighted = false) const override;
  void recalculateNormals(IMesh* mesh, bool smooth = false, bool angleWeighted = false) const override;
  // The flags shift by one against recalculateNormals: a lone true after the mesh asks for new
  // normals here, but for smoothing there.
  void recalculateTangents(IMesh* mesh, bool recalculateNormals = false, bool smooth = false,
                           bool angleWeighted = false) const override;
  bool transform(IMesh* mesh, const core::CMatrix4& m) const override;
  SMesh* createMeshCopy(IMesh* mesh) const override;
  void makePlanarTextureMapping(IMeshBuffer* buffer, f32 resolutionS, f32 resolutionT, u8 axis,
                                const core::vector3df& offset) const override;
  void makePlanarTextureMapping(IMeshBuffer* buffer, f32 resolution = 0.001f) const override;
  void makePlanarTextureMapping(IMesh* mesh, f32 resolution = 0.001f) const override;
  IMesh* createMeshWithTangents(IMesh* mesh, bool recalculateNormals = false, bool smooth = false,
                                bool angleWeighted = false, bool recalculateTangents = true) const override;
  IMesh* createMeshWith2TCoords(IMesh* mesh) const override;
  IMesh* createMeshWith1TCoords(IMesh* mesh) const override;
  IMesh* createMeshUniquePrimitives(IMesh* mesh) const override;
  IMesh* createMeshWelded(IMesh* mesh, f32 tolerance = core::ROUNDING_ERROR_f32) const override;
  // IAnimatedMesh derives from IMesh, so one object can reach either overload: an IAnimatedMesh
  // pointer picks this one, an IMesh pointer the next.
  s32 getPolyCount(IAnimatedMesh* mesh) const override;
  s32 getPolyCount(IMesh* mesh) const override;
  IAnimatedMesh* createAnimatedMesh(IMesh* mesh, E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN) const override;
};

// Interior angles (radians) at p1, p2 and p3; (0, 0, 0) for a triangle with a
// zero-length side.
core::vector3df getAngleWeight(const core::vector3df& p1, const core::vector3df& p2, const core::vector3df& p3);

}  // namespace scene
}  // namespace vela

#endif
