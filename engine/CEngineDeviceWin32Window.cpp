// The window device's window and display operations on X11: caption, state,
// resizing, display modes (XRandR), full screen and the gamma ramp (XF86VidMode).
#include "engine/CEngineDeviceWin32.h"

#include <stdint.h>
#include <stdlib.h>
#include <vector>

#include "engine/os.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/x11/X11Display.h"

// Xlib last: its macros (None, Bool, Status) clash with engine names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/xf86vmode.h>

namespace vela {

namespace {

using trelvo::platform::x11::ErrorTrap;
using trelvo::platform::x11::getDisplay;

Window toWindow(void* hwnd) { return static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd)); }

// Asks the window manager to add (1) or remove (0) two states of the window.
void sendWindowState(Display* display, Window window, long action, const char* first, const char* second) {
  // Zeroing the event first leaves the unused data fields 0.
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  // Format 32 makes the payload an array of longs, whatever the width of long is.
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, first, False));
  event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(display, second, False)) : 0;
  // The source indication of the _NET_WM_STATE protocol: 1 marks a request from a normal
  // application.
  event.xclient.data.l[3] = 1;
  // The message goes to the root window with the two substructure masks, because that is where the
  // window manager listens. It is only a request, and no answer is awaited.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The ICCCM state of a window (1 normal, 3 iconic), 0 when it has none.
long wmState(Display* display, Window window) {
  // With True the atom is looked up but not created. If nobody has made it, no window can carry
  // the property.
  const Atom wmStateAtom = XInternAtom(display, "WM_STATE", True);
  if (wmStateAtom == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long state = 0;
  // Xlib returns format 32 data as longs even where a long has 64 bits, hence the cast below. A
  // window without the property gives a count of 0, and the state stays 0.
  if (XGetWindowProperty(display, window, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count >= 1)
    state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}

// A ramp of the server's size from one of 256 entries (and back): nearest entries.
void resampleRamp(const u16* from, int fromSize, u16* to, int toSize) {
  for (int i = 0; i < toSize; ++i) {
    // Adding half the divisor rounds to the nearest entry, and both ends map to ends. From 256 to
    // 1024 entries, i = 512 gives (512 * 255 + 511) / 1023 = 128, and i = 1023 gives 255. A target
    // of one entry takes entry 0, which avoids a division by zero.
    const int j = toSize > 1 ? static_cast<int>((static_cast<long>(i) * (fromSize - 1) + (toSize - 1) / 2) / (toSize - 1)) : 0;
    to[i] = from[j];
  }
}

}  // namespace

void CEngineDeviceWin32::setWindowCaption(const wchar_t* text) {
  Display* display = getDisplay();
  if (!display || !HWnd) return;
  // A null text sets an empty caption.
  const core::stringc utf8 = core::wideToUtf8(text ? text : L"");
  // Latin-1 for the old property, UTF-8 for the one window managers read first.
  core::stringc latin1;
  // Characters from 256 up have no Latin-1 form and become '?'; the UTF-8 property still carries
  // them.
  for (const wchar_t* p = text; p && *p; ++p) latin1.append(static_cast<c8>(*p < 256 ? *p : '?'));
  ErrorTrap trap(display);
  XStoreName(display, toWindow(HWnd), latin1.c_str());
  // The length is in bytes, without the terminator, as the property has 8-bit units.
  XChangeProperty(display, toWindow(HWnd), XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.c_str()), static_cast<int>(utf8.size()));
}

bool CEngineDeviceWin32::isWindowActive() const { return isWindowFocused(); }

bool CEngineDeviceWin32::isWindowFocused() const {
  Display* display = getDisplay();
  if (!display || !HWnd) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // Only focus on this very window counts; focus on a child window, or on none, gives false.
  return focus == toWindow(HWnd);
}

