#ifndef TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATOR_H
#define TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATOR_H

// A small sparse Levenberg-Marquardt bundle adjuster in single precision for
// a MarkerGraph: camera poses and free points are refined so that the points
// project (unit focal length, x / z, y / z) onto their measurements. The
// damped normal equations are reduced by a Schur complement to the smaller
// side: the points are eliminated when the camera system is the smaller one,
// otherwise the cameras; the reduced system is solved densely. Every run
// makes maxIterations damped steps; a rejected step reuses the
// linearisation of the unchanged state.

#include "Tracking/Calibration/MarkerGraph.h"

#include <vector>

namespace trelvo {
namespace tracking {

class IntermarkerCalibrator {
public:
    void setMaxIterations(int n) { maxIterations = n; }
    int getMaxIterations() const { return maxIterations; }
    void setInitialDamping(float value) { initialDamping = value; }
    std::vector<int>& fixedPoints() { return fixed; }
    const std::vector<int>& fixedPoints() const { return fixed; }

    // Refines graph.frames[].pose and graph.points in place.
    void solve(MarkerGraph& graph);

    // Cost at the start and the end of the last run, and its final damping.
    float getInitialCost() const { return initialCost; }
    float getFinalCost() const { return finalCost; }
    float getFinalDamping() const { return finalDamping; }
    int getAcceptedSteps() const { return acceptedSteps; }

    // 4x4 update of a camera increment (translation first, rotation second).
    static math::FMatrix exponential(const float* delta);

    static const float kMaxDamping;

private:
    int maxIterations = 100;
    float initialDamping = 1e-4f;
    std::vector<int> fixed;
    float initialCost = 0.f, finalCost = 0.f, finalDamping = 0.f;
    int acceptedSteps = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
