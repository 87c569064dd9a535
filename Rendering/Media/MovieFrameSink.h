#ifndef TRELVO_RENDERING_MOVIEFRAMESINK_H
#define TRELVO_RENDERING_MOVIEFRAMESINK_H

// Where a movie texture hands its pictures: the geometry that shows them,
// whichever renderer draws it (or none, when the application draws).

namespace trelvo {

namespace graphics {
class Image;
}

class IMovieFrameSink {
public:
    virtual ~IMovieFrameSink() = default;
    // The picture that is due; called on the thread that steps the movie.
    virtual void uploadMovieFrame(const graphics::Image& frame) = 0;
    // The size the geometry should take for the movie (display aspect applied).
    virtual void fitToMovie(float, float) {}
};

}  // namespace trelvo

#endif