// Iconic (or not mapped at all) counts as minimized; a maximized window does not.
bool CEngineDeviceWin32::isWindowMinimized() const {
  Display* display = getDisplay();
  if (!display || !HWnd) return false;
  ErrorTrap trap(display);
  XWindowAttributes attributes;
  // The attributes are filled only on success, so this check must come before map_state is read.
  if (!XGetWindowAttributes(display, toWindow(HWnd), &attributes) || trap.failed()) return false;
  return wmState(display, toWindow(HWnd)) == IconicState || attributes.map_state == IsUnmapped;
}

void CEngineDeviceWin32::setResizable(bool resize) {
  // Windows not made by the device and full-screen ones keep their size rules. The driver is
  // needed for the size below.
  if (ExternalWindow || !VideoDriver || CreationParams.Fullscreen) return;
  Display* display = getDisplay();
  if (!display || !HWnd) return;
  const core::dimension2du size = VideoDriver->getScreenSize();
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) {
    os::Printer::log("Could not change window style.", ELL_INFORMATION);
  } else {
    // X has no resizable style: the window manager is told the limits instead. Equal minimum and
    // maximum fix the size, while flags of 0 name no limits, so the extents below are then
    // ignored.
    hints->flags = resize ? 0 : (PMinSize | PMaxSize);
    hints->min_width = hints->max_width = static_cast<int>(size.Width);
    hints->min_height = hints->max_height = static_cast<int>(size.Height);
    ErrorTrap trap(display);
    XSetWMNormalHints(display, toWindow(HWnd), hints);
    // Xlib allocated the hints, so XFree releases them; the property has its own copy by now.
    XFree(hints);
    // Brings the window back to the driver's current screen size, whatever size the user had
    // dragged it to.
    XResizeWindow(display, toWindow(HWnd), size.Width, size.Height);
    XMapWindow(display, toWindow(HWnd));
  }
  if (Win32CursorControl) Win32CursorControl->updateBorderSize(CreationParams.Fullscreen, resize);
}

void CEngineDeviceWin32::minimizeWindow() {
  Display* display = getDisplay();
  if (!display || !HWnd) return;
  ErrorTrap trap(display);
  XIconifyWindow(display, toWindow(HWnd), DefaultScreen(display));
}

