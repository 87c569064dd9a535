#ifndef TRELVO_TRACKING_SLAM_SLAMMAPBUILDER_H
#define TRELVO_TRACKING_SLAM_SLAMMAPBUILDER_H

// Refines a freshly triangulated two-view map: both views and every point go
// through one bundle adjustment with the first view held fixed, run until it
// converges.

#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Mapping/BundleAdjuster.h"
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"
#include "Tracking/SLAM/Initialization/TwoViewInitializer.h"

namespace trelvo {
namespace tracking {

class SLAMMapBuilder
{
public:
    explicit SLAMMapBuilder(const MobileCamera& camera);
    ~SLAMMapBuilder();

    SLAMMapBuilder(const SLAMMapBuilder&) = delete;
    SLAMMapBuilder& operator=(const SLAMMapBuilder&) = delete;

    // The map holds exactly the features triangulated from the used
    // correspondences (weight above 0), in their order. Refines the map's positions and the
    // first and last of the row-major 4 x 4 world-to-camera poses in place;
    // the first pose is held fixed. The builder's graph is empty afterwards.
    void buildMapFromFeatures(const FeatureMatcher& matches, UniqueFeatureContainer<Feature3D>& map,
                              std::vector<math::FMatrix>& poses);

    // Outer iterations of the refinement: enough for a sideways start to
    // settle (a few dozen), and a bound on the cost of a start.
    static constexpr int kMaxIterations = 100;

    BundleAdjuster& adjuster() { return m_adjuster; }
    const ObservationGraph& graph() const { return m_graph; }

private:
    void refine(const FeatureMatcher& matches, UniqueFeatureContainer<Feature3D>& map,
                std::vector<math::FMatrix>& poses);

    ObservationGraph m_graph;
    BundleAdjuster m_adjuster;
    BundleAdjuster::Graph m_working;
    MobileCamera m_camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif
