#ifndef TRELVO_TRACKING_CALIBRATION_MARKERPOSEGRAPH_H
#define TRELVO_TRACKING_CALIBRATION_MARKERPOSEGRAPH_H

// Markers linked by their measured relative poses. An edge (low, high) holds
// the average of the first views of that pair, x_high = E * x_low; chains to
// another marker are found breadth-first and their transforms multiplied up.

#include "Common/Math/Matrix.h"

#include <map>
#include <utility>
#include <vector>

namespace trelvo {
namespace tracking {

class MarkerPoseGraph {
public:
    struct PoseAccumulator {
        int count = 0;
        float translationSum[3] = {0, 0, 0};
        float axisSum[3] = {0, 0, 0};
        float cosSum = 0.f;
        float sinSum = 0.f;
    };

    void setMaxSamplesPerEdge(int n) { maxSamplesPerEdge = n; }
    int getMaxSamplesPerEdge() const { return maxSamplesPerEdge; }

    // poses: marker key -> pose (marker into camera) of one frame; every pair is added.
    void addFrame(const std::map<int, math::FMatrix>& poses);
    void addPair(int low, const math::FMatrix& lowPose, int high, const math::FMatrix& highPose);

    bool hasEdge(int a, int b) const;
    // Maps from-frame coordinates into to-frame coordinates; the edge must exist.
    math::FMatrix edgeTransform(int from, int to) const;
    // Fewest edges from `from` to `to`, both included; empty when unreachable.
    std::vector<int> path(int from, int to) const;
    // False (out untouched) when no chain exists; a direct edge is always preferred.
    bool transform(int from, int to, math::FMatrix& out) const;

    const std::map<std::pair<int, int>, math::FMatrix>& getEdges() const { return edges; }

    static void accumulate(const math::FMatrix& T, PoseAccumulator& acc);
    static math::FMatrix average(const PoseAccumulator& acc);

private:
    int maxSamplesPerEdge = 5;
    std::map<std::pair<int, int>, math::FMatrix> edges;
    std::map<std::pair<int, int>, PoseAccumulator> accumulators;
};

}  // namespace tracking
}  // namespace trelvo

#endif
