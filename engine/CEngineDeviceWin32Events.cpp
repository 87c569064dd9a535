// The window procedure of the device's own windows: X events to engine events.
#include "engine/CEngineDeviceWin32.h"

#include <stdint.h>

#include "engine/video/drivers/IVideoDriver.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Keys.h"

// Xlib last: its macros (None, Bool, Status) clash with engine names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vela {

namespace {

// The window holding the pointer grab and how many buttons keep it.
Window CaptureWindow = None;
s32 CaptureCount = 0;
// The two extra buttons (X buttons 8 and 9), which the event state leaves out.
u32 ExtraButtons = 0;

u32 buttonStates(unsigned int state) {
  u32 states = ExtraButtons;
  if (state & Button1Mask) states |= EMBSM_LEFT;
  if (state & Button3Mask) states |= EMBSM_RIGHT;
  if (state & Button2Mask) states |= EMBSM_MIDDLE;
  return states;
}

u32 buttonBit(unsigned int button) {
  switch (button) {
    case Button1:
      return EMBSM_LEFT;
    case Button2:
      return EMBSM_MIDDLE;
    case Button3:
      return EMBSM_RIGHT;
    default:
      return 0;
  }
}

bool isShiftKey(KeySym s) { return s == XK_Shift_L || s == XK_Shift_R; }
bool isControlKey(KeySym s) { return s == XK_Control_L || s == XK_Control_R; }
bool isAltKey(KeySym s) { return s == XK_Alt_L || s == XK_Alt_R || s == XK_Meta_L || s == XK_Meta_R; }

}  // namespace

// Friend of the device: the parts of the window procedure that reach its members.
struct WindowEvents {
  static void setResized(CEngineDeviceWin32* device) { device->Resized = true; }
  static void quit(CEngineDeviceWin32* device) { device->Close = true; }
  static void activate(CEngineDeviceWin32* device, bool active) { device->switchToFullScreen(!active); }
  static bool isCloseRequest(CEngineDeviceWin32* device, const XClientMessageEvent& message) {
    return message.format == 32 && static_cast<unsigned long>(message.data.l[0]) == device->DeleteWindowAtom &&
           device->DeleteWindowAtom != 0;
  }
  static void closeWindow(CEngineDeviceWin32* device) { device->destroyOwnWindow(); }
  static CEngineDeviceWin32::CCursorControl* cursor(CEngineDeviceWin32* device) {
    return device->Win32CursorControl;
  }
  static const core::dimension2du* screenSize(CEngineDeviceWin32* device) {
    return device->VideoDriver ? &device->VideoDriver->getScreenSize() : nullptr;
  }
};

