// The window device's cursor control on X11: the pointer over the device's window.
#include "engine/CEngineDeviceWin32.h"

#include <stdint.h>
#include <cmath>

#include "platform/x11/X11Display.h"

// Xlib last: its macros (None, Bool, Status) clash with engine names.
#include <X11/Xlib.h>

namespace vela {

namespace {

using trelvo::platform::x11::ErrorTrap;
using trelvo::platform::x11::getDisplay;

// HWnd carries an X window ID in a pointer-sized value. It is a number and must not be
// dereferenced.
Window toWindow(void* hwnd) { return static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd)); }

// The screen position of the window's upper-left corner; false when the window cannot be read.
bool windowOrigin(Display* display, void* hwnd, s32& x, s32& y) {
  // A null handle is refused before any request is made. XTranslateCoordinates waits for the
  // server's reply, so an error caused by a dead window has arrived by the time trap.failed() is
  // asked.
  if (!display || !hwnd) return false;
  ErrorTrap trap(display);
  int rootX = 0;
  int rootY = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, toWindow(hwnd), DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child) ||
      trap.failed())
    return false;
  x = rootX;
  y = rootY;
  return true;
}

// An extent of 0 gives 0, so relative positions become 0 instead of dividing by zero; 800 gives
// 0.00125.
f32 inverse(u32 extent) { return extent ? 1.0f / static_cast<f32>(extent) : 0.0f; }

}  // namespace

CEngineDeviceWin32::CCursorControl::CCursorControl(const core::dimension2d<u32>& wsize, void* hwnd, bool fullscreen)
    : CursorPos(0, 0), WindowSize(wsize), InvWindowSize(inverse(wsize.Width), inverse(wsize.Height)), HWnd(hwnd),
      BorderX(0), BorderY(0), UseReferenceRect(false), IsVisible(true), InvisibleCursor(0) {
  updateBorderSize(fullscreen, false);
}

// Both arguments are ignored. The origin from windowOrigin is already that of the drawable area,
// without the frame, so there is no border to add.
void CEngineDeviceWin32::CCursorControl::updateBorderSize(bool, bool) {
  BorderX = 0;
  BorderY = 0;
}

void CEngineDeviceWin32::CCursorControl::setVisible(bool visible) {
  // Stored before the early return, so the wish survives a missing display or window; the
  // EnterNotify handler applies it again through isVisible().
  IsVisible = visible;
  Display* display = getDisplay();
  if (!display || !HWnd) return;
  ErrorTrap trap(display);
  if (visible) {
    XUndefineCursor(display, toWindow(HWnd));
    return;
  }
  // Built at the first hide and kept for later ones. After a failure the member is still 0 and the
  // next hide tries again.
  if (!InvisibleCursor) {
    // A cursor of one transparent pixel.
    const char empty[1] = {0};
    // The one bitmap serves as both shape and mask. Its mask bit is 0, so nothing is drawn and the
    // colour does not matter.
    Pixmap pixmap = XCreateBitmapFromData(display, toWindow(HWnd), empty, 1, 1);
    if (!pixmap) return;
    XColor black = {};
    InvisibleCursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
  }
  if (InvisibleCursor) XDefineCursor(display, toWindow(HWnd), InvisibleCursor);
}

void CEngineDeviceWin32::CCursorControl::setPosition(s32 x, s32 y) {
  Display* display = getDisplay();
  // Recorded before any check, so without a display getPosition still returns the requested
  // position.
  CursorPos.X = x;
  CursorPos.Y = y;
  if (!display) return;
  s32 screenX = 0;
  s32 screenY = 0;
  if (UseReferenceRect) {
    screenX = ReferenceRect.UpperLeftCorner.X + x;
    screenY = ReferenceRect.UpperLeftCorner.Y + y;
  } else {
    if (!windowOrigin(display, HWnd, screenX, screenY)) return;
    screenX += BorderX + x;
    screenY += BorderY + y;
  }
  // With the root window as destination the coordinates are absolute screen positions, which is
  // why the origin was added above.
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, screenX, screenY);
  // A warp has no reply and would otherwise wait in Xlib's output buffer.
  XFlush(display);
}

