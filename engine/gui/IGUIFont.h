#ifndef VELA_GUI_I_GUI_FONT_H
#define VELA_GUI_I_GUI_FONT_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"
#include "engine/core/velaString.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace gui {

enum EGUI_FONT_TYPE {
  // Glyphs from a sprite bank: the only kind billboard text can show.
  EGFT_BITMAP = 0,
  EGFT_VECTOR,
  EGFT_OS,
  EGFT_CUSTOM
};

// A font that draws text in screen pixels.
class IGUIFont : public virtual IReferenceCounted {
 public:
  // Draws text into position (centred in it on request), clipped to clip when given.
  virtual void draw(const core::stringw& text, const core::rect<s32>& position, video::SColor color,
                    bool hcenter = false, bool vcenter = false, const core::rect<s32>* clip = nullptr) = 0;
  // Size of text in pixels.
  virtual core::dimension2d<u32> getDimension(const wchar_t* text) const = 0;
  virtual EGUI_FONT_TYPE getType() const { return EGFT_CUSTOM; }
  virtual void setKerningWidth(s32 kerning) = 0;
  virtual void setKerningHeight(s32 kerning) = 0;
  // Extra pixels between thisLetter and previousLetter (either may be null).
  virtual s32 getKerningWidth(const wchar_t* thisLetter = nullptr, const wchar_t* previousLetter = nullptr) const = 0;
  virtual s32 getKerningHeight() const = 0;
};

}  // namespace gui
}  // namespace vela

#endif
