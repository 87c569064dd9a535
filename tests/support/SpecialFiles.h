#ifndef TESTS_SUPPORT_SPECIAL_FILES_H
#define TESTS_SUPPORT_SPECIAL_FILES_H

// Files that are not regular files, for loaders that must refuse them
// instead of waiting: a named pipe without a writer, and standard input
// replaced by a pipe that nobody writes. Both can be released, so that a
// reader that did block comes back and the test can end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace special {

// A FIFO at the given path, removed again by the destructor.
class Fifo {
public:
    explicit Fifo(const std::string& path) : m_path(path), m_made(::mkfifo(path.c_str(), 0600) == 0) {}
    ~Fifo() { ::unlink(m_path.c_str()); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return m_made; }
    const std::string& path() const { return m_path; }
    // Opens and closes the writing end: a reader waiting in open() or
    // read() sees the end of the data.
    void release() const
    {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::string m_path;
    bool m_made;
};

// Standard input as a pipe that nobody writes, for "/dev/stdin".
class StdinPipe {
public:
    StdinPipe()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_saved = ::dup(0);
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        m_writer = fds[1];
    }
    ~StdinPipe()
    {
        release();
        if (m_saved >= 0) {
            ::dup2(m_saved, 0);
            ::close(m_saved);
        }
    }
    StdinPipe(const StdinPipe&) = delete;
    StdinPipe& operator=(const StdinPipe&) = delete;

    bool made() const { return m_saved >= 0; }
    void release()
    {
        if (m_writer >= 0)
            ::close(m_writer);
        m_writer = -1;
    }

private:
    int m_saved = -1;
    int m_writer = -1;
};

// Runs fn on a thread of its own and tells whether it returned within the
// time. When it did not, release() is called until it does, so that the
// thread can be joined.
inline bool finishesWithin(double seconds, const std::function<void()>& fn, const std::function<void()>& release)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool inTime =
        done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        release();
    worker.join();
    return inTime;
}

}  // namespace special

#endif
