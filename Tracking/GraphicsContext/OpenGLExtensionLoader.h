#ifndef TRELVO_TRACKING_OPENGLEXTENSIONLOADER_H
#define TRELVO_TRACKING_OPENGLEXTENSIONLOADER_H

// Lists the extensions of the current OpenGL context and looks up the
// framebuffer-object and buffer-object entry points.

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

class OpenGLExtensionLoader {
public:
    // Looks an entry point up by name; null when it does not exist.
    typedef void* (*ProcLookup)(const char* name);

    OpenGLExtensionLoader();

    // Needs a current context. display may be EGL_NO_DISPLAY; otherwise its
    // EGL extensions are listed too. lookup null: eglGetProcAddress.
    void load(EGLDisplay display, ProcLookup lookup = nullptr);
    bool hasExtension(const std::string& name) const;

    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D;
    PFNGLGENBUFFERSPROC glGenBuffers;
    PFNGLBINDBUFFERPROC glBindBuffer;
    PFNGLBUFFERDATAPROC glBufferData;
    PFNGLBUFFERSUBDATAPROC glBufferSubData;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers;

    std::string version;
    std::string vendor;
    std::vector<std::string> extensions;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
