/*
 * Wraps a pthread mutex whose kind, recursive or default, is fixed at construction.
 */
#include "Common/System/Mutex.h"

#include "Common/System/Logging.h"

namespace trelvo {
namespace common {

Mutex::Mutex(bool recursive)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    if (recursive) {
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    }
    int rc = pthread_mutex_init(&m_mutex, &attr);
    if (rc != 0) {
        logError("Error initializing mutex: %i", rc);
    }
    // The attributes matter only during pthread_mutex_init; destroying them leaves the mutex as it
    // is.
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::lock() { pthread_mutex_lock(&m_mutex); }

void Mutex::unlock() { pthread_mutex_unlock(&m_mutex); }

// A held mutex gives a non-zero code instead of a wait, which reads as false.
bool Mutex::tryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

}  // namespace common
}  // namespace trelvo
