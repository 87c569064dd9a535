#include "Common/System/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using trelvo::common::createMonotonicTimer;
using trelvo::common::createTimer;
using trelvo::common::getSystemTimeSeconds;
using trelvo::common::getTimeSecondsPrecise;
using trelvo::common::IMonotonicTimer;
using trelvo::common::ITimer;

namespace {

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Room for float rounding of a reading of about `value`.
double floatSlack(double value) { return 1e-6 * std::max(1.0, std::fabs(value)) + 1e-6; }

// Readings are checked against intervals bracketed by the precise clock: the
// inner bound is measured between the calls, the outer one around them.

TEST(TimerTest, ElapsedMillisecondsFollowStartAndKeepGrowingAfterStop)
{
    std::unique_ptr<ITimer> timer(createTimer());
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isRunning());

    double b0 = getTimeSecondsPrecise();
    timer->start();
    double b1 = getTimeSecondsPrecise();
    EXPECT_TRUE(timer->isRunning());

    double r0 = getTimeSecondsPrecise();
    float atOnce = timer->getElapsedMilliseconds();
    EXPECT_GE(atOnce, 0.0f);
    EXPECT_LE(atOnce, (getTimeSecondsPrecise() - b0) * 1000.0 + 1e-3);
    (void)r0;

    pause(30);
    double r1 = getTimeSecondsPrecise();
    float running = timer->getElapsedMilliseconds();
    double r2 = getTimeSecondsPrecise();
    EXPECT_GE(running, (r1 - b1) * 1000.0 - 1e-3);
    EXPECT_LE(running, (r2 - b0) * 1000.0 + 1e-3);

    timer->stop();
    EXPECT_FALSE(timer->isRunning());
    pause(20);
    double r3 = getTimeSecondsPrecise();
    float stopped = timer->getElapsedMilliseconds();
    double r4 = getTimeSecondsPrecise();
    EXPECT_GT(stopped, running);
    EXPECT_GE(stopped, (r3 - b1) * 1000.0 - 1e-3);
    EXPECT_LE(stopped, (r4 - b0) * 1000.0 + 1e-3);

    // A second start restarts the measurement.
    double b2 = getTimeSecondsPrecise();
    timer->start();
    float restarted = timer->getElapsedMilliseconds();
    double r5 = getTimeSecondsPrecise();
    EXPECT_LT(restarted, stopped);
    EXPECT_LE(restarted, (r5 - b2) * 1000.0 + 1e-3);
}

TEST(TimerTest, ElapsedBeforeAnyStartCountsFromCounterZero)
{
    std::unique_ptr<ITimer> timer(createTimer());
    double before = getTimeSecondsPrecise() * 1000.0;
    float ms = timer->getElapsedMilliseconds();
    double after = getTimeSecondsPrecise() * 1000.0;
    EXPECT_GE(ms, before - floatSlack(before) * 1000.0);
    EXPECT_LE(ms, after + floatSlack(after) * 1000.0);
}