// Scales fractions to the nearest pixel: 0.25 of a width of 801 is 200.25, and floor(200.75) gives
// 200.
void CEngineDeviceWin32::CCursorControl::setPosition(f32 x, f32 y) {
  if (UseReferenceRect) {
    setPosition(static_cast<s32>(std::floor(x * static_cast<f32>(ReferenceRect.getWidth()) + 0.5f)),
                static_cast<s32>(std::floor(y * static_cast<f32>(ReferenceRect.getHeight()) + 0.5f)));
  } else {
    setPosition(static_cast<s32>(std::floor(x * static_cast<f32>(WindowSize.Width) + 0.5f)),
                static_cast<s32>(std::floor(y * static_cast<f32>(WindowSize.Height) + 0.5f)));
  }
}

// The reference is to the member, so the next query or setPosition changes what the caller sees.
const core::position2di& CEngineDeviceWin32::CCursorControl::getPosition() {
  updateInternalCursorPosition();
  return CursorPos;
}

// The result is not clamped: a pointer left of the window gives a negative X, one beyond the right
// edge a value above 1.
core::position2df CEngineDeviceWin32::CCursorControl::getRelativePosition() {
  updateInternalCursorPosition();
  if (!UseReferenceRect)
    return core::position2df(CursorPos.X * InvWindowSize.Width, CursorPos.Y * InvWindowSize.Height);
  return core::position2df(CursorPos.X / static_cast<f32>(ReferenceRect.getWidth()),
                           CursorPos.Y / static_cast<f32>(ReferenceRect.getHeight()));
}

void CEngineDeviceWin32::CCursorControl::setReferenceRect(core::rect<s32>* rect) {
  if (!rect) {
    UseReferenceRect = false;
    return;
  }
  // A copy is adjusted, so the caller's rectangle stays as it was.
  ReferenceRect = *rect;
  UseReferenceRect = true;
  // Neither extent 0, both even.
  if (ReferenceRect.getHeight() == 0 || ReferenceRect.getHeight() % 2 != 0) ReferenceRect.LowerRightCorner.Y += 1;
  if (ReferenceRect.getWidth() == 0 || ReferenceRect.getWidth() % 2 != 0) ReferenceRect.LowerRightCorner.X += 1;
}

void CEngineDeviceWin32::CCursorControl::OnResize(const core::dimension2d<u32>& size) {
  // Size and inverses must change together: setPosition multiplies by the one, getRelativePosition
  // by the other.
  WindowSize = size;
  InvWindowSize.Width = inverse(size.Width);
  InvWindowSize.Height = inverse(size.Height);
}

void CEngineDeviceWin32::CCursorControl::updateInternalCursorPosition() {
  Display* display = getDisplay();
  // Without a server the last known position stays.
  if (!display) return;
  Window root = None;
  Window child = None;
  int rootX = 0;
  int rootY = 0;
  int winX = 0;
  int winY = 0;
  unsigned int mask = 0;
  // The query fails when the pointer is on another screen; the last position then stays.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return;
  if (UseReferenceRect) {
    CursorPos.X = rootX - ReferenceRect.UpperLeftCorner.X;
    CursorPos.Y = rootY - ReferenceRect.UpperLeftCorner.Y;
    return;
  }
  s32 originX = 0;
  s32 originY = 0;
  if (!windowOrigin(display, HWnd, originX, originY)) {
    CursorPos.X = -1;
    CursorPos.Y = -1;
    return;
  }
  // With the pointer at (500, 300) and the window at (100, 50) the result is (400, 250).
  CursorPos.X = rootX - originX - BorderX;
  CursorPos.Y = rootY - originY - BorderY;
}

}  // namespace vela
