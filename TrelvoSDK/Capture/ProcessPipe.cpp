/*
 * Starts a child program with posix_spawnp and hands its output to the caller through a pipe.
 * open() keeps the read end and the process id, read() drains the pipe, and close() shuts it, ends
 * the child and reaps it. open() and the destructor both go through close(), so an object holds at
 * most one child at a time.
 */
#include "TrelvoSDK/Capture/ProcessPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trelvo {
namespace capture {

ProcessPipe::ProcessPipe() : m_fd(-1), m_pid(-1) {}

ProcessPipe::~ProcessPipe() { close(); }

bool ProcessPipe::open(const std::vector<std::string>& args, bool joinStandardError)
{
    close();
    if (args.empty())
        return false;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the started program; the copies that dup2 makes below
    // on 1 and 2 do not carry the flag and stay open there.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (joinStandardError)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next: while it is open, read() would never see the end of
    // the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    m_fd = fds[0];
    m_pid = pid;
    return true;
}

std::size_t ProcessPipe::read(void* buffer, std::size_t count)
{
    if (m_fd < 0 || !buffer)
        return 0;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void ProcessPipe::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        // The program may still be writing; it is not needed any more.
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Blocks until the child has exited, so that no zombie is left; a wait interrupted by a
        // signal is repeated.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

}  // namespace capture
}  // namespace trelvo
