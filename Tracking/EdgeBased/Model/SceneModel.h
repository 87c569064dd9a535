#ifndef TRELVO_TRACKING_EDGEBASED_SCENEMODEL_H
#define TRELVO_TRACKING_EDGEBASED_SCENEMODEL_H

#include <vector>

#include <Eigen/Core>

#include "Tracking/EdgeBased/Model/Mesh.h"
#include "Tracking/EdgeBased/Visibility/Octree.h"

namespace trelvo {

class MobileCamera;
namespace graphics {
class ImagePyramid;
}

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
    // Whether a mesh with at least one triangle is set.
    bool hasGeometry() const;

    // Every triangle projected with the camera's pose (three image points
    // each, in storage order); triangles reaching behind the plane z = nearZ
    // (camera frame, nearZ < 0) are clipped to its front part and follow the
    // others. clipped3D receives the clipped triangles in camera coordinates.
    // Answers the number of image triangles.
    int projectModelTriangles(const MobileCamera& camera, float nearZ, std::vector<Eigen::Vector2f>& points2D,
                              std::vector<Eigen::Vector3f>& clipped3D) const;
    // Every level of the mask 0, the projected model 255. False, mask
    // untouched, without geometry or mask.
    bool renderSilhouetteMask(const MobileCamera& camera, graphics::ImagePyramid* mask, float nearZ) const;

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
