// The engine renderer's side of movie textures.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/materials/SMaterial.h"

namespace trelvo {

void EngineRenderer::updateNodeTexture(vela::scene::ISceneNode* node, const graphics::Image& image)
{
    // OpenGL only on the renderer's thread; the next update shows the picture.
    if (!node || !driver || !image.getData() || node->getMaterialCount() == 0 || !isRendererThread())
        return;
    vela::video::ITexture* texture = node->getMaterial(0).TextureLayer[0].Texture;
    if (!texture)
        return;
    vela::video::IImage* engineImage = toEngineImage(image);
    if (!engineImage)
        return;
    // The texture's format decides how the bytes are read: only the same
    // format is uploaded.
    if (engineImage->getColorFormat() == texture->getColorFormat())
        texture->uploadImage(engineImage);
    else
        logError("Movie frame format %d does not match its texture", static_cast<int>(image.getColorFormat()));
    engineImage->drop();
}

bool EngineRenderer::getMovieTarget(vela::scene::ISceneNode*, int, void** target)
{
    if (target)
        *target = nullptr;
    return false;
}

}  // namespace trelvo
