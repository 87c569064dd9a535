#ifndef TRELVO_TRACKING_EDGEBASED_OCTREE_H
#define TRELVO_TRACKING_EDGEBASED_OCTREE_H

#include "Tracking/EdgeBased/Model/MeshBuffer.h"
#include "Tracking/EdgeBased/Visibility/TriangleBvh.h"

#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {
namespace scene {

class OctreeNode;

// Spatial index over the triangles of a list of mesh chunks.
class Octree : public IIntersectable, public RefCounted {
public:
    // A copy of one input buffer; its own box stays the default box.
    class SMeshChunk : public MeshBuffer3D {
    public:
        SMeshChunk() = default;
        explicit SMeshChunk(const MeshBuffer3D& source)
            : MeshBuffer3D(source.getVertexArray(), source.getIndexArray()) {}
    };

    // Indices (three per triangle) into the mesh chunk of the same position.
    struct SIndexChunk {
        std::vector<uint32_t> indices;
    };

    using MeshChunkList = std::vector<IntrusivePointer<SMeshChunk>>;
    using IndexData = std::vector<SIndexChunk>;

    Octree(const MeshChunkList& chunks, int32_t minIndicesPerNode);
    ~Octree() override;

    // Visits the root only when the intersector accepts the root's box;
    // queries that take the triangle hierarchy are answered from it.
    bool intersect(IIntersector& intersector) override;

    const IntrusivePointer<OctreeNode>& getRoot() const { return root; }
    uint32_t getNodeCount() const { return nodeCount; }
    const MeshChunkList& getMeshChunks() const { return meshChunks; }
    const TriangleBvh& getTriangleBvh() const { return bvh; }

private:
    MeshChunkList meshChunks;
    TriangleBvh bvh;
    IntrusivePointer<OctreeNode> root;
    uint32_t nodeCount = 0;
};

class OctreeNode : public IIntersectable, public RefCounted {
public:
    // Builds this node and, recursively, its children from the triangles of
    // indexData (which the node keeps, reduced by what moved to children).
    OctreeNode(uint32_t& nodeCounter, uint32_t parentDepth, const Octree::MeshChunkList* chunks,
               std::shared_ptr<Octree::IndexData> indexData, int32_t minIndicesPerNode);
    ~OctreeNode() override;

    bool intersect(IIntersector& intersector) override { return intersector.visitOctreeNode(*this); }

    const BoundingBox& getBoundingBox() const { return boundingBox; }
    const IntrusivePointer<OctreeNode>& getChild(int i) const { return children[i]; }
    uint32_t getDepth() const { return depth; }
    bool isLeaf() const { return leaf; }
    // Null for a node that received no triangles.
    const Octree::IndexData* getIndexData() const { return indexData.get(); }
    const Octree::MeshChunkList* getMeshChunks() const { return meshChunks; }
    // Number of indices kept at this node itself.
    uint32_t getIndexCount() const;

private:
    BoundingBox boundingBox;
    IntrusivePointer<OctreeNode> children[8];
    uint32_t depth = 0;
    bool leaf = true;
    std::shared_ptr<Octree::IndexData> indexData;
    const Octree::MeshChunkList* meshChunks = nullptr;
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
