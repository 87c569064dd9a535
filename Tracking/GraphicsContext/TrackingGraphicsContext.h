#ifndef TRELVO_TRACKING_TRACKINGGRAPHICSCONTEXT_H
#define TRELVO_TRACKING_TRACKINGGRAPHICSCONTEXT_H

// A hidden OpenGL context for sensors that issue GL calls while they process
// frames: an EGL pbuffer of 1280 x 960 on the surfaceless Mesa display with
// the default (compatibility) context, current on the thread that created it.

#include "platform/egl/EglContext.h"

namespace trelvo {
namespace tracking {

class TrackingGraphicsContext {
public:
    TrackingGraphicsContext();
    // Releases the context when it is still held.
    ~TrackingGraphicsContext();

    TrackingGraphicsContext(const TrackingGraphicsContext&) = delete;
    TrackingGraphicsContext& operator=(const TrackingGraphicsContext&) = delete;

    // Creates the pbuffer and the context and makes them current on the
    // calling thread. False (no message) when a step fails; the caller then
    // calls release(). Works again after release().
    bool create();
    // Makes no context current, destroys the context and the pbuffer.
    void release();

    // Presents the pbuffer (no visible effect); false without a surface.
    bool swapBuffers();
    // Makes the context current on the calling thread (it must not be current
    // on another one).
    bool makeCurrent();

    EGLDisplay getDisplay() const { return pbuffer.getDisplay(); }
    EGLSurface getSurface() const { return pbuffer.getSurface(); }
    EGLContext getContext() const { return pbuffer.getContext(); }

private:
    platform::egl::PbufferContext pbuffer;
};

}  // namespace tracking
}  // namespace trelvo

#endif
