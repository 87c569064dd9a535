/*
 * Checks how a device is created, logs, routes events and is torn down, mostly with driver type 0,
 * which reports itself as a null device. Each test builds its settings with params and passes them
 * to createDeviceEx; a Receiver given there records log lines from creation onwards, so the reason
 * for a failure can be read even when no device comes back. The devices share one process-wide
 * logger through os::Printer::Logger. A test therefore has to drop every device it made, or the
 * logger stays published for the tests that follow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/CEngineDeviceStub.h"
#include "engine/io/IAttributes.h"
#include "engine/os.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/vela.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/x11/X11Display.h"

using namespace vela;

namespace {

// Keeps the log lines that reach it; optionally takes mouse events.
class Receiver : public IEventReceiver {
 public:
  // Log events are consumed here. Mouse events are counted even when refused, and the return value
  // decides whether they travel on to the camera.
  bool OnEvent(const SEvent& e) override {
    if (e.EventType == EET_LOG_TEXT_EVENT) {
      Lines.push_back(e.LogEvent.Text);
      Levels.push_back(e.LogEvent.Level);
      return true;
    }
    if (e.EventType == EET_MOUSE_INPUT_EVENT) {
      ++Mouse;
      return TakeMouse;
    }
    return false;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : Lines)
      if (l == line) return true;
    return false;
  }
  // Filled in step with Levels, so the same index gives a line and its severity. The text is
  // copied and stays valid after the event is gone.
  std::vector<std::string> Lines;
  std::vector<ELogLevel> Levels;
  // When true, the receiver claims mouse events and the camera must not see them.
  bool TakeMouse = false;
  int Mouse = 0;
};

// Stands in for a camera's input handling: it reports itself as an enabled event receiver, then
// counts and claims whatever reaches it.
class CameraEventAnimator : public scene::ISceneNodeAnimator {
 public:
  void animateNode(scene::ISceneNode*, u32) override {}
  scene::ISceneNodeAnimator* createClone(scene::ISceneNode*, scene::ISceneManager*) override { return nullptr; }
  bool isEventReceiverEnabled() const override { return true; }
  bool OnEvent(const SEvent&) override {
    ++Events;
    return true;
  }
  int Events = 0;
};

// Settings not named here keep their defaults. The window size matters, because a test compares it
// with the driver's screen size.
SDeviceCreationParameters params(u32 deviceType, u32 driverType, IEventReceiver* r = nullptr) {
  SDeviceCreationParameters p;
  p.DeviceType = deviceType;
  p.DriverType = driverType;
  p.WindowSize = core::dimension2du(320, 240);
  p.EventReceiver = r;
  return p;
}

TEST(EngineDevice, DeviceAndDriverTypes) {
  // A non-null line is the error that must be logged for the pair; null means no particular line
  // is required.
  struct Case {
    u32 device, driver;
    bool made;
    const char* line;
  } cases[] = {
      {3, 0, false, nullptr},
      {0, 0, true, nullptr},
      {7, 0, true, nullptr},
      {8, 0, true, nullptr},
      {7, 1, false, "Software driver was not compiled in."},
      {7, 2, false, "Halvek's Video driver was not compiled in."},
      {0, 3, false, "DIRECT3D8 Driver was not compiled into this dll. Try another one."},
      {0, 4, false, "DIRECT3D9 Driver was not compiled into this dll. Try another one."},
      {8, 5, false, "Could not create OpenGL driver."},
      {7, 9, false, "Unable to create video driver of unknown type."},
  };
  {
    // OpenGL on a window of the device's own: only where a display server is.
    Receiver r;
    IEngineDevice* dev = createDeviceEx(params(7, 5, &r));
    // The outcome depends on the machine, so the test asks for the display itself and accepts
    // either a working OpenGL device or the logged failure.
    if (trelvo::platform::x11::getDisplay()) {
      ASSERT_NE(dev, nullptr);
      EXPECT_EQ(dev->getVideoDriver()->getDriverType(), video::EDT_OPENGL);
      dev->drop();
    } else {
      EXPECT_EQ(dev, nullptr);
      EXPECT_TRUE(r.has("Could not create OpenGL driver."));
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + "/" + std::to_string(c.driver));
    Receiver r;
    IEngineDevice* dev = createDeviceEx(params(c.device, c.driver, &r));
    EXPECT_EQ(dev != nullptr, c.made);
    if (c.line) {
      // Both failing and succeeding rows reach this point, since the log is kept by the receiver
      // and not by the device.
      ASSERT_TRUE(r.has(c.line));
      int count = 0;
      for (size_t i = 0; i < r.Lines.size(); ++i)
        if (r.Lines[i] == c.line) {
          ++count;
          EXPECT_EQ(r.Levels[i], ELL_ERROR);
        }
      // Exactly one copy is allowed, so a failure reported at two levels of the creation code
      // would be caught.
      EXPECT_EQ(count, 1);
    }
    // Device type 3 is refused before anything is logged, even the version line.
    if (c.device == 3) {
      EXPECT_TRUE(r.Lines.empty());
    }
    if (dev) {
      ASSERT_NE(dev->getVideoDriver(), nullptr);
      EXPECT_STREQ(dev->getVideoDriver()->getName(), L"Pelquard NullDevice");
      EXPECT_EQ(dev->getVideoDriver()->getScreenSize(), core::dimension2du(320, 240));
      ASSERT_NE(dev->getSceneManager(), nullptr);
      EXPECT_EQ(dev->getSceneManager()->getVideoDriver(), dev->getVideoDriver());
      EXPECT_NE(dev->getFileSystem(), nullptr);
      EXPECT_NE(dev->getTimer(), nullptr);
      EXPECT_EQ(dev->getGUIEnvironment(), nullptr);
      // A cursor control on every device but the current-context one.
      EXPECT_EQ(dev->getCursorControl() == nullptr, c.device == 8);
      EXPECT_EQ(dev->getOSOperator() == nullptr, c.device == 8);
      EXPECT_STREQ(dev->getVersion(), "1.7.2");
      // Stays 0 for each device type created here (0, 7 and 8), so it does not echo the requested
      // type.
      EXPECT_EQ(dev->getType(), 0u);
      EXPECT_EQ(dev->getColorFormat(), video::ECF_R5G6B5);
      EXPECT_FALSE(dev->reservedQuery(1));
      dev->drop();
    }
  }
}

TEST(EngineDevice, VersionLineAndMismatchWarning) {
  Receiver r;
  SDeviceCreationParameters p = params(7, 0, &r);
  // Differs from the library's 1.7.2 on purpose, to provoke the warning checked below.
  p.EngineVersion = "1.7.1";
  IEngineDevice* dev = createDeviceEx(p);
  ASSERT_NE(dev, nullptr);
  // Guards the fixed indexes 0 and 1; the version line must come first and the warning directly
  // after it.
  ASSERT_GE(r.Lines.size(), 2u);
  EXPECT_EQ(r.Lines[0], "Vantrel Engine version 1.7.2");
  EXPECT_EQ(r.Levels[0], ELL_INFORMATION);
  EXPECT_EQ(r.Lines[1],
            "Warning: The library version of the Vantrel Engine (1.7.2) does not match the version the application "
            "was compiled with (1.7.1). This may cause problems.");
  EXPECT_EQ(r.Levels[1], ELL_WARNING);
  ASSERT_NE(dev->getOSOperator(), nullptr);
  EXPECT_FALSE(dev->getOSOperator()->getOperatingSystemVersion().empty());
  EXPECT_TRUE(r.has(dev->getOSOperator()->getOperatingSystemVersion().c_str()));
  dev->drop();

  // With the default version setting there is no mismatch, so the warning must be absent.
  Receiver quiet;
  IEngineDevice* same = createDeviceEx(params(7, 0, &quiet));
  for (const std::string& l : quiet.Lines) EXPECT_EQ(l.find("Warning: The library version"), std::string::npos);
  same->drop();
}

TEST(EngineDevice, SecondDeviceSharesTheLogger) {
  // Declared before the devices and alive until both are dropped, because the settings carry plain
  // pointers to them.
  Receiver r1, r2;
  IEngineDevice* first = createDeviceEx(params(7, 0, &r1));
  IEngineDevice* second = createDeviceEx(params(8, 0, &r2));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getLogger(), second->getLogger());
  EXPECT_EQ(os::Printer::Logger.load(), first->getLogger());
  first->drop();
  // The shared logger lives on with the second device and reaches its receiver.
  EXPECT_EQ(os::Printer::Logger.load(), second->getLogger());
  // Creating the second device may already have logged to r2, so the checks compare against this
  // count instead of zero.
  const size_t before = r2.Lines.size();
  os::Printer::log("after the first device", ELL_WARNING);
  EXPECT_EQ(r2.Lines.size(), before + 1);
  // The level set through the device also governs os::Printer, since both use the same logger: a
  // warning now falls below the threshold and the count stays put.
  second->getLogger()->setLogLevel(ELL_ERROR);
  os::Printer::log("dropped below the level", ELL_WARNING);
  EXPECT_EQ(r2.Lines.size(), before + 1);
  second->drop();
  // Dropping the last device must clear the global pointer, or later log calls would use a
  // destroyed logger.
  EXPECT_EQ(os::Printer::Logger.load(), nullptr);
}

TEST(EngineDevice, LastDevicePutsBackTheLoggerItFound) {
  // A host's logger published before any device (the SDK's bridge) is back once devices are gone.
  struct Outer : ILogger {
    ELogLevel getLogLevel() const override { return ELL_WARNING; }
    void setLogLevel(ELogLevel) override {}
    // Every overload counts, so the total is right whichever one os::Printer picks.
    void log(const c8*, ELogLevel) override { ++Count; }
    void log(const c8*, const c8*, ELogLevel) override { ++Count; }
    void log(const c8*, const wchar_t*, ELogLevel) override { ++Count; }
    void log(const wchar_t*, ELogLevel) override { ++Count; }
    void log(const wchar_t*, const wchar_t*, ELogLevel) override { ++Count; }
    int Count = 0;
  } outer;
  // Has to be published before the first device is created, because that is the logger to be put
  // back at the end.
  os::Printer::Logger.store(&outer);
  IEngineDevice* first = createDeviceEx(params(7, 0));
  IEngineDevice* second = createDeviceEx(params(7, 0));
  EXPECT_NE(os::Printer::Logger.load(), &outer);
  first->drop();
  second->drop();
  EXPECT_EQ(os::Printer::Logger.load(), &outer);
  os::Printer::log("after the devices", ELL_ERROR);
  // Exactly 1 also proves that nothing logged while the devices lived was passed on to the outer
  // logger.
  EXPECT_EQ(outer.Count, 1);
  // The outer logger lives on this function's stack, so the global pointer must be cleared before
  // it goes out of scope.
  os::Printer::Logger.store(nullptr);
}

TEST(EngineDevice, RunTicksUntilClosed) {
  IEngineDevice* dev = createDeviceEx(params(7, 0));
  EXPECT_TRUE(dev->run());
  // Closing only makes run() return false; the device still exists and has to be dropped.
  dev->closeDevice();
  EXPECT_FALSE(dev->run());
  dev->drop();

  // Current-context mode keeps running.
  IEngineDevice* cc = createDeviceEx(params(8, 0));
  cc->closeDevice();
  EXPECT_TRUE(cc->run());
  cc->sleep(2, true);
  cc->yield();
  cc->drop();
}

TEST(EngineDevice, SuccessiveClicks) {
  IEngineDevice* dev = createDeviceEx(params(7, 0));
  // The click counter and the gamma helpers are reached through the stub class, so the interface
  // pointer is cast down.
  CEngineDeviceStub* stub = static_cast<CEngineDeviceStub*>(dev);
  EXPECT_EQ(stub->getDoubleClickTime(), 500u);
  // Clicks count up to 3 and then start again at 1. The second click, 2 pixels off on both axes,
  // still belongs to the series.
  EXPECT_EQ(stub->checkSuccessiveClicks(10, 10, EMIE_LMOUSE_PRESSED_DOWN), 1u);
  EXPECT_EQ(stub->checkSuccessiveClicks(12, 8, EMIE_LMOUSE_PRESSED_DOWN), 2u);
  EXPECT_EQ(stub->checkSuccessiveClicks(10, 10, EMIE_LMOUSE_PRESSED_DOWN), 3u);
  EXPECT_EQ(stub->checkSuccessiveClicks(10, 10, EMIE_LMOUSE_PRESSED_DOWN), 1u);
  EXPECT_EQ(stub->checkSuccessiveClicks(14, 10, EMIE_LMOUSE_PRESSED_DOWN), 1u);  // 4 pixels away
  EXPECT_EQ(stub->checkSuccessiveClicks(14, 10, EMIE_RMOUSE_PRESSED_DOWN), 1u);  // another button
  // Button and position repeat the previous click, so the 40 ms pause against a 30 ms window is
  // the only reason the count restarts.
  stub->setDoubleClickTime(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(stub->checkSuccessiveClicks(14, 10, EMIE_RMOUSE_PRESSED_DOWN), 1u);  // too late
  dev->drop();
}

TEST(EngineDevice, EventsGoToTheReceiverFirstThenTheActiveCamera) {
  Receiver r;
  IEngineDevice* dev = createDeviceEx(params(7, 0, &r));
  scene::ICameraSceneNode* cam = dev->getSceneManager()->addCameraSceneNode();
  CameraEventAnimator* anim = new CameraEventAnimator();
  cam->addAnimator(anim);
  SEvent e;
  e.EventType = EET_MOUSE_INPUT_EVENT;
  e.MouseInput.Event = EMIE_MOUSE_MOVED;
  r.TakeMouse = true;
  EXPECT_TRUE(dev->postEventFromUser(e));
  // The receiver claimed the event, so it never got as far as the camera's animator.
  EXPECT_EQ(anim->Events, 0);
  r.TakeMouse = false;
  // The receiver now refuses, and the true result comes from the animator.
  EXPECT_TRUE(dev->postEventFromUser(e));
  EXPECT_EQ(anim->Events, 1);
  EXPECT_EQ(r.Mouse, 2);

  // A second scene manager can take the input instead.
  scene::ISceneManager* other = dev->getSceneManager()->createNewSceneManager(false);
  dev->setInputReceivingSceneManager(other);
  EXPECT_FALSE(dev->postEventFromUser(e));  // it has no camera
  // Null returns input to the device's own scene manager, as the next post shows. It is done
  // before the other manager is dropped, so that input is no longer directed at it.
  dev->setInputReceivingSceneManager(nullptr);
  other->drop();
  EXPECT_TRUE(dev->postEventFromUser(e));
  // Gives up the reference the test got from new; this must come after the last read of the
  // animator's counter.
  anim->drop();
  dev->drop();
}

TEST(EngineDevice, NullDriverSceneDrawsFramesThroughTheDevice) {
  IEngineDevice* dev = createDeviceEx(params(7, 0));
  video::IVideoDriver* driver = dev->getVideoDriver();
  scene::ISceneManager* smgr = dev->getSceneManager();
  smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
  // run() is part of the condition, so each frame ticks the device first and the loop ends early
  // if it closes.
  for (int frame = 0; frame < 3 && dev->run(); ++frame) {
    EXPECT_TRUE(driver->beginScene());
    smgr->drawAll();
    EXPECT_TRUE(driver->endScene());
  }
  // Still 1 after three frames, so the value does not add up from one drawAll to the next.
  EXPECT_EQ(smgr->getParameters()->getAttributeAsInt("calls"), 1);
  dev->drop();
}

TEST(EngineDevice, GammaRampHelpers) {
  u16 ramp[256];
  // With 1, 0 and 0 the ramp is a straight line from 0 to 65535, rounded to the nearest step:
  // entry 128 is 128 / 255 * 65535 = 32896.
  CEngineDeviceStub::calculateGammaRamp(ramp, 1.f, 0.f, 0.f);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(ramp[i], static_cast<u16>(static_cast<s32>(i / 255.f * 65535.f + 0.5f))) << i;
  f32 gamma = 0;
  // Recovers the gamma from the ramp alone. The entries are whole numbers, so the result is
  // compared with a tolerance.
  CEngineDeviceStub::calculateGammaFromRamp(gamma, ramp);
  EXPECT_NEAR(gamma, 1.f, 0.02f);
}

}  // namespace
