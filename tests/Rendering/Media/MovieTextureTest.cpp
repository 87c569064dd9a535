// Movie textures on a geometry without a GPU: playback states, sizing,
// pictures paced by a hand-moved clock, ends, pausing, rewinding, and the
// read-ahead and timestamp rules.
#include "tests/Rendering/Media/MovieTestSupport.h"
#include "tests/support/SpecialFiles.h"

#include "Rendering/Media/MovieTextureFFmpeg.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <memory>

namespace trelvo {
namespace {

using movietest::EndCounter;
using movietest::ManualClock;
using movietest::MovieRecipe;
using movietest::RecordingGeometry;
using movietest::Rgb;
using movietest::ScopedMovieHooks;

// Solid colours of the movie segments. They are compared with near(), since video coding does not
// give back exact values.
const Rgb kRed{255, 0, 0};
const Rgb kLime{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// Movies shared by the tests of this file, made once.
class Movies : public testsupport::MovieFolder {
public:
    // The static object is built on the first call and lives until the process ends, so the movies
    // outlast each single test.
    static Movies& get()
    {
        static Movies movies;
        return movies;
    }
    // The path comes back empty when the movie could not be made; tests check that with
    // REQUIRE_MOVIE before loading. Judging by the checks below, the default recipe gives red,
    // lime and blue for 0.4 s each, 1.2 s in all.
    std::string colours() { return file("colours", MovieRecipe()); }
    std::string silentColours()
    {
        MovieRecipe recipe;
        recipe.audio = false;
        return file("silent", recipe);
    }
};

// Fixture for a geometry with a null renderer on a bare node. Time stands still unless run() moves
// the manual clock, and playback goes on only through update(), so each test controls both. What
// was shown is read from the geometry's recorded fields, and ends from the counter.
class MovieTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests change the global log level; the value kept here is put back in
        // TearDown().
        level = getLogLevel();
        node = new movietest::BareNode();
        geometry.reset(new RecordingGeometry(nullptr, node));
        geometry->setMovieTextureCallback(&ends);
        ManualClock::now() = 0.0;
    }
    void TearDown() override
    {
        // The geometry goes first because it refers to the node and to the callback object, which
        // is still alive here as a member of the fixture.
        geometry.reset();
        node->drop();
        setGlobalLogLevel(level);
    }

    // An empty name means the movie was never made and counts as a failed load. Loading again on
    // the same geometry replaces the movie it had.
    bool load(const std::string& file, bool transparent = false)
    {
        if (file.empty())
            return false;
        return geometry->setMovieTexture(Path::fromUTF8(file.c_str()), transparent);
    }
    // The cast is unchecked and relies on every movie here coming from the FFmpeg implementation.
    // Ask again after each load instead of keeping the pointer, since loading replaces the movie.
    // It is null when there is none.
    ClarvexMobileMovieTextureFFmpeg* movie()
    {
        return static_cast<ClarvexMobileMovieTextureFFmpeg*>(geometry->getMovieTexture());
    }
    // Moves the clock in frame-sized steps, updating each time.
    void run(double seconds, double step = 0.02)
    {
        // The tolerance keeps rounding in the sum from adding a step: 0.1 s gives 5 updates of 20
        // ms, not 6. Real elapsed time plays no part, so a slow machine sees the same steps.
        for (double t = 0.0; t < seconds - 1e-9; t += step) {
            ManualClock::advance(step);
            geometry->update();
        }
    }
    float position() { return geometry->getMovieTextureStatus().currentPosition; }
    EPLAYBACK_STATUS state() { return geometry->getMovieTextureStatus().playbackStatus; }

    // First member, so destroyed last; the geometry and its movie never outlive the hooks they
    // were made with.
    ScopedMovieHooks hooks;
    int level = 1;
    movietest::BareNode* node = nullptr;
    std::unique_ptr<RecordingGeometry> geometry;
    EndCounter ends;
};

// GTEST_SKIP returns from the enclosing function, so this works only directly in a test body. In a
// helper it would leave just the helper and the test would go on.
#define REQUIRE_MOVIE(file) \
    if ((file).empty())     \
    GTEST_SKIP() << "the ffmpeg program could not make the test movie"

TEST_F(MovieTextureTest, PlaybackStatesFollowTheCommands)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    // Without a movie: error at position 0, the last loop flag kept.
    geometry->startMovieTexture(true);
    EXPECT_EQ(state(), EPLAYBACK_STATUS_ERROR);
    EXPECT_EQ(position(), 0.0f);
    EXPECT_TRUE(geometry->getMovieTextureStatus().looping);
    ASSERT_TRUE(load(file));

