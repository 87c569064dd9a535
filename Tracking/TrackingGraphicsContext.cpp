/*
 * Sets up an OpenGL context without a window, drawing into a fixed-size EGL pbuffer on a
 * surfaceless display. create() goes through display, configuration, surface and context in that
 * order and leaves the context current on the calling thread. A failure after initialisation
 * leaves the handles made so far in the members, where release() or the destructor picks them up.
 */
#include "Tracking/TrackingGraphicsContext.h"

#include "Tracking/OpenGLExtensionLoader.h"

#include <EGL/eglext.h>

namespace trelvo {
namespace tracking {

namespace {

const EGLint CONTEXT_WIDTH = 1280;
const EGLint CONTEXT_HEIGHT = 960;

EGLDisplay getSurfacelessDisplay()
{
    // EGL 1.5 entry first, then the extension of older libraries.
    typedef EGLDisplay (*GetPlatformDisplay)(EGLenum, void*, const EGLAttrib*);
    // The two entry points differ in the attribute list type, EGLAttrib against EGLint, hence the
    // separate signatures; both calls pass no list.
    typedef EGLDisplay (*GetPlatformDisplayEXT)(EGLenum, void*, const EGLint*);
    GetPlatformDisplay getPlatformDisplay =
        reinterpret_cast<GetPlatformDisplay>(eglGetProcAddress("eglGetPlatformDisplay"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Without a display from the core entry the extension is still tried.
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    GetPlatformDisplayEXT getPlatformDisplayEXT =
        reinterpret_cast<GetPlatformDisplayEXT>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplayEXT)
        return getPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return EGL_NO_DISPLAY;
}

}  // namespace

TrackingGraphicsContext::TrackingGraphicsContext()
    : display(EGL_NO_DISPLAY), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT)
{
}

TrackingGraphicsContext::~TrackingGraphicsContext()
{
    release();
}

bool TrackingGraphicsContext::create()
{
    // An existing context has to be released before a new one is created.
    if (context != EGL_NO_CONTEXT)
        return false;

    display = getSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        // Cleared so that release() does not work on a display that was not initialised.
        display = EGL_NO_DISPLAY;
        return false;
    }
    // The bound API is per-thread state and decides which kind of context eglCreateContext makes,
    // so this comes first.
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;

    // 32-bit colour without alpha, 16-bit depth, no stencil.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // The call can succeed with no matching configuration, hence the check of the count.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return false;

    const EGLint surfaceAttributes[] = {EGL_WIDTH, CONTEXT_WIDTH, EGL_HEIGHT, CONTEXT_HEIGHT, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE)
        return false;

    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
        return false;
    if (!eglMakeCurrent(display, surface, surface, context))
        return false;

    // Runs last, while the new context is current on this thread.
    face::OpenGLExtensionLoader loader;
    loader.load(EGL_NO_DISPLAY);
    return true;
}

void TrackingGraphicsContext::release()
{
    if (display == EGL_NO_DISPLAY)
        return;
    // EGL delays destroying a context that is still current, so it is unbound first if this thread
    // holds it.
    if (context != EGL_NO_CONTEXT && eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    // Cleared handles make a second release() do nothing and let create() run again.
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
    // The display stays initialised: other contexts of the process may use it.
    display = EGL_NO_DISPLAY;
}

bool TrackingGraphicsContext::swapBuffers()
{
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
        return false;
    // EGL defines a swap on a pbuffer as having no effect, so success here does not mean that
    // anything was shown.
    return eglSwapBuffers(display, surface) == EGL_TRUE;
}

bool TrackingGraphicsContext::makeCurrent()
{
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT)
        return false;
    // Binds to the calling thread; a context can be current on one thread at a time.
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

}  // namespace tracking
}  // namespace trelvo
