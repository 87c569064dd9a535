/*
 * Builds, shares and tears down the services every device needs, and carries input from the
 * platform layer to the application and the scene. The constructor sets up timer, logger and file
 * system; the derived device then fills in driver and cursor control and calls createSceneManager,
 * which depends on them. Events go to the user's receiver first and reach a scene manager only if
 * it did not absorb them. The logger is shared through the global os::Printer::Logger, so
 * construction and destruction of several devices interact there. The gamma functions stand apart
 * and use no device state.
 */
#include "engine/CEngineDeviceStub.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/os.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {

namespace {
// The logger published before the first device (a host's bridge, say); the last device puts it back.
std::atomic<ILogger*> OuterLogger(nullptr);
}  // namespace

CEngineDeviceStub::CEngineDeviceStub(const SDeviceCreationParameters& params)
    : VideoDriver(nullptr), GUIEnvironment(nullptr), SceneManager(nullptr), Timer(nullptr), CursorControl(nullptr),
      UserReceiver(params.EventReceiver), Logger(nullptr), Operator(nullptr), FileSystem(nullptr),
      InputReceivingSceneManager(nullptr), CreationParams(params), Close(false) {
  // The stored copy now names the library's version. The caller's version must therefore be read
  // from params, as the check below does.
  CreationParams.EngineVersion = VELA_SDK_VERSION;
  Timer = new CTimer();

  // One engine logger per process: a later device shares it.
  CLogger* shared = dynamic_cast<CLogger*>(os::Printer::Logger.load());
  // The cast yields null both when nothing is published and when the published logger is of
  // another class. In either case a new logger is made and the old pointer is remembered. A shared
  // logger gains a reference, and its receiver becomes this device's.
  if (shared) {
    Logger = shared;
    Logger->grab();
    Logger->setReceiver(UserReceiver);
  } else {
    OuterLogger.store(os::Printer::Logger.load());
    Logger = new CLogger(UserReceiver);
    os::Printer::Logger.store(Logger);
  }
  Logger->setLogLevel(static_cast<ELogLevel>(CreationParams.LoggingLevel));
  os::Printer::Logger.store(Logger);

  FileSystem = io::createFileSystem();

  core::stringc s = "Vantrel Engine version ";
  s.append(getVersion());
  os::Printer::log(s.c_str(), ELL_INFORMATION);

  // strcmp needs a valid string, so a null version is replaced before the comparison.
  const c8* callerVersion = params.EngineVersion ? params.EngineVersion : "";
  if (std::strcmp(VELA_SDK_VERSION, callerVersion)) {
    s = "Warning: The library version of the Vantrel Engine (";
    s.append(getVersion());
    s.append(") does not match the version the application was compiled with (");
    s.append(callerVersion);
    s.append("). This may cause problems.");
    os::Printer::log(s.c_str(), ELL_WARNING);
  }
}

CEngineDeviceStub::~CEngineDeviceStub() {
  if (FileSystem) FileSystem->drop();
  if (VideoDriver) VideoDriver->drop();
  if (SceneManager) SceneManager->drop();
  if (InputReceivingSceneManager) InputReceivingSceneManager->drop();
  if (CursorControl) CursorControl->drop();
  if (Operator) Operator->drop();
  CursorControl = nullptr;
  if (Timer) Timer->drop();
  if (Logger) {
    CLogger* logger = Logger;
    Logger = nullptr;
    // The last device takes the process's logger with it.
    ILogger* published = os::Printer::Logger.load();
    // A count of 1 means this device holds the last reference. The global pointer is switched back
    // before the drop, otherwise it would point at a deleted logger. If someone has published
    // another logger meanwhile, that one stays.
    if (logger->getReferenceCount() == 1 && published == logger) os::Printer::Logger.store(OuterLogger.load());
    logger->drop();
  }
}

void CEngineDeviceStub::createSceneManager() {
  // The driver, file system and cursor control are passed on as they are now, so the derived
  // device has to set them before this call.
  SceneManager = scene::createSceneManager(VideoDriver, FileSystem, CursorControl, GUIEnvironment);
  setEventReceiver(UserReceiver);
}

void CEngineDeviceStub::setEventReceiver(IEventReceiver* receiver) {
  UserReceiver = receiver;
  if (Logger) Logger->setReceiver(receiver);
}

