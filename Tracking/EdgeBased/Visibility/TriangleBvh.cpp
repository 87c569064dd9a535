/*
 * Builds a bounding volume hierarchy over copied triangles and finds ray hits in it, four boxes or
 * four triangles at a time with SSE. Triangles must be added before build(), which makes a binary
 * tree by binned surface-area splits and then collapses it into four-way nodes and packets of four
 * triangles. Both public queries run the same traversal, whose template flag chooses between any
 * hit within a limit and the nearest hit with an early stop. The queries only read the built
 * arrays and keep their traversal stack locally.
 */
#include "Tracking/EdgeBased/Visibility/TriangleBvh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <xmmintrin.h>


namespace trelvo {
namespace tracking {
namespace scene {

namespace {

// Eight triangles fill exactly two packets of four.
const uint32_t LEAF_SIZE = 8;
// Twelve bins leave eleven candidate split positions per node.
const int BINS = 12;
// Deeper nodes become leaves, which bounds the traversal stack.
const int MAX_DEPTH = 48;

// Starts inverted, so the first grow() takes over the given bounds and growing by an empty box
// changes nothing.
struct Box {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void grow(const float* l, const float* h) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], l[a]);
            hi[a] = std::max(hi[a], h[a]);
        }
    }
    // Half the surface area, which is enough because the areas are only compared with each other.
    // The check gives an untouched box 0 instead of a product of huge extents.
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
    // Latest entry and earliest exit over the axes, cut to the allowed part of the ray. Entries
    // 0.1, 0.4, 0.2 and exits 0.9, 0.6, 0.8 with the range [0, 0.5] give 0.4 and 0.5, a hit; with
    // tMax 0.3 the box is missed.
    const float enter = std::max(std::max(std::min(x1, x2), std::min(y1, y2)), std::max(std::min(z1, z2), tMin));
    const float leave = std::min(std::min(std::max(x1, x2), std::max(y1, y2)), std::min(std::max(z1, z2), tMax));
    entry = enter;
    return enter <= leave;
}

}  // namespace

// Appends nine floats per triangle, so the caller's arrays are not needed afterwards. Triangles
// with an index out of range are left out, as are one or two trailing indices. The new triangles
// are found by queries only after the next build().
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

// Rebuilds everything from the stored triangles, which are kept, so it may be called again after
// more are added. With no triangles all arrays stay empty, and search() recognises this by the
// empty packets.
void TriangleBvh::build() {
    nodes.clear();
    nodes4.clear();
    leaves.clear();
    packets.clear();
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
    // The padding grows with the largest coordinate, as float rounding does: about 0.001 for
    // coordinates up to 100. The tiny constant keeps it above zero when all coordinates are 0.
    const float pad = 1e-5f * scale + 1e-20f;
    for (uint32_t i = 0; i < n; ++i) {
        float* b = &boxes[size_t(i) * 6];
        for (int a = 0; a < 3; ++a) {
            b[a] -= pad;
            b[3 + a] += pad;
            centres[size_t(i) * 3 + size_t(a)] = 0.5f * (b[a] + b[3 + a]);
        }
    }
    // Only this permutation is reordered during the build; triangles, boxes and centres stay
    // indexed by the original triangle number.
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    nodes.reserve(size_t(2) * n / LEAF_SIZE + 2);
    const Ref binaryRoot = buildNode(0, n, order, centres, boxes, 0, rootLo, rootHi);
    nodes4.reserve(nodes.size() / 2 + 1);
    packets.reserve(n / 2 + 1);
    // Collapsing reads the binary nodes and order, so the nodes can be released only after it.
    // With eight triangles or fewer, the root is itself a leaf reference.
    root = collapse(binaryRoot, order);
    nodes.clear();
    nodes.shrink_to_fit();
}

