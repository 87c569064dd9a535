#ifndef TRELVO_TESTS_TRELVOSDK_FACADEPBUFFER_H
#define TRELVO_TESTS_TRELVOSDK_FACADEPBUFFER_H

// The context the facade's engine-renderer tests draw on (render system 2
// uses the context current on the calling thread).

#include "platform/egl/EglContext.h"

namespace trelvo {
namespace facadetest {

// A width x height pbuffer context with the alpha bits asked for, made
// current; false when the machine has none.
inline bool createPbuffer(platform::egl::PbufferContext& context, EGLint width, EGLint height, EGLint alphaBits = 8)
{
    platform::egl::PbufferRequest request;
    request.width = width;
    request.height = height;
    request.alphaBits = alphaBits;
    return context.create(request);
}

}  // namespace facadetest
}  // namespace trelvo

#endif
