// The Unity movie geometry's movie: the decoder it owns, playback forwarded
// to it, and the upload of presented frames into Unity's texture.

#include "Android/UnityMovieTextureGeometry.h"

#include "Android/NullRendererAndroid.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Rendering/Media/MovieTexture.h"

#include <GL/gl.h>

namespace trelvo {

namespace {

// The smallest power of two not below n (1 for n up to 1).
int powerOfTwoAtLeast(int n)
{
    int p = 1;
    // The bound stops at 2^30, as one more shift would overflow a 32-bit int. Examples: 640 gives
    // 1024, 480 gives 512 and 512 stays 512.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

}  // namespace

// The renderer is not owned; it is only kept to be passed on to each new decoder.
UnityMovieTextureGeometry::UnityMovieTextureGeometry(NullRendererAndroid* renderer) : renderer(renderer) {}

UnityMovieTextureGeometry::~UnityMovieTextureGeometry()
{
    delete movie;
}

bool UnityMovieTextureGeometry::getIsRendered() const
{
    return true;
}

bool UnityMovieTextureGeometry::isVisible() const
{
    return true;
}

void UnityMovieTextureGeometry::onApplicationPause() {}

void UnityMovieTextureGeometry::onApplicationResume() {}

bool UnityMovieTextureGeometry::setTexture(const stlcompat::String&, const ImageStruct& image, bool)
{
    width = image.width;
    height = image.height;
    return true;
}

bool UnityMovieTextureGeometry::setMovieTexture(const stlcompat::String& moviePath, bool transparent)
{
    return setMovieTexture(Path::fromFSEncoding(moviePath.c_str()), transparent);
}

bool UnityMovieTextureGeometry::setMovieTexture(const Path& moviePath, bool transparent)
{
    // The old decoder goes first, so two never exist side by side. The pointer is cleared because
    // the new decoder receives this object and can call it while opening, when movie must not
    // point to the deleted one.
    delete movie;
    movie = nullptr;
    movie = createMovieTexture(this, callback, moviePath, renderer, transparent);
    if (!movie) {
        logError("Movie texture could not be created!");
        return false;
    }
    movie->prepareFirstFrame();
    return true;
}

void UnityMovieTextureGeometry::stopMovieTexture()
{
    if (movie)
        movie->stop();
}

void UnityMovieTextureGeometry::startMovieTexture(bool loop)
{
    if (movie)
        movie->play(loop);
}

void UnityMovieTextureGeometry::pauseMovieTexture()
{
    if (movie)
        movie->pause();
}

MovieTextureStatus UnityMovieTextureGeometry::getMovieTextureStatus()
{
    MovieTextureStatus status;
    // Error is the answer without a decoder; otherwise getStatus replaces it and fills in the
    // position.
    status.playbackStatus = EPLAYBACK_STATUS_ERROR;
    status.currentPosition = 0.0f;
    status.looping = false;
    if (movie)
        status.playbackStatus = movie->getStatus(&status.currentPosition);
    return status;
}

int UnityMovieTextureGeometry::getMovieTextureHeight()
{
    return height;
}

float UnityMovieTextureGeometry::getMovieTextureDisplayAspect()
{
    return movie ? movie->getDisplayAspect() : 0.0f;
}

int UnityMovieTextureGeometry::getMovieTextureWidth()
{
    return width;
}

void UnityMovieTextureGeometry::setMovieTextureCallback(IMovieTextureCallback* movieCallback)
{
    // Only stored here: a decoder gets the callback when setMovieTexture creates it, so set it
    // before that call.
    callback = movieCallback;
}

void UnityMovieTextureGeometry::setMovieTextureTargetTextureID(int textureID)
{
    targetTextureId = textureID;
}

void UnityMovieTextureGeometry::updateMovieTexture()
{
    if (movie)
        movie->update();
}

// Records the frame size, binds the target, uploads according to the colour format and puts the
// earlier binding back. Needs a current OpenGL context on the calling thread.
void UnityMovieTextureGeometry::uploadMovieFrame(const graphics::Image& frame)
{
    const int w = frame.getWidth();
    const int h = frame.getHeight();
    // Recorded even without a target, so the size can be queried before a texture is supplied.
    width = w;
    height = h;
    // Read once, so the bind and the later exchange use the same id even if the script thread
    // changes it meanwhile.
    const int target = targetTextureId.load();
    if (target == kNoTarget)
        return;

    // A marker that survives if the query writes nothing; in that case no binding is restored at
    // the end.
    GLint previous = -999;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    // OpenGL ES 2 refuses this enable with GL_INVALID_ENUM; that is expected.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(target));

    const int format = static_cast<int>(frame.getColorFormat());
    if (format == common::ECF_RGBA8) {
        // Unity's texture already has the storage.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.getData());
    } else if (format == common::ECF_BGRA8) {
        // Storage is created once, with power-of-two sides: a 640 by 480 frame gets 1024 by 512
        // and fills only the part that starts at offset 0, 0.
        if (!storageAllocated) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, powerOfTwoAtLeast(w), powerOfTwoAtLeast(h), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, nullptr);
            storageAllocated = true;
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, frame.getData());
        const GLenum error = glGetError();
        // GL_INVALID_ENUM is let through because the glEnable above can leave it behind.
        if (error != GL_NO_ERROR && error != GL_INVALID_ENUM)
            logError("OpenGL error in movie texture upload (0x%ux)", static_cast<unsigned int>(error));
    } else {
        logError("Video frame color format %d not implemented", format);
        // Only a new target resumes uploads. Kept when the script thread
        // set another target meanwhile.
        int seen = target;
        // The exchange writes the current value into seen when it fails, hence the copy. If target
        // is 7 and the script thread has set 9, 9 stays; otherwise the id becomes kNoTarget and
        // later frames return early instead of logging again.
        targetTextureId.compare_exchange_strong(seen, kNoTarget);
    }

    // The code that renders around this upload expects its own texture to be bound still.
    if (previous != -999)
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

}  // namespace trelvo
