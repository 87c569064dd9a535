/*
 * Searches by brute force for the variation of a pose that best fits the image. evaluate walks
 * through the variation sampler's sequence, drops candidates that show too little of the model and
 * scores the rest through ratio or scoreTimesRatio. Both store the candidate as working pose and
 * resample the shared control points before the edge search reads them, so that order has to hold.
 * After a call the sampler holds the points of the last candidate scored, which need not be the
 * winner.
 */
#include "Tracking/EdgeBased/Pose/PoseRangeEvaluator.h"

#include <cmath>
#include <cstring>

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"

namespace trelvo {
namespace tracking {

EVariationEvaluationMethod stringToVariationEvaluationMethod(const std::string& name) {
    const std::string lower = common::toLower(name);
    if (lower == "ratio") return EVEM_RATIO;
    if (lower == "score_x_ratio") return EVEM_SCORE_X_RATIO;
    if (lower == "num_corr") return EVEM_NUM_CORR;
    logError("ERROR: Variation evaluation method '%s' unknown. Default to EVEM_NUM_CORR.\n", name.c_str());
    return EVEM_NUM_CORR;
}

GeometryBasedPoseRangeEvaluator::GeometryBasedPoseRangeEvaluator() : variations(EVT_SPIRAL) {
    // By default only index 4 varies, in six steps of 5 degrees (0.0872664675 rad) to either side.
    const float steps[6] = {0.f, 0.f, 0.f, 0.f, 0.0872664675f, 0.f};
    const int32_t counts[6] = {0, 0, 0, 0, 6, 0};
    variations.setStepSizes(steps);
    variations.setStepCounts(counts);
    for (int i = 0; i < 16; ++i) workingPose[i] = workingInverse[i] = (i % 5 == 0) ? 1.f : 0.f;
}

void GeometryBasedPoseRangeEvaluator::setWorkingPose(const float* pose) {
    std::memcpy(workingPose, pose, sizeof(workingPose));
    invertRigidPose(workingPose, workingInverse);
}

int32_t GeometryBasedPoseRangeEvaluator::sampleForEvaluation(float imageWidth) {
    if (!sampler) {
        logError("[GeometryBasedPoseRangeEvaluator] ControlPointSampler object is not set.");
        return 0;
    }
    // For an image 640 wide the default limits give a range of 4 to 64.
    FloatRange absolute(minSearchRange, maxRelativeSearchRange * imageWidth);
    return sampler->sample(workingPose, workingInverse, imageWidth, searchDistance, desiredControlPoints, spacing,
                           nullptr, nullptr, &absolute);
}

float GeometryBasedPoseRangeEvaluator::ratio(const graphics::const_Image& image, const float* pose, int32_t* count,
                                             int32_t minRequired) {
    setWorkingPose(pose);
    const int32_t v = sampleForEvaluation(float(image.getWidth()));
    *count = 0;
    // Also guards the division below. count is already 0 here, so a caller comparing counts sees
    // no support.
    if (v <= 0) return 0.f;
    if (!search) {
        logError("[GeometryBasedPoseRangeEvaluator] EdgeCorrespondenceSearch object is not set.");
        return 0.f;
    }
    *count = search->countEdgeSupport(image, sampler->getControlPoints(), gradientThreshold, angleThreshold, v,
                                      minRequired);
    return float(*count) / float(v);
}

float GeometryBasedPoseRangeEvaluator::scoreTimesRatio(const graphics::const_Image& image, const float* pose) {
    setWorkingPose(pose);
    int32_t n = 0;
    if (sampleForEvaluation(float(image.getWidth())) != 0) {
        if (!search) {
            logError("[GeometryBasedPoseRangeEvaluator] EdgeCorrespondenceSearch object is not set.");
        } else {
            n = search->searchEdges(image, sampler->getControlPoints(), gradientThreshold, angleThreshold, 1);
        }
    }
    // Only this method updates the number that getLastCorrespondenceCount returns.
    lastCorrespondences = n;
    const int32_t v = sampler ? sampler->getVisibleCount() : 0;
    // n stays 0 when the sampler or the search is missing, so both pointers can be used past this
    // line.
    if (n == 0 || v <= 0) return 0.f;
    const ControlPointSet& points = sampler->getControlPoints();
    const Point3DQuality* qualities = search->getPointQualities();
    const Point2DQuality* gradients = search->getCandidateGradients();
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // Entry i of both arrays describes the same match; controlPointIndex leads back to the
        // control point and its normal.
        const float* normal = &points.normals[2 * size_t(qualities[i].controlPointIndex)];
        sum += std::fabs(normal[0] * gradients[i].gx + normal[1] * gradients[i].gy);
    }
    // With 50 visible points, 40 matches and a mean alignment of 0.9 the result is 0.9 * 40 / 50 =
    // 0.72.
    return static_cast<float>(sum / n) * float(n) / float(v);
}

void GeometryBasedPoseRangeEvaluator::evaluate(const graphics::const_Image& image, const float* pose, float* out) {
    // out holds the input pose until a candidate beats a score of zero. It must not overlap pose,
    // which stays the base for every later variation.
    std::memcpy(out, pose, 16 * sizeof(float));
    if (!sampler) {
        logError("[GeometryBasedPoseRangeEvaluator] ControlPointSampler object is not set.");
        return;
    }
    variations.reset();
    float bestScore = 0.f;
    int32_t bestCount = 0;
    float candidate[16];
    while (variations.next()) {
        variations.applyVariation(pose, candidate);
        // Written as a negation so that a NaN length is dropped too.
        if (!(sampler->getLineModel().computeVisibleLength(candidate) > minVisibilityRatio)) continue;
        if (method == EVEM_SCORE_X_RATIO || method == EVEM_RATIO) {
            int32_t count = 0;
            const float s = method == EVEM_RATIO ? ratio(image, candidate, &count, 0) : scoreTimesRatio(image, candidate);
            // The strict comparison keeps the earlier candidate on a tie.
            if (s > bestScore) {
                bestScore = s;
                std::memcpy(out, candidate, sizeof(candidate));
            }
        } else {
            int32_t count = 0;
            const float s = ratio(image, candidate, &count, bestCount);
            // The number of matches decides first and the ratio breaks ties: 30 of 40 points beats
            // 30 of 60.
            if (count > bestCount || (count == bestCount && s > bestScore)) {
                bestCount = count;
                bestScore = s;
                std::memcpy(out, candidate, sizeof(candidate));
            }
        }
    }
}

}  // namespace tracking
}  // namespace trelvo
