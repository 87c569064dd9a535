/*
 * Runs an engine device on X11 and on POSIX time and system calls. The constructor picks one of
 * three set-ups: the GL context already current, the caller's window, or a window of its own. It
 * then creates cursor control, driver and scene manager in that order and records the device in
 * DeviceWindowList. run() advances the timer, drains the X queue through WndProc and afterwards
 * handles at most one resize, which the Resized flag requests. At the end the driver must release
 * its surface before the window is destroyed, and the base destructor drops the driver later.
 */
#include "engine/CEngineDeviceWin32.h"

#include <sched.h>
#include <stdint.h>
#include <sys/utsname.h>
#include <time.h>
#include <vector>

#include "engine/os.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "platform/x11/X11Display.h"

// Xlib last: its macros (None, Bool, Status) clash with engine names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vela {

// Every device with its window, in creation order; one thread uses it.
core::list<SEnvMapper> DeviceWindowList;

namespace {

// An X window is an integer identifier that the engine carries in a pointer-sized handle. The
// handle must never be dereferenced.
Window toWindow(void* hwnd) { return static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd)); }

void sleepMs(u32 ms) {
  timespec ts;
  // The nanosecond field must stay below one second, so 1500 ms is split into 1 s and 500000000
  // ns.
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // When a signal interrupts the sleep, nanosleep writes the remaining time back into ts, so the
  // loop sleeps just the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Waits (up to about two seconds) until the server reports the window mapped.
void waitForMap(Display* display, Window window) {
  for (int i = 0; i < 400; ++i) {
    XEvent event;
    // Takes only a matching event out of the queue and does not block. Other events stay queued
    // for run(). If the window is never mapped, the 400 rounds of 5 ms end the wait and the caller
    // carries on.
    if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return;
    sleepMs(5);
  }
}

}  // namespace

CEngineDeviceWin32::CEngineDeviceWin32(const SDeviceCreationParameters& params)
    : CEngineDeviceStub(params), HWnd(nullptr), ChangedToFullScreen(false), IsNonNTWindows(false), Resized(false),
      ExternalWindow(false), Win32CursorControl(nullptr), DeleteWindowAtom(0), OwnWindow(false), SavedSizeIndex(-1),
      SavedRotation(0) {
  VELA_SET_DEBUG_NAME("CEngineDeviceWin32");

  // This path returns early: it makes no operator and no cursor control, and it does not enter the
  // device in DeviceWindowList.
  if (CreationParams.DeviceType == EIDT_CURRENT_CONTEXT) {
    // The null driver needs no context.
    if (CreationParams.DriverType == video::EDT_NULL)
      VideoDriver = video::createNullDriver(FileSystem, CreationParams.WindowSize);
    else
      VideoDriver = video::createOpenGLDriver(CreationParams, FileSystem, this);
    if (VideoDriver)
      createSceneManager();
    else
      os::Printer::log("Could not create OpenGL driver.", ELL_ERROR);
    // Makes run() return right after the timer tick, because the input of a foreign window or
    // context is not read here.
    ExternalWindow = true;
    return;
  }

  core::stringc winversion;
  getWindowsVersion(winversion);
  Operator = new COSOperator(winversion);
  os::Printer::log(winversion.c_str(), ELL_INFORMATION);

  // createWindow fills in WindowId, but the second branch is not tested after that, so an own
  // window is not mistaken for the caller's. A null driver without a window identifier takes
  // neither branch and runs with no window.
  if (!CreationParams.WindowId && CreationParams.DriverType != video::EDT_NULL) {
    createWindow();
  } else if (CreationParams.WindowId) {
    // The caller's window: drawn into, its input stays with the caller.
    HWnd = CreationParams.WindowId;
    if (Display* display = trelvo::platform::x11::getDisplay()) {
      // The identifier comes from outside and may be stale. Xlib's default error handler would end
      // the process, so the trap covers the query, and on failure the requested size is kept.
      trelvo::platform::x11::ErrorTrap trap(display);
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, toWindow(HWnd), &attributes) && !trap.failed()) {
        // The border lies on both sides and is counted in: a 640 wide window with a border of 2
        // gives 644.
        const u32 border = static_cast<u32>(attributes.border_width) * 2;
        CreationParams.WindowSize.Width = static_cast<u32>(attributes.width) + border;
        CreationParams.WindowSize.Height = static_cast<u32>(attributes.height) + border;
      }
    }
    CreationParams.Fullscreen = false;
    ExternalWindow = true;
  }

  // Needs the final window handle and size, and must exist before createSceneManager passes
  // CursorControl on.
  Win32CursorControl = new CCursorControl(CreationParams.WindowSize, HWnd, CreationParams.Fullscreen);
  CursorControl = Win32CursorControl;

  // X has no system double-click time; the engine's 500 ms stays.
  createDriver();
  if (VideoDriver) createSceneManager();

  // A device without a window is recorded too, with a null handle.
  DeviceWindowList.push_back({HWnd, this});

  // The own window takes the keyboard focus; a caller's window is left as it is.
  if (OwnWindow) {
    // Focus can be refused with an X error, for example while the window is not viewable, so the
    // request runs under a trap.
    Display* display = trelvo::platform::x11::getDisplay();
    trelvo::platform::x11::ErrorTrap trap(display);
    XSetInputFocus(display, toWindow(HWnd), RevertToParent, CurrentTime);
  }
}

