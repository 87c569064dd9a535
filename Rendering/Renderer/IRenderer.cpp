/*
 * Turns a render system number into a renderer and implements the little that all renderers share,
 * the two SDK pointers. createRenderer does not answer null: an unknown number or an engine
 * renderer that fails isValid ends in a null renderer, so callers learn of the fallback through
 * getRendererType.
 */
#include "Rendering/Renderer/IRenderer.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/NullRenderer.h"

#include "Common/System/Logging.h"

namespace trelvo {

IRenderer::IRenderer(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate) : sdk(sdk), sdkPrivate(sdkPrivate)
{
}

IRenderer::~IRenderer()
{
    // Only forgets the pointers: neither object is deleted here.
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
    if (renderSystem == 0)
        return NullRenderer::create(rotation, sdk);
    if (renderSystem >= 1 && renderSystem <= 3) {
        // A constructor cannot return failure, hence the isValid check before the renderer is
        // handed out.
        EngineRenderer* renderer =
            new EngineRenderer(width, height, rotation, window, sdk, sdkPrivate, renderSystem == 2);
        if (renderer->isValid())
            return renderer;
        // No device: a renderer that draws nothing but keeps working.
        delete renderer;
        return NullRenderer::create(rotation, sdk);
    }
    logError("Could not create a renderer %i", static_cast<int>(renderSystem));
    return NullRenderer::create(rotation, sdk);
}

}  // namespace trelvo
