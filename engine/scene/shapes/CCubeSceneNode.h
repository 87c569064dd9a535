#ifndef VELA_SCENE_C_CUBE_SCENE_NODE_H
#define VELA_SCENE_C_CUBE_SCENE_NODE_H

#include "engine/scene/nodes/IMeshSceneNode.h"

namespace vela {
namespace scene {

// A cube of one edge length; its mesh is rebuilt when the size changes.
class CCubeSceneNode : public IMeshSceneNode {
 public:
  CCubeSceneNode(f32 size, ISceneNode* parent, ISceneManager* mgr, s32 id,
                 const core::vector3df& position = core::vector3df(0, 0, 0),
                 const core::vector3df& rotation = core::vector3df(0, 0, 0),
                 const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CCubeSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override;
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override { return 1; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_CUBE; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;
  void setMesh(IMesh*) override {}
  IMesh* getMesh() override { return Mesh; }
  void setReadOnlyMaterials(bool) override {}
  bool isReadOnlyMaterials() const override { return false; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  f32 getSize() const { return Size; }

 private:
  void setSize();

  IMesh* Mesh;
  f32 Size;
};

}  // namespace scene
}  // namespace vela

#endif
