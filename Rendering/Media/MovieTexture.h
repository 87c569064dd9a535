#ifndef TRELVO_RENDERING_MOVIETEXTURE_H
#define TRELVO_RENDERING_MOVIETEXTURE_H

// A movie playing as a geometry's texture. Everything runs on the renderer's
// thread from the geometry's per-frame update; playback commands may come
// from any thread.

#include <trelvo/GeometryTypes.h>
#include <trelvo/Path.h>

#include <trelvo/TrelvoTypes.h>

#include <atomic>
#include <cstddef>

namespace trelvo {

class IRenderer;
class IGeometry;
class IMovieTextureCallback;

namespace common {
class ITimer;
}
namespace graphics {
class Image;
}
namespace platform {
namespace audio {
class IAudioOutput;
}
}  // namespace platform

class IMovieTexture {
public:
    IMovieTexture(IGeometry* geometry, IMovieTextureCallback* callback, const Path& path, IRenderer* renderer,
                  bool transparent);
    IMovieTexture(const IMovieTexture&) = delete;
    IMovieTexture& operator=(const IMovieTexture&) = delete;

    // One step of playback; called once per frame.
    virtual void update() = 0;
    virtual void play(bool loop) = 0;
    virtual void pause() = 0;
    // Stops and rewinds to the start.
    virtual void stop() = 0;
    virtual const Path& getPath() const { return path; }
    // The status; position (when given) receives getPosition().
    virtual EPLAYBACK_STATUS getStatus(float* position);
    virtual bool isPlaying() const { return status == EPLAYBACK_STATUS_PLAYING; }
    virtual bool isLooping() const { return looping; }
    virtual void onApplicationPause() = 0;
    virtual void onApplicationResume() = 0;
    virtual ~IMovieTexture();
    // Shows the first picture and sizes the geometry to the movie.
    virtual void prepareFirstFrame() {}
    // Kept for the renderer's movie-target hook; has no effect.
    virtual void setTargetTexture(int) {}
    // Seconds played; -1 when the implementation has no position.
    virtual float getPosition() { return -1.0f; }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    common::ECOLOR_FORMAT getColorFormat() const { return colorFormat; }
    // Width over height of the shown picture (halved for a transparent movie).
    float getDisplayAspect() const { return displayAspect; }
    bool isTransparent() const { return transparent; }
    IGeometry* getGeometry() const { return geometry; }
    // The picture last handed to the geometry (null before the first).
    const graphics::Image* getFrameImage() const { return frameImage; }

protected:
    int width = 0;
    int height = 0;
    common::ECOLOR_FORMAT colorFormat = static_cast<common::ECOLOR_FORMAT>(0);
    float displayAspect = 0.0f;
    common::ITimer* timer = nullptr;
    Path path;
    // Read by other threads without the movie's lock.
    std::atomic<bool> looping{false};
    bool transparent;
    std::atomic<EPLAYBACK_STATUS> status{EPLAYBACK_STATUS_STOPPED};
    bool opened = false;
    IGeometry* geometry;
    IRenderer* renderer;
    graphics::Image* frameImage = nullptr;
    IMovieTextureCallback* callback;
};

// Null without a geometry, for a missing file, or when the movie does not open.
IMovieTexture* createMovieTexture(IGeometry* geometry, IMovieTextureCallback* callback, const Path& path,
                                  IRenderer* renderer, bool transparent);

// Replaceable pieces of movie playback, for tests and benchmarks. A null
// member keeps the default: common::createTimer, the process's audio output
// (platform::audio::createAudioOutput) and calloc for the audio blocks.
struct MovieTextureHooks {
    common::ITimer* (*createTimer)() = nullptr;
    platform::audio::IAudioOutput* (*createAudioOutput)() = nullptr;
    void* (*allocateAudioBlock)(size_t bytes) = nullptr;
};
void setMovieTextureHooks(const MovieTextureHooks& hooks);
const MovieTextureHooks& getMovieTextureHooks();

}  // namespace trelvo

#endif