void CEngineDeviceWin32::maximizeWindow() {
  Display* display = getDisplay();
  if (!display || !HWnd) return;
  ErrorTrap trap(display);
  // Mapping comes first, as window managers act on the state message for mapped windows. It also
  // brings an iconified window back.
  XMapWindow(display, toWindow(HWnd));
  sendWindowState(display, toWindow(HWnd), 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

void CEngineDeviceWin32::restoreWindow() {
  Display* display = getDisplay();
  if (!display || !HWnd) return;
  ErrorTrap trap(display);
  sendWindowState(display, toWindow(HWnd), 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  // Removing the maximized states does not undo iconifying; mapping does, and also puts the window
  // on top.
  XMapRaised(display, toWindow(HWnd));
}

namespace {

// A predicate for XCheckIfEvent: True takes the event out of the queue. Xlib runs it with the
// display locked, so it must not call Xlib itself.
Bool isInputEvent(Display*, XEvent* event, XPointer) {
  return event->type == KeyPress || event->type == KeyRelease ? True : False;
}

Bool isPointerEvent(Display*, XEvent* event, XPointer) {
  return event->type == ButtonPress || event->type == ButtonRelease || event->type == MotionNotify ? True : False;
}

}  // namespace

// Drops pending key and mouse input and leaves other events queued. The predicates test only the
// type, so input for every window on this connection goes.
void CEngineDeviceWin32::clearSystemMessages() {
  Display* display = getDisplay();
  if (!display || !OwnWindow) return;
  // Brings over the events the server has already produced, so the loops see them too; False keeps
  // the queue intact.
  XSync(display, False);
  XEvent event;
  // Each call removes one matching event; the loop ends when none is left.
  while (XCheckIfEvent(display, &event, isInputEvent, nullptr)) {
  }
  while (XCheckIfEvent(display, &event, isPointerEvent, nullptr)) {
  }
}

video::IVideoModeList* CEngineDeviceWin32::getVideoModeList() {
  // The list is filled once and then reused. Without a display it stays empty, and the next call
  // tries again.
  if (VideoModeList.getVideoModeCount() != 0) return &VideoModeList;
  Display* display = getDisplay();
  if (!display) return &VideoModeList;
  const int screen = DefaultScreen(display);
  const s32 depth = DefaultDepth(display, screen);
  int eventBase = 0;
  int errorBase = 0;
  XRRScreenConfiguration* config = nullptr;
  if (XRRQueryExtension(display, &eventBase, &errorBase))
    config = XRRGetScreenInfo(display, RootWindow(display, screen));
  if (config) {
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    for (int i = 0; i < count; ++i)
      VideoModeList.addMode(
          core::dimension2du(static_cast<u32>(sizes[i].width), static_cast<u32>(sizes[i].height)), depth);
    Rotation rotation = 0;
    const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    // The index comes from the server, so it is checked before it is used on the array.
    if (current < count)
      VideoModeList.setDesktop(depth, core::dimension2du(static_cast<u32>(sizes[current].width),
                                                          static_cast<u32>(sizes[current].height)));
    // The sizes array belongs to the configuration, so this must follow its last use.
    XRRFreeScreenConfigInfo(config);
  }
  // Also reached when XRandR is present but reported no sizes.
  if (VideoModeList.getVideoModeCount() == 0) {
    // Without XRandR the screen itself is the one mode.
    const core::dimension2du size(static_cast<u32>(DisplayWidth(display, screen)),
                                  static_cast<u32>(DisplayHeight(display, screen)));
    VideoModeList.addMode(size, depth);
    VideoModeList.setDesktop(depth, size);
  }
  return &VideoModeList;
}

// The screen size of the window through XRandR; the codes of the messages
// follow the display-settings results (0 done, -2 no such mode, -1 refused).
bool CEngineDeviceWin32::switchToFullScreen(bool reset) {
  // For a windowed device there is nothing to switch, and that counts as success.
  if (!CreationParams.Fullscreen) return true;
  Display* display = getDisplay();
  const char* failure = nullptr;
  // Focus changes lead here: losing focus restores the saved size, gaining it sets the full-screen
  // size again.
  if (reset) {
    // Nothing was changed, or no size was saved, so there is nothing to restore.
    if (!ChangedToFullScreen || !display || SavedSizeIndex < 0) return true;
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, DefaultRootWindow(display));
    if (!config) return false;
    const Status status = XRRSetScreenConfig(display, config, DefaultRootWindow(display), SavedSizeIndex,
                                             SavedRotation, CurrentTime);
    XRRFreeScreenConfigInfo(config);
    return status == Success;
  }
  int eventBase = 0;
  int errorBase = 0;
  XRRScreenConfiguration* config = nullptr;
  if (display && XRRQueryExtension(display, &eventBase, &errorBase))
    config = XRRGetScreenInfo(display, DefaultRootWindow(display));
  // A null configuration covers a missing display, a missing extension and a failed query alike.
  if (!config) {
    failure = "Switch to fullscreen: The graphics mode is not supported.";
  } else {
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    int match = -1;
    // Only an exact match of both extents counts, and the first one ends the search.
    for (int i = 0; i < count && match < 0; ++i)
      if (static_cast<u32>(sizes[i].width) == CreationParams.WindowSize.Width &&
          static_cast<u32>(sizes[i].height) == CreationParams.WindowSize.Height)
        match = i;
    Rotation rotation = 0;
    const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    if (match < 0) {
      failure = "Switch to fullscreen: The graphics mode is not supported.";
    } else if (match == current) {
      // The screen already has the wanted size, so no request is sent and no size is saved.
      ChangedToFullScreen = true;
    } else {
      ErrorTrap trap(display);
      // The current rotation is passed on, so only the size changes.
      const Status status = XRRSetScreenConfig(display, config, DefaultRootWindow(display), match, rotation,
                                               CurrentTime);
      if (status != Success || trap.failed()) {
        failure = "Switch to fullscreen: The display driver failed the specified graphics mode.";
      } else {
        // Saved only at the first change. ChangedToFullScreen stays true after a reset, so later
        // switches keep this first size as the one to return to.
        if (!ChangedToFullScreen) {
          SavedSizeIndex = current;
          SavedRotation = rotation;
        }
        ChangedToFullScreen = true;
      }
    }
    // Reached from every branch above, as failures are only noted there and reported after the
    // release.
    XRRFreeScreenConfigInfo(config);
  }
  if (failure) {
    os::Printer::log(failure, ELL_ERROR);
    return false;
  }
  return true;
}

bool CEngineDeviceWin32::setGammaRamp(f32 red, f32 green, f32 blue, f32 brightness, f32 contrast) {
  Display* display = getDisplay();
  if (!display) return false;
  int eventBase = 0;
  int errorBase = 0;
  if (!XF86VidModeQueryExtension(display, &eventBase, &errorBase)) return false;
  const int screen = DefaultScreen(display);
  int size = 0;
  ErrorTrap trap(display);
  // A ramp of fewer than two entries cannot hold a curve from dark to bright.
  if (!XF86VidModeGetGammaRampSize(display, screen, &size) || trap.failed() || size < 2) return false;
  // The curves are calculated at 256 entries and then fitted to the server's size, which may
  // differ.
  u16 ramps[3][256];
  calculateGammaRamp(ramps[0], red, brightness, contrast);
  calculateGammaRamp(ramps[1], green, brightness, contrast);
  calculateGammaRamp(ramps[2], blue, brightness, contrast);
  std::vector<unsigned short> r(static_cast<size_t>(size)), g(r.size()), b(r.size());
  resampleRamp(ramps[0], 256, r.data(), size);
  resampleRamp(ramps[1], 256, g.data(), size);
  resampleRamp(ramps[2], 256, b.data(), size);
  const Bool done = XF86VidModeSetGammaRamp(display, screen, size, r.data(), g.data(), b.data());
  return done && !trap.failed();
}

bool CEngineDeviceWin32::getGammaRamp(f32& red, f32& green, f32& blue, f32& brightness, f32& contrast) {
  // A ramp is read back as gamma values alone, so these two are 0 in every case. On failure the
  // three colours keep the caller's values.
  brightness = 0.f;
  contrast = 0.f;
  Display* display = getDisplay();
  if (!display) return false;
  int eventBase = 0;
  int errorBase = 0;
  if (!XF86VidModeQueryExtension(display, &eventBase, &errorBase)) return false;
  const int screen = DefaultScreen(display);
  int size = 0;
  ErrorTrap trap(display);
  if (!XF86VidModeGetGammaRampSize(display, screen, &size) || trap.failed() || size < 2) return false;
  // Three arrays of the size just asked for, since the server fills that many entries for each
  // channel.
  std::vector<unsigned short> r(static_cast<size_t>(size)), g(r.size()), b(r.size());
  if (!XF86VidModeGetGammaRamp(display, screen, size, r.data(), g.data(), b.data()) || trap.failed()) return false;
  u16 ramp[256];
  // One 256-entry buffer serves the three channels in turn, so each gamma must be calculated
  // before the next resample.
  resampleRamp(r.data(), size, ramp, 256);
  calculateGammaFromRamp(red, ramp);
  resampleRamp(g.data(), size, ramp, 256);
  calculateGammaFromRamp(green, ramp);
  resampleRamp(b.data(), size, ramp, 256);
  calculateGammaFromRamp(blue, ramp);
  return true;
}

namespace {

// An 8-bit channel value placed into a visual's channel mask.
unsigned long toChannel(u32 value, unsigned long mask) {
  // Without a set bit the search for the lowest one would not end.
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1UL << shift)) ++shift;
  int bits = 0;
  while (mask & 1UL << (shift + bits)) ++bits;
  // Narrow channels drop low bits, wide ones are shifted up. With mask 0xF800 the shift is 11 and
  // the width 5 bits: 200 becomes 25 and lands as 0xC800. With 10 bits, 200 becomes 800.
  const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
  return (scaled << shift) & mask;
}

}  // namespace

