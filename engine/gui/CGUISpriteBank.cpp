/*
 * Keeps one reference on each non-null texture in the bank, taken when the texture enters the list
 * and released when it is replaced or the bank is destroyed.
 */
#include "engine/gui/CGUISpriteBank.h"

#include "engine/video/drivers/ITexture.h"

namespace vela {
namespace gui {

CGUISpriteBank::~CGUISpriteBank() {
  for (u32 i = 0; i < Textures.size(); ++i)
    if (Textures[i]) Textures[i]->drop();
}

video::ITexture* CGUISpriteBank::getTexture(u32 index) const {
  return index < Textures.size() ? Textures[index] : nullptr;
}

void CGUISpriteBank::addTexture(video::ITexture* texture) {
  if (texture) texture->grab();
  Textures.push_back(texture);
}

void CGUISpriteBank::setTexture(u32 index, video::ITexture* texture) {
  if (index >= Textures.size()) return;
  // Grabbing before dropping keeps a texture alive when it replaces itself.
  if (texture) texture->grab();
  if (Textures[index]) Textures[index]->drop();
  Textures[index] = texture;
}

}  // namespace gui
}  // namespace vela
