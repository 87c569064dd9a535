#ifndef TRELVO_COMMON_EVENT_H
#define TRELVO_COMMON_EVENT_H

#include <pthread.h>

namespace trelvo {
namespace common {

// An auto-reset signal: a flag, a condition variable and a private mutex.
// Signals are not counted: any number of signal() calls before a wait() are
// consumed by that one wait(). One signal() wakes at most one waiter.
class Event
{
public:
    Event();
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Sets the flag and wakes one waiting thread.
    void signal();
    // Blocks until the flag is set, then clears it; there is no time-out.
    // Returns false (and logs an error) when the condition wait failed
    // kMaxFailedWaits times; the flag is then left as it was.
    bool wait();
    // Clears the flag.
    void reset();

    static constexpr int kMaxFailedWaits = 10;

private:
    bool m_signalled;
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
};

namespace detail {

// The loop of Event::wait, run with the event's mutex held. waitOnce() waits
// on the condition once and returns the platform's result (0 on a wake-up,
// spurious or not). Failed waits are counted; wake-ups that find the flag
// still clear are not. Returns true when the flag was set (and clears it),
// false after maxFailed failed waits.
template <class WaitOnce>
bool consumeSignal(bool& signalled, int maxFailed, WaitOnce&& waitOnce)
{
    int failed = 0;
    while (!signalled) {
        if (waitOnce() != 0 && ++failed >= maxFailed) {
            return false;
        }
    }
    signalled = false;
    return true;
}

}  // namespace detail

}  // namespace common
}  // namespace trelvo

#endif
