#ifndef TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATIONPARAMETERS_H
#define TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATIONPARAMETERS_H

// Sample selection of the intermarker calibration: per frame, which pairs of
// configured markers seen together add a new view (direction or distance),
// how often each pair was accepted, which markers are linked well enough to
// the reference marker, and the final optimisation once all of them are.

#include "Tracking/Calibration/IntermarkerCalibrationSolver.h"
#include "Tracking/Markers/MarkerSensor.h"

#include <map>
#include <utility>
#include <vector>

namespace trelvo {
namespace tracking {

struct MarkerPairSample {
    int markerA;          // lower key
    int markerB;          // higher key
    float direction[3];   // unit vector camera -> origin of A, camera coordinates
    float distance;       // camera -> origin of A, millimetres
};

class IntermarkerCalibrationParameters {
public:
    IntermarkerCalibrationParameters();

    void setNumOptimizationIterations(int n) { solver.setNumOptimizationIterations(n); }
    void setMinNumSamplesPerMarker(int n) { minNumSamplesPerMarker = n; }
    void setMinViewAngleDifferenceInDegree(float degrees);
    void setMinViewAngleDifferenceInRadian(float radians);
    void setMinViewDistanceDifferenceInMM(float mm) { minViewDistanceDifferenceMM = mm; }
    void setUseAutomaticTrigger(bool on) { automaticTrigger = on; }

    int getMinNumSamplesPerMarker() const { return minNumSamplesPerMarker; }
    float getCosMinViewAngle() const { return cosMinViewAngle; }
    float getMinViewDistanceDifferenceInMM() const { return minViewDistanceDifferenceMM; }
    bool getUseAutomaticTrigger() const { return automaticTrigger; }
    int getNumOptimizationIterations() const { return solver.getAdjuster().getMaxIterations(); }

    void reset();
    void addConfiguredMarker(int key);
    void setReferenceMarker(int key);
    // One frame's observations, image points normalised.
    void addFrame(const std::vector<MarkerObservation>& observations);

    bool isMarkerGood(int key);
    bool isCalibrationReady();
    bool isDone() const { return done; }
    void finishCalibration();
    bool getMarkerPose(int key, math::FMatrix& out) const { return solver.getMarkerPose(key, out); }

    int pairCount(int a, int b) const;
    int pairSupport(int a, int b) const;
    const std::vector<std::vector<MarkerPairSample>>& getGroups() const { return groups; }
    const IntermarkerCalibrationSolver& getSolver() const { return solver; }

private:
    bool isNewView(const MarkerObservation& a, const MarkerObservation& b) const;
    bool isPairOnPath(int a, int b) const;
    void recordGroup(const std::vector<std::pair<const MarkerObservation*, const MarkerObservation*>>& pairs);
    bool isConfigured(int key) const;

    bool done = false;
    bool automaticTrigger = true;
    int minNumSamplesPerMarker = 0;
    float cosMinViewAngle = 0.f;
    float minViewDistanceDifferenceMM = 0.f;
    int referenceMarker = 1;
    std::map<int, bool> goodCache;
    std::map<std::pair<int, int>, int> pairCounts;
    std::vector<int> configuredMarkers;
    std::vector<std::vector<MarkerPairSample>> groups;
    IntermarkerCalibrationSolver solver;
};

}  // namespace tracking
}  // namespace trelvo

#endif
