#ifndef TRELVO_TRACKING_EDGEBASED_SCENEMODEL_H
#define TRELVO_TRACKING_EDGEBASED_SCENEMODEL_H

#include "Tracking/EdgeBased/Mesh.h"
#include "Tracking/EdgeBased/Octree.h"

namespace trelvo {
namespace tracking {
namespace scene {

enum EModelType { TriangleModelType = 0, OctreeModelType = 1 };

class IModel : public RefCounted {
public:
    ~IModel() override = default;
    virtual EModelType getType() const = 0;
};

// A surface model that walks its mesh directly.
class TriangleModel : public IModel, public IIntersectable {
public:
    TriangleModel() = default;
    ~TriangleModel() override;
    EModelType getType() const override { return TriangleModelType; }
    // Forwards to the mesh; true without a mesh.
    bool intersect(IIntersector& intersector) override;

    void setMesh(const IntrusivePointer<IMesh>& newMesh) { mesh = newMesh; }
    IntrusivePointer<IMesh> getMesh() const { return mesh; }

private:
    IntrusivePointer<IMesh> mesh;
};

// A surface model indexed by an octree for fast ray queries.
class OctreeModel : public IModel, public IIntersectable {
public:
    explicit OctreeModel(int32_t minIndicesPerNode);
    ~OctreeModel() override;
    EModelType getType() const override { return OctreeModelType; }
    virtual const BoundingBox& getBoundingBox() const { return boundingBox; }
    // Forwards to the octree; true without one.
    bool intersect(IIntersector& intersector) override;

    // Copies the mesh's buffers into chunks and builds the octree. false for
    // a null mesh, a mesh without buffers or of an unknown vertex type.
    bool setMesh(const IntrusivePointer<IMesh>& newMesh);
    // Releases the octree and the chunks.
    void clear();
    IntrusivePointer<Octree> getOctree() const { return octree; }
    IntrusivePointer<IMesh> getMesh() const { return mesh; }
    const Octree::MeshChunkList& getMeshChunks() const { return meshChunks; }
    int32_t getMinIndicesPerNode() const { return minIndicesPerNode; }

private:
    BoundingBox boundingBox;
    IntrusivePointer<Octree> octree;
    Octree::MeshChunkList meshChunks;
    int32_t minIndicesPerNode;
    IntrusivePointer<IMesh> mesh;
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
