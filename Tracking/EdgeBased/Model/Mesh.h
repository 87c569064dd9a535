#ifndef TRELVO_TRACKING_EDGEBASED_MESH_H
#define TRELVO_TRACKING_EDGEBASED_MESH_H

#include "Tracking/EdgeBased/Model/MeshBuffer.h"

#include <vector>

namespace trelvo {

class MobileCamera;

namespace tracking {

class Feature3D;
template <class F>
class UniqueFeatureContainer;

namespace scene {

// A surface made of mesh buffers.
class IMesh : public IIntersectable, public RefCounted {
public:
    ~IMesh() override = 0;
    // Hands each buffer in order to the intersector; stops with false at a
    // false, and with true once the intersector is finished.
    bool intersect(IIntersector& intersector) override;
    virtual int getVertexType() const = 0;
    virtual uint32_t getMeshBufferCount() const;
    virtual IntrusivePointer<MeshBuffer3D> getMeshBuffer(uint32_t index) const;
    virtual IntrusivePointer<MeshBuffer3D> getMeshBuffer(uint32_t index);
    virtual const std::vector<IntrusivePointer<MeshBuffer3D>>& getMeshBuffers() const;
    virtual const BoundingBox& getBoundingBox() const;
    virtual void setBoundingBox(const BoundingBox& box);

    // Moves every feature whose viewing ray (through its image position,
    // from the camera's centre) meets the mesh to the nearest hit. false
    // without a buffer or without features.
    bool projectFeaturesOntoMesh(const MobileCamera& camera, UniqueFeatureContainer<Feature3D>* features);

protected:
    std::vector<IntrusivePointer<MeshBuffer3D>> meshBuffers;
    BoundingBox boundingBox;
};

// A mesh of one buffer of three-float vertices.
class TriangleMesh : public IMesh {
public:
    explicit TriangleMesh(const IntrusivePointer<MeshBuffer3D>& buffer);
    ~TriangleMesh() override;
    // Only the first buffer is handed to the intersector.
    bool intersect(IIntersector& intersector) override;
    int getVertexType() const override { return 0; }

    // No buffer: the all-zero box. Otherwise the first buffer's box grown by
    // every further buffer's box.
    void recalculateBoundingBox();
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
