#ifndef VELA_I_TIMER_H
#define VELA_I_TIMER_H

#include "engine/core/IReferenceCounted.h"

namespace vela {

// Engine clock in milliseconds: real time and a virtual time that advances with tick().
class ITimer : public virtual IReferenceCounted {
 public:
  virtual ~ITimer() {}
  virtual u32 getRealTime() const = 0;
  virtual u32 getTime() const = 0;
  virtual void setTime(u32 time) = 0;
  virtual void stop() = 0;
  virtual void start() = 0;
  virtual void setSpeed(f32 speed = 1.0f) = 0;
  virtual f32 getSpeed() const = 0;
  virtual bool isStopped() const = 0;
  virtual void tick() = 0;
};

}  // namespace vela

#endif
