#include "platform/egl/EglWindowContext.h"

#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include <mutex>
#include <vector>

#include "platform/x11/X11Display.h"

namespace trelvo {
namespace platform {
namespace egl {

namespace {

std::mutex displaysMutex;
struct DisplayPair {
    void* x;
    EGLDisplay egl;
};
std::vector<DisplayPair> displays;

EGLint attribute(EGLDisplay display, EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

}  // namespace

EGLDisplay getX11Display(void* xDisplay)
{
    if (!xDisplay)
        return EGL_NO_DISPLAY;
    std::lock_guard<std::mutex> lock(displaysMutex);
    for (const DisplayPair& p : displays)
        if (p.x == xDisplay)
            return p.egl;
    typedef EGLDisplay (*GetPlatformDisplay)(EGLenum, void*, const EGLAttrib*);
    typedef EGLDisplay (*GetPlatformDisplayEXT)(EGLenum, void*, const EGLint*);
    EGLDisplay display = EGL_NO_DISPLAY;
    GetPlatformDisplay getPlatformDisplay =
        reinterpret_cast<GetPlatformDisplay>(eglGetProcAddress("eglGetPlatformDisplay"));
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, xDisplay, nullptr);
    if (display == EGL_NO_DISPLAY) {
        GetPlatformDisplayEXT getPlatformDisplayEXT =
            reinterpret_cast<GetPlatformDisplayEXT>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplayEXT)
            display = getPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, xDisplay, nullptr);
    }
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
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
        x11::ErrorTrap trap(x);
        if (!XGetWindowAttributes(x, xWindow, &attributes) || trap.failed() || !attributes.visual)
            return false;
    }
    display = getX11Display(xDisplay);
    if (display == EGL_NO_DISPLAY)
        return false;
    window = xWindow;
    visualId = XVisualIDFromVisual(attributes.visual);
    return true;
}

bool WindowContext::chooseConfig(const WindowConfigRequest& request)
{
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLint attributes[32];
    int n = 0;
    attributes[n++] = EGL_SURFACE_TYPE;
    attributes[n++] = EGL_WINDOW_BIT;
    attributes[n++] = EGL_RENDERABLE_TYPE;
    attributes[n++] = EGL_OPENGL_BIT;
    attributes[n++] = EGL_RED_SIZE;
    attributes[n++] = request.redBits;
    attributes[n++] = EGL_GREEN_SIZE;
    attributes[n++] = request.greenBits;
    attributes[n++] = EGL_BLUE_SIZE;
    attributes[n++] = request.blueBits;
    attributes[n++] = EGL_ALPHA_SIZE;
    attributes[n++] = request.alphaBits;
    attributes[n++] = EGL_DEPTH_SIZE;
    attributes[n++] = request.depthBits;
    attributes[n++] = EGL_STENCIL_SIZE;
    attributes[n++] = request.stencilBits;
    if (request.samples >= 2) {
        attributes[n++] = EGL_SAMPLE_BUFFERS;
        attributes[n++] = 1;
        attributes[n++] = EGL_SAMPLES;
        attributes[n++] = request.samples;
    } else {
        attributes[n++] = EGL_SAMPLE_BUFFERS;
        attributes[n++] = 0;
    }
    attributes[n++] = EGL_NONE;

    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count < 1)
        return false;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attributes, configs.data(), count, &count))
        return false;
    for (EGLint i = 0; i < count; ++i) {
        // A window surface needs the window's own visual.
        if (static_cast<unsigned long>(attribute(display, configs[i], EGL_NATIVE_VISUAL_ID)) != visualId)
            continue;
        // Multisampling only where it was asked for.
        if (request.samples < 2 && attribute(display, configs[i], EGL_SAMPLES) > 1)
            continue;
        config = configs[i];
        info.redBits = attribute(display, config, EGL_RED_SIZE);
        info.alphaBits = attribute(display, config, EGL_ALPHA_SIZE);
        info.depthBits = attribute(display, config, EGL_DEPTH_SIZE);
        info.stencilBits = attribute(display, config, EGL_STENCIL_SIZE);
        info.samples = attribute(display, config, EGL_SAMPLES);
        return true;
    }
    return false;
}

bool WindowContext::create()
{
    if (display == EGL_NO_DISPLAY || !config || context != EGL_NO_CONTEXT)
        return false;
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;
    surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    if (surface == EGL_NO_SURFACE)
        return false;
    if (attribute(display, config, EGL_SURFACE_TYPE) & EGL_SWAP_BEHAVIOR_PRESERVED_BIT)
        eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
    // No version attributes: the default context is the compatibility one.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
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
    if (context != EGL_NO_CONTEXT && eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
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
    eglDestroySurface(display, surface);
    surface = EGL_NO_SURFACE;
    return true;
}

bool WindowContext::makeCurrent()
{
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT)
        return false;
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
    return eglSwapBuffers(display, surface) == EGL_TRUE && !trap.failed();
}

bool WindowContext::setSwapInterval(EGLint interval)
{
    if (!isCurrent())
        return false;
    return eglSwapInterval(display, interval) == EGL_TRUE;
}

}  // namespace egl
}  // namespace platform
}  // namespace trelvo
