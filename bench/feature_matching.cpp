// Descriptor matching and robust homography, single-threaded, paired with
// OpenCV when it is installed:
// - the Hamming kernel and the feature matcher (type-4 descriptors, polarity
//   split) against cv::BFMatcher NORM_HAMMING knnMatch k = 2 with the same
//   ratio test, per polarity for the matcher; camera x reference sizes
//   316 x 2000 and 600 x 2000 (each reference searches its nearest camera
//   descriptor);
// - the 36-byte SSD kernel against BFMatcher NORM_L2SQR likewise;
// - the robust homography against cv::findHomography (RANSAC, 4 px, at most
//   400 iterations) at 10 to 70 % outliers: time, success rate (corner error
//   below 1 px) and mean corner error of the successes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Common/Math/RandomUtils.h"
#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/Features/DescriptorMatching.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/Features/Homography.h"
#include "Tracking/Features/RansacHomographyEstimator.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Benchmarks two kinds of work on seeded synthetic data: descriptor matching on DescriptorSet
// pairs, and homography fitting on HomographyScene lists. descriptorSet() and homographyScenes()
// build each input once and cache it, so a Trelvo benchmark and its OpenCV counterpart get the
// same values. The matching benchmarks report the match count of the last iteration. The
// homography benchmarks cycle through the scenes and feed each fit to an Outcome, which compares
// it with kTruth while the timer is paused.
constexpr int kReferences = 2000;

// Reference descriptors and camera descriptors of which two thirds are noisy
// copies of references (the rest unrelated), for a type.
struct DescriptorSet {
    FeatureContainer<Feature2D> reference;
    FeatureContainer<Feature2D> camera;
    DescriptorList referenceList;
    DescriptorList cameraList;

    DescriptorSet(int type, int cameraCount) : reference(type, kReferences), camera(type, cameraCount)
    {
        // The seed depends on the type and count alone, so runs repeat. All draws share this one
        // generator, so adding or reordering a draw changes the values drawn after it.
        std::mt19937 rng(uint32_t(type * 1000 + cameraCount));
        const int len = descriptorLength(type);
        const int top = type == 4 ? 255 : 40;
        std::uniform_int_distribution<int> byte(0, top), pick(0, kReferences - 1), coin(0, 9), bit(0, 7),
            delta(-3, 3), polarity(0, 1);
        for (int i = 0; i < kReferences; ++i) {
            Feature2D& f = *reference.add();
            f.polarity = polarity(rng) == 1;
            for (int k = 0; k < len; ++k) f.descriptor->data()[k] = uint8_t(byte(rng));
        }
        for (int i = 0; i < cameraCount; ++i) {
            Feature2D& f = *camera.add();
            // Two in three are copies: of 316 camera features, 211 are copies and 105 are
            // unrelated.
            if (i % 3 != 2) {
                const Feature2D& r = reference[pick(rng)];
                // A copy keeps its source's polarity; otherwise a matcher that splits by polarity
                // could not pair the two.
                f.polarity = r.polarity;
                for (int k = 0; k < len; ++k) {
                    int v = r.descriptor->data()[k];
                    // About one byte in ten is disturbed: type 4 flips one bit, a Hamming distance
                    // of 1, while other types move by -3 to 3 and are clamped, so 39 + 3 becomes
                    // 40.
                    if (coin(rng) == 0) v = type == 4 ? v ^ (1 << bit(rng)) : std::min(top, std::max(0, v + delta(rng)));
                    f.descriptor->data()[k] = uint8_t(v);
                }
            } else {
                f.polarity = polarity(rng) == 1;
                for (int k = 0; k < len; ++k) f.descriptor->data()[k] = uint8_t(byte(rng));
            }
        }
        for (const Feature2D& f : reference) referenceList.push_back(f.descriptor);
        for (const Feature2D& f : camera) cameraList.push_back(f.descriptor);
    }
};

