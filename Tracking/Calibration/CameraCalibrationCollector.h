#ifndef TRELVO_TRACKING_CALIBRATION_CAMERACALIBRATIONCOLLECTOR_H
#define TRELVO_TRACKING_CALIBRATION_CAMERACALIBRATIONCOLLECTOR_H

// Chooses the views of a camera calibration: a view (one frame's target
// points with their pixels, listed in the same order every frame) is kept
// when the camera stood still for it and it differs clearly from every kept
// view. Kept views go to the solver; isReady solves over all of them.

#include "Tracking/Calibration/CameraCalibrationSolver.h"

#include <string>
#include <vector>

namespace trelvo {
namespace tracking {

class CameraCalibrationCollector {
public:
    CameraCalibrationCollector();

    void setMinSampleDifference(float pixels) { minSampleDifference = pixels; }
    void setMaxCornerMotion(float pixels) { maxCornerMotion = pixels; }
    float getMinSampleDifference() const { return minSampleDifference; }
    float getMaxCornerMotion() const { return maxCornerMotion; }

    // True when the view was kept. A view of 8 or more points becomes the
    // previous view whether kept or not.
    bool addSample(const CalibrationView& view);
    int getSampleCount() const { return static_cast<int>(samples.size()); }
    // Solves from scratch over all kept views (at least three).
    bool isReady();
    // Refined K of the last successful solve; 0 x 0 before one.
    math::FMatrix getCalibration() const { return solver.getIntrinsicMatrix(); }
    // RMS reprojection error in pixels of the last solve; 0 without points,
    // -1 while no solve has succeeded.
    float getResidual() const;
    // One line per kept point: view index, x, y, X, Y, Z (10 significant
    // digits). False when the file cannot be written.
    bool writeSamples(const std::string& fileName) const;

    bool isStable(const CalibrationView& view) const;
    // The largest distance a point moved since the previous view; 0 when
    // there is none or it has another number of points.
    float largestPointMotion(const CalibrationView& view) const;
    bool isDistinct(const CalibrationView& view) const;
    // Mean distance of the points at equal positions; the largest float for
    // views of different sizes.
    static float meanPointDistance(const CalibrationView& a, const CalibrationView& b);

private:
    float minSampleDifference;
    float maxResidual;
    float maxCornerMotion;
    bool hasPrevious;
    CalibrationView previous;
    std::vector<CalibrationView> samples;
    CameraCalibrationSolver solver;
};

}  // namespace tracking
}  // namespace trelvo

#endif