// Stretches the source part of the image over the whole target window, choosing the nearest lower
// source pixel for each window pixel. The proportions are not kept.
bool CEngineDeviceWin32::present(video::IImage* image, void* windowId, core::rect<s32>* sourceRect) {
  Display* display = getDisplay();
  void* target = windowId ? windowId : HWnd;
  if (!display || !target || !image) return false;
  const core::dimension2du imageSize = image->getDimension();
  core::rect<s32> source(0, 0, static_cast<s32>(imageSize.Width), static_cast<s32>(imageSize.Height));
  if (sourceRect) source = *sourceRect;
  // Only what lies inside the image is read.
  if (source.UpperLeftCorner.X < 0) source.UpperLeftCorner.X = 0;
  if (source.UpperLeftCorner.Y < 0) source.UpperLeftCorner.Y = 0;
  if (source.LowerRightCorner.X > static_cast<s32>(imageSize.Width))
    source.LowerRightCorner.X = static_cast<s32>(imageSize.Width);
  if (source.LowerRightCorner.Y > static_cast<s32>(imageSize.Height))
    source.LowerRightCorner.Y = static_cast<s32>(imageSize.Height);
  // Tested after clipping, so a rectangle wholly outside the image is refused here as well. The
  // divisions below rely on extents above 0.
  if (source.getWidth() <= 0 || source.getHeight() <= 0) return false;

  ErrorTrap trap(display);
  XWindowAttributes attributes;
  // The size is read on each call, so a resized window is filled at its new size.
  if (!XGetWindowAttributes(display, toWindow(target), &attributes) || trap.failed() || attributes.width < 1 ||
      attributes.height < 1 || !attributes.visual)
    return false;
  const unsigned width = static_cast<unsigned>(attributes.width);
  const unsigned height = static_cast<unsigned>(attributes.height);
  XImage* shown = XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                               nullptr, width, height, 32, 0);
  if (!shown) return false;
  // Allocated only now, because Xlib works out bytes_per_line when it creates the image. It must
  // come from malloc, as XDestroyImage frees it together with the image.
  shown->data = static_cast<char*>(malloc(static_cast<size_t>(shown->bytes_per_line) * height));
  if (!shown->data) {
    XDestroyImage(shown);
    return false;
  }
  const Visual* visual = attributes.visual;
  for (unsigned y = 0; y < height; ++y) {
    // Source height 100 in a window of 200 rows: row 150 reads 75 and row 199 reads 99, so the
    // last row stays inside. The 64-bit product cannot overflow.
    const u32 sy = static_cast<u32>(source.UpperLeftCorner.Y) +
                   static_cast<u32>(static_cast<u64>(y) * static_cast<u32>(source.getHeight()) / height);
    for (unsigned x = 0; x < width; ++x) {
      const u32 sx = static_cast<u32>(source.UpperLeftCorner.X) +
                     static_cast<u32>(static_cast<u64>(x) * static_cast<u32>(source.getWidth()) / width);
      const video::SColor c = image->getPixel(sx, sy);
      const unsigned long pixel = toChannel(c.getRed(), visual->red_mask) |
                                  toChannel(c.getGreen(), visual->green_mask) |
                                  toChannel(c.getBlue(), visual->blue_mask);
      // XPutPixel handles the image's pixel size and byte order, so the loop works for any depth.
      XPutPixel(shown, static_cast<int>(x), static_cast<int>(y), pixel);
    }
  }
  GC gc = XCreateGC(display, toWindow(target), 0, nullptr);
  XPutImage(display, toWindow(target), gc, shown, 0, 0, 0, 0, width, height);
  XFreeGC(display, gc);
  // XPutImage has already copied the pixels into its request, so the image and its buffer can go.
  XDestroyImage(shown);
  return !trap.failed();
}

}  // namespace vela
