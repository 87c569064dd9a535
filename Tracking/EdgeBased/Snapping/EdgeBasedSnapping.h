#ifndef TRELVO_TRACKING_EDGEBASED_EDGEBASEDSNAPPING_H
#define TRELVO_TRACKING_EDGEBASED_EDGEBASEDSNAPPING_H

// Aligns the 3D line model with the edges of a camera image: control points
// are sampled on the visible model lines, edges searched along their normals
// and the pose moved by a robust cost function, pass after pass, until the
// model stops moving, the pose turns too far or the pass limit is reached.

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/EdgeBased/Model/ControlPointSampler.h"
#include "Tracking/EdgeBased/Snapping/AmbiguousControlPoints.h"
#include "Tracking/EdgeBased/Snapping/CorrespondenceCostEstimators.h"
#include "Tracking/EdgeBased/Snapping/EdgeCorrespondenceSearch.h"
#include "Tracking/EdgeBased/Snapping/EdgeCostFunctions.h"

namespace trelvo {
namespace tracking {

class EdgeBasedSnapping {
public:
    // The least edge correspondences a pass needs to move the pose.
    static constexpr int32_t MIN_CORRESPONDENCES = 7;

    EdgeBasedSnapping();
    EdgeBasedSnapping(const EdgeBasedSnapping&) = delete;
    EdgeBasedSnapping& operator=(const EdgeBasedSnapping&) = delete;
    virtual ~EdgeBasedSnapping();

    // Refines pose (4x4 model to camera) in place.
    void snap(const graphics::const_Image& image, math::FMatrix& pose, bool fourDoF,
              const int32_t* debugFlags = nullptr, VisualizationLines* debugLines = nullptr);

    void setCamera(const MobileCamera& camera);
    void setSearchRangeLimits(const FloatRangePtr& pixel, const FloatRangePtr& imageSize,
                              const FloatRangePtr& absolute);
    void setOptimizationMethod(int32_t method);
    void setWeightingFunction(int32_t kind);
    void setNormalLength(float length);
    void setMaxIterations(int32_t n) {
        if (n > 0) maxIterations = n;
    }
    void setGradientThreshold(float t) {
        if (t >= 1.f && t <= 254.f) gradientThreshold = t;
    }
    void setGradientThresholdRefinement(float t) {
        if (t >= 1.f && t <= 254.f) gradientThresholdRefinement = t;
    }
    void setAngleThreshold(float a) {
        if (a > 0.f) angleThreshold = a;
    }
    void setMedianCutOffInitial(float x);
    void setMedianCutOffRefinement(float x);
    void setMaxCutOffInitial(float x);
    void setMaxCutOffRefinement(float x);
    void setMaxCandidatesPerModelPoint(int32_t n) {
        if (n > 0) candidatesPerPoint = n;
    }
    void setConvergenceThreshold(float t) {
        if (t > 0.f) convergenceThreshold = t;
    }
    void setRefinementConvergenceThreshold(float t) {
        if (t > 0.f) refinementConvergenceThreshold = t;
    }
    void setMinUpdateNorm(float n) {
        if (n > 0.f) minUpdateNorm = n;
    }
    void setDegeneratePoseAngle(float a) {
        if (a > 0.f) degeneratePoseAngle = a;
    }
    // Whether control points whose search line also crosses another visible
    // model line of nearly the same direction search only up to halfway to
    // it (and not at all when it is within 3 pixels). Off by default; the
    // edge sensor uses it in tracking, where the search is short and the
    // pose already close, not for the wide search of an initialisation.
    void setAmbiguityTest(bool on) { ambiguityTest = on; }
    bool getAmbiguityTest() const { return ambiguityTest; }
    // Points of the last pass whose search the test shortened or dropped.
    int32_t getAmbiguousCount() const { return ambiguousCount; }

    float getAngleThreshold() const { return angleThreshold; }
    float getGradientThreshold() const { return gradientThreshold; }
    float getGradientThresholdRefinement() const { return gradientThresholdRefinement; }
    float getNormalLength() const { return normalLength; }
    int32_t getIterationCount() const { return passes; }
    int32_t getOptimizationMethod() const { return optimizationMethod; }
    int32_t getWeightingMethod() const { return weightingMethod; }
    int32_t getCorrespondenceCount() const { return correspondences; }
    // Whether the last pass of the last snap found enough correspondences:
    // otherwise the passes stopped where too few edges were left, and the
    // pose says nothing about the image.
    bool foundEnoughEdges() const { return correspondences >= MIN_CORRESPONDENCES; }
    // Whether the last snap stopped because the pose had turned further
    // than the degenerate pose angle from its start (the pose is kept).
    bool turnedTooFar() const { return degenerate; }
    // The median distance (pixels) of the last search's correspondences
    // from the snapped model; 0 when the snap found too few.
    float getResidualMedian() const { return residualMedian; }
    int32_t getMaxIterations() const { return maxIterations; }
    int32_t getMaxCandidatesPerModelPoint() const { return candidatesPerPoint; }
    float getMedianCutOffInitial() const { return medianCutOffInitial; }
    float getMedianCutOffRefinement() const { return medianCutOffRefinement; }
    float getConvergenceThreshold() const { return convergenceThreshold; }
    ControlPointSampler& getControlPointSampler() { return sampler; }
    EdgeCorrespondenceSearch& getEdgeSearch() { return search; }
    CorrespondenceCostEstimator* getCostEstimator() const { return estimator.get(); }

private:
    void applyCutOffs(float medianCutOff, float maxCutOff);
    void updateResidualMedian();

    ControlPointSampler sampler;
    EdgeCorrespondenceSearch search;
    AmbiguousControlPoints ambiguous;
    bool ambiguityTest = false;
    int32_t ambiguousCount = 0;
    float current[16];
    float currentInverse[16];
    float normalLength = 0.f;
    int32_t maxIterations = 30;
    float gradientThreshold = 10.f;
    float gradientThresholdRefinement = 20.f;
    float angleThreshold = 0.26f;
    int32_t optimizationMethod = 0;
    int32_t weightingMethod = 0;
    float medianCutOffRefinement = 0.75f;
    float maxCutOffInitial = 0.f;
    float maxCutOffRefinement = 0.f;
    float medianCutOffInitial = 1.f;
    int32_t candidatesPerPoint = 1;
    int32_t correspondences = 0;
    float residualMedian = 0.f;
    float focalLength = 0.f;
    std::vector<float> residualLengths;
    std::unique_ptr<CorrespondenceCostEstimator> estimator;
    CostFunctionOptimizer<PoseEstimation2d3dCompositionalCostFunction> optimizer6;
    CostFunctionOptimizer<PoseEstimation2d3dCompositionalCostFunction4DoF> optimizer4;
    CostFunctionOptimizer<PoseEstimation2dPointTo3dLineCostFunction> optimizerLine;
    float convergenceThreshold = 1.5f;
    float refinementConvergenceThreshold = 1.5f;
    float minUpdateNorm = 1e-6f;
    float previous[16];
    int32_t passes = 0;
    bool degenerate = false;
    float degeneratePoseAngle = 0.6108652f;
    float axis[3] = {0.f, 0.f, 1.f};
};

}  // namespace tracking
}  // namespace trelvo

#endif
