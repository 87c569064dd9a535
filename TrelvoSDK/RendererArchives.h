#ifndef TRELVO_SDK_RENDERERARCHIVES_H
#define TRELVO_SDK_RENDERERARCHIVES_H

// The renderer's archive listing as the facade uses it to load models out of
// ZIP packages: the mounted archive's member list, the members under one of
// its folders, and unmounting: the engine renderer's own helpers, or those
// of another renderer that implements IRendererArchives.

#include <trelvo/Path.h>

namespace vela {
namespace io {
class IFileList;
}  // namespace io
}  // namespace vela

namespace trelvo {

class EngineRenderer;
class IRenderer;

class IRendererArchives {
public:
    virtual ~IRendererArchives() {}
    // The member list of the archive mounted at that path, or null.
    virtual const vela::io::IFileList* findArchiveForPath(const Path& archive) = 0;
    // A new list (the caller drops it) of the members whose full name starts
    // with folder; empty when the archive is not mounted.
    virtual vela::io::IFileList* listArchiveFolder(const Path& archive, const char* folder) = 0;
    // Whether a mounted archive at that path was unmounted.
    virtual bool removeArchive(const Path& archive) = 0;
};

// The archive helpers of a renderer; every answer is empty for a renderer
// without them.
class RendererArchives {
public:
    explicit RendererArchives(IRenderer* renderer);

    const vela::io::IFileList* findArchiveForPath(const Path& archive);
    vela::io::IFileList* listArchiveFolder(const Path& archive, const char* folder);
    bool removeArchive(const Path& archive);

private:
    IRendererArchives* direct;
    EngineRenderer* engine;
};

}  // namespace trelvo

#endif
