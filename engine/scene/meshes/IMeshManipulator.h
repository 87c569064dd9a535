/*
 * Offers mesh operations in two groups: those that work on the mesh or buffer passed in, and the
 * create methods, which hand back a mesh for the caller to drop. The methods are const because
 * they change their arguments and not the manipulator. Default arguments follow the static type of
 * the call, so an override should repeat the same defaults.
 */
#ifndef VELA_SCENE_I_MESH_MANIPULATOR_H
#define VELA_SCENE_I_MESH_MANIPULATOR_H

#include "engine/core/CMatrix4.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"

namespace vela {
namespace scene {

// Editing and conversion of meshes. Created meshes hold one reference for the caller.
class IMeshManipulator : public virtual IReferenceCounted {
 public:
  virtual void flipSurfaces(IMesh* mesh) const = 0;
  virtual void recalculateNormals(IMeshBuffer* buffer, bool smooth = false, bool angleWeighted = false) const = 0;
  virtual void recalculateNormals(IMesh* mesh, bool smooth = false, bool angleWeighted = false) const = 0;
  // The parameter recalculateNormals hides the methods of that name inside an implementation,
  // which has to call them through this->.
  virtual void recalculateTangents(IMesh* mesh, bool recalculateNormals = false, bool smooth = false,
                                   bool angleWeighted = false) const = 0;
  virtual bool transform(IMesh* mesh, const core::CMatrix4& m) const = 0;
  // Returns the concrete SMesh, so the caller can go on adding buffers to the copy.
  virtual SMesh* createMeshCopy(IMesh* mesh) const = 0;
  virtual void makePlanarTextureMapping(IMeshBuffer* buffer, f32 resolutionS, f32 resolutionT, u8 axis,
                                        const core::vector3df& offset) const = 0;
  virtual void makePlanarTextureMapping(IMeshBuffer* buffer, f32 resolution = 0.001f) const = 0;
  virtual void makePlanarTextureMapping(IMesh* mesh, f32 resolution = 0.001f) const = 0;
  virtual IMesh* createMeshWithTangents(IMesh* mesh, bool recalculateNormals = false, bool smooth = false,
                                        bool angleWeighted = false, bool recalculateTangents = true) const = 0;
  virtual IMesh* createMeshWith2TCoords(IMesh* mesh) const = 0;
  virtual IMesh* createMeshWith1TCoords(IMesh* mesh) const = 0;
  virtual IMesh* createMeshUniquePrimitives(IMesh* mesh) const = 0;
  virtual IMesh* createMeshWelded(IMesh* mesh, f32 tolerance = core::ROUNDING_ERROR_f32) const = 0;
  virtual s32 getPolyCount(IAnimatedMesh* mesh) const = 0;
  // An IAnimatedMesh pointer picks the overload above, being the closer match.
  virtual s32 getPolyCount(IMesh* mesh) const = 0;
  virtual IAnimatedMesh* createAnimatedMesh(IMesh* mesh, E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
