#ifndef TRELVO_COMMON_MUTEX_H
#define TRELVO_COMMON_MUTEX_H

#include <pthread.h>

namespace trelvo {
namespace common {

// A POSIX mutex, recursive or plain. The owner of a recursive mutex may lock
// it again and must unlock it as often. Satisfies BasicLockable, so
// std::lock_guard<Mutex> works.
class Mutex
{
public:
    explicit Mutex(bool recursive = false);
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();
    // True when the mutex was free (or, if recursive, already held by the
    // caller) and is now held; never blocks.
    bool tryLock();

private:
    pthread_mutex_t m_mutex;
};

}  // namespace common
}  // namespace trelvo

#endif
