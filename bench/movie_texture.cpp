// Movie playback through the movie texture (demultiplexing, H.264 and AAC
// decoding, RGBA conversion, resampling to float and the null audio device)
// at 640x480 and 1280x720, paired in the same run with the ffmpeg program
// decoding the same file single-threaded to RGBA pictures and float samples.
// "x_realtime" is movie seconds played per wall-clock second (1 = real time).
// The movie clock is moved by hand one picture per update, so each update has
// one picture due. The "Upload" form also hands every picture to a texture
// of the engine renderer (Mesa's software OpenGL here) and waits for it.
#include <benchmark/benchmark.h>

// Has an effect only when defined before GL/gl.h is included, since the headers test it to decide
// whether to declare extension functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/IRenderer.h"
#include "Rendering/Media/MovieTexture.h"
#include "Rendering/Media/MovieTextureFFmpeg.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/materials/SMaterial.h"
#include "tests/support/BareSceneNode.h"
#include "tests/support/ManualClock.h"

// The C library's own variable, so it is declared outside the unnamed namespace. Inside, the name
// would mean a different variable.
extern char** environ;

namespace {

// Rate and length shape the generated movie and also enter the counters, so both sides are counted
// alike: 25 x 4 = 100 pictures per pass.
const int kFps = 25;
const double kSeconds = 4.0;

using trelvo::testsupport::ManualClock;

// Starts a program found through PATH, without a shell, and waits for it to end. True means it
// exited normally with status 0. A failed start, a signal or any other status gives false.
bool run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which is taken by value and so stays alive and
    // writable until the function returns.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded. Error output stays connected, so messages let through by
    // "-v error" can still be seen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // The exit status has a meaning only after a normal exit, so WIFEXITED is tested first.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A moving test pattern with a tone, made once per size.
std::string movieFile(int width, int height)
{
    // Several benchmarks ask for the same sizes. A failure is stored as an empty name, so the
    // encoder is not started again for that size.
    static std::map<int, std::string> files;
    // Unique as long as heights stay below 10,000: 640x480 becomes 6400480 and 1280x720 becomes
    // 12800720.
    const int key = width * 10000 + height;
    auto it = files.find(key);
    if (it != files.end())
        return it->second;
    char folder[] = "/tmp/trelvo-bench-movie-XXXXXX";
    std::string file;
    if (mkdtemp(folder)) {
        char name[64];
        std::snprintf(name, sizeof name, "/pattern_%dx%d.mp4", width, height);
        file = std::string(folder) + name;
        char source[128];
        // %g prints 4.0 as 4, so the smaller size gives testsrc2=s=640x480:r=25:d=4.
        std::snprintf(source, sizeof source, "testsrc2=s=%dx%d:r=%d:d=%g", width, height, kFps, kSeconds);
        char tone[96];
        std::snprintf(tone, sizeof tone, "sine=frequency=440:sample_rate=44100:duration=%g", kSeconds);
        // The first input is the picture source and the second the tone. The sine source is mono,
        // and "-ac 2" turns it into stereo.
        if (!run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i", tone,
                  "-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", file}))
            file.clear();
    }
    files[key] = file;
    return file;
}

using Node = trelvo::testsupport::BareSceneNode;

// A geometry that always reports itself as rendered, whatever its real state, and that works with
// or without a renderer. That choice separates the two movie texture benchmarks.
class ShownGeometry : public trelvo::Geometry {
public:
    explicit ShownGeometry(vela::scene::ISceneNode* node, trelvo::EngineRenderer* renderer = nullptr)
        : Geometry(renderer, node)
    {
    }
    trelvo::EGEOMETRY_TYPE getType() const override { return trelvo::EGEOMETRY_TYPE_PLANE; }
    bool getIsRendered() const override { return true; }
    bool setTexture(const trelvo::stlcompat::String& name, const trelvo::ImageStruct& image, bool updateable) override
    {
        // Without a renderer there is nowhere to put the picture, so success is reported and the
        // upload cost stays out of the measurement. With one, the base class does the real work.
        return renderer ? Geometry::setTexture(name, image, updateable) : true;
    }
};

