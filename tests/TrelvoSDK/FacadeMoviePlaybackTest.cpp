// Movies made with createGeometryFromMovie, drawn by the engine renderer on
// the context current on this thread (render system 3) and played on the
// null audio device: the read-back follows the colour segments as the clock
// moves, ends reach the application, pausing and stopping act on playback.
#include "FacadeContentSupport.h"
#include "FacadeTestSupport.h"

#include "tests/Rendering/Media/MovieTestSupport.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/GeometryPlane.h"
#include "Rendering/Geometries/ImageBillboard.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace facadetest;
using movietest::ManualClock;
using movietest::Rgb;

const Rgb kRed{255, 0, 0};
const Rgb kLime{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// One parameter of the suite. The name becomes the test's suffix, and asBillboard is handed to
// createGeometryFromMovie by createMovie, so every test runs once for each geometry class.
struct MovieKind {
    const char* name;
    bool asBillboard;
};

class FacadeMoviePlayback : public ::testing::TestWithParam<MovieKind> {
protected:
    // The drawing surface and the renderer both use this size. It has the 4:3 shape of the 64 x 48
    // movie.
    static constexpr int W = 96;
    static constexpr int H = 72;

    void SetUp() override
    {
        setGlobalLogLevel(1);
        // The clock is shared by all tests in the process, so it is set back before each one;
        // otherwise a test would start at the time the last one reached.
        ManualClock::now() = 0.0;
        platform::egl::PbufferRequest request;
        request.width = W;
        request.height = H;
        request.alphaBits = 8;
        request.depthBits = 16;
        // The context has to exist and be current before initializeRenderer below, because the
        // external render system draws on whatever context is current on this thread.
        ASSERT_TRUE(context.create(request));
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-facade-movie-XXXXXX";
        // mkdtemp replaces the six X characters in place, hence the pointer into a writable
        // string. Each test gets a folder of its own.
        ASSERT_TRUE(::mkdtemp(&pattern[0]));
        folder = pattern;
        movieFile = folder + "/colours.mp4";
        movietest::MovieRecipe recipe;  // 64 x 48, red, lime, blue for 0.4 s each, with sound
        // A failure here does not fail the fixture. It is kept in the flag, and each test reads it
        // first and skips itself.
        made = movietest::makeMovie(movieFile, recipe);
        sdk.reset(new TestSDK());
        sdk->registerCallback(&callback);
        // A camera that delivers no frames keeps the frame loop running.
        FakeCapture* capture = new FakeCapture(std::make_shared<EventLog>());
        capture->produce = false;
        sdk->install(capture);
        sdk->initializeRenderer(W, H, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);
        engine = dynamic_cast<EngineRenderer*>(sdk->currentRenderer());
        // The cast gives null for any other renderer class, and centre() needs the engine renderer
        // for its screenshots.
        ASSERT_TRUE(engine);
        sdk->render();
    }
    void TearDown() override
    {
        // The SDK goes first, while the context is still there for the renderer to clean up on.
        // The folder goes last, and the error code overload keeps a failed removal from throwing.
        sdk.reset();
        context.release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    IGeometry* createMovie()
    {
        return sdk->createGeometryFromMovie(Path::fromUTF8(movieFile.c_str()), false, GetParam().asBillboard);
    }
    // Frames of 20 ms through the SDK's frame loop, each with coordinate
    // system 1 tracked straight ahead of the camera.
    void play(double seconds, bool tracked = true)
    {
        // With tracked false the same coordinate system is reported as not tracking, which is how
        // a test gets the movie's geometry out of the picture.
        TrackingValues values;
        values.state = tracked ? ETS_TRACKING : ETS_NOT_TRACKING;
        values.coordinateSystemID = 1;
        values.translation = Vector3d(0, 0, -400);
        // The small slack absorbs the rounding of repeated additions: play(0.1) makes frames at t
        // = 0, 0.02, 0.04, 0.06 and 0.08, and a sum just below 0.1 must not add a sixth. The clock
        // moves before the render, so each frame sees its new time.
        for (double t = 0.0; t < seconds - 1e-9; t += 0.02) {
            ManualClock::advance(0.02);
            sdk->pushResult({{1, values}});
            sdk->render();
        }
    }
    Rgb centre()
    {
        // Reads the middle pixel of what the renderer last drew. Without an image the answer is -1
        // in each channel, a value no pixel can have, so the colour checks fail instead of reading
        // through null.
        std::unique_ptr<ImageStruct> image(engine->getScreenshot(0, 0));
        if (!image || !image->buffer)
            return Rgb{-1, -1, -1};
        // Four bytes per pixel in rows without padding. For 96 x 72 this is pixel 36 * 96 + 48 =
        // 3504, at byte 14016.
        const unsigned char* p =
            image->buffer + (static_cast<size_t>(image->height / 2) * image->width + image->width / 2) * 4;
        // Copied out before release(), since p points into the image's buffer.
        const Rgb c{p[0], p[1], p[2]};
        image->release();
        return c;
    }
    static std::string text(const Rgb& c)
    {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    float position(IGeometry* g) { return g->getMovieTextureStatus().currentPosition; }
    EPLAYBACK_STATUS status(IGeometry* g) { return g->getMovieTextureStatus().playbackStatus; }

    movietest::ScopedMovieHooks hooks;
    LogLevelGuard guard;
    platform::egl::PbufferContext context;
    std::string folder;
    std::string movieFile;
    bool made = false;
    std::unique_ptr<TestSDK> sdk;
    // Declared after sdk and so destroyed before it. The reset in TearDown is what ends the SDK
    // while the callback it points to still exists.
    ContentCallback callback;
    // Points at the renderer the SDK holds, so it must not be used once sdk has been reset.
    EngineRenderer* engine = nullptr;
};

TEST_P(FacadeMoviePlayback, SizedToThePictureAndFramesFollowTheClockToTheEnd)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    IGeometry* movie = createMovie();
    ASSERT_TRUE(movie);
    // 64 x 48 pictures: 100 wide, 75 high.
    if (GetParam().asBillboard) {
        // The cast also proves that the flag chose the class of the geometry.
        ImageBillboard* billboard = dynamic_cast<ImageBillboard*>(movie);
        ASSERT_TRUE(billboard);
        EXPECT_FLOAT_EQ(billboard->getBaseSize().x, 100.0f);
        EXPECT_FLOAT_EQ(billboard->getBaseSize().y, 75.0f);
    } else {
        GeometryPlane* plane = dynamic_cast<GeometryPlane*>(movie);
        ASSERT_TRUE(plane);
        EXPECT_FLOAT_EQ(plane->getPlaneSize().x, 100.0f);
        EXPECT_FLOAT_EQ(plane->getPlaneSize().y, 75.0f);
    }
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_STOPPED);
    play(0.1);
    // Not started yet, but the first picture already shows.
    EXPECT_TRUE(movietest::near(centre(), kRed)) << text(centre());

    movie->startMovieTexture(false);
    // The checks fall in the middle of the 0.4 s segments, at 0.2, 0.6 and 1.0 s, which leaves 0.2
    // s on either side for playback running a little early or late.
    play(0.2);
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PLAYING);
    EXPECT_TRUE(movietest::near(centre(), kRed)) << text(centre());
    play(0.4);
    EXPECT_TRUE(movietest::near(centre(), kLime)) << text(centre());
    play(0.4);
    EXPECT_TRUE(movietest::near(centre(), kBlue)) << text(centre());
    EXPECT_TRUE(callback.movieEnds.empty());
    // Now at 1.5 s, past the end at 1.2 s.
    play(0.5);
    ASSERT_EQ(callback.movieEnds.size(), 1u);
    EXPECT_EQ(callback.movieEnds[0].first, movie);
    EXPECT_EQ(callback.movieEnds[0].second, movieFile);
    // More frames after the end must not report it a second time.
    play(0.5);
    EXPECT_EQ(callback.movieEnds.size(), 1u);
}

