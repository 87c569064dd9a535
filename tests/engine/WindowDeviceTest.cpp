/*
 * Checks the parts of the window device that need no real window: the table from keyboard layouts
 * to code pages, and a device on a caller's window with the null driver.
 */
#include <gtest/gtest.h>

#include "engine/CEngineDeviceWin32.h"
#include "engine/vela.h"

using namespace vela;

namespace {

// Ids the table does not know give 65001, which is UTF-8.
TEST(WindowDevice, KeyboardLayoutCodePages) {
  struct Case {
    u32 id, codePage;
  } cases[] = {{0x411, 932},  {0x419, 1251}, {0x422, 1251}, {0x409, 1252}, {0x500A, 1252}, {0x401, 1256},
               {0x404, 950},  {0x804, 936},  {0x412, 949},  {0x41F, 1254}, {0x42B, 0},     {0x465, 0},
               {0x9999, 65001}, {0, 65001}};
  for (const Case& c : cases) EXPECT_EQ(CEngineDeviceWin32::localeIdToCodepage(c.id), c.codePage) << std::hex << c.id;
}

TEST(WindowDevice, CallersWindowRunsUntilDropped) {
  SDeviceCreationParameters p;
  p.DeviceType = EIDT_BEST;
  p.DriverType = video::EDT_NULL;
  p.WindowSize = core::dimension2du(64, 48);
  p.WindowId = reinterpret_cast<void*>(0x1234);  // never read by the device
  IEngineDevice* device = createDeviceEx(p);
  ASSERT_NE(device, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(device->run());
  device->closeDevice();
  // Closing does not end a device on a caller's window.
  EXPECT_TRUE(device->run());
  device->drop();
}

}  // namespace
