#include "engine/CEngineDeviceWin32.h"

#include <sched.h>
#include <sys/utsname.h>
#include <time.h>

#include "engine/os.h"
#include "engine/scene/ISceneManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/COpenGLDriver.h"

namespace vela {

namespace {

// The OpenGL driver (null when it cannot be set up).
video::IVideoDriver* createOpenGLDriverFor(const SDeviceCreationParameters& params, io::IFileSystem* io,
                                           CEngineDeviceWin32* device) {
  return video::createOpenGLDriver(params, io, device);
}

void sleepMs(u32 ms) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

CEngineDeviceWin32::CEngineDeviceWin32(const SDeviceCreationParameters& params)
    : CEngineDeviceStub(params), HWnd(nullptr), ChangedToFullScreen(false), IsNonNTWindows(false), Resized(false),
      ExternalWindow(false) {
  VELA_SET_DEBUG_NAME("CEngineDeviceWin32");

  if (CreationParams.DeviceType == EIDT_CURRENT_CONTEXT) {
    // The null driver needs no context.
    if (CreationParams.DriverType == video::EDT_NULL)
      VideoDriver = video::createNullDriver(FileSystem, CreationParams.WindowSize);
    else
      VideoDriver = createOpenGLDriverFor(CreationParams, FileSystem, this);
    if (VideoDriver)
      createSceneManager();
    else
      os::Printer::log("Could not create OpenGL driver.", ELL_ERROR);
    ExternalWindow = true;
    return;
  }

  core::stringc winversion;
  getWindowsVersion(winversion);
  Operator = new COSOperator(winversion);
  os::Printer::log(winversion.c_str(), ELL_INFORMATION);

  if (CreationParams.WindowId) {
    // The caller's window: drawn into, its messages stay with the caller.
    HWnd = CreationParams.WindowId;
    CreationParams.Fullscreen = false;
    ExternalWindow = true;
  }

  createDriver();
  if (VideoDriver) createSceneManager();
}

CEngineDeviceWin32::~CEngineDeviceWin32() { Close = true; }

void CEngineDeviceWin32::createDriver() {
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
      VideoDriver = createOpenGLDriverFor(CreationParams, FileSystem, this);
      if (!VideoDriver) os::Printer::log("Could not create OpenGL driver.", ELL_ERROR);
      break;
    default:
      os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
      break;
  }
}

bool CEngineDeviceWin32::run() {
  os::Timer::tick();
  if (ExternalWindow) return true;
  // No window of its own: there are no window messages to pump.
  if (!Close) handleResize();
  return !Close;
}

void CEngineDeviceWin32::handleResize() {
  if (!Resized) {
    os::Printer::log("not resized...", ELL_INFORMATION);
    return;
  }
  Resized = false;
}

void CEngineDeviceWin32::yield() { sleepMs(1); }

void CEngineDeviceWin32::sleep(u32 timeMs, bool pauseTimer) {
  const bool wasStopped = Timer ? Timer->isStopped() : true;
  if (pauseTimer && !wasStopped) Timer->stop();
  sleepMs(timeMs);
  if (pauseTimer && !wasStopped) Timer->start();
}

video::IVideoModeList* CEngineDeviceWin32::getVideoModeList() { return &VideoModeList; }

void CEngineDeviceWin32::setWindowCaption(const wchar_t*) {}
bool CEngineDeviceWin32::isWindowActive() const { return false; }
bool CEngineDeviceWin32::isWindowFocused() const { return false; }
bool CEngineDeviceWin32::isWindowMinimized() const { return false; }

void CEngineDeviceWin32::closeDevice() { Close = true; }

void CEngineDeviceWin32::setResizable(bool) {}
void CEngineDeviceWin32::minimizeWindow() {}
void CEngineDeviceWin32::maximizeWindow() {}
void CEngineDeviceWin32::restoreWindow() {}

// Without a display there is no ramp to set or read.
bool CEngineDeviceWin32::setGammaRamp(f32, f32, f32, f32, f32) { return false; }

bool CEngineDeviceWin32::getGammaRamp(f32&, f32&, f32&, f32& brightness, f32& contrast) {
  brightness = 0.f;
  contrast = 0.f;
  return false;
}

void CEngineDeviceWin32::clearSystemMessages() {}

void CEngineDeviceWin32::getWindowsVersion(core::stringc& out) {
  utsname name;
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
