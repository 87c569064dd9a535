#ifndef VELA_S_DEVICE_CREATION_PARAMETERS_H
#define VELA_S_DEVICE_CREATION_PARAMETERS_H

#include "engine/IEventReceiver.h"
#include "engine/core/dimension2d.h"
#include "engine/video/drivers/EDriverTypes.h"

namespace vela {

// Device types: 0 and 7 the window device, 8 drawing into the OpenGL context
// current on the calling thread; any other value makes no device.
enum EDeviceType : u32 { EIDT_WIN32 = 0, EIDT_BEST = 7, EIDT_CURRENT_CONTEXT = 8 };

// The engine version callers build against.
#define VELA_SDK_VERSION "1.7.2"

// Filled by the caller and copied into the device (the version text is not copied).
struct SDeviceCreationParameters {
  SDeviceCreationParameters()
      : DeviceType(EIDT_BEST), DriverType(video::EDT_OPENGL), WindowSize(800, 600), Bits(16), ZBufferBits(16),
        Fullscreen(false), StencilBuffer(false), Vsync(false), AntiAlias(0), DoubleBuffer(true), StereoBuffer(false),
        EventReceiver(nullptr), WindowId(nullptr), LoggingLevel(ELL_INFORMATION), EngineVersion(VELA_SDK_VERSION) {}

  u32 DeviceType;
  u32 DriverType;
  core::dimension2d<u32> WindowSize;
  u8 Bits;
  u8 ZBufferBits;
  bool Fullscreen;
  bool StencilBuffer;
  bool Vsync;
  // Values above 32 count as 32.
  u8 AntiAlias;
  bool DoubleBuffer;
  bool StereoBuffer;
  // Receives events and log lines; not owned.
  IEventReceiver* EventReceiver;
  // A window made by the caller (an X11 window here), or null.
  void* WindowId;
  s32 LoggingLevel;
  const c8* EngineVersion;
};

}  // namespace vela

#endif
