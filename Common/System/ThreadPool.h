#ifndef TRELVO_COMMON_THREADPOOL_H
#define TRELVO_COMMON_THREADPOOL_H

// A fixed set of worker threads that run the iterations of a loop in
// parallel. parallelFor hands the indices 0 .. count - 1 out one at a time to
// the workers and the calling thread and returns once all have run. One loop
// runs at a time; a second caller waits for the first.

#include "Common/System/Thread.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace trelvo {
namespace common {

class ThreadPool {
public:
    // threads: total threads of a loop, the caller included (at least 1).
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void parallelFor(size_t count, const std::function<void(size_t)>& body);
    unsigned threadCount() const { return static_cast<unsigned>(workers.size()) + 1; }

    // The hardware's thread count, at least 1.
    static unsigned hardwareThreads();

private:
    class Worker;
    struct Loop;

    void work(Loop& loop);
    void workerLoop(Worker& self);

    std::vector<std::unique_ptr<Worker>> workers;
    std::mutex callerMutex;  // one loop at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    Loop* current;
    unsigned long generation;
    unsigned busy;
    bool stopping;
};

}  // namespace common
}  // namespace trelvo

#endif
