// Archive helpers of the renderer for model packages.
#include "TrelvoSDK/RendererArchives.h"

#include "Rendering/Renderer/EngineRenderer.h"

namespace trelvo {

// At most one pointer is set, and the interface wins over the engine class. A null renderer leaves
// both null. Neither is owned, so the renderer must outlive this object.
RendererArchives::RendererArchives(IRenderer* renderer)
    : direct(dynamic_cast<IRendererArchives*>(renderer)), engine(nullptr)
{
    if (!direct)
        engine = dynamic_cast<EngineRenderer*>(renderer);
}

const vela::io::IFileList* RendererArchives::findArchiveForPath(const Path& archive)
{
    // The choice made in the constructor decides the target; with neither pointer set the answer
    // is null.
    if (direct)
        return direct->findArchiveForPath(archive);
    return engine ? engine->findArchiveForPath(archive) : nullptr;
}

vela::io::IFileList* RendererArchives::listArchiveFolder(const Path& archive, const char* folder)
{
    if (direct)
        return direct->listArchiveFolder(archive, folder);
    return engine ? engine->listArchiveFolder(archive, folder) : nullptr;
}

bool RendererArchives::removeArchive(const Path& archive)
{
    // False also covers a renderer without archive helpers.
    if (direct)
        return direct->removeArchive(archive);
    return engine ? engine->removeArchive(archive) : false;
}

}  // namespace trelvo
