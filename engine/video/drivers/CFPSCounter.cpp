#include "engine/video/drivers/CFPSCounter.h"

#include <cmath>

namespace vela {
namespace video {

CFPSCounter::CFPSCounter()
    : FPS(60), Primitive(0), StartTime(0), FramesCounted(0), PrimitivesCounted(0), PrimitiveAverage(0),
      PrimitiveTotal(0) {}

s32 CFPSCounter::getFPS() const { return FPS; }
u32 CFPSCounter::getPrimitive() const { return Primitive; }
u32 CFPSCounter::getPrimitiveAverage() const { return PrimitiveAverage; }
u32 CFPSCounter::getPrimitiveTotal() const { return PrimitiveTotal; }

void CFPSCounter::registerFrame(u32 now, u32 primitivesDrawn) {
  ++FramesCounted;
  PrimitiveTotal += primitivesDrawn;
  PrimitivesCounted += primitivesDrawn;
  Primitive = primitivesDrawn;

  const u32 milliseconds = now - StartTime;
  if (milliseconds >= 1500) {
    // Divide rather than multiply by a rounded reciprocal, so that exact rates
    // do not round up to the next integer.
    const f64 ms = static_cast<f64>(milliseconds);
    FPS = static_cast<s32>(std::ceil(static_cast<f64>(FramesCounted) * 1000.0 / ms));
    PrimitiveAverage = static_cast<u32>(std::ceil(static_cast<f64>(PrimitivesCounted) * 1000.0 / ms));
    FramesCounted = 0;
    PrimitivesCounted = 0;
    StartTime = now;
  }
}

}  // namespace video
}  // namespace vela
