/*
 * Declares the interface through which an application reaches the video driver, file system, scene
 * manager, timer, logger, window state and input. The application calls run() repeatedly for as
 * long as it answers true, and closeDevice() is what ends that loop. Services are handed out as
 * plain pointers, so a caller that only uses them must not drop them.
 */
#ifndef VELA_I_ENGINE_DEVICE_H
#define VELA_I_ENGINE_DEVICE_H

#include "engine/ICursorControl.h"
#include "engine/IEventReceiver.h"
#include "engine/ILogger.h"
#include "engine/IOSOperator.h"
#include "engine/ITimer.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/IVideoModeList.h"

namespace vela {
namespace scene {
// A forward declaration is enough because only pointers to it pass through this interface; code
// that calls the scene manager needs its full header.
class ISceneManager;
}  // namespace scene
namespace video {
class IVideoDriver;
}  // namespace video

// The engine's root object; getters answer borrowed objects.
class IEngineDevice : public virtual IReferenceCounted {
 public:
  // Advances the timer; false once the device is closed.
  virtual bool run() = 0;
  virtual void yield() = 0;
  virtual void sleep(u32 timeMs, bool pauseTimer = false) = 0;
  // Can be null: createDeviceEx tests this result to tell whether a new device is usable.
  virtual video::IVideoDriver* getVideoDriver() = 0;
  virtual io::IFileSystem* getFileSystem() = 0;
  virtual gui::IGUIEnvironment* getGUIEnvironment() = 0;
  virtual scene::ISceneManager* getSceneManager() = 0;
  virtual gui::ICursorControl* getCursorControl() = 0;
  virtual ILogger* getLogger() = 0;
  virtual video::IVideoModeList* getVideoModeList() = 0;
  virtual IOSOperator* getOSOperator() = 0;
  virtual ITimer* getTimer() = 0;
  virtual void setWindowCaption(const wchar_t* text) = 0;
  virtual bool isWindowActive() const = 0;
  virtual bool isWindowFocused() const = 0;
  virtual bool isWindowMinimized() const = 0;
  virtual bool isFullscreen() const = 0;
  virtual video::ECOLOR_FORMAT getColorFormat() const = 0;
  virtual void closeDevice() = 0;
  virtual const c8* getVersion() const = 0;
  // The receiver has no reference count, so a device cannot keep it alive; the caller must do so
  // for as long as it is set.
  virtual void setEventReceiver(IEventReceiver* receiver) = 0;
  virtual IEventReceiver* getEventReceiver() = 0;
  virtual bool postEventFromUser(const SEvent& event) = 0;
  virtual void setInputReceivingSceneManager(scene::ISceneManager* sceneManager) = 0;
  virtual void setResizable(bool resize = false) = 0;
  virtual void minimizeWindow() = 0;
  virtual void maximizeWindow() = 0;
  virtual void restoreWindow() = 0;
  // Reserved; answers false on every device.
  virtual bool reservedQuery(s32 argument) = 0;
  virtual bool setGammaRamp(f32 red, f32 green, f32 blue, f32 relativebrightness, f32 relativecontrast) = 0;
  // All five values come back through the reference arguments.
  virtual bool getGammaRamp(f32& red, f32& green, f32& blue, f32& brightness, f32& contrast) = 0;
  virtual void clearSystemMessages() = 0;
  virtual u32 getType() const = 0;
};

}  // namespace vela

#endif
