#ifndef VELA_OS_H
#define VELA_OS_H

#include <atomic>

#include "engine/ILogger.h"
#include "engine/core/velaString.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace os {

// Byte-order reversal.
class Byteswap {
 public:
  static u16 byteswap(u16 num);
  static s16 byteswap(s16 num);
  static u32 byteswap(u32 num);
  static s32 byteswap(s32 num);
  static f32 byteswap(f32 num);
};

// Global log forwarders; silent while no logger is set.
class Printer {
 public:
  static void log(const c8* message, ELogLevel ll = ELL_INFORMATION);
  static void log(const wchar_t* message, ELogLevel ll = ELL_INFORMATION);
  static void log(const c8* message, const c8* hint, ELogLevel ll = ELL_INFORMATION);
  static void log(const c8* message, const core::stringw& hint, ELogLevel ll = ELL_INFORMATION);

  // Not owned; set by the device.
  static std::atomic<ILogger*> Logger;
};

// Process-wide pseudo-random numbers (seed 0x0F0F0F0F at program start).
class Randomizer {
 public:
  // Next value in 0..2147483398.
  static s32 rand();
  // rand() scaled into [0, 1).
  static f32 frand();
  static s32 randMax();
  // Sets the seed (the start seed by default).
  static void reset(s32 value = 0x0F0F0F0F);

 private:
  static s32 seed;
};

// Process-wide millisecond clock: real time, and a virtual time that can be
// stopped and run at another speed. Virtual time moves on with tick().
class Timer {
 public:
  static u32 getTime();
  static void setTime(u32 time);
  static void stopTimer();
  static void startTimer();
  static void setSpeed(f32 speed);
  static f32 getSpeed();
  static bool isStopped();
  static void initTimer();
  static void tick();
  // Monotonic milliseconds.
  static u32 getRealTime();

 private:
  static f32 VirtualTimerSpeed;
  static s32 VirtualTimerStopCounter;
  static u32 StartRealTime;
  static u32 LastVirtualTime;
  static u32 StaticTime;
};

}  // namespace os
}  // namespace vela

#endif