TEST_P(FacadeMoviePlayback, LoopingReportsEveryEnd)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    IGeometry* movie = createMovie();
    ASSERT_TRUE(movie);
    movie->startMovieTexture(true);
    // One round lasts 1.2 s, so 1.3 s holds one end and the 2.5 s reached below hold two. The last
    // check is at 2.7 s, which is 0.3 s into the third round and still red.
    play(1.3);
    EXPECT_EQ(callback.movieEnds.size(), 1u);
    play(1.2);
    EXPECT_EQ(callback.movieEnds.size(), 2u);
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PLAYING);
    // Back at the start of the third round.
    play(0.2);
    EXPECT_TRUE(movietest::near(centre(), kRed)) << text(centre());
    for (const auto& end : callback.movieEnds)
        EXPECT_EQ(end.first, movie);
}

TEST_P(FacadeMoviePlayback, PauseAllApplicationPauseAndStopActOnPlayback)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    IGeometry* movie = createMovie();
    ASSERT_TRUE(movie);
    movie->startMovieTexture(false);
    play(0.6);
    EXPECT_TRUE(movietest::near(centre(), kLime)) << text(centre());

    // Paused through the SDK: the picture and position hold while the clock runs.
    sdk->pauseAllMovieTextures();
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PAUSED);
    const float held = position(movie);
    play(1.0);
    // The tolerance is two and a half frames of 20 ms, far less than the second that went by.
    EXPECT_NEAR(position(movie), held, 0.05f);
    EXPECT_TRUE(movietest::near(centre(), kLime)) << text(centre());
    EXPECT_TRUE(callback.movieEnds.empty());
    // Starting a paused movie goes on from the held position: 0.6 + 0.4 = 1.0 s is blue, while a
    // restart from zero would only have reached 0.4 s.
    movie->startMovieTexture(false);
    play(0.4);
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PLAYING);
    EXPECT_TRUE(movietest::near(centre(), kBlue)) << text(centre());

    // Application pause and resume: paused meanwhile, playing on after.
    movie->stopMovieTexture();
    movie->startMovieTexture(false);
    play(0.5);
    sdk->pause();
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PAUSED);
    const float atPause = position(movie);
    // The jump is longer than the whole movie. If the time spent paused counted, the movie would
    // have ended by the first frame after resume.
    ManualClock::advance(2.0);
    sdk->resume();
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PLAYING);
    play(0.1);
    EXPECT_NEAR(position(movie), atPause + 0.1f, 0.1f);
    EXPECT_TRUE(movietest::near(centre(), kLime)) << text(centre());
    EXPECT_TRUE(callback.movieEnds.empty());

    // A movie paused by the application before stays paused after resume.
    movie->pauseMovieTexture();
    // Resume may restart only what the SDK's own pause interrupted, so the application's earlier
    // pause has to survive the pair of calls.
    sdk->pause();
    sdk->resume();
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PAUSED);

    // Stop rewinds: playing again starts with the first colour.
    movie->stopMovieTexture();
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_STOPPED);
    EXPECT_NEAR(position(movie), 0.0f, 1e-3f);
    movie->startMovieTexture(false);
    play(0.1);
    // Without the rewind the position would be near 0.7 s and the picture lime.
    EXPECT_LT(position(movie), 0.2f);
    EXPECT_TRUE(movietest::near(centre(), kRed)) << text(centre());
}

