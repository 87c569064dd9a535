#ifndef VELA_C_ENGINE_DEVICE_WIN32_H
#define VELA_C_ENGINE_DEVICE_WIN32_H

#include "engine/CEngineDeviceStub.h"

namespace vela {

// The desktop device (the only concrete one). Without a window it runs the
// null driver, or draws into the OpenGL context current on the calling thread
// (device type 8); windows of its own come with the X11 window layer.
class CEngineDeviceWin32 : public CEngineDeviceStub {
 public:
  explicit CEngineDeviceWin32(const SDeviceCreationParameters& params);
  ~CEngineDeviceWin32() override;

  bool run() override;
  void yield() override;
  void sleep(u32 timeMs, bool pauseTimer = false) override;
  video::IVideoModeList* getVideoModeList() override;
  void setWindowCaption(const wchar_t* text) override;
  bool isWindowActive() const override;
  bool isWindowFocused() const override;
  bool isWindowMinimized() const override;
  void closeDevice() override;
  void setResizable(bool resize = false) override;
  void minimizeWindow() override;
  void maximizeWindow() override;
  void restoreWindow() override;
  bool setGammaRamp(f32 red, f32 green, f32 blue, f32 relativebrightness, f32 relativecontrast) override;
  bool getGammaRamp(f32& red, f32& green, f32& blue, f32& brightness, f32& contrast) override;
  void clearSystemMessages() override;
  u32 getType() const override { return 0; }

  // Appends the operating system's version text (from uname).
  static void getWindowsVersion(core::stringc& out);
  // Code page of a keyboard layout's language identifier (0: the system's default).
  static u32 localeIdToCodepage(u32 languageIdentifier);

 private:
  void createDriver();
  void handleResize();

  void* HWnd;
  bool ChangedToFullScreen;
  bool IsNonNTWindows;
  bool Resized;
  bool ExternalWindow;
};

}  // namespace vela

#endif
