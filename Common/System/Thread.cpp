#include "Common/System/Thread.h"

#include "Common/System/Event.h"

#include "Common/System/Logging.h"

#include <cerrno>
#include <exception>
#include <unistd.h>

namespace trelvo {
namespace common {

Thread::StartGate::StartGate() { sem_init(&m_sem, 0, 1); }

Thread::StartGate::~StartGate() { sem_destroy(&m_sem); }

void Thread::StartGate::take()
{
    while (sem_wait(&m_sem) != 0) {
        if (errno != EINTR) {
            break;
        }
    }
}

void Thread::StartGate::release() { sem_post(&m_sem); }

Thread::Thread()
    : m_running(false), m_stateMutex(true), m_threadId(0), m_thread(), m_started(false), m_joinable(false)
{
}

Thread::~Thread()
{
    // Owners normally join before deleting; this only catches the rest.
    m_startGate.take();
    m_stateMutex.lock();
    m_running = false;
    m_threadId = 0;
    m_stateMutex.unlock();
    if (m_joinable) {
        reapHandle();
    }
    m_started = false;
    m_startGate.release();
}

bool Thread::start()
{
    m_startGate.take();
    m_stateMutex.lock();
    if (m_running || m_started) {
        m_stateMutex.unlock();
        m_startGate.release();
        return true;
    }
    m_started = true;
    m_stateMutex.unlock();

    // A previous run() returned by itself; its thread has ended or is ending.
    if (m_joinable) {
        reapHandle();
    }

    m_joinable = true;
    int rc = pthread_create(&m_thread, nullptr, &Thread::entry, this);
    if (rc != 0) {
        m_joinable = false;
        m_stateMutex.lock();
        m_started = false;
        m_stateMutex.unlock();
        m_startGate.release();
        return false;
    }
    // The new thread releases the start gate once it runs.
    return true;
}

void* Thread::entry(void* arg)
{
    Thread* self = static_cast<Thread*>(arg);
    self->m_threadId = static_cast<std::uint32_t>(gettid());
    self->m_running = true;
    self->m_startGate.release();

    // An exception would end the whole process here: the thread ends instead.
    try {
        self->run();
    } catch (const std::exception& e) {
        logError("A thread of the library ended on an error: %s", e.what());
    } catch (...) {
        logError("A thread of the library ended on an unknown error");
    }

    self->m_stateMutex.lock();
    self->m_running = false;
    self->m_started = false;
    self->m_stateMutex.unlock();
    return nullptr;
}

bool Thread::join() { return stopAndJoin(nullptr); }

bool Thread::joinWaking(Event& wake) { return stopAndJoin(&wake); }

bool Thread::stopAndJoin(Event* wake)
{
    m_startGate.take();
    m_stateMutex.lock();
    if (m_started) {
        // Running, or already asked to stop: wait for it.
        m_running = false;
        m_threadId = 0;
        if (wake) {
            wake->signal();
        }
        if (pthread_equal(m_thread, pthread_self())) {
            // Asked from run() itself: the thread ends when run() returns.
            m_stateMutex.unlock();
            m_startGate.release();
            return false;
        }
        m_stateMutex.unlock();
        int rc = reapHandle();
        m_stateMutex.lock();
        m_started = false;
        m_stateMutex.unlock();
        m_startGate.release();
        return rc == 0;
    }
    // Not running; a thread whose run() returned by itself is reaped here.
    bool ended = m_joinable;
    m_stateMutex.unlock();
    if (ended) {
        reapHandle();
    }
    m_startGate.release();
    return true;
}

int Thread::reapHandle()
{
    m_joinable = false;
    if (pthread_equal(m_thread, pthread_self())) {
        return pthread_detach(m_thread);
    }
    return pthread_join(m_thread, nullptr);
}

}  // namespace common
}  // namespace trelvo
