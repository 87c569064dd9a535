#ifndef TRELVO_TESTS_SUPPORT_X11TESTSUPPORT_H
#define TRELVO_TESTS_SUPPORT_X11TESTSUPPORT_H

// Helpers of the window tests: the test's own X connection (as an application
// would have), windows made by it, pixels read back from the screen.
// Include after the engine headers: Xlib's macros clash with engine names.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11test {

// Skips the test when no display is named (only then): with DISPLAY set the
// server must answer.
#define TRELVO_REQUIRE_DISPLAY()                                      \
    do {                                                               \
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))      \
            GTEST_SKIP() << "DISPLAY is not set";                      \
    } while (0)

// A server of the test process's own, so that windows of tests running at the
// same time neither cover its windows nor take its input. Started once per
// process (on the first call) when DISPLAY names a server; DISPLAY then names
// the private one. False when it could not be started (DISPLAY is unchanged).
class PrivateServer {
public:
    static bool use()
    {
        static PrivateServer server;
        return server.started;
    }

private:
    PrivateServer() : pid(-1), started(false)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        // -terminate: the server ends with the last connection, also when the test process dies.
        const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-nolisten",     "tcp",
                              "-terminate", "-screen",   "0",        "1280x1024x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid = -1;
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
            return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        started = true;
    }

    ~PrivateServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    pid_t pid;
    bool started;
};

struct Rgb {
    int r, g, b;
};

// The colour of one pixel of a window as the server shows it.
inline Rgb readPixel(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    const Rgb rgb{static_cast<int>((p & image->red_mask) >> 16), static_cast<int>((p & image->green_mask) >> 8),
                  static_cast<int>(p & image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

// A mapped top-level window of the test's connection, with no input selected.
inline Window makeWindow(Display* display, int width, int height)
{
    XSetWindowAttributes attributes;
    attributes.event_mask = StructureNotifyMask;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), 20, 20, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixel, &attributes);
    XMapWindow(display, window);
    XEvent event;
    do
        XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return window;
}

// Calls step until done answers true or about two seconds passed.
inline bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    step();
    return done();
}

inline Window toWindow(void* handle)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
}

inline void* toHandle(Window window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

}  // namespace x11test

#endif
