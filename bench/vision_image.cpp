// Hot paths of the vision image library and the foundation's grey warp, each
// beside OpenCV's nearest equivalent (single-threaded) when OpenCV is
// available. A peer whose output differs from ours says how in its name; where
// one exists, a second peer computes the same output. Cases ending in _SSE2 run
// with the AVX2 and SSSE3 paths forbidden. The run's context lists the SIMD
// paths chosen.

#include "Common/Images/ImageDrawing.h"
#include "TrelvoVisionLib/VisionConvert.h"
#include "TrelvoVisionLib/VisionCpu.h"
#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionPatch.h"
#include "TrelvoVisionLib/VisionScale.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace trelvo::vision;

namespace {

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    // The fixed seed repeats the same bytes in every run. A conversion benchmark and its OpenCV
    // peers pass the same size and seed, so they work on identical input; change them together.
    std::vector<uint8_t> v(n);
    std::mt19937 gen(seed);
    for (auto& b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

// A smooth picture, so pyramids and warps see realistic content.
std::vector<uint8_t> picture(int w, int h)
{
    // The sum stays between 128 - 60 = 68 and 128 + 60 + 31 = 219, so the cast to a byte never
    // wraps. The masked term lays a fine texture over the waves.
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + ((x * 7 + y * 3) & 31));
    return v;
}

void setPixels(benchmark::State& state, int w, int h)
{
    // Items are source pixels, so the rate reads as pixels per second of the full-size image;
    // smaller pyramid levels are not counted.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}

// The expansion starts with an arrow, so it chains onto the object that BENCHMARK(...) yields; the
// case then runs at both sizes and reports microseconds.
#define SIZES ->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond)

// Forbids the AVX2 and SSSE3 paths while a benchmark runs.
struct Sse2Only {
    // The destructor switches the extensions on rather than restoring an earlier setting, so with
    // two nested objects the end of the inner one would lift the ban for the outer. It must be a
    // named local: a temporary would be gone before the benchmark starts.
    Sse2Only() { allowCpuExtensions(false); }
    ~Sse2Only() { allowCpuExtensions(true); }
};

// The variable serves to run the lambda during static initialisation, before main, so the context
// is registered before the run begins and before any Sse2Only exists that could change the
// answers.
const bool g_pathsListed = [] {
    const bool avx2 = cpuHasAvx2();
    const bool ssse3 = cpuHasSsse3();
    const std::string wide = avx2 ? "AVX2" : "SSE2";
    // Only the AVX2 and SSSE3 choices follow the CPU. Which routine has which path is text written
    // here, so it has to be edited when a library routine gains or loses one.
    const std::string paths = "grey warp " + wide + ", patch warp " + wide + ", colour to grey " + wide +
                              ", rgb to grey SSE2, YUV to RGBA " + wide + ", box blur " + wide + ", two thirds " +
                              (ssse3 ? "SSSE3" : "scalar") +
                              ", blur-decimate, decimate, 2x2 mean SSE2; _SSE2 cases: SSE2 only";
    benchmark::AddCustomContext("simd_paths", paths);
    return true;
}();

// A 10 degree rotation with a slight zoom about the image centre.
void warpMatrix(int w, int h, float m[9])
{
    const float a = 10.0f * 3.14159265f / 180.0f, s = 1.1f;
    const float c = s * std::cos(a), sn = s * std::sin(a);
    const float cx = w / 2.0f, cy = h / 2.0f;
    // Row-major. The translation column makes the centre a fixed point: c * cx - sn * cy + (cx - c
    // * cx + sn * cy) is cx again, and likewise for cy.
    const float r[9] = {c, -sn, cx - c * cx + sn * cy, sn, c, cy - sn * cx - c * cy, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

void Nv21ToRgba(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // An NV21 frame is a full plane of Y followed by a half-height plane of interleaved V and U,
    // 1.5 bytes per pixel: 640 x 480 gives 460800 bytes.
    auto src = randomBytes(static_cast<size_t>(w) * h * 3 / 2, 1);
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 4);
    // The fourth value is the row stride in bytes: w for the Y plane, 4 * w for RGBA, with no
    // padding between rows.
    Image s{src.data(), w, h, w, PF_NV21, 0, 0};
    Image d{dst.data(), w, h, 4 * w, PF_RGBA32, 0, 0};
    for (auto _ : state) {
        // These two calls keep the optimiser from dropping the result and the writes to dst, which
        // nothing reads afterwards.
        benchmark::DoNotOptimize(convertImage(&d, &s));
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(Nv21ToRgba) SIZES;
void Nv21ToRgba_SSE2(benchmark::State& state)
{
    // The guard covers the whole inner benchmark, set-up and timed loop alike, and lifts the ban
    // on return, so later cases see the wide paths again.
    Sse2Only sse2;
    Nv21ToRgba(state);
}
BENCHMARK(Nv21ToRgba_SSE2) SIZES;

void RgbaToGray(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 4, 2);
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h);
    Image s{src.data(), w, h, 4 * w, PF_RGBA32, 0, 0};
    Image d{dst.data(), w, h, w, PF_GRAY8, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertImage(&d, &s));
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(RgbaToGray) SIZES;
void RgbaToGray_SSE2(benchmark::State& state)
{
    Sse2Only sse2;
    RgbaToGray(state);
}
BENCHMARK(RgbaToGray_SSE2) SIZES;

void RgbToGray(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 3, 4);
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h);
    Image s{src.data(), w, h, 3 * w, PF_RGB24, 0, 0};
    Image d{dst.data(), w, h, w, PF_GRAY8, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertImage(&d, &s));
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(RgbToGray) SIZES;
void RgbToGray_SSE2(benchmark::State& state)
{
    Sse2Only sse2;
    RgbToGray(state);
}
BENCHMARK(RgbToGray_SSE2) SIZES;

// Four-level pyramids; levels sized as the library's size rule gives them.
struct PyramidStore {
    // pixels owns the memory, levels holds views into it and pyramid points at the levels array. A
    // copy of this object would still point into the original, so use it where it was built.
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<ImageU8> levels;
    std::vector<uint8_t> scratch;
    Pyramid pyramid{};

    PyramidStore(int w, int h, float scale, int32_t method, int count)
    {
        int lw = w, lh = h;
        for (int i = 0; i < count; ++i) {
            pixels.emplace_back(static_cast<size_t>(lw) * lh);
            levels.push_back(ImageU8{pixels.back().data(), lw, lh, lw});
            // Each size is the previous one divided by scale and rounded to nearest: width 640 at
            // 1.5 gives 426.67, so 427, then 285 and 190. Level 0 keeps the full size.
            lw = static_cast<int>(lw / scale + 0.5);
            lh = static_cast<int>(lh / scale + 0.5);
        }
        // The outer vector may have been reallocated while it grew, so the data pointers are taken
        // again once all levels exist.
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i].data = pixels[i].data();
        // Two bytes per source pixel, allocated once here and handed to the build with its size,
        // so this allocation stays out of the timed loop.
        scratch.resize(2 * static_cast<size_t>(w) * h);
        // levels must not grow after this, since the pyramid is given its raw data pointer.
        pyramid = Pyramid{levels.data(), count, scale, method};
    }
};

void PyramidLevels(benchmark::State& state, float scale, int32_t method)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    PyramidStore store(w, h, scale, method, 4);
    ImageU8 s{src.data(), w, h, w};
    for (auto _ : state) {
        if (buildImagePyramid(&store.pyramid, &s, store.scratch.data(), store.scratch.size()) != 0)
            state.SkipWithError("pyramid failed");
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
// The benchmark function takes the state alone, so these wrappers fix factor and method. The
// factor also sets the level sizes in PyramidStore, so it has to suit the method.
void PyramidFactor2Decimate(benchmark::State& state) { PyramidLevels(state, 2.0f, SM_DECIMATE); }
void PyramidFactor2Blurred(benchmark::State& state) { PyramidLevels(state, 2.0f, SM_BLUR_DECIMATE); }
void PyramidFactor15TwoThirds(benchmark::State& state) { PyramidLevels(state, 1.5f, SM_TWO_THIRDS); }
void PyramidFactor15Blurred(benchmark::State& state) { PyramidLevels(state, 1.5f, SM_BLUR_TWO_THIRDS); }
BENCHMARK(PyramidFactor2Decimate) SIZES;
BENCHMARK(PyramidFactor2Blurred) SIZES;
BENCHMARK(PyramidFactor15TwoThirds) SIZES;
BENCHMARK(PyramidFactor15Blurred) SIZES;
void PyramidFactor2Blurred_SSE2(benchmark::State& state)
{
    Sse2Only sse2;
    PyramidFactor2Blurred(state);
}
BENCHMARK(PyramidFactor2Blurred_SSE2) SIZES;

void Box2Halving(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    // Integer halves: an odd last row or column would have no place in the output, but both
    // benchmark sizes are even.
    std::vector<uint8_t> dst(static_cast<size_t>(w / 2) * (h / 2));
    ImageU8 s{src.data(), w, h, w};
    ImageU8 d{dst.data(), w / 2, h / 2, w / 2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(scaleImage(&d, &s, 2.0f, SM_BOX2, nullptr, 0));
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(Box2Halving) SIZES;

void WarpBilinear(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h);
    std::vector<RowSpan> spans(static_cast<size_t>(h));
    ImageU8 s{src.data(), w, h, w};
    ImageU8 d{dst.data(), w, h, w};
    float m[9];
    warpMatrix(w, h, m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(warpPatch(&d, &s, spans.data(), m, nullptr, nullptr, true));
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(WarpBilinear) SIZES;
void WarpBilinear_SSE2(benchmark::State& state)
{
    Sse2Only sse2;
    WarpBilinear(state);
}
BENCHMARK(WarpBilinear_SSE2) SIZES;

// A perspective map close to the rotation above.
void perspectiveMatrix(int w, int h, float m[9])
{
    warpMatrix(w, h, m);
    m[6] = 0.00012f;
    m[7] = -0.00009f;
    // Chosen so that the divisor is 1 at the centre, which therefore still maps to itself. At 640
    // x 480 this is 1 - 0.0384 + 0.0216 = 0.9832, and the divisor runs from 0.94 at the corner (0,
    // 480) to 1.06 at (640, 0), so it never nears zero inside the image.
    m[8] = 1.0f - m[6] * w / 2 - m[7] * h / 2;
}

// The foundation's grey warp: destination pixel (j, i) samples the source at
// H (j, i, 1), neighbours off the source take the border value.
void WarpGray(benchmark::State& state, bool perspective)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h);
    float m[9];
    if (perspective)
        perspectiveMatrix(w, h, m);
    else
        warpMatrix(w, h, m);
    for (auto _ : state) {
        // The final 0 is the border value; OpenCV_WarpGray uses the same constant, so samples off
        // the source are treated alike in both.
        trelvo::graphics::warpBilinearGray(dst.data(), w, h, w, src.data(), w, h, w, m, 0);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
void WarpBilinearGrayAffine(benchmark::State& state) { WarpGray(state, false); }
void WarpBilinearGrayPerspective(benchmark::State& state) { WarpGray(state, true); }
void WarpBilinearGrayAffine_SSE2(benchmark::State& state)
{
    Sse2Only sse2;
    WarpGray(state, false);
}
void WarpBilinearGrayPerspective_SSE2(benchmark::State& state)
{
    Sse2Only sse2;
    WarpGray(state, true);
}
BENCHMARK(WarpBilinearGrayAffine) SIZES;
BENCHMARK(WarpBilinearGrayAffine_SSE2) SIZES;
BENCHMARK(WarpBilinearGrayPerspective) SIZES;
BENCHMARK(WarpBilinearGrayPerspective_SSE2) SIZES;

#ifdef TRELVO_BENCH_WITH_OPENCV

// Runs during static initialisation, so the limit holds before any case starts; otherwise OpenCV
// could spread its work over several threads and the times would not compare.
const bool g_singleThread = [] {
    cv::setNumThreads(1);
    return true;
}();

// BT.601 as well, with other fixed-point coefficients (bytes differ by up to 19).
void OpenCV_Nv21ToRgba_OtherCoefficients(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 3 / 2, 1);
    // OpenCV takes NV21 as one single-channel image of 1.5 times the height, 720 rows for 480. The
    // Mat wraps src without copying, so src has to outlive it.
    cv::Mat s(h * 3 / 2, w, CV_8UC1, src.data());
    // Created with the final size and type, so cvtColor finds a fitting buffer and does not
    // allocate inside the loop.
    cv::Mat d(h, w, CV_8UC4);
    for (auto _ : state) {
        cv::cvtColor(s, d, cv::COLOR_YUV2RGBA_NV21);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_Nv21ToRgba_OtherCoefficients) SIZES;

// BT.601 weights (0.299, 0.587, 0.114), not ours.
void OpenCV_RgbaToGray_cvtColorOtherWeights(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 4, 2);
    cv::Mat s(h, w, CV_8UC4, src.data());
    cv::Mat d(h, w, CV_8UC1);
    for (auto _ : state) {
        cv::cvtColor(s, d, cv::COLOR_RGBA2GRAY);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_RgbaToGray_cvtColorOtherWeights) SIZES;

// Our weights (R / 4 + G / 2 + G / 8 + B / 8) as one weighted sum, rounded
// instead of truncated term by term.
void OpenCV_RgbaToGray_transformOurWeightsRounded(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 4, 2);
    cv::Mat s(h, w, CV_8UC4, src.data());
    cv::Mat d(h, w, CV_8UC1);
    // One row of weights makes one output channel. Green's 0.625 is 1/2 + 1/8, alpha gets 0, and
    // the weights sum to 1, so white stays 255; truncating each term first would give 63 + 127 +
    // 31 + 31 = 252.
    const cv::Matx14f weights(0.25f, 0.625f, 0.125f, 0.0f);
    for (auto _ : state) {
        cv::transform(s, d, weights);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_RgbaToGray_transformOurWeightsRounded) SIZES;

void OpenCV_RgbToGray_cvtColorOtherWeights(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 3, 4);
    cv::Mat s(h, w, CV_8UC3, src.data());
    cv::Mat d(h, w, CV_8UC1);
    for (auto _ : state) {
        cv::cvtColor(s, d, cv::COLOR_RGB2GRAY);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_RgbToGray_cvtColorOtherWeights) SIZES;

void OpenCV_RgbToGray_transformOurWeightsRounded(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = randomBytes(static_cast<size_t>(w) * h * 3, 4);
    cv::Mat s(h, w, CV_8UC3, src.data());
    cv::Mat d(h, w, CV_8UC1);
    const cv::Matx13f weights(0.25f, 0.625f, 0.125f);
    for (auto _ : state) {
        cv::transform(s, d, weights);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_RgbToGray_transformOurWeightsRounded) SIZES;

// Four levels of 3 x 3 box blur (mirrored borders, as ours) and decimation,
// the work of PyramidFactor2Blurred; OpenCV rounds the mean where ours truncates.
void OpenCV_Blur3Decimate4Levels_MeanRounded(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    cv::Mat levels[4];
    // Level 0 wraps the source and is only read, which is why the loops start at 1.
    levels[0] = cv::Mat(h, w, CV_8UC1, src.data());
    // Halves are rounded up, which agrees with the n / 2 + 0.5 rule of PyramidStore: 45 gives 23
    // both ways.
    for (int i = 1; i < 4; ++i)
        levels[i].create((levels[i - 1].rows + 1) / 2, (levels[i - 1].cols + 1) / 2, CV_8UC1);
    // One buffer serves all levels. Its size differs from level to level, so cv::blur allocates it
    // anew as it goes, and that is part of the measured time.
    cv::Mat blurred;
    for (auto _ : state) {
        for (int i = 1; i < 4; ++i) {
            // This border mode mirrors without repeating the edge pixel: a row a b c is continued
            // to the left with b, then c.
            cv::blur(levels[i - 1], blurred, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
            cv::resize(blurred, levels[i], levels[i].size(), 0, 0, cv::INTER_NEAREST);
        }
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_Blur3Decimate4Levels_MeanRounded) SIZES;

// Gaussian 5 x 5 levels: another filter than any of ours.
void OpenCV_PyrDown4Levels_Gaussian5x5(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    cv::Mat s(h, w, CV_8UC1, src.data());
    std::vector<cv::Mat> levels;
    for (auto _ : state) {
        // The last argument is the highest level index, so 3 gives four images; level 0 is the
        // source itself, which leaves three to compute.
        cv::buildPyramid(s, levels, 3);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_PyrDown4Levels_Gaussian5x5) SIZES;

void ResizeLevels(benchmark::State& state, double factor, int interpolation)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    cv::Mat levels[4];
    levels[0] = cv::Mat(h, w, CV_8UC1, src.data());
    // Same rounding as in PyramidStore, so the level sizes match. resize is later given these
    // sizes explicitly, and its two zero scale factors are then ignored.
    for (int i = 1; i < 4; ++i)
        levels[i].create(static_cast<int>(levels[i - 1].rows / factor + 0.5),
                         static_cast<int>(levels[i - 1].cols / factor + 0.5), CV_8UC1);
    for (auto _ : state) {
        for (int i = 1; i < 4; ++i)
            cv::resize(levels[i - 1], levels[i], levels[i].size(), 0, 0, interpolation);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
void OpenCV_Resize2Nearest4Levels(benchmark::State& state) { ResizeLevels(state, 2.0, cv::INTER_NEAREST); }
void OpenCV_Resize2Area4Levels(benchmark::State& state) { ResizeLevels(state, 2.0, cv::INTER_AREA); }
// Factor 1.5: OpenCV's weights differ from our 3 x 3 to 2 x 2 block rule.
void OpenCV_Resize15Linear4Levels_OtherWeights(benchmark::State& state) { ResizeLevels(state, 1.5, cv::INTER_LINEAR); }
void OpenCV_Resize15Area4Levels_OtherWeights(benchmark::State& state) { ResizeLevels(state, 1.5, cv::INTER_AREA); }
BENCHMARK(OpenCV_Resize2Nearest4Levels) SIZES;
BENCHMARK(OpenCV_Resize2Area4Levels) SIZES;
BENCHMARK(OpenCV_Resize15Linear4Levels_OtherWeights) SIZES;
BENCHMARK(OpenCV_Resize15Area4Levels_OtherWeights) SIZES;

// The 2 x 2 mean, rounded to nearest where ours truncates.
void OpenCV_Box2Halving_AreaRounds(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    cv::Mat s(h, w, CV_8UC1, src.data());
    cv::Mat d(h / 2, w / 2, CV_8UC1);
    for (auto _ : state) {
        cv::resize(s, d, d.size(), 0, 0, cv::INTER_AREA);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
BENCHMARK(OpenCV_Box2Halving_AreaRounds) SIZES;

void OpenCV_Warp(benchmark::State& state, bool perspective)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    cv::Mat s(h, w, CV_8UC1, src.data());
    cv::Mat d(h, w, CV_8UC1);
    float m[9];
    // Both variants use the rotation, so warpPerspective gets the bottom row 0 0 1: its general
    // path is timed on an affine map.
    warpMatrix(w, h, m);
    cv::Mat mat(3, 3, CV_32F, m);
    // Without WARP_INVERSE_MAP OpenCV reads the matrix as source to destination and inverts it
    // first, so the picture turns the opposite way from OpenCV_WarpGray.
    for (auto _ : state) {
        if (perspective)
            cv::warpPerspective(s, d, mat, d.size(), cv::INTER_LINEAR);
        else
            cv::warpAffine(s, d, mat.rowRange(0, 2), d.size(), cv::INTER_LINEAR);
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
// The peers of the grey warp: the matrix maps destination to source, constant
// border. OpenCV interpolates with 5-bit weights, ours in float.
void OpenCV_WarpGray(benchmark::State& state, bool perspective)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto src = picture(w, h);
    cv::Mat s(h, w, CV_8UC1, src.data());
    cv::Mat d(h, w, CV_8UC1);
    float m[9];
    if (perspective)
        perspectiveMatrix(w, h, m);
    else
        warpMatrix(w, h, m);
    cv::Mat mat(3, 3, CV_32F, m);
    // The flag says that the matrix already leads from destination to source, so OpenCV uses it as
    // it stands and does not invert it.
    const int flags = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
    for (auto _ : state) {
        // warpAffine needs a 2 x 3 matrix and gets a view of the upper two rows. The perspective
        // terms sit in the third row, so that map has to go through warpPerspective.
        if (perspective)
            cv::warpPerspective(s, d, mat, d.size(), flags, cv::BORDER_CONSTANT, cv::Scalar(0));
        else
            cv::warpAffine(s, d, mat.rowRange(0, 2), d.size(), flags, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::ClobberMemory();
    }
    setPixels(state, w, h);
}
void OpenCV_WarpAffineInverseMap_5bitWeights(benchmark::State& state) { OpenCV_WarpGray(state, false); }
void OpenCV_WarpPerspectiveInverseMap_5bitWeights(benchmark::State& state) { OpenCV_WarpGray(state, true); }
BENCHMARK(OpenCV_WarpAffineInverseMap_5bitWeights) SIZES;
BENCHMARK(OpenCV_WarpPerspectiveInverseMap_5bitWeights) SIZES;

void OpenCV_WarpPerspective(benchmark::State& state) { OpenCV_Warp(state, true); }
void OpenCV_WarpAffine(benchmark::State& state) { OpenCV_Warp(state, false); }
BENCHMARK(OpenCV_WarpPerspective) SIZES;
BENCHMARK(OpenCV_WarpAffine) SIZES;

#endif

}  // namespace
