// The window device on a real X server (Xvfb): own and caller's windows,
// presenting, input sent with XTest, the cursor, resizing and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CEngineDeviceWin32.h"
#include "engine/os.h"
#include "engine/vela.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/IVideoModeList.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "platform/x11/X11Display.h"

#include "tests/support/X11TestSupport.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace vela;

namespace {

struct Recorded {
  SEvent event;
};

// Records what the device posts, sorted by kind, for the tests to compare. Events it returns true
// for count as handled.
class InputReceiver : public IEventReceiver {
 public:
  bool OnEvent(const SEvent& e) override {
    if (e.EventType == EET_LOG_TEXT_EVENT) {
      Lines.push_back(e.LogEvent.Text);
      return true;
    }
    if (e.EventType == EET_MOUSE_INPUT_EVENT) {
      // Pointer moves are swallowed unrecorded, since their number depends on the server and would
      // upset the exact counts and indexes the tests use.
      if (e.MouseInput.Event != EMIE_MOUSE_MOVED) Mouse.push_back(e.MouseInput);
      return true;
    }
    if (e.EventType == EET_KEY_INPUT_EVENT) {
      Keys.push_back(e.KeyInput);
      return true;
    }
    return false;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : Lines)
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> Lines;
  std::vector<SEvent::SMouseInput> Mouse;
  std::vector<SEvent::SKeyInput> Keys;
};

// A device on its own X server, with the test's own connection to that server.
class WindowDeviceX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    TRELVO_REQUIRE_DISPLAY();
    x11test::PrivateServer::use();
    Display* deviceDisplay = trelvo::platform::x11::getDisplay();
    ASSERT_NE(deviceDisplay, nullptr) << "DISPLAY names no server";
    // Opens a second connection to the server the device uses. Input and queries made here are
    // those of a separate client, so they show what the server really holds and not what the
    // device believes.
    display = XOpenDisplay(DisplayString(deviceDisplay));
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    // Runs even when SetUp ended early, so either pointer may still be null. The device goes
    // first, while the receiver it was given is still alive. A test that drops the device itself
    // sets the pointer to null to prevent a second drop.
    if (device) device->drop();
    if (display) XCloseDisplay(display);
  }

  // Without a window handle the device makes its own window; with one it draws into the caller's.
  // A failed assertion here leaves this helper but not the calling test.
  void createDevice(u32 driver, void* window = nullptr, u32 width = 96, u32 height = 64) {
    SDeviceCreationParameters p;
    p.DeviceType = EIDT_BEST;
    p.DriverType = driver;
    p.WindowSize = core::dimension2du(width, height);
    p.EventReceiver = &receiver;
    p.WindowId = window;
    device = static_cast<CEngineDeviceWin32*>(createDeviceEx(p));
    ASSERT_NE(device, nullptr);
  }

  Window window() const { return x11test::toWindow(device->getWindow()); }

  // The pointer to a client position of the device's window.
  void movePointer(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    // XTest places the pointer in screen coordinates, so the client position is translated to the
    // root window first.
    XTranslateCoordinates(display, window(), DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    // Waits until the server has processed the motion, so that a click sent next lands at the new
    // position.
    XSync(display, False);
  }

  void click(unsigned button) {
    // The last argument of the XTest calls is a delay in milliseconds. CurrentTime is 0, so press
    // and release follow each other at once, quickly enough to count toward double clicks.
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
  }

  void key(KeySym symbol, bool down) {
    // A key symbol is turned into a physical key, which is the same for a and A. Capitals
    // therefore need Shift pressed as a key of its own.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
    XSync(display, False);
  }

  // Lets the device run between checks of the condition. Callers assert the result before they
  // index the recorded events, since events may take several runs to arrive.
  bool pumpUntil(const std::function<bool()>& done) {
    return x11test::pumpUntil([this] { device->run(); }, done);
  }

  Display* display = nullptr;
  CEngineDeviceWin32* device = nullptr;
  InputReceiver receiver;
};

