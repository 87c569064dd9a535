#include "Rendering/IRenderer.h"

#include "Rendering/NullRenderer.h"

#include "Common/Logging.h"

namespace trelvo {

IRenderer::IRenderer(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate) : sdk(sdk), sdkPrivate(sdkPrivate)
{
}

IRenderer::~IRenderer()
{
    sdk = nullptr;
    sdkPrivate = nullptr;
}

ITrelvoSDK* IRenderer::getSDK()
{
    return sdk;
}

IRenderer* createRenderer(int width, int height, ESCREEN_ROTATION rotation, unsigned int renderSystem,
                          ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate, void* window)
{
    (void)width;
    (void)height;
    (void)sdkPrivate;
    (void)window;
    if (renderSystem == 0)
        return NullRenderer::create(rotation, sdk);
    // The engine renderer is not part of this build yet: every other system,
    // known or not, falls back to the null renderer.
    logError("Could not create a renderer %i", static_cast<int>(renderSystem));
    return NullRenderer::create(rotation, sdk);
}

}  // namespace trelvo
