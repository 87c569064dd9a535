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

// The prefilter tests a segment this much longer than the ray against the world box of a
// node's box, widened by kWiden of the coordinates' size: far above the rounding of the
// exact tests in the node's frame, so no node a query could take is left out.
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
  Reaches.resize(rays.size());
  for (size_t r = 0; r < rays.size(); ++r) {
    const core::line3d<f32>& ray = rays[r];
    const f32 o[3] = {ray.start.X, ray.start.Y, ray.start.Z};
    const f32 d[3] = {(ray.end.X - o[0]) * kLonger, (ray.end.Y - o[1]) * kLonger, (ray.end.Z - o[2]) * kLonger};
    Reaches[r].size = 1.f;
    for (int a = 0; a < 3; ++a) {
      Reaches[r].origin[a] = o[a];
      Reaches[r].moves[a] = std::fabs(d[a]) >= 1e-30f;
      Reaches[r].inverseStep[a] = Reaches[r].moves[a] ? 1.f / d[a] : 0.f;
      Reaches[r].size = std::max(Reaches[r].size, std::max(std::fabs(o[a]), std::fabs(o[a] + d[a])));
    }
  }
  Candidates.resize(rays.size());
  for (std::vector<size_t>& list : Candidates) list.clear();
  Meets.assign(rays.size(), 0);
  if (root) flatten(root);
}

// Whether getInverse is sure to succeed: the determinant is far from both the threshold
// and the rounding of any way of computing it (Hadamard's bound scales that).
namespace {

bool surelyInvertible(const core::CMatrix4& m) {
  const f32* M = m.pointer();
  if (M[3] != 0.f || M[7] != 0.f || M[11] != 0.f || M[15] != 1.f) return false;
  const f64 a = M[0], b = M[4], c = M[8], d = M[1], e = M[5], f = M[9], g = M[2], h = M[6], i = M[10];
  const f64 det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  const f64 bound = std::sqrt((a * a + d * d + g * g) * (b * b + e * e + h * h) * (c * c + f * f + i * i));
  return std::fabs(det) > 1e-30 && std::fabs(det) > 1e-6 * bound;
}

}  // namespace

// Each node is listed, and sorted into the rays' candidates, in one visit while it is at hand.
void CSceneRayCache::flatten(ISceneNode* node) {
  for (ISceneNode* child : node->getChildren()) {
    if (!child->isVisible()) continue;
    const size_t index = Entries.size();
    Entries.emplace_back();
    Entry& e = Entries.back();
    e.node = child;
    e.selector = child->getTriangleSelector();
    const core::CMatrix4& toWorld = child->getAbsoluteTransformation();
    bool haveInverse = false;
    e.invertible = surelyInvertible(toWorld);
    if (!e.invertible) e.invertible = haveInverse = toWorld.getInverse(e.inverse);
    if (!Triangles || e.selector) {  // else it takes no part and cuts off nothing
      // A node that cuts off its subtree when it passes the filter stays to do so.
      const bool always = !e.invertible || (Triangles && child->getType() == ESNT_BILLBOARD);
      bool any = always;
      if (!always) {
        core::aabbox3df box = child->getBoundingBox();
        toWorld.transformBoxEx(box);
        for (size_t r = 0; r < Rays.size(); ++r) any |= (Meets[r] = mayMeet(box, Reaches[r])) != 0;
      }
      if (any && e.invertible && !haveInverse && !toWorld.getInverse(e.inverse)) e.invertible = false;
      for (size_t r = 0; r < Rays.size(); ++r)
        if (!e.invertible || always || Meets[r]) Candidates[r].push_back(index);
    }
    flatten(child);
    Entries[index].subtreeEnd = Entries.size();
  }
}

bool CSceneRayCache::mayMeet(const core::aabbox3df& box, const Reach& ray) {
  const f32 mn[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
  const f32 mx[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
  f32 size = ray.size;
  for (int a = 0; a < 3; ++a) size = std::max(size, std::max(std::fabs(mn[a]), std::fabs(mx[a])));
  const f32 widen = size * kWiden;
  f32 t0 = 0.f, t1 = 1.f;
  for (int a = 0; a < 3; ++a) {
    const f32 lo = mn[a] - widen, hi = mx[a] + widen;
    if (!ray.moves[a]) {
      if (ray.origin[a] < lo || ray.origin[a] > hi) return false;
      continue;
    }
    f32 ta = (lo - ray.origin[a]) * ray.inverseStep[a], tb = (hi - ray.origin[a]) * ray.inverseStep[a];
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
