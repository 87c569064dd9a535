// The OpenGL context of render systems 1 and 3: the application's X11 window,
// a window of the device's own when a display exists, or, without one, a
// pbuffer of the surfaceless display.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Common/System/Logging.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/vela.h"
#include "platform/x11/X11Display.h"

namespace trelvo {

vela::IEngineDevice* EngineRenderer::createOwnContextDevice(vela::SDeviceCreationParameters& params,
                                                             std::unique_ptr<platform::egl::PbufferContext>& pbuffer)
{
    if (params.WindowId || platform::x11::getDisplay()) {
        // The device draws into the window and presents it.
        params.DeviceType = vela::EIDT_BEST;
        if (vela::IEngineDevice* device = vela::createDeviceEx(params))
            return device;
        // The application's window was asked for: nothing else stands in for it.
        if (params.WindowId)
            return nullptr;
        logWarning("No window for the renderer: drawing off-screen");
    }
    platform::egl::PbufferRequest request;
    request.width = static_cast<EGLint>(params.WindowSize.Width);
    request.height = static_cast<EGLint>(params.WindowSize.Height);
    request.alphaBits = 8;
    request.depthBits = 16;
    pbuffer.reset(new platform::egl::PbufferContext());
    if (!pbuffer->create(request)) {
        pbuffer.reset();
        return nullptr;
    }
    params.DeviceType = vela::EIDT_CURRENT_CONTEXT;
    params.WindowId = nullptr;
    return vela::createDeviceEx(params);
}

}  // namespace trelvo
