/*
 * Declares the base that a concrete device completes: it owns the services behind the getters and
 * leaves window, driver and main loop to the derived class. The constructor leaves driver, scene
 * manager, cursor control and operator null, so derived code sets these protected members and then
 * calls createSceneManager. The getters return the plain members without adding a reference, and a
 * caller has to expect null from those not yet set.
 */
#ifndef VELA_C_ENGINE_DEVICE_STUB_H
#define VELA_C_ENGINE_DEVICE_STUB_H

#include "engine/CLogger.h"
#include "engine/COSOperator.h"
#include "engine/CTimer.h"
#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/video/drivers/CVideoModeList.h"

namespace vela {

// Platform-independent part of the device: members, construction order, version
// check, event routing, click counting and destruction order.
class CEngineDeviceStub : public IEngineDevice {
 public:
  explicit CEngineDeviceStub(const SDeviceCreationParameters& params);
  ~CEngineDeviceStub() override;

  video::IVideoDriver* getVideoDriver() override { return VideoDriver; }
  io::IFileSystem* getFileSystem() override { return FileSystem; }
  gui::IGUIEnvironment* getGUIEnvironment() override { return GUIEnvironment; }
  scene::ISceneManager* getSceneManager() override { return SceneManager; }
  gui::ICursorControl* getCursorControl() override { return CursorControl; }
  ILogger* getLogger() override { return Logger; }
  video::IVideoModeList* getVideoModeList() override { return &VideoModeList; }
  IOSOperator* getOSOperator() override { return Operator; }
  ITimer* getTimer() override { return Timer; }
  bool isFullscreen() const override { return CreationParams.Fullscreen; }
  // A fixed answer that does not depend on the driver or the window.
  video::ECOLOR_FORMAT getColorFormat() const override { return video::ECF_R5G6B5; }
  const c8* getVersion() const override { return VELA_SDK_VERSION; }
  void setEventReceiver(IEventReceiver* receiver) override;
  IEventReceiver* getEventReceiver() override { return UserReceiver; }
  bool postEventFromUser(const SEvent& event) override;
  void setInputReceivingSceneManager(scene::ISceneManager* sceneManager) override;
  bool reservedQuery(s32) override { return false; }
  // The gamma calls report failure here and leave their reference arguments untouched; a platform
  // device can override them.
  bool setGammaRamp(f32, f32, f32, f32, f32) override { return false; }
  bool getGammaRamp(f32&, f32&, f32&, f32&, f32&) override { return false; }
  void clearSystemMessages() override {}

  // The time is used by checkSuccessiveClicks as an exclusive limit. Zero turns multi-clicks off,
  // since no unsigned difference is below 0.
  virtual void setDoubleClickTime(u32 timeMs) { MouseMultiClicks.DoubleClickTime = timeMs; }
  virtual u32 getDoubleClickTime() const { return MouseMultiClicks.DoubleClickTime; }
  // 1 to 3: how many quick clicks in a row this one makes.
  virtual u32 checkSuccessiveClicks(s32 mouseX, s32 mouseY, EMouseInputEvent inputEvent);

  void createSceneManager();
  // The ramp pointers of both functions must give room for 256 entries; neither function checks
  // this.
  static void calculateGammaRamp(u16* ramp, f32 gamma, f32 relativebrightness, f32 relativecontrast);
  static void calculateGammaFromRamp(f32& gamma, const u16* ramp);

 protected:
  video::IVideoDriver* VideoDriver;
  gui::IGUIEnvironment* GUIEnvironment;
  scene::ISceneManager* SceneManager;
  CTimer* Timer;
  gui::ICursorControl* CursorControl;
  // Stored without a reference being taken, so the receiver has to outlive the device or be
  // replaced first.
  IEventReceiver* UserReceiver;
  CLogger* Logger;
  IOSOperator* Operator;
  io::IFileSystem* FileSystem;
  // Holds its own reference, taken by the setter and released by the destructor. Null means input
  // goes to SceneManager.
  scene::ISceneManager* InputReceivingSceneManager;

  struct SMouseMultiClicks {
    SMouseMultiClicks()
        : DoubleClickTime(500), CountSuccessiveClicks(0), LastClickTime(0), LastMouseInputEvent(EMIE_COUNT) {}
    u32 DoubleClickTime;
    // Starts at 0, so the first click reports 1 whichever branch checkSuccessiveClicks takes.
    u32 CountSuccessiveClicks;
    u32 LastClickTime;
    core::position2di LastClick;
    EMouseInputEvent LastMouseInputEvent;
  } MouseMultiClicks;

  video::CVideoModeList VideoModeList;
  // A private copy that the device changes as it learns more, such as the real window size, so it
  // can differ from what the caller passed.
  SDeviceCreationParameters CreationParams;
  bool Close;
};

}  // namespace vela

#endif
