#ifndef VELA_SCENE_I_MESH_LOADER_H
#define VELA_SCENE_I_MESH_LOADER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/path.h"

namespace vela {
namespace io {
class IReadFile;
}  // namespace io

namespace scene {

class IAnimatedMesh;

// Turns files of one format into meshes; the scene manager asks by file name.
class IMeshLoader : public virtual IReferenceCounted {
 public:
  virtual bool isALoadableFileExtension(const io::path& filename) const = 0;
  // A new mesh with one reference for the caller, or null.
  virtual IAnimatedMesh* createMesh(io::IReadFile* file) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