CEngineDeviceWin32::~CEngineDeviceWin32() {
  // The record goes first, so a window lookup can no longer return a device that is being
  // destroyed. The loop must stop after the erase, because the iterator is then invalid.
  for (core::list<SEnvMapper>::Iterator it = DeviceWindowList.begin(); it != DeviceWindowList.end(); ++it) {
    if ((*it).hWnd == HWnd && (*it).device == this) {
      DeviceWindowList.erase(it);
      break;
    }
  }
  // Restores the screen only if this device changed it.
  if (CreationParams.Fullscreen && ChangedToFullScreen) switchToFullScreen(true);
  // The driver lets go of the window's surface before the window can go.
  if (HWnd && VideoDriver && VideoDriver->getDriverType() == video::EDT_OPENGL)
    static_cast<video::COpenGLDriver*>(VideoDriver)->releaseWindowSurface();
  // Does nothing if closeDevice has already destroyed the window, since OwnWindow is then false.
  destroyOwnWindow();
  Close = true;
}

CEngineDeviceWin32* CEngineDeviceWin32::getDeviceFromHWnd(void* window) {
  // The first match in creation order wins. Devices without a window are listed with null, so a
  // null argument finds the first of those.
  for (const SEnvMapper& m : DeviceWindowList)
    if (m.hWnd == window) return m.device;
  return nullptr;
}

void CEngineDeviceWin32::createWindow() {
  Display* display = trelvo::platform::x11::getDisplay();
  // Returning here leaves HWnd null and OwnWindow false, the state the rest of the class takes as
  // having no window.
  if (!display) {
    os::Printer::log("No X display: the device runs without a window.", ELL_WARNING);
    return;
  }
  const int screen = DefaultScreen(display);
  // X rejects a window with a zero side, so each side is at least 1.
  const s32 width = static_cast<s32>(CreationParams.WindowSize.Width > 0 ? CreationParams.WindowSize.Width : 1);
  const s32 height = static_cast<s32>(CreationParams.WindowSize.Height > 0 ? CreationParams.WindowSize.Height : 1);
  s32 left = 0;
  s32 top = 0;
  if (!CreationParams.Fullscreen) {
    // Centres the window: 640 x 480 on a 1920 x 1080 screen is placed at 640, 300. A window larger
    // than the screen would get a negative offset and is moved to 0 instead.
    left = (DisplayWidth(display, screen) - width) / 2;
    top = (DisplayHeight(display, screen) - height) / 2;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
  }

  XSetWindowAttributes attributes;
  // StructureNotifyMask is needed for more than resizing: without it no MapNotify arrives and
  // waitForMap would use up its whole time.
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          StructureNotifyMask | FocusChangeMask | ExposureMask | EnterWindowMask;
  // A full-screen window is a pop-up: no frame from the window manager.
  attributes.override_redirect = CreationParams.Fullscreen ? True : False;
  attributes.background_pixel = WhitePixel(display, screen);
  const Window window = XCreateWindow(display, RootWindow(display, screen), left, top, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWEventMask | CWOverrideRedirect | CWBackPixel, &attributes);
  if (!window) return;

  // With this protocol registered, the window manager sends a message when the user closes the
  // window, instead of cutting the connection.
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  DeleteWindowAtom = deleteWindow;

  // A fixed-size window with a title bar, at its place.
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    // Equal minimum and maximum sizes tell the window manager that the window cannot be resized by
    // the user.
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
  }
  XStoreName(display, window, "");

  HWnd = reinterpret_cast<void*>(static_cast<uintptr_t>(window));
  // The driver is created from CreationParams, so the new handle has to be stored there as well as
  // in HWnd.
  CreationParams.WindowId = HWnd;
  OwnWindow = true;
  XMapRaised(display, window);
  // A window manager may choose its own place for a newly mapped window, so position and size are
  // requested once more after mapping.
  XMoveResizeWindow(display, window, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
  waitForMap(display, window);
  // Makes the first run() read the size the window really got and pass it to the driver, even if
  // no resize event comes.
  Resized = true;
}

void CEngineDeviceWin32::destroyOwnWindow() {
  if (!OwnWindow) return;
  // Cleared at the start, so a second call, such as the destructor after closeDevice, returns at
  // once. HWnd keeps its value, and the destructor still needs it to find the list record.
  OwnWindow = false;
  // The driver lets go of the window's surface before the window goes.
  if (VideoDriver && VideoDriver->getDriverType() == video::EDT_OPENGL)
    static_cast<video::COpenGLDriver*>(VideoDriver)->releaseWindowSurface();
  Display* display = trelvo::platform::x11::getDisplay();
  if (!display) return;
  trelvo::platform::x11::ErrorTrap trap(display);
  XDestroyWindow(display, toWindow(HWnd));
}

