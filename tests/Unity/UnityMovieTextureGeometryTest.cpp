// The Unity movie geometry under the Android null renderer: real movies made
// by ffmpeg, frames read back from the texture on an EGL context. (Here
// rather than with the Android tests, which need a Java VM and so do not
// run under the sanitizers.)

#include "Android/NullRendererAndroid.h"
#include "Android/UnityMovieTextureGeometry.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Rendering/Media/MovieTexture.h"
#include "platform/egl/EglContext.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMovies.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using testsupport::ManualClock;
using testsupport::MovieRecipe;
using testsupport::Rgb;
using testsupport::near;

// Guards g_lines. Readers get a copy made under the lock, so no reference to the vector is used
// outside it.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void recordLine(LogSeverity severity, const char* text)
{
    // Only errors are kept, so an empty list in a test means that no error was logged; warnings
    // may still have occurred.
    if (severity != LOG_SEVERITY_ERROR)
        return;
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(text);
}

// One folder serves all tests in the process. It is created at the first call and destroyed at
// exit, after the tests are done with its movies.
testsupport::MovieFolder& movies()
{
    static testsupport::MovieFolder folder;
    return folder;
}

// Red, lime and blue for 0.4 s each, silent.
std::string colourMovie(int width, int height)
{
    // The size is part of the file name, so movies of different sizes do not collide in the shared
    // folder.
    MovieRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.audio = false;
    return movies().file("colours-" + std::to_string(width) + "x" + std::to_string(height), recipe);
}