    enum Op { PLAY, PLAY_LOOP, PAUSE, STOP, APP_PAUSE, APP_RESUME, RUN };
    // Each row gives a command, then the state and loop flag expected after it. The rows that
    // matter most: the application's resume restarts a movie that was playing but leaves one
    // paused by the user paused, stopping keeps the loop flag, and each start sets the flag anew.
    const struct {
        Op op;
        EPLAYBACK_STATUS expected;
        bool looping;
    } steps[] = {
        {RUN, EPLAYBACK_STATUS_STOPPED, false},       {PLAY, EPLAYBACK_STATUS_PLAYING, false},
        {RUN, EPLAYBACK_STATUS_PLAYING, false},       {PAUSE, EPLAYBACK_STATUS_PAUSED, false},
        {RUN, EPLAYBACK_STATUS_PAUSED, false},        {PLAY_LOOP, EPLAYBACK_STATUS_PLAYING, true},
        {APP_PAUSE, EPLAYBACK_STATUS_PAUSED, true},   {APP_RESUME, EPLAYBACK_STATUS_PLAYING, true},
        {PAUSE, EPLAYBACK_STATUS_PAUSED, true},       {APP_PAUSE, EPLAYBACK_STATUS_PAUSED, true},
        {APP_RESUME, EPLAYBACK_STATUS_PAUSED, true},  {STOP, EPLAYBACK_STATUS_STOPPED, true},
        {PLAY, EPLAYBACK_STATUS_PLAYING, false},      {STOP, EPLAYBACK_STATUS_STOPPED, false},
    };
    int i = 0;
    for (const auto& s : steps) {
        switch (s.op) {
        case PLAY: geometry->startMovieTexture(false); break;
        case PLAY_LOOP: geometry->startMovieTexture(true); break;
        case PAUSE: geometry->pauseMovieTexture(); break;
        case STOP: geometry->stopMovieTexture(); break;
        case APP_PAUSE: geometry->onApplicationPause(); break;
        case APP_RESUME: geometry->onApplicationResume(); break;
        // Short enough that the movie never reaches its end within the table, so no state change
        // comes from anything but the commands.
        case RUN: run(0.1); break;
        }
        EXPECT_EQ(state(), s.expected) << "step " << i;
        EXPECT_EQ(movie()->isLooping(), s.looping) << "step " << i;
        ++i;
    }
    // The table ends with a stop, which puts the position back to the start.
    EXPECT_EQ(position(), 0.0f);
    geometry->removeMovieTexture();
    EXPECT_EQ(state(), EPLAYBACK_STATUS_ERROR);
}

