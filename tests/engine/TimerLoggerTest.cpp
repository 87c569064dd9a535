/*
 * Checks the engine's small services one at a time: the random generator, byte swapping, the
 * timer, the frame counter, the logger, the video mode list and the operating system queries.
 * Expected values come from tables or from arithmetic worked out beside the call. Several subjects
 * keep process-wide state, namely the generator's seed, the clock behind the timers and the
 * printer's logger pointer. The tests that touch such state put it back before they end, so their
 * order does not matter. Timing checks sleep for real and compare within tolerances.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/CLogger.h"
#include "engine/COSOperator.h"
#include "engine/CTimer.h"
#include "engine/os.h"
#include "engine/video/drivers/CFPSCounter.h"
#include "engine/video/drivers/CVideoModeList.h"

using namespace vela;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(EngineRandomizer, FollowsTheMinimalStandardSequence) {
  os::Randomizer::reset();
  // Independent form of the same generator: s' = 40692 s mod 2147483399.
  s64 s = 0x0F0F0F0F;
  EXPECT_EQ(s, 252645135);
  for (int i = 0; i < 1000; ++i) {
    // The product needs 64 bits: 40692 times a state near 2147483398 is about 8.7e13. The first
    // step from 252645135 gives 632802407.
    s = (40692 * s) % 2147483399;
    const s32 r = os::Randomizer::rand();
    ASSERT_EQ(r, static_cast<s32>(s)) << "step " << i;
    ASSERT_GE(r, 0);
    // A residue is at most the modulus less one, hence 2147483398 as the upper bound.
    ASSERT_LE(r, 2147483398);
  }
  // Equal seeds give equal sequences.
  os::Randomizer::reset(12345);
  const s32 a1 = os::Randomizer::rand(), a2 = os::Randomizer::rand();
  os::Randomizer::reset(12345);
  EXPECT_EQ(os::Randomizer::rand(), a1);
  EXPECT_EQ(os::Randomizer::rand(), a2);
  const f32 f = os::Randomizer::frand();
  EXPECT_GE(f, 0.f);
  EXPECT_LT(f, 1.f);
  // The seed is shared by the whole process, so the default sequence is restored for whoever draws
  // next.
  os::Randomizer::reset();
}

TEST(EngineByteswap, ReversesBytes) {
  struct Case32 {
    u32 in, out;
  };
  const Case32 c32[] = {{0x12345678u, 0x78563412u}, {0u, 0u}, {0xFF000000u, 0x000000FFu}, {0x00FF00FFu, 0xFF00FF00u}};
  for (const Case32& c : c32) EXPECT_EQ(os::Byteswap::byteswap(c.in), c.out);
  // The cast picks the 16-bit overload; a bare literal is an int and would not select it.
  EXPECT_EQ(os::Byteswap::byteswap(static_cast<u16>(0x1234)), 0x3412);
  EXPECT_EQ(os::Byteswap::byteswap(static_cast<u16>(0x00FF)), 0xFF00);
  // 1.0f is 0x3F800000; swapped it is the float with bits 0x0000803F.
  const f32 one = 1.0f;
  const f32 swapped = os::Byteswap::byteswap(one);
  u32 bits;
  // The bits are copied out because 0x0000803F is a denormal float, which is easier to judge as an
  // integer than as a value.
  std::memcpy(&bits, &swapped, 4);
  EXPECT_EQ(bits, 0x0000803Fu);
  EXPECT_EQ(os::Byteswap::byteswap(swapped), one);
}

// Timer tests share the process-wide clock: each leaves it running at speed 1.
class EngineTimer : public ::testing::Test {
 protected:
  // Stops nest, so one start may not be enough: the loop runs until the clock really moves. The
  // closing tick latches the time, giving the test body a fresh value near 0.
  void SetUp() override {
    timer = new CTimer();
    while (timer->isStopped()) timer->start();
    timer->setSpeed(1.0f);
    timer->setTime(0);
    timer->tick();
  }
  // The clock is restored through the timer, so the drop has to come last.
  void TearDown() override {
    while (timer->isStopped()) timer->start();
    timer->setSpeed(1.0f);
    timer->drop();
  }
  CTimer* timer = nullptr;
};

TEST_F(EngineTimer, VirtualTimeAdvancesOnlyWithTick) {
  const u32 t0 = timer->getTime();
  sleepMs(30);
  EXPECT_EQ(timer->getTime(), t0);  // no tick: latched value
  timer->tick();
  const u32 t1 = timer->getTime();
  // One millisecond less than the sleep is accepted, since both readings are whole milliseconds.
  // The upper bound is loose to allow for a busy machine.
  EXPECT_GE(t1 - t0, 29u);
  EXPECT_LT(t1 - t0, 1000u);
  const u32 r0 = timer->getRealTime();
  sleepMs(20);
  EXPECT_GE(timer->getRealTime() - r0, 19u);
}

// Runs four speeds in a row on one timer, so each case also starts from the speed the previous one
// left. A negative speed is stored as 0 and virtual time stands still.
TEST_F(EngineTimer, SpeedScalesAndNegativeFreezes) {
  struct Case {
    f32 speed;
    f32 expectedSpeed;
    double factor;  // virtual ms per real ms
  };
  const Case cases[] = {{2.0f, 2.0f, 2.0}, {0.5f, 0.5f, 0.5}, {-1.0f, 0.0f, 0.0}, {1.0f, 1.0f, 1.0}};
  for (const Case& c : cases) {
    // Latches the time just before the change, so that the advance measured below belongs to the
    // new speed alone.
    timer->tick();
    const u32 before = timer->getTime();
    timer->setSpeed(c.speed);
    EXPECT_EQ(timer->getSpeed(), c.expectedSpeed);
    EXPECT_EQ(timer->getTime(), before) << "no jump at the speed change";
    const u32 r0 = timer->getRealTime();
    sleepMs(100);
    timer->tick();
    const u32 real = timer->getRealTime() - r0;
    // The subtraction is unsigned and happens before the conversion, so a clock that ran backwards
    // would show up as a huge advance.
    const double advance = timer->getTime() - before;
    // The tolerance grows with the speed: at 2.0 and 100 real ms the advance must be 200 within 6,
    // and when frozen it must be 0 within 2.
    EXPECT_NEAR(advance, c.factor * real, 2.0 + c.factor * 2.0) << c.speed;
  }
}

TEST_F(EngineTimer, StopsNestAndRestartAtFrozenValue) {
  timer->setTime(5000);
  EXPECT_EQ(timer->getTime(), 5000u);
  timer->stop();
  timer->stop();
  EXPECT_TRUE(timer->isStopped());
  sleepMs(30);
  timer->tick();
  EXPECT_EQ(timer->getTime(), 5000u);
  // The first start undoes one of the two stops, so the timer still counts as stopped and a tick
  // changes nothing.
  timer->start();
  EXPECT_TRUE(timer->isStopped());
  timer->tick();
  EXPECT_EQ(timer->getTime(), 5000u);
  timer->start();
  EXPECT_FALSE(timer->isStopped());
  EXPECT_EQ(timer->getTime(), 5000u);  // continues from the frozen value
  sleepMs(20);
  timer->tick();
  // 5000 plus the 20 ms sleep, less 1 ms for rounding. The 30 ms slept while stopped must not be
  // counted.
  EXPECT_GE(timer->getTime(), 5019u);
  EXPECT_LT(timer->getTime(), 6000u);
  // setTime while stopped sets the frozen value.
  timer->stop();
  timer->setTime(42);
  EXPECT_EQ(timer->getTime(), 42u);
  timer->start();
  // No tick lies between the start and this read, so the value is exact.
  EXPECT_EQ(timer->getTime(), 42u);
}

// Both rates are per second and rounded up. At 11500 the window holds 4 frames and 40 primitives
// in 1500 ms: 4000 / 1500 gives 3 and 40000 / 1500 gives 27. The 7 primitives of the first frame
// belong to the window closed at 10000 and are not counted again.
TEST(EngineFPSCounter, EvaluatesWindowsOfAtLeast1500ms) {
  struct Frame {
    u32 now;
    u32 primitives;
    s32 fps;        // after the frame
    u32 average;
  };
  // The first frame evaluates at once (start time 0).
  const std::vector<Frame> frames = {
      {10000, 7, 1, 1},      // ceil(1000 / 10000)
      {10500, 10, 1, 1},     {11000, 10, 1, 1},
      {11499, 10, 1, 1},     // 1499 ms: only accumulates
      {11500, 10, 3, 27},    // 4 frames, 40 primitives in 1500 ms
      {13000, 3, 1, 2},      // 1 frame, 3 primitives in 1500 ms
  };
  video::CFPSCounter c;
  // Before the first frame the counter reports 60 rather than 0.
  EXPECT_EQ(c.getFPS(), 60);
  EXPECT_EQ(c.getPrimitiveTotal(), 0u);
  u32 total = 0;
  for (const Frame& f : frames) {
    c.registerFrame(f.now, f.primitives);
    total += f.primitives;
    EXPECT_EQ(c.getFPS(), f.fps) << f.now;
    EXPECT_EQ(c.getPrimitiveAverage(), f.average) << f.now;
    EXPECT_EQ(c.getPrimitive(), f.primitives);
    EXPECT_EQ(c.getPrimitiveTotal(), total);
  }
  // 90 frames spread over exactly 1500 ms give exactly 60.
  video::CFPSCounter d;
  d.registerFrame(100000, 1);
  // The first frame closes its own window at 100000. Frame 89 falls at 1483 ms, still short of
  // 1500, so the window closes with frame 90 and holds exactly 90 frames: 90 * 1000 / 1500 = 60.
  for (int i = 1; i <= 90; ++i) d.registerFrame(100000 + static_cast<u32>(i) * 1500 / 90, 1);
  EXPECT_EQ(d.getFPS(), 60);
}

struct RecordingReceiver : public IEventReceiver {
  bool OnEvent(const SEvent& e) override {
    if (e.EventType == EET_LOG_TEXT_EVENT) {
      // Stored as a std::string, so the recorded line does not depend on how long the event's text
      // lives.
      lines.push_back(e.LogEvent.Text);
      levels.push_back(e.LogEvent.Level);
    }
    return consume;
  }
  std::vector<std::string> lines;
  std::vector<ELogLevel> levels;
  // The answer OnEvent gives to the sender; false plays a receiver that leaves the event unused.
  bool consume = true;
};

// A line passes when its level is at least the logger's, and a logger set to ELL_NONE drops even
// errors. The five overloads go through the same filter, so a case delivers five lines or none.
TEST(EngineLogger, LevelFilterAndLineForms) {
  struct Case {
    ELogLevel loggerLevel;
    ELogLevel lineLevel;
    bool delivered;
  };
  const Case cases[] = {
      {ELL_ERROR, ELL_WARNING, false}, {ELL_ERROR, ELL_ERROR, true},       {ELL_INFORMATION, ELL_INFORMATION, true},
      {ELL_WARNING, ELL_INFORMATION, false}, {ELL_WARNING, ELL_ERROR, true}, {ELL_NONE, ELL_ERROR, false},
  };
  for (const Case& c : cases) {
    RecordingReceiver r;
    CLogger* logger = new CLogger(&r);
    EXPECT_EQ(logger->getLogLevel(), ELL_INFORMATION);
    logger->setLogLevel(c.loggerLevel);
    logger->log("line", c.lineLevel);
    logger->log(L"wide", c.lineLevel);
    logger->log("a", "b", c.lineLevel);
    logger->log("a", L"b", c.lineLevel);
    logger->log(L"a", L"b", c.lineLevel);
    EXPECT_EQ(r.lines.size(), c.delivered ? 5u : 0u) << c.loggerLevel << "/" << c.lineLevel;
    if (c.delivered) {
      // Wide text arrives as narrow text, and a hint is joined to its line with a colon and a
      // space.
      EXPECT_EQ(r.lines, (std::vector<std::string>{"line", "wide", "a: b", "a: b", "a: b"}));
      EXPECT_EQ(r.levels[0], c.lineLevel);
    }
    logger->drop();
  }
}

TEST(EngineLogger, HintsPathsAndPrinter) {
  RecordingReceiver r;
  r.consume = false;  // an unused line is dropped without harm
  CLogger* logger = new CLogger(&r);
#if defined(_GLIBCXX_DEBUG)
  // The debug name is expected in builds with the libstdc++ debug mode; otherwise it is null.
  EXPECT_STREQ(logger->getDebugName(), "CLogger");
#else
  EXPECT_EQ(logger->getDebugName(), nullptr);
#endif
  logger->log("Loaded mesh", "a.obj", ELL_INFORMATION);
  EXPECT_EQ(r.lines.back(), "Loaded mesh: a.obj");
  // The accented letter is given by its number, 0xE9, so the test does not hang on the source
  // file's encoding. It must come out as the two UTF-8 bytes C3 A9.
  const wchar_t name[] = {L'c', 0xE9, L'.', L'p', L'n', L'g', 0};
  logger->log("Could not open", name, ELL_ERROR);
  EXPECT_EQ(r.lines.back(), "Could not open: c\xC3\xA9.png");

  // With no logger set, a printed line vanishes without a crash.
  os::Printer::Logger = nullptr;
  const size_t before = r.lines.size();
  os::Printer::log("nobody hears this", ELL_ERROR);
  EXPECT_EQ(r.lines.size(), before);
  os::Printer::Logger = logger;
  os::Printer::log("via printer", ELL_WARNING);
  os::Printer::log("file", core::stringw(L"dir/x.obj"), ELL_WARNING);
  os::Printer::log(L"wide printer", ELL_WARNING);
  os::Printer::log("plain", "hint", ELL_WARNING);
  EXPECT_EQ(r.lines.size(), before + 4);
  // Index before + 1 is the second of the four printed lines, the one with a wide string as its
  // hint.
  EXPECT_EQ(r.lines[before + 1], "file: dir/x.obj");
  logger->setReceiver(nullptr);
  os::Printer::log("no receiver", ELL_ERROR);
  EXPECT_EQ(r.lines.size(), before + 4);
  // The static pointer is cleared before the drop, or later prints in the process would go to a
  // destroyed logger.
  os::Printer::Logger = nullptr;
  logger->drop();
}

TEST(EngineVideoModes, SortedUniqueModes) {
  video::CVideoModeList* l = new video::CVideoModeList();
  EXPECT_EQ(l->getDesktopDepth(), 0);
  EXPECT_EQ(l->getDesktopResolution(), core::dimension2du(0, 0));
  EXPECT_EQ(l->getVideoModeResolution(core::dimension2du(1, 1), core::dimension2du(9, 9)), core::dimension2du(0, 0));
  l->addMode(core::dimension2du(800, 600), 32);
  l->addMode(core::dimension2du(640, 480), 32);
  l->addMode(core::dimension2du(800, 600), 32);
  l->addMode(core::dimension2du(640, 480), 16);
  // Four additions leave three modes, because 800 x 600 at 32 bits was added twice. The order is
  // by size, then by depth.
  ASSERT_EQ(l->getVideoModeCount(), 3);
  const struct {
    u32 w, h;
    s32 d;
  } want[] = {{640, 480, 16}, {640, 480, 32}, {800, 600, 32}};
  for (s32 i = 0; i < 3; ++i) {
    EXPECT_EQ(l->getVideoModeResolution(i), core::dimension2du(want[i].w, want[i].h));
    EXPECT_EQ(l->getVideoModeDepth(i), want[i].d);
  }
  // An index outside the list, negative ones included, answers 0 x 0 or depth 0 instead of
  // failing.
  EXPECT_EQ(l->getVideoModeResolution(3), core::dimension2du(0, 0));
  EXPECT_EQ(l->getVideoModeResolution(-1), core::dimension2du(0, 0));
  EXPECT_EQ(l->getVideoModeDepth(7), 0);
  l->setDesktop(24, core::dimension2du(1920, 1080));
  EXPECT_EQ(l->getDesktopDepth(), 24);
  EXPECT_EQ(l->getDesktopResolution(), core::dimension2du(1920, 1080));
  l->drop();
}

// In the first row no mode fits. By area 1280 x 1024 lies 310720 pixels from 1000 x 1000 and 800 x
// 600 lies 520000 away, so the larger mode wins although its width is further off.
TEST(EngineVideoModes, ResolutionChoice) {
  struct Case {
    std::vector<core::dimension2du> modes;
    core::dimension2du minSize, maxSize, expected;
  };
  const Case cases[] = {
      {{{800, 600}, {1280, 1024}}, {1000, 1000}, {1000, 1000}, {1280, 1024}},
      {{{800, 600}, {1024, 768}, {1280, 1024}}, {640, 480}, {1100, 800}, {1024, 768}},  // last fitting
      {{{800, 600}, {1024, 768}}, {100, 100}, {200, 200}, {800, 600}},               // closest to the max
      {{{1024, 768}}, {1, 1}, {2, 2}, {1024, 768}},                                   // single mode
      {{{640, 480}, {640, 480}}, {1, 1}, {1, 1}, {640, 480}},
  };
  for (const Case& c : cases) {
    // This list lives on the stack, so unlike the one in the test above it must not be dropped.
    video::CVideoModeList l;
    for (const core::dimension2du& m : c.modes) l.addMode(m, 32);
    EXPECT_EQ(l.getVideoModeResolution(c.minSize, c.maxSize), c.expected) << c.minSize.Width;
  }
}

TEST(EngineOSOperator, ProcParsersAndMemory) {
  struct Case {
    const char* text;
    bool ok;
    u32 mhz;
  };
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2399.998\ncache size\t: 1 KB\n", true, 2400},
      {"processor : 0\ncpu MHz : 800\n", true, 800},
      {"processor : 0\nBogoMIPS : 50.00\n", false, 0},
      {"cpu MHz : \n", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // A marker value: when parsing fails the output has to be left untouched. On success the clock
    // rate is rounded, 2399.998 to 2400.
    u32 mhz = 12345;
    EXPECT_EQ(COSOperator::parseCpuInfoMHz(c.text, &mhz), c.ok) << c.text;
    EXPECT_EQ(mhz, c.ok ? c.mhz : 12345u);
  }
  u64 kb = 0;
  // MemFree is smaller and comes first, so a result of 70 shows that the MemAvailable line was
  // used.
  EXPECT_TRUE(COSOperator::parseMemAvailableKB("MemTotal: 100 kB\nMemFree: 5 kB\nMemAvailable:   70 kB\n", &kb));
  EXPECT_EQ(kb, 70u);
  EXPECT_FALSE(COSOperator::parseMemAvailableKB("MemTotal: 100 kB\n", &kb));

  COSOperator* op = new COSOperator("Linux 6.1");
  EXPECT_STREQ(op->getOperatingSystemVersion().c_str(), "Linux 6.1");
  op->copyToClipboard("text");
  // Even straight after a copy the clipboard read is expected to give null here.
  EXPECT_EQ(op->getTextFromClipboard(), nullptr);
  u32 total = 0, avail = 0;
  EXPECT_TRUE(op->getSystemMemory(&total, &avail));
  EXPECT_GT(total, 0u);
  EXPECT_LE(avail, total);
  EXPECT_TRUE(op->getSystemMemory(nullptr, nullptr));
  u32 mhz = 0;
  // A machine may not reveal its clock rate, so the value is checked just when the call succeeds.
  if (op->getProcessorSpeedMHz(&mhz)) {
    EXPECT_GT(mhz, 0u);
  }
  EXPECT_TRUE(op->getProcessorSpeedMHz(nullptr) == op->getProcessorSpeedMHz(&mhz));
  op->drop();
}

}  // namespace
