#ifndef VELA_I_CURSOR_CONTROL_H
#define VELA_I_CURSOR_CONTROL_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"
#include "engine/core/vector2d.h"

namespace vela {
namespace gui {

// The mouse cursor of a window device; devices without a window have none.
class ICursorControl : public virtual IReferenceCounted {
 public:
  virtual void setVisible(bool visible) = 0;
  virtual bool isVisible() const = 0;
  // Client pixels.
  virtual void setPosition(s32 x, s32 y) = 0;
  virtual void setPosition(const core::position2di& pos) { setPosition(pos.X, pos.Y); }
  // Relative to the window (or reference rectangle): 0 to 1, (0.5, 0.5) is the centre.
  virtual void setPosition(f32 x, f32 y) = 0;
  virtual void setPosition(const core::position2df& pos) { setPosition(pos.X, pos.Y); }
  virtual const core::position2di& getPosition() = 0;
  virtual core::position2df getRelativePosition() = 0;
  // Null stops using the rectangle.
  virtual void setReferenceRect(core::rect<s32>* rect = nullptr) = 0;
};

// The system has no GUI environment; the type exists for the interfaces that name it.
class IGUIEnvironment;

}  // namespace gui
}  // namespace vela

#endif