TEST_F(MovieTextureTest, SizingFollowsPixelsAspectAndTransparency)
{
    // The aspect is the shown width times the pixel aspect, divided by the height, and a
    // transparent movie shows only half its width. So 640x480 with pixel aspect 2 gives 1280 / 480
    // = 8/3, and the transparent 640x480 gives 320 / 480 = 2/3. A pixel aspect of 0 means unknown
    // and counts as 1.
    const struct {
        const char* name;
        int width, height;
        const char* sar;
        bool transparent;
        int textureWidth;
        float aspect;
        float fitHeight;
    } cases[] = {
        {"square", 640, 480, "1", false, 640, 4.0f / 3.0f, 75.0f},
        {"square-transparent", 640, 480, "1", true, 320, 2.0f / 3.0f, 150.0f},
        {"no-aspect", 640, 480, "0", false, 640, 4.0f / 3.0f, 75.0f},
        {"wide-pixels", 640, 480, "2", false, 640, 8.0f / 3.0f, 37.5f},
        {"narrow-transparent", 66, 48, "1", true, 33, 66.0f / 96.0f, 100.0f * 96.0f / 66.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.sar = c.sar;
        // One short segment is enough, because only sizes are checked and nothing is played.
        recipe.segment = 0.08;
        recipe.colours = {"white"};
        recipe.audio = false;
        // Each case has its own file name, so no case picks up the movie of another.
        const std::string file = Movies::get().file(std::string("size-") + c.name, recipe);
        if (file.empty())
            GTEST_SKIP() << "the ffmpeg program could not make the test movie";
        ASSERT_TRUE(load(file, c.transparent));
        // The movie reports its full decoded width even when transparent; only the texture is
        // halved, for example 640 against 320.
        EXPECT_EQ(movie()->getWidth(), c.width);
        EXPECT_EQ(movie()->getHeight(), c.height);
        EXPECT_EQ(movie()->getColorFormat(), common::ECF_RGBA8);
        EXPECT_NEAR(movie()->getDisplayAspect(), c.aspect, 1e-4f);
        EXPECT_EQ(geometry->textureWidth, c.textureWidth);
        EXPECT_EQ(geometry->textureHeight, c.height);
        EXPECT_TRUE(geometry->textureUpdateable);
        EXPECT_EQ(geometry->textureName, file);
        EXPECT_EQ(geometry->pictureWidth, c.textureWidth);
        // The width stays 100 and the height follows as 100 / aspect: 100 / (4/3) = 75 for the
        // plain case, 100 / (2/3) = 150 for the transparent one.
        EXPECT_FLOAT_EQ(geometry->fitWidth, 100.0f);
        EXPECT_NEAR(geometry->fitHeight, c.fitHeight, 1e-3f);
        EXPECT_TRUE(geometry->hasTransparentTexture() == c.transparent);
        EXPECT_EQ(state(), EPLAYBACK_STATUS_STOPPED);
    }
}

// Colour in the left half, alpha in the red of the right half.
TEST_F(MovieTextureTest, TransparentMovieTakesAlphaFromTheRightHalf)
{
    MovieRecipe recipe;
    recipe.colours = {"lime"};
    recipe.audio = false;
    recipe.segment = 0.2;
    // Left half lime, right half grey 128.
    recipe.extra = "drawbox=x=32:y=0:w=32:h=48:color=0x808080:t=fill";
    const std::string file = Movies::get().file("transparent", recipe);
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file, true));
    EXPECT_TRUE(movietest::near(geometry->last, kLime));
    // Grey 128 has a red of 128, so the alpha should be about half. The margin of 12 allows for
    // losses in colour conversion and compression.
    EXPECT_NEAR(geometry->lastAlpha, 128, 12);
}

TEST_F(MovieTextureTest, PicturesAdvanceWithTheClockAndTheEndIsReported)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    // The sound checks below mean nothing without an audio stream, so this stops the test early.
    ASSERT_TRUE(movie()->hasAudioStream());
    EXPECT_TRUE(movietest::near(geometry->last, kRed)) << "the first picture shows at once";
    geometry->startMovieTexture(false);
    // Each checkpoint lies in the middle of a 0.4 s segment, 0.2 s from either border, so being a
    // picture or two off cannot change the expected colour.
    const struct {
        double until;
        Rgb colour;
    } checkpoints[] = {{0.2, kRed}, {0.6, kLime}, {1.0, kBlue}};
    double now = 0.0;
    for (const auto& c : checkpoints) {
        // Checkpoints are absolute times, while run() takes a duration: 0.2 s first, then 0.4 s
        // twice.
        run(c.until - now);
        now = c.until;
        EXPECT_TRUE(movietest::near(geometry->last, c.colour)) << "at " << now << " s";
        EXPECT_NEAR(position(), now, 0.03) << "at " << now << " s";
        EXPECT_GE(movie()->getAudioTime(), now) << "sound is decoded ahead of the clock";
        EXPECT_EQ(ends.ends, 0);
    }
    EXPECT_GT(movie()->getAudioOut().getBlocksWritten(), 0);
    // Brings the clock to 1.4 s, past the end at about 1.2 s.
    run(0.4);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(ends.lastGeometry, geometry.get());
    // The callback is given the movie the geometry still holds, since a normal end does not remove
    // it.
    EXPECT_EQ(ends.lastMovie, geometry->getMovieTexture());
    EXPECT_EQ(state(), EPLAYBACK_STATUS_STOPPED);
    // Reaching the end without looping acts like a stop: the position goes back to 0 and no
    // further end follows.
    EXPECT_EQ(position(), 0.0f);
    run(1.0);
    EXPECT_EQ(ends.ends, 1) << "a stopped movie does not end again";
}

