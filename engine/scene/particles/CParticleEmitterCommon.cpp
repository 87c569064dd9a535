/*
 * Turns elapsed time into a count of due batches and gives new particles their random start
 * values. An emitter first calls takeBatches, which owns the Time counter, then initParticle for
 * each particle it creates; initParticle changes no settings. The remaining methods store and load
 * the settings, and loading also brings them into range.
 */
#include "engine/scene/particles/CParticleEmitterCommon.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/os.h"

namespace vela {
namespace scene {

namespace {

// Mixes with weight v on a, and the added 0.5 rounds to nearest: 200 and 100 at v 0.25 give 125.5,
// floored to 125.
u32 lerpChannel(u32 a, u32 b, f32 v) { return static_cast<u32>(std::floor(a * v + b * (1.f - v) + 0.5f)); }

video::SColor lerpColor(const video::SColor& a, const video::SColor& b, f32 v) {
  return video::SColor(lerpChannel(a.getAlpha(), b.getAlpha(), v), lerpChannel(a.getRed(), b.getRed(), v),
                       lerpChannel(a.getGreen(), b.getGreen(), v), lerpChannel(a.getBlue(), b.getBlue(), v));
}

}  // namespace

// The result stays smaller in size than extent, so callers can add it to a lower edge without
// passing the upper one.
f32 randomOffset(f32 extent) {
  const f32 r = static_cast<f32>(os::Randomizer::rand());
  // A flat axis has nowhere to go; fmod by 0 would be NaN.
  return extent == 0.f ? 0.f : std::fmod(r, extent);
}

u32 SParticleEmitterSettings::takeBatches(u32 timeSinceLastCall, bool single) {
  Time += timeSinceLastCall;
  // A maximum below the minimum counts as the minimum lowered to it (as reading does).
  const u32 minPPS = MinParticlesPerSecond > MaxParticlesPerSecond ? MaxParticlesPerSecond : MinParticlesPerSecond;
  // The rate is redrawn at each call. Equal limits skip the draw, which would otherwise take a
  // remainder by 0; with 10 and 20 the modulo never adds the full 10, so 20 itself is not drawn.
  const u32 pps = MaxParticlesPerSecond == minPPS
                      ? minPPS
                      : minPPS + static_cast<u32>(os::Randomizer::rand()) % (MaxParticlesPerSecond - minPPS);
  // A rate of 0 makes this infinite in floating point, so the test below fails and nothing is
  // emitted.
  const f32 everyWhatMillisecond = 1000.0f / pps;
  // Time is kept when no batch is due, so short frames add up until one is.
  if (!(everyWhatMillisecond < static_cast<f32>(Time))) return 0;
  if (single) {
    Time = 0;
    return 1;
  }
  // Rounds to the nearest batch: at 50 per second the interval is 20 ms, and 50 ms gives 2.5 +
  // 0.5, so 3. The counter then restarts at 0 without carrying a remainder.
  u32 amount = static_cast<u32>((Time / everyWhatMillisecond) + 0.5f);
  Time = 0;
  // Limits the burst after a long pause: with a maximum of 50, 10 seconds at that rate would ask
  // for 500 batches and get 100.
  if (amount > MaxParticlesPerSecond * 2) amount = MaxParticlesPerSecond * 2;
  return amount;
}

void SParticleEmitterSettings::initParticle(SParticle& p, u32 now, const core::vector3df& direction) const {
  p.startTime = now;
  p.direction = direction;
  // Zero means no spread, and the test also keeps the modulo below from dividing by 0.
  if (MaxAngleDegrees) {
    core::vector3df tgt = direction;
    // Whole degrees around zero: a maximum of 10 gives -10 to 9. Each of the three planes gets its
    // own draw, applied to the already turned vector.
    const s32 a = static_cast<s32>(os::Randomizer::rand() % (MaxAngleDegrees * 2)) - MaxAngleDegrees;
    tgt.rotateXYBy(a);
    const s32 b = static_cast<s32>(os::Randomizer::rand() % (MaxAngleDegrees * 2)) - MaxAngleDegrees;
    tgt.rotateYZBy(b);
    const s32 c = static_cast<s32>(os::Randomizer::rand() % (MaxAngleDegrees * 2)) - MaxAngleDegrees;
    tgt.rotateXZBy(c);
    p.direction = tgt;
  }
  // A maximum below the minimum counts as the minimum, which keeps the subtraction below from
  // wrapping.
  const u32 maxLife = MaxLifeTime < MinLifeTime ? MinLifeTime : MaxLifeTime;
  p.endTime = now + MinLifeTime;
  // Limits of 1000 and 2000 give a life of 1000 to 1999 ms.
  if (maxLife != MinLifeTime) p.endTime += static_cast<u32>(os::Randomizer::rand()) % (maxLife - MinLifeTime);
  const f32 v = (os::Randomizer::rand() % 100) / 100.0f;
  p.color = lerpColor(MinStartColor, MaxStartColor, v);
  // Affectors blend from the start colour and start direction, so both must be recorded once the
  // random choices are final.
  p.startColor = p.color;
  p.startDirection = p.direction;
  if (core::equals(MinStartSize.Width, MaxStartSize.Width, 0.000001f) &&
      core::equals(MinStartSize.Height, MaxStartSize.Height, 0.000001f)) {
    p.startSize = MinStartSize;
  } else {
    // Width and height share one weight, so the size moves along a straight line between the two
    // limits; a weight of 0 gives the maximum size.
    const f32 w = (os::Randomizer::rand() % 100) / 100.0f;
    p.startSize.Width = MinStartSize.Width * w + MaxStartSize.Width * (1.f - w);
    p.startSize.Height = MinStartSize.Height * w + MaxStartSize.Height * (1.f - w);
  }
  p.size = p.startSize;
}

void SParticleEmitterSettings::write(io::IAttributes* out, bool angle) const {
  out->addVector3d("Direction", Direction);
  out->addFloat("MinStartSizeWidth", MinStartSize.Width);
  out->addFloat("MinStartSizeHeight", MinStartSize.Height);
  out->addFloat("MaxStartSizeWidth", MaxStartSize.Width);
  out->addFloat("MaxStartSizeHeight", MaxStartSize.Height);
  out->addInt("MinParticlesPerSecond", static_cast<s32>(MinParticlesPerSecond));
  out->addInt("MaxParticlesPerSecond", static_cast<s32>(MaxParticlesPerSecond));
  out->addColor("MinStartColor", MinStartColor);
  out->addColor("MaxStartColor", MaxStartColor);
  out->addInt("MinLifeTime", static_cast<s32>(MinLifeTime));
  out->addInt("MaxLifeTime", static_cast<s32>(MaxLifeTime));
  if (angle) out->addInt("MaxAngleDegrees", MaxAngleDegrees);
}

void SParticleEmitterSettings::read(io::IAttributes* in, bool angle) {
  Direction = in->getAttributeAsVector3d("Direction");
  // A zero direction is replaced by a slight drift along Y.
  if (Direction.getLength() == 0) Direction.set(0, 0.01f, 0);
  MinStartSize.Width = in->getAttributeAsFloat("MinStartSizeWidth");
  MinStartSize.Height = in->getAttributeAsFloat("MinStartSizeHeight");
  MaxStartSize.Width = in->getAttributeAsFloat("MaxStartSizeWidth");
  MaxStartSize.Height = in->getAttributeAsFloat("MaxStartSizeHeight");
  MinParticlesPerSecond = static_cast<u32>(in->getAttributeAsInt("MinParticlesPerSecond"));
  MaxParticlesPerSecond = static_cast<u32>(in->getAttributeAsInt("MaxParticlesPerSecond"));
  // The maximum is limited before the minimum is compared with it: 300 and 250 end up as 200 and
  // 200.
  if (MinParticlesPerSecond < 1) MinParticlesPerSecond = 1;
  if (MaxParticlesPerSecond < 1) MaxParticlesPerSecond = 1;
  if (MaxParticlesPerSecond > 200) MaxParticlesPerSecond = 200;
  if (MinParticlesPerSecond > MaxParticlesPerSecond) MinParticlesPerSecond = MaxParticlesPerSecond;
  MinStartColor = in->getAttributeAsColor("MinStartColor");
  MaxStartColor = in->getAttributeAsColor("MaxStartColor");
  MinLifeTime = static_cast<u32>(in->getAttributeAsInt("MinLifeTime"));
  MaxLifeTime = static_cast<u32>(in->getAttributeAsInt("MaxLifeTime"));
  // Raises the maximum to the minimum, the same reading of crossed limits that initParticle uses.
  if (MaxLifeTime < MinLifeTime) MaxLifeTime = MinLifeTime;
  if (angle) MaxAngleDegrees = in->getAttributeAsInt("MaxAngleDegrees");
}

}  // namespace scene
}  // namespace vela
