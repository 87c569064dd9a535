#ifndef TRELVO_TRACKING_SLAM_LOCATORPOSEOPTIMIZER_H
#define TRELVO_TRACKING_SLAM_LOCATORPOSEOPTIMIZER_H

// The pose refinement of one locating pass: gathers the map points located so
// far (each reference once) as normalised image points with their 3D
// positions and levels, and refines a column-major world-to-camera pose with
// the robust pose optimiser. The gathered points stay until reset(), so each
// refinement of a pass uses every point found so far.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

class LocatorPoseOptimizer : public optimization::PoseOptimizer
{
public:
    struct Point {
        int32_t x;
        int32_t y;
        int32_t level;
        ObservationGraph::Reference reference;
    };

    LocatorPoseOptimizer() = default;

    void setGraph(const SharedObservationGraph* graph) { m_graph = graph; }
    void setCamera(const ICameraModel* model) { cameraModel.reset(model ? model->clone() : nullptr); }

    // Adds the points whose reference is valid and not gathered yet (under the
    // graph's read lock). True when more than 3 points are gathered and this
    // call added at least one.
    bool gather(const std::vector<Point>& located);
    // Refines the pose (column-major) from the gathered points; the pose is
    // left as it was when the optimisation fails.
    void refine(float* pose, int iterations);
    void reset();

    std::set<ObservationGraph::Reference> addedKeys;
    std::vector<float> points2D;
    std::vector<float> points3D;
    std::vector<int32_t> levels;
    int32_t count = 0;
    std::unique_ptr<ICameraModel> cameraModel;

private:
    const SharedObservationGraph* m_graph = nullptr;
};

}  // namespace tracking
}  // namespace trelvo

#endif