TEST_F(MovieTextureTest, LoopingMovieReportsEveryEndAndKeepsPlaying)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    geometry->startMovieTexture(true);
    // Passes the first end at about 1.2 s, but not the second at about 2.4 s.
    run(1.3);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(state(), EPLAYBACK_STATUS_PLAYING);
    // Now at 1.5 s, which is about 0.3 s into the second pass and so still red.
    run(0.2);
    EXPECT_TRUE(movietest::near(geometry->last, kRed)) << "the second pass starts at the start";
    // The total of 3.9 s covers the ends near 1.2, 2.4 and 3.6 s, hence three reports, while the
    // next would come only near 4.8 s.
    run(2.4);
    EXPECT_EQ(ends.ends, 3);
    EXPECT_EQ(state(), EPLAYBACK_STATUS_PLAYING);
    EXPECT_TRUE(geometry->getMovieTextureStatus().looping);
}

// The end callback may remove the movie, or put another in its place.
TEST_F(MovieTextureTest, EndCallbackMayReplaceOrRemoveTheMovie)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    // Changes the geometry's movie from inside the end callback, that is while update() is still
    // running for the movie that ended. The first end loads a new movie, the second removes it.
    // After the callback returns, the update must not rely on the old movie still being there.
    struct Replacer : IMovieTextureCallback {
        void onMovieTextureEnd(IMovieTexture*, IGeometry* g) override
        {
            ++ends;
            if (ends == 1)
                replaced = g->setMovieTexture(Path::fromUTF8(file.c_str()));
            else
                g->removeMovieTexture();
        }
        std::string file;
        int ends = 0;
        bool replaced = false;
    } replacer;
    replacer.file = file;
    geometry->setMovieTextureCallback(&replacer);
    ASSERT_TRUE(load(file));
    // The first movie loops, so the stopped state checked below also shows that neither its
    // playing state nor its rewind carries over to the new movie.
    geometry->startMovieTexture(true);
    run(1.3);
    EXPECT_EQ(replacer.ends, 1);
    EXPECT_TRUE(replacer.replaced);
    ASSERT_TRUE(geometry->getMovieTexture());
    EXPECT_EQ(state(), EPLAYBACK_STATUS_STOPPED) << "the new movie waits to be started";
    geometry->startMovieTexture(false);
    run(1.3);
    EXPECT_EQ(replacer.ends, 2);
    EXPECT_EQ(geometry->getMovieTexture(), nullptr);
    EXPECT_EQ(state(), EPLAYBACK_STATUS_ERROR);
    // Goes on updating with no movie at all, as happens when a callback has removed it.
    run(0.2);
}

TEST_F(MovieTextureTest, MovieOnAGeometryNotRenderedWaits)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    geometry->startMovieTexture(false);
    run(0.2);
    const float at = position();
    const int shown = geometry->pictures;
    geometry->rendered = false;
    // Longer than the whole movie: if any of this time counted, the position would move or the end
    // would be reported. The state stays playing, because waiting out of view is not a pause.
    run(2.0);
    EXPECT_FLOAT_EQ(position(), at);
    EXPECT_EQ(geometry->pictures, shown);
    EXPECT_EQ(state(), EPLAYBACK_STATUS_PLAYING);
    EXPECT_TRUE(movie()->getAudioOut().isOpen());
    EXPECT_EQ(ends.ends, 0);
    // Back in view it goes on from where it was.
    geometry->rendered = true;
    // 0.2 s before and 0.4 s after the wait make 0.6 s, in the lime segment.
    run(0.4);
    EXPECT_NEAR(position(), at + 0.4f, 0.03f);
    EXPECT_TRUE(movietest::near(geometry->last, kLime));
}

TEST_F(MovieTextureTest, PauseHoldsThePositionAndPlayResumes)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    geometry->startMovieTexture(false);
    run(0.5);
    geometry->pauseMovieTexture();
    const float at = position();
    // Again longer than the movie, so a pause that let time through would end it.
    run(3.0);
    EXPECT_FLOAT_EQ(position(), at);
    EXPECT_TRUE(movietest::near(geometry->last, kLime));
    EXPECT_EQ(ends.ends, 0);
    geometry->startMovieTexture(false);
    // The position goes from 0.5 to 0.9 s, from lime into blue, without the 3 s of the pause.
    run(0.4);
    EXPECT_NEAR(position(), at + 0.4f, 0.03f);
    EXPECT_TRUE(movietest::near(geometry->last, kBlue));
    // The application's pause holds it the same way.
    geometry->onApplicationPause();
    run(2.0);
    EXPECT_NEAR(position(), at + 0.4f, 0.03f);
    geometry->onApplicationResume();
    EXPECT_EQ(state(), EPLAYBACK_STATUS_PLAYING);
    // 0.9 + 0.5 = 1.4 s passes the end, which must be reported once in spite of both pauses.
    run(0.5);
    EXPECT_EQ(ends.ends, 1);
}

