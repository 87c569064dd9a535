// The whole AR frame at 640 x 480 through the public interface, one thread:
// setImage of a new camera frame, render (tracking, camera image, a model on
// the tracked coordinate system) and glFinish, with the OpenGL renderer
// drawing into the application's EGL pbuffer context (render system 2).
// Two kinds of frame:
// - marker: "MARKER ID=3 SIZE=60" on rendered frames of marker 3 (two poses
//   taken in turn), the textured square model scaled to the marker;
// - SLAM: the sample's SLAM configuration and saved map on its 40 rendered
//   frames (320 x 240, shown at 640 x 480: each pixel doubled, which the
//   rescaled default camera follows), a model on the map's coordinate system.
// Each is paired with its parts: the same SDK calls with the null renderer
// (tracking alone) and plain OpenGL's draw of the same camera picture
// (glTexSubImage2D and one textured quad, glFinish, in a context of its own).
// The parts also have benchmarks of their own; for the comparison every
// iteration of the whole frame runs one frame of each part too, on the same
// picture. The whole frame reports "vs_parts", the median over the iterations
// of its time over the two parts' sum in the same iteration (a pause of the
// thread under load moves one iteration, not the figure), and
// "vs_parts_cpu", the same with this thread's CPU time (all of the frame's
// work when llvmpipe rasterises on the calling thread, LP_NUM_THREADS=0);
// "tracking_ms" and "plain_ms", the parts' times; "tracked" and
// "tracked_alone", the share of frames with a tracked pose; and
// "model_pixels", the coloured pixels of the last frame (the model over the
// grey picture). The plain draw has no model: the model's own drawing counts
// against the whole frame.
#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ITrelvoSDKWin32.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "bench/support/RendererSurface.h"
#include "bench/support/PlainGLFrame.h"
#include "platform/egl/EglContext.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"
#include "tests/support/QuadModelFiles.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

enum Kind { MARKER = 0, SLAM = 1 };

// RGB camera frames, top row first, as a camera delivers them.
struct Frames {
    std::vector<std::vector<unsigned char>> pixels;
    bool ok = false;
};

std::vector<unsigned char> rgbOf(const trelvo::graphics::Image& grey, int scale)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = grey.getData() + static_cast<size_t>(y / scale) * grey.getStride() +
                                     static_cast<size_t>(x / scale) * grey.getBytesPerPixel();
            unsigned char* q = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            q[0] = q[1] = q[2] = p[0];
        }
    return rgb;
}

const Frames& frames(Kind kind)
{
    static Frames made[2];
    Frames& f = made[kind];
    if (f.ok || !f.pixels.empty())
        return f;
    if (kind == MARKER) {
        namespace ts = trelvo::testsupport;
        // The default camera at 640 x 480 (focal 306.1 at 320 x 240, doubled).
        for (float roll : {10.0f, 14.0f}) {
            ts::MarkerScene scene(kWidth, kHeight, 612.2f);
            scene.addIdMarker(ts::idMarkerCells(3, trelvo::tracking::ID_MARKER_MASK), 60.0f,
                              ts::facingPose(300.0f, 10.0f, -5.0f, roll, 12.0f, -8.0f));
            ts::RenderOptions options;
            options.noiseSigma = 2.0f;
            f.pixels.push_back(rgbOf(scene.render(options), 1));
        }
    } else {
        for (int i = 1; i <= 40; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/slam/images/frame_%03d.jpg", i);
            std::unique_ptr<trelvo::graphics::Image> image(trelvo::ImageIO::loadImage(
                trelvo::Path::fromUTF8((std::string(TRELVO_EXAMPLES_DATA) + name).c_str()), trelvo::common::ECF_GRAY8));
            if (!image || image->getWidth() * 2 != kWidth || image->getHeight() * 2 != kHeight)
                return f;
            f.pixels.push_back(rgbOf(*image, 2));
        }
    }
    f.ok = true;
    return f;
}

bool configure(trelvo::ITrelvoSDK* sdk, Kind kind)
{
    trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(2));
    if (kind == MARKER)
        return sdk->setTrackingConfiguration(trelvo::stlcompat::String("MARKER ID=3 SIZE=60"), false);
    const std::string config = std::string(TRELVO_EXAMPLES_DATA) + "/slam/slam.xml";
    if (!sdk->setTrackingConfiguration(trelvo::Path::fromUTF8(config.c_str())))
        return false;
    // The map is only followed, in the frame step (no mapper thread).
    sdk->sensorCommand(trelvo::stlcompat::String("enableSynchronousMapRefinement"), trelvo::stlcompat::String("1"));
    return true;
}

