// Movie-texture exports: they act on the geometry Unity got from
// createGeometryFromMovie, without the plug-in mutex. Handles the plug-in
// did not make, or that were deleted, are refused.

#include "Unity/UnityExports.h"
#include "Unity/UnityMovieHandles.h"
#include "Android/UnityMovieTextureGeometry.h"

namespace {

// Runs 'action' on the Unity movie geometry behind a live handle.
template <class Action>
void withUnityMovie(void* handle, const char* what, Action action)
{
    // The action runs inside MovieHandles::with, while that list's std::mutex is held. It must not
    // call back into movieHandles(), because that mutex is not recursive and the thread would
    // block on itself.
    trelvo::unity::movieHandles().with(handle, what, [&](trelvo::IGeometry* geometry) {
        // A live handle only proves that the object is an IGeometry. If it is some other geometry
        // class the cast gives null, the action is skipped without a log line, and the caller
        // keeps its default.
        if (trelvo::UnityMovieTextureGeometry* movie = dynamic_cast<trelvo::UnityMovieTextureGeometry*>(geometry))
            action(movie);
    });
}

}  // namespace

// Returns 0 when the handle is refused or the geometry is not a UnityMovieTextureGeometry, since
// height is then never assigned.
int getMovieTextureHeight(void* geometry)
{
    int height = 0;
    // Capturing the local by reference is fine because the action has finished, or was skipped,
    // before withUnityMovie returns.
    withUnityMovie(geometry, "getMovieTextureHeight",
                   [&](trelvo::UnityMovieTextureGeometry* g) { height = g->getMovieTextureHeight(); });
    return height;
}

int getMovieTextureWidth(void* geometry)
{
    int width = 0;
    withUnityMovie(geometry, "getMovieTextureWidth",
                   [&](trelvo::UnityMovieTextureGeometry* g) { width = g->getMovieTextureWidth(); });
    return width;
}

float getMovieTextureDisplayAspect(void* geometry)
{
    // Stays the result when the action does not run, so here a refused handle does not give 0 as
    // it does for width and height.
    float aspect = 12.0f;
    withUnityMovie(geometry, "getMovieTextureDisplayAspect",
                   [&](trelvo::UnityMovieTextureGeometry* g) { aspect = g->getMovieTextureDisplayAspect(); });
    return aspect;
}

void setMovieTextureTargetTextureID(void* geometry, int textureID)
{
    withUnityMovie(geometry, "setMovieTextureTargetTextureID",
                   [&](trelvo::UnityMovieTextureGeometry* g) { g->setMovieTextureTargetTextureID(textureID); });
}

void startMovieTexture(void* geometry, int loop)
{
    // Starting, pausing and stopping are called on IGeometry itself, so these three exports use
    // the handle list directly and need no downcast.
    trelvo::unity::movieHandles().with(geometry, "startMovieTexture",
                                       [&](trelvo::IGeometry* g) { g->startMovieTexture(loop != 0); });
}

void pauseMovieTexture(void* geometry)
{
    trelvo::unity::movieHandles().with(geometry, "pauseMovieTexture",
                                       [](trelvo::IGeometry* g) { g->pauseMovieTexture(); });
}

void stopMovieTexture(void* geometry)
{
    trelvo::unity::movieHandles().with(geometry, "stopMovieTexture",
                                       [](trelvo::IGeometry* g) { g->stopMovieTexture(); });
}