TEST_F(MovieTextureTest, StopRewindsToTheStart)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    geometry->startMovieTexture(false);
    run(0.9);
    EXPECT_TRUE(movietest::near(geometry->last, kBlue));
    geometry->stopMovieTexture();
    EXPECT_EQ(state(), EPLAYBACK_STATUS_STOPPED);
    EXPECT_EQ(position(), 0.0f);
    // All blocks are free again: stopping throws away the queued sound, so nothing from around 0.9
    // s is left to play after the restart.
    EXPECT_EQ(movie()->getAudioOut().getFreeBlocks(), MovieAudioOut::kBlockCount);
    geometry->startMovieTexture(false);
    // Blue was the last picture before the stop, so red here shows that decoding really began
    // again at the start.
    run(0.1);
    EXPECT_TRUE(movietest::near(geometry->last, kRed));
    EXPECT_NEAR(position(), 0.1f, 0.03f);
}

TEST_F(MovieTextureTest, FilesThatAreNotMoviesAreRefused)
{
    // The messages checked below must not be filtered out, so the level is set instead of relying
    // on the current one.
    setGlobalLogLevel(1);
    const std::string missing = Movies::get().folderPath() + "/missing.mp4";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(missing));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Non-existing movie file '" + missing + "', cannot create movie texture"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("ERROR: MovieTexture could not be created!"), std::string::npos) << err;

    const std::string junk = Movies::get().folderPath() + "/junk.mp4";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. The file exists, so it has to fail on its contents, with another message than the
    // missing one.
    std::ofstream(junk) << "this is not a movie at all";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(junk));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Couldn't load video file '" + junk + "', probably invalid file or unsupported codec?"),
              std::string::npos)
        << err;
    EXPECT_EQ(geometry->getMovieTexture(), nullptr);
    EXPECT_EQ(state(), EPLAYBACK_STATUS_ERROR);

    // Sound without pictures is no movie either.
    const std::string soundOnly = Movies::get().folderPath() + "/sound.m4a";
    // Checked only if the ffmpeg program can make the sound file; otherwise this part is passed
    // over without failing the test.
    if (movietest::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac", soundOnly})) {
        setGlobalLogLevel(2);
        EXPECT_FALSE(load(soundOnly));
    }
    // Called directly, without a geometry, the factory answers with a null pointer for the same
    // bad file.
    EXPECT_EQ(createMovieTexture(nullptr, nullptr, Path::fromUTF8(junk.c_str()), nullptr, false), nullptr);
}

// A named pipe or standard input given as the movie is refused at once.
TEST_F(MovieTextureTest, PipesAndStandardInputAreRefusedWithoutWaiting)
{
    setGlobalLogLevel(1);
    // Opening a named pipe for reading normally blocks until something opens it for writing.
    // Nothing does here, so a loader that opens the file before checking its kind would hang.
    special::Fifo fifo(Movies::get().folderPath() + "/pipe.mp4");
    ASSERT_TRUE(fifo.made());
    for (const std::string& name : {fifo.path(), std::string("/dev/stdin")}) {
        SCOPED_TRACE(name);
        special::StdinPipe stdinPipe;
        ASSERT_TRUE(stdinPipe.made());
        // Starts as true, so the check below fails too if the load never gets to store its result.
        bool loaded = true;
        testing::internal::CaptureStderr();
        // The load gets 2 s. The second function releases both pipes, so that a load stuck on one
        // of them can come to an end instead of blocking the whole run.
        EXPECT_TRUE(special::finishesWithin(
            2.0, [&] { loaded = load(name); },
            [&] {
                fifo.release();
                stdinPipe.release();
            }));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_NE(err.find("it is not a regular file"), std::string::npos) << err;
    }
}

