/*
 * Keeps small process-wide services in static state: byte reversal, log forwarding, a random
 * sequence and a millisecond clock. The clock's virtual time is StaticTime plus the span from
 * StartRealTime to LastVirtualTime scaled by the speed, so it stands still between calls of
 * tick(). Setting the time, resuming or changing the speed moves both marks to the present, and
 * StaticTime holds the time to go on from.
 */
#include "engine/os.h"

#include <time.h>
#include <unistd.h>

#include <cstring>

namespace vela {
namespace os {

namespace {
bool HighPerformanceTimerSupport = false;
bool MultiCore = false;
s64 HighPerformanceFreq = 0;
}  // namespace

// The shift works on a promoted int, so the cast has to cut the extra high byte: 0x1234 gives
// 0x123412, then 0x3412.
u16 Byteswap::byteswap(u16 num) { return static_cast<u16>((num >> 8) | (num << 8)); }
s16 Byteswap::byteswap(s16 num) { return static_cast<s16>(byteswap(static_cast<u16>(num))); }
u32 Byteswap::byteswap(u32 num) {
  return ((num & 0x000000FFu) << 24) | ((num & 0x0000FF00u) << 8) | ((num & 0x00FF0000u) >> 8) |
         ((num & 0xFF000000u) >> 24);
}
s32 Byteswap::byteswap(s32 num) { return static_cast<s32>(byteswap(static_cast<u32>(num))); }
f32 Byteswap::byteswap(f32 num) {
  u32 bits;
  std::memcpy(&bits, &num, sizeof(bits));
  bits = byteswap(bits);
  f32 out;
  std::memcpy(&out, &bits, sizeof(out));
  return out;
}

std::atomic<ILogger*> Printer::Logger(nullptr);

void Printer::log(const c8* message, ELogLevel ll) {
  // One load serves both the test and the call, so a change of logger in between cannot turn the
  // tested pointer into null.
  ILogger* l = Logger.load();
  if (l) l->log(message, ll);
}

void Printer::log(const wchar_t* message, ELogLevel ll) {
  ILogger* l = Logger.load();
  if (l) l->log(message, ll);
}

void Printer::log(const c8* message, const c8* hint, ELogLevel ll) {
  ILogger* l = Logger.load();
  if (l) l->log(message, hint, ll);
}

void Printer::log(const c8* message, const core::stringw& hint, ELogLevel ll) {
  ILogger* l = Logger.load();
  if (l) l->log(message, hint.c_str(), ll);
}

s32 Randomizer::seed = 0x0F0F0F0F;

namespace {
const s32 RandM = 2147483399;  // a non-Mersenne prime
const s32 RandA = 40692;
const s32 RandQ = 52774;       // RandM / RandA
const s32 RandR = 3791;        // RandM % RandA
}  // namespace

// From the start seed 252645135 the step is 40692 * 15997 - 3791 * 4787 = 632802407. A seed of 0
// maps to itself, so reset(0) makes every later value 0.
s32 Randomizer::rand() {
  // Schrage's method keeps every product within 32 bits.
  seed = RandA * (seed % RandQ) - RandR * (seed / RandQ);
  if (seed < 0) seed += RandM;
  return seed;
}

f32 Randomizer::frand() { return rand() * (1.f / RandM); }

s32 Randomizer::randMax() { return RandM - 1; }

void Randomizer::reset(s32 value) { seed = value; }

f32 Timer::VirtualTimerSpeed = 1.0f;
s32 Timer::VirtualTimerStopCounter = 0;
u32 Timer::LastVirtualTime = 0;
u32 Timer::StartRealTime = 0;
u32 Timer::StaticTime = 0;

// Belongs before the first tick(): both marks start at 0, so ticking first would count the whole
// monotonic clock as elapsed virtual time.
void Timer::initTimer() {
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  MultiCore = cpus > 1;
  timespec res;
  HighPerformanceTimerSupport = clock_getres(CLOCK_MONOTONIC, &res) == 0;
  HighPerformanceFreq = 1000000000;
  LastVirtualTime = StartRealTime = getRealTime();
}

u32 Timer::getRealTime() {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
    // Milliseconds straight from seconds and nanoseconds: no overflow however
    // long the machine has run.
    const u64 ms = static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the value wraps after about 49.7 days; unsigned differences stay
    // right across one wrap.
    return static_cast<u32>(ms);
  }
  return static_cast<u32>(static_cast<u64>(time(nullptr)) * 1000u);
}

u32 Timer::getTime() {
  if (isStopped()) return StaticTime;
  // Double precision so that long runs keep millisecond steps.
  const u32 elapsed = LastVirtualTime - StartRealTime;
  // With StaticTime 1000, marks 400 ms apart and speed 0.5 the answer is 1200.
  return StaticTime + static_cast<u32>(static_cast<f64>(elapsed) * static_cast<f64>(VirtualTimerSpeed));
}

void Timer::setTime(u32 time) {
  StaticTime = time;
  LastVirtualTime = StartRealTime = getRealTime();
}

void Timer::stopTimer() {
  // Saved before the counter drops, since getTime() answers the old StaticTime once stopped.
  // Nested stops keep the first value and need as many starts.
  if (!isStopped()) StaticTime = getTime();
  --VirtualTimerStopCounter;
}

void Timer::startTimer() {
  ++VirtualTimerStopCounter;
  if (!isStopped()) LastVirtualTime = StartRealTime = getRealTime();
}

void Timer::setSpeed(f32 speed) {
  // Read at the old speed before the marks move, or the time since they were last set would be
  // lost.
  const u32 t = getTime();
  LastVirtualTime = StartRealTime = getRealTime();
  StaticTime = t;
  VirtualTimerSpeed = speed < 0.0f ? 0.0f : speed;
}

f32 Timer::getSpeed() { return VirtualTimerSpeed; }

bool Timer::isStopped() { return VirtualTimerStopCounter < 0; }

// Ticking while stopped does not show: getTime() answers StaticTime, and startTimer() renews the
// mark on resuming.
void Timer::tick() { LastVirtualTime = getRealTime(); }

}  // namespace os
}  // namespace vela