TEST_P(FacadeMoviePlayback, WaitsWhileItsGeometryIsNotDrawn)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    IGeometry* movie = createMovie();
    ASSERT_TRUE(movie);
    movie->startMovieTexture(false);
    play(0.3);
    const float before = position(movie);
    EXPECT_GT(before, 0.2f);
    // Its coordinate system lost: the movie holds its place and never ends.
    play(2.0, false);
    EXPECT_FALSE(dynamic_cast<Geometry*>(movie)->getIsRendered());
    // Waiting is not a pause: the status still says playing although the position stands still.
    EXPECT_EQ(status(movie), EPLAYBACK_STATUS_PLAYING);
    EXPECT_NEAR(position(movie), before, 0.05f);
    EXPECT_TRUE(callback.movieEnds.empty());
    // Seen again, it plays on from there.
    play(0.4);
    // 0.3 s before the loss and 0.4 s after it make 0.7 s, inside the lime segment.
    EXPECT_TRUE(movietest::near(centre(), kLime)) << text(centre());
    EXPECT_NEAR(position(movie), before + 0.4f, 0.1f);
}

// The generator turns the parameter's name into the test's name, such as
// Kinds/FacadeMoviePlayback.LoopingReportsEveryEnd/Plane. GoogleTest wants these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FacadeMoviePlayback,
                         ::testing::Values(MovieKind{"Plane", false}, MovieKind{"Billboard", true}),
                         [](const ::testing::TestParamInfo<MovieKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo
