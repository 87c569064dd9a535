/*
 * Declares the loader that offers MD2 files to the engine as animated meshes through the
 * IMeshLoader interface; it keeps no state between loads.
 */
#ifndef VELA_SCENE_C_MD2_MESH_FILE_LOADER_H
#define VELA_SCENE_C_MD2_MESH_FILE_LOADER_H

#include "engine/scene/loaders/IMeshLoader.h"

namespace vela {
namespace scene {

class CMD2MeshFileLoader : public IMeshLoader {
 public:
  CMD2MeshFileLoader();
  bool isALoadableFileExtension(const io::path& filename) const override;
  IAnimatedMesh* createMesh(io::IReadFile* file) override;
};

}  // namespace scene
}  // namespace vela

#endif