TEST_F(WindowDeviceX11, OwnWindowPresentsTheClearColour) {
  // The window list belongs to the process, so the test compares against the count found at the
  // start and not against fixed numbers.
  const u32 listed = DeviceWindowList.size();
  createDevice(video::EDT_OPENGL);
  ASSERT_NE(device->getWindow(), nullptr);
  EXPECT_EQ(CEngineDeviceWin32::getDeviceFromHWnd(device->getWindow()), device);
  EXPECT_EQ(DeviceWindowList.size(), listed + 1);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window(), &attributes));
  EXPECT_EQ(attributes.width, 96);
  EXPECT_EQ(attributes.height, 64);
  EXPECT_EQ(attributes.map_state, IsViewable);
  // Centred on the screen.
  EXPECT_EQ(attributes.x, (DisplayWidth(display, 0) - 96) / 2);
  EXPECT_EQ(attributes.y, (DisplayHeight(display, 0) - 64) / 2);

  video::IVideoDriver* driver = device->getVideoDriver();
  ASSERT_EQ(driver->getDriverType(), video::EDT_OPENGL);
  // The first run handles the pending resize of a new window.
  EXPECT_TRUE(device->run());
  EXPECT_TRUE(receiver.has("Resizing window (96 64)"));
  EXPECT_TRUE(device->run());
  EXPECT_TRUE(receiver.has("not resized..."));

  ASSERT_TRUE(driver->beginScene(true, true, video::SColor(255, 200, 40, 10)));
  // Taken before endScene, so it reads the driver's own picture. The pixel read further down comes
  // from the window and proves that presenting worked.
  video::IImage* shot = driver->createScreenShot();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->getPixel(5, 5).getRed(), 200u);
  shot->drop();
  EXPECT_TRUE(driver->endScene());
  const x11test::Rgb shown = x11test::readPixel(display, window(), 48, 32);
  EXPECT_EQ(shown.r, 200);
  EXPECT_EQ(shown.g, 40);
  EXPECT_EQ(shown.b, 10);

  // Every frame presents.
  driver->beginScene(true, true, video::SColor(255, 0, 90, 250));
  EXPECT_TRUE(driver->endScene());
  EXPECT_EQ(x11test::readPixel(display, window(), 1, 1).g, 90);

  // Kept as a plain value for the lookup after the drop; nothing is read through it.
  const void* handle = device->getWindow();
  device->drop();
  device = nullptr;
  EXPECT_EQ(CEngineDeviceWin32::getDeviceFromHWnd(const_cast<void*>(handle)), nullptr);
  EXPECT_EQ(DeviceWindowList.size(), listed);
}

TEST_F(WindowDeviceX11, CallersWindowIsDrawnIntoAndItsInputLeftAlone) {
  const Window own = x11test::makeWindow(display, 72, 40);
  XWindowAttributes before;
  // The masks are noted before the device sees the window. all_event_masks joins the selections of
  // all clients, so a selection made by the device's connection would show in the comparison
  // below.
  XGetWindowAttributes(display, own, &before);
  createDevice(video::EDT_OPENGL, x11test::toHandle(own), 320, 240);
  EXPECT_EQ(device->getWindow(), x11test::toHandle(own));
  video::IVideoDriver* driver = device->getVideoDriver();
  ASSERT_NE(driver, nullptr);
  // The window's size, not the asked one.
  EXPECT_EQ(driver->getScreenSize(), core::dimension2du(72, 40));

  driver->beginScene(true, true, video::SColor(255, 30, 160, 90));
  EXPECT_TRUE(driver->endScene());
  const x11test::Rgb shown = x11test::readPixel(display, own, 36, 20);
  EXPECT_EQ(shown.r, 30);
  EXPECT_EQ(shown.g, 160);
  EXPECT_EQ(shown.b, 90);

  // No input of the window was selected by the device.
  XWindowAttributes after;
  XGetWindowAttributes(display, own, &after);
  EXPECT_EQ(after.all_event_masks, before.all_event_masks);
  // A width of 1 would be logged as an ignored resize on a window of the device's own. Here the
  // device must take no notice of it and keep running.
  XResizeWindow(display, own, 1, 300);
  XSync(display, False);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(device->run());
  device->closeDevice();
  // closeDevice ends a device that has its own window; with a caller's window run goes on
  // answering true.
  EXPECT_TRUE(device->run());
  EXPECT_FALSE(receiver.has("not resized..."));
  // The device lets go before the window is destroyed, and destroying it is left to the caller who
  // made it.
  device->drop();
  device = nullptr;
  XDestroyWindow(display, own);
}

