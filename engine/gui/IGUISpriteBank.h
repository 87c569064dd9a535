#ifndef VELA_GUI_I_GUI_SPRITE_BANK_H
#define VELA_GUI_I_GUI_SPRITE_BANK_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/rect.h"
#include "engine/core/velaArray.h"

namespace vela {
namespace video {
class ITexture;
}
namespace gui {

struct SGUISpriteFrame {
  u32 textureNumber;
  u32 rectNumber;
};

struct SGUISprite {
  SGUISprite() : frameTime(0) {}
  core::array<SGUISpriteFrame> Frames;
  u32 frameTime;
};

// Source rectangles in a set of textures, grouped into sprites.
class IGUISpriteBank : public virtual IReferenceCounted {
 public:
  virtual core::array<core::rect<s32>>& getPositions() = 0;
  virtual core::array<SGUISprite>& getSprites() = 0;
  virtual u32 getTextureCount() const = 0;
  virtual video::ITexture* getTexture(u32 index) const = 0;
  // Appends a texture (grabbed).
  virtual void addTexture(video::ITexture* texture) = 0;
  // Replaces texture index (grabbed); ignored past the count.
  virtual void setTexture(u32 index, video::ITexture* texture) = 0;
};

}  // namespace gui
}  // namespace vela

#endif
