#ifndef TRELVO_TESTS_RENDERING_PICKINGBRUTEFORCE_H
#define TRELVO_TESTS_RENDERING_PICKINGBRUTEFORCE_H

// A brute-force ray test over model geometries: every triangle in world
// space, every node box in its node's frame; the reference picking is
// checked (and benchmarked) against.

#include "Rendering/Geometries/Geometry3D.h"

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/CMatrix4.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace trelvo {
namespace picktest {

// What the ray test finds for one geometry.
struct BruteHit {
    IGeometry* geometry;
    float distance;
    vela::core::vector3df point;   // world
    vela::core::vector3df normal;  // world, unit
};

// One pickable geometry with its world triangles and its node's box and transforms.
struct PickTarget {
    IGeometry* geometry;
    vela::core::aabbox3df box;
    vela::core::CMatrix4 toWorld;
    vela::core::CMatrix4 toNode;
    std::vector<vela::core::vector3df> triangles;  // three corners each
};

inline bool rayTriangle(const vela::core::vector3df& start, const vela::core::vector3df& dir, float length,
                        const vela::core::vector3df& a, const vela::core::vector3df& b, const vela::core::vector3df& c,
                        float& t)
{
    const vela::core::vector3df e1 = b - a, e2 = c - a;
    const vela::core::vector3df p = dir.crossProduct(e2);
    const float det = e1.dotProduct(p);
    if (std::fabs(det) < 1e-9f)
        return false;
    const vela::core::vector3df s = start - a;
    const float u = s.dotProduct(p) / det;
    const vela::core::vector3df q = s.crossProduct(e1);
    const float v = dir.dotProduct(q) / det;
    t = e2.dotProduct(q) / det;
    return u >= 0 && v >= 0 && u + v <= 1 && t > 0 && t < length;
}

// Slab test of the ray against the box in the node's frame; distance of the entry point in world units.
inline bool rayBox(const vela::core::line3d<vela::f32>& ray, const PickTarget& target, float& distance)
{
    vela::core::vector3df s = ray.start, e = ray.end;
    target.toNode.transformVect(s);
    target.toNode.transformVect(e);
    const vela::core::aabbox3df& box = target.box;
    const float o[3] = {s.X, s.Y, s.Z}, d[3] = {e.X - s.X, e.Y - s.Y, e.Z - s.Z};
    const float mn[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const float mx[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    float t0 = 0, t1 = 1;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-12f) {
            if (o[a] < mn[a] - 1e-3f || o[a] > mx[a] + 1e-3f)
                return false;
            continue;
        }
        float ta = (mn[a] - o[a]) / d[a], tb = (mx[a] - o[a]) / d[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1 + 1e-6f)
        return false;
    vela::core::vector3df entry(o[0] + d[0] * t0, o[1] + d[1] * t0, o[2] + d[2] * t0);
    target.toWorld.transformVect(entry);
    distance = entry.getDistanceFrom(ray.start);
    return true;
}

// The visible, pickable model geometries as the scene holds them now
// (their world triangles only when asked: the box test needs none).
inline std::vector<PickTarget> pickTargets(const std::vector<Geometry3D*>& geometries, bool withTriangles = true)
{
    std::vector<PickTarget> out;
    out.reserve(geometries.size());
    for (Geometry3D* g : geometries) {
        vela::scene::IAnimatedMeshSceneNode* node = g->getMeshNode();
        // Shown: also its coordinate system (content of one not tracked is hidden).
        if (!g->isVisible() || !g->isPickingEnabled() || !node->isTrulyVisible())
            continue;
        PickTarget t;
        t.geometry = g;
        t.box = node->getBoundingBox();
        t.toWorld = node->getAbsoluteTransformation();
        if (!t.toWorld.getInverse(t.toNode))
            continue;
        const vela::scene::IMesh* mesh = node->getMesh()->getMesh(0);
        for (vela::u32 b = 0; withTriangles && b < mesh->getMeshBufferCount(); ++b) {
            const vela::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
            for (vela::u32 i = 0; i < buffer->getIndexCount(); ++i) {
                vela::core::vector3df v = buffer->getPosition(buffer->getIndices()[i]);
                t.toWorld.transformVect(v);
                t.triangles.push_back(v);
            }
        }
        t.triangles.resize(t.triangles.size() / 3 * 3);
        out.push_back(std::move(t));
    }
    return out;
}

// Every target the ray meets, nearest first.
inline std::vector<BruteHit> bruteForce(const vela::core::line3d<vela::f32>& ray, const std::vector<PickTarget>& targets,
                                        bool triangles)
{
    std::vector<BruteHit> hits;
    const vela::core::vector3df dir = (ray.end - ray.start).normalize();
    const float length = ray.getLength();
    for (const PickTarget& target : targets) {
        if (!triangles) {
            float d;
            if (rayBox(ray, target, d))
                hits.push_back(BruteHit{target.geometry, d, {}, {}});
            continue;
        }
        BruteHit best{target.geometry, FLT_MAX, {}, {}};
        const std::vector<vela::core::vector3df>& v = target.triangles;
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            float t;
            if (rayTriangle(ray.start, dir, length, v[i], v[i + 1], v[i + 2], t) && t < best.distance) {
                best.distance = t;
                best.point = ray.start + dir * t;
                best.normal = (v[i + 1] - v[i]).crossProduct(v[i + 2] - v[i]).normalize();
            }
        }
        if (best.distance < FLT_MAX)
            hits.push_back(best);
    }
    std::sort(hits.begin(), hits.end(), [](const BruteHit& a, const BruteHit& b) { return a.distance < b.distance; });
    return hits;
}

}  // namespace picktest
}  // namespace trelvo

#endif