bool CEngineDeviceStub::postEventFromUser(const SEvent& event) {
  bool absorbed = false;
  if (UserReceiver) absorbed = UserReceiver->OnEvent(event);
  // A manager set through setInputReceivingSceneManager replaces the device's own one for input;
  // the two never both receive an event.
  scene::ISceneManager* inputReceiver = InputReceivingSceneManager ? InputReceivingSceneManager : SceneManager;
  if (!absorbed && inputReceiver) absorbed = inputReceiver->postEventFromUser(event);
  return absorbed;
}

void CEngineDeviceStub::setInputReceivingSceneManager(scene::ISceneManager* sceneManager) {
  // The new manager is grabbed before the old one is dropped, so setting the same manager again
  // cannot destroy it. Null gives input back to the device's own scene manager.
  if (sceneManager) sceneManager->grab();
  if (InputReceivingSceneManager) InputReceivingSceneManager->drop();
  InputReceivingSceneManager = sceneManager;
}

u32 CEngineDeviceStub::checkSuccessiveClicks(s32 mouseX, s32 mouseY, EMouseInputEvent inputEvent) {
  const s32 MAX_MOUSEMOVE = 3;
  const u32 clickTime = getTimer()->getRealTime();
  // The unsigned difference stays right when the millisecond clock wraps. Each click is measured
  // against the one before it: with 500 ms, clicks at 1000, 1300, 1500 and 1700 on one spot give
  // 1, 2, 3 and 1, because a count of 3 starts over. A gap of exactly 500 ms does not count.
  if ((clickTime - MouseMultiClicks.LastClickTime) < MouseMultiClicks.DoubleClickTime &&
      std::abs(MouseMultiClicks.LastClick.X - mouseX) <= MAX_MOUSEMOVE &&
      std::abs(MouseMultiClicks.LastClick.Y - mouseY) <= MAX_MOUSEMOVE && MouseMultiClicks.CountSuccessiveClicks < 3 &&
      MouseMultiClicks.LastMouseInputEvent == inputEvent) {
    ++MouseMultiClicks.CountSuccessiveClicks;
  } else {
    MouseMultiClicks.CountSuccessiveClicks = 1;
  }
  MouseMultiClicks.LastMouseInputEvent = inputEvent;
  MouseMultiClicks.LastClickTime = clickTime;
  MouseMultiClicks.LastClick.X = mouseX;
  MouseMultiClicks.LastClick.Y = mouseY;
  return MouseMultiClicks.CountSuccessiveClicks;
}

void CEngineDeviceStub::calculateGammaRamp(u16* ramp, f32 gamma, f32 relativebrightness, f32 relativecontrast) {
  // Brightness shifts the whole curve by up to a quarter of the range: 1.0 adds 16383. Contrast
  // scales the input, from 1/255 per step at 0 to 1/127.5 at 1.
  const s32 rbright = static_cast<s32>(relativebrightness * (65535.f / 4));
  const f32 rcontrast = 1.f / (255.f - (relativecontrast * 127.5f));
  // The exponent is the inverse of gamma. Zero or a negative gamma gives exponent 0, which makes
  // every entry 65535 before brightness is added.
  gamma = gamma > 0.f ? 1.0f / gamma : 0.f;
  for (s32 i = 0; i < 256; ++i) {
    // Adding 0.5 rounds to nearest. With gamma 1 and no brightness or contrast, entry 128 becomes
    // 128 / 255 * 65535 = 32896. The clamp below is needed because contrast and brightness can
    // leave the 16-bit range.
    s32 value = static_cast<s32>(std::pow(rcontrast * i, gamma) * 65535.f + 0.5f);
    value += rbright;
    ramp[i] = static_cast<u16>(core::s32_clamp(value, 0, 65535));
  }
}

void CEngineDeviceStub::calculateGammaFromRamp(f32& gamma, const u16* ramp) {
  f32 sum = 0.f;
  s32 count = 0;
  gamma = 1.f;
  for (s32 i = 1; i < 256; ++i) {
    // Entries at 0 or 65535 say nothing about the curve: the logarithm of 0 is infinite and that
    // of 1 is zero. Index 0 is left out of the loop for the same reason.
    if (ramp[i] != 0 && ramp[i] != 65535) {
      const f32 b = static_cast<f32>(ramp[i]) / 65535.f;
      const f32 a = static_cast<f32>(i) / 256.f;
      // For b = a^(1/gamma) this quotient is 1/gamma. Dividing by 256 keeps a below 1 even at
      // index 255, so the divisor is never zero.
      sum += std::log(b) / std::log(a);
      ++count;
    }
  }
  // Inverts the mean of the quotients. A ramp without a usable entry leaves gamma at 1.
  if (count && sum != 0.f) gamma = static_cast<f32>(count) / sum;
}

}  // namespace vela
