#ifndef VELA_SCENE_C_SKY_DOME_SCENE_NODE_H
#define VELA_SCENE_C_SKY_DOME_SCENE_NODE_H

#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace video {
class ITexture;
}

namespace scene {

// A textured part-sphere drawn around the camera before the scene.
class CSkyDomeSceneNode : public ISceneNode {
 public:
  CSkyDomeSceneNode(video::ITexture* texture, u32 horiRes, u32 vertRes, f32 texturePercentage, f32 spherePercentage,
                    f32 radius, ISceneNode* parent, ISceneManager* mgr, s32 id);
  ~CSkyDomeSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return Buffer->getBoundingBox(); }
  video::SMaterial& getMaterial(u32) override { return Buffer->Material; }
  u32 getMaterialCount() const override { return 1; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_SKY_DOME; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  const CDynamicMeshBuffer* getBuffer() const { return Buffer; }
  f32 getSpherePercentage() const { return SpherePercentage; }

 private:
  void generateMesh();

  CDynamicMeshBuffer* Buffer;
  u32 HorizontalResolution;
  u32 VerticalResolution;
  f32 TexturePercentage;
  f32 SpherePercentage;
  f32 Radius;
};

}  // namespace scene
}  // namespace vela

#endif
