#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace trelvo {
namespace platform {
namespace x11 {

namespace {

std::once_flag openOnce;
Display* sharedDisplay = nullptr;

// Errors of trapped requests; one trap at a time in the process.
std::recursive_mutex trapMutex;
std::atomic<int> trappedErrors{0};

int recordError(Display*, XErrorEvent*)
{
    trappedErrors.fetch_add(1);
    return 0;
}

}  // namespace

Display* getDisplay()
{
    std::call_once(openOnce, [] {
        // libX11 1.8 makes connections thread-safe by itself; older ones need this first.
        XInitThreads();
        sharedDisplay = XOpenDisplay(nullptr);
    });
    return sharedDisplay;
}

ErrorTrap::ErrorTrap(Display* d) : display(d), previous(nullptr), syncedRequest(0)
{
    trapMutex.lock();
    if (display)
        XSync(display, False);
    trappedErrors.store(0);
    previous = reinterpret_cast<void*>(XSetErrorHandler(recordError));
}

ErrorTrap::~ErrorTrap()
{
    if (display && (syncedRequest == 0 || NextRequest(display) != syncedRequest))
        XSync(display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous));
    trapMutex.unlock();
}

bool ErrorTrap::failed()
{
    if (display) {
        XSync(display, False);
        syncedRequest = NextRequest(display);
    }
    return trappedErrors.load() != 0;
}

}  // namespace x11
}  // namespace platform
}  // namespace trelvo