// A movie's name is a local file name, whatever it looks like, and a
// playlist in a movie file reaches no network address.
TEST_F(MovieTextureTest, MovieNamesAreLocalFilesOnly)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    // The names below must be relative to begin with the prefix: an absolute path starts with a
    // slash and would hide the case. The working directory belongs to the whole process, so it is
    // put back afterwards.
    ASSERT_EQ(chdir(Movies::get().folderPath().c_str()), 0);
    // Relative names with a colon would otherwise select an FFmpeg protocol.
    for (const char* name : {"cache:colours.mp4", "subfile:colours.mp4"}) {
        // A real movie is copied to a file whose name contains the colon. Loading succeeds only if
        // the name is taken literally. The check is an EXPECT, so a failure still reaches the
        // change back to the previous directory.
        std::ifstream in(file, std::ios::binary);
        std::ofstream(name, std::ios::binary) << in.rdbuf();
        EXPECT_TRUE(load(name)) << name;
    }
    ASSERT_EQ(chdir(previous), 0);

    // Non-blocking, so accept() below returns -1 at once when nobody has connected, instead of
    // waiting.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one, and getsockname() then tells which. A
    // fixed number could clash with another program.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    const std::string playlist = Movies::get().folderPath() + "/list.m3u8";
    // A well-formed playlist whose only segment lies on the listener above, so following it would
    // show up as a connection.
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:" << port
                            << "/segment.ts\n#EXT-X-ENDLIST\n";
    setGlobalLogLevel(2);
    EXPECT_FALSE(load(playlist));
    // A connection made during the load waits in the listen queue, so it is enough to look once
    // afterwards.
    const int connection = accept(listener, nullptr, nullptr);
    EXPECT_LT(connection, 0) << "the movie reached the network";
    if (connection >= 0)
        close(connection);
    close(listener);
}

// A movie without sound is read ahead only as far as the video limit.
TEST_F(MovieTextureTest, SilentMovieIsNotReadIntoMemoryWhole)
{
    MovieRecipe recipe;
    recipe.width = 384;
    recipe.height = 288;
    recipe.colours = {"black"};
    recipe.segment = 3.0;
    recipe.audio = false;
    // Random brightness in each pixel hardly compresses, which makes a short movie large enough to
    // exceed the read-ahead limit several times.
    recipe.extra = "geq=lum='random(1)*255':cb=128:cr=128";
    const std::string file = Movies::get().file("noise", recipe);
    REQUIRE_MOVIE(file);
    // Opened at its end, so the read position is the file size.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const long long fileSize = static_cast<long long>(in.tellg());
    // With less than three times the limit, a movie read in whole could not be told clearly from
    // one read up to the limit.
    ASSERT_GT(fileSize, 3 * ClarvexMobileMovieTextureFFmpeg::kVideoQueueLimit) << "the noise movie compresses too well";
    ASSERT_TRUE(load(file));
    EXPECT_FALSE(movie()->hasAudioStream());
    geometry->startMovieTexture(false);
    run(0.1);
    // The lower bound shows that reading ahead does happen. The upper one leaves 300000 bytes of
    // room, since the limit can be overstepped by the data that reaches it.
    EXPECT_GE(movie()->getQueuedVideoBytes(), ClarvexMobileMovieTextureFFmpeg::kVideoQueueLimit / 2);
    EXPECT_LT(movie()->getQueuedVideoBytes(), ClarvexMobileMovieTextureFFmpeg::kVideoQueueLimit + 300000);
    // Together 3.3 s for a movie of 3 s. The doubled step halves the number of updates.
    run(3.2, 0.04);
    EXPECT_EQ(ends.ends, 1) << "the whole movie still plays";
}

// An elementary H.264 stream has no timestamps: its pictures are timed by
// the frame rate instead of ending the movie at once.
TEST_F(MovieTextureTest, PicturesWithoutTimestampsPlayAtTheFrameRate)
{
    MovieRecipe recipe;
    recipe.audio = false;
    recipe.colours = {"red", "lime"};
    // The two segments of about 0.4 s make 0.8 s, so the checks at 0.2, 0.6 and 1.0 s fall in red,
    // in lime and after the end.
    const std::string file = Movies::get().file("raw", recipe, "h264");
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    geometry->startMovieTexture(false);
    run(0.2);
    EXPECT_TRUE(movietest::near(geometry->last, kRed));
    EXPECT_EQ(ends.ends, 0);
    run(0.4);
    EXPECT_TRUE(movietest::near(geometry->last, kLime));
    EXPECT_EQ(ends.ends, 0);
    run(0.4);
    EXPECT_EQ(ends.ends, 1);
}

