#include "Android/NullRendererAndroid.h"

#include "Android/UnityMovieTextureGeometry.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <algorithm>

namespace trelvo {

NullRendererAndroid::NullRendererAndroid(int screenRotation, ITrelvoSDK* sdk) : NullRenderer(screenRotation, sdk) {}

NullRendererAndroid::~NullRendererAndroid()
{
    for (UnityMovieTextureGeometry* geometry : movieGeometries)
        delete geometry;
    movieGeometries.clear();
    for (UnityMovieTextureGeometry* geometry : retiredGeometries)
        delete geometry;
    retiredGeometries.clear();
}

UnityMovieTextureGeometry* NullRendererAndroid::createGeometryFromMovie(const Path& moviePath, bool transparent,
                                                                        IMovieTextureCallback* movieCallback)
{
    if (!common::fileExists(moviePath, false)) {
        logError("File does not exist: %s", moviePath.asStringForLogging());
        return nullptr;
    }
    UnityMovieTextureGeometry* geometry = new UnityMovieTextureGeometry(this);
    geometry->setMovieTextureCallback(movieCallback);
    if (!geometry->setMovieTexture(moviePath, transparent)) {
        delete geometry;
        return nullptr;
    }
    movieGeometries.push_back(geometry);
    return geometry;
}

void NullRendererAndroid::drawFrame(ITrelvoSDKCallback* callback)
{
    NullRenderer::drawFrame(callback);
    // A movie's end callback may unload geometries, its own too: those go
    // once the steps are done.
    stepping = true;
    for (size_t i = 0; i < movieGeometries.size(); ++i)
        movieGeometries[i]->updateMovieTexture();
    stepping = false;
    for (UnityMovieTextureGeometry* geometry : retiredGeometries)
        delete geometry;
    retiredGeometries.clear();
}

stlcompat::Vector<IGeometry*> NullRendererAndroid::getLoadedGeometries()
{
    stlcompat::Vector<IGeometry*> loaded;
    for (UnityMovieTextureGeometry* geometry : movieGeometries)
        loaded.push_back(geometry);
    return loaded;
}

bool NullRendererAndroid::unloadGeometry(IGeometry* geometry)
{
    auto found = std::find(movieGeometries.begin(), movieGeometries.end(), geometry);
    if (found == movieGeometries.end())
        return false;
    UnityMovieTextureGeometry* movieGeometry = *found;
    movieGeometries.erase(found);
    if (stepping)
        retiredGeometries.push_back(movieGeometry);
    else
        delete movieGeometry;
    return true;
}

}  // namespace trelvo
