#ifndef VELA_VIDEO_C_FPS_COUNTER_H
#define VELA_VIDEO_C_FPS_COUNTER_H

#include "engine/core/velaTypes.h"

namespace vela {
namespace video {

// Frame rate and primitive counts, evaluated over windows of at least 1500 ms.
class CFPSCounter {
 public:
  CFPSCounter();

  s32 getFPS() const;
  u32 getPrimitive() const;
  u32 getPrimitiveAverage() const;
  u32 getPrimitiveTotal() const;

  // now: real time in milliseconds.
  void registerFrame(u32 now, u32 primitive);

 private:
  s32 FPS;
  u32 Primitive;
  u32 StartTime;
  u32 FramesCounted;
  u32 PrimitivesCounted;
  u32 PrimitiveAverage;
  u32 PrimitiveTotal;
};

}  // namespace video
}  // namespace vela

#endif