TEST_F(WindowDeviceX11, ClicksCountDoubleAndTripleClicks) {
  createDevice(video::EDT_OPENGL);
  device->run();
  movePointer(10, 12);
  for (int i = 0; i < 3; ++i) click(Button1);
  // Three clicks make 2 + 3 + 3 = 8 events, because the second and third presses are each followed
  // by an extra double or triple click event.
  ASSERT_TRUE(pumpUntil([this] { return receiver.Mouse.size() >= 8; }));
  const std::vector<EMouseInputEvent> expected = {EMIE_LMOUSE_PRESSED_DOWN, EMIE_LMOUSE_LEFT_UP,
                                                  EMIE_LMOUSE_PRESSED_DOWN, EMIE_LMOUSE_DOUBLE_CLICK,
                                                  EMIE_LMOUSE_LEFT_UP,      EMIE_LMOUSE_PRESSED_DOWN,
                                                  EMIE_LMOUSE_TRIPLE_CLICK, EMIE_LMOUSE_LEFT_UP};
  // The wait above accepts 8 or more; this check rules out surplus events and keeps the loop
  // within the list.
  ASSERT_EQ(receiver.Mouse.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(receiver.Mouse[i].Event, expected[i]) << i;
    EXPECT_EQ(receiver.Mouse[i].X, 10) << i;
    EXPECT_EQ(receiver.Mouse[i].Y, 12) << i;
  }
  // Held while pressed, free after the release.
  EXPECT_TRUE(receiver.Mouse[0].isLeftPressed());
  EXPECT_FALSE(receiver.Mouse[1].isLeftPressed());

  // Right and middle buttons.
  receiver.Mouse.clear();
  // X numbers the right button 3 and the middle one 2. Changing buttons starts a new click count,
  // so each gives a plain press and release.
  click(Button3);
  click(Button2);
  ASSERT_TRUE(pumpUntil([this] { return receiver.Mouse.size() >= 4; }));
  EXPECT_EQ(receiver.Mouse[0].Event, EMIE_RMOUSE_PRESSED_DOWN);
  EXPECT_TRUE(receiver.Mouse[0].isRightPressed());
  EXPECT_EQ(receiver.Mouse[1].Event, EMIE_RMOUSE_LEFT_UP);
  EXPECT_EQ(receiver.Mouse[2].Event, EMIE_MMOUSE_PRESSED_DOWN);
  EXPECT_TRUE(receiver.Mouse[2].isMiddlePressed());
  EXPECT_EQ(receiver.Mouse[3].Event, EMIE_MMOUSE_LEFT_UP);

  // A held extra button shows in the states of the other events.
  receiver.Mouse.clear();
  // The extra button is held across the first left click and let go before the second. Its own
  // events are not posted, and they do not interrupt the counting, so the second left click still
  // becomes a double click.
  XTestFakeButtonEvent(display, 8, True, CurrentTime);
  click(Button1);
  XTestFakeButtonEvent(display, 8, False, CurrentTime);
  click(Button1);
  // Down, up, then down, double click, up; the extra button itself posts nothing.
  ASSERT_TRUE(pumpUntil([this] { return receiver.Mouse.size() >= 5; }));
  ASSERT_EQ(receiver.Mouse.size(), 5u);
  EXPECT_EQ(receiver.Mouse[0].ButtonStates, u32(EMBSM_LEFT | EMBSM_EXTRA1));
  EXPECT_EQ(receiver.Mouse[1].ButtonStates, u32(EMBSM_EXTRA1));
  EXPECT_EQ(receiver.Mouse[2].ButtonStates, u32(EMBSM_LEFT));
  // Index 4 is the last release, when no button is held any more.
  EXPECT_EQ(receiver.Mouse[4].ButtonStates, 0u);
}

TEST_F(WindowDeviceX11, WheelNotchesAtClientCoordinates) {
  createDevice(video::EDT_OPENGL);
  device->run();
  movePointer(30, 20);
  // X reports wheel notches as presses and releases of buttons 4 and 5. One notch must give a
  // single wheel event although the server sends two.
  click(Button5);  // toward the user
  click(Button4);
  ASSERT_TRUE(pumpUntil([this] { return receiver.Mouse.size() >= 2; }));
  ASSERT_EQ(receiver.Mouse.size(), 2u);
  EXPECT_EQ(receiver.Mouse[0].Event, EMIE_MOUSE_WHEEL);
  EXPECT_EQ(receiver.Mouse[0].Wheel, -1.0f);
  EXPECT_EQ(receiver.Mouse[0].X, 30);
  EXPECT_EQ(receiver.Mouse[0].Y, 20);
  EXPECT_EQ(receiver.Mouse[1].Wheel, 1.0f);
}

