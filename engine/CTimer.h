/*
 * Forwards each ITimer call to the static os::Timer and keeps no state of its own. Stopping,
 * setting or changing the speed of the clock through one CTimer therefore shows through all the
 * others.
 */
#ifndef VELA_C_TIMER_H
#define VELA_C_TIMER_H

#include "engine/ITimer.h"
#include "engine/os.h"

namespace vela {

// The process-wide clock of os::Timer behind the ITimer interface.
class CTimer : public ITimer {
 public:
  CTimer() {
    VELA_SET_DEBUG_NAME("CTimer");
    // Runs for each CTimer built, on the clock they all share.
    os::Timer::initTimer();
  }

  u32 getRealTime() const override { return os::Timer::getRealTime(); }
  u32 getTime() const override { return os::Timer::getTime(); }
  void setTime(u32 time) override { os::Timer::setTime(time); }
  void stop() override { os::Timer::stopTimer(); }
  void start() override { os::Timer::startTimer(); }
  void setSpeed(f32 speed = 1.0f) override { os::Timer::setSpeed(speed); }
  f32 getSpeed() const override { return os::Timer::getSpeed(); }
  bool isStopped() const override { return os::Timer::isStopped(); }
  void tick() override { os::Timer::tick(); }
};

}  // namespace vela

#endif
