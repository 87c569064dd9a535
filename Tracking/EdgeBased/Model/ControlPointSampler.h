/*
 * Declares the sampler that owns the line model, the visibility tester and the resulting point
 * set. A caller loads the lines through getLineModel, sets the surface model and the camera, and
 * then asks for samples pose by pose. Each sampling call overwrites the previous points, so
 * references from getControlPoints show the latest run.
 */
#ifndef TRELVO_TRACKING_EDGEBASED_CONTROLPOINTSAMPLER_H
#define TRELVO_TRACKING_EDGEBASED_CONTROLPOINTSAMPLER_H

// Control points for a pose: spread over the visible projected model lines
// in proportion to their length, put back onto the 3D lines, tested for
// visibility against the surface and given a search range in pixels.

#include <cstdint>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Common/Math/ValueRange.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/EdgeBased/Model/ControlPointSet.h"
#include "Tracking/EdgeBased/Visibility/GeometryBasedVisibilityTester.h"
#include "Tracking/EdgeBased/Model/Line3dModel.h"

namespace trelvo {
namespace tracking {

using FloatRange = math::ValueRange<float>;
using FloatRangePtr = IntrusivePointer<FloatRange>;

class ControlPointSampler {
public:
    ControlPointSampler();
    virtual ~ControlPointSampler() = default;

    // Negative numbers are ignored and keep the old value. 0 is accepted and means that the
    // spacing alone decides how many points there are.
    void setNumDesiredControlPoints(int32_t n) {
        if (n >= 0) desired = n;
    }
    int32_t getNumDesiredControlPoints() const { return desired; }
    // Negative values become 0, which distributeControlPoints treats as one pixel.
    void setControlPointSpacing(float spacing) { this->spacing = spacing < 0.f ? 0.f : spacing; }
    float getControlPointSpacing() const { return spacing; }
    // Also passes the camera on to the line model, unless its focal length is 0.
    void setCamera(const MobileCamera& camera);
    bool setSurfaceModel(const IntrusivePointer<scene::IModel>& model) { return visibility.setSurfaceModel(model); }
    // The objects are held by pointer, and a null pointer switches off the limit in question.
    void setSearchRangeLimits(const FloatRangePtr& distance, const FloatRangePtr& relative,
                              const FloatRangePtr& absolute);

    // Poses are 16 floats row-major; cameraToModel is the pose's inverse.
    int32_t sampleControlPoints(const float* pose, const float* cameraToModel, int32_t desired);
    // Works on the points of the last sampleControlPoints call and expects the same pose. Returns
    // the sum of visible points and stores the number of tests done.
    int32_t testVisibility(const float* pose, const float* cameraToModel, int32_t debugFlags = 0,
                           VisualizationLines* lines = nullptr);
    int32_t sampleVisibleControlPoints(const float* pose, const float* cameraToModel, int32_t desired,
                                       float unused = 0.f, int32_t debugFlags = 0,
                                       VisualizationLines* lines = nullptr);
    // Needs the visibility flags, so it belongs after testVisibility.
    void computeSearchRanges(const float* pose, float distance, const FloatRange& range);
    int32_t sample(const float* pose, const float* cameraToModel, float imageExtent, float distance, int32_t desired,
                   float spacing, const FloatRange* distanceLimits, const FloatRange* relativeLimits,
                   const FloatRange* absoluteLimits, int32_t debugFlags = 0, VisualizationLines* lines = nullptr);
    // Runs sample with the number, spacing and limits held by this object.
    int32_t sampleWithStoredSettings(const float* pose, const float* cameraToModel, float imageExtent,
                                     float distance, int32_t debugFlags = 0, VisualizationLines* lines = nullptr);

    // Spreads the points over the projected segments; the total.
    int32_t distributeControlPoints(int32_t desired);

    Line3dModel& getLineModel() { return lineModel; }
    const Line3dModel& getLineModel() const { return lineModel; }
    GeometryBasedVisibilityTester& getVisibilityTester() { return visibility; }
    ControlPointSet& getControlPoints() { return points; }
    const ControlPointSet& getControlPoints() const { return points; }
    int32_t getSampledCount() const { return sampledCount; }
    int32_t getVisibleCount() const { return visibleCount; }
    int32_t getTestsDone() const { return testsDone; }
    // One entry per model segment, in segment order: the points kept for it, hidden ones included.
    // Their sum is the size of the point set after sampling.
    const std::vector<int32_t>& getPointCounts() const { return pointCounts; }

private:
    ControlPointSet points;
    Line3dModel lineModel;
    GeometryBasedVisibilityTester visibility;
    MobileCamera camera;
    math::FMatrix K;
    math::FMatrix Kinv;
    // Scratch memory for one segment at a time, kept as members so that repeated sampling can
    // reuse the allocation.
    std::vector<float> sampleBuffer;
    std::vector<float> backProjected2D;
    std::vector<float> backProjected3D;
    std::vector<int32_t> pointCounts;
    // Indices of the segments given at least one point by the spacing passes; the random
    // correction chooses among these.
    std::vector<int32_t> usedSegments;
    int32_t sampledCount = 0;
    int32_t visibleCount = 0;
    int32_t testsDone = 0;
    // Exact number to distribute; back-projection may still lower the number stored.
    int32_t desired = 80;
    // Pixels between points along a projected line. With a positive desired number it is just the
    // starting estimate.
    float spacing = 20.f;
    FloatRangePtr absoluteLimits;
    FloatRangePtr relativeLimits;
    FloatRangePtr distanceLimits;
};

}  // namespace tracking
}  // namespace trelvo

#endif
