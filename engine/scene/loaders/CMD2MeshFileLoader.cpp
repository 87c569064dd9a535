/*
 * Recognises files by the md2 extension and creates a CAnimatedMeshMD2, which does the parsing
 * itself in loadFile.
 */
#include "engine/scene/loaders/CMD2MeshFileLoader.h"

#include "engine/scene/meshes/CAnimatedMeshMD2.h"

namespace vela {
namespace scene {

CMD2MeshFileLoader::CMD2MeshFileLoader() { VELA_SET_DEBUG_NAME("CMD2MeshFileLoader"); }

bool CMD2MeshFileLoader::isALoadableFileExtension(const io::path& filename) const {
  return core::hasFileExtension(filename, "md2");
}

IAnimatedMesh* CMD2MeshFileLoader::createMesh(io::IReadFile* file) {
  CAnimatedMeshMD2* mesh = new CAnimatedMeshMD2();
  if (file && mesh->loadFile(file)) return mesh;
  // Gives up the only reference, so a half-loaded mesh is freed.
  mesh->drop();
  return nullptr;
}

}  // namespace scene
}  // namespace vela
