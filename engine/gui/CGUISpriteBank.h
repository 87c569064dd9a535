/*
 * Stores a sprite bank's rectangles, sprites and textures; the first two lists are handed out by
 * reference and edited in place, while textures pass through methods that keep their reference
 * counts.
 */
#ifndef VELA_GUI_C_GUI_SPRITE_BANK_H
#define VELA_GUI_C_GUI_SPRITE_BANK_H

#include "engine/gui/IGUISpriteBank.h"

namespace vela {
namespace gui {

// Plain sprite bank: the lists as filled by its owner.
class CGUISpriteBank : public IGUISpriteBank {
 public:
  CGUISpriteBank() = default;
  ~CGUISpriteBank() override;

  core::array<core::rect<s32>>& getPositions() override { return Rectangles; }
  core::array<SGUISprite>& getSprites() override { return Sprites; }
  u32 getTextureCount() const override { return Textures.size(); }
  video::ITexture* getTexture(u32 index) const override;
  void addTexture(video::ITexture* texture) override;
  void setTexture(u32 index, video::ITexture* texture) override;

 private:
  core::array<core::rect<s32>> Rectangles;
  core::array<SGUISprite> Sprites;
  // May hold null entries; the others each carry a reference of the bank.
  core::array<video::ITexture*> Textures;
};

}  // namespace gui
}  // namespace vela

#endif