// The SDK steps a frame: the next picture, render.
struct Stepper {
    trelvo::ITrelvoSDK* sdk;
    const Frames& f;
    size_t next = 0;
    size_t tracked = 0;
    size_t steps = 0;

    // Forwards through the frames, then back: the camera never jumps.
    const std::vector<unsigned char>& picture()
    {
        const size_t n = f.pixels.size();
        const size_t at = n > 1 ? next++ % (2 * n - 2) : 0;
        return f.pixels[at < n ? at : 2 * n - 2 - at];
    }

    void step()
    {
        const std::vector<unsigned char>& p = picture();
        const trelvo::ImageStruct image(const_cast<unsigned char*>(p.data()), kWidth, kHeight,
                                        trelvo::common::ECF_RGB8, true, 0.0, nullptr, 0);
        sdk->setImage(image, false);
        sdk->render();
        ++steps;
        const trelvo::ETRACKING_STATE state = sdk->getTrackingValues(1).state;
        tracked += state == trelvo::ETS_TRACKING || state == trelvo::ETS_FOUND ? 1 : 0;
    }

    double trackedShare() const
    {
        return steps ? static_cast<double>(tracked) / static_cast<double>(steps) : 0.0;
    }
};

// Wall and thread CPU seconds of each call. Out of line, so each part shows
// under a call of its own in a profile.
struct Spent {
    std::vector<double> wall, cpu;

    template <typename Body>
    __attribute__((noinline)) void add(const Body& body)
    {
        timespec c0{}, c1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        const auto w0 = std::chrono::steady_clock::now();
        body();
        const auto w1 = std::chrono::steady_clock::now();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        wall.push_back(std::chrono::duration<double>(w1 - w0).count());
        cpu.push_back(static_cast<double>(c1.tv_sec - c0.tv_sec) +
                      1e-9 * static_cast<double>(c1.tv_nsec - c0.tv_nsec));
    }
};

double mean(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The median over the iterations of whole / (a + b); 0 without iterations.
double medianRatio(const std::vector<double>& whole, const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < whole.size() && i < a.size() && i < b.size(); ++i)
        if (a[i] + b[i] > 0)
            r.push_back(whole[i] / (a[i] + b[i]));
    if (r.empty())
        return 0.0;
    std::nth_element(r.begin(), r.begin() + static_cast<long>(r.size() / 2), r.end());
    return r[r.size() / 2];
}

// Tracking alone: the same SDK calls with the null renderer.
struct TrackingAlone {
    std::unique_ptr<trelvo::ITrelvoSDKWin32> sdk;
    std::unique_ptr<Stepper> s;

    TrackingAlone(Kind kind, const Frames& f)
    {
        sdk.reset(trelvo::CreateTrelvoSDKWin32());
        if (!configure(sdk.get(), kind)) {
            sdk.reset();
            return;
        }
        s.reset(new Stepper{sdk.get(), f});
        // Into steady tracking before the timing.
        for (int i = 0; i < 10; ++i)
            s->step();
        s->tracked = s->steps = 0;
    }
    ~TrackingAlone()
    {
        if (sdk)
            sdk->setTrackingConfiguration(trelvo::stlcompat::String(""), false);
    }
    bool ok() const { return sdk != nullptr; }
};

// Plain OpenGL's draw of the same picture in a context of its own.
struct PlainDraw {
    trelvo::platform::egl::PbufferContext context;
    std::unique_ptr<benchsupport::PlainGLFrame> plain;
    std::unique_ptr<Stepper> pictures;

    explicit PlainDraw(const Frames& f)
    {
        if (!benchsupport::makeRendererSurface(context, kWidth, kHeight))
            return;
        plain.reset(new benchsupport::PlainGLFrame(kWidth, kHeight, f.pixels[0]));
        plain->bind();
        pictures.reset(new Stepper{nullptr, f});
        // Its shaders compiled and the texture in use before the timing.
        for (int i = 0; i < 10; ++i)
            draw();
    }
    ~PlainDraw()
    {
        if (!plain)
            return;
        context.makeCurrent();
        plain->unbind();
        plain.reset();
        context.release();
    }
    bool ok() const { return plain != nullptr; }
    void draw()
    {
        plain->draw(pictures->picture());
        glFinish();
    }
};

