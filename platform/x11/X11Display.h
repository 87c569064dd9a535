#ifndef TRELVO_PLATFORM_X11_X11DISPLAY_H
#define TRELVO_PLATFORM_X11_X11DISPLAY_H

// The process's connection to the X server, and a guard that turns X errors
// into return values instead of Xlib's default handler (which ends the process).

typedef struct _XDisplay Display;

namespace trelvo {
namespace platform {
namespace x11 {

// The connection to the server named by DISPLAY, opened on first use and kept
// for the life of the process; null when there is no server to talk to.
Display* getDisplay();

// While it lives, X errors of the calling thread's requests on the display are
// recorded instead of reported. The constructor and failed() wait for the
// server (XSync), so failed() answers for every request made before it.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();

    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // True when a request since the construction failed.
    bool failed();

private:
    Display* display;
    void* previous;
    // The request number after failed()'s wait; when nothing was asked since,
    // the destructor need not wait again.
    unsigned long syncedRequest;
};

}  // namespace x11
}  // namespace platform
}  // namespace trelvo

#endif