// A frame of distinct pixels in the given 4-byte format.
graphics::Image patternFrame(int width, int height, common::ECOLOR_FORMAT format, int seed)
{
    // The seed shifts every byte, which tells two frames of the same size apart: pixel (639, 359),
    // channel 0 is 180 with seed 0 and 185 with seed 5. Rows are placed by the image's own stride,
    // which may be larger than width * 4.
    graphics::Image frame(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                frame.getData()[y * frame.getStride() + x * 4 + c] =
                    static_cast<unsigned char>((x * 7 + y * 13 + c * 71 + seed) & 0xFF);
    return frame;
}

// Counts the movie ends and remembers who reported last. The hook onEnd runs after the bookkeeping
// because it may unload the geometry; from then on the stored pointers may dangle and are fit for
// comparing addresses only.
struct EndRecorder : public IMovieTextureCallback {
    void onMovieTextureEnd(IMovieTexture* movie, IGeometry* geometry) override
    {
        ++ends;
        lastMovie = movie;
        lastGeometry = geometry;
        if (onEnd)
            onEnd(geometry);
    }
    int ends = 0;
    IMovieTexture* lastMovie = nullptr;
    IGeometry* lastGeometry = nullptr;
    std::function<void(IGeometry*)> onEnd;
};

// Sets up a renderer with movies on a clock that moves only when a test advances it, so playback
// does not depend on the speed of the machine. All movies share one EndRecorder and all error
// lines go to g_lines.
class UnityMovieGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The former sink is saved before it is replaced, since the log sink is global to the
        // process and TearDown has to put it back.
        previousSink = getLogSink();
        setLogSink(recordLine);
        clearLines();
        MovieTextureHooks hooks;
        // The hook has to be in place before a movie is created, otherwise its playback would run
        // on a real timer.
        hooks.createTimer = &ManualClock::create;
        setMovieTextureHooks(hooks);
        ManualClock::now() = 0.0;
        ASSERT_TRUE(context.create(platform::egl::PbufferRequest()));
        renderer = new NullRendererAndroid(0, nullptr);
    }
    void TearDown() override
    {
        // The renderer goes first, taking its remaining geometries with it while the context, the
        // manual clock and the recorder still exist. If SetUp stopped at the context assertion,
        // the pointer is still null and the delete does nothing.
        delete renderer;
        for (GLuint t : textures)
            glDeleteTextures(1, &t);
        context.release();
        setMovieTextureHooks(MovieTextureHooks());
        setLogSink(previousSink);
    }

    static void clearLines()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    static std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        return g_lines;
    }
    static int count(const std::string& line)
    {
        std::vector<std::string> all = lines();
        // Compares whole lines, so an expected text has to match the logged one to the last
        // character.
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }

    UnityMovieTextureGeometry* create(const std::string& file, bool transparent = false)
    {
        // An empty name gives null, which the caller's assertion on the geometry then reports.
        if (file.empty())
            return nullptr;
        return renderer->createGeometryFromMovie(Path::fromUTF8(file.c_str()), transparent, &ends);
    }
    // A texture as Unity makes it: zeroed RGBA storage, or none for 0 x 0.
    GLuint makeTexture(int width, int height)
    {
        // For 0 x 0 only the name is generated, and the texture has no storage until somebody
        // allocates it. Every id is collected for TearDown, so tests need not delete theirs.
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        if (width > 0 && height > 0) {
            std::vector<unsigned char> zero(static_cast<size_t>(width) * height * 4, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        textures.push_back(t);
        return t;
    }
    // Asks GL for the real size, so the tests notice when storage was allocated or replaced. It
    // leaves texture 0 bound, as do readTexture and pixel; a test that watches the binding has to
    // bind its texture again.
    static Vector2di textureSize(GLuint t)
    {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, t);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glBindTexture(GL_TEXTURE_2D, 0);
        return Vector2di(w, h);
    }
    static std::vector<unsigned char> readTexture(GLuint t, GLenum format = GL_RGBA)
    {
        // The buffer follows the current storage and not the size given at creation, so reading
        // stays within bounds after the storage has changed. Asking for GL_BGRA returns the bytes
        // in the order of a BGRA frame, ready for memcmp.
        const Vector2di size = textureSize(t);
        std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * size.y * 4);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
    static Rgb pixel(GLuint t, int x, int y)
    {
        const Vector2di size = textureSize(t);
        const std::vector<unsigned char> pixels = readTexture(t);
        const unsigned char* p = pixels.data() + (static_cast<size_t>(y) * size.x + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    }
    // Moves the movie clock and draws frames, 40 ms at a time.
    void play(double seconds)
    {
        // Time moves in whole steps, rounded up: 0.2 s takes five frames, 0.3 s takes eight and so
        // ends at 0.32 s. The small tolerance keeps rounding errors in the sum from adding an
        // extra frame.
        for (double t = 0.0; t < seconds - 1e-9; t += 0.04) {
            ManualClock::advance(0.04);
            renderer->drawFrame(nullptr);
        }
    }

    LogSink previousSink = nullptr;
    platform::egl::PbufferContext context;
    NullRendererAndroid* renderer = nullptr;
    EndRecorder ends;
    std::vector<GLuint> textures;
};

TEST_F(UnityMovieGeometry, CreationGivesTheFrameSizeStoppedAtTheStart)
{
    struct Case {
        int width, height;
        bool transparent;
        int frameWidth;
    } cases[] = {{64, 48, false, 64}, {640, 360, false, 640}, {128, 48, true, 64}};
    // A transparent movie reports half the width of its file, 128 giving 64, and its aspect
    // follows from that half: 64 / 48 is about 1.33.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        UnityMovieTextureGeometry* g = create(colourMovie(c.width, c.height), c.transparent);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getMovieTextureWidth(), c.frameWidth);
        EXPECT_EQ(g->getMovieTextureHeight(), c.height);
        EXPECT_NEAR(g->getMovieTextureDisplayAspect(), static_cast<float>(c.frameWidth) / c.height, 0.01f);
        const MovieTextureStatus status = g->getMovieTextureStatus();
        EXPECT_EQ(status.playbackStatus, EPLAYBACK_STATUS_STOPPED);
        EXPECT_FLOAT_EQ(status.currentPosition, 0.0f);
        EXPECT_FALSE(status.looping);
    }
    const stlcompat::Vector<IGeometry*> loaded = renderer->getLoadedGeometries();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2]->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_STOPPED);
}

