/*
 * Gathers accepted frames in a pose graph and refines them together into one offset per marker
 * relative to the reference marker. addFrame stores the observations and feeds the graph, which
 * answers getMarkerPose until optimise has filled markerPoses. optimise takes starting camera
 * poses and corner positions from the graph, runs the adjuster and fits each marker to its refined
 * corners. Points are numbered 8 * key + corner throughout, and acceptedFrames and frameCount must
 * stay in step.
 */
#include "Tracking/Calibration/IntermarkerCalibrationSolver.h"

#include "Common/Camera/PoseHelpers.h"
#include "Tracking/Calibration/SimilarityTransform.h"


namespace trelvo {
namespace tracking {

namespace {

// Rotates by the upper 3x3 part and adds column 3 as the translation.
Eigen::Vector3f transformPoint(const math::FMatrix& T, const Eigen::Vector3f& p)
{
    Eigen::Vector3f out;
    for (int r = 0; r < 3; ++r)
        out(r) = T(r, 0) * p.x() + T(r, 1) * p.y() + T(r, 2) * p.z() + T(r, 3);
    return out;
}

}  // namespace

IntermarkerCalibrationSolver::IntermarkerCalibrationSolver()
{
    poseGraph.setMaxSamplesPerEdge(5);
    setReferenceMarker(1);
}

// Holds the reference marker's eight corners fixed, for key 3 the points 24 to 31. Without fixed
// points the whole arrangement could drift as one during the adjustment. The list is cleared so
// that corners of an earlier reference do not stay fixed.
void IntermarkerCalibrationSolver::setReferenceMarker(int key)
{
    referenceMarker = key;
    adjuster.fixedPoints().clear();
    for (int c = 0; c < 8; ++c)
        adjuster.fixedPoints().push_back(8 * key + c);
}

void IntermarkerCalibrationSolver::reset()
{
    tables.clear();
    frameCount = 0;
    done = false;
}

void IntermarkerCalibrationSolver::addFrame(const std::vector<MarkerObservation>& observations)
{
    acceptedFrames.push_back(observations);
    std::map<int, math::FMatrix> poses;
    // emplace keeps the first pose if a key occurs twice in a frame.
    for (const MarkerObservation& o : observations)
        poses.emplace(o.key, o.pose);
    poseGraph.addFrame(poses);
    ++frameCount;
}

// The result maps reference coordinates to marker coordinates. Once refined poses exist the graph
// is no longer asked, so a marker that was not refined yields false.
bool IntermarkerCalibrationSolver::getMarkerPose(int key, math::FMatrix& out) const
{
    if (key == referenceMarker) {
        out = math::identityPose();
        return true;
    }
    if (markerPoses.empty())
        return poseGraph.transform(referenceMarker, key, out);
    auto it = markerPoses.find(key);
    if (it == markerPoses.end())
        return false;
    out = it->second;
    return true;
}

// Finds the reference marker's pose in the camera for frame n. If that marker is not in view, the
// first one linked to it serves: T takes reference coordinates to that marker, and its observed
// pose takes them on to the camera.
bool IntermarkerCalibrationSolver::cameraPose(int n, math::FMatrix& out) const
{
    const std::vector<MarkerObservation>& frame = acceptedFrames[static_cast<size_t>(n)];
    for (const MarkerObservation& o : frame)
        if (o.key == referenceMarker) {
            out = o.pose;
            return true;
        }
    for (const MarkerObservation& o : frame) {
        math::FMatrix T;
        if (poseGraph.transform(referenceMarker, o.key, T)) {
            out = o.pose * T;
            return true;
        }
    }
    return false;
}

void IntermarkerCalibrationSolver::optimise()
{
    completeMarkers.clear();
    outerMarkers.clear();
    innerMarkers.clear();

    std::vector<math::FMatrix> cameraPoses(static_cast<size_t>(frameCount));
    // Frames without a link to the reference are dropped. Going backwards keeps pending indices
    // valid: erasing frame 2 of 4 moves only frame 3, which is already handled.
    for (int n = frameCount - 1; n >= 0; --n) {
        if (!cameraPose(n, cameraPoses[static_cast<size_t>(n)])) {
            acceptedFrames.erase(acceptedFrames.begin() + n);
            cameraPoses.erase(cameraPoses.begin() + n);
            --frameCount;
        }
    }
    for (int n = frameCount - 1; n >= 0; --n)
        tables.frame(n).pose = cameraPoses[static_cast<size_t>(n)];

    for (int c = 0; c < frameCount; ++c) {
        for (const MarkerObservation& o : acceptedFrames[static_cast<size_t>(c)]) {
            const bool present[2] = {!o.outerMissing, !o.innerMissing};
            for (int set = 0; set < 2; ++set) {
                if (!present[set])
                    continue;
                for (int k = 0; k < 4; ++k) {
                    const MarkerCorrespondence& m = o.corners[4 * set + k];
                    // For key 3, inner set and k 2 the point number is 24 + 4 + 2 = 30.
                    tables.frame(c).observations.push_back({m.imageX, m.imageY, 8 * o.key + 4 * set + k});
                }
            }
            // Both corner sets already have starting positions, so further views add only
            // observations.
            if (completeMarkers.count(o.key))
                continue;
            math::FMatrix T;
            if (!poseGraph.transform(o.key, referenceMarker, T))
                continue;
            std::set<int>* seen[2] = {&outerMarkers, &innerMarkers};
            for (int set = 0; set < 2; ++set) {
                // The first view showing a set provides its start; outer and inner may come from
                // different frames.
                if (!present[set] || seen[set]->count(o.key))
                    continue;
                for (int k = 0; k < 4; ++k) {
                    const MarkerCorrespondence& m = o.corners[4 * set + k];
                    const Eigen::Vector3f model(m.modelX, m.modelY, m.modelZ);
                    const int id = 8 * o.key + 4 * set + k;
                    tables.point(id) = transformPoint(T, model);
                    modelPoints[id] = model;
                }
                seen[set]->insert(o.key);
            }
            // Moving the key keeps the three sets disjoint, so each marker is fitted once below
            // and a four-corner fit cannot overwrite the eight-corner one.
            if (outerMarkers.count(o.key) && innerMarkers.count(o.key)) {
                outerMarkers.erase(o.key);
                innerMarkers.erase(o.key);
                completeMarkers.insert(o.key);
            }
        }
    }

    adjuster.solve(tables);

    for (int key : completeMarkers)
        markerPoses[key] = fitMarker(key, 0, 7);
    for (int key : outerMarkers)
        markerPoses[key] = fitMarker(key, 0, 3);
    for (int key : innerMarkers)
        markerPoses[key] = fitMarker(key, 4, 7);
    done = true;
}

// The corner range must match the sets the marker was seen with, as at() throws for a corner that
// has no entry.
math::FMatrix IntermarkerCalibrationSolver::fitMarker(int key, int firstCorner, int lastCorner) const
{
    // Refined corners (reference frame) onto the marker's model corners: a
    // rigid fit without scale, which is the marker's offset.
    std::vector<float> positions, models;
    for (int c = firstCorner; c <= lastCorner; ++c) {
        const int id = 8 * key + c;
        const Eigen::Vector3f& p = tables.points.at(id);
        const Eigen::Vector3f& m = modelPoints.at(id);
        positions.insert(positions.end(), {p.x(), p.y(), p.z()});
        models.insert(models.end(), {m.x(), m.y(), m.z()});
    }
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t[3] = {0, 0, 0}, scale = 1.f;
    estimateSimilarityTransform(lastCorner - firstCorner + 1, positions.data(), models.data(), R, t, &scale, false);
    math::FMatrix out = math::identityPose();
    for (int r = 0; r < 3; ++r) {
        // R is stored row by row, so R[5] goes to row 1, column 2.
        for (int c = 0; c < 3; ++c)
            out(r, c) = R[3 * r + c];
        out(r, 3) = t[r];
    }
    return out;
}

}  // namespace tracking
}  // namespace trelvo
