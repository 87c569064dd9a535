// A movie on a model geometry of the engine renderer: the renderer's own
// texture path, its per-frame geometry update and its culling drive it.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "MovieTestSupport.h"

#include "Rendering/Geometries/Geometry3D.h"

#include <map>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;
using movietest::ManualClock;
using movietest::Rgb;

// Plays a generated movie on a quad model in the engine renderer and checks the colours that reach
// the screen. The fixture writes the model files, makes the movie and puts a hand-moved clock
// behind playback. Time passes only when a test advances that clock, and a frame is drawn after
// each step so that the movie can follow. The tests skip themselves when the movie could not be
// made.
class MovieGeometryTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        // The clock is shared by all tests, so it starts again from zero here.
        ManualClock::now() = 0.0;
        const std::string any = tempPath("x");
        // Cuts the separator and the x off the path, which leaves the temporary directory.
        dir = any.substr(0, any.size() - 2);
        geomtest::writeQuadrantImage(dir + "/quad.png");
        // The model names its material file and that names the image, both without a directory, so
        // all three are written side by side.
        geomtest::writeText(dir + "/quad.obj", geomtest::objText("quad.mtl", 100.0f));
        geomtest::writeText(dir + "/quad.mtl", geomtest::mtlText("quad.png"));
        movietest::MovieRecipe recipe;
        recipe.width = 32;
        recipe.height = 32;
        // Only remembered here; each test decides to skip, since a machine without a working
        // ffmpeg is no failure of the renderer.
        made = movietest::makeMovie(dir + "/colours.mp4", recipe);
        renderer->setClearColor(0, 0, 0, 255);
        // Places system 1 on the viewing axis 1000 mm in front of the camera, so a geometry at its
        // origin is in view.
        trackCOS(1, Vector3d(0, 0, -1000));
    }
    Rgb centre()
    {
        // Asks the renderer where the origin of system 1 lands on the screen rather than assuming
        // the middle of the window.
        const Vector2d p = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 0, 0), false);
        const Pixel px = shot(static_cast<int>(p.x), static_cast<int>(p.y));
        return Rgb{px.r, px.g, px.b};
    }
    void play(double seconds)
    {
        // The small margin keeps rounding in the repeated additions from causing an extra step:
        // 0.6 seconds gives 30 frames. The clock moves first, so the frame sees the new time.
        for (double t = 0.0; t < seconds - 1e-9; t += 0.02) {
            ManualClock::advance(0.02);
            frame();
        }
    }
    // A member, so the manual clock is installed before SetUp() and stays until after TearDown().
    movietest::ScopedMovieHooks hooks;
    std::string dir;
    bool made = false;
};

TEST_F(MovieGeometryTest, ModelShowsTheMovieAsTheRendererDrawsFrames)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    IGeometry* g = renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path());
    ASSERT_TRUE(g);
    // The geometry reports to this local object, so it is unloaded at the end of the test, before
    // the counter goes out of scope.
    movietest::EndCounter ends;
    dynamic_cast<Geometry*>(g)->setMovieTextureCallback(&ends);
    ASSERT_TRUE(g->setMovieTexture(Path::fromUTF8((dir + "/colours.mp4").c_str())));
    // A frame with the clock standing still must already show the first picture, which is red.
    frame();
    EXPECT_TRUE(movietest::near(centre(), Rgb{255, 0, 0})) << "the first picture replaces the model's texture";
    // Played with false, the movie runs through once: one end is counted below and the status
    // becomes stopped.
    g->startMovieTexture(false);
    movietest::expectColourSegmentsInTurn([this](double seconds) { play(seconds); }, [this] { return centre(); });
    // Out of view it waits.
    g->setTranslation(Vector3d(0, 0, 5000));
    // At z = 5000 in a system at -1000 the model is at 4000, behind the camera. The clock runs on
    // for 0.6 seconds, yet the position must not move.
    const float at = g->getMovieTextureStatus().currentPosition;
    play(0.6);
    EXPECT_FLOAT_EQ(g->getMovieTextureStatus().currentPosition, at);
    EXPECT_EQ(ends.ends, 0);
    g->setTranslation(Vector3d(0, 0, 0));
    // Back in view, the movie picks up where it waited and reaches its end within these 0.4
    // seconds.
    play(0.4);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(ends.lastGeometry, g);
    EXPECT_EQ(g->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_STOPPED);
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

// Set from another thread, the movie touches no OpenGL there; it shows once
// the renderer's frames play it.
TEST_F(MovieGeometryTest, MovieSetFromAnotherThreadShowsInTheRenderersFrames)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    IGeometry* g = renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path());
    ASSERT_TRUE(g);
    bool set = false;
    // The result is written by the worker and read only after join(), which orders the two
    // accesses. The check itself is made on the main thread.
    std::thread worker([&] { set = g->setMovieTexture(Path::fromUTF8((dir + "/colours.mp4").c_str())); });
    worker.join();
    ASSERT_TRUE(set);
    g->startMovieTexture(false);
    // 0.6 seconds of playing lands in the green part of the movie.
    play(0.6);
    EXPECT_TRUE(movietest::near(centre(), Rgb{0, 255, 0}));
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

// In the screen system (0), with the tracking values of every frame, and just
// beyond the near clip (50 mm): the movie is drawn, counts as rendered and
// plays on.
TEST_F(MovieGeometryTest, MoviesInTheScreenSystemAndJustBeyondTheNearClipPlay)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    const struct {
        const char* name;
        int cos;
        float distance;
    } cases[] = {{"screen system", 0, 1000}, {"60 mm", 1, 60}, {"80 mm", 1, 80}, {"100 mm", 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int32_t, TrackingValues> values;
        values[1].state = ETS_TRACKING;
        // At 60 mm the quad is only 10 mm beyond the near clip. For system 0 this entry is cleared
        // again below, and the distance goes into the geometry's own translation.
        values[1].translation = Vector3d(0, 0, c.cos == 0 ? -1000 : -c.distance);
        IGeometry* g = renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path());
        ASSERT_TRUE(g);
        g->setCoordinateSystemID(c.cos);
        if (c.cos == 0) {
            g->setTranslation(Vector3d(0, 0, -c.distance));
            values.clear();
        }
        ASSERT_TRUE(g->setMovieTexture(Path::fromUTF8((dir + "/colours.mp4").c_str())));
        // Unlike the fixture's play(), this sends the tracking values before each frame, as a
        // running application would.
        auto playTracked = [&](double seconds) {
            for (double t = 0.0; t < seconds - 1e-9; t += 0.02) {
                ManualClock::advance(0.02);
                renderer->setTrackingValues(values, true);
                frame();
            }
        };
        auto screenCentre = [&] {
            const Pixel px = shot(W / 2, H / 2);
            return Rgb{px.r, px.g, px.b};
        };
        g->startMovieTexture(false);
        movietest::expectColourSegmentsInTurn(playTracked, screenCentre);
        EXPECT_TRUE(g->getIsRendered());
        // The position must have passed 0.9 seconds, which shows that the movie kept running and
        // was not held back as out of view.
        EXPECT_GT(g->getMovieTextureStatus().currentPosition, 0.9f);
        EXPECT_TRUE(renderer->unloadGeometry(g));
    }
}

}  // namespace
}  // namespace trelvo
