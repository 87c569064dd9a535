#ifndef VELA_I_CURSOR_CONTROL_H
#define VELA_I_CURSOR_CONTROL_H

#include "engine/core/IReferenceCounted.h"

namespace vela {
namespace gui {

// The mouse cursor of a window device; devices without a window have none.
class ICursorControl : public virtual IReferenceCounted {};

// The system has no GUI environment; the type exists for the interfaces that name it.
class IGUIEnvironment;

}  // namespace gui
}  // namespace vela

#endif