// Builds the subtree for order[begin, end) and returns a reference to it: a positive count means a
// leaf covering that range of order, a count of 0 means an inner node at index first. The
// subtree's padded box goes to outLo and outHi, which the caller stores beside the reference.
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
    // A leaf made by the depth limit can hold more than LEAF_SIZE triangles, so later steps must
    // not assume eight.
    if (count <= LEAF_SIZE || depth >= MAX_DEPTH) return Ref{begin, count};

    // Binned surface-area split along the widest axis of the centres.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centreBox.hi[a] - centreBox.lo[a] > centreBox.hi[axis] - centreBox.lo[axis]) axis = a;
    const float lo = centreBox.lo[axis], extent = centreBox.hi[axis] - lo;
    // The middle serves when the centres coincide or no split is chosen. The count is above eight
    // here, so both halves get triangles.
    uint32_t mid = begin + count / 2;
    if (extent > 0.f) {
        Box binBoxes[BINS];
        uint32_t binCounts[BINS] = {0};
        auto binOf = [&](uint32_t t) {
            // With lo = 2 and extent = 6, a centre at 5 falls into bin 6. One at the far end, 8,
            // computes to 12 and is clamped to 11.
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
        // Sweeps from the right first, so that rightArea[b] and rightCount[b] describe bins b to
        // 11. The sweep from the left can then price each split without revisiting triangles.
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
            // A split with an empty side would not make the range smaller, so it is not
            // considered.
            if (lc == 0 || rightCount[b] == 0) continue;
            // Each side's area stands for the chance of a ray reaching it and its count for the
            // work done there. Areas 4 and 6 with 3 and 2 triangles cost 4 * 3 + 6 * 2 = 24.
            const float cost = left.area() * float(lc) + rightArea[b] * float(rightCount[b]);
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = b;
            }
        }
        if (bestSplit > 0) {
            // The same binOf as in the counting pass decides the side, so the two parts have the
            // sizes that were priced.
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
    // The slot is taken before the recursion and looked up again by index afterwards, because the
    // nested push_back calls may reallocate nodes and invalidate a reference.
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

// Turns a binary subtree into four-way form and returns its packed reference: LEAF_BIT set for a
// leaf, a plain index into nodes4 otherwise. It calls itself for the children, so packets and
// nodes4 are filled depth first.
uint32_t TriangleBvh::collapse(const Ref& ref, const std::vector<uint32_t>& order) {
    if (ref.count > 0) {
        // A leaf: its triangles in packets of four, in leaf order.
        const uint32_t firstPacket = uint32_t(packets.size());
        for (uint32_t k = 0; k < ref.count; k += 4) {
            Packet packet;
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t i = ref.first + k + lane;
                // Lanes past the end repeat the leaf's first corner with zero edges. Their
                // determinant is 0, which the hit test rejects with or without culling. A leaf of
                // six triangles thus has two unused lanes in its second packet.
                const float* v = &triangles[size_t(order[i < ref.first + ref.count ? i : ref.first]) * 9];
                const bool used = k + lane < ref.count;
                for (int a = 0; a < 3; ++a) {
                    packet.v[a][lane] = v[a];
                    packet.v[3 + a][lane] = used ? v[3 + a] - v[a] : 0.f;
                    packet.v[6 + a][lane] = used ? v[6 + a] - v[a] : 0.f;
                }
            }
            packets.push_back(packet);
        }
        const uint32_t packetCount = uint32_t(packets.size()) - firstPacket;
        // The common case packs into the reference itself, with the packet count in bits 24 to 30
        // and the first packet in the low 24 bits: two packets from packet 5 give LEAF_BIT |
        // 0x02000005. Larger values go to leaves; the count bits then stay 0, which no directly
        // packed leaf has.
        if (packetCount < 128 && firstPacket < (1u << 24)) return LEAF_BIT | packetCount << 24 | firstPacket;
        leaves.push_back(Leaf{firstPacket, packetCount});
        return LEAF_BIT | uint32_t(leaves.size() - 1);
    }
    const uint32_t index = uint32_t(nodes4.size());
    nodes4.push_back(Node4());
    // The binary node's children; the inner one with the largest box is
    // replaced by its own two while fewer than four.
    Ref children[4];
    float lo[4][3], hi[4][3];
    uint32_t count = 0;
    auto take = [&](const Node& node, int c) {
        children[count] = node.child[c];
        for (int a = 0; a < 3; ++a) {
            lo[count][a] = node.lo[a][c];
            hi[count][a] = node.hi[a][c];
        }
        ++count;
    };
    take(nodes[ref.first], 0);
    take(nodes[ref.first], 1);
    while (count < 4) {
        int widest = -1;
        float widestArea = -1.f;
        // The child with the largest box is the likeliest to be hit, so opening it saves the most
        // steps. Leaves cannot be opened; if only leaves are left, the node keeps two or three
        // children.
        for (uint32_t k = 0; k < count; ++k) {
            if (children[k].count > 0) continue;
            const float x = hi[k][0] - lo[k][0], y = hi[k][1] - lo[k][1], z = hi[k][2] - lo[k][2];
            const float area = x * y + y * z + z * x;
            if (area > widestArea) {
                widestArea = area;
                widest = int(k);
            }
        }
        if (widest < 0) break;
        // Fetched before its slot is overwritten. For children A, B, C with B the widest, C moves
        // to slot 1 and B's two children take slots 2 and 3.
        const Node& inner = nodes[children[widest].first];
        // The last child moves into the freed slot; both grandchildren follow.
        --count;
        children[widest] = children[count];
        for (int a = 0; a < 3; ++a) {
            lo[widest][a] = lo[count][a];
            hi[widest][a] = hi[count][a];
        }
        take(inner, 0);
        take(inner, 1);
    }
    uint32_t collapsed[4];
    // The results are held locally, since the recursion can reallocate nodes4; the node is written
    // only after all children are done.
    for (uint32_t k = 0; k < count; ++k) collapsed[k] = collapse(children[k], order);
    Node4& out = nodes4[index];
    // Three children give binary 111. Unused lanes hold a zero box that a ray through the origin
    // could meet, so the traversal has to mask them out.
    out.valid = (1u << count) - 1u;
    for (uint32_t k = 0; k < 4; ++k) {
        out.child[k] = k < count ? collapsed[k] : 0u;
        for (int a = 0; a < 3; ++a) {
            out.lo[a][k] = k < count ? lo[k][a] : 0.f;
            out.hi[a][k] = k < count ? hi[k][a] : 0.f;
        }
    }
    return index;
}

