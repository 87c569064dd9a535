/*
 * Runs two kinds of stopwatch and two clock readings on the POSIX clocks. Both stopwatches count
 * nanoseconds of the monotonic clock, so setting the wall clock does not disturb them. The
 * millisecond one scales the distance from its start count, while the pausable one keeps a sum in
 * seconds and adds the current interval to it. Pausable timers share one counter frequency, which
 * a constructor stores before now() can divide by it.
 */
#include "Common/System/Timer.h"

#include "Common/System/Logging.h"

#include <atomic>
#include <ctime>
#include <new>

namespace trelvo {
namespace common {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr double kNotStarted = -9999999999.0;

// Counts per second of the performance counter.
std::atomic<std::int64_t> g_monotonicFrequency{0};

// The performance counter: CLOCK_MONOTONIC in nanoseconds.
bool queryCounter(std::int64_t& count)
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    // The cast makes the product 64 bits wide whatever the size of tv_sec; 2 s and 5 ns give
    // 2000000005.
    count = static_cast<std::int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
    return true;
}

bool queryFrequency(std::int64_t& frequency)
{
    timespec ts;
    // The resolution itself is not used: the call only shows that the clock exists, and the counts
    // are nanoseconds in any case.
    if (clock_getres(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    frequency = kNanosecondsPerSecond;
    return true;
}

}  // namespace

TimerWindowsPrecise::TimerWindowsPrecise() : m_startCount(0), m_lastCount(0), m_millisecondsPerCount(0.0f), m_running(false)
{
    std::int64_t frequency = kNanosecondsPerSecond;
    queryFrequency(frequency);
    // 1000 / 1000000000 is 0.000001 ms per count, so 2500000 counts read as 2.5 ms.
    m_millisecondsPerCount = static_cast<float>(1000.0 / static_cast<double>(frequency));
}

void TimerWindowsPrecise::start()
{
    m_running = true;
    queryCounter(m_startCount);
}

void TimerWindowsPrecise::stop() { m_running = false; }

bool TimerWindowsPrecise::isRunning() const { return m_running; }

float TimerWindowsPrecise::getElapsedMilliseconds()
{
    queryCounter(m_lastCount);
    // Subtracting as integers first keeps the digits that a large counter value would lose in
    // floating point.
    return static_cast<float>(static_cast<double>(m_lastCount - m_startCount) * m_millisecondsPerCount);
}

MonotonicTimerWindows::MonotonicTimerWindows() : m_accumulated(0.0), m_running(false), m_startTime(kNotStarted)
{
    // Zero means that no timer has set the frequency yet; later timers reuse the stored value.
    if (g_monotonicFrequency.load() == 0) {
        std::int64_t frequency = 0;
        if (!queryFrequency(frequency) || frequency <= 0) {
            logError("Error initializing monotonic timer");
            // A nonzero value keeps the division in now() defined.
            frequency = 1;
        }
        g_monotonicFrequency.store(frequency);
    }
}

double MonotonicTimerWindows::now() const
{
    std::int64_t count = 0;
    if (!queryCounter(count)) {
        count = 0;
    }
    return static_cast<double>(count) / static_cast<double>(g_monotonicFrequency.load());
}

float MonotonicTimerWindows::getTime()
{
    if (m_running) {
        // Narrowing to float comes last, because a long uptime in seconds would use up its roughly
        // seven digits.
        return static_cast<float>(now() - m_startTime + m_accumulated);
    }
    return static_cast<float>(m_accumulated);
}

void MonotonicTimerWindows::setTime(float seconds)
{
    // The interval in progress is dropped, not added; counting resumes with the next start().
    m_running = false;
    m_startTime = kNotStarted;
    m_accumulated = seconds;
}

void MonotonicTimerWindows::reset() { setTime(0.0f); }

void MonotonicTimerWindows::start()
{
    if (m_running) {
        return;
    }
    m_startTime = now();
    m_running = true;
}

void MonotonicTimerWindows::stop()
{
    if (!m_running) {
        return;
    }
    // With 2 s accumulated, a start at 10 s and a stop at 13 s give 5 s.
    m_accumulated = now() - m_startTime + m_accumulated;
    m_running = false;
}

// Null when memory runs out, since nothrow new does not throw.
ITimer* createTimer() { return new (std::nothrow) TimerWindowsPrecise(); }

IMonotonicTimer* createMonotonicTimer() { return new (std::nothrow) MonotonicTimerWindows(); }

double getSystemTimeSeconds()
{
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return 0.0;
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double getTimeSecondsPrecise()
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0.0;
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace common
}  // namespace trelvo
