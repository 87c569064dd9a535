#ifndef TRELVO_TRACKING_EDGEBASED_RAYINTERSECTION_H
#define TRELVO_TRACKING_EDGEBASED_RAYINTERSECTION_H

// Ray queries on scene models: the nearest hit of a ray, and whether the
// surface occludes a point (first hit closer than a limit, octree children
// visited front to back).

#include <cfloat>
#include <cstdint>

#include <Eigen/Core>

#include "Common/Math/TargetedRay.h"
#include "Tracking/EdgeBased/Visibility/Octree.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"

namespace trelvo {
namespace tracking {
namespace scene {

using Ray3 = math::TargetedRay<Eigen::Vector3f>;

// Slab test: the ray meets the box when entry <= exit and entry <= 1 (no test
// that the box lies in front of the origin).
bool rayIntersectsBox(const BoundingBox& box, const Ray3& ray);
bool rayIntersectsBox(const BoundingBox& box, const Ray3& ray, float& entry, float& exit);

// The ray parameter of a triangle hit (t = 1 at the target), 0 for none; only
// the low byte of cullFlag is read (set: front sides only).
float rayTriangleIntersection(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction,
                              const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c,
                              int32_t cullFlag);

// Counts every hit with t > 1e-9 and keeps the smallest such t.
class IntersectWithRay : public IIntersector {
public:
    IntersectWithRay(const Ray3& ray, int32_t cullFlag) : ray(ray), cullFlag(cullFlag) {}
    IntersectWithRay(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, int32_t cullFlag)
        : ray(origin, direction), cullFlag(cullFlag) {}
    ~IntersectWithRay() override = default;

    bool visitMeshBuffer(MeshBuffer3D& buffer) override;
    bool visitOctreeNode(OctreeNode& node) override;
    bool intersectsBox(const BoundingBox& box) override { return rayIntersectsBox(box, ray); }

    Ray3 ray;
    int32_t cullFlag;
    const Octree::SIndexChunk* indexOverride = nullptr;
    float nearestDistance = FLT_MAX;
    int32_t hitCount = 0;
};

// Occluded once a hit with 1e-9 < t <= maxParameter is found.
class OcclusionTestWithRay : public IIntersector {
public:
    OcclusionTestWithRay(const Ray3& ray, int32_t cullFlag, float maxParameter)
        : ray(ray), cullFlag(cullFlag), maxParameter(maxParameter) {}
    ~OcclusionTestWithRay() override = default;

    bool visitMeshBuffer(MeshBuffer3D& buffer) override;
    bool visitOctreeNode(OctreeNode& node) override;
    bool intersectsBox(const BoundingBox& box) override { return rayIntersectsBox(box, ray); }
    bool isFinished() override { return isOccluded; }
    // The nearest hit up to the first one within maxParameter, as the
    // octree walk finds it.
    bool visitTriangleBvh(const TriangleBvh& bvh) override;

    Ray3 ray;
    int32_t cullFlag;
    float maxParameter;
    const Octree::SIndexChunk* indexOverride = nullptr;
    float nearestParameter = FLT_MAX;
    bool isOccluded = false;
    // Cleared by callers that only read isOccluded: a triangle hierarchy then
    // looks for hits up to maxParameter only (nearestParameter stays FLT_MAX
    // when there is none).
    bool wantsNearestBeyondLimit = true;
};

// Types 0 (triangle) and 1 (octree); other types are reported.
bool isIntersectable(const IntrusivePointer<IModel>& model);
// The model's intersectable part (not counted), or null for another type.
IIntersectable* getAsIntersectable(const IntrusivePointer<IModel>& model);

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
