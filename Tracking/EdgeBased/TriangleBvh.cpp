/*
 * Answers nearest-hit ray queries over triangles by descending a binary tree of boxes. Triangles
 * are first collected with addTriangles, then build partitions an index list recursively, writes
 * the nodes and reorders the triangle data so that each leaf names one contiguous run. nearestHit
 * walks that result with a local stack and changes no member. Triangles added later are not found
 * until build runs again, since the nodes describe only the earlier set.
 */
#include "Tracking/EdgeBased/TriangleBvh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>


namespace trelvo {
namespace tracking {
namespace scene {

namespace {

// Ranges of this size or smaller are not split further.
const uint32_t LEAF_SIZE = 4;
const int BINS = 12;
// Deeper nodes become leaves, which bounds the traversal stack.
const int MAX_DEPTH = 48;

// Starts inverted, so the first grow takes over the given box, and growing by a still empty box
// changes nothing. The bin sweeps rely on this for bins without triangles.
struct Box {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void grow(const float* l, const float* h) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], l[a]);
            hi[a] = std::max(hi[a], h[a]);
        }
    }
    // Half the surface area, which is enough for comparing split costs; an empty box counts as 0.
    float area() const {
        if (lo[0] > hi[0]) return 0.f;
        const float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + y * z + z * x;
    }
};

// Whether the box meets the part [tMin, tMax] of the ray; entry receives
// where. inv holds finite reciprocals (a zero direction component gets a
// huge one, which keeps the axis' interval unbounded or empty without NaNs).
inline bool slab(const float* lo, const float* hi, const float* o, const float* inv, float tMin, float tMax,
                 float& entry) {
    const float x1 = (lo[0] - o[0]) * inv[0], x2 = (hi[0] - o[0]) * inv[0];
    const float y1 = (lo[1] - o[1]) * inv[1], y2 = (hi[1] - o[1]) * inv[1];
    const float z1 = (lo[2] - o[2]) * inv[2], z2 = (hi[2] - o[2]) * inv[2];
    // Taking min and max per axis handles negative directions. The ray is inside the box from the
    // last entry to the first exit; starting inside gives entry = tMin.
    const float enter = std::max(std::max(std::min(x1, x2), std::min(y1, y2)), std::max(std::min(z1, z2), tMin));
    const float leave = std::min(std::min(std::max(x1, x2), std::max(y1, y2)), std::min(std::max(z1, z2), tMax));
    entry = enter;
    return enter <= leave;
}

// The ray-triangle test of the ray queries (math::intersectRayTriangle), on
// raw floats with the same operations in the same order, so that both give
// the same parameter.
inline float hitParameter(const float* o, const float* d, const float* v, bool cull) {
    // v holds three corners of three floats each. A result of 0 means no hit, which nearestHit's t
    // > minParameter drops for any minParameter of 0 or more.
    const float e1[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
    const float e2[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
    const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // Culling accepts one winding only, as det changes sign with it; otherwise just rays nearly
    // parallel to the plane are dropped.
    if (cull) {
        if (det < 1e-5f) return 0.0f;
    } else if (det > -1e-5f && det < 1e-5f) {
        return 0.0f;
    }
    const float sv[3] = {o[0] - v[0], o[1] - v[1], o[2] - v[2]};
    const float q[3] = {sv[1] * e1[2] - sv[2] * e1[1], sv[2] * e1[0] - sv[0] * e1[2], sv[0] * e1[1] - sv[1] * e1[0]};
    // With culling, u and w stay scaled by det and are compared with det, which defers the
    // division to accepted hits. Without it they are normalised, which also cancels a negative
    // det, and the limit is about 1.
    const float f = cull ? 1.0f : 1.0f / det;
    const float limit = det * f;
    const float u = (sv[0] * p[0] + sv[1] * p[1] + sv[2] * p[2]) * f;
    if (u < 0.0f || u > limit) return 0.0f;
    const float w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * f;
    if (w < 0.0f || u + w > limit) return 0.0f;
    return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
}

}  // namespace

void TriangleBvh::addTriangles(const Eigen::Vector3f* vertices, uint32_t vertexCount, const uint32_t* indices,
                               size_t indexCount) {
    if (!vertices || !indices) return;
    // A trailing group of fewer than three indices is ignored, and a triangle with an index out of
    // range is skipped whole.
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount) continue;
        for (int k = 0; k < 3; ++k) {
            const Eigen::Vector3f& v = vertices[indices[i + size_t(k)]];
            triangles.insert(triangles.end(), {v.x(), v.y(), v.z()});
        }
    }
}

