#ifndef VELA_SCENE_C_OBJ_MESH_FILE_LOADER_H
#define VELA_SCENE_C_OBJ_MESH_FILE_LOADER_H

#include <string>
#include <unordered_map>

#include "engine/core/velaArray.h"
#include "engine/core/velaMap.h"
#include "engine/core/velaString.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/loaders/IMeshLoader.h"

namespace vela {
namespace io {
class IFileSystem;
}
namespace scene {

class ISceneManager;

// Wavefront OBJ with MTL libraries: one buffer per material and group, corners merged per material.
class COBJMeshFileLoader : public IMeshLoader {
 public:
  COBJMeshFileLoader(ISceneManager* smgr, io::IFileSystem* fs);
  ~COBJMeshFileLoader() override;

  bool isALoadableFileExtension(const io::path& filename) const override;
  IAnimatedMesh* createMesh(io::IReadFile* file) override;

  struct SObjMtl {
    SObjMtl();
    SObjMtl(const SObjMtl& o);
    ~SObjMtl();
    SObjMtl& operator=(const SObjMtl&) = delete;

    core::map<video::S3DVertex, u16> VertMap;
    SMeshBuffer* Meshbuffer;
    core::stringc Name;
    core::stringc Group;
    f32 Bumpiness;
    u8 Illumination;
    bool RecalculateNormals;
    // Buffers already filled to the 16-bit index limit, in order.
    core::array<SMeshBuffer*> FullBuffers;
  };

 private:
  void readMTL(const c8* fileName, const io::path& relPath);
  const c8* readTextures(const c8* bufPtr, const c8* bufEnd, SObjMtl* currMaterial, const io::path& relPath);
  SObjMtl* findMtl(const core::stringc& mtlName, const core::stringc& grpName);
  // Appends to Materials and indexes the material by name and group.
  void addMaterial(SObjMtl* mtl);
  void cleanUp();

  ISceneManager* SceneManager;
  io::IFileSystem* FileSystem;
  core::array<SObjMtl*> Materials;
  // Position in Materials of the first material of each name and group, and
  // of the last material of each name.
  std::unordered_map<std::string, u32> FirstByNameAndGroup;
  std::unordered_map<std::string, u32> LastByName;
};

}  // namespace scene
}  // namespace vela

#endif