// When the clock jumps ahead, late pictures are skipped without conversion.
TEST_F(MovieTextureTest, FarBehindSkipsToThePresent)
{
    const std::string file = Movies::get().silentColours();
    REQUIRE_MOVIE(file);
    ASSERT_TRUE(load(file));
    geometry->startMovieTexture(false);
    run(0.04);
    const int shown = geometry->pictures;
    // One jump from 0.04 to 0.94 s, followed by a single update. That is still before the end at
    // about 1.2 s, so only skipping is tried, not ending.
    ManualClock::advance(0.9);
    geometry->update();
    // Exactly one more picture reaches the geometry, although many fall due in the 0.9 s; the ones
    // in between must not be passed on.
    EXPECT_EQ(geometry->pictures, shown + 1);
    EXPECT_NEAR(movie()->getVideoTime(), 0.94, 0.1);
    run(0.04);
    EXPECT_TRUE(movietest::near(geometry->last, kBlue));
}

// With the real clock and the null audio device: the movie ends after its
// length in wall-clock time while its sound blocks come back as played.
TEST(MovieTextureRealTime, PlaysInRealTimeOnTheNullDevice)
{
    // Uses TEST, not the fixture, because the fixture's hooks would bring in the manual clock.
    // Setting default hooks selects the real one.
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    setMovieTextureHooks(MovieTextureHooks());
    movietest::BareNode* node = new movietest::BareNode();
    {
        RecordingGeometry geometry(nullptr, node);
        EndCounter ends;
        geometry.setMovieTextureCallback(&ends);
        ASSERT_TRUE(geometry.setMovieTexture(Path::fromUTF8(file.c_str())));
        auto* movie = static_cast<ClarvexMobileMovieTextureFFmpeg*>(geometry.getMovieTexture());
        ASSERT_TRUE(movie->getAudioOut().isOpen());
        geometry.startMovieTexture(false);
        const auto start = std::chrono::steady_clock::now();
        // Keeps the lowest number of free blocks seen, which tells how much sound was queued at
        // the busiest moment.
        int leastFree = MovieAudioOut::kBlockCount;
        double seconds = 0.0;
        // The limit of 4 s ends the loop even if the end is never reported; the check on the
        // number of ends then fails.
        while (ends.ends == 0 && seconds < 4.0) {
            geometry.update();
            leastFree = std::min(leastFree, movie->getAudioOut().getFreeBlocks());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        EXPECT_EQ(ends.ends, 1);
        // A little under the length of about 1.2 s, to allow for timing slack. The upper bound is
        // wide so that a busy machine does not fail the test.
        EXPECT_GT(seconds, 1.1);
        EXPECT_LT(seconds, 3.0);
        EXPECT_LT(leastFree, MovieAudioOut::kBlockCount) << "sound was queued";
        // Fewer than 40 blocks were ever in use at once, so played blocks came back while the
        // movie ran.
        EXPECT_GT(leastFree, MovieAudioOut::kBlockCount - 40) << "and played as it went";
        EXPECT_TRUE(movietest::near(geometry.last, kBlue));
    }
    // The geometry is gone at the end of the block above, so the node's last reference is given up
    // only after its user.
    node->drop();
}

// Allocation hook that fails for any size, as if memory had run out.
void* failingAllocation(size_t)
{
    return nullptr;
}

// Without memory for the sound the movie plays silently; nothing ends the process.
TEST_F(MovieTextureTest, FailedAudioBlockAllocationLeavesTheMovieSilent)
{
    const std::string file = Movies::get().colours();
    REQUIRE_MOVIE(file);
    MovieTextureHooks failing;
    // These hooks replace the fixture's, so the manual clock has to be named again; without it
    // run() would no longer drive the movie.
    failing.createTimer = &ManualClock::create;
    failing.allocateAudioBlock = &failingAllocation;
    // Must be in place before the load, because the sound blocks are requested there: the error is
    // expected in the load's own output.
    ScopedMovieHooks scoped(failing);
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load(file));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Memory allocation error"), std::string::npos) << err;
    // The audio output stays closed although the load succeeded, so the lack of sound is no reason
    // to refuse the movie.
    EXPECT_FALSE(movie()->getAudioOut().isOpen());
    geometry->startMovieTexture(false);
    run(0.6);
    EXPECT_TRUE(movietest::near(geometry->last, kLime));
    // 0.6 + 0.8 = 1.4 s: the end is reported once even with no audio output, so playback does not
    // wait for sound to be played.
    run(0.8);
    EXPECT_EQ(ends.ends, 1);
}

}  // namespace
}  // namespace trelvo
