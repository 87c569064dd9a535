// Spreading a feature request over pyramid levels and searching the FAST
// threshold per level (members of FeatureExtractor).
#include "Tracking/Features/FeatureExtractor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace trelvo {
namespace tracking {

// Levels are left unset when levels is not positive or mode is neither 0 nor 1.
FeatureExtractor::LevelCounts FeatureExtractor::distributeFeatureCount(int32_t total, int32_t levels, int32_t mode)
{
    LevelCounts counts;
    if (levels <= 0)
        return counts;
    // Mode 0 gives each level a quarter of the total, however many levels there are.
    if (mode == 0) {
        for (int32_t i = 0; i < levels; ++i)
            counts[i] = total / 4;
    } else if (mode == 1) {
        float qL = 1.0f;
        for (int32_t i = 0; i < levels; ++i)
            qL *= 0.6666667f;
        // Mode 1 shrinks the count by 2/3 per level; dividing by the geometric series makes the
        // levels add up to about the total. For 1000 over 3 levels, c is 473 and the counts are
        // 473, 315 and 210, a little short through truncation.
        const int32_t c = static_cast<int32_t>(static_cast<float>(total) * 0.33333331f / (1.0f - qL));
        float scale = 1.0f;
        for (int32_t i = 0; i < levels; ++i) {
            counts[i] = static_cast<int32_t>(static_cast<float>(c) / scale);
            scale *= 1.5f;
        }
    }
    return counts;
}

// Models the corner count as m * exp(-k * t) and solves it for the threshold t that should give
// the requested count, refitting k and m after each detection. The fit is kept per level, so the
// next call starts from it.
void FeatureExtractor::detectWithAdaptiveThreshold(const graphics::const_Image& image,
                                                   const graphics::const_Image* mask, int32_t requested,
                                                   int32_t level, const FastCorner*& corners, int32_t& count,
                                                   float tolerance)
{
    const int32_t w = image.getWidth();
    const int32_t h = image.getHeight();
    const int32_t n = std::max(requested, 0);

    const auto wIt = modelWidth.find(level);
    const auto hIt = modelHeight.find(level);
    // A new level or a changed size restarts the model. At 640 x 480 the slope is about 0.185 and
    // the scale 14531, so a request for 500 starts at t = 18.2.
    if (!thresholdSlope.count(level) || !thresholdScale.count(level) || wIt == modelWidth.end() ||
        hIt == modelHeight.end() || wIt->second != w || hIt->second != h) {
        modelWidth[level] = w;
        modelHeight[level] = h;
        thresholdSlope[level] = std::sqrt(static_cast<float>(w * h)) / 3000.0f;
        const int32_t fw = w - 15 > 1 ? w - 15 : 1;
        const int32_t fh = h - 15 > 1 ? h - 15 : 1;
        thresholdScale[level] = static_cast<float>(fh * fw) / 20.0f;
    }

    float k = thresholdSlope[level];
    float m = thresholdScale[level];
    float tp = FLT_MAX;
    float dp = FLT_MAX;
    bool first = true;
    int left = 20;
    float d = 0.0f;
    int32_t found = 0;
    const FastCorner* result = nullptr;
    const float nf = static_cast<float>(n);

    for (;;) {
        // A request of zero makes the logarithm infinite and ends at 255.
        float t = -std::log(nf / m) / k;
        if (std::isnan(t) || t > 255.0f)
            t = 255.0f;
        else if (t <= 5.0f)
            t = 5.0f;
        const int32_t threshold = static_cast<int32_t>(t + 0.5f);
        --left;
        // A higher threshold on the same level selects from the candidates
        // of the step before: the same corners as a new detection.
        result = !first && fastDetector.canRedetect(threshold) ? fastDetector.redetect(threshold, found)
                                                               : fastDetector.detect(image, threshold, found, mask);
        d = static_cast<float>(found);

        const float g = (d - dp) / (t - tp);
        if (g < 0.0f && !first) {
            // Two points with a falling count fix both parameters: 800 corners at 20 and 400 at 30
            // give k = 0.0693 and m = 3200, so 500 are next sought at 26.8. The floor of 0.1 keeps
            // the logarithm finite when nothing was found.
            const float lr = std::log(std::max(dp, 0.1f) / std::max(d, 0.1f));
            k = lr / (t - tp);
            const float mNext = std::max(d, 0.1f) * std::exp(lr * t / (t - tp));
            if (std::isinf(mNext) && mNext > 0.0f)
                break;
            m = mNext;
        } else {
            // Otherwise only the slope is refitted, through the newest point. A scale below the
            // count would make it negative, so m is lifted first: 300 with 400 found at t = 20
            // becomes 2400.
            if (m <= d)
                m = d + t * (d - m);
            if (m <= 0.0f)
                m = 1.0f;
            k = -std::log(std::max(d, 0.1f) / m) / t;
        }

        if (std::fabs(d - nf) <= nf * tolerance)
            break;
        // The same rounded threshold would only find the same corners again.
        if (!first && threshold == static_cast<int32_t>(tp + 0.5f))
            break;
        tp = t;
        dp = d;
        first = false;
        // Reached after 20 detections at most.
        if (left == 0)
            break;
    }

    thresholdSlope[level] = k;
    thresholdScale[level] = m;
    corners = result;
    count = found;
}

}  // namespace tracking
}  // namespace trelvo
