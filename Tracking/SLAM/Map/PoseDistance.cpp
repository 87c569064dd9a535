/*
 * Ranks the keyframes of a shared observation graph by a distance that combines camera position
 * with viewing direction. The vector overload sizes a buffer and repeats the virtual overload
 * until the result fits. The derived class scores the frames under the graph's read lock, then
 * sorts its own copy of the scores and ids after releasing it.
 */
#include "Tracking/SLAM/Map/PoseDistance.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace trelvo {
namespace tracking {

namespace {

constexpr float kOutsideWeight = 1.1920929e-7f;

}  // namespace

std::vector<FrameID> PoseDistance::sortKeyframes(const float* pose, const SharedObservationGraph& graph) const
{
    int n = 0;
    {
        // This scope ends before the overload below takes its own read lock.
        auto lock = graph.lockForReading();
        n = lock->getNumberOfFrames();
    }
    // The map may gain keyframes between the two locks: ask until all fit.
    for (;;) {
        std::vector<FrameID> ids(static_cast<std::size_t>(n) + 8, FrameID::fromValue(0));
        const int written = sortKeyframes(pose, graph, ids.data(), static_cast<int>(ids.size()));
        // A completely full buffer may mean a cut-off result, so only a spare slot proves that all
        // ids fit. With n = 3 there are 11 slots; 11 written ids lead to n = 14 and 22 slots.
        if (written < static_cast<int>(ids.size())) {
            ids.resize(static_cast<std::size_t>(written));
            return ids;
        }
        n = 2 * n + 8;
    }
}

PoseDistanceEuclideanWeightedByProjectedCosine::PoseDistanceEuclideanWeightedByProjectedCosine(float angleRadians)
    : angle(angleRadians), minCosine(std::cos(angleRadians))
{
}

float PoseDistanceEuclideanWeightedByProjectedCosine::distance(const float* T, const float* P) const
{
    const float c = P[2] * T[2] + P[6] * T[6] + P[10] * T[10];
    // For centres 2 units apart, a cosine of 0.8 inside the angle gives 2.5, while a keyframe
    // outside it gets about 1.7e7.
    const float w = c < minCosine ? kOutsideWeight : c;
    // Camera centre of T: -R^T t.
    float centre[3];
    for (int i = 0; i < 3; ++i)
        centre[i] = -(T[4 * i] * T[12] + T[4 * i + 1] * T[13] + T[4 * i + 2] * T[14]);
    float d2 = 0.f;
    for (int i = 0; i < 3; ++i) {
        // Moves the centre of T into the camera space of P, whose own centre is the origin there,
        // so the length of e is the distance between both centres.
        const float e = P[i] * centre[0] + P[4 + i] * centre[1] + P[8 + i] * centre[2] + P[12 + i];
        d2 += e * e;
    }
    return std::sqrt(d2) / w;
}

int PoseDistanceEuclideanWeightedByProjectedCosine::sortKeyframes(const float* pose,
                                                                    const SharedObservationGraph& graph,
                                                                    FrameID* ids, int capacity) const
{
    std::vector<std::tuple<float, int, FrameID>> entries;
    {
        auto lock = graph.lockForReading();
        const ObservationGraph& g = lock.graph();
        entries.reserve(static_cast<std::size_t>(g.getNumberOfFrames()));
        int running = 0;
        for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f)) {
            float P[16];
            const double* d = g.getFramePose(f).data();
            for (int i = 0; i < 16; ++i)
                P[i] = static_cast<float>(d[i]);
            // The running number settles equal distances in graph order, because std::sort alone
            // is not stable.
            entries.emplace_back(distance(pose, P), running++, g.getFrameID(f));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const std::tuple<float, int, FrameID>& a, const std::tuple<float, int, FrameID>& b) {
                  return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b)
                                                          : std::get<1>(a) < std::get<1>(b);
              });
    const int n = std::min(capacity, static_cast<int>(entries.size()));
    for (int i = 0; i < n; ++i)
        ids[i] = std::get<2>(entries[static_cast<std::size_t>(i)]);
    return n < 0 ? 0 : n;
}

}  // namespace tracking
}  // namespace trelvo
