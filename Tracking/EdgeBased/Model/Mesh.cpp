/*
 * Passes intersection queries from a mesh down to its buffers and keeps a mesh-level box derived
 * from the boxes the buffers already hold. That box is stored, not computed on demand, so a
 * buffer's own box must be up to date before the mesh's is recalculated, and later changes to a
 * buffer do not reach it by themselves.
 */
#include "Tracking/EdgeBased/Model/Mesh.h"

namespace trelvo {
namespace tracking {
namespace scene {

// Pure virtual in the class, yet derived destructors call it, so it still needs this definition.
IMesh::~IMesh() = default;

bool IMesh::intersect(IIntersector& intersector) {
    for (const auto& buffer : meshBuffers) {
        if (!buffer) continue;
        if (!buffer->intersect(intersector)) return false;
        if (intersector.isFinished()) return true;
    }
    return true;
}

uint32_t IMesh::getMeshBufferCount() const {
    return static_cast<uint32_t>(meshBuffers.size());
}

IntrusivePointer<MeshBuffer3D> IMesh::getMeshBuffer(uint32_t index) const {
    if (index >= meshBuffers.size()) return IntrusivePointer<MeshBuffer3D>();
    return meshBuffers[index];
}

IntrusivePointer<MeshBuffer3D> IMesh::getMeshBuffer(uint32_t index) {
    if (index >= meshBuffers.size()) return IntrusivePointer<MeshBuffer3D>();
    return meshBuffers[index];
}

const std::vector<IntrusivePointer<MeshBuffer3D>>& IMesh::getMeshBuffers() const {
    return meshBuffers;
}

const BoundingBox& IMesh::getBoundingBox() const {
    return boundingBox;
}

void IMesh::setBoundingBox(const BoundingBox& box) {
    boundingBox = box;
}

TriangleMesh::TriangleMesh(const IntrusivePointer<MeshBuffer3D>& buffer) {
    if (buffer) meshBuffers.push_back(buffer);
}

TriangleMesh::~TriangleMesh() = default;

bool TriangleMesh::intersect(IIntersector& intersector) {
    // Having nothing to test counts as success, the same answer the base class gives for an empty
    // list.
    if (meshBuffers.empty() || !meshBuffers[0]) return true;
    return meshBuffers[0]->intersect(intersector);
}

void TriangleMesh::recalculateBoundingBox() {
    if (meshBuffers.empty()) {
        boundingBox = BoundingBox(Eigen::Vector3f::Zero(), Eigen::Vector3f::Zero());
        return;
    }
    boundingBox = meshBuffers[0]->getBoundingBox();
    // The two extreme corners are enough to enclose another axis-aligned box.
    for (size_t i = 1; i < meshBuffers.size(); ++i) {
        boundingBox.addInternalPoint(meshBuffers[i]->getBoundingBox().maxCorner);
        boundingBox.addInternalPoint(meshBuffers[i]->getBoundingBox().minCorner);
    }
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
