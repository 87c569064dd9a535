/*
 * Binds OpenGL contexts to existing X11 windows. The calls build on each other: open() finds the
 * EGL display and the window's visual, chooseConfig() picks a configuration with that visual,
 * create() makes the surface and context, and makeCurrent() binds them. Swapping and setting the
 * interval work only while the context is current on the calling thread. EGL displays are shared
 * through a process-wide list, so closing one window context leaves them initialised for the
 * others.
 */
#include "platform/egl/EglWindowContext.h"

#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include <mutex>
#include <vector>

#include "platform/egl/EglContext.h"
#include "platform/x11/X11Display.h"

namespace trelvo {
namespace platform {
namespace egl {

namespace {

// Guards displays. getX11Display() holds it across both lookup and insertion, so two threads
// cannot add the same X display twice.
std::mutex displaysMutex;
struct DisplayPair {
    void* x;
    EGLDisplay egl;
};
std::vector<DisplayPair> displays;

}  // namespace

EGLDisplay getX11Display(void* xDisplay)
{
    if (!xDisplay)
        return EGL_NO_DISPLAY;
    std::lock_guard<std::mutex> lock(displaysMutex);
    for (const DisplayPair& p : displays)
        if (p.x == xDisplay)
            return p.egl;
    const EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, xDisplay);
    // A failure is not stored, so a later call for the same X display tries again.
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    displays.push_back({xDisplay, display});
    return display;
}

WindowContext::WindowContext()
    : display(EGL_NO_DISPLAY), config(nullptr), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT), window(0),
      visualId(0)
{
}

WindowContext::~WindowContext()
{
    release();
}

bool WindowContext::open(void* xDisplay, unsigned long xWindow)
{
    if (!xDisplay || !xWindow)
        return false;
    Display* x = static_cast<Display*>(xDisplay);
    XWindowAttributes attributes;
    {
        // A window that no longer exists raises an X error, and Xlib's default handler for those
        // ends the process.
        x11::ErrorTrap trap(x);
        if (!XGetWindowAttributes(x, xWindow, &attributes) || trap.failed() || !attributes.visual)
            return false;
    }
    display = getX11Display(xDisplay);
    if (display == EGL_NO_DISPLAY)
        return false;
    window = xWindow;
    // Kept for chooseConfig(), which accepts only configurations of this visual.
    visualId = XVisualIDFromVisual(attributes.visual);
    return true;
}

bool WindowContext::chooseConfig(const WindowConfigRequest& request)
{
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLint attributes[32];
    const ConfigSizes sizes = {request.redBits,   request.greenBits,   request.blueBits, request.alphaBits,
                               request.depthBits, request.stencilBits, request.samples};
    buildConfigAttributes(EGL_WINDOW_BIT, sizes, true, attributes);

    EGLint count = 0;
    // The first call passes no array and only asks how many configurations match, so that the
    // second can fetch them all. Taking just the first match would not do, as its visual may
    // differ from the window's.
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count < 1)
        return false;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attributes, configs.data(), count, &count))
        return false;
    for (EGLint i = 0; i < count; ++i) {
        // A window surface needs the window's own visual.
        if (static_cast<unsigned long>(getConfigAttribute(display, configs[i], EGL_NATIVE_VISUAL_ID)) != visualId)
            continue;
        // Multisampling only where it was asked for.
        if (request.samples < 2 && getConfigAttribute(display, configs[i], EGL_SAMPLES) > 1)
            continue;
        // The first configuration to pass both tests wins, in the order EGL sorted them. The sizes
        // are read back because EGL may return more than was requested.
        config = configs[i];
        info.redBits = getConfigAttribute(display, config, EGL_RED_SIZE);
        info.alphaBits = getConfigAttribute(display, config, EGL_ALPHA_SIZE);
        info.depthBits = getConfigAttribute(display, config, EGL_DEPTH_SIZE);
        info.stencilBits = getConfigAttribute(display, config, EGL_STENCIL_SIZE);
        info.samples = getConfigAttribute(display, config, EGL_SAMPLES);
        return true;
    }
    return false;
}

bool WindowContext::create()
{
    // Needs a successful chooseConfig() and no context held. Unlike PbufferContext::create(), this
    // does not make the new context current.
    if (display == EGL_NO_DISPLAY || !config || context != EGL_NO_CONTEXT)
        return false;
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;
    surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    if (surface == EGL_NO_SURFACE)
        return false;
    // Preserving the back buffer across swaps is optional, and asking for it on a configuration
    // without this bit is an error.
    if (getConfigAttribute(display, config, EGL_SURFACE_TYPE) & EGL_SWAP_BEHAVIOR_PRESERVED_BIT)
        eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
    // No version attributes: the default context is the compatibility one.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        // Frees the surface just made, so that a later create() starts clean.
        release();
        return false;
    }
    return true;
}

void WindowContext::release()
{
    if (display == EGL_NO_DISPLAY)
        return;
    // The window may be gone already: its errors are no reason to stop.
    x11::ErrorTrap trap(x11::getDisplay());
    // Clears only the context and surface. The display, configuration and window stay set, so
    // create() can be called again without open() or chooseConfig().
    destroyContextAndSurface(display, context, surface);
}

bool WindowContext::releaseSurface()
{
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
        return false;
    x11::ErrorTrap trap(x11::getDisplay());
    const bool current = isCurrent();
    // Surfaceless where EGL allows it, so the context can still free its objects.
    if (current && !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The surface was unbound above because EGL puts off destroying one that is still current.
    eglDestroySurface(display, surface);
    surface = EGL_NO_SURFACE;
    return true;
}

bool WindowContext::makeCurrent()
{
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT)
        return false;
    // After releaseSurface() the surface is EGL_NO_SURFACE, so this binds the context without one
    // and succeeds only where EGL supports that.
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

bool WindowContext::isCurrent() const
{
    return context != EGL_NO_CONTEXT && eglGetCurrentContext() == context;
}

bool WindowContext::swapBuffers()
{
    if (!isCurrent() || surface == EGL_NO_SURFACE)
        return false;
    // A window destroyed under the surface must not end the process.
    x11::ErrorTrap trap(x11::getDisplay());
    // The swap comes first in the condition, so the trap is asked about errors only once the swap
    // has run.
    return eglSwapBuffers(display, surface) == EGL_TRUE && !trap.failed();
}

bool WindowContext::setSwapInterval(EGLint interval)
{
    // EGL applies the interval to the surface bound to the current context, so with another
    // context current the call would affect the wrong window.
    if (!isCurrent())
        return false;
    return eglSwapInterval(display, interval) == EGL_TRUE;
}

}  // namespace egl
}  // namespace platform
}  // namespace trelvo