TEST_F(WindowDeviceX11, KeysGiveVirtualKeysAndCharacters) {
  createDevice(video::EDT_OPENGL);
  device->run();
  movePointer(5, 5);
  // The left and right modifier keys have codes of their own, so the two sides must stay
  // distinguishable.
  struct Case {
    KeySym symbol;
    u32 key;
  } modifiers[] = {{XK_Control_L, 162}, {XK_Control_R, 163}, {XK_Shift_L, 160}, {XK_Shift_R, 161}};
  for (const Case& c : modifiers) {
    receiver.Keys.clear();
    key(c.symbol, true);
    key(c.symbol, false);
    ASSERT_TRUE(pumpUntil([this] { return receiver.Keys.size() >= 2; })) << c.key;
    EXPECT_EQ(receiver.Keys[0].Key, c.key);
    EXPECT_TRUE(receiver.Keys[0].PressedDown);
    EXPECT_EQ(receiver.Keys[1].Key, c.key);
    EXPECT_FALSE(receiver.Keys[1].PressedDown);
    // A modifier produces no character.
    EXPECT_EQ(receiver.Keys[0].Char, 0);
    // The modifier's own flag follows the key.
    if (c.key >= 162) {
      EXPECT_TRUE(receiver.Keys[0].Control);
      EXPECT_FALSE(receiver.Keys[1].Control);
    } else {
      EXPECT_TRUE(receiver.Keys[0].Shift);
      EXPECT_FALSE(receiver.Keys[1].Shift);
    }
  }

  receiver.Keys.clear();
  key(XK_a, true);
  key(XK_a, false);
  key(XK_Shift_L, true);
  key(XK_a, true);
  key(XK_a, false);
  key(XK_Shift_L, false);
  key(XK_5, true);
  key(XK_5, false);
  // The eight events are a down and up, Shift down, a down and up, Shift up, then 5 down and up.
  // Index 3 is thus the shifted a, and index 6 the digit.
  ASSERT_TRUE(pumpUntil([this] { return receiver.Keys.size() >= 8; }));
  EXPECT_EQ(receiver.Keys[0].Key, 0x41u);
  EXPECT_EQ(receiver.Keys[0].Char, 'a');
  EXPECT_FALSE(receiver.Keys[0].Shift);
  // The virtual key stays 0x41 with or without Shift; the character is what changes.
  EXPECT_EQ(receiver.Keys[3].Key, 0x41u);
  EXPECT_EQ(receiver.Keys[3].Char, 'A');
  EXPECT_TRUE(receiver.Keys[3].Shift);
  EXPECT_EQ(receiver.Keys[6].Key, 0x35u);
  EXPECT_EQ(receiver.Keys[6].Char, '5');

  // Alt with Control reports no Control.
  receiver.Keys.clear();
  key(XK_Control_L, true);
  key(XK_Alt_L, true);
  key(XK_Alt_L, false);
  key(XK_Control_L, false);
  ASSERT_TRUE(pumpUntil([this] { return receiver.Keys.size() >= 4; }));
  // Index 1 is the Alt press, sent while Control is physically held. The event must still say that
  // Control is up.
  EXPECT_EQ(receiver.Keys[1].Key, 164u);
  EXPECT_FALSE(receiver.Keys[1].Control);
}

TEST_F(WindowDeviceX11, CursorPositionRoundTrips) {
  createDevice(video::EDT_OPENGL);
  gui::ICursorControl* cursor = device->getCursorControl();
  ASSERT_NE(cursor, nullptr);
  cursor->setPosition(12, 17);
  EXPECT_EQ(cursor->getPosition(), core::position2di(12, 17));
  // The float overload takes fractions of the window: 0.5 * 96 = 48 and 0.25 * 64 = 16. The
  // integer overload used before takes pixels.
  cursor->setPosition(0.5f, 0.25f);
  EXPECT_EQ(cursor->getPosition(), core::position2di(48, 16));
  const core::position2df relative = cursor->getRelativePosition();
  EXPECT_FLOAT_EQ(relative.X, 0.5f);
  EXPECT_FLOAT_EQ(relative.Y, 0.25f);
  // The pointer really moved there.
  Window root, child;
  int rootX, rootY, x, y;
  unsigned int mask;
  // Asks the server through the test's own connection, so a position merely remembered by the
  // cursor control would not pass.
  XQueryPointer(display, window(), &root, &child, &rootX, &rootY, &x, &y, &mask);
  EXPECT_EQ(x, 48);
  EXPECT_EQ(y, 16);

  // In screen pixels of a reference rectangle; 0 x 5 becomes 1 x 6.
  core::rect<s32> reference(100, 200, 100, 205);
  cursor->setReferenceRect(&reference);
  // Positions now count from the rectangle's corner, which puts the pointer at 100 + 0 and 200 + 3
  // on the screen. The relative value uses the adjusted height: 3 / 6 = 0.5.
  cursor->setPosition(0, 3);
  const core::position2df inRect = cursor->getRelativePosition();
  EXPECT_FLOAT_EQ(inRect.X, 0.0f);
  EXPECT_FLOAT_EQ(inRect.Y, 0.5f);
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
  EXPECT_EQ(rootX, 100);
  EXPECT_EQ(rootY, 203);
  // A null rectangle goes back to positions within the window, and the device no longer refers to
  // the local one.
  cursor->setReferenceRect(nullptr);

  cursor->setVisible(false);
  EXPECT_FALSE(cursor->isVisible());
  cursor->setVisible(true);
  EXPECT_TRUE(cursor->isVisible());
}