// Looks for a set by type and camera count and builds it on a miss. The sets are held through
// unique_ptr, so references handed out earlier stay valid when the vector grows.
const DescriptorSet& descriptorSet(int type, int cameraCount)
{
    static std::vector<std::unique_ptr<DescriptorSet>> sets;
    for (const auto& s : sets)
        if (s->reference.descriptorType == type && s->camera.size() == cameraCount) return *s;
    sets.emplace_back(new DescriptorSet(type, cameraCount));
    return *sets.back();
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(316)->Arg(600)->Unit(benchmark::kMicrosecond); }

void BM_TrelvoHamming512(benchmark::State& state)
{
    const DescriptorSet& s = descriptorSet(4, int(state.range(0)));
    DescriptorMatches result;
    for (auto _ : state) {
        matchByHamming512(result, s.cameraList, s.referenceList);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["matches"] = double(result.size());
}
BENCHMARK(BM_TrelvoHamming512)->Apply(sizes);

void BM_TrelvoSsd36(benchmark::State& state)
{
    const DescriptorSet& s = descriptorSet(3, int(state.range(0)));
    DescriptorMatches result;
    for (auto _ : state) {
        matchBySsd36(result, s.cameraList, s.referenceList);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["matches"] = double(result.size());
}
BENCHMARK(BM_TrelvoSsd36)->Apply(sizes);

void BM_TrelvoFeatureMatcher(benchmark::State& state)
{
    const DescriptorSet& s = descriptorSet(4, int(state.range(0)));
    FeatureMatcher matcher;
    for (auto _ : state) {
        // Done before every match so that passes do not build on one another; the clearing is part
        // of the timed work.
        matcher.clear();
        matcher.match(s.reference, s.camera);
        benchmark::DoNotOptimize(matcher.count);
    }
    state.counters["matches"] = matcher.count;
}
BENCHMARK(BM_TrelvoFeatureMatcher)->Apply(sizes);

#ifdef TRELVO_BENCH_WITH_OPENCV

// Copies the chosen descriptors, one per row, in container order. A polarity of 0 or 1 selects
// that half and a negative value takes all; asFloat stores the byte values as floats for the
// squared-distance matcher.
cv::Mat toMat(const FeatureContainer<Feature2D>& c, int polarity, bool asFloat)
{
    const int len = descriptorLength(c.descriptorType);
    std::vector<const Feature2D*> rows;
    for (const Feature2D& f : c)
        if (polarity < 0 || int(f.polarity) == polarity) rows.push_back(&f);
    cv::Mat m(int(rows.size()), len, asFloat ? CV_32F : CV_8U);
    for (int r = 0; r < m.rows; ++r)
        for (int k = 0; k < len; ++k) {
            const uint8_t v = rows[size_t(r)]->descriptor->data()[k];
            if (asFloat)
                m.at<float>(r, k) = v;
            else
                m.at<uint8_t>(r, k) = v;
        }
    return m;
}

// Each reference row searches its two nearest camera rows; the same ratio test.
int ratioMatches(cv::BFMatcher& matcher, const cv::Mat& reference, const cv::Mat& camera, float best, float second,
                 std::vector<std::vector<cv::DMatch>>& knn)
{
    knn.clear();
    matcher.knnMatch(reference, camera, knn, 2);
    int n = 0;
    // The ratio test avoids a division: with weights 30 and 25 the nearest must be below 25/30 of
    // the second. Distances 40 and 50 pass (1200 < 1250), 42 and 50 fail (1260 > 1250). A row with
    // fewer than two neighbours is not counted.
    for (const auto& k : knn)
        if (k.size() == 2 && k[0].distance * best < k[1].distance * second) ++n;
    return n;
}

void BM_OpenCVHamming512(benchmark::State& state)
{
    cv::setNumThreads(1);
    const DescriptorSet& s = descriptorSet(4, int(state.range(0)));
    const cv::Mat ref = toMat(s.reference, -1, false), cam = toMat(s.camera, -1, false);
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    int n = 0;
    for (auto _ : state) n = ratioMatches(matcher, ref, cam, 30.f, 25.f, knn);
    state.counters["matches"] = n;
}
BENCHMARK(BM_OpenCVHamming512)->Apply(sizes);

void BM_OpenCVSsd36(benchmark::State& state)
{
    cv::setNumThreads(1);
    const DescriptorSet& s = descriptorSet(3, int(state.range(0)));
    const cv::Mat ref = toMat(s.reference, -1, true), cam = toMat(s.camera, -1, true);
    cv::BFMatcher matcher(cv::NORM_L2SQR);
    std::vector<std::vector<cv::DMatch>> knn;
    int n = 0;
    // NORM_L2SQR gives squared distances, so the limit 23/30 applies to squares, about 0.88 on
    // plain distances.
    for (auto _ : state) n = ratioMatches(matcher, ref, cam, 30.f, 23.f, knn);
    state.counters["matches"] = n;
}
BENCHMARK(BM_OpenCVSsd36)->Apply(sizes);

// The matcher's job: split by polarity, match each half.
void BM_OpenCVFeatureMatcher(benchmark::State& state)
{
    cv::setNumThreads(1);
    const DescriptorSet& s = descriptorSet(4, int(state.range(0)));
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    int n = 0;
    for (auto _ : state) {
        n = 0;
        for (int p : {1, 0}) {
            // The split stays inside the loop because the matcher this is paired with also
            // receives unsplit containers in its timed call.
            const cv::Mat ref = toMat(s.reference, p, false), cam = toMat(s.camera, p, false);
            n += ratioMatches(matcher, ref, cam, 30.f, 25.f, knn);
        }
    }
    state.counters["matches"] = n;
}
BENCHMARK(BM_OpenCVFeatureMatcher)->Apply(sizes);

#endif

// Robust homography scenes: 300 pairs through a fixed homography, 0.5 px
// noise, a share of random image points, weights from the match quality.
constexpr int kScenes = 16;
constexpr int kPairs = 300;
// Stored row by row; it sends the plane's origin to (40, 20). Over the 320 x 240 rectangle the
// denominator runs from 0.952 to 1.128, so no point comes near a division by zero.
const float kTruth[9] = {0.9f, -0.2f, 40.f, 0.15f, 1.1f, 20.f, 0.0004f, -0.0002f, 1.f};

struct HomographyScene {
    std::vector<DummyCorrespondence> pairs;
};

// Caches the scenes by outlier percentage. The cache holds them by value, so a returned reference
// lasts until a call with a new percentage makes it grow; the benchmarks call once, before their
// loop.
const std::vector<HomographyScene>& homographyScenes(int outlierPercent)
{
    static std::vector<std::pair<int, std::vector<HomographyScene>>> cache;
    for (const auto& c : cache)
        if (c.first == outlierPercent) return c.second;
    std::vector<HomographyScene> scenes(kScenes);
    for (int s = 0; s < kScenes; ++s) {
        std::mt19937 rng(uint32_t(s * 31 + outlierPercent));
        std::uniform_real_distribution<float> px(0.f, 320.f), py(0.f, 240.f), noise(-0.5f, 0.5f), img(0.f, 640.f),
            ratio(0.2f, 0.76f);
        const int bad = kPairs * outlierPercent / 100;
        for (int i = 0; i < kPairs; ++i) {
            const float x = px(rng), y = py(rng);
            float u, v;
            applyHomography(x, y, &u, &v, kTruth);
            // The first pairs, 90 of 300 at 30 percent, get an image point unrelated to their
            // plane point. The shuffle below spreads them and the ratio is drawn alike for both
            // kinds, so neither order nor ratio tells outliers apart.
            if (i < bad) {
                u = img(rng);
                v = img(rng);
            } else {
                u += noise(rng);
                v += noise(rng);
            }
            scenes[size_t(s)].pairs.emplace_back(u, v, x, y, 0.f, ratio(rng));
        }
        std::shuffle(scenes[size_t(s)].pairs.begin(), scenes[size_t(s)].pairs.end(), rng);
    }
    cache.emplace_back(outlierPercent, std::move(scenes));
    return cache.back().second;
}

// Judges H by where it sends the rectangle's four corners, compared with kTruth, and returns the
// largest distance in pixels. Comparing mapped points rather than matrix entries leaves the scale
// of H out of the result.
double cornerError(const float* H)
{
    const float corners[8] = {0, 0, 320, 0, 320, 240, 0, 240};
    double worst = 0;
    for (int k = 0; k < 4; ++k) {
        float a, b, c, d;
        applyHomography(corners[2 * k], corners[2 * k + 1], &a, &b, H);
        applyHomography(corners[2 * k], corners[2 * k + 1], &c, &d, kTruth);
        const double e = std::hypot(double(a - c), double(b - d));
        // A NaN as the second argument of std::max would lose the comparison and leave worst
        // unchanged, so a broken H could look perfect; 1e9 makes it fail.
        worst = std::max(worst, std::isfinite(e) ? e : 1e9);
    }
    return worst;
}

void outlierShares(benchmark::internal::Benchmark* b)
{
    for (int p : {10, 30, 50, 70}) b->Arg(p);
    b->Unit(benchmark::kMicrosecond);
}

// Counts a trial for every call but averages the error over successes alone. H is not read when
// fitted is false. With no success both counters are 0, so the error must be read together with
// the rate.
struct Outcome {
    int trials = 0, successes = 0;
    double errorSum = 0;
    void add(bool fitted, const float* H)
    {
        ++trials;
        if (!fitted) return;
        const double e = cornerError(H);
        if (e < 1.0) {
            ++successes;
            errorSum += e;
        }
    }
    void report(benchmark::State& state) const
    {
        state.counters["success_rate"] = trials ? double(successes) / trials : 0;
        state.counters["corner_error_px"] = successes ? errorSum / successes : 0;
    }
};

void BM_TrelvoRansacHomography(benchmark::State& state)
{
    const auto& scenes = homographyScenes(int(state.range(0)));
    RansacHomographyEstimator estimator(400);
    seedSharedRandom(7);
    std::vector<ICorrespondence*> list;
    Outcome outcome;
    size_t s = 0;
    for (auto _ : state) {
        // The list takes non-const ICorrespondence pointers, hence the cast. It points into the
        // cached scene rather than copying it, and refilling it is part of the timed work.
        auto& pairs = const_cast<std::vector<DummyCorrespondence>&>(scenes[s++ % kScenes].pairs);
        list.clear();
        for (auto& p : pairs) list.push_back(&p);
        float H[9];
        const bool fitted = estimator.estimate(list, H, 16.f);
        state.PauseTiming();
        outcome.add(fitted, H);
        state.ResumeTiming();
    }
    outcome.report(state);
}
BENCHMARK(BM_TrelvoRansacHomography)->Apply(outlierShares);

#ifdef TRELVO_BENCH_WITH_OPENCV
void BM_OpenCVFindHomography(benchmark::State& state)
{
    cv::setNumThreads(1);
    cv::setRNGSeed(7);
    const auto& scenes = homographyScenes(int(state.range(0)));
    // Plane points are the source and image points the destination, the direction in which kTruth
    // maps. Converting them before the loop keeps this untimed.
    std::vector<std::vector<cv::Point2f>> src(kScenes), dst(kScenes);
    for (int s = 0; s < kScenes; ++s)
        for (const auto& p : scenes[size_t(s)].pairs) {
            src[size_t(s)].emplace_back(p.X, p.Y);
            dst[size_t(s)].emplace_back(p.imageX, p.imageY);
        }
    Outcome outcome;
    size_t s = 0;
    cv::Mat mask;
    for (auto _ : state) {
        const size_t k = s++ % kScenes;
        const cv::Mat h = cv::findHomography(src[k], dst[k], cv::RANSAC, 4.0, mask, 400, 0.995);
        state.PauseTiming();
        float H[9] = {};
        // An empty result means that no homography was found; otherwise it is a 3 x 3 matrix of
        // doubles, copied row by row, so i = 5 reads row 1, column 2.
        const bool fitted = !h.empty();
        if (fitted)
            for (int i = 0; i < 9; ++i) H[i] = float(h.at<double>(i / 3, i % 3));
        outcome.add(fitted, H);
        state.ResumeTiming();
    }
    outcome.report(state);
}
BENCHMARK(BM_OpenCVFindHomography)->Apply(outlierShares);
#endif

}  // namespace
