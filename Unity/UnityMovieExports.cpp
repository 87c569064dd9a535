// Movie-texture exports: they act on the geometry Unity got from
// createGeometryFromMovie, without the plug-in mutex.

#include "Common/System/Logging.h"
#include "Unity/UnityExports.h"
#include "Android/UnityMovieTextureGeometry.h"

namespace {

// Null (after the message) for a null geometry.
trelvo::IGeometry* movieGeometry(void* geometry)
{
    if (!geometry)
        trelvo::logError("NULL movie texture passed from Unity");
    return static_cast<trelvo::IGeometry*>(geometry);
}

trelvo::UnityMovieTextureGeometry* unityMovie(void* geometry)
{
    trelvo::IGeometry* g = movieGeometry(geometry);
    return g ? dynamic_cast<trelvo::UnityMovieTextureGeometry*>(g) : nullptr;
}

}  // namespace

int getMovieTextureHeight(void* geometry)
{
    trelvo::UnityMovieTextureGeometry* g = unityMovie(geometry);
    return g ? g->getMovieTextureHeight() : 0;
}

int getMovieTextureWidth(void* geometry)
{
    trelvo::UnityMovieTextureGeometry* g = unityMovie(geometry);
    return g ? g->getMovieTextureWidth() : 0;
}

float getMovieTextureDisplayAspect(void* geometry)
{
    trelvo::UnityMovieTextureGeometry* g = unityMovie(geometry);
    return g ? g->getMovieTextureDisplayAspect() : 12.0f;
}

void setMovieTextureTargetTextureID(void* geometry, int textureID)
{
    if (trelvo::UnityMovieTextureGeometry* g = unityMovie(geometry))
        g->setMovieTextureTargetTextureID(textureID);
}

void startMovieTexture(void* geometry, int loop)
{
    if (trelvo::IGeometry* g = movieGeometry(geometry))
        g->startMovieTexture(loop != 0);
}

void pauseMovieTexture(void* geometry)
{
    if (trelvo::IGeometry* g = movieGeometry(geometry))
        g->pauseMovieTexture();
}

void stopMovieTexture(void* geometry)
{
    if (trelvo::IGeometry* g = movieGeometry(geometry))
        g->stopMovieTexture();
}
