#ifndef TRELVO_IMOVIETEXTURECALLBACK_H
#define TRELVO_IMOVIETEXTURECALLBACK_H

#include <trelvo/Config.h>
#include <trelvo/IGeometry.h>

namespace trelvo {

class IMovieTexture;

/// Notified by a movie texture when its playback has ended.
class TRELVO_API IMovieTextureCallback {
public:
    IMovieTextureCallback();
    /// Copies (an interface carries no state of its own).
    IMovieTextureCallback(const IMovieTextureCallback& other);
    /// Copies (an interface carries no state of its own).
    IMovieTextureCallback& operator=(const IMovieTextureCallback& other);
    virtual ~IMovieTextureCallback();

    /// movieTexture, the movie of geometry, has played to its end; called on the rendering thread.
    virtual void onMovieTextureEnd(IMovieTexture* movieTexture, IGeometry* geometry) = 0;
};

}  // namespace trelvo

#endif
