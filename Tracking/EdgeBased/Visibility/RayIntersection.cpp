/*
 * Runs two kinds of ray query over meshes and octrees, and uses one of them to lift image features
 * onto a model's surface. One query visits every triangle its ray may reach and keeps a hit count
 * and the smallest parameter; the other stops as soon as a hit lies within its limit. Both test a
 * node's children first and then the node's own triangles, handing the node's index list to the
 * buffer visit through indexOverride. Only the occlusion query accepts the triangle hierarchy, so
 * the counting query walks the octants.
 */
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"

#include <algorithm>
#include <cmath>

#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Ray.h"
#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace tracking {
namespace scene {

namespace {

// Hits must lie strictly above this parameter, which also drops the 0 that rayTriangleIntersection
// returns for a miss.
const float MIN_HIT = 1e-9f;

// Calls visit(t) for the parameter of every triangle of the buffer (or of the
// override's list); stops when visit answers false.
template <class Visit>
void forEachTriangle(MeshBuffer3D& buffer, const Octree::SIndexChunk* override, const Ray3& ray,
                     int32_t cullFlag, Visit visit) {
    const Eigen::Vector3f* v = buffer.getVertices();
    const uint32_t* idx = override ? override->indices.data() : buffer.getIndices();
    const size_t count = override ? override->indices.size() : size_t(buffer.getIndexCount());
    const uint32_t vertexCount = buffer.getVertexCount();
    for (size_t i = 0; i + 2 < count; i += 3) {
        if (idx[i] >= vertexCount || idx[i + 1] >= vertexCount || idx[i + 2] >= vertexCount) continue;
        const float t = rayTriangleIntersection(ray.origin, ray.direction, v[idx[i]], v[idx[i + 1]], v[idx[i + 2]],
                                                cullFlag);
        if (!visit(t)) return;
    }
}

}  // namespace

// Intersects the ray's parameter intervals of the three axes; min and max put each interval in
// order when the direction is negative. Intervals [0.2, 0.6], [0.1, 0.5] and [0.3, 0.9] give entry
// 0.3 and exit 0.5, a hit. If the last were [0.55, 0.9], entry 0.55 would exceed exit 0.5, a miss.
// entry and exit are written in both cases, and entry is negative when the origin is inside the
// box.
bool rayIntersectsBox(const BoundingBox& box, const Ray3& ray, float& entry, float& exit) {
    float tEntry = 0.f, tExit = 0.f;
    for (int a = 0; a < 3; ++a) {
        const float t1 = (box.minCorner[a] - ray.origin[a]) * ray.reciprocalDirection[a];
        const float t2 = (box.maxCorner[a] - ray.origin[a]) * ray.reciprocalDirection[a];
        const float axisEntry = std::min(t1, t2);
        const float axisExit = std::max(t1, t2);
        if (a == 0) {
            tEntry = axisEntry;
            tExit = axisExit;
        } else {
            tEntry = std::max(tEntry, axisEntry);
            tExit = std::min(tExit, axisExit);
        }
    }
    entry = tEntry;
    exit = tExit;
    return tEntry <= tExit && tEntry <= 1.f;
}

bool rayIntersectsBox(const BoundingBox& box, const Ray3& ray) {
    float entry, exit;
    return rayIntersectsBox(box, ray, entry, exit);
}

float rayTriangleIntersection(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction,
                              const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c,
                              int32_t cullFlag) {
    return math::intersectRayTriangle(origin, direction, a, b, c, (cullFlag & 0xFF) != 0);
}

bool IntersectWithRay::visitMeshBuffer(MeshBuffer3D& buffer) {
    // The visitor keeps answering true, because hitCount needs all the hits and not just the
    // nearest.
    forEachTriangle(buffer, indexOverride, ray, cullFlag, [this](float t) {
        if (t > MIN_HIT) {
            ++hitCount;
            nearestDistance = std::min(nearestDistance, t);
        }
        return true;
    });
    return true;
}

bool IntersectWithRay::visitOctreeNode(OctreeNode& node) {
    for (int i = 0; i < 8; ++i) {
        const IntrusivePointer<OctreeNode>& child = node.getChild(i);
        if (!child || !rayIntersectsBox(child->getBoundingBox(), ray)) continue;
        child->intersect(*this);
    }
    const Octree::IndexData* data = node.getIndexData();
    const Octree::MeshChunkList* chunks = node.getMeshChunks();
    if (!data || !chunks) return false;
    for (size_t i = 0; i < data->size() && i < chunks->size(); ++i) {
        // visitMeshBuffer reads this list in place of the buffer's own indices, so it must be set
        // before each chunk is visited; otherwise the triangles of another node or chunk would be
        // tested.
        indexOverride = &(*data)[i];
        (*chunks)[i]->intersect(*this);
    }
    return true;
}

bool OcclusionTestWithRay::visitMeshBuffer(MeshBuffer3D& buffer) {
    forEachTriangle(buffer, indexOverride, ray, cullFlag, [this](float t) {
        // With maxParameter 0.95 and hits at 1.4, 1.2 and 0.8 in that order, nearestParameter goes
        // 1.4, 1.2, 0.8 and the loop ends at 0.8. Once isOccluded is set, a nearer hit may remain
        // unseen.
        if (t > MIN_HIT && t < nearestParameter) {
            nearestParameter = t;
            if (t <= maxParameter) {
                isOccluded = true;
                return false;
            }
        }
        return true;
    });
    return true;
}

bool OcclusionTestWithRay::visitOctreeNode(OctreeNode& node) {
    struct Entry {
        float t;
        int slot;
    };
    Entry entries[8];
    int count = 0;
    for (int i = 0; i < 8; ++i) {
        const IntrusivePointer<OctreeNode>& child = node.getChild(i);
        float entry, exit;
        if (!child || !rayIntersectsBox(child->getBoundingBox(), ray, entry, exit)) continue;
        entries[count++] = {entry, i};
    }
    // Visiting the child entered first raises the chance of an early stop. Children with equal
    // entry keep their slot order.
    std::stable_sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.t < b.t; });
    for (int k = 0; k < count; ++k) {
        node.getChild(entries[k].slot)->intersect(*this);
        if (isOccluded) return true;
    }
    const Octree::IndexData* data = node.getIndexData();
    const Octree::MeshChunkList* chunks = node.getMeshChunks();
    if (!data || !chunks) return false;
    for (size_t i = 0; i < data->size() && i < chunks->size(); ++i) {
        indexOverride = &(*data)[i];
        (*chunks)[i]->intersect(*this);
        if (isOccluded) break;
    }
    return true;
}