TEST_F(UnityMovieGeometry, NodeOperationsLogAndAnswerFixedValues)
{
    UnityMovieTextureGeometry* g = create(colourMovie(64, 48));
    ASSERT_NE(g, nullptr);
    // Drops anything logged during creation, because the total is checked below as well as the
    // single lines.
    clearLines();
    const std::string prefix = "Not implemented in Unity movie texture geometry: ";
    EXPECT_EQ(g->getType(), EGEOMETRY_TYPE_GEOMETRY);
    EXPECT_EQ(g->getCoordinateSystemID(), -1000);
    EXPECT_STREQ(g->getName().c_str(), "Unity movie texture");
    EXPECT_EQ(g->getTriangleCount(), 2u);
    EXPECT_TRUE(g->isDynamicLightingEnabled());
    EXPECT_FLOAT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), -1.0f);
    EXPECT_FALSE(g->isPickingEnabled());
    EXPECT_EQ(g->getParentGeometry(), nullptr);
    EXPECT_FALSE(g->setTexture(Path::fromUTF8("/tmp/some.png")));
    const Vector3d t = g->getTranslation();
    EXPECT_EQ(t.x + t.y + t.z, 0.0f);
    const BoundingBox box = g->getBoundingBox(true);
    EXPECT_EQ(box.min.x + box.max.x + box.max.y + box.max.z, 0.0f);
    g->setTranslation(Vector3d(1.0f, 2.0f, 3.0f), false);
    g->startAnimation("walk", true);
    g->setDebugDataVisibility(EDV_BBOX);
    // One entry for each call above, spelled exactly as it is logged, including odd spacing. A
    // changed signature text in the geometry needs the same change here.
    const char* declarations[] = {
        "EGEOMETRY_TYPE getType() const",
        "int getCoordinateSystemID() const",
        "stlcompat::String getName() const",
        "unsigned int getTriangleCount() const",
        "bool isDynamicLightingEnabled() const",
        "float getCurrentFrame(EANIMATION_TYPE animType) const",
        "bool isPickingEnabled() const",
        "trelvo::IGeometry* getParentGeometry() const",
        "bool setTexture(const trelvo::Path& texturePath)",
        "Vector3d getTranslation() const",
        "BoundingBox getBoundingBox(bool inObjectCoordinates) const",
        "void setTranslation(const Vector3d& translation, bool concat)",
        "void startAnimation(const stlcompat::String& animationName=\"\", bool loop=false)",
        "void setDebugDataVisibility(trelvo::EDEBUG_VISIBILITY debugVisibilityFlags )",
    };
    for (const char* d : declarations)
        EXPECT_EQ(count(prefix + d), 1) << d;
    // Together with the single counts this shows that no call logged anything beyond its own line.
    EXPECT_EQ(lines().size(), sizeof declarations / sizeof declarations[0]);

    // Working operations log nothing; removing the movie only logs.
    clearLines();
    EXPECT_TRUE(g->getIsRendered());
    EXPECT_TRUE(g->isVisible());
    g->onApplicationPause();
    g->onApplicationResume();
    EXPECT_TRUE(lines().empty());
    // Starts with looping on, yet the status read below reports looping as false while the movie
    // is playing.
    g->startMovieTexture(true);
    g->removeMovieTexture();
    EXPECT_EQ(count(prefix + "void removeMovieTexture()"), 1);
    // The movie survives the removal call and keeps playing, so callers cannot use that call to
    // free the decoder.
    EXPECT_NE(g->getMovie(), nullptr);
    const MovieTextureStatus status = g->getMovieTextureStatus();
    EXPECT_EQ(status.playbackStatus, EPLAYBACK_STATUS_PLAYING);
    EXPECT_FALSE(status.looping);
}

TEST_F(UnityMovieGeometry, MissingAndBrokenMoviesMakeNoGeometry)
{
    EXPECT_EQ(renderer->createGeometryFromMovie(Path::fromUTF8("/nonexistent/clip.mp4"), false, &ends), nullptr);
    EXPECT_EQ(count("File does not exist: /nonexistent/clip.mp4"), 1);

    // This file exists, so it gets past the existence check and fails only when the movie is
    // opened, with a different message.
    const std::string junk = movies().folderPath() + "/junk.mp4";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // movie is opened.
    std::ofstream(junk) << "not a movie at all";
    clearLines();
    EXPECT_EQ(create(junk), nullptr);
    EXPECT_EQ(count("Movie texture could not be created!"), 1);
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 0u);

    // Replacing the movie of an existing geometry by a missing one leaves it
    // without a decoder.
    UnityMovieTextureGeometry* g = create(colourMovie(64, 48));
    ASSERT_NE(g, nullptr);
    // The failed replacement gives up the old movie too. From here on the playback calls must cope
    // with a null movie, and the status says so with EPLAYBACK_STATUS_ERROR, position 0 and aspect
    // 0.
    EXPECT_FALSE(g->setMovieTexture(stlcompat::String("/nonexistent/other.mp4"), false));
    EXPECT_EQ(g->getMovie(), nullptr);
    g->startMovieTexture(false);
    g->pauseMovieTexture();
    g->stopMovieTexture();
    const MovieTextureStatus status = g->getMovieTextureStatus();
    EXPECT_EQ(status.playbackStatus, EPLAYBACK_STATUS_ERROR);
    EXPECT_FLOAT_EQ(status.currentPosition, 0.0f);
    EXPECT_FLOAT_EQ(g->getMovieTextureDisplayAspect(), 0.0f);
    renderer->drawFrame(nullptr);
}

