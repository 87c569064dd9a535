#ifndef VELA_SCENE_C_MESH_SCENE_NODE_H
#define VELA_SCENE_C_MESH_SCENE_NODE_H

#include "engine/core/velaArray.h"
#include "engine/io/path.h"
#include "engine/scene/nodes/IMeshSceneNode.h"

namespace vela {
namespace scene {

// Shows one static mesh: solid buffers in the solid pass, transparent ones in
// the transparent pass, debug drawing once per frame.
class CMeshSceneNode : public IMeshSceneNode {
 public:
  CMeshSceneNode(IMesh* mesh, ISceneNode* parent, ISceneManager* mgr, s32 id,
                 const core::vector3df& position = core::vector3df(0, 0, 0),
                 const core::vector3df& rotation = core::vector3df(0, 0, 0),
                 const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CMeshSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override;
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_MESH; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;
  void setMesh(IMesh* mesh) override;
  IMesh* getMesh() override { return Mesh; }
  void setReadOnlyMaterials(bool readonly) override { ReadOnlyMaterials = readonly; }
  bool isReadOnlyMaterials() const override { return ReadOnlyMaterials; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // The debug drawing shared with the primitive nodes.
  static void drawNormals(ISceneManager* mgr, const IMeshBuffer* mb);

 protected:
  void copyMaterials();
  // The mesh cache's name of the mesh; empty for meshes it does not hold.
  io::path meshName(const IMesh* mesh) const;

  core::array<video::SMaterial> Materials;
  core::aabbox3df Box;
  video::SMaterial ReadOnlyMaterial;
  IMesh* Mesh;
  s32 PassCount;
  bool ReadOnlyMaterials;
};

}  // namespace scene
}  // namespace vela

#endif
