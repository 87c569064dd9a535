/*
 * Builds an index over mesh triangles and answers ray queries through it. The constructor filters
 * each chunk's triangles once and feeds the same list to a triangle hierarchy and to a recursive
 * tree of octants. A query is first held against the root's box, then offered the hierarchy, and
 * it walks the octants only when it declines that offer. The nodes share out the index lists so
 * that each triangle belongs to one node, while the vertices stay in the chunks.
 */
#include "Tracking/EdgeBased/Visibility/Octree.h"

namespace trelvo {
namespace tracking {
namespace scene {

Octree::Octree(const MeshChunkList& chunks, int32_t minIndicesPerNode) : meshChunks(chunks) {
    nodeCount = 0;
    auto indexData = std::make_shared<IndexData>();
    indexData->reserve(meshChunks.size());
    for (const auto& chunk : meshChunks) {
        SIndexChunk indexChunk;
        if (chunk) {
            // Whole triangles whose indices name vertices of the chunk.
            const uint32_t vertexCount = chunk->getVertexCount();
            const uint32_t* idx = chunk->getIndices();
            const uint32_t count = chunk->getIndexCount() / 3 * 3;
            indexChunk.indices.reserve(count);
            for (uint32_t t = 0; t < count; t += 3) {
                if (idx[t] < vertexCount && idx[t + 1] < vertexCount && idx[t + 2] < vertexCount)
                    indexChunk.indices.insert(indexChunk.indices.end(), idx + t, idx + t + 3);
            }
        }
        // The hierarchy has to read the indices here, before they are moved into indexData and
        // this list is left empty.
        if (chunk) bvh.addTriangles(chunk->getVertices(), chunk->getVertexCount(), indexChunk.indices.data(),
                                    indexChunk.indices.size());
        // A null chunk still gets an empty entry, so entry i of indexData keeps matching mesh
        // chunk i.
        indexData->push_back(std::move(indexChunk));
    }
    bvh.build();
    // The nodes keep a plain pointer to meshChunks, so they are usable only while this Octree
    // lives.
    root = IntrusivePointer<OctreeNode>(new OctreeNode(nodeCount, 0, &meshChunks, indexData, minIndicesPerNode));
}

Octree::~Octree() = default;

bool Octree::intersect(IIntersector& intersector) {
    if (!root) return true;
    if (!intersector.intersectsBox(root->getBoundingBox())) return true;
    if (intersector.visitTriangleBvh(bvh)) return true;
    return root->intersect(intersector);
    return true;
}

OctreeNode::OctreeNode(uint32_t& nodeCounter, uint32_t parentDepth, const Octree::MeshChunkList* chunks,
                       std::shared_ptr<Octree::IndexData> data, int32_t minIndicesPerNode)
    : depth(parentDepth + 1), meshChunks(chunks) {
    ++nodeCounter;
    if (!data || data->empty()) return;

    // Box of every vertex used by the node's triangles.
    bool first = true;
    size_t total = 0;
    for (size_t c = 0; c < data->size(); ++c) {
        const auto& indices = (*data)[c].indices;
        if (indices.empty()) continue;
        const Eigen::Vector3f* vertices = (*chunks)[c]->getVertices();
        for (uint32_t index : indices) {
            if (first) {
                boundingBox.reset(vertices[index]);
                first = false;
            } else {
                boundingBox.addInternalPoint(vertices[index]);
            }
        }
        total += indices.size();
    }
    if (first) return;  // every chunk empty: no index data kept
    indexData = std::move(data);

    // With minIndicesPerNode = 300, a node holding 300 indices (100 triangles) stays a leaf, and
    // one holding 303 is split.
    if (!(static_cast<long long>(total) > minIndicesPerNode) || boundingBox.isEmpty()) return;

    const Eigen::Vector3f centre = boundingBox.getCenter();
    const std::array<Eigen::Vector3f, 8> corners = boundingBox.getCorners();
    for (int i = 0; i < 8; ++i) {
        const BoundingBox childBox(centre.cwiseMin(corners[i]), centre.cwiseMax(corners[i]));

        auto childData = std::make_shared<Octree::IndexData>(indexData->size());
        bool moved = false;
        for (size_t c = 0; c < indexData->size(); ++c) {
            std::vector<uint32_t>& indices = (*indexData)[c].indices;
            if (indices.empty()) continue;
            const Eigen::Vector3f* vertices = (*chunks)[c]->getVertices();
            std::vector<uint32_t> staying;
            std::vector<uint32_t>& moving = (*childData)[c].indices;
            for (size_t t = 0; t + 2 < indices.size(); t += 3) {
                // A triangle moves down only if the octant holds all three corners; one that
                // straddles octants stays here, so inner nodes can carry triangles too. What moved
                // is swapped out of indices before the next octant is tried, which keeps a
                // triangle from landing in two children.
                if (childBox.containsPoint(vertices[indices[t]]) && childBox.containsPoint(vertices[indices[t + 1]]) &&
                    childBox.containsPoint(vertices[indices[t + 2]])) {
                    moving.insert(moving.end(), indices.begin() + t, indices.begin() + t + 3);
                } else {
                    staying.insert(staying.end(), indices.begin() + t, indices.begin() + t + 3);
                }
            }
            if (!moving.empty()) {
                moved = true;
                indices.swap(staying);
            }
        }
        if (moved) {
            // The child counts itself and its descendants through the shared nodeCounter. An
            // octant that took no triangles gets no node, so its slot stays null and walkers must
            // check for that.
            children[i] = IntrusivePointer<OctreeNode>(
                new OctreeNode(nodeCounter, depth, chunks, childData, minIndicesPerNode));
            leaf = false;
        }
    }
}

OctreeNode::~OctreeNode() = default;

uint32_t OctreeNode::getIndexCount() const {
    if (!indexData) return 0;
    size_t n = 0;
    for (const auto& chunk : *indexData) n += chunk.indices.size();
    return static_cast<uint32_t>(n);
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
