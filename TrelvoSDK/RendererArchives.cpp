// Archive helpers of the renderer for model packages.
#include "TrelvoSDK/RendererArchives.h"

#include "Rendering/EngineRenderer.h"

#include "Common/FileSystem.h"

#include "engine/io/IFileArchive.h"
#include "engine/io/IFileList.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/path.h"
#include "engine/scene/ISceneManager.h"

#include <string>

namespace trelvo {

RendererArchives::RendererArchives(IRenderer* renderer) : direct(nullptr), fileSystem(nullptr)
{
    direct = dynamic_cast<IRendererArchives*>(renderer);
    if (direct)
        return;
    EngineRenderer* engine = dynamic_cast<EngineRenderer*>(renderer);
    if (engine && engine->getSceneManager())
        fileSystem = engine->getSceneManager()->getFileSystem();
}

const vela::io::IFileList* RendererArchives::findArchiveForPath(const Path& archive)
{
    if (direct)
        return direct->findArchiveForPath(archive);
    if (!fileSystem)
        return nullptr;
    const vela::io::path wanted = fileSystem->getAbsolutePath(toEngineString(archive));
    for (vela::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i) {
        vela::io::IFileArchive* mounted = fileSystem->getFileArchive(i);
        const vela::io::IFileList* list = mounted ? mounted->getFileList() : nullptr;
        if (list && fileSystem->getAbsolutePath(list->getPath()) == wanted)
            return list;
    }
    return nullptr;
}

vela::io::IFileList* RendererArchives::listArchiveFolder(const Path& archive, const char* folder)
{
    if (direct)
        return direct->listArchiveFolder(archive, folder);
    if (!fileSystem)
        return nullptr;
    vela::io::path name = toEngineString(archive);
    name += L"/";
    name += vela::io::fromNativePath(folder);
    vela::io::IFileList* result = fileSystem->createEmptyFileList(name, true, false);
    const vela::io::IFileList* members = findArchiveForPath(archive);
    if (!result || !members)
        return result;
    const std::string prefix = folder;
    for (vela::u32 i = 0; i < members->getFileCount(); ++i) {
        const std::string full = vela::io::toNativePath(members->getFullFileName(i));
        if (full.compare(0, prefix.size(), prefix) == 0)
            result->addItem(members->getFullFileName(i), 0, false, 0);
    }
    return result;
}

bool RendererArchives::removeArchive(const Path& archive)
{
    if (direct)
        return direct->removeArchive(archive);
    if (!fileSystem)
        return false;
    const vela::io::path wanted = fileSystem->getAbsolutePath(toEngineString(archive));
    for (vela::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i) {
        vela::io::IFileArchive* mounted = fileSystem->getFileArchive(i);
        const vela::io::IFileList* list = mounted ? mounted->getFileList() : nullptr;
        if (list && fileSystem->getAbsolutePath(list->getPath()) == wanted)
            return fileSystem->removeFileArchive(i);
    }
    return false;
}

}  // namespace trelvo
