// The accelerator's bit-exact model, the baseline for later back-ends:
// - matching of 512 current features against 16384 reference features
//   (SAD over 48 bytes, scaled ratio test), paired with the vision library's
//   software matchDescriptors on the same lists (SSD over 36 bytes);
// - feature extraction at 640 x 480 (pyramid of 4 levels at 1.5, 512
//   features), paired with the tracking FeatureExtractor (FAST-9, 512
//   features) on the same picture.
// Single-threaded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Common/Images/Image.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "TrelvoVisionLib/VisionMatching.h"
#include "tests/support/SyntheticTexture.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VqaPicture.h"

using namespace trelvo;

namespace {

// Both matching benchmarks read this one data set, so their times and match counts refer to the
// same input. The seed is fixed, which makes the lists the same on each run.
struct Lists {
    std::vector<vision::FtPoint> cur, ref;
    Lists()
    {
        std::mt19937 rng(17);
        ref.resize(16384);
        for (vision::FtPoint& p : ref) {
            // Clearing the whole point first leaves whatever the loop below does not fill at zero,
            // so a distance that also covers bytes past the first 36 gets nothing from them.
            std::memset(&p, 0, sizeof(p));
            // The shift keeps the top 5 bits of a 32-bit draw, so a descriptor byte lies between 0
            // and 31.
            for (int k = 0; k < 36; ++k) p.d[k] = uint8_t(rng() >> 27);
        }
        cur.resize(512);
        for (size_t i = 0; i < cur.size(); ++i) {
            // Current feature i is a near copy of reference i * 31. The largest index is 511 * 31
            // = 15841, below 16384, so the modulo never wraps and no reference is used twice.
            cur[i] = ref[(i * 31) % ref.size()];
            // One byte differs from its source by 2, at a position that moves with i. The highest
            // result is 31 + 2 = 33, so the byte cannot overflow.
            cur[i].d[i % 36] = uint8_t(cur[i].d[i % 36] + 2);
        }
    }
};

const Lists& lists()
{
    // Built on the first call and kept for the process. The benchmarks call this before their
    // timed loop, so the construction is not measured.
    static const Lists l;
    return l;
}

void BM_VqaModelMatching512x16384(benchmark::State& state)
{
    const Lists& l = lists();
    vqa::VisionAccModel model;
    std::vector<vision::FtMatch> out(65534);
    int32_t n = 0;
    for (auto _ : state) {
        // The kick hands over the lists and the wait delivers the count in n, so one timed
        // iteration has to contain both calls.
        model.kickFtMatching(out.data(), 65534, nullptr, 0, l.cur.data(), 512, l.ref.data(), 16384, nullptr, 0,
                             nullptr, 0, 38520);
        model.waitFtMatching(&n, nullptr);
    }
    state.counters["matches"] = n;
}
BENCHMARK(BM_VqaModelMatching512x16384)->Unit(benchmark::kMillisecond);

void BM_SoftwareMatchDescriptors512x16384(benchmark::State& state)
{
    const Lists& l = lists();
    std::vector<vision::FtMatch> out(65534);
    int32_t n = 0;
    for (auto _ : state) {
        // The initialiser is positional, so its order has to follow the fields of the struct.
        // Capacity and list sizes equal those given to the model above.
        vision::MatchDescriptorsArgs args{out.data(), 65534, nullptr,    0,      l.cur.data(), 512, l.ref.data(),
                                          16384,      nullptr, 0,        nullptr, 0,           0.76666665f};
        vision::matchDescriptors(args);
        vision::getMatchCounts(&n, nullptr);
    }
    state.counters["matches"] = n;
}
BENCHMARK(BM_SoftwareMatchDescriptors512x16384)->Unit(benchmark::kMillisecond);

const graphics::Image& picture()
{
    static const graphics::Image vga = testsupport::makeSyntheticTexture(640, 480, 101);
    return vga;
}

void BM_VqaModelExtraction640x480(benchmark::State& state)
{
    const graphics::Image& image = picture();
    // The picture structure takes a non-const pointer, hence the cast. It points at the pixels of
    // the static image, which outlives the benchmark.
    const vqa::tPic src{const_cast<uint8_t*>(image.getData()), image.getWidth(), image.getHeight(), image.getStride()};
    vqa::VisionAccModel model;
    // The four quotas add up to 200 + 150 + 100 + 62 = 512, exactly the room in fts below.
    const int32_t quotas[4] = {200, 150, 100, 62};
    model.setupPyramid(640, 480, 4, 1.5, quotas);
    vqa::tPyramid pyramid{};
    model.createPyramid(&pyramid);
    std::vector<vision::FtPoint> fts(512);
    int32_t n = 0;
    // Only the extraction is timed. The pyramid is created once before the loop, reused by each
    // iteration and released after it.
    for (auto _ : state) n = model.doFtExtraction(fts.data(), 512, &pyramid, &src, 20);
    vqa::releasePyramid(&pyramid);
    state.counters["features"] = n;
}
BENCHMARK(BM_VqaModelExtraction640x480)->Unit(benchmark::kMillisecond);

void BM_FeatureExtractor640x480(benchmark::State& state)
{
    const graphics::Image& image = picture();
    tracking::FeatureExtractor extractor(3, 0);
    tracking::FeatureContainer<tracking::Feature2D> features(3, 1024);
    // The container is reused across iterations, so the counter below shows its size as the last
    // one left it.
    for (auto _ : state) extractor.extractFeatures(image, features, 512, 1, 0.1f, nullptr, false);
    state.counters["features"] = features.size();
}
BENCHMARK(BM_FeatureExtractor640x480)->Unit(benchmark::kMillisecond);

}  // namespace
