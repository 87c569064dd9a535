#ifndef TRELVO_ANDROID_NULLRENDERERANDROID_H
#define TRELVO_ANDROID_NULLRENDERERANDROID_H

// The null renderer of the Android library (render system 0, the state the
// Unity plug-in keeps the SDK in): beyond drawing nothing it makes, steps,
// lists and deletes the Unity movie geometries, which it owns.

#include "Rendering/Renderer/NullRenderer.h"

#include <trelvo/IMovieTextureCallback.h>

#include <vector>

namespace trelvo {

class UnityMovieTextureGeometry;

class NullRendererAndroid : public NullRenderer {
public:
    NullRendererAndroid(int screenRotation, ITrelvoSDK* sdk);
    ~NullRendererAndroid() override;

    // A geometry playing the movie, stopped at its first frame; null (after
    // an error line) for a missing file or a movie that does not open.
    UnityMovieTextureGeometry* createGeometryFromMovie(const Path& moviePath, bool transparent,
                                                       IMovieTextureCallback* movieCallback);
    // Also steps every movie geometry, in creation order.
    void drawFrame(ITrelvoSDKCallback* callback) override;
    stlcompat::Vector<IGeometry*> getLoadedGeometries() override;
    // Deletes a geometry this renderer made; false for any other.
    bool unloadGeometry(IGeometry* geometry) override;

private:
    std::vector<UnityMovieTextureGeometry*> movieGeometries;
    // Unloaded while drawFrame steps the movies; deleted after the steps.
    std::vector<UnityMovieTextureGeometry*> retiredGeometries;
    bool stepping = false;
};

}  // namespace trelvo

#endif
