#ifndef TRELVO_PLATFORM_X11_X11KEYS_H
#define TRELVO_PLATFORM_X11_X11KEYS_H

// X11 key symbols to the engine's virtual key codes (the Win32 numbering).

namespace trelvo {
namespace platform {
namespace x11 {

// The virtual key of an X key symbol; 0 for a symbol without one. Left and
// right Shift, Control and Alt give their own codes (160 to 165).
unsigned int keysymToVirtualKey(unsigned long keysym);

}  // namespace x11
}  // namespace platform
}  // namespace trelvo

#endif
