/*
 * Chooses one texture from the elapsed time and sets it as the first layer of the node's
 * materials. The animator holds references to the textures in its list: the constructor and
 * deserializeAttributes grab them, and clearTextures, called by the destructor and before loading,
 * drops them. Without Loop the last texture stays once FinishTime is reached.
 */
#include "engine/scene/animators/CSceneNodeAnimatorTexture.h"

#include <cstdio>

#include "engine/io/IAttributes.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"

namespace vela {
namespace scene {

CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(const core::array<video::ITexture*>& textures,
                                                     s32 timePerFrame, bool loop, u32 now)
    : ISceneNodeAnimatorFinishing(0), TimePerFrame(static_cast<u32>(timePerFrame)), StartTime(now), Loop(loop) {
  for (u32 i = 0; i < textures.size(); ++i) {
    // Null entries are kept, so they still take up a frame.
    if (textures[i]) textures[i]->grab();
    Textures.push_back(textures[i]);
  }
  // Needs the filled list: 4 textures at 100 ms from 1000 finish at 1400.
  FinishTime = now + TimePerFrame * Textures.size();
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture() { clearTextures(); }

void CSceneNodeAnimatorTexture::clearTextures() {
  // Drop first, since clearing the list loses the pointers.
  for (u32 i = 0; i < Textures.size(); ++i)
    if (Textures[i]) Textures[i]->drop();
  Textures.clear();
}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, u32 timeMs) {
  if (!node || Textures.size() == 0) return;
  u32 idx;
  // With StartTime 1000, 100 ms per frame and 4 textures, timeMs 1250 selects index 2, and 1450
  // selects 0 when looping.
  if (Loop || timeMs < FinishTime) {
    // No frame time: the first texture stays until the finish time.
    idx = TimePerFrame ? ((timeMs - StartTime) / TimePerFrame) % Textures.size() : 0;
  } else {
    HasFinished = true;
    idx = Textures.size() - 1;
  }
  for (u32 i = 0; i < node->getMaterialCount(); ++i) node->getMaterial(i).TextureLayer[0].Texture = Textures[idx];
}

void CSceneNodeAnimatorTexture::serializeAttributes(io::IAttributes* out,
                                                    io::SAttributeReadWriteOptions* options) const {
  out->addInt("TimePerFrame", static_cast<s32>(TimePerFrame));
  out->addBool("Loop", Loop);
  u32 count = Textures.size();
  // An editor gets one extra entry with a null texture after the last one.
  if (options && (options->Flags & io::EARWF_FOR_EDITOR)) ++count;
  char name[32];
  for (u32 i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), "Texture%u", i + 1);
    out->addTexture(name, i < Textures.size() ? Textures[i] : nullptr);
  }
}

void CSceneNodeAnimatorTexture::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  TimePerFrame = static_cast<u32>(in->getAttributeAsInt("TimePerFrame"));
  Loop = in->getAttributeAsBool("Loop");
  clearTextures();
  char name[32];
  for (u32 i = 1;; ++i) {
    std::snprintf(name, sizeof(name), "Texture%u", i);
    if (!in->existsAttribute(name)) break;
    video::ITexture* tex = in->getAttributeAsTexture(name);
    // An entry without a texture is skipped but does not end the list.
    if (tex) {
      tex->grab();
      Textures.push_back(tex);
    }
  }
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone(ISceneNode*, ISceneManager*) {
  // The constructor grabs the textures again, so the clone and this animator can be destroyed in
  // either order.
  return new CSceneNodeAnimatorTexture(Textures, static_cast<s32>(TimePerFrame), Loop, StartTime);
}

}  // namespace scene
}  // namespace vela
