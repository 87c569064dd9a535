// Movie textures as Unity drives them: the geometry from the plug-in's
// export, a texture of its size, render events on an EGL context, the
// movie-end event and deletion.

#include "tests/Unity/UnityPluginFixture.h"

#include "Rendering/Media/MovieTexture.h"
#include "platform/egl/EglContext.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMovies.h"

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace trelvo {
namespace unitytest {

namespace {

using testsupport::ManualClock;
using testsupport::Rgb;
using testsupport::near;

// The folder is a function-local static, so it is built on the first call and then shared by every
// test in the program; it goes when the program exits.
testsupport::MovieFolder& movies()
{
    static testsupport::MovieFolder folder;
    return folder;
}

// Red, lime and blue for 0.4 s each, 64 x 48.
std::string colourMovie()
{
    testsupport::MovieRecipe recipe;
    recipe.audio = false;
    return movies().file("colours", recipe);
}

// Puts the test in control of movie time: the timer hook hands movies a manual clock, and play()
// advances it before each render event. Set-up also makes an EGL context on the test's thread,
// which the GL calls in makeTexture() and centre() need. A test that wants real time has to
// replace the hooks before it makes its movie.
class MovieHost : public UnityPluginTest {
protected:
    void SetUp() override
    {
        UnityPluginTest::SetUp();
        // A failed ASSERT here ends set-up and skips the test body, but TearDown() still runs, so
        // it has to cope with no texture made.
        ASSERT_FALSE(colourMovie().empty());
        MovieTextureHooks hooks;
        hooks.createTimer = &ManualClock::create;
        setMovieTextureHooks(hooks);
        // The clock's time is static and would otherwise carry over from the previous test.
        ManualClock::now() = 0.0;
        ASSERT_TRUE(context.create(platform::egl::PbufferRequest()));
    }
    void TearDown() override
    {
        // Texture names belong to the context, so the deletion has to come before
        // context.release(). The SDK is deleted in between, also while the context still exists,
        // and the default hooks come back last, so that later tests don't inherit the manual
        // clock.
        if (texture)
            glDeleteTextures(1, &texture);
        UnityPluginTest::TearDown();
        context.release();
        setMovieTextureHooks(MovieTextureHooks());
    }
    // Unity's texture for the movie: RGBA of the geometry's size.
    GLuint makeTexture(int width, int height)
    {
        // The name is kept in the member so that TearDown() deletes it. There is room for one
        // name, so a test calls this once.
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // A null pointer allocates the storage without filling it, so a colour read back later has
        // to come from an upload.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }
    Rgb centre(int width, int height)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        // With alignment 1 the rows lie tightly packed whatever the width, which the index below
        // relies on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // For 64 x 48 this is row 24, column 32: (24 * 64 + 32) * 4 = byte 6272 of 12288.
        const unsigned char* p = pixels.data() + (static_cast<size_t>(height / 2) * width + width / 2) * 4;
        return Rgb{p[0], p[1], p[2]};
    }
    // Render events 40 ms of movie time apart.
    void play(double seconds)
    {
        // The small margin keeps the rounding of repeated 0.04 steps from adding an event:
        // play(0.4) gives ten. Time that isn't a multiple of 0.04 is rounded up, so play(1.5)
        // gives 38 events and 1.52 s.
        for (double t = 0.0; t < seconds - 1e-9; t += 0.04) {
            ManualClock::advance(0.04);
            UnityRenderEvent(0);
        }
    }

    platform::egl::PbufferContext context;
    // Zero, which GL doesn't hand out as a texture name, means that none was made.
    GLuint texture = 0;
};

// A pointer as the log's %p writes it.
std::string addressText(void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

}  // namespace

TEST_F(MovieHost, MoviePlaysIntoUnityTextureAndEndsWithItsEvent)
{
    HostSDK* sdk = adopt();
    void* movie = createGeometryFromMovie(colourMovie().c_str());
    ASSERT_NE(movie, nullptr);
    // The export returns the geometry as a bare void*, so this cast holds only because the handle
    // is the IGeometry pointer itself.
    IGeometry* geometry = static_cast<IGeometry*>(movie);
    EXPECT_EQ(geometry->getType(), EGEOMETRY_TYPE_GEOMETRY);
    const int width = getMovieTextureWidth(movie);
    const int height = getMovieTextureHeight(movie);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_NEAR(getMovieTextureDisplayAspect(movie), 64.0f / 48.0f, 0.01f);
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);

    setMovieTextureTargetTextureID(movie, static_cast<int>(makeTexture(width, height)));
    startMovieTexture(movie, 0);
    EXPECT_EQ(geometry->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_PLAYING);
    // The helper gets two callbacks, one that moves movie time on and one that reads the centre
    // pixel. It leaves the movie in its blue segment, on which the pause check below depends.
    testsupport::expectColourSegmentsInTurn([this](double seconds) { play(seconds); },
                                            [&] { return centre(width, height); });

    pauseMovieTexture(movie);
    EXPECT_EQ(geometry->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_PAUSED);
    // Ten render events while paused would be a whole colour segment if the movie still ran; the
    // centre has to stay blue.
    play(0.4);
    EXPECT_TRUE(near(centre(width, height), Rgb{0, 0, 255}));
    stopMovieTexture(movie);
    EXPECT_EQ(geometry->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_STOPPED);
    // Neither pausing nor stopping may raise event 10, the movie's end. Draining here also leaves
    // the queue empty for the second run.
    for (const Event& e : drainEvents())
        EXPECT_NE(e.id, 10) << e.value;

    startMovieTexture(movie, 0);
    // The movie lasts 1.2 s, so 1.5 s takes it past its end; started with 0, it then stops by
    // itself.
    play(1.5);
    const std::vector<Event> events = drainEvents();
    // The event names the movie by its address as a decimal number, unlike the log texts, which
    // use %p.
    EXPECT_TRUE(hasEvent(events, 10, std::to_string(reinterpret_cast<uintptr_t>(geometry))));
    EXPECT_EQ(geometry->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_STOPPED);

    deleteMovieGeometry(movie);
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 0u);
    // Another one goes with the SDK (the leak checker sees the rest).
    ASSERT_NE(createGeometryFromMovie(colourMovie().c_str()), nullptr);
}

// Handles Unity keeps after deleting them, or never got from the plug-in,
// are refused by every export with an error and touch nothing.
TEST_F(MovieHost, DeletedAndForeignHandlesAreRefused)
{
    HostSDK* sdk = adopt();
    void* movie = createGeometryFromMovie(colourMovie().c_str());
    ASSERT_NE(movie, nullptr);
    // A second movie that stays alive shows that the refused calls leave other geometries alone:
    // the count has to remain 1.
    void* kept = createGeometryFromMovie(colourMovie().c_str());
    ASSERT_NE(kept, nullptr);
    deleteMovieGeometry(movie);
    ASSERT_EQ(sdk->getLoadedGeometries().size(), 1u);
    drainEvents();

    // The address of a local variable is a valid pointer that the plug-in didn't hand out.
    int local = 0;
    for (void* handle : {movie, static_cast<void*>(&local)}) {
        SCOPED_TRACE(handle == movie ? "deleted" : "foreign");
        EXPECT_EQ(getMovieTextureWidth(handle), 0);
        EXPECT_EQ(getMovieTextureHeight(handle), 0);
        // The refused aspect query answers 12, whereas the refused size queries answer 0.
        EXPECT_EQ(getMovieTextureDisplayAspect(handle), 12.0f);
        setMovieTextureTargetTextureID(handle, 5);
        startMovieTexture(handle, 1);
        pauseMovieTexture(handle);
        stopMovieTexture(handle);
        deleteMovieGeometry(handle);
        int refusals = 0;
        for (const Event& e : drainEvents())
            refusals += e.id == 3 && e.value.find("is not a movie texture of this plug-in") != std::string::npos;
        // One error for each export called above: three queries, then target, start, pause, stop
        // and delete.
        EXPECT_EQ(refusals, 8);
        EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);
    }
    // The live one still works; after the SDK goes, it is refused too.
    EXPECT_EQ(getMovieTextureWidth(kept), 64);
    deleteTrelvoSDKUnity();
    // With a new SDK in place, the refusal below concerns the handle and not a missing instance.
    adopt();
    drainEvents();
    EXPECT_EQ(getMovieTextureWidth(kept), 0);
    EXPECT_TRUE(hasEvent(drainEvents(), 3,
                         "getMovieTextureWidth: " + addressText(kept) +
                             " is not a movie texture of this plug-in (deleted or never made)"));
}

