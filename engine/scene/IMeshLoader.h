#ifndef VELA_SCENE_I_MESH_LOADER_H
#define VELA_SCENE_I_MESH_LOADER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/path.h"

namespace vela {
namespace io {
class IReadFile;
}
namespace scene {

class IAnimatedMesh;

// Reads one mesh file format; the scene manager asks its loaders by extension.
class IMeshLoader : public virtual IReferenceCounted {
 public:
  ~IMeshLoader() override {}
  virtual bool isLoadableExtension(const io::path& filename) const = 0;
  // One reference for the caller, or null.
  virtual IAnimatedMesh* createMeshFromFile(io::IReadFile* file) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