void TriangleBvh::build() {
    // With no triangles the node list stays empty, which nearestHit answers with FLT_MAX.
    nodes.clear();
    const uint32_t n = uint32_t(triangleCount());
    if (n == 0) return;
    // Triangle boxes, padded so that rounding in the slab test never drops
    // a triangle that the ray-triangle test hits.
    Box all;
    std::vector<float> boxes(size_t(n) * 6), centres(size_t(n) * 3);
    for (uint32_t i = 0; i < n; ++i) {
        const float* v = &triangles[size_t(i) * 9];
        float* b = &boxes[size_t(i) * 6];
        for (int a = 0; a < 3; ++a) {
            b[a] = std::min({v[a], v[3 + a], v[6 + a]});
            b[3 + a] = std::max({v[a], v[3 + a], v[6 + a]});
        }
        all.grow(b, b + 3);
    }
    float scale = 0.f;
    for (int a = 0; a < 3; ++a) scale = std::max({scale, std::fabs(all.lo[a]), std::fabs(all.hi[a])});
    // Relative to the largest coordinate, as rounding grows with it: 100 gives a pad of about
    // 0.001. The tiny constant keeps the pad above zero when every coordinate is 0.
    const float pad = 1e-5f * scale + 1e-20f;
    for (uint32_t i = 0; i < n; ++i) {
        float* b = &boxes[size_t(i) * 6];
        for (int a = 0; a < 3; ++a) {
            b[a] -= pad;
            b[3 + a] += pad;
            centres[size_t(i) * 3 + size_t(a)] = 0.5f * (b[a] + b[3 + a]);
        }
    }
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    // Only an estimate; leaves holding fewer triangles need more nodes, and the vector may then
    // reallocate.
    nodes.reserve(size_t(2) * n / LEAF_SIZE + 2);
    nodes.push_back(Node());
    buildNode(0, 0, n, order, centres, boxes, 0);
    // Triangles in leaf order.
    std::vector<float> sorted(triangles.size());
    // Leaves store positions in order, not original triangle numbers, so the data must be brought
    // into that order before any query.
    for (uint32_t i = 0; i < n; ++i)
        std::copy_n(&triangles[size_t(order[i]) * 9], 9, &sorted[size_t(i) * 9]);
    triangles.swap(sorted);
}

// Handles order[begin, end), permuting only that range, so the ranges of finished nodes stay
// valid. Nodes are addressed by index because push_back may move them.
void TriangleBvh::buildNode(uint32_t node, uint32_t begin, uint32_t end, std::vector<uint32_t>& order,
                            const std::vector<float>& centres, const std::vector<float>& boxes, int depth) {
    Box box, centreBox;
    for (uint32_t i = begin; i < end; ++i) {
        const float* b = &boxes[size_t(order[i]) * 6];
        box.grow(b, b + 3);
        const float* c = &centres[size_t(order[i]) * 3];
        centreBox.grow(c, c);
    }
    for (int a = 0; a < 3; ++a) {
        nodes[node].lo[a] = box.lo[a];
        nodes[node].hi[a] = box.hi[a];
    }
    const uint32_t count = end - begin;
    // Set up as a leaf first; a split overwrites both fields below. At the depth limit a leaf may
    // hold more than LEAF_SIZE triangles.
    nodes[node].first = begin;
    nodes[node].count = count;
    if (count <= LEAF_SIZE || depth >= MAX_DEPTH) return;

    // Binned surface-area split along the widest axis of the centres.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centreBox.hi[a] - centreBox.lo[a] > centreBox.hi[axis] - centreBox.lo[axis]) axis = a;
    const float lo = centreBox.lo[axis], extent = centreBox.hi[axis] - lo;
    // Kept when the centres do not differ along the axis or no split is chosen: the range is
    // halved in its present order. count exceeds LEAF_SIZE here, so neither half is empty.
    uint32_t mid = begin + count / 2;
    if (extent > 0.f) {
        Box binBoxes[BINS];
        uint32_t binCounts[BINS] = {0};
        auto binOf = [&](uint32_t t) {
            // With lo 0 and extent 6, a centre at 2.5 falls in bin 5. The largest centre computes
            // to 12 and is clamped to 11.
            const int b = int(float(BINS) * (centres[size_t(t) * 3 + size_t(axis)] - lo) / extent);
            return std::min(std::max(b, 0), BINS - 1);
        };
        for (uint32_t i = begin; i < end; ++i) {
            const int b = binOf(order[i]);
            ++binCounts[b];
            const float* tb = &boxes[size_t(order[i]) * 6];
            binBoxes[b].grow(tb, tb + 3);
        }
        float rightArea[BINS];
        uint32_t rightCount[BINS];
        Box right;
        uint32_t rc = 0;
        // Sweeps from the right so that entry b covers bins b to 11; entry 0 is neither filled nor
        // read.
        for (int b = BINS - 1; b > 0; --b) {
            right.grow(binBoxes[b].lo, binBoxes[b].hi);
            rc += binCounts[b];
            rightArea[b] = right.area();
            rightCount[b] = rc;
        }
        Box left;
        uint32_t lc = 0;
        float bestCost = FLT_MAX;
        int bestSplit = -1;
        for (int b = 1; b < BINS; ++b) {
            left.grow(binBoxes[b - 1].lo, binBoxes[b - 1].hi);
            lc += binCounts[b - 1];
            // A split with an empty side would make no progress.
            if (lc == 0 || rightCount[b] == 0) continue;
            // Box area stands for the chance of a ray entering, count for the work inside: areas 2
            // and 4 with 3 and 5 triangles cost 6 + 20 = 26. The parent's area is common to all
            // candidates and left out.
            const float cost = left.area() * float(lc) + rightArea[b] * float(rightCount[b]);
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = b;
            }
        }
        if (bestSplit > 0) {
            // Uses the same binOf as the counting, so the two sides match the counts the cost was
            // based on.
            uint32_t* split = std::partition(order.data() + begin, order.data() + end,
                                             [&](uint32_t t) { return binOf(t) < bestSplit; });
            mid = uint32_t(split - order.data());
        }
    }
    // Both children need triangles; an empty one would pass the unchanged range on to its sibling.
    if (mid == begin || mid == end) {
        // All centres in one place: halve by position along the axis.
        std::nth_element(order.begin() + begin, order.begin() + (begin + count / 2), order.begin() + end,
                         [&](uint32_t a, uint32_t b) {
                             return centres[size_t(a) * 3 + size_t(axis)] < centres[size_t(b) * 3 + size_t(axis)];
                         });
        mid = begin + count / 2;
    }
    // Both children are appended before either recursion, which keeps the right one at leftChild +
    // 1, the only link nearestHit has to it.
    const uint32_t leftChild = uint32_t(nodes.size());
    nodes.push_back(Node());
    nodes.push_back(Node());
    nodes[node].first = leftChild;
    nodes[node].count = 0;
    buildNode(leftChild, begin, mid, order, centres, boxes, depth + 1);
    buildNode(leftChild + 1, mid, end, order, centres, boxes, depth + 1);
}

