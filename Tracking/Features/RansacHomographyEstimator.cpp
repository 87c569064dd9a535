#include "Tracking/Features/RansacHomographyEstimator.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Math/RandomUtils.h"
#include "Tracking/Features/Homography.h"
#include "Tracking/SLAM/PointTracking/OrderingHelpers.h"

namespace trelvo {
namespace tracking {

namespace {

const int MAX_REDRAWS_PER_POSITION = 100;
const int32_t MIN_SUPPORT = 4;
const int MAX_REFITS_PER_HYPOTHESIS = 3;

bool atLeast(float a, float b) { return a >= b; }

}  // namespace

RansacHomographyEstimator::RansacHomographyEstimator(int32_t iterations) : iterations(iterations)
{
    std::memset(imagePoints, 0, sizeof(imagePoints));
    std::memset(referencePoints, 0, sizeof(referencePoints));
    seedRandomFromClock();
}

namespace {

inline bool projectsWithin(float x, float y, float imageX, float imageY, const float* H, float squaredThreshold)
{
    const float d = H[6] * x + H[7] * y + H[8];
    const float u = (H[0] * x + H[1] * y + H[2]) / d - imageX;
    const float v = (H[3] * x + H[4] * y + H[5]) / d - imageY;
    return u * u + v * v < squaredThreshold;
}

// Inliers of H among the n points (x, y, image x, image y in four arrays),
// stopping once the rest can no longer beat best: the result is then at most
// best. Four points at a time where SSE2 is available; its IEEE single
// precision operations give the same values as the scalar form.
int32_t countInliers(const float* xs, const float* ys, const float* us, const float* vs, int32_t n, const float* H,
                     float squaredThreshold, int32_t best)
{
    int32_t inliers = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 h0 = _mm_set1_ps(H[0]), h1 = _mm_set1_ps(H[1]), h2 = _mm_set1_ps(H[2]);
    const __m128 h3 = _mm_set1_ps(H[3]), h4 = _mm_set1_ps(H[4]), h5 = _mm_set1_ps(H[5]);
    const __m128 h6 = _mm_set1_ps(H[6]), h7 = _mm_set1_ps(H[7]), h8 = _mm_set1_ps(H[8]);
    const __m128 t = _mm_set1_ps(squaredThreshold);
    for (; i + 4 <= n; i += 4) {
        if (inliers + (n - i) <= best) return inliers;
        const __m128 x = _mm_loadu_ps(xs + i), y = _mm_loadu_ps(ys + i);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(h6, x), _mm_mul_ps(h7, y)), h8);
        const __m128 u = _mm_sub_ps(
            _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(h0, x), _mm_mul_ps(h1, y)), h2), d), _mm_loadu_ps(us + i));
        const __m128 v = _mm_sub_ps(
            _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(h3, x), _mm_mul_ps(h4, y)), h5), d), _mm_loadu_ps(vs + i));
        const __m128 e = _mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v));
        inliers += __builtin_popcount(unsigned(_mm_movemask_ps(_mm_cmplt_ps(e, t))));
    }
#endif
    for (; i < n; ++i) {
        if (inliers + (n - i) <= best) return inliers;
        if (projectsWithin(xs[i], ys[i], us[i], vs[i], H, squaredThreshold)) ++inliers;
    }
    return inliers;
}

}  // namespace

bool RansacHomographyEstimator::isInlier(const ICorrespondence& c, const float* H, float squaredThreshold)
{
    return projectsWithin(c.getX(), c.getY(), c.getImageX(), c.getImageY(), H, squaredThreshold);
}

bool RansacHomographyEstimator::estimate(std::vector<ICorrespondence*>& list, float* H, float squaredThreshold)
{
    const int32_t n = int32_t(list.size());
    if (n < 5) return false;

    // Rank by weight, lowest (best) first.
    scores.resize(size_t(n));
    order.resize(size_t(n));
    points.resize(4 * size_t(n));
    float* const xs = points.data();
    float* const ys = xs + n;
    float* const us = ys + n;
    float* const vs = us + n;
    for (int32_t i = 0; i < n; ++i) {
        const ICorrespondence& c = *list[size_t(i)];
        scores[size_t(i)] = c.getWeight();
        order[size_t(i)] = i;
        xs[i] = c.getX();
        ys[i] = c.getY();
        us[i] = c.getImageX();
        vs[i] = c.getImageY();
    }
    heapSortWithIndices(scores.data(), order.data(), n, atLeast);

    int32_t poolSize = 4;
    int32_t bestSupport = MIN_SUPPORT;
    float bestH[9];
    for (int32_t it = 0; it < iterations; ++it) {
        int sample[4];
        int failures = 0;
        bool drawn = true;
        while (!sampleDistinctIndices(poolSize, 4, sample, MAX_REDRAWS_PER_POSITION)) {
            if (++failures > iterations / 4) {
                drawn = false;
                break;
            }
        }
        if (!drawn) continue;
        if (poolSize < n - 1) ++poolSize;

        for (int k = 0; k < 4; ++k) {
            const int32_t j = order[size_t(sample[k])];
            referencePoints[2 * k] = xs[j];
            referencePoints[2 * k + 1] = ys[j];
            imagePoints[2 * k] = us[j];
            imagePoints[2 * k + 1] = vs[j];
        }
        float hypothesis[9];
        if (!computeHomography(referencePoints, imagePoints, 4, hypothesis)) continue;

        // Four points of a few pixels' error each, a short way apart, give
        // a homography that misses part of their own inlier set: a sample
        // with at least half the best support is refitted to its inliers as
        // long as that gains support, and then competes.
        const int32_t least = std::max(MIN_SUPPORT, bestSupport / 2);
        int32_t inliers = countInliers(xs, ys, us, vs, n, hypothesis, squaredThreshold, least);
        if (inliers <= least) continue;
        for (int round = 0; round < MAX_REFITS_PER_HYPOTHESIS; ++round) {
            refit.clear();
            for (int32_t i = 0; i < n; ++i)
                if (projectsWithin(xs[i], ys[i], us[i], vs[i], hypothesis, squaredThreshold))
                    refit.addCorrespondence(xs[i], ys[i], us[i], vs[i]);
            const float* fitted = refit.estimateHomography();
            if (!refit.hasValidHomography()) break;
            const int32_t support = countInliers(xs, ys, us, vs, n, fitted, squaredThreshold, inliers);
            if (support <= inliers) break;
            inliers = support;
            std::memcpy(hypothesis, fitted, sizeof(hypothesis));
        }
        if (inliers <= bestSupport) continue;
        bestSupport = inliers;
        std::memcpy(bestH, hypothesis, sizeof(bestH));
    }
    if (bestSupport <= MIN_SUPPORT) return false;

    refit.clear();
    size_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!projectsWithin(xs[i], ys[i], us[i], vs[i], bestH, squaredThreshold)) continue;
        refit.addCorrespondence(xs[i], ys[i], us[i], vs[i]);
        list[kept++] = list[size_t(i)];
    }
    list.resize(kept);
    std::memcpy(H, bestH, sizeof(bestH));
    if (kept > size_t(MIN_SUPPORT)) {
        const float* fitted = refit.estimateHomography();
        // A degenerate inlier set keeps the best sample's homography.
        if (refit.hasValidHomography()) std::memcpy(H, fitted, 9 * sizeof(float));
    }
    return true;
}

}  // namespace tracking
}  // namespace trelvo
