/*
 * Declares an animator that shares ownership of its textures through reference counts and shows
 * them in list order at a fixed rate.
 */
#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_TEXTURE_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_TEXTURE_H

#include "engine/core/velaArray.h"
#include "engine/scene/animators/ISceneNodeAnimatorFinishing.h"

namespace vela {
namespace video {
class ITexture;
}
namespace scene {

// Swaps the first texture of a node's materials frame by frame.
class CSceneNodeAnimatorTexture : public ISceneNodeAnimatorFinishing {
 public:
  CSceneNodeAnimatorTexture(const core::array<video::ITexture*>& textures, s32 timePerFrame, bool loop, u32 now);
  ~CSceneNodeAnimatorTexture() override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_TEXTURE; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;
  // Hands out the internal list without grabbing; a caller that keeps a texture beyond the
  // animator's life needs its own reference.
  const core::array<video::ITexture*>& getTextures() const { return Textures; }

 private:
  // Leaves an empty list, with which animateNode does nothing.
  void clearTextures();

  core::array<video::ITexture*> Textures;
  // Milliseconds per texture; 0 must not reach the division in animateNode.
  u32 TimePerFrame;
  u32 StartTime;
  bool Loop;
};

}  // namespace scene
}  // namespace vela

#endif