bool OcclusionTestWithRay::visitTriangleBvh(const TriangleBvh& bvh) {
    const bool cull = (cullFlag & 0xFF) != 0;
    float t = FLT_MAX;
    if (wantsNearestBeyondLimit)
        t = bvh.nearestHit(ray.origin, ray.direction, cull, MIN_HIT, maxParameter);
    else
        bvh.anyHit(ray.origin, ray.direction, cull, MIN_HIT, maxParameter, t);
    if (t < nearestParameter) nearestParameter = t;
    if (t <= maxParameter) isOccluded = true;
    // Returning true even without a hit tells Octree::intersect that the query is answered, so the
    // octants are not walked as well.
    return true;
}

bool isIntersectable(const IntrusivePointer<IModel>& model) {
    // A null model takes type -1 and so ends in the error branch.
    const int type = model ? int(model->getType()) : -1;
    if (type == TriangleModelType || type == OctreeModelType) return true;
    logError("ERROR: IIntersectable::isIntersectable(EModelType): Unknown model type (%i).", type);
    return false;
}

IIntersectable* getAsIntersectable(const IntrusivePointer<IModel>& model) {
    const int type = model ? int(model->getType()) : -1;
    // The downcast relies on the type tag just compared; a new model type needs its own branch
    // here and in isIntersectable.
    if (type == TriangleModelType) return static_cast<TriangleModel*>(model.get());
    if (type == OctreeModelType) return static_cast<OctreeModel*>(model.get());
    logError("ERROR: IIntersectable::getAsIntersectable(IModel): Unknown model type (%i).", type);
    return nullptr;
}

// Casts a ray from the camera centre through each feature and replaces the feature's image
// position with the nearest surface point. On entry f.x and f.y are image coordinates, on a hit
// they become model coordinates, so a second call on the same features would misread them.
bool IMesh::projectFeaturesOntoMesh(const MobileCamera& camera, UniqueFeatureContainer<Feature3D>* features) {
    if (getMeshBufferCount() == 0 || !features) return false;
    const math::FMatrix& pose = camera.getPose();
    // Inverse pose: R^T and the camera centre -R^T t.
    float R[9], t[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) R[3 * i + j] = pose.data[4 * i + j];
        t[i] = pose.data[4 * i + 3];
    }
    const Eigen::Vector3f c(-(R[0] * t[0] + R[3] * t[1] + R[6] * t[2]), -(R[1] * t[0] + R[4] * t[1] + R[7] * t[2]),
                            -(R[2] * t[0] + R[5] * t[1] + R[8] * t[2]));
    for (auto& entry : *features) {
        Feature3D& f = entry.second;
        float xn, yn;
        if (!camera.imageToNormalized(&f.x, &f.y, &xn, &yn)) continue;
        // The negative factor makes a unit direction along the camera's -z axis: xn = yn = 0 gives
        // (0, 0, -1). With unit length, the hit parameter is also the distance from c.
        const float k = -1.f / std::sqrt(xn * xn + yn * yn + 1.f);
        const float dc[3] = {k * xn, k * yn, k};
        const Eigen::Vector3f d(R[0] * dc[0] + R[3] * dc[1] + R[6] * dc[2], R[1] * dc[0] + R[4] * dc[1] + R[7] * dc[2],
                                R[2] * dc[0] + R[5] * dc[1] + R[8] * dc[2]);
        // A cullFlag of 0 lets triangles be hit from either side.
        IntersectWithRay query(c, d, 0);
        intersect(query);
        if (query.hitCount > 0 && query.nearestDistance > MIN_HIT) {
            const Eigen::Vector3f p = c + query.nearestDistance * d;
            f.x = p.x();
            f.y = p.y();
            f.z = p.z();
        }
    }
    return true;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