TEST_F(MovieHost, MissingMovieGivesNoGeometry)
{
    adopt();
    EXPECT_EQ(createGeometryFromMovie("/nonexistent/clip.mp4"), nullptr);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "File does not exist: /nonexistent/clip.mp4"));
}

// Unity's render thread uploads frames during render events while its script
// thread drives the movie through the exports without the plug-in mutex.
TEST_F(MovieHost, RenderThreadUploadsWhileScriptThreadDrivesTheMovie)
{
    // Nobody calls play() in this test, so movie time has to pass by itself. The hooks are changed
    // before the movie is made.
    setMovieTextureHooks(MovieTextureHooks());  // the real clock
    adopt();
    void* movie = createGeometryFromMovie(colourMovie().c_str());
    ASSERT_NE(movie, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> target{0};
    std::atomic<int> rendered{0};
    std::thread render([&] {
        // A context is current on one thread at a time and the fixture's belongs to the test
        // thread, so the render thread makes its own.
        platform::egl::PbufferContext renderContext;
        ASSERT_TRUE(renderContext.create(platform::egl::PbufferRequest()));
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Published only once the texture has its storage. The script thread waits for a value
        // other than 0 and so can't pass on an unfinished texture.
        target = static_cast<int>(t);
        while (!stop.load()) {
            UnityRenderEvent(0);
            ++rendered;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        glDeleteTextures(1, &t);
        renderContext.release();
    });
    while (target.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 80; ++i) {
        // The target changes under the running renderer: the real texture at 0 and 40, -999999 at
        // 20 and 60.
        if (i % 20 == 0)
            setMovieTextureTargetTextureID(movie, i % 40 == 0 ? target.load() : -999999);
        // Each round of four starts, pauses and starts again. The first start alternates its
        // second argument, 1 at i = 0 and 0 at i = 4, and the fourth step stops the movie only at
        // 3, 19, 35, 51 and 67.
        switch (i % 4) {
        case 0:
            startMovieTexture(movie, i % 8 == 0);
            break;
        case 1:
            pauseMovieTexture(movie);
            break;
        case 2:
            startMovieTexture(movie, 1);
            break;
        default:
            if (i % 16 == 3)
                stopMovieTexture(movie);
        }
        EXPECT_EQ(getMovieTextureWidth(movie), 64);
        EXPECT_EQ(getMovieTextureHeight(movie), 48);
        // The results of these calls are dropped; they are made to run against the render thread.
        getMovieTextureDisplayAspect(movie);
        static_cast<IGeometry*>(movie)->getMovieTextureStatus();
        drainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // A slow machine may have rendered little by now, so the loop waits for 20 events before it
    // ends the thread.
    while (rendered.load() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    // The join comes before the deletion, so no render event is running when the movie goes.
    render.join();
    deleteMovieGeometry(movie);
    EXPECT_GE(rendered.load(), 20);
}

}  // namespace unitytest
}  // namespace trelvo