TEST_F(WindowDeviceX11, ResizesReachTheDriverUnlessTooSmall) {
  createDevice(video::EDT_OPENGL);
  device->run();
  video::IVideoDriver* driver = device->getVideoDriver();
  XResizeWindow(display, window(), 1, 300);
  XSync(display, False);
  // The window itself has become 1 x 300, but the driver keeps its last usable size, 96 x 64.
  ASSERT_TRUE(pumpUntil([this] { return receiver.has("Ignoring resize operation to (1 300)"); }));
  EXPECT_EQ(driver->getScreenSize(), core::dimension2du(96, 64));
  XResizeWindow(display, window(), 80, 60);
  XSync(display, False);
  ASSERT_TRUE(pumpUntil([this] { return receiver.has("Resizing window (80 60)"); }));
  EXPECT_EQ(driver->getScreenSize(), core::dimension2du(80, 60));
  // The surface follows the window: its far corner is drawn.
  driver->beginScene(true, true, video::SColor(255, 70, 140, 210));
  EXPECT_TRUE(driver->endScene());
  // (79, 59) is the last pixel of an 80 x 60 window.
  EXPECT_EQ(x11test::readPixel(display, window(), 79, 59).b, 210);
  // The cursor control follows: the centre of the new size.
  device->getCursorControl()->setPosition(0.5f, 0.5f);
  // Half of 80 x 60 is (40, 30); with the old size the answer would be (48, 32).
  EXPECT_EQ(device->getCursorControl()->getPosition(), core::position2di(40, 30));
}

TEST_F(WindowDeviceX11, WindowManagerCloseEndsTheDevice) {
  createDevice(video::EDT_OPENGL);
  EXPECT_TRUE(device->run());
  // Builds the message a window manager sends when the user closes a window. WM_PROTOCOLS is the
  // type, and the first data word names the request, WM_DELETE_WINDOW. Format 32 selects the long
  // members of the data.
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = window();
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which is the device.
  XSendEvent(display, window(), False, NoEventMask, &close);
  XSync(display, False);
  // The pump step is empty because the condition runs the device itself. Otherwise a run in the
  // pump step could take the closing result unseen.
  ASSERT_TRUE(x11test::pumpUntil([] {}, [this] { return !device->run(); }));
  EXPECT_FALSE(device->run());
  // The window is gone; presenting fails quietly.
  {
    // Xlib's default handler ends the process on an error such as BadWindow, so the error is
    // trapped. The query waits for the server's reply, so its failure is known when the trap is
    // read. The block ends the trap before the driver is used again.
    trelvo::platform::x11::ErrorTrap trap(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window(), &attributes);
    EXPECT_TRUE(trap.failed());
  }
  device->getVideoDriver()->beginScene(true, true, video::SColor(255, 1, 2, 3));
  EXPECT_FALSE(device->getVideoDriver()->endScene());
}

TEST_F(WindowDeviceX11, CloseDeviceDestroysTheOwnWindow) {
  createDevice(video::EDT_OPENGL);
  // The handle is taken while the window exists, for the query after closing.
  const Window own = window();
  device->closeDevice();
  // With a window of its own, the device stops running as soon as it is closed.
  EXPECT_FALSE(device->run());
  XSync(display, False);
  trelvo::platform::x11::ErrorTrap trap(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, own, &attributes);
  EXPECT_TRUE(trap.failed());
}

TEST_F(WindowDeviceX11, CaptionStateAndModes) {
  createDevice(video::EDT_OPENGL);
  device->setWindowCaption(L"Trelvo \u00e9\u4e2d");
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The length of 64 counts 32-bit units, so up to 256 bytes are read. The caption takes 12: seven
  // plain characters, two bytes for the accented letter and three for the Chinese one.
  ASSERT_EQ(XGetWindowProperty(display, window(), XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False,
                               AnyPropertyType, &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "Trelvo \xc3\xa9\xe4\xb8\xad");
  // Xlib allocated the property data, and the reader has to free it.
  XFree(data);
  EXPECT_TRUE(device->isWindowFocused());
  EXPECT_TRUE(device->isWindowActive());
  EXPECT_FALSE(device->isWindowMinimized());

  video::IVideoModeList* modes = device->getVideoModeList();
  ASSERT_GE(modes->getVideoModeCount(), 1);
  EXPECT_EQ(modes->getDesktopResolution(),
            core::dimension2du(static_cast<u32>(DisplayWidth(display, 0)), static_cast<u32>(DisplayHeight(display, 0))));
  EXPECT_EQ(modes->getDesktopDepth(), DefaultDepth(display, 0));
  const s32 count1 = modes->getVideoModeCount();
  // Asking for the list again must not add the modes a second time.
  EXPECT_EQ(device->getVideoModeList()->getVideoModeCount(), count1);

  // The gamma ramp: where the server has one it reads back what was set.
  f32 r = 0, g = 0, b = 0, brightness = 1, contrast = 1;
  if (device->setGammaRamp(1.0f, 1.0f, 1.0f, 0.0f, 0.0f)) {
    ASSERT_TRUE(device->getGammaRamp(r, g, b, brightness, contrast));
    EXPECT_NEAR(r, 1.0f, 0.02f);
  } else {
    EXPECT_FALSE(device->getGammaRamp(r, g, b, brightness, contrast));
  }
  EXPECT_EQ(brightness, 0.0f);
  EXPECT_EQ(contrast, 0.0f);
}

TEST_F(WindowDeviceX11, AntiAliasAsksForSamplesAndRelaxes) {
  struct Case {
    u8 asked;
    bool multisampled;
  } cases[] = {{200, true}, {4, true}, {0, false}, {1, false}};
  for (const Case& c : cases) {
    SDeviceCreationParameters p;
    p.DriverType = video::EDT_OPENGL;
    p.WindowSize = core::dimension2du(32, 32);
    p.AntiAlias = c.asked;  // above 32 counts as 32, then down to what exists
    p.Vsync = true;
    p.StencilBuffer = true;
    IEngineDevice* d = createDeviceEx(p);
    ASSERT_NE(d, nullptr) << int(c.asked);
    // Starts at a value OpenGL would not report, so a query that wrote nothing is noticed. The
    // context read here is the one the new device left current.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    GLint stencil = -1;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(stencil, 1);
    const u8 obtained = static_cast<video::COpenGLDriver*>(d->getVideoDriver())->getAntiAlias();
    // The driver must report what the context really has, not what was asked. Asking for 1
    // therefore gives 0, since one sample is no multisampling.
    EXPECT_EQ(obtained, samples) << int(c.asked);
    if (c.multisampled) {
      // Mesa's software rasteriser has 4-sample configurations.
      EXPECT_GE(samples, 2) << int(c.asked);
      EXPECT_LE(samples, c.asked > 32 ? 32 : c.asked);
    } else {
      EXPECT_EQ(samples, 0) << int(c.asked);
    }
    d->getVideoDriver()->beginScene(true, true, video::SColor(255, 255, 0, 0));
    EXPECT_TRUE(d->getVideoDriver()->endScene());
    // Dropped in each round, so the next device is created with no earlier one from this loop
    // still alive.
    d->drop();
  }
}

TEST_F(WindowDeviceX11, FullScreenTakesAModeOfTheScreenOrSaysWhy) {
  SDeviceCreationParameters p;
  p.DriverType = video::EDT_OPENGL;
  p.Fullscreen = true;
  p.EventReceiver = &receiver;
  p.WindowSize = core::dimension2du(50, 40);  // no such mode
  // Created directly, as the fixture's helper does not ask for full screen. The result still goes
  // into the fixture's pointer, so TearDown drops it if a check ends the test early.
  device = static_cast<CEngineDeviceWin32*>(createDeviceEx(p));
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(receiver.has("Switch to fullscreen: The graphics mode is not supported."));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window(), &attributes));
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  // Such a window is left alone by window managers, so nothing moves or decorates it.
  EXPECT_TRUE(attributes.override_redirect);
  // It goes on in the desktop mode.
  EXPECT_TRUE(device->run());
  device->getVideoDriver()->beginScene(true, true, video::SColor(255, 9, 8, 7));
  EXPECT_TRUE(device->getVideoDriver()->endScene());
  device->drop();
  // The pointer is reset so that a failure before the next assignment cannot make TearDown drop
  // the old device again.
  device = nullptr;

  // The screen's own size is a mode: no message.
  receiver.Lines.clear();
  p.WindowSize = core::dimension2du(static_cast<u32>(DisplayWidth(display, 0)), static_cast<u32>(DisplayHeight(display, 0)));
  device = static_cast<CEngineDeviceWin32*>(createDeviceEx(p));
  ASSERT_NE(device, nullptr);
  for (const std::string& line : receiver.Lines) EXPECT_EQ(line.find("fullscreen"), std::string::npos) << line;
  EXPECT_TRUE(device->isFullscreen());
}

