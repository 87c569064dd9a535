#ifndef VELA_SCENE_I_MESH_CACHE_H
#define VELA_SCENE_I_MESH_CACHE_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/SNamedPath.h"

namespace vela {
namespace scene {

class IMesh;
class IAnimatedMesh;

// Meshes the scene manager loaded or generated, by name. Answers are borrowed.
class IMeshCache : public virtual IReferenceCounted {
 public:
  // Grabs the mesh; an existing name is not checked.
  virtual void addMesh(const io::path& name, IAnimatedMesh* mesh) = 0;
  virtual void removeMesh(const IMesh* const mesh) = 0;
  virtual void removeMesh(const IAnimatedMesh* const mesh) = 0;
  virtual u32 getMeshCount() const = 0;
  virtual s32 getMeshIndex(const IMesh* const mesh) const = 0;
  virtual s32 getMeshIndex(const IAnimatedMesh* const mesh) const = 0;
  virtual IAnimatedMesh* getMeshByIndex(u32 index) = 0;
  virtual IAnimatedMesh* getMeshByName(const io::path& name) = 0;
  virtual const io::SNamedPath& getMeshName(const IMesh* const mesh) const = 0;
  virtual const io::SNamedPath& getMeshName(const IAnimatedMesh* const mesh) const = 0;
  virtual const io::SNamedPath& getMeshName(u32 index) const = 0;
  virtual bool renameMesh(const IMesh* const mesh, const io::path& name) = 0;
  virtual bool renameMesh(const IAnimatedMesh* const mesh, const io::path& name) = 0;
  virtual bool renameMesh(u32 index, const io::path& name) = 0;
  virtual bool isMeshLoaded(const io::path& name) = 0;
  virtual void clear() = 0;
  // Drops the meshes that only the cache still holds.
  virtual void clearUnusedMeshes() = 0;
};

}  // namespace scene
}  // namespace vela

#endif
