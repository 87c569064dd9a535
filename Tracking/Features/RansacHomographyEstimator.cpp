#include "Tracking/Features/RansacHomographyEstimator.h"

#include <cstring>

#include "Common/RandomUtils.h"
#include "Tracking/Features/Homography.h"
#include "Tracking/SLAM/OrderingHelpers.h"

namespace trelvo {
namespace tracking {

namespace {

const int MAX_REDRAWS_PER_POSITION = 100;
const int32_t MIN_SUPPORT = 4;

bool atLeast(float a, float b) { return a >= b; }

}  // namespace

RansacHomographyEstimator::RansacHomographyEstimator(int32_t iterations) : iterations(iterations)
{
    std::memset(imagePoints, 0, sizeof(imagePoints));
    std::memset(referencePoints, 0, sizeof(referencePoints));
    seedRandomFromClock();
}

bool RansacHomographyEstimator::isInlier(const ICorrespondence& c, const float* H, float squaredThreshold)
{
    const float x = c.getX(), y = c.getY();
    const float d = H[6] * x + H[7] * y + H[8];
    const float u = (H[0] * x + H[1] * y + H[2]) / d - c.getImageX();
    const float v = (H[3] * x + H[4] * y + H[5]) / d - c.getImageY();
    return u * u + v * v < squaredThreshold;
}

bool RansacHomographyEstimator::estimate(std::vector<ICorrespondence*>& list, float* H, float squaredThreshold)
{
    const int32_t n = int32_t(list.size());
    if (n < 5) return false;

    // Rank by weight, lowest (best) first.
    scores.resize(size_t(n));
    order.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        scores[size_t(i)] = list[size_t(i)]->getWeight();
        order[size_t(i)] = i;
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
            const ICorrespondence& c = *list[size_t(order[size_t(sample[k])])];
            referencePoints[2 * k] = c.getX();
            referencePoints[2 * k + 1] = c.getY();
            imagePoints[2 * k] = c.getImageX();
            imagePoints[2 * k + 1] = c.getImageY();
        }
        float hypothesis[9];
        if (!computeHomography(referencePoints, imagePoints, 4, hypothesis)) continue;

        int32_t inliers = 0;
        for (int32_t i = 0; i < n; ++i) {
            // Stop once the rest can no longer beat the best support.
            if (inliers + (n - i) <= bestSupport) break;
            if (isInlier(*list[size_t(i)], hypothesis, squaredThreshold)) ++inliers;
        }
        if (inliers > bestSupport) {
            bestSupport = inliers;
            std::memcpy(bestH, hypothesis, sizeof(bestH));
        }
    }
    if (bestSupport <= MIN_SUPPORT) return false;

    refit.clear();
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        ICorrespondence* c = list[i];
        if (!isInlier(*c, bestH, squaredThreshold)) continue;
        refit.addCorrespondence(c->getX(), c->getY(), c->getImageX(), c->getImageY());
        list[kept++] = c;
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
