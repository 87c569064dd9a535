#ifndef TRELVO_TRACKING_EDGEBASED_POSEQUALITYEVALUATOR_H
#define TRELVO_TRACKING_EDGEBASED_POSEQUALITYEVALUATOR_H

// Scores a pose by how well image gradients at the visible control points
// line up with the model normals, and decides whether it counts as found.

#include <cstdint>

#include "Common/Images/Image.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/EdgeBased/Model/ControlPointSampler.h"

namespace trelvo {
namespace tracking {

enum EPoseQualityMetric : int32_t { KX_SCORE_AND_RATIO = 0, KX_SCORE_X_RATIO = 1 };

// 0 and 1; any other value is reported and gives KX_SCORE_X_RATIO.
EPoseQualityMetric qualityMetricFromInt(int32_t value);

class GeometryBasedPoseQualityEvaluator {
public:
    static constexpr float THRESHOLD_LOWER_BOUND = 0.45f;
    static constexpr float THRESHOLD_UPPER_BOUND = 0.65f;

    GeometryBasedPoseQualityEvaluator() = default;
    virtual ~GeometryBasedPoseQualityEvaluator() = default;

    void setControlPointSampler(ControlPointSampler* s) { sampler = s; }
    void setControlPointSpacing(float s) { spacing = s < 1.f ? 1.f : s; }
    void setNumDesiredControlPoints(int32_t n) {
        if (n >= 0) desiredControlPoints = n;
    }
    void setMinGradientMagnitude(float m) { minGradientMagnitude = m; }
    // Noise deviation of the frame's grey image (grey levels): a control
    // point counts only where its gradient stands out of the noise, at
    // least NOISE_GRADIENT_FACTOR noise deviations of the gradient.
    void setImageNoise(float sigma) { imageNoise = sigma > 0.f ? sigma : 0.f; }
    float getEffectiveMinGradientMagnitude() const;
    static constexpr float NOISE_GRADIENT_FACTOR = 2.5f;
    // NOISE_GRADIENT_FACTOR deviations of each component of the Sobel
    // gradient (divided by 4) of white noise of deviation sigma, which is
    // sigma * sqrt(12) / 4.
    static float noiseGradientFloor(float sigma) { return NOISE_GRADIENT_FACTOR * 0.8660254f * sigma; }
    void setScoreThreshold(float t) {
        if (t >= 0.f && t <= 1.f) scoreThreshold = t;
    }
    void setRatioThreshold(float t) {
        if (t >= 0.f && t <= 1.f) ratioThreshold = t;
    }
    void setThreshold(float t) {
        if (t >= 0.f && t <= 1.f) threshold = t;
    }
    void setMetric(int32_t m) { metric = qualityMetricFromInt(m); }
    int32_t getMetric() const { return metric; }

    // pose: row-major 16 floats.
    void evaluate(const graphics::const_Image& image, const float* pose, float* score, float* ratio,
                  int32_t debugFlags = 0, VisualizationLines* lines = nullptr);
    bool isGoodPose(float score, float ratio) const;
    void adaptThreshold(bool up);
    void resetThreshold() { threshold = THRESHOLD_UPPER_BOUND; }
    float getThreshold() const { return threshold; }

private:
    ControlPointSampler* sampler = nullptr;
    float spacing = 4.f;
    int32_t desiredControlPoints = 0;
    float minGradientMagnitude = 10.f;
    float imageNoise = 0.f;
    int32_t metric = KX_SCORE_X_RATIO;
    float scoreThreshold = 0.8f;
    float ratioThreshold = 0.6f;
    float threshold = 0.65f;
};

}  // namespace tracking
}  // namespace trelvo

#endif
