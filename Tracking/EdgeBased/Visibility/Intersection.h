#ifndef TRELVO_TRACKING_EDGEBASED_INTERSECTION_H
#define TRELVO_TRACKING_EDGEBASED_INTERSECTION_H

#include "Tracking/EdgeBased/Model/BoundingBox.h"

namespace trelvo {
namespace tracking {
namespace scene {

class IIntersector;
class OctreeNode;
class TriangleBvh;
template <class TVertex, class TBoxCorner, class TVertexInterface>
class MeshBuffer;
template <class TVertex>
struct VertexInterface3D;

// The mesh buffer of loaded surface models: three-float vertices.
using MeshBuffer3D = MeshBuffer<Eigen::Vector3f, Eigen::Vector3f, VertexInterface3D<Eigen::Vector3f>>;

// Something a ray query can walk. true means the query may go on; a false
// is passed up unchanged.
class IIntersectable {
public:
    virtual ~IIntersectable() = default;
    virtual bool intersect(IIntersector& intersector) = 0;
};

// A query walking the scene objects.
class IIntersector {
public:
    virtual ~IIntersector() = default;
    virtual bool visitMeshBuffer(MeshBuffer3D& buffer) = 0;
    virtual bool visitOctreeNode(OctreeNode& node) = 0;
    // Whether the query's ray can meet anything inside the box.
    virtual bool intersectsBox(const BoundingBox& box) = 0;
    // Whether the query has its answer and the walk may stop early.
    virtual bool isFinished() { return false; }
    // A model with a triangle hierarchy offers it first: true when the query
    // took its answer from it, false to walk the model's own parts.
    virtual bool visitTriangleBvh(const TriangleBvh&) { return false; }
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
