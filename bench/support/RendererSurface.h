// The offscreen surface the renderer benchmarks draw on: a width x height
// pbuffer with 8-bit RGBA and a 16-bit depth buffer, made current.
#pragma once

#include "platform/egl/EglContext.h"

namespace benchsupport {

inline bool makeRendererSurface(trelvo::platform::egl::PbufferContext& context, int width, int height)
{
    trelvo::platform::egl::PbufferRequest request;
    request.width = width;
    request.height = height;
    request.alphaBits = 8;
    request.depthBits = 16;
    return context.create(request);
}

}  // namespace benchsupport
