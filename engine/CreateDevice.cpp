/*
 * Builds the window device for the three known device types and hands it to the caller if it has a
 * video driver or the null driver was requested; otherwise it is closed, run once and dropped, and
 * the caller gets null.
 */
#include "engine/CEngineDeviceWin32.h"
#include "engine/vela.h"

namespace vela {

IEngineDevice* createDeviceEx(const SDeviceCreationParameters& params) {
  CEngineDeviceStub* dev = nullptr;
  if (params.DeviceType == EIDT_WIN32 || params.DeviceType == EIDT_BEST || params.DeviceType == EIDT_CURRENT_CONTEXT)
    dev = new CEngineDeviceWin32(params);
  if (!dev) return nullptr;
  if (dev->getVideoDriver() || params.DriverType == video::EDT_NULL) return dev;
  dev->closeDevice();
  dev->run();
  dev->drop();
  return nullptr;
}

}  // namespace vela