void CEngineDeviceWin32::createDriver() {
  // Types that are not available only write a log line and leave VideoDriver null. The constructor
  // then makes no scene manager, so callers have to check both getters.
  switch (CreationParams.DriverType) {
    case video::EDT_NULL:
      VideoDriver = video::createNullDriver(FileSystem, CreationParams.WindowSize);
      break;
    case video::EDT_SOFTWARE:
      os::Printer::log("Software driver was not compiled in.", ELL_ERROR);
      break;
    case video::EDT_BURNINGSVIDEO:
      os::Printer::log("Halvek's Video driver was not compiled in.", ELL_ERROR);
      break;
    case video::EDT_DIRECT3D8:
      os::Printer::log("DIRECT3D8 Driver was not compiled into this dll. Try another one.", ELL_ERROR);
      break;
    case video::EDT_DIRECT3D9:
      os::Printer::log("DIRECT3D9 Driver was not compiled into this dll. Try another one.", ELL_ERROR);
      break;
    case video::EDT_OPENGL:
      // The screen mode is dealt with first, so the driver is created after any change to it.
      switchToFullScreen(false);
      VideoDriver = video::createOpenGLDriver(CreationParams, FileSystem, this);
      if (!VideoDriver) os::Printer::log("Could not create OpenGL driver.", ELL_ERROR);
      break;
    default:
      os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
      break;
  }
}

bool CEngineDeviceWin32::run() {
  // Comes before the early return, so time also advances for devices that draw into a foreign
  // window or context.
  os::Timer::tick();
  if (ExternalWindow) return true;
  // Every pending event of the connection goes to the device of its window.
  if (OwnWindow) {
    Display* display = trelvo::platform::x11::getDisplay();
    // XPending also sends buffered requests. The loop empties the queue before the resize is
    // handled, so a burst of size changes leads to one driver resize.
    while (display && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      WndProc(event);
    }
  }
  // An event handled above may have closed the device, and its window must then not be queried.
  if (!Close) handleResize();
  return !Close;
}

void CEngineDeviceWin32::handleResize() {
  if (!Resized) {
    os::Printer::log("not resized...", ELL_INFORMATION);
    return;
  }
  // Cleared before the work, so an ignored or failed resize is not tried again until the flag is
  // set anew.
  Resized = false;
  Display* display = trelvo::platform::x11::getDisplay();
  if (!HWnd || !display) return;
  XWindowAttributes attributes;
  {
    trelvo::platform::x11::ErrorTrap trap(display);
    // The size is asked from the server and not taken from an event, so it is the current one. The
    // window may already be gone, hence the trap.
    if (!XGetWindowAttributes(display, toWindow(HWnd), &attributes) || trap.failed()) return;
  }
  const long width = attributes.width;
  const long height = attributes.height;
  char line[128];
  // Degenerate sizes do not reach the driver, which keeps its last size.
  if (width < 2 || height < 2) {
    snprintf(line, sizeof(line), "Ignoring resize operation to (%ld %ld)", width, height);
    os::Printer::log(line, ELL_INFORMATION);
    return;
  }
  snprintf(line, sizeof(line), "Resizing window (%ld %ld)", width, height);
  os::Printer::log(line, ELL_INFORMATION);
  if (VideoDriver) {
    VideoDriver->OnResize(core::dimension2du(static_cast<u32>(width), static_cast<u32>(height)));
    // Runs after the driver's OnResize, because the cursor control takes over the size the driver
    // now reports.
    if (Win32CursorControl) Win32CursorControl->OnResize(VideoDriver->getScreenSize());
  }
}

// Gives up the processor for at least a millisecond, so a loop that calls this does not spin.
void CEngineDeviceWin32::yield() { sleepMs(1); }

void CEngineDeviceWin32::sleep(u32 timeMs, bool pauseTimer) {
  // A timer the caller had already stopped must stay stopped, so it is restarted only if it was
  // running before. A missing timer counts as stopped, which keeps the calls below from using a
  // null pointer.
  const bool wasStopped = Timer ? Timer->isStopped() : true;
  if (pauseTimer && !wasStopped) Timer->stop();
  sleepMs(timeMs);
  if (pauseTimer && !wasStopped) Timer->start();
}

void CEngineDeviceWin32::closeDevice() {
  // Destroying the own window ends the device as its destruction event would.
  destroyOwnWindow();
  Close = true;
}

void CEngineDeviceWin32::getWindowsVersion(core::stringc& out) {
  utsname name;
  // The text is appended to out. On failure out stays as it was, and the constructor then passes
  // on an empty string.
  if (uname(&name) != 0) return;
  out.append(name.sysname);
  out.append(" ");
  out.append(name.release);
  out.append(" ");
  out.append(name.version);
  out.append(" ");
  out.append(name.machine);
}

}  // namespace vela