// A scripted use of the monotonic timer, checked against a model of it whose
// intervals are bracketed by the precise clock.
enum class Op { Start, Stop, Pause, SetTime, Reset };
struct Step {
    Op op;
    double arg;  // milliseconds for Pause, seconds for SetTime
};
struct MonotonicCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(MonotonicTimerTest, ReadingMatchesScriptedUse)
{
    const MonotonicCase cases[] = {
        {"new timer reads 0", {}},
        {"new timer stays at 0 until started", {{Op::Pause, 20}}},
        {"running", {{Op::Start, 0}, {Op::Pause, 30}}},
        {"second start counts from the first", {{Op::Start, 0}, {Op::Pause, 20}, {Op::Start, 0}, {Op::Pause, 20}}},
        {"second stop adds once",
         {{Op::Start, 0}, {Op::Pause, 20}, {Op::Stop, 0}, {Op::Pause, 20}, {Op::Stop, 0}, {Op::Pause, 10}}},
        {"accumulates over start and stop pairs",
         {{Op::Start, 0}, {Op::Pause, 20}, {Op::Stop, 0}, {Op::Pause, 30}, {Op::Start, 0}, {Op::Pause, 10}}},
        {"setTime then start", {{Op::SetTime, 5.0}, {Op::Start, 0}, {Op::Pause, 20}}},
        {"setTime stops a running timer", {{Op::Start, 0}, {Op::Pause, 10}, {Op::SetTime, 1.5}, {Op::Pause, 20}}},
        {"reset gives 0 and stops", {{Op::Start, 0}, {Op::Pause, 10}, {Op::Reset, 0}, {Op::Pause, 20}}},
        {"start after reset counts from 0",
         {{Op::Start, 0}, {Op::Pause, 20}, {Op::Reset, 0}, {Op::Start, 0}, {Op::Pause, 10}}},
    };
    for (const MonotonicCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IMonotonicTimer> timer(createMonotonicTimer());
        ASSERT_TRUE(timer);
        bool running = false;
        double accLo = 0.0, accHi = 0.0;          // bounds of the accumulated seconds
        double startBefore = 0.0, startAfter = 0.0;  // clock around the effective start
        for (const Step& s : c.steps) {
            double before = getTimeSecondsPrecise();
            switch (s.op) {
            case Op::Start: timer->start(); break;
            case Op::Stop: timer->stop(); break;
            case Op::Pause: pause(static_cast<int>(s.arg)); break;
            case Op::SetTime: timer->setTime(static_cast<float>(s.arg)); break;
            case Op::Reset: timer->reset(); break;
            }
            double after = getTimeSecondsPrecise();
            switch (s.op) {
            case Op::Start:
                if (!running) {
                    running = true;
                    startBefore = before;
                    startAfter = after;
                }
                break;
            case Op::Stop:
                if (running) {
                    running = false;
                    accLo += before - startAfter;
                    accHi += after - startBefore;
                }
                break;
            case Op::SetTime:
            case Op::Reset:
                running = false;
                accLo = accHi = static_cast<double>(static_cast<float>(s.op == Op::Reset ? 0.0 : s.arg));
                break;
            case Op::Pause: break;
            }
        }
        double before = getTimeSecondsPrecise();
        float reading = timer->getTime();
        double after = getTimeSecondsPrecise();
        double lo = accLo, hi = accHi;
        if (running) {
            lo += before - startAfter;
            hi += after - startBefore;
        }
        if (lo == hi) {
            EXPECT_EQ(reading, static_cast<float>(lo));
        } else {
            EXPECT_GE(reading, lo - floatSlack(lo));
            EXPECT_LE(reading, hi + floatSlack(hi));
        }
    }
}

TEST(MonotonicTimerTest, TimersAreIndependent)
{
    std::unique_ptr<IMonotonicTimer> a(createMonotonicTimer());
    std::unique_ptr<IMonotonicTimer> b(createMonotonicTimer());
    a->setTime(2.0f);
    b->start();
    pause(10);
    EXPECT_EQ(a->getTime(), 2.0f);
    EXPECT_GT(b->getTime(), 0.0f);
    EXPECT_LT(b->getTime(), 2.0f);
}

TEST(ClockTest, SystemTimeIsUnixSecondsWithSubMillisecondResolution)
{
    // time() reads the kernel's coarse clock, which may lag the precise one
    // by a tick: a reading just past a second's start may still see the
    // second before it.
    const double tick = 0.05;
    std::time_t t0 = std::time(nullptr);
    double s = getSystemTimeSeconds();
    std::time_t t1 = std::time(nullptr);
    EXPECT_GE(s, static_cast<double>(t0));
    EXPECT_LT(s, static_cast<double>(t1) + 1.0 + tick);

    bool subMillisecond = false;
    for (int i = 0; i < 50 && !subMillisecond; ++i) {
        double v = getSystemTimeSeconds() * 1000.0;
        subMillisecond = v != std::floor(v);
    }
    EXPECT_TRUE(subMillisecond);
}

TEST(ClockTest, PreciseTimeIsTheMonotonicClockInSeconds)
{
    using std::chrono::duration;
    using std::chrono::steady_clock;
    double c0 = duration<double>(steady_clock::now().time_since_epoch()).count();
    double p = getTimeSecondsPrecise();
    double c1 = duration<double>(steady_clock::now().time_since_epoch()).count();
    EXPECT_GE(p, c0 - 1e-6);
    EXPECT_LE(p, c1 + 1e-6);

    double last = p;
    bool advanced = false;
    for (int i = 0; i < 1000; ++i) {
        double now = getTimeSecondsPrecise();
        ASSERT_GE(now, last);
        advanced = advanced || now > last;
        last = now;
    }
    EXPECT_TRUE(advanced);
}

}  // namespace
