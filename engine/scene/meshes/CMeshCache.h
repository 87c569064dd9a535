#ifndef VELA_SCENE_C_MESH_CACHE_H
#define VELA_SCENE_C_MESH_CACHE_H

#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IMeshCache.h"

#include <atomic>

namespace vela {
namespace scene {

// Path and name of a null mesh or of a mesh not in the cache.
extern const io::SNamedPath EmptyNamedPath;

// Entries kept sortable by internal name; a lookup sorts once after additions.
class CMeshCache : public IMeshCache {
 public:
  CMeshCache();
  ~CMeshCache() override;

  void addMesh(const io::path& name, IAnimatedMesh* mesh) override;
  void removeMesh(const IMesh* const mesh) override;
  void removeMesh(const IAnimatedMesh* const mesh) override;
  u32 getMeshCount() const override { return Meshes.size(); }
  s32 getMeshIndex(const IMesh* const mesh) const override;
  s32 getMeshIndex(const IAnimatedMesh* const mesh) const override;
  IAnimatedMesh* getMeshByIndex(u32 index) override;
  IAnimatedMesh* getMeshByName(const io::path& name) override;
  const io::SNamedPath& getMeshName(const IMesh* const mesh) const override;
  const io::SNamedPath& getMeshName(const IAnimatedMesh* const mesh) const override;
  const io::SNamedPath& getMeshName(u32 index) const override;
  bool renameMesh(const IMesh* const mesh, const io::path& name) override;
  bool renameMesh(const IAnimatedMesh* const mesh, const io::path& name) override;
  bool renameMesh(u32 index, const io::path& name) override;
  bool isMeshLoaded(const io::path& name) override { return getMeshByName(name) != nullptr; }
  void clear() override;
  void clearUnusedMeshes() override;

 private:
  struct MeshEntry {
    MeshEntry() : Mesh(nullptr) {}
    MeshEntry(const io::path& name, IAnimatedMesh* mesh) : NamedPath(name), Mesh(mesh) {}
    bool operator<(const MeshEntry& other) const { return NamedPath < other.NamedPath; }
    io::SNamedPath NamedPath;
    IAnimatedMesh* Mesh;
  };

  // First entry holding the mesh itself or having it as frame 0, else -1.
  s32 findStatic(const IMesh* mesh, bool alsoAnimated) const;
  bool renameAt(s32 index, const io::path& name);

  core::array<MeshEntry> Meshes;
  // Where getMeshIndex last found a mesh: asked first, as questions come in
  // runs about one mesh (its geometries unloaded together). Checked against
  // the entry, so the array may change meanwhile.
  mutable std::atomic<u32> LastFound{0};
};

}  // namespace scene
}  // namespace vela

#endif
