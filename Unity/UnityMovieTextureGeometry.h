#ifndef TRELVO_UNITY_UNITYMOVIETEXTUREGEOMETRY_H
#define TRELVO_UNITY_UNITYMOVIETEXTUREGEOMETRY_H

// The movie geometry the Unity build's null renderer hands out: a decoder
// whose frames go into a texture Unity owns. The plug-in's movie-texture
// exports reach it through these operations.

#include <trelvo/IGeometry.h>
#include <trelvo/IMovieTextureCallback.h>

namespace trelvo {

class UnityMovieTextureGeometry : public IGeometry {
public:
    virtual int getMovieTextureHeight() = 0;
    virtual float getMovieTextureDisplayAspect() = 0;
    virtual int getMovieTextureWidth() = 0;
    virtual void setMovieTextureCallback(IMovieTextureCallback* callback) = 0;
    virtual void setMovieTextureTargetTextureID(int textureID) = 0;
    virtual void updateMovieTexture() = 0;
};

}  // namespace trelvo

#endif