// Plays the movie once through update, one picture due per update.
void playThrough(benchmark::State& state, trelvo::Geometry& geometry, bool finish)
{
    int64_t updates = 0;
    for (auto _ : state) {
        geometry.startMovieTexture(false);
        // The clock is one shared value that the previous pass left at the movie's end, so each
        // pass has to set it back.
        ManualClock::now() = 0.0;
        while (geometry.getMovieTextureStatus().playbackStatus == trelvo::EPLAYBACK_STATUS_PLAYING) {
            // 1000 / 25 moves the clock by 40 ms, the length of one picture. The loop ends when
            // the geometry no longer reports that it is playing.
            ManualClock::now() += 1000.0 / kFps;
            geometry.update();
            // OpenGL may queue work and return early. Waiting here makes the upload count towards
            // the update that caused it.
            if (finish)
                glFinish();
            ++updates;
        }
    }
    // The total over all iterations, which kIsRate divides by the elapsed time.
    state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
    // Ten passes in 2 seconds, for example, give 4 x 10 / 2 = 20 times real time.
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MovieTextureUpdate(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::string file = movieFile(width, height);
    // This check comes before the hooks are installed, so the early return has nothing to restore.
    if (file.empty()) {
        state.SkipWithError("the ffmpeg program could not make the movie");
        return;
    }
    trelvo::setGlobalLogLevel(2);
    trelvo::MovieTextureHooks hooks;
    // In place before the movie is opened, so that timers made through the hook follow ManualClock
    // and not real time.
    hooks.createTimer = &ManualClock::create;
    trelvo::setMovieTextureHooks(hooks);
    Node* node = new Node();
    {
        // The inner scope ends the geometry's life before the node it was given is dropped and
        // before the hooks are reset.
        ShownGeometry geometry(node);
        if (!geometry.setMovieTexture(trelvo::Path::fromUTF8(file.c_str()))) {
            state.SkipWithError("the movie does not open");
        } else {
            playThrough(state, geometry, false);
        }
    }
    node->drop();
    // The hooks are global, so the defaults are put back for whatever runs next.
    trelvo::setMovieTextureHooks(trelvo::MovieTextureHooks());
}

void BM_MovieTextureUpdateUpload(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::string file = movieFile(width, height);
    if (file.empty()) {
        state.SkipWithError("the ffmpeg program could not make the movie");
        return;
    }
    trelvo::setGlobalLogLevel(2);
    std::unique_ptr<trelvo::IRenderer> renderer(
        trelvo::createRenderer(640, 480, trelvo::ESCREEN_ROTATION_0, 1, nullptr, nullptr, nullptr));
    // The type check is what makes the static_cast below valid, since createRenderer returns only
    // the interface.
    if (!renderer || renderer->getRendererType() != trelvo::IRenderer::RENDERER_TYPE_ENGINE) {
        state.SkipWithError("no EGL context");
        return;
    }
    auto* engine = static_cast<trelvo::EngineRenderer*>(renderer.get());
    trelvo::MovieTextureHooks hooks;
    hooks.createTimer = &ManualClock::create;
    trelvo::setMovieTextureHooks(hooks);
    vela::scene::SMesh mesh;
    auto* buffer = new vela::scene::SMeshBuffer();
    // Bit 0 of i gives x and bit 1 gives y, so the corners are (0,0), (1,0), (0,1), (1,1). The
    // same pair serves as texture coordinate.
    for (int i = 0; i < 4; ++i)
        buffer->Vertices.push_back(vela::video::S3DVertex(static_cast<float>(i & 1), static_cast<float>(i >> 1), 0, 0, 0,
                                                          -1, vela::video::SColor(255, 255, 255, 255),
                                                          static_cast<float>(i & 1), static_cast<float>(i >> 1)));
    mesh.addMeshBuffer(buffer);
    buffer->drop();
    vela::scene::IMeshSceneNode* node = engine->getSceneManager()->addMeshSceneNode(&mesh);
    {
        // Passing the renderer makes setTexture go through to the base class, so each picture
        // reaches a texture.
        ShownGeometry geometry(node, engine);
        if (!geometry.setMovieTexture(trelvo::Path::fromUTF8(file.c_str())))
            state.SkipWithError("the movie does not open");
        else
            playThrough(state, geometry, true);
    }
    trelvo::setMovieTextureHooks(trelvo::MovieTextureHooks());
}

void BM_FfmpegToolDecode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::string file = movieFile(width, height);
    if (file.empty()) {
        state.SkipWithError("the ffmpeg program could not make the movie");
        return;
    }
    for (auto _ : state) {
        // "-threads 1" stands before "-i" and so applies to the decoder; the filters get their own
        // limit. The null format discards the converted pictures and samples, so no file writing
        // is measured.
        if (!run({"ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-i", file, "-filter_threads", "1", "-sws_flags",
                  "neighbor", "-pix_fmt", "rgba", "-c:v", "rawvideo", "-c:a", "pcm_f32le", "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    // The tool has no update loop to count, so the figure comes from the movie itself: 100
    // pictures per run.
    state.counters["updates_per_s"] =
        benchmark::Counter(kSeconds * kFps * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The program's start-up alone, to read the decode figure above without it.
void BM_FfmpegToolStartOnly(benchmark::State& state)
{
    for (auto _ : state)
        run({"ffmpeg", "-v", "quiet", "-nostdin", "-version"});
}

}  // namespace

// Rates use wall-clock time because CPU time of the benchmark's own thread would miss work done in
// other threads or, for the ffmpeg runs, in a child process.
BENCHMARK(BM_MovieTextureUpdate)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieTextureUpdateUpload)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegToolDecode)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegToolStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
