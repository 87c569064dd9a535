#ifndef VELA_C_ENGINE_DEVICE_WIN32_H
#define VELA_C_ENGINE_DEVICE_WIN32_H

#include "engine/CEngineDeviceStub.h"
#include "engine/ICursorControl.h"
#include "engine/video/drivers/IImagePresenter.h"
#include "engine/core/velaList.h"

typedef union _XEvent XEvent;

namespace vela {

// The desktop device (the only concrete one), on X11. It draws into a window of
// its own (closed by the window manager's WM_DELETE_WINDOW), into the caller's
// window (an X11 Window in WindowId, whose input it never selects), or into the
// OpenGL context current on the calling thread (device type 8). Without a
// display server it runs without a window.
class CEngineDeviceWin32 : public CEngineDeviceStub, public video::IImagePresenter {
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
  // False when there is no window to draw into or nothing to draw.
  bool present(video::IImage* image, void* windowId = nullptr, core::rect<s32>* sourceRect = nullptr) override;

  // Appends the operating system's version text (from uname).
  static void getWindowsVersion(core::stringc& out);
  // Code page of a keyboard layout's language identifier (0: the system's default).
  static u32 localeIdToCodepage(u32 languageIdentifier);
  // The device whose window this is (first record of the window list), or null.
  static CEngineDeviceWin32* getDeviceFromHWnd(void* window);
  // The window procedure: turns one X event of a device window into engine
  // events for that window's device (CEngineDeviceWin32Events.cpp).
  static void WndProc(XEvent& event);

  // The device's window: its own, the caller's, or null.
  void* getWindow() const { return HWnd; }

  // The mouse cursor over the device's window, in client pixels.
  class CCursorControl : public gui::ICursorControl {
   public:
    CCursorControl(const core::dimension2d<u32>& wsize, void* hwnd, bool fullscreen);

    void setVisible(bool visible) override;
    bool isVisible() const override { return IsVisible; }
    void setPosition(s32 x, s32 y) override;
    void setPosition(const core::position2di& pos) override { setPosition(pos.X, pos.Y); }
    void setPosition(f32 x, f32 y) override;
    void setPosition(const core::position2df& pos) override { setPosition(pos.X, pos.Y); }
    const core::position2di& getPosition() override;
    core::position2df getRelativePosition() override;
    void setReferenceRect(core::rect<s32>* rect = nullptr) override;
    virtual void OnResize(const core::dimension2d<u32>& size);

    // X11 windows carry no frame of their own (the window manager's is outside
    // the window), so every border is 0.
    void updateBorderSize(bool fullscreen, bool resizable);
    void updateInternalCursorPosition();

    const core::rect<s32>& getReferenceRect() const { return ReferenceRect; }

   private:
    core::position2di CursorPos;
    core::dimension2d<u32> WindowSize;
    core::dimension2d<f32> InvWindowSize;
    void* HWnd;
    s32 BorderX, BorderY;
    core::rect<s32> ReferenceRect;
    bool UseReferenceRect;
    bool IsVisible;
    unsigned long InvisibleCursor;
  };

 private:
  friend struct WindowEvents;

  void createDriver();
  void createWindow();
  bool switchToFullScreen(bool reset = false);
  void handleResize();
  void destroyOwnWindow();
  void postMouseEvent(const SEvent& event);

  void* HWnd;
  bool ChangedToFullScreen;
  bool IsNonNTWindows;
  bool Resized;
  bool ExternalWindow;
  CCursorControl* Win32CursorControl;
  // The own window: the window manager's close message and the screen
  // configuration to restore after a full-screen switch.
  unsigned long DeleteWindowAtom;
  bool OwnWindow;
  int SavedSizeIndex;
  unsigned short SavedRotation;
};

// A device and its window.
struct SEnvMapper {
  void* hWnd;
  CEngineDeviceWin32* device;
};

// The window of every desktop device, added and removed by the device itself;
// its window procedure finds a window's device here.
extern core::list<SEnvMapper> DeviceWindowList;

}  // namespace vela

#endif
