#include "engine/scene/CSceneRayCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/scene/SceneNodeRayTests.h"

namespace vela {
namespace scene {

namespace {

// The prefilter tests a segment this much longer than the ray, against boxes widened by
// kWiden of the coordinates' size: far above the rounding of the exact tests, so no node
// a query could take is left out.
const f32 kLonger = 1.01f;
const f32 kWiden = 1e-4f;

}  // namespace

void CSceneRayCache::build(ISceneNode* root, ISceneCollisionManager* collision,
                           const std::vector<core::line3d<f32>>& rays, bool triangles) {
  Root = root;
  Collision = collision;
  Triangles = triangles;
  Rays = rays;
  Entries.clear();
  Candidates.resize(rays.size());
  for (std::vector<size_t>& list : Candidates) list.clear();
  if (root) flatten(root);
}

// Each node is listed, and sorted into the rays' candidates, in one visit while it is at hand.
void CSceneRayCache::flatten(ISceneNode* node) {
  for (ISceneNode* child : node->getChildren()) {
    if (!child->isVisible()) continue;
    const size_t index = Entries.size();
    Entries.emplace_back();
    Entry& e = Entries.back();
    e.node = child;
    e.selector = child->getTriangleSelector();
    e.invertible = child->getAbsoluteTransformation().getInverse(e.inverse);
    if (!Triangles || e.selector) {  // else it takes no part and cuts off nothing
      // A node that cuts off its subtree when it passes the filter stays to do so.
      const bool always = !e.invertible || (Triangles && child->getType() == ESNT_BILLBOARD);
      const core::aabbox3df* box = always ? nullptr : &child->getBoundingBox();
      for (size_t r = 0; r < Rays.size(); ++r)
        if (always || mayMeet(e.inverse, *box, Rays[r])) Candidates[r].push_back(index);
    }
    flatten(child);
    Entries[index].subtreeEnd = Entries.size();
  }
}

bool CSceneRayCache::mayMeet(const core::CMatrix4& inverse, const core::aabbox3df& box,
                             const core::line3d<f32>& ray) {
  core::vector3df s = ray.start, e = ray.end;
  inverse.transformVect(s);
  inverse.transformVect(e);
  const f32 o[3] = {s.X, s.Y, s.Z};
  const f32 d[3] = {(e.X - s.X) * kLonger, (e.Y - s.Y) * kLonger, (e.Z - s.Z) * kLonger};
  const f32 mn[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
  const f32 mx[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
  f32 size = 1.f;
  for (int a = 0; a < 3; ++a) {
    size = std::max(size, std::max(std::fabs(o[a]), std::fabs(o[a] + d[a])));
    size = std::max(size, std::max(std::fabs(mn[a]), std::fabs(mx[a])));
  }
  const f32 widen = size * kWiden;
  f32 t0 = 0.f, t1 = 1.f;
  for (int a = 0; a < 3; ++a) {
    const f32 lo = mn[a] - widen, hi = mx[a] + widen;
    if (std::fabs(d[a]) < 1e-30f) {
      if (o[a] < lo || o[a] > hi) return false;
      continue;
    }
    const f32 inv = 1.f / d[a];
    f32 ta = (lo - o[a]) * inv, tb = (hi - o[a]) * inv;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

ISceneNode* CSceneRayCache::nodeOnRay(size_t ray, s32 idBitMask, bool skipDebugObjects) {
  if (ray >= Rays.size() || !Collision) return nullptr;
  const core::line3d<f32>& line = Rays[ray];
  ISceneNode* best = nullptr;
  f32 bestDistSQ = FLT_MAX;
  core::line3d<f32> shortRay = line;
  // Past the ray's length the shortened ray may leave the prefiltered segment (only when
  // the start lies in a box): the whole scene answers then.
  const f64 reachSQ = static_cast<f64>(line.getLengthSQ());
  size_t skipUntil = 0;
  for (size_t i : Candidates[ray]) {
    if (i < skipUntil) continue;
    const Entry& e = Entries[i];
    if (!nodePassesRayFilter(e.node, idBitMask, skipDebugObjects)) continue;
    if (!e.invertible) {
      skipUntil = e.subtreeEnd;
      continue;
    }
    nodeBoxOnRay(e.node, e.inverse, line, shortRay, bestDistSQ, best);
    if (static_cast<f64>(bestDistSQ) > reachSQ && best)
      return Collision->getNodeOnRay(line, idBitMask, skipDebugObjects, Root);
  }
  return best;
}

ISceneNode* CSceneRayCache::nodeAndPointOnRay(size_t ray, core::vector3df& outPoint, core::triangle3df& outTriangle,
                                              s32 idBitMask, bool skipDebugObjects) {
  if (ray >= Rays.size() || !Collision) return nullptr;
  const core::line3d<f32>& line = Rays[ray];
  ISceneNode* best = nullptr;
  f32 bestDistSQ = FLT_MAX;
  core::line3d<f32> shortRay = line;
  size_t skipUntil = 0;
  for (size_t i : Candidates[ray]) {
    if (i < skipUntil) continue;
    const Entry& e = Entries[i];
    if (!nodePassesRayFilter(e.node, idBitMask, skipDebugObjects)) continue;
    if (!e.invertible) {
      skipUntil = e.subtreeEnd;
      continue;
    }
    nodeTrianglesOnRay(Collision, e.node, e.selector, e.inverse, line, shortRay, bestDistSQ, best, outPoint,
                       outTriangle);
  }
  return best;
}

}  // namespace scene
}  // namespace vela
