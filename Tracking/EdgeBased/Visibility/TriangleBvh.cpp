#include "Tracking/EdgeBased/Visibility/TriangleBvh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <xmmintrin.h>


namespace trelvo {
namespace tracking {
namespace scene {

namespace {

const uint32_t LEAF_SIZE = 4;
const int BINS = 12;
// Deeper nodes become leaves, which bounds the traversal stack.
const int MAX_DEPTH = 48;

struct Box {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void grow(const float* l, const float* h) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], l[a]);
            hi[a] = std::max(hi[a], h[a]);
        }
    }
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
    const float enter = std::max(std::max(std::min(x1, x2), std::min(y1, y2)), std::max(std::min(z1, z2), tMin));
    const float leave = std::min(std::min(std::max(x1, x2), std::max(y1, y2)), std::min(std::max(z1, z2), tMax));
    entry = enter;
    return enter <= leave;
}

// The ray-triangle test of the ray queries (math::intersectRayTriangle), on
// raw floats with the same operations in the same order, so that both give
// the same parameter.
// v holds the first corner and the two edges from it (v1 - v0, v2 - v0).
__attribute__((always_inline)) inline float hitParameter(const float* o, const float* d, const float* v, bool cull) {
    const float* e1 = v + 3;
    const float* e2 = v + 6;
    const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (cull) {
        if (det < 1e-5f) return 0.0f;
    } else if (det > -1e-5f && det < 1e-5f) {
        return 0.0f;
    }
    const float sv[3] = {o[0] - v[0], o[1] - v[1], o[2] - v[2]};
    const float q[3] = {sv[1] * e1[2] - sv[2] * e1[1], sv[2] * e1[0] - sv[0] * e1[2], sv[0] * e1[1] - sv[1] * e1[0]};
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
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount) continue;
        for (int k = 0; k < 3; ++k) {
            const Eigen::Vector3f& v = vertices[indices[i + size_t(k)]];
            triangles.insert(triangles.end(), {v.x(), v.y(), v.z()});
        }
    }
}

void TriangleBvh::build() {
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
    nodes.reserve(size_t(2) * n / LEAF_SIZE + 2);
    const Ref binaryRoot = buildNode(0, n, order, centres, boxes, 0, rootLo, rootHi);
    nodes4.clear();
    nodes4.reserve(nodes.size() / 2 + 1);
    root = collapse(binaryRoot);
    nodes.clear();
    nodes.shrink_to_fit();
    // Triangles in leaf order, as a corner and the two edges from it.
    std::vector<float> sorted(triangles.size());
    for (uint32_t i = 0; i < n; ++i) {
        const float* v = &triangles[size_t(order[i]) * 9];
        float* out = &sorted[size_t(i) * 9];
        for (int a = 0; a < 3; ++a) {
            out[a] = v[a];
            out[3 + a] = v[3 + a] - v[a];
            out[6 + a] = v[6 + a] - v[a];
        }
    }
    triangles.swap(sorted);
}

TriangleBvh::Ref TriangleBvh::buildNode(uint32_t begin, uint32_t end, std::vector<uint32_t>& order,
                                        const std::vector<float>& centres, const std::vector<float>& boxes,
                                        int depth, float* outLo, float* outHi) {
    Box box, centreBox;
    for (uint32_t i = begin; i < end; ++i) {
        const float* b = &boxes[size_t(order[i]) * 6];
        box.grow(b, b + 3);
        const float* c = &centres[size_t(order[i]) * 3];
        centreBox.grow(c, c);
    }
    for (int a = 0; a < 3; ++a) {
        outLo[a] = box.lo[a];
        outHi[a] = box.hi[a];
    }
    const uint32_t count = end - begin;
    if (count <= LEAF_SIZE || depth >= MAX_DEPTH) return Ref{begin, count};

    // Binned surface-area split along the widest axis of the centres.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centreBox.hi[a] - centreBox.lo[a] > centreBox.hi[axis] - centreBox.lo[axis]) axis = a;
    const float lo = centreBox.lo[axis], extent = centreBox.hi[axis] - lo;
    uint32_t mid = begin + count / 2;
    if (extent > 0.f) {
        Box binBoxes[BINS];
        uint32_t binCounts[BINS] = {0};
        auto binOf = [&](uint32_t t) {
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
            if (lc == 0 || rightCount[b] == 0) continue;
            const float cost = left.area() * float(lc) + rightArea[b] * float(rightCount[b]);
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = b;
            }
        }
        if (bestSplit > 0) {
            uint32_t* split = std::partition(order.data() + begin, order.data() + end,
                                             [&](uint32_t t) { return binOf(t) < bestSplit; });
            mid = uint32_t(split - order.data());
        }
    }
    if (mid == begin || mid == end) {
        // All centres in one place: halve by position along the axis.
        std::nth_element(order.begin() + begin, order.begin() + (begin + count / 2), order.begin() + end,
                         [&](uint32_t a, uint32_t b) {
                             return centres[size_t(a) * 3 + size_t(axis)] < centres[size_t(b) * 3 + size_t(axis)];
                         });
        mid = begin + count / 2;
    }
    const uint32_t index = uint32_t(nodes.size());
    nodes.push_back(Node());
    float childLo[2][3], childHi[2][3];
    const Ref left = buildNode(begin, mid, order, centres, boxes, depth + 1, childLo[0], childHi[0]);
    const Ref right = buildNode(mid, end, order, centres, boxes, depth + 1, childLo[1], childHi[1]);
    Node& node = nodes[index];
    node.child[0] = left;
    node.child[1] = right;
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 3; ++a) {
            node.lo[a][c] = childLo[c][a];
            node.hi[a][c] = childHi[c][a];
        }
    return Ref{index, 0};
}

