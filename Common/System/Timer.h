#ifndef TRELVO_COMMON_TIMER_H
#define TRELVO_COMMON_TIMER_H

#include <cstdint>

namespace trelvo {
namespace common {

// A stopwatch reporting milliseconds since its last start().
class ITimer
{
public:
    virtual ~ITimer() {}
    // Sets running and restarts the measurement.
    virtual void start() = 0;
    // Clears running; the measurement goes on.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Milliseconds from the last start() to now, whether running or not.
    virtual float getElapsedMilliseconds() = 0;
};

// A pausable stopwatch reporting seconds, accumulated over start/stop pairs.
// A new timer is stopped at 0 s.
class IMonotonicTimer
{
public:
    virtual ~IMonotonicTimer() {}
    // Accumulated seconds plus the running interval.
    virtual float getTime() = 0;
    // setTime(0).
    virtual void reset() = 0;
    // Stops the timer and sets the accumulated time.
    virtual void setTime(float seconds) = 0;
    // Resumes counting; no effect while running.
    virtual void start() = 0;
    // Pauses, adding the running interval; no effect while stopped.
    virtual void stop() = 0;
};

// The desktop ITimer over the performance counter (CLOCK_MONOTONIC in nanoseconds).
class TimerWindowsPrecise : public ITimer
{
public:
    TimerWindowsPrecise();
    void start() override;
    void stop() override;
    bool isRunning() const override;
    float getElapsedMilliseconds() override;

private:
    std::int64_t m_startCount;
    std::int64_t m_lastCount;
    float m_millisecondsPerCount;
    bool m_running;
};

// The desktop IMonotonicTimer over the performance counter.
class MonotonicTimerWindows : public IMonotonicTimer
{
public:
    MonotonicTimerWindows();
    float getTime() override;
    void reset() override;
    void setTime(float seconds) override;
    void start() override;
    void stop() override;

private:
    double now() const;

    double m_accumulated;
    bool m_running;
    double m_startTime;
};

// New timers, owned by the caller and deleted through the interface.
ITimer* createTimer();
IMonotonicTimer* createMonotonicTimer();

// Wall-clock time: seconds since 1970-01-01 UTC, sub-millisecond resolution.
double getSystemTimeSeconds();
// The performance counter in seconds (monotonic, nanosecond resolution).
double getTimeSecondsPrecise();

}  // namespace common
}  // namespace trelvo

#endif
