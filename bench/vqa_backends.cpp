// The accelerator's OpenCL back-end (on PoCL's CPU device) and NEON back-end
// (through SIMDe on x86-64) against the model, the software path they
// replace, on the same input with the same output (checked before timing):
// - extraction at 640 x 480 (pyramid of 4 levels at 1.5, 512 features);
// - matching of 512 current against 4096 reference features.
// Without an OpenCL device the OpenCL cases report an error and are skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Common/Images/Image.h"
#include "tests/support/SyntheticTexture.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VisionAccNeon.h"
#include "vqa/VisionAccOcl.h"
#include "vqa/VqaPicture.h"

using namespace trelvo;

namespace {

vqa::VisionAccOcl* oclBackEnd()
{
    // Built on first use and kept for the life of the process, so device set-up is paid once and
    // before the timed loop. A failed init is remembered as null, which callers must test.
    static vqa::VisionAccOcl* acc = [] {
        auto* a = new vqa::VisionAccOcl(true);
        a->init();
        return a->ready() ? a : static_cast<vqa::VisionAccOcl*>(nullptr);
    }();
    return acc;
}

struct Lists {
    std::vector<vision::FtPoint> cur, ref;
    Lists()
    {
        std::mt19937 rng(23);
        ref.resize(4096);
        for (vision::FtPoint& p : ref) {
            std::memset(&p, 0, sizeof(p));
            // Shifting 32 bits right by 26 leaves 6, so the entries lie in 0 to 63; every other
            // byte of the feature stays zero.
            for (int k = 0; k < 48; ++k) p.d[k] = uint8_t(rng() >> 26);
        }
        cur.resize(512);
        for (size_t i = 0; i < cur.size(); ++i) {
            // 37 and 4096 share no factor, so the 512 picks are distinct reference features; i =
            // 111 takes 4107 % 4096 = 11.
            cur[i] = ref[(i * 37) % ref.size()];
            // One entry grows by 2, to at most 65, so the byte cannot wrap and the feature stays a
            // near copy of its source.
            cur[i].d[i % 36] = uint8_t(cur[i].d[i % 36] + 2);
        }
    }
};

const Lists& lists()
{
    static const Lists l;
    return l;
}

std::vector<vision::FtMatch> runMatching(vqa::IVisionAcc& acc)
{
    const Lists& l = lists();
    std::vector<vision::FtMatch> out(4096);
    int32_t n = 0;
    acc.kickFtMatching(out.data(), 4096, nullptr, 0, l.cur.data(), 512, l.ref.data(), 4096, nullptr, 0, nullptr, 0,
                       38520);
    // The count is read only after the wait, so out is allocated for 4096 matches beforehand and
    // cut down afterwards.
    acc.waitFtMatching(&n, nullptr);
    out.resize(size_t(n));
    return out;
}

bool sameAsModel(vqa::IVisionAcc& acc)
{
    vqa::VisionAccModel model;
    const std::vector<vision::FtMatch> a = runMatching(model), b = runMatching(acc);
    // Raw bytes are compared, so the order of the matches has to agree too; testing the sizes
    // first keeps memcmp inside both lists.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(vision::FtMatch)) == 0;
}

void matching(benchmark::State& state, vqa::IVisionAcc* acc)
{
    if (!acc) return state.SkipWithError("no OpenCL device");
    if (!sameAsModel(*acc)) return state.SkipWithError("matches differ from the model's");
    size_t n = 0;
    for (auto _ : state) n = runMatching(*acc).size();
    state.counters["matches"] = double(n);
}

void BM_ModelMatching512x4096(benchmark::State& state)
{
    vqa::VisionAccModel model;
    matching(state, &model);
}
BENCHMARK(BM_ModelMatching512x4096)->Unit(benchmark::kMillisecond);

void BM_NeonMatching512x4096(benchmark::State& state)
{
    vqa::VisionAccNeon neon;
    matching(state, &neon);
}
BENCHMARK(BM_NeonMatching512x4096)->Unit(benchmark::kMillisecond);

void BM_OclCpuMatching512x4096(benchmark::State& state) { matching(state, oclBackEnd()); }
// Wall time is used because work done on the device's own threads does not show in the CPU time of
// the calling thread.
BENCHMARK(BM_OclCpuMatching512x4096)->Unit(benchmark::kMillisecond)->UseRealTime();

const vqa::tPic& picture()
{
    // Static and declared before src, because src only points into this image's pixels and would
    // dangle without it.
    static const graphics::Image vga = testsupport::makeSyntheticTexture(640, 480, 101);
    static const vqa::tPic src{const_cast<uint8_t*>(vga.getData()), vga.getWidth(), vga.getHeight(),
                               vga.getStride()};
    return src;
}

struct ExtractionRun {
    std::vector<vision::FtPoint> fts = std::vector<vision::FtPoint>(512);
    int32_t n = 0;
};

void extraction(benchmark::State& state, vqa::IVisionAcc* acc)
{
    if (!acc) return state.SkipWithError("no OpenCL device");
    // The quotas add up to 512, the capacity of the feature buffer in ExtractionRun.
    const int32_t quotas[4] = {200, 150, 100, 62};
    auto once = [&](vqa::IVisionAcc& a, vqa::tPyramid& p, ExtractionRun& r) {
        r.n = a.doFtExtraction(r.fts.data(), 512, &p, &picture(), 20);
    };
    vqa::VisionAccModel model;
    model.setupPyramid(640, 480, 4, 1.5, quotas);
    acc->setupPyramid(640, 480, 4, 1.5, quotas);
    // Each back-end creates and fills its own pyramid from identical settings, so the comparison
    // covers the pyramid as well as the features.
    vqa::tPyramid mp{}, ap{};
    model.createPyramid(&mp);
    acc->createPyramid(&ap);
    ExtractionRun want, got;
    once(model, mp, want);
    once(*acc, ap, got);
    const bool same = want.n == got.n &&
                      std::memcmp(want.fts.data(), got.fts.data(), size_t(want.n) * sizeof(vision::FtPoint)) == 0;
    // A mismatch does not return early, because both pyramids still have to be released below.
    if (!same) {
        state.SkipWithError("features differ from the model's");
    } else {
        for (auto _ : state) once(*acc, ap, got);
        state.counters["features"] = got.n;
    }
    vqa::releasePyramid(&mp);
    vqa::releasePyramid(&ap);
}

void BM_ModelExtraction640x480(benchmark::State& state)
{
    vqa::VisionAccModel model;
    extraction(state, &model);
}
BENCHMARK(BM_ModelExtraction640x480)->Unit(benchmark::kMillisecond);

void BM_OclCpuExtraction640x480(benchmark::State& state) { extraction(state, oclBackEnd()); }
BENCHMARK(BM_OclCpuExtraction640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
