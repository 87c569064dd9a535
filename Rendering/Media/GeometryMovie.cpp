// The movie-texture operations of a geometry.
#include "Rendering/Geometries/Geometry.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Media/MovieTexture.h"

#include "Common/System/Logging.h"

#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace trelvo {

// The previous movie goes first, so a failed creation leaves the geometry with no movie at all. On
// success only the first frame is prepared; playback waits for startMovieTexture.
bool Geometry::setMovieTexture(const Path& moviePath, bool transparent)
{
    removeMovieTexture();
    movieTexture = createMovieTexture(this, movieTextureCallback, moviePath, renderer, transparent);
    if (!movieTexture) {
        logError("MovieTexture could not be created!");
        return false;
    }
    transparentTexture = transparent;
    movieTexture->prepareFirstFrame();
    return true;
}

bool Geometry::setMovieTexture(const stlcompat::String& moviePath, bool transparent)
{
    return setMovieTexture(Path::fromFSEncoding(moviePath.c_str()), transparent);
}

void Geometry::removeMovieTexture()
{
    if (updatingMovieTexture && movieTexture) {
        // Called from within the movie's own step: it goes when the step returns.
        delete retiredMovieTexture;
        retiredMovieTexture = movieTexture;
    } else {
        delete movieTexture;
        delete retiredMovieTexture;
        retiredMovieTexture = nullptr;
    }
    // Cleared on both paths, so that later play, pause, stop and upload calls find no movie and do
    // nothing.
    movieTexture = nullptr;
}

void Geometry::updateMovieTexture()
{
    if (!movieTexture)
        return;
    // update() can lead back into this geometry, for example to a removal. The flag tells
    // removeMovieTexture that the movie's own code is still on the call stack.
    updatingMovieTexture = true;
    movieTexture->update();
    updatingMovieTexture = false;
    // Frees a movie that was removed during the step; otherwise the pointer is null and the delete
    // does nothing.
    delete retiredMovieTexture;
    retiredMovieTexture = nullptr;
}

void Geometry::startMovieTexture(bool loop)
{
    // Remembered even without a movie, since getMovieTextureStatus reports it.
    movieLooping = loop;
    if (movieTexture)
        movieTexture->play(loop);
}

void Geometry::pauseMovieTexture()
{
    if (movieTexture)
        movieTexture->pause();
}

void Geometry::stopMovieTexture()
{
    if (movieTexture)
        movieTexture->stop();
}

// Without a movie the answer is the error status at position 0, with looping as last requested.
MovieTextureStatus Geometry::getMovieTextureStatus()
{
    MovieTextureStatus status;
    status.playbackStatus = EPLAYBACK_STATUS_ERROR;
    status.currentPosition = 0.0f;
    status.looping = movieLooping;
    if (movieTexture)
        status.playbackStatus = movieTexture->getStatus(&status.currentPosition);
    return status;
}

void Geometry::onApplicationPause()
{
    if (movieTexture)
        movieTexture->onApplicationPause();
}

void Geometry::onApplicationResume()
{
    if (movieTexture)
        movieTexture->onApplicationResume();
}

bool Geometry::setMovieTextureTarget(int textureId)
{
    if (!movieTexture)
        return false;
    void* target = nullptr;
    if (renderer)
        renderer->getMovieTarget(node, textureId, &target);
    movieTexture->setTargetTexture(textureId);
    return false;
}

void Geometry::uploadMovieFrame(const graphics::Image& image)
{
    // A frame that arrives without a movie or a renderer is dropped.
    if (movieTexture && renderer)
        renderer->updateNodeTexture(node, image);
}

bool Geometry::setMovieTextureAndFit(const Path& moviePath, bool transparent)
{
    if (!setMovieTexture(moviePath, transparent))
        return false;
    if (node) {
        // Stretch the quad's texture coordinates over the whole picture.
        auto* meshNode = dynamic_cast<vela::scene::IMeshSceneNode*>(node);
        // Other kinds of node have no mesh to adjust and go straight on to the scaling. The mesh
        // is changed in place, so anything else that uses it shows the new coordinates too.
        vela::scene::IMesh* mesh = meshNode ? meshNode->getMesh() : nullptr;
        if (mesh && mesh->getMeshBufferCount() > 0) {
            vela::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(0);
            for (vela::u32 i = 0; i < buffer->getVertexCount(); ++i) {
                vela::core::vector2df& tc = buffer->getTCoords(i);
                // Coordinates strictly between 0.3 and 1 snap to 1, while those near 0 stay: 0.75
                // becomes 1 and 0.25 is kept. Running this again on the same mesh changes nothing.
                if (tc.X > 0.3f && tc.X < 1.0f)
                    tc.X = 1.0f;
                if (tc.Y > 0.3f && tc.Y < 1.0f)
                    tc.Y = 1.0f;
            }
        }
    }
    const float w = static_cast<float>(movieTexture->getWidth());
    const float h = static_cast<float>(movieTexture->getHeight());
    // A 640 by 480 movie with a display aspect of 1 is scaled to 3.2 by 2.4; the aspect stretches
    // the width only.
    setScale(Vector3d(movieTexture->getDisplayAspect() * w * 0.005f, h * 0.005f, 1.0f), true);
    return true;
}

// Does nothing with the reported size; setMovieTextureAndFit does the scaling here.
void Geometry::fitToMovie(float, float) {}

}  // namespace trelvo
