#include "Tracking/Features/RansacHomographyEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "Common/Images/ImageDrawing.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Math/FloatArray.h"
#include "Common/Math/RandomUtils.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/Features/Homography.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

using Pairs = std::vector<DummyCorrespondence>;

std::vector<ICorrespondence*> pointersTo(Pairs& pairs)
{
    std::vector<ICorrespondence*> out;
    for (auto& p : pairs) out.push_back(&p);
    return out;
}

// Reference point (x, y) -> image point through H, weight w.
DummyCorrespondence pairThrough(const float* H, float x, float y, float w)
{
    float u, v;
    applyHomography(x, y, &u, &v, H);
    return DummyCorrespondence(u, v, x, y, 0.f, w);
}

double cornerError(const float* H, const float* truth, float w, float h)
{
    const float corners[8] = {0, 0, w, 0, w, h, 0, h};
    double worst = 0;
    for (int k = 0; k < 4; ++k) {
        float a, b, c, d;
        applyHomography(corners[2 * k], corners[2 * k + 1], &a, &b, H);
        applyHomography(corners[2 * k], corners[2 * k + 1], &c, &d, truth);
        worst = std::max(worst, std::hypot(double(a - c), double(b - d)));
    }
    return worst;
}

const float kTruth[9] = {0.9f, -0.2f, 40.f, 0.15f, 1.1f, 20.f, 0.0004f, -0.0002f, 1.f};

TEST(RansacHomographyEstimator, InlierTestIsStrict)
{
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        float imageX, imageY;
        bool inlier;
    } cases[] = {{4.f, 0.f, false}, {3.99f, 0.f, true}, {0.f, -4.f, false}, {2.f, 2.f, true}, {3.f, 3.f, false}};
    for (const Case& c : cases) {
        const DummyCorrespondence p(c.imageX, c.imageY, 0.f, 0.f, 0.f);
        EXPECT_EQ(c.inlier, RansacHomographyEstimator::isInlier(p, I, 16.f)) << c.imageX << " " << c.imageY;
    }
    // The projective division is applied.
    const float H[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    EXPECT_TRUE(RansacHomographyEstimator::isInlier(DummyCorrespondence(5, 5, 5, 5, 0), H, 0.01f));
}

