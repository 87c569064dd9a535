/*
 * Provides a node whose relative transformation is a matrix that callers edit in place, instead of
 * one put together from position, rotation and scale. It draws nothing, and its box stays as the
 * constructor set it.
 */
#ifndef VELA_C_DUMMY_TRANSFORMATION_SCENE_NODE_H
#define VELA_C_DUMMY_TRANSFORMATION_SCENE_NODE_H

#include "engine/scene/nodes/IDummyTransformationSceneNode.h"

namespace vela {
namespace scene {

class CDummyTransformationSceneNode : public IDummyTransformationSceneNode {
 public:
  CDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id);

  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  // Returns a copy, so edits must go through getRelativeTransformationMatrix.
  core::CMatrix4 getRelativeTransformation() const override { return RelativeTransformationMatrix; }
  ESCENE_NODE_TYPE getType() const override { return static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('d', 'm', 'm', 'y')); }
  core::CMatrix4& getRelativeTransformationMatrix() override { return RelativeTransformationMatrix; }

 private:
  core::CMatrix4 RelativeTransformationMatrix;
  core::aabbox3df Box;
};

}  // namespace scene
}  // namespace vela

#endif
