/*
 * Holds the settings, the variation sequence and the scratch poses of a search around a starting
 * pose. A control point sampler and an edge search have to be set before evaluate can score
 * anything; both are plain pointers that this class does not delete, so they must outlive its use.
 * Scoring overwrites the working pose and the sampler's points, so one object cannot serve two
 * threads at once.
 */
#ifndef TRELVO_TRACKING_EDGEBASED_POSERANGEEVALUATOR_H
#define TRELVO_TRACKING_EDGEBASED_POSERANGEEVALUATOR_H

// Tries pose variations around a starting pose and keeps the one whose
// projected line model finds the most image-edge support.

#include <cstdint>
#include <string>

#include "Common/Images/Image.h"
#include "Tracking/EdgeBased/Model/ControlPointSampler.h"
#include "Tracking/EdgeBased/Snapping/EdgeCorrespondenceSearch.h"
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"

namespace trelvo {
namespace tracking {

enum EVariationEvaluationMethod : int32_t { EVEM_RATIO = 0, EVEM_SCORE_X_RATIO = 1, EVEM_NUM_CORR = 2 };

// Lower-cased "ratio", "score_x_ratio", "num_corr"; anything else is
// reported and gives EVEM_NUM_CORR.
EVariationEvaluationMethod stringToVariationEvaluationMethod(const std::string& name);

class GeometryBasedPoseRangeEvaluator {
public:
    GeometryBasedPoseRangeEvaluator();
    virtual ~GeometryBasedPoseRangeEvaluator() = default;

    // Stored unchecked: with any value other than EVEM_RATIO and EVEM_SCORE_X_RATIO, evaluate
    // compares candidates by match count.
    void setMethod(int32_t m) { method = m; }
    int32_t getMethod() const { return method; }
    void setNumDesiredControlPoints(int32_t n) {
        if (n >= 0) desiredControlPoints = n;
    }
    // Raises small values to 1, whereas the setters around it ignore a value out of range and keep
    // the old one.
    void setControlPointSpacing(float s) { spacing = s < 1.f ? 1.f : s; }
    void setGradientThreshold(float t) {
        if (t >= 1.f && t <= 254.f) gradientThreshold = t;
    }
    void setMaxRelativeSearchRange(float r) {
        if (r > 0.f && r <= 1.f) maxRelativeSearchRange = r;
    }
    void setMinModelVisibilityRatio(float r) {
        if (r > 0.f && r <= 1.f) minVisibilityRatio = r;
    }
    void setAngleThreshold(float a) {
        if (a > 0.f) angleThreshold = a;
    }
    void setControlPointSampler(ControlPointSampler* s) { sampler = s; }
    void setEdgeSearch(EdgeCorrespondenceSearch* s) { search = s; }
    PoseVariationSampler& getVariationSampler() { return variations; }
    int32_t getLastCorrespondenceCount() const { return lastCorrespondences; }

    // Poses are row-major 16 floats.
    void evaluate(const graphics::const_Image& image, const float* pose, float* out);
    // Returns supported points divided by visible points. Both the result and count are 0 when no
    // point is visible or a helper object is not set.
    float ratio(const graphics::const_Image& image, const float* pose, int32_t* count, int32_t minRequired);
    float scoreTimesRatio(const graphics::const_Image& image, const float* pose);

private:
    int32_t sampleForEvaluation(float imageWidth);
    void setWorkingPose(const float* pose);

    int32_t method = EVEM_NUM_CORR;
    PoseVariationSampler variations;
    ControlPointSampler* sampler = nullptr;
    EdgeCorrespondenceSearch* search = nullptr;
    float workingPose[16];
    // Rigid inverse of workingPose. setWorkingPose renews the two together because sampling takes
    // them as a pair.
    float workingInverse[16];
    float searchDistance = 5e7f;
    int32_t desiredControlPoints = 100;
    float spacing = 20.f;
    float minSearchRange = 4.f;
    // Upper search limit as a fraction of the image width, while minSearchRange is an absolute
    // value.
    float maxRelativeSearchRange = 0.1f;
    float gradientThreshold = 10.f;
    float angleThreshold = 0.087f;
    float minVisibilityRatio = 0.2f;
    int32_t lastCorrespondences = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
