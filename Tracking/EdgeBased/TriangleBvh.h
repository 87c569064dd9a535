#ifndef TRELVO_TRACKING_EDGEBASED_TRIANGLEBVH_H
#define TRELVO_TRACKING_EDGEBASED_TRIANGLEBVH_H

// A bounding-volume hierarchy over the triangles of a surface, built once:
// leaves hold at most a few triangles (copied, in leaf order), so a ray meets
// only the triangles whose boxes it passes. Answers occlusion queries.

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

    size_t triangleCount() const { return triangles.size() / 9; }
    size_t nodeCount() const { return nodes.size(); }

private:
    struct Node {
        float lo[3];
        float hi[3];
        // Inner node: first = the left child (the right one follows it),
        // count = 0. Leaf: first triangle and count.
        uint32_t first;
        uint32_t count;
    };
    void buildNode(uint32_t node, uint32_t begin, uint32_t end, std::vector<uint32_t>& order,
                   const std::vector<float>& centres, const std::vector<float>& boxes, int depth);

    std::vector<float> triangles;  // nine floats per triangle
    std::vector<Node> nodes;
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