// Argument: 0 marker, 1 SLAM.
void BM_ARFrame_TrackingAlone(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const Frames& f = frames(kind);
    if (!f.ok) {
        state.SkipWithError("frames missing");
        return;
    }
    TrackingAlone alone(kind, f);
    if (!alone.ok()) {
        state.SkipWithError("configuration missing");
        return;
    }
    for (auto _ : state)
        alone.s->step();
    state.counters["tracked"] = alone.s->trackedShare();
}

void BM_ARFrame_PlainGLDraw(benchmark::State& state)
{
    const Frames& f = frames(static_cast<Kind>(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("frames missing");
        return;
    }
    PlainDraw plain(f);
    if (!plain.ok()) {
        state.SkipWithError("EGL context missing");
        return;
    }
    for (auto _ : state)
        plain.draw();
}

// The whole frame's time; each iteration also runs one frame of each part on
// the same picture, so load that comes and goes weighs on the three alike.
void BM_ARFrame_Whole(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const Frames& f = frames(kind);
    static benchsupport::QuadModelFiles files("bench-ar-frame");
    if (!f.ok) {
        state.SkipWithError("frames missing");
        return;
    }
    // The parts step through the same pictures in step with the whole frame,
    // each from a copy of its own: none finds its picture in the caches
    // because another just read it.
    const Frames aloneFrames = f;
    const Frames plainFrames = f;
    TrackingAlone alone(kind, aloneFrames);
    PlainDraw plain(plainFrames);
    trelvo::platform::egl::PbufferContext context;
    if (!alone.ok() || !plain.ok() || !benchsupport::makeRendererSurface(context, kWidth, kHeight)) {
        state.SkipWithError("configuration or EGL context missing");
        return;
    }
    {
        std::unique_ptr<trelvo::ITrelvoSDKWin32> sdk(trelvo::CreateTrelvoSDKWin32(
            kWidth, kHeight, trelvo::ESCREEN_ROTATION_0, trelvo::ERENDER_SYSTEM_OPENGL_EXTERNAL, nullptr));
        if (!sdk || sdk->getRendererType() == trelvo::ERENDER_SYSTEM_NULL || !configure(sdk.get(), kind)) {
            state.SkipWithError("no OpenGL renderer or configuration");
            return;
        }
        trelvo::IGeometry* model = sdk->createGeometry(trelvo::Path::fromUTF8((files.dir + "/q.obj").c_str()));
        if (!model) {
            state.SkipWithError("model did not load");
            return;
        }
        model->setCoordinateSystemID(1);
        model->setScale(kind == MARKER ? 30.0f : 100.0f);
        Stepper s{sdk.get(), f};
        for (int i = 0; i < 10; ++i) {
            s.step();
            glFinish();
        }
        s.tracked = s.steps = 0;
        Spent whole, tracking, drawing;
        for (auto _ : state) {
            tracking.add([&] { alone.s->step(); });
            plain.context.makeCurrent();
            drawing.add([&] { plain.draw(); });
            context.makeCurrent();
            whole.add([&] {
                s.step();
                glFinish();
            });
            state.SetIterationTime(whole.wall.back());
        }
        state.counters["tracked"] = s.trackedShare();
        state.counters["tracked_alone"] = alone.s->trackedShare();
        // The model shows: coloured pixels over the grey camera picture.
        const std::vector<unsigned char> shown = benchsupport::readPicture(kWidth, kHeight);
        double coloured = 0;
        for (size_t i = 0; i < shown.size(); i += 4)
            coloured += shown[i] != shown[i + 1] || shown[i + 1] != shown[i + 2] ? 1 : 0;
        state.counters["model_pixels"] = coloured;
        state.counters["tracking_ms"] = 1e3 * mean(tracking.wall);
        state.counters["plain_ms"] = 1e3 * mean(drawing.wall);
        state.counters["vs_parts"] = medianRatio(whole.wall, tracking.wall, drawing.wall);
        state.counters["vs_parts_cpu"] = medianRatio(whole.cpu, tracking.cpu, drawing.cpu);
        sdk->unloadGeometry(model);
        sdk->setTrackingConfiguration(trelvo::stlcompat::String(""), false);
    }
    context.release();
}

BENCHMARK(BM_ARFrame_TrackingAlone)->Arg(MARKER)->Arg(SLAM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARFrame_PlainGLDraw)->Arg(MARKER)->Arg(SLAM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARFrame_Whole)->Arg(MARKER)->Arg(SLAM)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
