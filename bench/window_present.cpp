// Presenting a cleared 640x480 frame into an X11 window: the engine device's
// own window (beginScene, endScene with its guarded swap, run pumping the
// events), paired with plain EGL on a plain Xlib window (glClear,
// eglSwapBuffers). Both wait for the frame (glFinish). Needs a display server
// (DISPLAY); without one each benchmark reports an error.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/vela.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <GL/gl.h>
#include <X11/Xlib.h>

namespace {

// Both benchmarks use this size, so they clear and present the same number of pixels.
const unsigned Width = 640;
const unsigned Height = 480;

void BM_Present_EngineDevice(benchmark::State& state)
{
    vela::SDeviceCreationParameters p;
    p.DriverType = vela::video::EDT_OPENGL;
    p.WindowSize = vela::core::dimension2du(Width, Height);
    vela::IEngineDevice* device = vela::createDeviceEx(p);
    if (!device) {
        state.SkipWithError("no window device (DISPLAY?)");
        return;
    }
    // The driver is borrowed from the device. It is not dropped here and must not be used after
    // device->drop().
    vela::video::IVideoDriver* driver = device->getVideoDriver();
    for (auto _ : state) {
        // Event pumping sits inside the timed loop, so its cost is part of the engine's figure.
        // The plain variant below handles no events.
        device->run();
        driver->beginScene(true, true, vela::video::SColor(255, 20, 40, 60));
        driver->endScene();
        // Blocks until the GL work is complete. Without it an iteration could end with work still
        // queued, and its cost would land in a later one.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    device->drop();
}

void BM_Present_PlainEGL(benchmark::State& state)
{
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        state.SkipWithError("no display");
        return;
    }
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, Width, Height, 0, 0, 0);
    XMapWindow(x, window);
    // Requests are buffered by Xlib. The round trip makes sure the server has created the window
    // before EGL works with it.
    XSync(x, False);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The entry point belongs to an EGL extension and is looked up at run time. A null result
    // becomes EGL_NO_DISPLAY and ends in the common error branch below.
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, x, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    XWindowAttributes attributes;
    XGetWindowAttributes(x, window, &attributes);
    // The config has to carry the visual the window was created with, because
    // eglCreateWindowSurface refuses a config that does not match the window. That is why the
    // attributes are read first.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_DEPTH_SIZE,   16,            EGL_NATIVE_VISUAL_ID, static_cast<EGLint>(XVisualIDFromVisual(attributes.visual)),
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The tests short-circuit in the order EGL needs: initialise, bind the API, then choose.
    // Binding desktop OpenGL decides what kind of context eglCreateContext makes. eglChooseConfig
    // can succeed with no match, so count is tested as well.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API) ||
        !eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
        state.SkipWithError("no EGL on X11");
        XCloseDisplay(x);
        return;
    }
    EGLSurface surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    eglMakeCurrent(display, surface, surface, context);
    // The interval applies to the surface of the current context, so this has to follow
    // eglMakeCurrent. Zero keeps the swap from waiting for the display's refresh.
    eglSwapInterval(display, 0);
    for (auto _ : state) {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        eglSwapBuffers(display, surface);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    // The context is released first, since EGL defers the destruction of a context or surface that
    // is still current. The surface goes before its window, and the connection last.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
}

}  // namespace

BENCHMARK(BM_Present_EngineDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present_PlainEGL)->Unit(benchmark::kMicrosecond);
