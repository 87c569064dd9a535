#ifndef VELA_SCENE_I_BILLBOARD_SCENE_NODE_H
#define VELA_SCENE_I_BILLBOARD_SCENE_NODE_H

#include "engine/core/dimension2d.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/S3DVertex.h"

namespace vela {
namespace scene {

// A camera-facing quad with a top and a bottom colour.
class IBillboardSceneNode : public ISceneNode {
 public:
  IBillboardSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                      const core::vector3df& position = core::vector3df(0, 0, 0))
      : ISceneNode(parent, mgr, id, position) {}

  virtual void setSize(const core::dimension2d<f32>& size) = 0;
  virtual const core::dimension2d<f32>& getSize() const = 0;
  virtual void setColor(const video::SColor& topColor, const video::SColor& bottomColor) = 0;
  virtual void setColor(const video::SColor& overallColor) = 0;
  virtual void getColor(video::SColor& topColor, video::SColor& bottomColor) const = 0;
  // The four corners as last computed for drawing.
  virtual void getVertices(video::S3DVertex out[4]) const = 0;
  virtual void updateVertices() = 0;
  virtual void setUpVector(const core::vector3df& up) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