TEST_F(WindowDeviceX11, UserEventsAndClearedInput) {
  createDevice(video::EDT_OPENGL);
  device->run();
  // Counts button and wheel events but not moves, since the move before the clicks may or may not
  // be reported.
  struct UserReceiver : IEventReceiver {
    bool OnEvent(const SEvent& e) override {
      if (e.EventType == EET_USER_EVENT) {
        first = e.UserEvent.UserData1;
        second = e.UserEvent.UserData2;
      }
      if (e.EventType == EET_MOUSE_INPUT_EVENT && e.MouseInput.Event != EMIE_MOUSE_MOVED) ++mouse;
      return true;
    }
    s32 first = 0, second = 0;
    int mouse = 0;
  } user;
  device->setEventReceiver(&user);
  XEvent message = {};
  message.xclient.type = ClientMessage;
  message.xclient.window = window();
  message.xclient.message_type = XInternAtom(display, "VELA_USER_EVENT", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = 41;
  // The negative number shows that the sign survives the trip through the message.
  message.xclient.data.l[1] = -7;
  XSendEvent(display, window(), False, NoEventMask, &message);
  XSync(display, False);
  ASSERT_TRUE(pumpUntil([&] { return user.first == 41; }));
  EXPECT_EQ(user.second, -7);

  // Input that arrived before clearSystemMessages is dropped unread.
  movePointer(8, 8);
  click(Button1);
  click(Button3);
  XSync(display, False);
  // Two full clicks are waiting at this point, which would otherwise give at least four events.
  device->clearSystemMessages();
  // Several runs, so that a click arriving late would still be seen.
  for (int i = 0; i < 20; ++i) device->run();
  EXPECT_EQ(user.mouse, 0);
  click(Button1);
  // One press and one release. The discarded clicks were never read, so they do not turn this one
  // into a double click.
  ASSERT_TRUE(pumpUntil([&] { return user.mouse == 2; }));
  // The local receiver ends with this function while the device lives on until TearDown, so the
  // fixture's receiver is put back.
  device->setEventReceiver(&receiver);
}

TEST_F(WindowDeviceX11, ResizableWindowDropsItsFixedSize) {
  createDevice(video::EDT_OPENGL);
  device->run();
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window(), &hints, &supplied));
  // A fixed size is told to the window manager as equal minimum and maximum sizes, here 96 x 64.
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 96);
  EXPECT_EQ(hints.max_height, 64);
  device->setResizable(true);
  XSync(display, False);
  ASSERT_TRUE(XGetWMNormalHints(display, window(), &hints, &supplied));
  // Neither limit may remain, or a window manager would still restrict resizing.
  EXPECT_FALSE(hints.flags & (PMinSize | PMaxSize));
  device->setResizable(false);
  XSync(display, False);
  ASSERT_TRUE(XGetWMNormalHints(display, window(), &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMaxSize);
}

TEST_F(WindowDeviceX11, PresenterStretchesAnImageOverTheWindow) {
  createDevice(video::EDT_OPENGL);
  const Window other = x11test::makeWindow(display, 40, 20);
  // 2 x 1: red on the left, blue on the right; a source rectangle picks one.
  video::IImage* image = device->getVideoDriver()->createImage(video::ECF_RGBA8, core::dimension2du(2, 1));
  ASSERT_NE(image, nullptr);
  image->setPixel(0, 0, video::SColor(255, 255, 0, 0));
  image->setPixel(1, 0, video::SColor(255, 0, 0, 255));
  ASSERT_TRUE(device->present(image, x11test::toHandle(other)));
  XSync(display, False);
  EXPECT_EQ(x11test::readPixel(display, other, 5, 10).r, 255);
  // Two source pixels over 40 columns get 20 each. Columns 19 and 20 sit on either side of the
  // border and must be pure colours, so the stretching does not blend.
  EXPECT_EQ(x11test::readPixel(display, other, 19, 3).r, 255);
  EXPECT_EQ(x11test::readPixel(display, other, 20, 3).b, 255);
  EXPECT_EQ(x11test::readPixel(display, other, 39, 19).b, 255);
  core::rect<s32> right(1, 0, 2, 1);
  // A null window means the device's own. The rectangle covers just the right pixel, so the whole
  // window turns blue.
  ASSERT_TRUE(device->present(image, nullptr, &right));
  XSync(display, False);
  const x11test::Rgb own = x11test::readPixel(display, window(), 0, 0);
  EXPECT_EQ(own.b, 255);
  EXPECT_EQ(own.r, 0);
  core::rect<s32> outside(5, 5, 9, 9);
  // A rectangle entirely outside the image leaves nothing to draw, and present reports that as
  // failure, as it does for a null image.
  EXPECT_FALSE(device->present(image, nullptr, &outside));
  EXPECT_FALSE(device->present(nullptr));
  image->drop();
  XDestroyWindow(display, other);
}

}  // namespace