TriangleBvh::Ref TriangleBvh::collapse(const Ref& ref) {
    if (ref.count > 0) return ref;
    const uint32_t index = uint32_t(nodes4.size());
    nodes4.push_back(Node4());
    // The children of the binary node, each inner one replaced by its own two.
    Ref children[4];
    float lo[4][3], hi[4][3];
    uint32_t count = 0;
    const Node& node = nodes[ref.first];
    for (int c = 0; c < 2; ++c) {
        const Ref& child = node.child[c];
        if (child.count > 0) {
            children[count] = child;
            for (int a = 0; a < 3; ++a) {
                lo[count][a] = node.lo[a][c];
                hi[count][a] = node.hi[a][c];
            }
            ++count;
            continue;
        }
        const Node& inner = nodes[child.first];
        for (int g = 0; g < 2; ++g) {
            children[count] = inner.child[g];
            for (int a = 0; a < 3; ++a) {
                lo[count][a] = inner.lo[a][g];
                hi[count][a] = inner.hi[a][g];
            }
            ++count;
        }
    }
    Ref collapsed[4];
    for (uint32_t k = 0; k < count; ++k) collapsed[k] = collapse(children[k]);
    Node4& out = nodes4[index];
    out.count = count;
    for (uint32_t k = 0; k < 4; ++k) {
        out.child[k] = k < count ? collapsed[k] : Ref{0, 0};
        for (int a = 0; a < 3; ++a) {
            out.lo[a][k] = k < count ? lo[k][a] : 0.f;
            out.hi[a][k] = k < count ? hi[k][a] : 0.f;
        }
    }
    return Ref{index, 0};
}

float TriangleBvh::nearestHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                             float minParameter, float stopAt) const {
    return search<false>(origin, direction, cull, minParameter, stopAt);
}

bool TriangleBvh::anyHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                         float minParameter, float maxParameter, float& t) const {
    t = search<true>(origin, direction, cull, minParameter, maxParameter);
    return t <= maxParameter;
}

// ANY: the first hit within (minParameter, limit], boxes beyond limit
// skipped; otherwise the nearest hit, stopping at the first within limit.
template <bool ANY>
float TriangleBvh::search(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                          float minParameter, float stopAt) const {
    float nearest = ANY ? stopAt : FLT_MAX;
    if (triangles.empty()) return FLT_MAX;
    const float o[3] = {origin.x(), origin.y(), origin.z()};
    const float d[3] = {direction.x(), direction.y(), direction.z()};
    float inv[3];
    for (int a = 0; a < 3; ++a) {
        const float r = 1.f / d[a];
        inv[a] = std::fabs(r) < 1e30f ? r : std::copysign(1e30f, d[a] == 0.f ? 1.f : r);
    }
    const float tMin = std::max(minParameter, 0.f);
    float entry;
    if (!slab(rootLo, rootHi, o, inv, tMin, nearest, entry)) return FLT_MAX;
    // Subtrees with the parameter where the ray enters them; one entered
    // beyond the nearest hit found meanwhile is dropped when popped.
    struct Item {
        Ref ref;
        float entry;
    };
    Item stack[3 * MAX_DEPTH + 8];
    const __m128 ox = _mm_set1_ps(o[0]), oy = _mm_set1_ps(o[1]), oz = _mm_set1_ps(o[2]);
    const __m128 ix = _mm_set1_ps(inv[0]), iy = _mm_set1_ps(inv[1]), iz = _mm_set1_ps(inv[2]);
    int top = 0;
    stack[top++] = {root, entry};
    while (top > 0) {
        const Item item = stack[--top];
        if (item.entry > nearest) continue;
        if (item.ref.count > 0) {
            const float* v = &triangles[size_t(item.ref.first) * 9];
            for (uint32_t k = 0; k < item.ref.count; ++k, v += 9) {
                const float t = hitParameter(o, d, v, cull);
                if (ANY ? (t > minParameter && t <= stopAt) : (t > minParameter && t < nearest)) {
                    nearest = t;
                    if (t <= stopAt) return nearest;
                }
            }
            continue;
        }
        const Node4& node = nodes4[item.ref.first];
        const __m128 x1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[0]), ox), ix);
        const __m128 x2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[0]), ox), ix);
        const __m128 y1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[1]), oy), iy);
        const __m128 y2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[1]), oy), iy);
        const __m128 z1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[2]), oz), iz);
        const __m128 z2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[2]), oz), iz);
        const __m128 enter = _mm_max_ps(_mm_max_ps(_mm_min_ps(x1, x2), _mm_min_ps(y1, y2)),
                                        _mm_max_ps(_mm_min_ps(z1, z2), _mm_set1_ps(tMin)));
        const __m128 leave = _mm_min_ps(_mm_min_ps(_mm_max_ps(x1, x2), _mm_max_ps(y1, y2)),
                                        _mm_min_ps(_mm_max_ps(z1, z2), _mm_set1_ps(nearest)));
        int mask = _mm_movemask_ps(_mm_cmple_ps(enter, leave)) & ((1 << node.count) - 1);
        if (!mask) continue;
        alignas(16) float entries[4];
        _mm_store_ps(entries, enter);
        // Hit children pushed farthest first, so the nearest is visited next.
        int hit[4];
        int hits = 0;
        for (int k = 0; k < 4; ++k)
            if (mask & (1 << k)) {
                int at = hits++;
                while (at > 0 && entries[hit[at - 1]] < entries[k]) {
                    hit[at] = hit[at - 1];
                    --at;
                }
                hit[at] = k;
            }
        for (int k = 0; k < hits; ++k) stack[top++] = {node.child[hit[k]], entries[hit[k]]};
    }
    return ANY ? FLT_MAX : nearest;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