TEST(RansacHomographyEstimator, TooFewPairsOrSupportLeaveEverythingUnchanged)
{
    RansacHomographyEstimator est(400);
    EXPECT_EQ(400, est.getIterations());
    seedSharedRandom(1);
    Pairs four;
    for (int i = 0; i < 4; ++i) four.push_back(pairThrough(kTruth, float(i * 30 % 100), float(i * 70 % 90), 0.1f));
    std::vector<ICorrespondence*> list = pointersTo(four);
    float H[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(est.estimate(list, H, 16.f));
    EXPECT_EQ(4u, list.size());
    for (float h : H) EXPECT_EQ(9.f, h);

    // Exactly four consistent pairs among scattered outliers.
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(0.f, 2000.f);
    Pairs pairs = {pairThrough(kTruth, 10, 10, 0.1f), pairThrough(kTruth, 300, 20, 0.1f),
                   pairThrough(kTruth, 280, 250, 0.1f), pairThrough(kTruth, 30, 220, 0.1f)};
    for (int i = 0; i < 8; ++i) pairs.emplace_back(u(rng), u(rng), u(rng), u(rng), 0.f, 0.5f);
    list = pointersTo(pairs);
    const std::vector<ICorrespondence*> before = list;
    for (int trial = 0; trial < 3; ++trial) {
        seedSharedRandom(10u + unsigned(trial));
        EXPECT_FALSE(est.estimate(list, H, 16.f));
        EXPECT_EQ(before, list);
        for (float h : H) EXPECT_EQ(9.f, h);
    }
}

// Seeded point sets with a share of random image points: the estimate
// recovers H and keeps only the pairs consistent with it.
TEST(RansacHomographyEstimator, RecoversHomographiesFromContaminatedPairs)
{
    RansacHomographyEstimator est(400);
    int trials = 0, successes = 0, successesBelow70 = 0, trialsBelow70 = 0;
    for (float outliers : {0.3f, 0.5f, 0.7f}) {
        for (int n : {60, 300, 1500}) {  // beyond 1000 as well
            for (unsigned seed = 0; seed < 4; ++seed) {
                std::mt19937 rng(seed * 97u + unsigned(n));
                std::uniform_real_distribution<float> px(0.f, 320.f), py(0.f, 240.f), noise(-0.25f, 0.25f);
                std::uniform_real_distribution<float> ratio(0.2f, 0.76f), img(0.f, 640.f);
                const int bad = int(std::lround(outliers * float(n)));
                Pairs pairs;
                for (int i = 0; i < n; ++i) {
                    DummyCorrespondence p = pairThrough(kTruth, px(rng), py(rng), ratio(rng));
                    if (i < bad) {
                        p.imageX = img(rng);
                        p.imageY = img(rng);
                    } else {
                        p.imageX += noise(rng);
                        p.imageY += noise(rng);
                    }
                    pairs.push_back(p);
                }
                std::shuffle(pairs.begin(), pairs.end(), rng);
                std::vector<ICorrespondence*> list = pointersTo(pairs);
                seedSharedRandom(seed + 1);
                float H[9];
                ++trials;
                trialsBelow70 += outliers < 0.6f;
                if (!est.estimate(list, H, 16.f)) continue;
                EXPECT_EQ(1.f, H[8]);
                int far = 0;
                for (const ICorrespondence* c : list) {
                    float u, v;
                    applyHomography(c->getX(), c->getY(), &u, &v, kTruth);
                    far += std::hypot(u - c->getImageX(), v - c->getImageY()) > 4.f;
                }
                // Nearly every clean pair survives (the noise is far below the threshold).
                const bool ok = cornerError(H, kTruth, 320, 240) < 0.5 && far == 0 &&
                                double(list.size()) >= 0.9 * double(n - bad);
                successes += ok;
                successesBelow70 += ok && outliers < 0.6f;
            }
        }
    }
    std::printf("robust homography on contaminated pairs: %d of %d trials\n", successes, trials);
    EXPECT_EQ(trialsBelow70, successesBelow70);
    EXPECT_GE(successes, trials - 2);
}

// Matches of coarse pyramid levels lie a few pixels off: a sample of four
// such true pairs, a short way apart, gives a homography under which only
// part of their set stays within the threshold, and a smaller cluster of
// exact chance pairs (a repetitive background) or a chance sample outvotes
// it. Samples are refitted to their inliers before they compete, so the
// true set wins in most trials.
TEST(RansacHomographyEstimator, NoisyTrueMatchesOutvoteAnExactSmallerCluster)
{
    const float decoy[9] = {0.6f, 0.3f, 300.f, -0.25f, 0.7f, 250.f, 0.0003f, 0.0005f, 1.f};
    RansacHomographyEstimator est(400);
    const int trials = 60;
    int right = 0;
    for (int trial = 0; trial < trials; ++trial) {
        std::mt19937 rng(4000u + unsigned(trial));
        std::uniform_real_distribution<float> px(0.f, 160.f), py(0.f, 120.f), angle(0.f, 6.2831853f),
            radius(0.f, 2.5f), ratio(0.3f, 0.76f), img(0.f, 640.f);
        Pairs pairs;
        for (int i = 0; i < 14; ++i) {  // true, up to 2.5 px off
            DummyCorrespondence p = pairThrough(kTruth, px(rng), py(rng), ratio(rng));
            const float a = angle(rng), r = radius(rng);
            p.imageX += r * std::cos(a);
            p.imageY += r * std::sin(a);
            pairs.push_back(p);
        }
        for (int i = 0; i < 9; ++i)  // an exact but wrong cluster
            pairs.push_back(pairThrough(decoy, px(rng), py(rng), ratio(rng)));
        for (int i = 0; i < 20; ++i) {
            DummyCorrespondence p = pairThrough(kTruth, px(rng), py(rng), ratio(rng));
            p.imageX = img(rng);
            p.imageY = img(rng);
            pairs.push_back(p);
        }
        std::shuffle(pairs.begin(), pairs.end(), rng);
        std::vector<ICorrespondence*> list = pointersTo(pairs);
        seedSharedRandom(unsigned(trial) + 1);
        float H[9];
        right += est.estimate(list, H, 16.f) && cornerError(H, kTruth, 160, 120) < 6.0;
    }
    // Without the refits 31 of the 60.
    std::printf("noisy true set against an exact cluster: %d of %d trials\n", right, trials);
    EXPECT_GE(right, 45);
}

// Features extracted from a texture and from its warped, relit and noisy
// view, matched, then contaminated further. Integer corner positions leave
// the matches 0.5 to 0.9 px off on average, so even the least-squares fit to
// the true inliers is 0.2 to 0.9 px off at the corners: the estimate is held
// to that fit and to an absolute bound. At 70 % injected outliers (with the
// matcher's own, some 75 % in all) 400 draws often miss a clean sample: the
// rate is stated and bounded.
TEST(RansacHomographyEstimator, RecoversWarpsOfSyntheticImagesThroughFeatureMatching)
{
    struct Scene {
        const char* name;
        float angleDegrees, scale, tiltX, tiltY, gain, offset, noise;
    } scenes[] = {
        {"rotation", 30.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f},  {"scale", 0.f, 0.75f, 0.f, 0.f, 1.f, 0.f, 0.f},
        {"tilt", 5.f, 1.f, 0.0008f, 0.0004f, 1.f, 0.f, 0.f}, {"lighting", 10.f, 1.f, 0.f, 0.f, 0.6f, 50.f, 0.f},
        {"noise", -8.f, 0.9f, 0.f, 0.f, 1.f, 0.f, 6.f},
    };
    const int W = 320, Hh = 240, CW = 420, CH = 340;
    const graphics::Image reference = testsupport::makeSyntheticTexture(W, Hh, 77);
    FeatureExtractor extractor(3, 0);
    FeatureContainer<Feature2D> refFeatures(3, 600), camFeatures(3, 600);
    // The two finest levels: coarser levels place corners on a coarser grid.
    const FeatureExtractor::LevelCounts counts = {{0, 300}, {1, 150}};
    auto extract = [&](const graphics::const_Image& image, FeatureContainer<Feature2D>& out) {
        graphics::ImagePyramid pyramid(image.getWidth(), image.getHeight(), 4, 1.5f,
                                       graphics::ImagePyramid::BUILD_SMOOTHED);
        pyramid.build(image);
        extractor.detectAndDescribe(pyramid, out, counts, nullptr, 0.1f);
    };
    extract(reference, refFeatures);
    RansacHomographyEstimator est(400);
    FeatureMatcher matcher;
    int trials[3] = {}, successes[3] = {};
    double worstOracle = 0, worstEstimate = 0;
    for (const Scene& s : scenes) {
        // Reference -> camera: rotate and scale about the reference centre,
        // move to the camera centre, tilt.
        const float a = s.angleDegrees * 3.14159265f / 180.f, c = std::cos(a) * s.scale, sn = std::sin(a) * s.scale;
        const float cx = W / 2.f, cy = Hh / 2.f;
        float truth[9] = {c, -sn, CW / 2.f - (c * cx - sn * cy), sn, c, CH / 2.f - (sn * cx + c * cy),
                          s.tiltX, s.tiltY, 1.f};
        // Keep the target centre at the camera centre under the tilt.
        const float wc = s.tiltX * cx + s.tiltY * cy + 1.f;
        for (int k = 0; k < 6; ++k) truth[k] *= wc;
        normalizeHomography(truth);
        float inverse[9];
        math::invert3x3(truth, inverse);
        graphics::Image camera(CW, CH, common::ECF_GRAY8);
        graphics::warpBilinearGray(camera.getData(), CW, CH, camera.getStride(), reference.getData(), W, Hh,
                                   reference.getStride(), inverse, 128);
        std::mt19937 rng(unsigned(s.angleDegrees * 10 + s.noise));
        std::normal_distribution<float> gauss(0.f, s.noise > 0 ? s.noise : 1.f);
        for (int y = 0; y < CH; ++y)
            for (int x = 0; x < CW; ++x) {
                uint8_t& p = camera.getData()[y * camera.getStride() + x];
                const float v = p * s.gain + s.offset + (s.noise > 0 ? gauss(rng) : 0.f);
                p = uint8_t(std::min(255.f, std::max(0.f, std::round(v))));
            }
        extract(camera, camFeatures);

        matcher.clear();
        matcher.match(refFeatures, camFeatures);
        ASSERT_GT(matcher.count, 150) << s.name;
        // The least-squares fit to the matches within 4 px of the truth.
        HomographyPoseEstimator oracle;
        for (int k = 0; k < matcher.count; ++k) {
            const ICorrespondence& m = *matcher.matches[k];
            float x, y;
            applyHomography(m.getX(), m.getY(), &x, &y, truth);
            if (std::hypot(x - m.getImageX(), y - m.getImageY()) < 4.f)
                oracle.addCorrespondence(m.getX(), m.getY(), m.getImageX(), m.getImageY());
        }
        const double oracleError = cornerError(oracle.estimateHomography(), truth, W, Hh);
        worstOracle = std::max(worstOracle, oracleError);

        for (float injected : {0.3f, 0.5f, 0.7f}) {
            for (unsigned seed = 0; seed < 4; ++seed) {
                matcher.clear();
                matcher.match(refFeatures, camFeatures);
                std::vector<ICorrespondence*> list(matcher.matches, matcher.matches + matcher.count);
                std::mt19937 pick(seed + 5);
                std::uniform_real_distribution<float> u(0.f, float(CW)), v(0.f, float(CH)), unit(0.f, 1.f);
                for (ICorrespondence* m : list)
                    if (unit(pick) < injected) {
                        auto* match = static_cast<Match<Feature2D>*>(m);
                        match->imageX = u(pick);
                        match->imageY = v(pick);
                    }
                seedSharedRandom(seed + 100);
                float H[9];
                const int level = injected < 0.4f ? 0 : injected < 0.6f ? 1 : 2;
                ++trials[level];
                if (!est.estimate(list, H, 16.f)) continue;
                // Outliers are pruned by the best sample's homography, which
                // may be a pixel off the final fit: kept matches more than
                // 5 px off the truth count as failures.
                const double error = cornerError(H, truth, W, Hh);
                int far = 0;
                for (const ICorrespondence* m : list) {
                    float x, y;
                    applyHomography(m->getX(), m->getY(), &x, &y, truth);
                    far += std::hypot(x - m->getImageX(), y - m->getImageY()) > 5.f;
                }
                const bool ok = far == 0 && error < oracleError + 1.2 && error < 2.0;
                if (ok) worstEstimate = std::max(worstEstimate, error);
                if (level == 0) {
                    EXPECT_TRUE(ok) << s.name << " " << seed << ": error " << error
                                    << " (least squares on the true inliers " << oracleError << "), " << far
                                    << " kept too far off";
                }
                successes[level] += ok;
            }
        }
    }
    std::printf("robust homography on matched synthetic views, injected outliers 30/50/70 %%: %d/%d, %d/%d, %d/%d "
                "trials; worst corner error %.2f px (fit to the true inliers %.2f px)\n",
                successes[0], trials[0], successes[1], trials[1], successes[2], trials[2], worstEstimate,
                worstOracle);
    EXPECT_GE(successes[1] * 10, trials[1] * 9);
    EXPECT_GE(successes[2] * 10, trials[2] * 3);
}

}  // namespace
