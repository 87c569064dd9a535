/*
 * Turns the marker poses of single frames into averaged relative transforms and combines these
 * into the transform between two markers. addFrame hands each pair of one frame to addPair, which
 * adds the relative pose to the pair's running sums and stores their average as the edge. Edges
 * are stored under (lower key, higher key) only, so the reverse direction is obtained by
 * inversion. transform uses a direct edge if there is one and otherwise multiplies the edges along
 * the chain that path finds.
 */
#include "Tracking/Calibration/MarkerPoseGraph.h"

#include "Common/Camera/PoseHelpers.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

namespace trelvo {
namespace tracking {

namespace {

math::FMatrix rigidInverse(const math::FMatrix& m)
{
    math::FMatrix out(4, 4);
    math::invertRigidTransform(out, m);
    return out;
}

}  // namespace

void MarkerPoseGraph::addFrame(const std::map<int, math::FMatrix>& poses)
{
    // The map iterates in ascending key order, so a's key is below b's, as the (low, high) edge
    // keys require.
    for (auto a = poses.begin(); a != poses.end(); ++a) {
        auto b = a;
        for (++b; b != poses.end(); ++b)
            addPair(a->first, a->second, b->first, b->second);
    }
}

void MarkerPoseGraph::addPair(int low, const math::FMatrix& lowPose, int high, const math::FMatrix& highPose)
{
    const std::pair<int, int> key(low, high);
    PoseAccumulator& acc = accumulators[key];
    // Once the limit is reached the edge stays fixed: with the default of 5, a sixth view of the
    // pair changes nothing.
    if (acc.count >= maxSamplesPerEdge)
        return;
    // Read from right to left: low marker into camera, then camera into high marker.
    math::FMatrix T = rigidInverse(highPose) * lowPose;
    accumulate(T, acc);
    if (acc.count > 1)
        T = average(acc);
    edges[key] = T;
}

void MarkerPoseGraph::accumulate(const math::FMatrix& T, PoseAccumulator& acc)
{
    // Rounding can push the trace of a near-identity rotation past 3; clamp
    // before the arc cosine so aligned markers give angle 0, not NaN.
    const float c = std::max(-1.0f, std::min(1.0f, (T(0, 0) + T(1, 1) + T(2, 2)) * 0.5f - 0.5f));
    float theta = std::acos(c);
    float axis[3] = {0, 0, 0};
    if (std::fabs(theta) < 1e-8f) {
        theta = 0.f;
    } else {
        // For a rotation by theta about the unit axis k, the off-diagonal differences equal 2
        // sin(theta) k. A quarter turn about z has T(1, 0) = 1 and T(0, 1) = -1, so s = 2 and
        // axis[2] = 1.
        const float s = 2.0f * std::sin(theta);
        axis[0] = (T(2, 1) - T(1, 2)) / s;
        axis[1] = (T(0, 2) - T(2, 0)) / s;
        axis[2] = (T(1, 0) - T(0, 1)) / s;
    }
    if (acc.count > 0) {
        const float dot = axis[0] * acc.axisSum[0] + axis[1] * acc.axisSum[1] + axis[2] * acc.axisSum[2];
        // (axis, theta) and (-axis, -theta) are the same rotation. Samples are brought to the side
        // of the mean axis first, or turns of +10 and -10 degrees about z would give opposite axes
        // that cancel in the sum.
        if (dot / acc.count < 0.f) {
            for (float& a : axis)
                a = -a;
            theta = -theta;
        }
    }
    acc.count += 1;
    for (int i = 0; i < 3; ++i) {
        acc.axisSum[i] += axis[i];
        acc.translationSum[i] += T(i, 3);
    }
    acc.cosSum += std::cos(theta);
    acc.sinSum += std::sin(theta);
}

math::FMatrix MarkerPoseGraph::average(const PoseAccumulator& acc)
{
    const float x = 1.0f / acc.count;
    float axis[3], t[3];
    for (int i = 0; i < 3; ++i) {
        axis[i] = acc.axisSum[i] * x;
        t[i] = acc.translationSum[i] * x;
    }
    // Averaging sine and cosine instead of the angle avoids trouble at the wrap-around. Samples of
    // +10 and -10 degrees have sines that cancel, which gives 0.
    const float theta = std::atan2(x * acc.sinSum, x * acc.cosSum);
    math::FMatrix m = math::identityPose();
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Near-identity samples add a zero axis, so the mean can be shorter than 1 and is normalised
    // here. With no usable axis the rotation stays the identity.
    if (len >= 1e-8f) {
        const float k[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
        const float c = std::cos(theta), s = std::sin(theta);
        const float K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                m(r, col) = (r == col ? c : 0.f) + s * K[r][col] + (1.f - c) * k[r] * k[col];
    }
    for (int i = 0; i < 3; ++i)
        m(i, 3) = t[i];
    return m;
}

bool MarkerPoseGraph::hasEdge(int a, int b) const
{
    return edges.count(std::make_pair(std::min(a, b), std::max(a, b))) > 0;
}

math::FMatrix MarkerPoseGraph::edgeTransform(int from, int to) const
{
    if (from < to)
        return edges.at(std::make_pair(from, to));
    return rigidInverse(edges.at(std::make_pair(to, from)));
}

// Breadth-first search over the edges in both directions. Nodes are marked when queued, so each
// gets one parent, and that parent lies on a shortest chain. With edges (1, 2) and (2, 3), path(1,
// 3) walks back 3, 2, 1 and returns {1, 2, 3}.
std::vector<int> MarkerPoseGraph::path(int from, int to) const
{
    std::vector<std::pair<int, int>> entries;
    entries.reserve(edges.size() * 2);
    for (const auto& e : edges) {
        entries.emplace_back(e.first.first, e.first.second);
        entries.emplace_back(e.first.second, e.first.first);
    }
    std::map<int, int> parent;
    std::set<int> reached{from};
    std::deque<int> queue{from};
    while (!queue.empty()) {
        const int x = queue.front();
        queue.pop_front();
        if (x == to) {
            std::vector<int> chain{to};
            for (int n = to; n != from; n = parent[n])
                chain.insert(chain.begin(), parent[n]);
            return chain;
        }
        for (const auto& entry : entries) {
            if (entry.first != x || reached.count(entry.second))
                continue;
            reached.insert(entry.second);
            parent[entry.second] = x;
            queue.push_back(entry.second);
        }
    }
    return {};
}

bool MarkerPoseGraph::transform(int from, int to, math::FMatrix& out) const
{
    // Handled first because path would return a single marker here, and the code below needs at
    // least two.
    if (from == to) {
        out = math::identityPose();
        return true;
    }
    if (hasEdge(from, to)) {
        out = edgeTransform(from, to);
        return true;
    }
    const std::vector<int> chain = path(from, to);
    if (chain.empty())
        return false;
    math::FMatrix m = edgeTransform(chain[0], chain[1]);
    // Each further edge multiplies from the left, since it applies to the result of the earlier
    // ones: for {1, 2, 3} this is E(2 to 3) * E(1 to 2).
    for (size_t i = 1; i + 1 < chain.size(); ++i)
        m = edgeTransform(chain[i], chain[i + 1]) * m;
    out = m;
    return true;
}

}  // namespace tracking
}  // namespace trelvo