// Returns FLT_MAX when nothing is hit. A hit at or below stopAt is returned at once, so the result
// is the true nearest only when it lies above stopAt.
float TriangleBvh::nearestHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                             float minParameter, float stopAt) const {
    return search<false>(origin, direction, cull, minParameter, stopAt);
}

bool TriangleBvh::anyHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                         float minParameter, float maxParameter, float& t) const {
    // t is written in every case: the hit's parameter, or FLT_MAX when there is none within the
    // limit.
    t = search<true>(origin, direction, cull, minParameter, maxParameter);
    return t <= maxParameter;
}

// ANY: the first hit found within (minParameter, limit], boxes beyond limit
// skipped; otherwise the nearest hit, stopping at the first within limit.
template <bool ANY>
float TriangleBvh::search(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull,
                          float minParameter, float stopAt) const {
    // The upper bound for boxes: fixed at the limit for ANY, shrinking with each better hit
    // otherwise.
    float nearest = ANY ? stopAt : FLT_MAX;
    if (packets.empty()) return FLT_MAX;
    const float o[3] = {origin.x(), origin.y(), origin.z()};
    const float d[3] = {direction.x(), direction.y(), direction.z()};
    float inv[3];
    for (int a = 0; a < 3; ++a) {
        const float r = 1.f / d[a];
        // Capping the reciprocal prevents 0 times infinity, a NaN, when the origin lies exactly on
        // a box plane. A zero component gets the positive value whatever its sign.
        inv[a] = std::fabs(r) < 1e30f ? r : std::copysign(1e30f, d[a] == 0.f ? 1.f : r);
    }
    const float tMin = std::max(minParameter, 0.f);
    float entry;
    if (!slab(rootLo, rootHi, o, inv, tMin, nearest, entry)) return FLT_MAX;
    // Subtrees with the parameter where the ray enters them; one entered
    // beyond the nearest hit found meanwhile is dropped when popped.
    struct Item {
        uint32_t ref;
        float entry;
    };
    // Each four-way level leaves at most three children waiting and uses up at least one binary
    // level, so 3 * MAX_DEPTH entries cover the deepest path.
    Item stack[3 * MAX_DEPTH + 8];
    const __m128 ox = _mm_set1_ps(o[0]), oy = _mm_set1_ps(o[1]), oz = _mm_set1_ps(o[2]);
    const __m128 dx = _mm_set1_ps(d[0]), dy = _mm_set1_ps(d[1]), dz = _mm_set1_ps(d[2]);
    const __m128 ix = _mm_set1_ps(inv[0]), iy = _mm_set1_ps(inv[1]), iz = _mm_set1_ps(inv[2]);
    const __m128 tMinV = _mm_set1_ps(tMin);
    const __m128 minV = _mm_set1_ps(minParameter), stopV = _mm_set1_ps(stopAt);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
    const __m128 eps = _mm_set1_ps(1e-5f), negEps = _mm_set1_ps(-1e-5f);
    int top = 0;
    uint32_t ref = root;
    for (;;) {
        if (ref & LEAF_BIT) {
            uint32_t first = ref & 0xFFFFFFu, count = (ref >> 24) & 0x7Fu;
            // A zero count marks a leaf whose packet range is stored in leaves.
            if (count == 0) {
                const Leaf& leaf = leaves[ref & ~LEAF_BIT];
                first = leaf.firstPacket;
                count = leaf.packetCount;
            }
            const Packet* packet = &packets[first];
            for (uint32_t k = 0; k < count; ++k, ++packet) {
                // The ray-triangle test of the ray queries
                // (math::intersectRayTriangle) on four triangles: the same
                // operations in the same order, so each lane gives the
                // same parameter; a rejected lane is masked out.
                const float(*v)[4] = packet->v;
                // The aligned loads require packet->v to lie on a 16-byte boundary; so do those of
                // the node boxes below.
                const __m128 e1x = _mm_load_ps(v[3]), e1y = _mm_load_ps(v[4]), e1z = _mm_load_ps(v[5]);
                const __m128 e2x = _mm_load_ps(v[6]), e2y = _mm_load_ps(v[7]), e2z = _mm_load_ps(v[8]);
                const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
                const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
                const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
                const __m128 det =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
                // Culling drops back faces and near-parallel triangles together; without it, only
                // determinants close to zero on either side are dropped.
                __m128 reject = cull ? _mm_cmplt_ps(det, eps)
                                     : _mm_and_ps(_mm_cmpgt_ps(det, negEps), _mm_cmplt_ps(det, eps));
                if (_mm_movemask_ps(reject) == 15) continue;
                const __m128 sx = _mm_sub_ps(ox, _mm_load_ps(v[0]));
                const __m128 sy = _mm_sub_ps(oy, _mm_load_ps(v[1]));
                const __m128 sz = _mm_sub_ps(oz, _mm_load_ps(v[2]));
                const __m128 qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
                const __m128 qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
                const __m128 qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
                // With culling the surviving determinants are positive, so u and w can stay
                // unscaled and be compared with det. For det = 4 and a raw u of 3 that is 3
                // against 4 instead of 0.75 against 1, which saves a division for packets rejected
                // early.
                const __m128 f = cull ? one : _mm_div_ps(one, det);
                const __m128 limit = _mm_mul_ps(det, f);
                const __m128 u = _mm_mul_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)), f);
                reject = _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(u, limit)));
                const __m128 w = _mm_mul_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz)), f);
                reject = _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(w, zero), _mm_cmpgt_ps(_mm_add_ps(u, w), limit)));
                if (_mm_movemask_ps(reject) == 15) continue;
                // Rejected lanes may divide by zero here; their values do not count, because the
                // reject mask is applied to the hits.
                const __m128 t = _mm_div_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), det);
                const __m128 inRange = _mm_and_ps(_mm_cmpgt_ps(t, minV),
                                                  ANY ? _mm_cmple_ps(t, stopV) : _mm_cmplt_ps(t, _mm_set1_ps(nearest)));
                const int hits = _mm_movemask_ps(_mm_andnot_ps(reject, inRange));
                if (!hits) continue;
                alignas(16) float ts[4];
                _mm_store_ps(ts, t);
                // The first lane within the limit ends the search, as the
                // triangles one by one would; otherwise the nearest counts.
                const int stops = ANY ? hits : hits & _mm_movemask_ps(_mm_cmple_ps(t, stopV));
                // The lowest lane wins, not the smallest parameter: stops = binary 1010 returns
                // lane 1 even if lane 3 is nearer.
                if (stops) return ts[__builtin_ctz(unsigned(stops))];
                for (int lane = 0; lane < 4; ++lane)
                    if (hits & (1 << lane)) nearest = std::min(nearest, ts[lane]);
            }
        } else {
            const Node4& node = nodes4[ref];
            const __m128 x1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[0]), ox), ix);
            const __m128 x2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[0]), ox), ix);
            const __m128 y1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[1]), oy), iy);
            const __m128 y2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[1]), oy), iy);
            const __m128 z1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[2]), oz), iz);
            const __m128 z2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[2]), oz), iz);
            const __m128 enter = _mm_max_ps(_mm_max_ps(_mm_min_ps(x1, x2), _mm_min_ps(y1, y2)),
                                            _mm_max_ps(_mm_min_ps(z1, z2), tMinV));
            // Using the current nearest as the far end skips boxes that cannot hold a better hit.
            const __m128 leave = _mm_min_ps(_mm_min_ps(_mm_max_ps(x1, x2), _mm_max_ps(y1, y2)),
                                            _mm_min_ps(_mm_max_ps(z1, z2), _mm_set1_ps(nearest)));
            unsigned mask = unsigned(_mm_movemask_ps(_mm_cmple_ps(enter, leave))) & node.valid;
            if (mask) {
                alignas(16) float entries[4];
                _mm_store_ps(entries, enter);
                // One child is visited next, the others wait on the stack.
                // The nearest search goes front to back (farthest deepest);
                // any hit in range ends the occlusion search, where sorting
                // costs more than it saves.
                int next = __builtin_ctz(mask);
                mask &= mask - 1;
                if (mask) {
                    int hit[4];
                    int hits = 0;
                    hit[hits++] = next;
                    for (; mask; mask &= mask - 1) {
                        const int k = __builtin_ctz(mask);
                        int at = hits++;
                        // Insertion sort by falling entry. Lanes 0, 1, 2 entered at 0.5, 0.2, 0.9
                        // become 2, 0, 1: lane 1 is visited next, and lane 0 is popped before lane
                        // 2.
                        while (!ANY && at > 0 && entries[hit[at - 1]] < entries[k]) {
                            hit[at] = hit[at - 1];
                            --at;
                        }
                        hit[at] = k;
                    }
                    for (int k = 0; k + 1 < hits; ++k) {
                        const uint32_t child = node.child[hit[k]];
                        // Only inner nodes are prefetched, since a leaf reference is not an index
                        // into nodes4.
                        if (!(child & LEAF_BIT))
                            _mm_prefetch(reinterpret_cast<const char*>(&nodes4[child]), _MM_HINT_T0);
                        stack[top++] = {child, entries[hit[k]]};
                    }
                    next = hit[hits - 1];
                }
                ref = node.child[next];
                continue;
            }
        }
        // The next waiting subtree the ray still enters before the nearest hit.
        for (;;) {
            // For ANY, nearest still holds the limit, so a miss must be reported as FLT_MAX
            // explicitly; otherwise anyHit would take the limit for a hit.
            if (top == 0) return ANY ? FLT_MAX : nearest;
            const Item& item = stack[--top];
            // The bound may have shrunk since the subtree was pushed, so its entry is checked
            // again.
            if (item.entry <= nearest) {
                ref = item.ref;
                break;
            }
        }
    }
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
