#ifndef VELA_SCENE_C_SKY_BOX_SCENE_NODE_H
#define VELA_SCENE_C_SKY_BOX_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/S3DVertex.h"

namespace vela {
namespace video {
class ITexture;
}

namespace scene {

// Six textured faces drawn around the camera before the scene, without depth.
// Faces: 0 front, 1 left, 2 back, 3 right, 4 top, 5 bottom.
class CSkyBoxSceneNode : public ISceneNode {
 public:
  CSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left, video::ITexture* right,
                   video::ITexture* front, video::ITexture* back, ISceneNode* parent, ISceneManager* mgr, s32 id);

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  video::SMaterial& getMaterial(u32 i) override { return i < 6 ? Materials[i] : ISceneNode::getMaterial(i); }
  u32 getMaterialCount() const override { return 6; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_SKY_BOX; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  const video::S3DVertex* getVertices() const { return Vertices; }

 private:
  core::aabbox3df Box;
  u16 Indices[4];
  video::S3DVertex Vertices[24];
  video::SMaterial Materials[6];
};

}  // namespace scene
}  // namespace vela

#endif
