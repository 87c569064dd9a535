#ifndef TRELVO_TRACKING_SLAM_BUNDLEADJUSTER_H
#define TRELVO_TRACKING_SLAM_BUNDLEADJUSTER_H

namespace trelvo {
namespace tracking {

// Bundle adjustment of an observation graph's frame poses and reference
// positions. Its working graph, the per-node fixed flags and the solver's
// work maps, is BundleAdjuster::Graph (BundleAdjusterGraph.h).
class BundleAdjuster
{
public:
    class Graph;
};

}  // namespace tracking
}  // namespace trelvo

#endif
