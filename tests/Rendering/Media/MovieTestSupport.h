/*
 * Lets movie tests control time and see what a movie hands to its geometry without reading the
 * screen. ScopedMovieHooks puts a hand-moved clock behind playback, RecordingGeometry notes the
 * texture, pictures and size it receives, and EndCounter notes when a movie ends. The hooks are
 * global, so the scope has to be open before a movie that should use the clock is created.
 */
#ifndef TRELVO_TESTS_RENDERING_MOVIETESTSUPPORT_H
#define TRELVO_TESTS_RENDERING_MOVIETESTSUPPORT_H

// Test movies (tests/support/TestMovies.h), a playback clock the test moves
// by hand, and a geometry that records what the movie hands it.

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Media/MovieTexture.h"

#include <trelvo/IMovieTextureCallback.h>

#include "Common/Images/Image.h"
#include "Common/System/Timer.h"

#include "engine/scene/nodes/ISceneNode.h"
#include "tests/support/BareSceneNode.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMovies.h"
#include "engine/video/materials/SMaterial.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace trelvo {
namespace movietest {

using testsupport::MovieRecipe;
using testsupport::makeMovie;
using testsupport::runFfmpeg;

using ManualClock = testsupport::ManualClock;

// Installs the manual clock (and optionally other hooks) for a scope.
struct ScopedMovieHooks {
    // Takes the hooks by value, so filling in the timer does not change the caller's copy. A timer
    // the caller has chosen is kept.
    explicit ScopedMovieHooks(MovieTextureHooks hooks = MovieTextureHooks())
    {
        if (!hooks.createTimer)
            hooks.createTimer = &ManualClock::create;
        setMovieTextureHooks(hooks);
    }
    // Puts back the defaults, not the hooks that were there before, so leaving an inner scope also
    // ends the effect of an outer one.
    ~ScopedMovieHooks() { setMovieTextureHooks(MovieTextureHooks()); }
};

using testsupport::Rgb;
using testsupport::expectColourSegmentsInTurn;
using testsupport::near;

using BareNode = testsupport::BareSceneNode;

// A geometry of a chosen type that records the movie's texture, pictures
// and sizing, and whose "rendered" state the test sets.
class RecordingGeometry : public Geometry {
public:
    // The renderer may be null; the overrides below test for that.
    RecordingGeometry(EngineRenderer* renderer, vela::scene::ISceneNode* node,
                      EGEOMETRY_TYPE type = EGEOMETRY_TYPE_PLANE)
        : Geometry(renderer, node), type(type)
    {
    }
    EGEOMETRY_TYPE getType() const override { return type; }
    // Without a renderer the flag alone decides. With one, both must agree, so a test can hide the
    // geometry but cannot make a culled one count as rendered.
    bool getIsRendered() const override { return rendered && (!renderer || Geometry::getIsRendered()); }
    bool setTexture(const stlcompat::String& name, const ImageStruct& image, bool updateable) override
    {
        textureName = name.c_str();
        textureWidth = image.width;
        textureHeight = image.height;
        textureUpdateable = updateable;
        // Without a renderer there is nothing to upload to, so success is reported and the movie
        // can carry on.
        return renderer ? Geometry::setTexture(name, image, updateable) : true;
    }
    void uploadMovieFrame(const graphics::Image& image) override
    {
        ++pictures;
        pictureWidth = image.getWidth();
        pictureHeight = image.getHeight();
        // Finds the middle pixel: row height / 2 times the stride, plus column width / 2 times 4
        // bytes. For 32 x 32 that is 16 strides plus 64 bytes. The stride is used because rows may
        // be padded, and the cast makes the product size_t.
        const unsigned char* p =
            image.getData() + static_cast<size_t>(image.getHeight() / 2) * image.getStride() + (image.getWidth() / 2) * 4;
        last = Rgb{p[0], p[1], p[2]};
        lastAlpha = p[3];
        Geometry::uploadMovieFrame(image);
    }
    // Only records the size and does not call the base class, so the geometry itself is not
    // resized.
    void fitToMovie(float w, float h) override
    {
        fitWidth = w;
        fitHeight = h;
    }

    EGEOMETRY_TYPE type;
    bool rendered = true;
    std::string textureName;
    int textureWidth = 0, textureHeight = 0;
    bool textureUpdateable = false;
    int pictures = 0;
    int pictureWidth = 0, pictureHeight = 0;
    // No real colour has -1, so a test can tell that no picture has come yet from a black one.
    Rgb last{-1, -1, -1};
    int lastAlpha = -1;
    float fitWidth = 0, fitHeight = 0;
};

// Counts movie ends.
struct EndCounter : public IMovieTextureCallback {
    // The count separates a single end from repeated ones, while the pointers hold the arguments
    // of the latest call.
    void onMovieTextureEnd(IMovieTexture* movie, IGeometry* geometry) override
    {
        ++ends;
        lastMovie = movie;
        lastGeometry = geometry;
    }
    int ends = 0;
    IMovieTexture* lastMovie = nullptr;
    IGeometry* lastGeometry = nullptr;
};

}  // namespace movietest
}  // namespace trelvo

#endif
