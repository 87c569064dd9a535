/*
 * Holds the movie code that does not depend on a decoder: the process-wide hooks, the base class
 * state and the factory. The factory checks the file, builds the FFmpeg movie and hands it out
 * only if its status is not an error.
 */
#include "Rendering/Media/MovieTexture.h"

#include "Rendering/Media/MovieTextureFFmpeg.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

namespace trelvo {

namespace {

MovieTextureHooks& hooksStorage()
{
    // Created on first use, so it also works when called during static initialisation.
    static MovieTextureHooks hooks;
    return hooks;
}

}  // namespace

void setMovieTextureHooks(const MovieTextureHooks& hooks)
{
    hooksStorage() = hooks;
}

const MovieTextureHooks& getMovieTextureHooks()
{
    return hooksStorage();
}

IMovieTexture::IMovieTexture(IGeometry* geometry, IMovieTextureCallback* callback, const Path& path,
                             IRenderer* renderer, bool transparent)
    : path(path), transparent(transparent), geometry(geometry), renderer(renderer), callback(callback)
{
}

IMovieTexture::~IMovieTexture()
{
    // The frame image is owned here; the geometry, renderer and callback are only referred to.
    delete frameImage;
}

EPLAYBACK_STATUS IMovieTexture::getStatus(float* position)
{
    if (position)
        *position = getPosition();
    return status;
}

IMovieTexture* createMovieTexture(IGeometry* geometry, IMovieTextureCallback* callback, const Path& path,
                                  IRenderer* renderer, bool transparent)
{
    if (!geometry)
        return nullptr;
    if (!common::fileExists(path, false)) {
        logError("Non-existing movie file '%s', cannot create movie texture", path.asStringForLogging());
        return nullptr;
    }
    IMovieTexture* movie = new ClarvexMobileMovieTextureFFmpeg(geometry, callback, path, renderer, transparent);
    // The constructor reports failure through the status, so it is checked before the caller takes
    // ownership.
    if (movie->getStatus(nullptr) == EPLAYBACK_STATUS_ERROR) {
        delete movie;
        return nullptr;
    }
    return movie;
}

}  // namespace trelvo
