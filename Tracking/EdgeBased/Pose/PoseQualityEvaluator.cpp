/*
 * Measures how well a pose fits one frame and judges the result. evaluate has the sampler project
 * the visible control points, reads a Sobel gradient at each, and returns the mean alignment with
 * the normals and the share of usable points. isGoodPose then compares these two numbers with the
 * thresholds of the chosen metric. adaptThreshold shifts the product threshold, so later verdicts
 * depend on its earlier calls.
 */
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"

#include <algorithm>
#include <cmath>

#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"

namespace trelvo {
namespace tracking {

EPoseQualityMetric qualityMetricFromInt(int32_t value) {
    if (value == KX_SCORE_AND_RATIO) return KX_SCORE_AND_RATIO;
    if (value == KX_SCORE_X_RATIO) return KX_SCORE_X_RATIO;
    logError("Pose quality metric '%i' unknown. Default to KX_SCORE_X_RATIO.\n", value);
    return KX_SCORE_X_RATIO;
}

float GeometryBasedPoseQualityEvaluator::getEffectiveMinGradientMagnitude() const {
    return std::max(minGradientMagnitude, noiseGradientFloor(imageNoise));
}

void GeometryBasedPoseQualityEvaluator::evaluate(const graphics::const_Image& image, const float* pose, float* score,
                                                 float* ratio, int32_t debugFlags, VisualizationLines* lines) {
    *score = 0.f;
    *ratio = 0.f;
    if (!sampler) {
        logError("[GeometryBasedPoseQualityEvaluator] Error! ControlPointManager is not set.");
        return;
    }
    float inverse[16];
    invertRigidPose(pose, inverse);
    if (sampler->sampleVisibleControlPoints(pose, inverse, desiredControlPoints, spacing, debugFlags, lines) == 0)
        return;
    const ControlPointSet& points = sampler->getControlPoints();
    const float minGradient = getEffectiveMinGradientMagnitude();
    int32_t n = 0, used = 0;
    double sum = 0.0;
    for (int32_t k = 0; k < points.size(); ++k) {
        if (!points.visible[size_t(k)]) continue;
        // Counted before the gradient tests, so a visible point whose gradient cannot be read or
        // is too weak lowers the ratio but leaves the score alone.
        ++n;
        float g[2];
        if (!sobelAtSubpixel(points.points2D[2 * size_t(k)], points.points2D[2 * size_t(k) + 1], image, g)) continue;
        const float m = std::sqrt(g[0] * g[0] + g[1] * g[1]);
        // The negated test drops a zero or NaN magnitude before the division by m.
        if (!(m > 0.f) || m < minGradient) continue;
        const float* normal = &points.normals[2 * size_t(k)];
        // For a unit normal this is the absolute cosine of the angle to the gradient, so
        // dark-to-bright and bright-to-dark edges count alike.
        sum += std::fabs(normal[0] * g[0] + normal[1] * g[1]) / m;
        ++used;
    }
    if (used > 0) {
        *ratio = float(used) / float(n);
        *score = static_cast<float>(sum / used);
    }
}

bool GeometryBasedPoseQualityEvaluator::isGoodPose(float score, float ratio) const {
    const bool scoreInRange = score >= 0.f && score <= 1.f;
    const bool ratioInRange = ratio >= 0.f && ratio <= 1.f;
    if (!scoreInRange && !ratioInRange) return false;
    if (metric == KX_SCORE_X_RATIO) return threshold < score * ratio;
    return score > scoreThreshold && ratio > ratioThreshold;
}

// Lowering from 0.65 gives 0.585, 0.5265, about 0.474 and then stops at 0.45; one raise from there
// gives 0.4725.
void GeometryBasedPoseQualityEvaluator::adaptThreshold(bool up) {
    if (up)
        threshold = std::min(threshold * 1.05f, THRESHOLD_UPPER_BOUND);
    else
        threshold = std::max(threshold * 0.9f, THRESHOLD_LOWER_BOUND);
}

}  // namespace tracking
}  // namespace trelvo
