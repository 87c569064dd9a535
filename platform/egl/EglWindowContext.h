#ifndef TRELVO_PLATFORM_EGL_EGLWINDOWCONTEXT_H
#define TRELVO_PLATFORM_EGL_EGLWINDOWCONTEXT_H

// OpenGL contexts on X11 windows through EGL's X11 platform: what the driver
// of a window uses instead of a WGL pixel format and context.

#include <EGL/egl.h>

namespace trelvo {
namespace platform {
namespace egl {

// The EGL display of an X11 connection (a Display*), initialised and kept for
// the process; EGL_NO_DISPLAY when EGL has no X11 platform or fails.
EGLDisplay getX11Display(void* xDisplay);

// What a window configuration must have at least. samples 0 asks for no
// multisampling; a depth or stencil of 0 means "any".
struct WindowConfigRequest {
    EGLint redBits = 5;
    EGLint greenBits = 5;
    EGLint blueBits = 5;
    EGLint alphaBits = 0;
    EGLint depthBits = 16;
    EGLint stencilBits = 0;
    EGLint samples = 0;
};

// Sizes of a chosen configuration.
struct WindowConfigInfo {
    EGLint redBits = 0;
    EGLint alphaBits = 0;
    EGLint depthBits = 0;
    EGLint stencilBits = 0;
    EGLint samples = 0;
};

// A context drawing into one X11 window.
class WindowContext {
public:
    WindowContext();
    // Releases the context when it is still held.
    ~WindowContext();

    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    // Opens the EGL display of the connection and reads the window's visual.
    // False when either fails (a window that does not exist, no X11 EGL).
    bool open(void* xDisplay, unsigned long window);
    // Finds the first configuration that meets the request and renders to the
    // window's visual with OpenGL; false when none does. Keeps it for create().
    bool chooseConfig(const WindowConfigRequest& request);
    // The window surface and a default (compatibility) context on the chosen
    // configuration (not made current). Buffers are kept across swaps where
    // the configuration allows it.
    bool create();
    // Makes nothing current when the context is, destroys context and surface.
    void release();
    // Destroys only the surface; a current context stays current without one
    // where EGL allows it. False when there was no surface.
    bool releaseSurface();

    bool makeCurrent();
    // The context is the calling thread's current one.
    bool isCurrent() const;
    bool swapBuffers();
    bool setSwapInterval(EGLint interval);

    const WindowConfigInfo& getConfigInfo() const { return info; }
    EGLDisplay getDisplay() const { return display; }
    EGLSurface getSurface() const { return surface; }
    EGLContext getContext() const { return context; }

private:
    EGLDisplay display;
    EGLConfig config;
    EGLSurface surface;
    EGLContext context;
    unsigned long window;
    unsigned long visualId;
    WindowConfigInfo info;
};

}  // namespace egl
}  // namespace platform
}  // namespace trelvo

#endif
