#ifndef TRELVO_COMMON_THREAD_H
#define TRELVO_COMMON_THREAD_H

#include "Common/System/Mutex.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

namespace trelvo {
namespace common {

class Event;

// Base of every worker thread. Derived classes supply run(); its loop polls
// isRunning() (under the state mutex) and returns once it is false. join()
// doubles as the stop request.
//
// A derived class whose run() sleeps in an Event::wait overrides join(): under
// the state mutex it clears its work item, then it returns joinWaking(event).
// That clears m_running and signals the event under the state mutex once the
// thread really runs, so the woken run() cannot miss the stop request.
// Such a class must also call join() from its own destructor: the base
// destructor stops and joins a running thread as a last resort, but it cannot
// wake a run() that sleeps on a member of the derived class.
class Thread
{
public:
    Thread();
    // Stops and joins the thread if it still runs, and joins a thread whose
    // run() has returned by itself.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a new thread that calls run(). True on success or when the
    // thread is already started; no second thread is made then.
    bool start();

    // Clears the running flag and waits for the started thread to end. True
    // on success or when the thread was not started; false when the platform
    // join failed or when called from the thread itself (which cannot wait
    // for its own end; it is only asked to stop).
    virtual bool join();

    bool isRunning() const { return m_running.load(); }

protected:
    // join() for a run() that sleeps on `wake`: stops the thread, signals
    // `wake` after clearing m_running, and waits for the thread to end.
    bool joinWaking(Event& wake);

    // The thread body, called once on the new thread for every successful start().
    virtual void run() = 0;

    // True from the start of the new thread until run() has returned or
    // join() has cleared it. This is also the stop request.
    std::atomic<bool> m_running;
    // Guards m_running, m_started and m_threadId. Derived classes lock it to
    // change their own hand-over fields together with m_running.
    Mutex m_stateMutex;
    // The operating system's id of the thread while it runs; 0 otherwise.
    std::atomic<std::uint32_t> m_threadId;

private:
    // A binary semaphore: taken by start() and released by the new thread once
    // it runs, so it must not check its owner.
    class StartGate
    {
    public:
        StartGate();
        ~StartGate();
        void take();
        void release();

    private:
        sem_t m_sem;
    };

    static void* entry(void* self);
    bool stopAndJoin(Event* wake);
    // Waits for the platform thread of the last successful start() (or
    // detaches it when called on that thread). Returns the platform result.
    int reapHandle();

    pthread_t m_thread;
    bool m_started;
    // True while m_thread names a thread that has not been joined or detached.
    bool m_joinable;
    StartGate m_startGate;
};

}  // namespace common
}  // namespace trelvo

#endif
