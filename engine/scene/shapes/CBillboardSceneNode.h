/*
 * Declares the camera-facing quad node, which stores its geometry in fixed arrays instead of a
 * mesh buffer. Size, colours and up vector are set at any time, and render calls updateVertices to
 * turn them into corners before drawing. Colours go straight into the vertices, while size and up
 * vector wait for that next update.
 */
#ifndef VELA_SCENE_C_BILLBOARD_SCENE_NODE_H
#define VELA_SCENE_C_BILLBOARD_SCENE_NODE_H

#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace scene {

// One textured quad turned towards the active camera before every draw; the
// corners are computed in world space.
class CBillboardSceneNode : public IBillboardSceneNode {
 public:
  CBillboardSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                      const core::dimension2d<f32>& size, video::SColor colorTop = video::SColor(0xFFFFFFFF),
                      video::SColor colorBottom = video::SColor(0xFFFFFFFF));

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return BBox; }
  video::SMaterial& getMaterial(u32) override { return Material; }
  u32 getMaterialCount() const override { return 1; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  void setSize(const core::dimension2d<f32>& size) override;
  const core::dimension2d<f32>& getSize() const override { return Size; }
  void setColor(const video::SColor& topColor, const video::SColor& bottomColor) override;
  void setColor(const video::SColor& overallColor) override;
  void getColor(video::SColor& topColor, video::SColor& bottomColor) const override;
  // Copies the corners as last computed; call updateVertices first if the camera or node has moved
  // since. The caller provides room for four.
  void getVertices(video::S3DVertex out[4]) const override;
  void updateVertices() override;
  void setUpVector(const core::vector3df& up) override { UpVector = up; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  core::dimension2d<f32> Size;
  // Kept relative to the node, unlike the vertices.
  core::aabbox3df BBox;
  video::SMaterial Material;
  // Also the store for the colours, as the class has no separate colour field: 0 holds the bottom
  // colour and 1 the top.
  video::S3DVertex vertices[4];
  u16 indices[6];
  core::vector3df UpVector;
};

}  // namespace scene
}  // namespace vela

#endif