// The pure parts need no server.
TEST(WindowDevicePure, GammaRampAndItsInverse) {
  // An entry is a power of index / 255 scaled to 65535. Gamma 2 takes the square root: for 64 that
  // is 0.50098 * 65535 = 32831.7, stored as 32832. Brightness 0.5 lifts entry 0 to 8191, an eighth
  // of the range. Results stay between 0 and 65535, as the rows with index 255 and with brightness
  // -1 show.
  struct Case {
    f32 gamma, brightness, contrast;
    int index;
    u16 entry;
  } cases[] = {
      {1.0f, 0.0f, 0.0f, 0, 0},        {1.0f, 0.0f, 0.0f, 1, 257},     {1.0f, 0.0f, 0.0f, 128, 32896},
      {1.0f, 0.0f, 0.0f, 255, 65535},  {2.0f, 0.0f, 0.0f, 64, 32832}, {2.2f, 0.0f, 0.0f, 128, 47909},  {1.0f, 0.5f, 0.0f, 0, 8191},
      {1.0f, 0.5f, 0.0f, 255, 65535},  {1.0f, -1.0f, 0.0f, 63, 0},     {1.0f, 0.0f, 1.0f, 127, 65278},
      {0.0f, 0.0f, 0.0f, 100, 65535},
  };
  for (const Case& c : cases) {
    u16 ramp[256];
    CEngineDeviceStub::calculateGammaRamp(ramp, c.gamma, c.brightness, c.contrast);
    EXPECT_EQ(ramp[c.index], c.entry) << c.gamma << " " << c.brightness << " " << c.contrast << " @" << c.index;
  }
  // The identity-like ramp: entry i is the integer part of i / 255 * 65535 + 0.5.
  u16 ramp[256];
  CEngineDeviceStub::calculateGammaRamp(ramp, 1.0f, 0.0f, 0.0f);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(ramp[i], static_cast<u16>(i / 255.0 * 65535.0 + 0.5)) << i;
  for (f32 gamma : {0.5f, 1.0f, 1.8f, 2.2f}) {
    CEngineDeviceStub::calculateGammaRamp(ramp, gamma, 0.0f, 0.0f);
    f32 back = 0;
    CEngineDeviceStub::calculateGammaFromRamp(back, ramp);
    // The inverse estimates gamma from rounded entries, so 3 percent is allowed: 2.2 may come back
    // as 2.134 to 2.266.
    EXPECT_NEAR(back, gamma, gamma * 0.03f) << gamma;
  }
  // A flat ramp has nothing to measure: gamma 1.
  for (u16& e : ramp) e = 65535;
  // Starts at 0, so the 1 expected below must have been written by the call.
  f32 flat = 0;
  CEngineDeviceStub::calculateGammaFromRamp(flat, ramp);
  EXPECT_EQ(flat, 1.0f);
}

TEST(WindowDevicePure, ReferenceRectGetsEvenNonZeroExtents) {
  // Odd extents grow by one and an extent of 0 becomes 1; the upper left corner stays in place.
  // The last row is 5 x 7 and becomes 6 x 8, which moves its lower right corner from (0, 2) to (1,
  // 3).
  struct Case {
    core::rect<s32> in, out;
  } cases[] = {
      {{10, 20, 10, 25}, {10, 20, 11, 26}},  // 0 x 5 -> 1 x 6
      {{0, 0, 4, 4}, {0, 0, 4, 4}},
      {{0, 0, 3, 0}, {0, 0, 4, 1}},
      {{-5, -5, 0, 2}, {-5, -5, 1, 3}},
  };
  for (const Case& c : cases) {
    CEngineDeviceWin32::CCursorControl* cursor =
        new CEngineDeviceWin32::CCursorControl(core::dimension2du(64, 48), nullptr, false);
    core::rect<s32> r = c.in;
    cursor->setReferenceRect(&r);
    EXPECT_EQ(cursor->getReferenceRect(), c.out);
    cursor->drop();
  }
  // Without a window or a server, positions set are the positions read.
  if (!std::getenv("DISPLAY")) {
    CEngineDeviceWin32::CCursorControl* cursor =
        new CEngineDeviceWin32::CCursorControl(core::dimension2du(64, 48), nullptr, false);
    core::rect<s32> r(10, 20, 10, 25);
    cursor->setReferenceRect(&r);
    cursor->setPosition(0, 3);
    // The rectangle is 1 x 6 after adjustment, so 3 rows down is 3 / 6 = 0.5.
    EXPECT_EQ(cursor->getRelativePosition(), core::position2df(0.0f, 0.5f));
    cursor->drop();
  }
}
