#ifndef TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATIONSOLVER_H
#define TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATIONSOLVER_H

// Turns the accepted frames of the intermarker calibration into marker
// offsets relative to the reference marker: camera poses and corner points
// are initialised from the marker pose graph, refined together by the
// marker-corner bundle adjuster, and every marker's pose is fitted to its
// refined corners. Before that, offsets come from the pose graph.

#include "Tracking/Calibration/IntermarkerCalibrator.h"
#include "Tracking/Calibration/MarkerGraph.h"
#include "Tracking/Calibration/MarkerPoseGraph.h"
#include "Tracking/Markers/MarkerSensor.h"

#include <map>
#include <set>
#include <vector>

namespace trelvo {
namespace tracking {

class IntermarkerCalibrationSolver {
public:
    IntermarkerCalibrationSolver();

    void setReferenceMarker(int key);
    int getReferenceMarker() const { return referenceMarker; }
    // Clears the problem tables and the frame count; the graph keeps its edges.
    void reset();
    // Observations of one accepted frame, ascending key, image points normalised.
    void addFrame(const std::vector<MarkerObservation>& observations);
    std::vector<int> pathToReference(int key) const { return poseGraph.path(key, referenceMarker); }
    // Maps reference-frame coordinates into the marker's frame.
    bool getMarkerPose(int key, math::FMatrix& out) const;
    void optimise();
    void setNumOptimizationIterations(int n) { adjuster.setMaxIterations(n); }

    bool isDone() const { return done; }
    int getFrameCount() const { return frameCount; }
    const MarkerPoseGraph& getPoseGraph() const { return poseGraph; }
    const MarkerGraph& getTables() const { return tables; }
    const IntermarkerCalibrator& getAdjuster() const { return adjuster; }
    const std::set<int>& getCompleteMarkers() const { return completeMarkers; }
    const std::set<int>& getOuterMarkers() const { return outerMarkers; }
    const std::set<int>& getInnerMarkers() const { return innerMarkers; }

private:
    bool cameraPose(int n, math::FMatrix& out) const;
    math::FMatrix fitMarker(int key, int firstCorner, int lastCorner) const;

    bool done = false;
    int frameCount = 0;
    int referenceMarker = 1;
    std::vector<std::vector<MarkerObservation>> acceptedFrames;
    MarkerGraph tables;
    std::map<int, math::FMatrix> markerPoses;
    // Model point (millimetres, marker frame) of every corner point ID.
    std::map<int, Eigen::Vector3f> modelPoints;
    std::set<int> completeMarkers, outerMarkers, innerMarkers;
    MarkerPoseGraph poseGraph;
    IntermarkerCalibrator adjuster;
};

}  // namespace tracking
}  // namespace trelvo

#endif
