#ifndef TRELVO_PLATFORM_EGL_EGLCONTEXT_H
#define TRELVO_PLATFORM_EGL_EGLCONTEXT_H

// The one EGL layer of the SDK (it stands in for WGL): the surfaceless Mesa
// display, GL entry points by name, and pbuffer contexts with the default
// (compatibility) OpenGL context.

#include <EGL/egl.h>

#include <string>
#include <vector>

namespace trelvo {
namespace platform {
namespace egl {

// The display of a native display on an EGL platform (EGL_PLATFORM_*),
// initialised; EGL_NO_DISPLAY when EGL lacks the platform or fails.
EGLDisplay getPlatformDisplay(EGLenum platform, void* nativeDisplay);

// The surfaceless display, initialised; EGL_NO_DISPLAY when there is none.
EGLDisplay getSurfacelessDisplay();

// One attribute of a configuration; 0 when EGL does not tell.
EGLint getConfigAttribute(EGLDisplay display, EGLConfig config, EGLint name);

// The colour, depth, stencil and sample sizes a configuration must have at least.
struct ConfigSizes {
    EGLint redBits;
    EGLint greenBits;
    EGLint blueBits;
    EGLint alphaBits;
    EGLint depthBits;
    EGLint stencilBits;
    EGLint samples;
};

// Fills out (room for 32) with the eglChooseConfig list of an OpenGL
// configuration of the surface type and sizes, EGL_NONE last. Samples below 2
// ask for no multisampling; excludeSampleBuffers then asks for none explicitly.
void buildConfigAttributes(EGLint surfaceType, const ConfigSizes& sizes, bool excludeSampleBuffers,
                           EGLint (&out)[32]);

// A GL or EGL entry point by name; null when it does not exist.
void* getProcAddress(const char* name);

// Appends the blank-separated words of text (an extension string); null adds nothing.
void splitWords(const char* text, std::vector<std::string>& out);

// Makes nothing current when the context is current on this thread, destroys
// the context and the surface of the display (those that exist) and clears both.
void destroyContextAndSurface(EGLDisplay display, EGLContext& context, EGLSurface& surface);

// What a pbuffer context asks for. Zero sizes mean "any".
struct PbufferRequest {
    EGLint width = 1;
    EGLint height = 1;
    EGLint redBits = 8;
    EGLint greenBits = 8;
    EGLint blueBits = 8;
    EGLint alphaBits = 0;
    EGLint depthBits = 16;
    EGLint stencilBits = 0;
    EGLint samples = 0;
};

// An OpenGL context on a pbuffer of the surfaceless display.
class PbufferContext {
public:
    PbufferContext();
    // Releases the context when it is still held.
    ~PbufferContext();

    PbufferContext(const PbufferContext&) = delete;
    PbufferContext& operator=(const PbufferContext&) = delete;

    // Creates the pbuffer and the context and makes them current on the
    // calling thread. False (no message) when a step fails; release() then
    // frees what was made. Works again after release().
    bool create(const PbufferRequest& request);
    // Makes no context current, destroys the context and the pbuffer.
    void release();

    bool swapBuffers();
    bool makeCurrent();

    EGLDisplay getDisplay() const { return display; }
    EGLSurface getSurface() const { return surface; }
    EGLContext getContext() const { return context; }
    // Samples of the chosen configuration (0 without multisampling).
    EGLint getSamples() const { return samples; }

private:
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
    EGLint samples;
};

}  // namespace egl
}  // namespace platform
}  // namespace trelvo

#endif
