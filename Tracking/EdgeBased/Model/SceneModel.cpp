/*
 * Answers intersection queries for two kinds of surface model by handing the intersector on, to
 * the mesh itself or to an octree built over chunks of its buffers. OctreeModel::setMesh builds
 * that octree; while there is none, intersect answers true without a test.
 */
#include "Tracking/EdgeBased/Model/SceneModel.h"

#include "Common/System/Logging.h"

namespace trelvo {
namespace tracking {
namespace scene {

TriangleModel::~TriangleModel() = default;

bool TriangleModel::intersect(IIntersector& intersector) {
    if (!mesh) return true;
    return mesh->intersect(intersector);
}

OctreeModel::OctreeModel(int32_t minIndices) : minIndicesPerNode(minIndices) {}

OctreeModel::~OctreeModel() = default;

bool OctreeModel::intersect(IIntersector& intersector) {
    if (!octree) return true;
    return octree->intersect(intersector);
}

void OctreeModel::clear() {
    octree = IntrusivePointer<Octree>();
    meshChunks.clear();
}

bool OctreeModel::setMesh(const IntrusivePointer<IMesh>& newMesh) {
    if (!newMesh) return false;
    // From here on the old octree and chunks are gone, and the new mesh and box are stored before
    // the checks below, so they stay set even when false is returned.
    clear();
    mesh = newMesh;
    boundingBox = mesh->getBoundingBox();
    if (mesh->getMeshBufferCount() == 0) return false;
    if (mesh->getVertexType() != 0) {
        logError("ERROR: Unknown Vertex type to construct OctreeModel from.");
        return false;
    }
    for (const auto& buffer : mesh->getMeshBuffers()) {
        if (!buffer || buffer->getVertexCount() == 0 || buffer->getIndexCount() == 0) continue;
        meshChunks.push_back(IntrusivePointer<Octree::SMeshChunk>(new Octree::SMeshChunk(*buffer)));
    }
    octree = IntrusivePointer<Octree>(new Octree(meshChunks, minIndicesPerNode));
    return true;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
