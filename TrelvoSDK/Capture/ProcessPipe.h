#ifndef TRELVO_CAPTURE_PROCESSPIPE_H
#define TRELVO_CAPTURE_PROCESSPIPE_H

// Runs a program found in the search path with an argument list (never
// through a shell) and reads its standard output through a pipe.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace trelvo {
namespace capture {

class ProcessPipe {
public:
    ProcessPipe();
    // Closes the pipe and ends the program.
    ~ProcessPipe();

    ProcessPipe(const ProcessPipe&) = delete;
    ProcessPipe& operator=(const ProcessPipe&) = delete;

    // args[0] is the program. With joinStandardError the program's standard
    // error goes into the pipe too, else it is discarded. Its standard input
    // is empty. false when the program could not be started.
    bool open(const std::vector<std::string>& args, bool joinStandardError);
    bool isOpen() const { return m_fd >= 0; }
    // Reads until count bytes arrived or the output ended; the bytes read.
    std::size_t read(void* buffer, std::size_t count);
    void close();

private:
    int m_fd;
    pid_t m_pid;
};

}  // namespace capture
}  // namespace trelvo

#endif
