/*
 * Reads the strings of the current GL context into a word list and uses that list to decide which
 * groups of function pointers to resolve. load() has to run before hasExtension() or the pointers
 * are of use. It reports a missing entry point just through the log, so callers test the pointers
 * themselves.
 */
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include "Common/System/Logging.h"
#include "platform/egl/EglContext.h"

#include <algorithm>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

void* lookUpWithEgl(const char* name)
{
    return platform::egl::getProcAddress(name);
}

// glGetString may return null, from which a std::string must not be built.
std::string glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Overwrites entry even on failure, so a failed lookup leaves null and not an earlier pointer.
template <class T>
bool lookUp(OpenGLExtensionLoader::ProcLookup lookup, const char* name, T& entry)
{
    entry = reinterpret_cast<T>(lookup(name));
    return entry != nullptr;
}

}  // namespace

OpenGLExtensionLoader::OpenGLExtensionLoader()
    : glGenFramebuffers(nullptr),
      glDeleteFramebuffers(nullptr),
      glBindFramebuffer(nullptr),
      glCheckFramebufferStatus(nullptr),
      glFramebufferTexture2D(nullptr),
      glGenBuffers(nullptr),
      glBindBuffer(nullptr),
      glBufferData(nullptr),
      glBufferSubData(nullptr),
      glDeleteBuffers(nullptr)
{
}

void OpenGLExtensionLoader::load(EGLDisplay display, ProcLookup lookup)
{
    if (!lookup)
        lookup = &lookUpWithEgl;

    vendor = glText(GL_VENDOR);
    version = glText(GL_VERSION);
    // Cleared once, ahead of both lists, so that a repeated load() does not keep the previous
    // context's words.
    extensions.clear();
    platform::egl::splitWords(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), extensions);
    if (display != EGL_NO_DISPLAY)
        platform::egl::splitWords(eglQueryString(display, EGL_EXTENSIONS), extensions);

    // If the extension is not listed, this group of pointers keeps its former values, which are
    // null after construction.
    if (hasExtension("GL_ARB_framebuffer_object")) {
        bool all = lookUp(lookup, "glGenFramebuffers", glGenFramebuffers);
        // The lookup stands left of && so that it runs even after an earlier failure; the other
        // way round, one missing function would leave the rest of the group unresolved.
        all = lookUp(lookup, "glDeleteFramebuffers", glDeleteFramebuffers) && all;
        all = lookUp(lookup, "glBindFramebuffer", glBindFramebuffer) && all;
        all = lookUp(lookup, "glCheckFramebufferStatus", glCheckFramebufferStatus) && all;
        all = lookUp(lookup, "glFramebufferTexture2D", glFramebufferTexture2D) && all;
        if (!all)
            logError("Video card does NOT support GL_ARB_framebuffer_object.");
    }
    if (hasExtension("GL_ARB_vertex_buffer_object")) {
        bool all = lookUp(lookup, "glGenBuffers", glGenBuffers);
        all = lookUp(lookup, "glBindBuffer", glBindBuffer) && all;
        all = lookUp(lookup, "glBufferData", glBufferData) && all;
        all = lookUp(lookup, "glBufferSubData", glBufferSubData) && all;
        all = lookUp(lookup, "glDeleteBuffers", glDeleteBuffers) && all;
        if (!all)
            logError("Video card does NOT support GL_ARB_vertex_buffer_object.");
    }
}

// Compares whole words, so a longer extension name that merely contains this one does not match.
bool OpenGLExtensionLoader::hasExtension(const std::string& name) const
{
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