float TriangleBvh::nearestHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                             float minParameter, float stopAt) const {
    float nearest = FLT_MAX;
    if (nodes.empty()) return nearest;
    const float o[3] = {origin.x(), origin.y(), origin.z()};
    const float d[3] = {direction.x(), direction.y(), direction.z()};
    float inv[3];
    for (int a = 0; a < 3; ++a) {
        const float r = 1.f / d[a];
        // A zero component, of either sign, becomes +1e30; an infinite reciprocal times a zero
        // distance would give NaN in the slab test.
        inv[a] = std::fabs(r) < 1e30f ? r : std::copysign(1e30f, d[a] == 0.f ? 1.f : r);
    }
    const float tMin = std::max(minParameter, 0.f);
    float entry;
    if (!slab(nodes[0].lo, nodes[0].hi, o, inv, tMin, nearest, entry)) return nearest;
    // (node, entry parameter) pairs; a node entered beyond the nearest hit
    // found meanwhile is dropped when popped.
    struct Item {
        uint32_t node;
        float entry;
    };
    // Each level pops one entry and pushes at most two, a net gain of one, so MAX_DEPTH levels fit
    // well within this size.
    Item stack[2 * MAX_DEPTH + 4];
    int top = 0;
    stack[top++] = {0, entry};
    while (top > 0) {
        const Item item = stack[--top];
        if (item.entry > nearest) continue;
        const Node& node = nodes[item.node];
        if (node.count > 0) {
            const float* v = &triangles[size_t(node.first) * 9];
            for (uint32_t k = 0; k < node.count; ++k, v += 9) {
                const float t = hitParameter(o, d, v, cull);
                if (t > minParameter && t < nearest) {
                    nearest = t;
                    // A stopAt of FLT_MAX turns the query into an any-hit test; a value below
                    // minParameter makes it search for the true nearest.
                    if (t <= stopAt) return nearest;
                }
            }
            continue;
        }
        const uint32_t l = node.first, r = node.first + 1;
        float el = 0.f, er = 0.f;
        // Passing the current nearest as the far limit skips children that begin behind a hit
        // already found.
        const bool hl = slab(nodes[l].lo, nodes[l].hi, o, inv, tMin, nearest, el);
        const bool hr = slab(nodes[r].lo, nodes[r].hi, o, inv, tMin, nearest, er);
        // The nearer child is visited first (pushed last).
        if (hl && hr) {
            if (el <= er) {
                stack[top++] = {r, er};
                stack[top++] = {l, el};
            } else {
                stack[top++] = {l, el};
                stack[top++] = {r, er};
            }
        } else if (hl) {
            stack[top++] = {l, el};
        } else if (hr) {
            stack[top++] = {r, er};
        }
    }
    return nearest;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
