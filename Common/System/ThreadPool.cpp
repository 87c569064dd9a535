/*
 * Spreads a loop's indices over a fixed set of workers and the calling thread. parallelFor
 * publishes a Loop from its own stack, raises `generation` and wakes the workers; all of them draw
 * indices from one atomic counter until it runs out. `mutex` guards current, generation, busy and
 * stopping.
 */
#include "Common/System/ThreadPool.h"

#include <atomic>
#include <thread>

namespace trelvo {
namespace common {

struct ThreadPool::Loop {
    size_t count;
    const std::function<void(size_t)>* body;
    std::atomic<size_t> next{0};
};

class ThreadPool::Worker : public Thread {
public:
    explicit Worker(ThreadPool& pool) : pool(pool) {}
    // Joins here because the base destructor runs only after this class's part, with its run(), is
    // gone.
    ~Worker() override { join(); }

protected:
    void run() override { pool.workerLoop(*this); }

private:
    ThreadPool& pool;
};

ThreadPool::ThreadPool(unsigned threads) : current(nullptr), generation(0), busy(0), stopping(false)
{
    if (threads < 1)
        threads = 1;
    // Counts from 1 because the caller is one of the threads: 4 threads make 3 workers. When a
    // start fails, the pool keeps the workers it has.
    for (unsigned i = 1; i < threads; ++i) {
        std::unique_ptr<Worker> w(new Worker(*this));
        if (!w->start())
            break;
        workers.push_back(std::move(w));
    }
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so that a worker between testing the condition and falling asleep
        // cannot miss it.
        stopping = true;
    }
    wake.notify_all();
    workers.clear();
}

unsigned ThreadPool::hardwareThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

void ThreadPool::work(Loop& loop)
{
    for (;;) {
        // Gives each index to one thread. The counter runs past the end: 3 indices and 2 threads
        // leave it at 5.
        const size_t i = loop.next.fetch_add(1);
        if (i >= loop.count)
            return;
        (*loop.body)(i);
    }
}

void ThreadPool::workerLoop(Worker&)
{
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping)
            return;
        // Remembering the generation keeps a worker from joining the same loop twice.
        seen = generation;
        Loop* loop = current;
        if (!loop)
            continue;  // the loop ended before this worker woke
        // Raised under the same lock that read `current`, so parallelFor cannot see busy at 0 and
        // let the Loop go in between.
        ++busy;
        lock.unlock();
        work(*loop);
        lock.lock();
        if (--busy == 0)
            finished.notify_all();
    }
}

void ThreadPool::parallelFor(size_t count, const std::function<void(size_t)>& body)
{
    if (count == 0)
        return;
    // Runs inline, without callerMutex, when there is nobody or nothing to share with.
    if (workers.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    std::lock_guard<std::mutex> serial(callerMutex);
    Loop loop;
    loop.count = count;
    loop.body = &body;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = &loop;
        ++generation;
    }
    wake.notify_all();
    work(loop);
    std::unique_lock<std::mutex> lock(mutex);
    // Workers that woke late find the loop exhausted and leave at once.
    finished.wait(lock, [&] { return busy == 0; });
    // Cleared under the lock, so a worker that wakes later finds null and not a Loop whose stack
    // frame has ended.
    current = nullptr;
}

}  // namespace common
}  // namespace trelvo
