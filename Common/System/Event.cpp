/*
 * Builds an auto-reset event from a flag, a pthread mutex and a condition. The flag holds the
 * state, so a signal() that comes before wait() is not lost.
 */
#include "Common/System/Event.h"

#include "Common/System/Logging.h"

namespace trelvo {
namespace common {

Event::Event() : m_signalled(false)
{
    int rc = pthread_mutex_init(&m_mutex, nullptr);
    if (rc != 0) {
        logError("Error initializing mutex: %d", rc);
    }
    rc = pthread_cond_init(&m_condition, nullptr);
    if (rc != 0) {
        logError("Error initializing event condition: %d", rc);
    }
}

Event::~Event()
{
    pthread_mutex_destroy(&m_mutex);
    pthread_cond_destroy(&m_condition);
}

void Event::signal()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = true;
    pthread_mutex_unlock(&m_mutex);
    // The flag was set under the mutex, so signalling after the unlock cannot be missed by a
    // thread about to sleep.
    int rc = pthread_cond_signal(&m_condition);
    if (rc != 0) {
        logError("pthread_cond_signal returned %i", rc);
    }
}

bool Event::wait()
{
    pthread_mutex_lock(&m_mutex);
    // pthread_cond_wait gives the mutex up while it sleeps and holds it again on return, so the
    // flag is tested and cleared under the lock.
    bool ok = detail::consumeSignal(m_signalled, kMaxFailedWaits,
                                    [this] { return pthread_cond_wait(&m_condition, &m_mutex); });
    pthread_mutex_unlock(&m_mutex);
    if (!ok) {
        logError("Failed to wait for condition");
    }
    return ok;
}

void Event::reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

}  // namespace common
}  // namespace trelvo