void CEngineDeviceWin32::WndProc(XEvent& xevent) {
  const Window window = xevent.xany.window;
  CEngineDeviceWin32* device = getDeviceFromHWnd(reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
  Display* display = xevent.xany.display;

  if (CaptureWindow != window && CaptureCount > 0) CaptureCount = 0;

  switch (xevent.type) {
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify: {
      SEvent event;
      event.EventType = EET_MOUSE_INPUT_EVENT;
      event.MouseInput.Wheel = 0.f;
      unsigned int state = 0;
      if (xevent.type == MotionNotify) {
        event.MouseInput.Event = EMIE_MOUSE_MOVED;
        event.MouseInput.X = xevent.xmotion.x;
        event.MouseInput.Y = xevent.xmotion.y;
        state = xevent.xmotion.state;
        event.MouseInput.ButtonStates = buttonStates(state);
      } else {
        const unsigned int button = xevent.xbutton.button;
        const bool press = xevent.type == ButtonPress;
        if (button == 8 || button == 9) {
          // Held extra buttons show in the states of later events; they post nothing themselves.
          const u32 bit = button == 8 ? EMBSM_EXTRA1 : EMBSM_EXTRA2;
          ExtraButtons = press ? (ExtraButtons | bit) : (ExtraButtons & ~bit);
          return;
        }
        event.MouseInput.X = xevent.xbutton.x;
        event.MouseInput.Y = xevent.xbutton.y;
        state = xevent.xbutton.state;
        // X reports the buttons as they were before this event.
        event.MouseInput.ButtonStates = buttonStates(state);
        if (press)
          event.MouseInput.ButtonStates |= buttonBit(button);
        else
          event.MouseInput.ButtonStates &= ~buttonBit(button);
        if (button == Button4 || button == Button5) {
          // The wheel: a notch is a press (and a release that means nothing).
          if (!press) return;
          event.MouseInput.Event = EMIE_MOUSE_WHEEL;
          event.MouseInput.Wheel = button == Button4 ? 1.f : -1.f;
        } else if (button == Button1) {
          event.MouseInput.Event = press ? EMIE_LMOUSE_PRESSED_DOWN : EMIE_LMOUSE_LEFT_UP;
        } else if (button == Button3) {
          event.MouseInput.Event = press ? EMIE_RMOUSE_PRESSED_DOWN : EMIE_RMOUSE_LEFT_UP;
        } else if (button == Button2) {
          event.MouseInput.Event = press ? EMIE_MMOUSE_PRESSED_DOWN : EMIE_MMOUSE_LEFT_UP;
        } else {
          return;
        }
        if (event.MouseInput.Event <= EMIE_MMOUSE_PRESSED_DOWN) {
          ++CaptureCount;
          CaptureWindow = window;
          XGrabPointer(display, window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                       GrabModeAsync, None, None, xevent.xbutton.time);
        } else if (event.MouseInput.Event <= EMIE_MMOUSE_LEFT_UP) {
          if (--CaptureCount < 1) {
            CaptureCount = 0;
            XUngrabPointer(display, xevent.xbutton.time);
          }
        }
      }
      event.MouseInput.Shift = (state & ShiftMask) != 0;
      event.MouseInput.Control = (state & ControlMask) != 0;
      if (!device) return;
      device->postEventFromUser(event);
      if (event.MouseInput.Event <= EMIE_MMOUSE_PRESSED_DOWN) {
        const u32 clicks = device->checkSuccessiveClicks(event.MouseInput.X, event.MouseInput.Y, event.MouseInput.Event);
        if (clicks == 2) {
          event.MouseInput.Event = static_cast<EMouseInputEvent>(event.MouseInput.Event + EMIE_LMOUSE_DOUBLE_CLICK);
          device->postEventFromUser(event);
        } else if (clicks == 3) {
          event.MouseInput.Event = static_cast<EMouseInputEvent>(event.MouseInput.Event + EMIE_LMOUSE_TRIPLE_CLICK);
          device->postEventFromUser(event);
        }
      }
      return;
    }
    case KeyPress:
    case KeyRelease: {
      SEvent event;
      event.EventType = EET_KEY_INPUT_EVENT;
      const bool pressed = xevent.type == KeyPress;
      // The key itself by its unshifted symbol (left and right modifiers apart).
      const KeySym plain = XLookupKeysym(&xevent.xkey, 0);
      event.KeyInput.Key = trelvo::platform::x11::keysymToVirtualKey(plain);
      event.KeyInput.PressedDown = pressed;
      // The modifier state after this event (X gives the one before it).
      const unsigned int state = xevent.xkey.state;
      bool shift = (state & ShiftMask) != 0;
      bool control = (state & ControlMask) != 0;
      bool alt = (state & Mod1Mask) != 0;
      if (isShiftKey(plain)) shift = pressed;
      if (isControlKey(plain)) control = pressed;
      if (isAltKey(plain)) alt = pressed;
      char text[8];
      KeySym translated = NoSymbol;
      const int length = XLookupString(&xevent.xkey, text, sizeof(text), &translated, nullptr);
      event.KeyInput.Char = 0;
      if (length == 1)
        event.KeyInput.Char = static_cast<u16>(static_cast<unsigned char>(text[0]));  // Latin-1
      else if ((translated & 0xFF000000UL) == 0x01000000UL && (translated & 0xFFFFFFUL) <= 0xFFFFUL)
        event.KeyInput.Char = static_cast<u16>(translated & 0xFFFFUL);  // a Unicode key symbol
      // Alt with Control is what Alt Gr reports on many layouts.
      if (alt) control = false;
      event.KeyInput.Shift = shift;
      event.KeyInput.Control = control;
      if (device) device->postEventFromUser(event);
      return;
    }
    case ConfigureNotify:
      if (device && xevent.xconfigure.window == reinterpret_cast<uintptr_t>(device->getWindow())) {
        const core::dimension2du* size = WindowEvents::screenSize(device);
        if (!size || size->Width != static_cast<u32>(xevent.xconfigure.width) ||
            size->Height != static_cast<u32>(xevent.xconfigure.height))
          WindowEvents::setResized(device);
      }
      return;
    case FocusIn:
    case FocusOut:
      // Focus moving with a keyboard grab is no change of the active window.
      if (device && xevent.xfocus.mode != NotifyGrab && xevent.xfocus.mode != NotifyUngrab)
        WindowEvents::activate(device, xevent.type == FocusIn);
      return;
    case EnterNotify:
      if (device && WindowEvents::cursor(device))
        WindowEvents::cursor(device)->setVisible(WindowEvents::cursor(device)->isVisible());
      return;
    case MappingNotify:
      // The keyboard layout changed.
      XRefreshKeyboardMapping(&xevent.xmapping);
      return;
    case ClientMessage:
      if (!device) return;
      if (WindowEvents::isCloseRequest(device, xevent.xclient)) {
        WindowEvents::closeWindow(device);
        WindowEvents::quit(device);
      } else if (xevent.xclient.format == 32 &&
                 xevent.xclient.message_type == XInternAtom(display, "VELA_USER_EVENT", False)) {
        SEvent event;
        event.EventType = EET_USER_EVENT;
        event.UserEvent.UserData1 = static_cast<s32>(xevent.xclient.data.l[0]);
        event.UserEvent.UserData2 = static_cast<s32>(xevent.xclient.data.l[1]);
        device->postEventFromUser(event);
      }
      return;
    case DestroyNotify:
      // The window is gone: the device ends as on a quit message.
      if (device && xevent.xdestroywindow.window == reinterpret_cast<uintptr_t>(device->getWindow()))
        WindowEvents::quit(device);
      return;
    default:
      return;
  }
}

}  // namespace vela
