/*
 * Obtains initialised EGL displays, composes configuration requests and manages OpenGL contexts
 * that render to an off-screen pbuffer. PbufferContext::create() goes from display to
 * configuration to surface to context, each step needing the one before, and ends with the context
 * current on the calling thread. It stops at the first failing step and keeps what it has made so
 * far, which release() then frees. The free functions hold no state and can serve other kinds of
 * context too.
 */
#include "platform/egl/EglContext.h"

#include <EGL/eglext.h>

namespace trelvo {
namespace platform {
namespace egl {

EGLDisplay getPlatformDisplay(EGLenum platform, void* nativeDisplay)
{
    // EGL 1.5 entry first, then the extension of older libraries.
    typedef EGLDisplay (*GetPlatformDisplay)(EGLenum, void*, const EGLAttrib*);
    // The two entries differ in the type of their attribute list, EGLAttrib against EGLint, so
    // each needs its own pointer type.
    typedef EGLDisplay (*GetPlatformDisplayEXT)(EGLenum, void*, const EGLint*);
    EGLDisplay display = EGL_NO_DISPLAY;
    GetPlatformDisplay getPlatformDisplay =
        reinterpret_cast<GetPlatformDisplay>(eglGetProcAddress("eglGetPlatformDisplay"));
    if (getPlatformDisplay)
        display = getPlatformDisplay(platform, nativeDisplay, nullptr);
    // Reached both when the first entry is absent and when it gave no display, since a library may
    // export the function without supporting the platform.
    if (display == EGL_NO_DISPLAY) {
        GetPlatformDisplayEXT getPlatformDisplayEXT =
            reinterpret_cast<GetPlatformDisplayEXT>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplayEXT)
            display = getPlatformDisplayEXT(platform, nativeDisplay, nullptr);
    }
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    // Initialising a display that is already initialised is allowed and has no further effect, so
    // repeated requests for the same display are fine.
    if (!eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    return display;
}

EGLDisplay getSurfacelessDisplay()
{
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
}

EGLint getConfigAttribute(EGLDisplay display, EGLConfig config, EGLint name)
{
    // A failed query leaves the variable alone, so this preset is what the caller then gets.
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

void buildConfigAttributes(EGLint surfaceType, const ConfigSizes& sizes, bool excludeSampleBuffers,
                           EGLint (&out)[32])
{
    int n = 0;
    out[n++] = EGL_SURFACE_TYPE;
    out[n++] = surfaceType;
    out[n++] = EGL_RENDERABLE_TYPE;
    out[n++] = EGL_OPENGL_BIT;
    out[n++] = EGL_RED_SIZE;
    out[n++] = sizes.redBits;
    out[n++] = EGL_GREEN_SIZE;
    out[n++] = sizes.greenBits;
    out[n++] = EGL_BLUE_SIZE;
    out[n++] = sizes.blueBits;
    out[n++] = EGL_ALPHA_SIZE;
    out[n++] = sizes.alphaBits;
    out[n++] = EGL_DEPTH_SIZE;
    out[n++] = sizes.depthBits;
    out[n++] = EGL_STENCIL_SIZE;
    out[n++] = sizes.stencilBits;
    // A single sample is the same as no multisampling, so the request starts at 2. With this
    // branch the list is at its longest, 21 of the 32 entries including the terminator.
    if (sizes.samples >= 2) {
        out[n++] = EGL_SAMPLE_BUFFERS;
        out[n++] = 1;
        out[n++] = EGL_SAMPLES;
        out[n++] = sizes.samples;
    } else if (excludeSampleBuffers) {
        out[n++] = EGL_SAMPLE_BUFFERS;
        out[n++] = 0;
    }
    out[n++] = EGL_NONE;
}

void* getProcAddress(const char* name)
{
    if (!name)
        return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void destroyContextAndSurface(EGLDisplay display, EGLContext& context, EGLSurface& surface)
{
    // A context that is still current would only be marked for deletion, so it is unbound first.
    // The test covers the calling thread alone.
    if (context != EGL_NO_CONTEXT && eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
}

void splitWords(const char* text, std::vector<std::string>& out)
{
    if (!text)
        return;
    std::string word;
    for (const char* p = text;; ++p) {
        // The terminator is handled like a blank, so the last word is stored as well. Empty words
        // are skipped: two blanks in a row add nothing.
        if (*p == ' ' || *p == '\0') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
}

PbufferContext::PbufferContext()
    : display(EGL_NO_DISPLAY), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT), samples(0)
{
}

PbufferContext::~PbufferContext()
{
    release();
}

bool PbufferContext::create(const PbufferRequest& request)
{
    // Refuses to replace a context that is still held; release() has to come first.
    if (context != EGL_NO_CONTEXT)
        return false;
    display = getSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    // The bound API is per-thread state that eglCreateContext() consults, and it starts out as
    // OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;

    EGLint attributes[32];
    const ConfigSizes sizes = {request.redBits,   request.greenBits,   request.blueBits, request.alphaBits,
                               request.depthBits, request.stencilBits, request.samples};
    buildConfigAttributes(EGL_PBUFFER_BIT, sizes, false, attributes);

    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &configCount) || configCount < 1)
        return false;
    // Read back from the configuration, because the requested sizes are minimums and EGL may pick
    // more samples than asked for.
    samples = getConfigAttribute(display, config, EGL_SAMPLES);

    const EGLint surfaceAttributes[] = {EGL_WIDTH, request.width, EGL_HEIGHT, request.height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE)
        return false;
    // No version attributes: the default context is the compatibility one,
    // which has the extension string and the ARB shader objects.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
        return false;
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

void PbufferContext::release()
{
    // Makes a second release, or one before any create(), do nothing, so the destructor can always
    // call it.
    if (display == EGL_NO_DISPLAY)
        return;
    destroyContextAndSurface(display, context, surface);
    samples = 0;
    // The display stays initialised: other contexts of the process may use it.
    display = EGL_NO_DISPLAY;
}

bool PbufferContext::swapBuffers()
{
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
        return false;
    return eglSwapBuffers(display, surface) == EGL_TRUE;
}

bool PbufferContext::makeCurrent()
{
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT)
        return false;
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

}  // namespace egl
}  // namespace platform
}  // namespace trelvo