TEST_F(UnityMovieGeometry, WithoutTargetFramesOnlySizeTheGeometry)
{
    UnityMovieTextureGeometry* g = create(colourMovie(64, 48));
    ASSERT_NE(g, nullptr);
    const GLuint bound = makeTexture(8, 8);
    // This texture stays bound as a marker: an upload would replace the binding, which is read
    // again at the end.
    glBindTexture(GL_TEXTURE_2D, bound);
    const unsigned char blank[4] = {0, 0, 0, 0};
    // A 1x1 image first shrinks the reported size to 1, so the 64x48 seen after playing must come
    // from a movie frame and not from creation.
    ImageStruct tiny(const_cast<unsigned char*>(blank), 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    g->setTexture(stlcompat::String("blank"), tiny, true);
    ASSERT_EQ(g->getMovieTextureWidth(), 1);
    g->startMovieTexture(false);
    play(0.3);
    EXPECT_EQ(g->getMovieTextureWidth(), 64);
    EXPECT_EQ(g->getMovieTextureHeight(), 48);
    // An upload would have enabled texturing and bound its target.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint now = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &now);
    EXPECT_EQ(static_cast<GLuint>(now), bound);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UnityMovieGeometry, PlayingMovieFillsUnityTextureAndKeepsTheBinding)
{
    UnityMovieTextureGeometry* g = create(colourMovie(64, 48));
    ASSERT_NE(g, nullptr);
    const GLuint target = makeTexture(g->getMovieTextureWidth(), g->getMovieTextureHeight());
    g->setMovieTextureTargetTextureID(static_cast<int>(target));
    // A second texture is bound while the movie plays, standing in for whatever Unity has bound
    // when the plugin draws.
    const GLuint other = makeTexture(4, 4);
    glBindTexture(GL_TEXTURE_2D, other);
    g->startMovieTexture(false);
    // Called between stretches of playing. Reading the pixel unbinds everything, so the marker
    // texture is bound again before the next frames are drawn.
    auto centre = [&] {
        // The binding in effect before the uploads is in effect after them.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), other);
        const Rgb seen = pixel(target, 32, 24);
        glBindTexture(GL_TEXTURE_2D, other);
        return seen;
    };
    testsupport::expectColourSegmentsInTurn([this](double seconds) { play(seconds); }, centre);
    // The target was made with the frame's size, so its own storage is used and the geometry
    // allocates none.
    EXPECT_FALSE(g->isStorageAllocated());
    EXPECT_EQ(textureSize(target).x, 64);

    // Pause holds the picture; stop rewinds.
    g->pauseMovieTexture();
    EXPECT_EQ(g->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_PAUSED);
    // Eight frames pass while paused, and the picture has to stay at blue, the last of the three
    // colours.
    play(0.3);
    EXPECT_TRUE(near(pixel(target, 32, 24), Rgb{0, 0, 255}));
    g->stopMovieTexture();
    const MovieTextureStatus stopped = g->getMovieTextureStatus();
    EXPECT_EQ(stopped.playbackStatus, EPLAYBACK_STATUS_STOPPED);
    EXPECT_FLOAT_EQ(stopped.currentPosition, 0.0f);
    g->startMovieTexture(false);
    // The restart begins at position 0, so 0.2 s later the movie is still within its red first 0.4
    // s.
    play(0.2);
    EXPECT_TRUE(near(pixel(target, 32, 24), Rgb{255, 0, 0}));

    // An RGBA frame into a texture smaller than itself: the OpenGL error is
    // left to Unity, not logged.
    const GLuint small = makeTexture(16, 16);
    // Reading the error clears it, so the one found after the upload belongs to that upload.
    glGetError();
    clearLines();
    g->setMovieTextureTargetTextureID(static_cast<int>(small));
    // The 64x48 region does not fit into 16x16, so GL refuses it and leaves the storage alone. The
    // caller finds the error flag still set.
    g->uploadMovieFrame(patternFrame(64, 48, common::ECF_RGBA8, 0));
    EXPECT_NE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(textureSize(small).x, 16);
}

TEST_F(UnityMovieGeometry, BgraFramesAllocatePowerOfTwoStorageOnce)
{
    UnityMovieTextureGeometry* g = create(colourMovie(640, 360));
    ASSERT_NE(g, nullptr);
    // No storage at all: for BGRA frames the geometry has to allocate it. Each side is rounded up
    // on its own, 640x360 giving 1024x512, not a square.
    const GLuint target = makeTexture(0, 0);
    g->setMovieTextureTargetTextureID(static_cast<int>(target));
    const graphics::Image first = patternFrame(640, 360, common::ECF_BGRA8, 0);
    g->uploadMovieFrame(first);
    EXPECT_TRUE(g->isStorageAllocated());
    EXPECT_EQ(textureSize(target).x, 1024);
    EXPECT_EQ(textureSize(target).y, 512);
    const std::vector<unsigned char> pixels = readTexture(target, GL_BGRA);
    // Samples the corners, the edges' middles and the centre. Rows in the texture are 1024 pixels
    // apart, those in the frame follow its stride, and the first frame pixel sits at texel (0, 0).
    for (int y : {0, 179, 359})
        for (int x : {0, 320, 639})
            EXPECT_EQ(0, std::memcmp(pixels.data() + (static_cast<size_t>(y) * 1024 + x) * 4,
                                     first.getData() + y * first.getStride() + x * 4, 4))
                << x << "," << y;

    // Unity gives the texture other storage: later frames only replace the
    // frame's region, they never allocate again.
    glBindTexture(GL_TEXTURE_2D, target);
    // The size 700x400 still holds the frame but differs from 1024x512, so a renewed allocation
    // would show in the size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 700, 400, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    const graphics::Image second = patternFrame(640, 360, common::ECF_BGRA8, 5);
    clearLines();
    g->uploadMovieFrame(second);
    EXPECT_EQ(textureSize(target).x, 700);
    EXPECT_EQ(textureSize(target).y, 400);
    const std::vector<unsigned char> after = readTexture(target, GL_BGRA);
    // Checks the frame's last pixel, (639, 359), now with rows of 700 texels. It carries the
    // second seed, so a leftover from the first upload would not match.
    EXPECT_EQ(0, std::memcmp(after.data() + (static_cast<size_t>(359) * 700 + 639) * 4,
                             second.getData() + 359 * second.getStride() + 639 * 4, 4));
    EXPECT_TRUE(lines().empty());

    // A second target gets no storage either; the failed upload is logged.
    const GLuint bare = makeTexture(0, 0);
    // Whether storage was allocated is remembered for the geometry, not for each target, so
    // switching to a texture without storage brings no new allocation and the upload fails with
    // GL_INVALID_OPERATION, 1282 in decimal.
    g->setMovieTextureTargetTextureID(static_cast<int>(bare));
    g->uploadMovieFrame(second);
    EXPECT_EQ(textureSize(bare).x, 0);
    EXPECT_EQ(count("OpenGL error in movie texture upload (0x1282x)"), 1) << (lines().empty() ? "" : lines()[0]);
}

TEST_F(UnityMovieGeometry, UnsupportedFrameFormatUnsetsTheTargetUntilSetAgain)
{
    UnityMovieTextureGeometry* g = create(colourMovie(64, 48));
    ASSERT_NE(g, nullptr);
    const GLuint target = makeTexture(64, 48);
    g->setMovieTextureTargetTextureID(static_cast<int>(target));
    graphics::Image rgb(64, 48, common::ECF_RGB8);
    std::memset(rgb.getData(), 0x80, static_cast<size_t>(rgb.getStride()) * 48);
    // The unsupported frame costs the geometry its target. The following frames, even one in a
    // good format, are then skipped without a log line, which keeps the message from repeating
    // with every frame.
    g->uploadMovieFrame(rgb);
    EXPECT_EQ(count("Video frame color format 2 not implemented"), 1);
    const graphics::Image frame = patternFrame(64, 48, common::ECF_RGBA8, 3);
    g->uploadMovieFrame(rgb);
    g->uploadMovieFrame(frame);
    EXPECT_EQ(count("Video frame color format 2 not implemented"), 1);
    // Byte 4 * 65 is the red of texel (1, 1) in a texture 64 wide. It is still 0 here, whereas the
    // frame holds 7 + 13 + 3 = 23 at that place, so the two checks cannot be confused.
    EXPECT_EQ(readTexture(target)[4 * 65], 0);

    g->setMovieTextureTargetTextureID(static_cast<int>(target));
    g->uploadMovieFrame(frame);
    EXPECT_EQ(readTexture(target)[4 * 65], frame.getData()[frame.getStride() + 4]);
}

TEST_F(UnityMovieGeometry, MovieEndTellsTheCallbackAndLoops)
{
    UnityMovieTextureGeometry* g = create(colourMovie(64, 48));
    ASSERT_NE(g, nullptr);
    g->startMovieTexture(true);
    // The movie lasts 1.2 s, so 1.6 s runs past its end and, with looping on, into the next round.
    play(1.6);
    EXPECT_GE(ends.ends, 1);
    EXPECT_EQ(ends.lastGeometry, g);
    EXPECT_EQ(ends.lastMovie, g->getMovie());
    const MovieTextureStatus status = g->getMovieTextureStatus();
    EXPECT_EQ(status.playbackStatus, EPLAYBACK_STATUS_PLAYING);
    EXPECT_FALSE(status.looping);

    g->startMovieTexture(false);
    // Stops the looping run first, so that the next start begins at position 0 and the count taken
    // below covers one complete run.
    g->stopMovieTexture();
    g->startMovieTexture(false);
    const int before = ends.ends;
    play(1.6);
    // Exactly one more end: without looping the movie stops there and the frames drawn afterwards
    // must not report it again.
    EXPECT_EQ(ends.ends, before + 1);
    EXPECT_EQ(g->getMovieTextureStatus().playbackStatus, EPLAYBACK_STATUS_STOPPED);
}

TEST_F(UnityMovieGeometry, RendererDeletesOnlyItsOwnGeometries)
{
    UnityMovieTextureGeometry* a = create(colourMovie(64, 48));
    UnityMovieTextureGeometry* b = create(colourMovie(64, 48));
    UnityMovieTextureGeometry* c = create(colourMovie(64, 48));
    ASSERT_TRUE(a && b && c);
    // Built with the same renderer but not created by it, so it is not on the renderer's list. It
    // lives on the stack, and a delete by the renderer would be an error.
    UnityMovieTextureGeometry foreign(renderer);
    EXPECT_FALSE(renderer->unloadGeometry(&foreign));
    EXPECT_FALSE(renderer->unloadGeometry(nullptr));
    EXPECT_TRUE(renderer->unloadGeometry(b));
    // By now b is a dangling pointer. The renderer may only compare it with the addresses on its
    // list and must not look into it.
    EXPECT_FALSE(renderer->unloadGeometry(b));
    const stlcompat::Vector<IGeometry*> loaded = renderer->getLoadedGeometries();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], a);
    EXPECT_EQ(loaded[1], c);
    // a and c go with the renderer (TearDown); the leak checker sees the rest.
}

TEST_F(UnityMovieGeometry, MovieEndCallbackMayUnloadGeometries)
{
    UnityMovieTextureGeometry* first = create(colourMovie(64, 48));
    UnityMovieTextureGeometry* second = create(colourMovie(64, 48));
    ASSERT_TRUE(first && second);
    // The callback runs inside drawFrame and deletes the geometry that is just reporting its end.
    // The renderer's walk over its geometries, and the geometry's own code after the callback,
    // must not touch the deleted object.
    ends.onEnd = [this](IGeometry* ended) { EXPECT_TRUE(renderer->unloadGeometry(ended)); };
    first->startMovieTexture(true);
    second->startMovieTexture(false);
    play(1.6);
    // The first movie was started with looping on, but being unloaded at its first end it reports
    // once, just like the second.
    EXPECT_EQ(ends.ends, 2);
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 0u);
    // Further frames with an empty list show that nothing still refers to the unloaded geometries.
    play(0.2);
}

}  // namespace
}  // namespace trelvo
