/*
 * Wraps an EGL pbuffer context with a fixed size and depth, forwarding each call to the pbuffer
 * member, and queries the GL extensions once after creation.
 */
#include "Tracking/GraphicsContext/TrackingGraphicsContext.h"

#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

namespace trelvo {
namespace tracking {

TrackingGraphicsContext::TrackingGraphicsContext() {}

TrackingGraphicsContext::~TrackingGraphicsContext()
{
    release();
}

bool TrackingGraphicsContext::create()
{
    // 1280 x 960, 32-bit colour without alpha, 16-bit depth, no stencil.
    platform::egl::PbufferRequest request;
    request.width = 1280;
    request.height = 960;
    request.depthBits = 16;
    if (!pbuffer.create(request))
        return false;
    face::OpenGLExtensionLoader loader;
    // Must follow the successful creation, as the loader queries the current context. Missing
    // entry points do not make create() fail.
    loader.load(EGL_NO_DISPLAY);
    return true;
}

void TrackingGraphicsContext::release()
{
    pbuffer.release();
}

bool TrackingGraphicsContext::swapBuffers()
{
    return pbuffer.swapBuffers();
}

bool TrackingGraphicsContext::makeCurrent()
{
    return pbuffer.makeCurrent();
}

}  // namespace tracking
}  // namespace trelvo
