#ifndef TRELVO_TRACKING_EDGEBASED_TRIANGLEBVH_H
#define TRELVO_TRACKING_EDGEBASED_TRIANGLEBVH_H

// A bounding-volume hierarchy over the triangles of a surface, built once:
// leaves hold at most a few triangles (copied, in leaf order, four to a
// packet), so a ray meets only the triangles whose boxes it passes, four at
// a time. Answers occlusion queries.

#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace trelvo {
namespace tracking {
namespace scene {

class TriangleBvh {
public:
    // Adds the whole triangles of an index list (three per triangle) whose
    // indices name one of the vertexCount vertices; then build().
    void addTriangles(const Eigen::Vector3f* vertices, uint32_t vertexCount, const uint32_t* indices,
                      size_t indexCount);
    void build();

    // The smallest parameter t > minParameter at which origin + t * direction
    // meets a triangle (the ray-triangle test of the ray queries, cull flag
    // as there), FLT_MAX for none; the search stops at the first hit with
    // t <= stopAt, whose parameter it answers.
    float nearestHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull, float minParameter,
                     float stopAt) const;
    // Whether a triangle is hit with minParameter < t <= maxParameter (t
    // receives that hit's parameter); hits beyond maxParameter are not
    // looked for.
    bool anyHit(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull, float minParameter,
                float maxParameter, float& t) const;

    size_t triangleCount() const { return triangles.size() / 9; }
    size_t nodeCount() const { return nodes4.size(); }

private:
    // A subtree of the binary hierarchy as built: an inner node's index
    // (count 0) or a leaf's first triangle and triangle count.
    struct Ref {
        uint32_t first;
        uint32_t count;
    };
    // An inner node of the binary hierarchy: the boxes of both children
    // (axis by axis, child 0 then 1).
    struct Node {
        float lo[3][2];
        float hi[3][2];
        Ref child[2];
    };
    // The hierarchy walked: up to four children per node, their boxes axis
    // by axis for one four-wide slab test. A child is an inner node's index
    // or, with LEAF_BIT, a leaf: its packet count (bits 24-30) and first
    // packet, or for a count of 0 the index of its entry in leaves.
    struct alignas(64) Node4 {
        float lo[3][4];
        float hi[3][4];
        uint32_t child[4];
        uint32_t valid;  // bit k: child k exists
    };
    // A leaf too long for the inline form: its consecutive packets.
    struct Leaf {
        uint32_t firstPacket;
        uint32_t packetCount;
    };
    // Four triangles lane by lane: the first corner and the two edges from
    // it (x, y, z each); unused lanes have zero edges, which no ray hits.
    struct alignas(16) Packet {
        float v[9][4];
    };
    static const uint32_t LEAF_BIT = 0x80000000u;

    uint32_t collapse(const Ref& ref, const std::vector<uint32_t>& order);
    template <bool ANY>
    float search(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, bool cull, float minParameter,
                 float limit) const;
    Ref buildNode(uint32_t begin, uint32_t end, std::vector<uint32_t>& order, const std::vector<float>& centres,
                  const std::vector<float>& boxes, int depth, float* lo, float* hi);

    std::vector<float> triangles;  // nine floats per triangle: the corners
    std::vector<Node> nodes;       // during build()
    std::vector<Node4> nodes4;
    std::vector<Leaf> leaves;
    std::vector<Packet> packets;
    uint32_t root = 0;
    float rootLo[3] = {0.f, 0.f, 0.f};
    float rootHi[3] = {0.f, 0.f, 0.f};
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
