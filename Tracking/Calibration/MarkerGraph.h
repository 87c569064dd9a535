#ifndef TRELVO_TRACKING_CALIBRATION_MARKERGRAPH_H
#define TRELVO_TRACKING_CALIBRATION_MARKERGRAPH_H

// The bundle-adjustment problem of the intermarker calibration: 3D corner
// points in the reference marker's frame and, per accepted frame, a camera
// pose (reference frame into camera) with the normalised image positions of
// the points it saw. Point 8k + c is corner c of marker k (0..3 outer, 4..7 inner).

#include "Common/Math/Matrix.h"

#include <Eigen/Core>

#include <map>
#include <vector>

namespace trelvo {
namespace tracking {

struct PointObservation {
    float u;
    float v;
    int pointID;
};

struct FrameTable {
    FrameTable() : pose(4, 4) { pose.setDiagonal(1.0f); }
    math::FMatrix pose;
    std::vector<PointObservation> observations;
};

struct MarkerGraph {
    std::map<int, Eigen::Vector3f> points;
    std::map<int, FrameTable> frames;

    // Missing entries are created: a point at the origin, a frame with the identity pose.
    Eigen::Vector3f& point(int id) { return points.emplace(id, Eigen::Vector3f::Zero()).first->second; }
    FrameTable& frame(int n) { return frames[n]; }
    void clear()
    {
        points.clear();
        frames.clear();
    }
};

}  // namespace tracking
}  // namespace trelvo

#endif
