#ifndef TRELVO_TRACKING_EDGEBASED_EDGECORRESPONDENCESEARCH_H
#define TRELVO_TRACKING_EDGEBASED_EDGECORRESPONDENCESEARCH_H

// Image-edge candidates for control points, searched along each point's 2D
// normal within its search range. Candidates leave in normalised camera
// coordinates with their unit gradient directions.

#include <cstdint>
#include <memory>
#include <vector>

#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Math/ValueRange.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/EdgeBased/Model/ControlPointSet.h"
#include "Tracking/EdgeBased/Snapping/CorrespondenceQualities.h"

namespace trelvo {
namespace tracking {

// The edge search clamps its gradient threshold into [0.1, FLT_MAX] and its
// angle (radians) into [0, FLT_MAX] before it searches.
extern const math::ValueRange<float> EDGE_SEARCH_THRESHOLD_RANGE;
extern const math::ValueRange<float> EDGE_SEARCH_ANGLE_RANGE;

enum EEdgeMatchingMethod : int32_t {
    ESM_POINT_MAGNITUDE_BASED = 0,
    ESM_POINT_ANGLE_BASED = 1,
    ESM_POINT_MAGNITUDE_ANGLE_BASED = 2,
};

// Per-sample work arrays of one search line.
struct EdgeSearchBuffers {
    EdgeSearchBuffers() { reserve(1200); }
    // Grows to trunc(1.25 x needed) when needed exceeds the capacity.
    void reserve(int32_t needed);

    int32_t capacity = 0;
    std::vector<float> positions;  // 2 per sample
    std::vector<float> first;      // intensity or squared cosine
    std::vector<float> second;     // squared gradient magnitude
    std::vector<int32_t> selected;
    std::vector<float> scores;
    std::vector<float> derivative;
};

class EdgeCorrespondenceSearch {
public:
    EdgeCorrespondenceSearch();
    EdgeCorrespondenceSearch(const EdgeCorrespondenceSearch&) = delete;
    EdgeCorrespondenceSearch& operator=(const EdgeCorrespondenceSearch&) = delete;
    virtual ~EdgeCorrespondenceSearch() = default;

    // Number of visible control points that received at least one candidate.
    int32_t searchEdges(const graphics::const_Image& image, const ControlPointSet& points, float gradientThreshold,
                        float angleThreshold, int32_t maxCandidates, const int32_t* debugFlags = nullptr,
                        VisualizationLines* debugLines = nullptr);

    // Visible points with an edge close to their line; 0 as soon as fewer
    // than minRequired can still be reached. maxPossible 0: the point count.
    int32_t countEdgeSupport(const graphics::const_Image& image, const ControlPointSet& points,
                             float gradientThreshold, float angleThreshold, int32_t maxPossible, int32_t minRequired,
                             graphics::Image* debugImage = nullptr, const Vector4d* debugColour = nullptr);

    void setCamera(const MobileCamera& camera);
    void setMinNormalVisibilityRatio(float ratio) {
        if (ratio > 0.f && ratio <= 1.f) minVisibleRatio = ratio;
    }
    float getMinNormalVisibilityRatio() const { return minVisibleRatio; }
    // Candidates at the sub-pixel peak of their edge instead of on a sample.
    void setSubpixelRefinement(bool on) { subpixel = on; }
    bool getSubpixelRefinement() const { return subpixel; }
    void setMatchingMethod(int32_t method) { matchingMethod = method; }
    int32_t getMatchingMethod() const { return matchingMethod; }

    // Outputs of the last search, one entry per point found (candidates
    // consecutive, point after point).
    int32_t getFoundCount() const { return found; }
    const float* getModelPoints() const { return modelPoints.data(); }
    const Point3DQuality* getPointQualities() const { return pointQualities.data(); }
    const int32_t* getCandidateCounts() const { return candidateCounts.data(); }
    const float* getCandidates() const { return candidates.data(); }
    const Point2DQuality* getCandidateGradients() const { return candidateGradients.data(); }

    // Candidates of one control point in pixels (positions and unit
    // gradients, maxCandidates entries of scratch each); the count found.
    int32_t searchPoint(const graphics::const_Image& image, const float* position, const float* normal, float range,
                        float gradientThreshold, float angleThreshold, int32_t maxCandidates, float* outPositions,
                        float* outGradients, int32_t debugFlags, VisualizationLines* debugLines);

    bool hasEdgeSupport(const graphics::const_Image& image, const float* position, const float* normal, float range,
                        float gradientThreshold, float angleThreshold) const;

private:
    void reservePoints(int32_t count);
    void reserveCandidates(int32_t perPoint);
    // Sample positions of the clipped search line; the count, 0 for none.
    int32_t searchLine(const float* position, const float* normal, float range, int32_t width, int32_t height);

    EdgeSearchBuffers buffers;
    std::unique_ptr<MobileCamera> camera;
    float minVisibleRatio = 0.5f;
    int32_t matchingMethod = ESM_POINT_MAGNITUDE_ANGLE_BASED;
    bool subpixel = true;
    int32_t pointCapacity = 0;
    std::vector<float> modelPoints;
    std::vector<Point3DQuality> pointQualities;
    std::vector<int32_t> candidateCounts;
    std::vector<float> candidates;
    std::vector<Point2DQuality> candidateGradients;
    int32_t found = 0;
    int32_t candidateCapacity = 0;
    std::vector<float> scratchPositions;
    std::vector<float> scratchGradients;
};

}  // namespace tracking
}  // namespace trelvo

#endif
