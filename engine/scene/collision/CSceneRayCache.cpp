#include "engine/scene/collision/CSceneRayCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/scene/collision/SceneNodeRayTests.h"

namespace vela {
namespace scene {

namespace {

// The prefilter tests a segment this much longer than the ray against the world box of a
// node's box, widened by kWiden of the coordinates' size: far above the rounding of the
// exact tests in the node's frame, so no node a query could take is left out.
const f32 kLonger = 1.01f;
const f32 kWiden = 1e-4f;
// A node whose widened box the ray enters beyond the best hit times this (squared) cannot be nearer.
const f32 kPassOver = 1.0201f;

}  // namespace

CSceneRayCache::Reach CSceneRayCache::reachOf(const core::line3d<f32>& ray) {
  Reach reach;
  const f32 o[3] = {ray.start.X, ray.start.Y, ray.start.Z};
  const f32 d[3] = {(ray.end.X - o[0]) * kLonger, (ray.end.Y - o[1]) * kLonger, (ray.end.Z - o[2]) * kLonger};
  reach.size = 1.f;
  for (int a = 0; a < 3; ++a) {
    reach.origin[a] = o[a];
    reach.moves[a] = std::fabs(d[a]) >= 1e-30f;
    reach.inverseStep[a] = reach.moves[a] ? 1.f / d[a] : 0.f;
    reach.size = std::max(reach.size, std::max(std::fabs(o[a]), std::fabs(o[a] + d[a])));
  }
  reach.length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return reach;
}

void CSceneRayCache::build(ISceneNode* root, ISceneCollisionManager* collision,
                           const std::vector<core::line3d<f32>>& rays, bool triangles) {
  const u64 generation = ISceneNode::getSceneGeneration();
  const u64 sceneWide = ISceneNode::getSceneWideGeneration();
  const u64 shape = ISceneNode::getTreeGeneration() + ISceneNode::getVisibilityGeneration();
  Triangles = triangles;
  if (!Walked || root != Root || collision != Collision) {
    Root = root;
    Collision = collision;
    Generation = generation;
    SceneWideGeneration = sceneWide;
    ShapeGeneration = shape;
    walkScene();
  } else if (generation != Generation) {
    const u64 since = Generation;
    const bool sameShape = shape == ShapeGeneration;
    const bool stamped = sceneWide == SceneWideGeneration;
    Generation = generation;
    SceneWideGeneration = sceneWide;
    ShapeGeneration = shape;
    if (!sameShape || !(stamped ? refreshStamped(since) : refreshWalk())) walkScene();
  }
  Rays = rays;
  Reaches.resize(rays.size());
  for (size_t r = 0; r < rays.size(); ++r) Reaches[r] = reachOf(rays[r]);
  Candidates.resize(rays.size());
  for (size_t r = 0; r < rays.size(); ++r) collect(r);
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

const u32 kLeafSize = 4;

// Bit for bit (vectors compare within a tolerance).
bool sameBox(const core::aabbox3df& a, const core::aabbox3df& b) {
  return a.MinEdge.X == b.MinEdge.X && a.MinEdge.Y == b.MinEdge.Y && a.MinEdge.Z == b.MinEdge.Z &&
         a.MaxEdge.X == b.MaxEdge.X && a.MaxEdge.Y == b.MaxEdge.Y && a.MaxEdge.Z == b.MaxEdge.Z;
}

}  // namespace

void CSceneRayCache::walkScene() {
  Walked = true;
  ++SceneWalks;
  ++SceneRebuilds;
  Entries.clear();
  EntryNodes.clear();
  AlwaysBoxes.clear();
  AlwaysTriangles.clear();
  TreeOrder.clear();
  Tree.clear();
  if (Root) flatten(Root);
  if (!TreeOrder.empty()) {
    Tree.reserve(2 * TreeOrder.size() / kLeafSize + 2);
    buildTree(0, static_cast<u32>(TreeOrder.size()));
  }
}

void CSceneRayCache::flatten(ISceneNode* node) {
  for (ISceneNode* child : node->getChildren()) {
    if (!child->isVisible()) continue;
    const size_t index = Entries.size();
    Entries.emplace_back();
    Entry& e = Entries.back();
    e.node = child;
    EntryNodes.push_back(child);
    e.selector = child->getTriangleSelector();
    const core::CMatrix4& toWorld = child->getAbsoluteTransformation();
    e.toWorld = toWorld;
    e.box = child->getBoundingBox();
    e.invertible = surelyInvertible(toWorld);
    if (!e.invertible) e.invertible = e.inverseReady = toWorld.getInverse(e.inverse);
    e.billboard = child->getType() == ESNT_BILLBOARD;
    // A node that cuts off its subtree when it passes the filter is visited by every ray to
    // do so; without a selector it takes no part in triangle queries and cuts off nothing.
    // A billboard's triangles face the camera: they meet rays outside its box.
    if (!e.invertible) {
      AlwaysBoxes.push_back(static_cast<u32>(index));
      if (e.selector) AlwaysTriangles.push_back(static_cast<u32>(index));
    } else {
      if (e.selector && e.billboard) AlwaysTriangles.push_back(static_cast<u32>(index));
      e.worldBox = e.box;
      toWorld.transformBoxEx(e.worldBox);
      e.boxed = true;
      TreeOrder.push_back(static_cast<u32>(index));
    }
    flatten(child);
    Entries[index].subtreeEnd = Entries.size();
  }
}

bool CSceneRayCache::refreshWalk() {
  size_t at = 0;
  bool moved = false;
  if (!Root || !refresh(Root, at, moved) || at != Entries.size()) return false;
  if (moved) refit();
  ++SceneWalks;
  return true;
}

bool CSceneRayCache::refreshStamped(u64 since) {
  bool moved = false;
  for (size_t i = 0; i < EntryNodes.size(); ++i)
    if (EntryNodes[i]->getChangeStamp() > since && !bringUpToDate(Entries[i], moved)) return false;
  if (moved) refit();
  ++SceneWalks;
  ++StampedRefreshes;
  return true;
}

// The same visible nodes in the same order, each with the same selector.
bool CSceneRayCache::refresh(ISceneNode* node, size_t& at, bool& moved) {
  for (ISceneNode* child : node->getChildren()) {
    if (!child->isVisible()) continue;
    if (at >= Entries.size()) return false;
    const size_t index = at;
    if (Entries[index].node != child || !bringUpToDate(Entries[index], moved)) return false;
    ++at;
    if (!refresh(child, at, moved)) return false;
    if (Entries[index].subtreeEnd != at) return false;
  }
  return true;
}

// A node that moved or changed its box keeps its place in the tree, with its new box.
bool CSceneRayCache::bringUpToDate(Entry& e, bool& moved) {
  ISceneNode* node = e.node;
  if (e.selector != node->getTriangleSelector()) return false;
  const core::CMatrix4& toWorld = node->getAbsoluteTransformation();
  const core::aabbox3df& box = node->getBoundingBox();
  if (toWorld == e.toWorld && sameBox(box, e.box)) return true;
  // Nodes every ray visits stay where the full walk put them.
  if (!e.boxed || !e.invertible) return false;
  e.inverseReady = false;
  if (!surelyInvertible(toWorld)) {
    if (!toWorld.getInverse(e.inverse)) return false;
    e.inverseReady = true;
  }
  e.toWorld = toWorld;
  e.box = box;
  e.worldBox = box;
  toWorld.transformBoxEx(e.worldBox);
  Tree[e.leaf].stale = true;
  moved = true;
  return true;
}

namespace {

// box := the smallest box holding box and other.
inline void unite(core::aabbox3df& box, const core::aabbox3df& other) {
  if (other.MinEdge.X < box.MinEdge.X) box.MinEdge.X = other.MinEdge.X;
  if (other.MinEdge.Y < box.MinEdge.Y) box.MinEdge.Y = other.MinEdge.Y;
  if (other.MinEdge.Z < box.MinEdge.Z) box.MinEdge.Z = other.MinEdge.Z;
  if (other.MaxEdge.X > box.MaxEdge.X) box.MaxEdge.X = other.MaxEdge.X;
  if (other.MaxEdge.Y > box.MaxEdge.Y) box.MaxEdge.Y = other.MaxEdge.Y;
  if (other.MaxEdge.Z > box.MaxEdge.Z) box.MaxEdge.Z = other.MaxEdge.Z;
}

}  // namespace

// The boxes of the tree whose entries moved, from the entries' up: a node's children lie after it.
void CSceneRayCache::refit() {
  for (size_t at = Tree.size(); at-- > 0;) {
    TreeNode& t = Tree[at];
    if (t.count) {
      if (!t.stale) continue;
      core::aabbox3df box = Entries[TreeOrder[t.first]].worldBox;
      for (u32 i = t.first + 1; i < t.first + t.count; ++i) unite(box, Entries[TreeOrder[i]].worldBox);
      t.box = box;
    } else {
      TreeNode& first = Tree[at + 1];
      TreeNode& second = Tree[t.second];
      t.stale = first.stale || second.stale;
      first.stale = second.stale = false;
      if (!t.stale) continue;
      core::aabbox3df box = first.box;
      unite(box, second.box);
      t.box = box;
    }
  }
  if (!Tree.empty()) Tree[0].stale = false;
}

u32 CSceneRayCache::buildTree(u32 first, u32 count) {
  const u32 at = static_cast<u32>(Tree.size());
  Tree.emplace_back();
  core::aabbox3df box = Entries[TreeOrder[first]].worldBox;
  core::aabbox3df centres(Entries[TreeOrder[first]].worldBox.getCenter());
  for (u32 i = first + 1; i < first + count; ++i) {
    box.addInternalBox(Entries[TreeOrder[i]].worldBox);
    centres.addInternalPoint(Entries[TreeOrder[i]].worldBox.getCenter());
  }
  Tree[at].box = box;
  if (count <= kLeafSize) {
    Tree[at].first = first;
    Tree[at].count = count;
    for (u32 i = first; i < first + count; ++i) Entries[TreeOrder[i]].leaf = at;
    return at;
  }
  // Halves along the widest spread of the box centres.
  const core::vector3df spread = centres.getExtent();
  const int axis = spread.X >= spread.Y && spread.X >= spread.Z ? 0 : (spread.Y >= spread.Z ? 1 : 2);
  auto centre = [this, axis](u32 i) {
    const core::aabbox3df& b = Entries[i].worldBox;
    return axis == 0 ? b.MinEdge.X + b.MaxEdge.X : (axis == 1 ? b.MinEdge.Y + b.MaxEdge.Y : b.MinEdge.Z + b.MaxEdge.Z);
  };
  const u32 half = count / 2;
  std::nth_element(TreeOrder.begin() + first, TreeOrder.begin() + first + half, TreeOrder.begin() + first + count,
                   [&centre](u32 a, u32 b) { return centre(a) < centre(b); });
  buildTree(first, half);
  const u32 second = buildTree(first + half, count - half);
  Tree[at].second = second;
  return at;
}

// The entries a ray may meet: the tree's boxes a little wider than the entries'
// (a box that holds a met box is met as well), then the entries that every ray visits.
void CSceneRayCache::collect(size_t ray) {
  std::vector<Candidate>& out = Candidates[ray];
  out.clear();
  const Reach& reach = Reaches[ray];
  if (!Tree.empty()) {
    Stack.clear();
    Stack.push_back(0);
    while (!Stack.empty()) {
      const TreeNode& t = Tree[Stack.back()];
      const u32 at = Stack.back();
      Stack.pop_back();
      if (!mayMeet(t.box, reach)) continue;
      if (t.count) {
        for (u32 i = t.first; i < t.first + t.count; ++i) {
          const Entry& e = Entries[TreeOrder[i]];
          if (Triangles && (!e.selector || e.billboard)) continue;
          f32 enter = 0.f;
          if (mayMeet(e.worldBox, reach, &enter)) out.push_back({TreeOrder[i], enter});
        }
      } else {
        Stack.push_back(t.second);
        Stack.push_back(at + 1);
      }
    }
  }
  for (u32 i : Triangles ? AlwaysTriangles : AlwaysBoxes) out.push_back({i, 0.f});
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
}

const CSceneRayCache::Entry& CSceneRayCache::prepared(size_t index) {
  Entry& e = Entries[index];
  if (!e.inverseReady) {
    e.inverseReady = true;
    if (!e.node->getAbsoluteTransformation().getInverse(e.inverse)) {
      // Not expected after the determinant test; the node then cuts off its subtree for every ray.
      e.invertible = false;
      auto always = [index](std::vector<u32>& list) {
        const u32 i = static_cast<u32>(index);
        auto at = std::lower_bound(list.begin(), list.end(), i);
        if (at == list.end() || *at != i) list.insert(at, i);
      };
      always(AlwaysBoxes);
      if (e.selector) always(AlwaysTriangles);
      for (std::vector<Candidate>& list : Candidates) {
        auto at = std::lower_bound(list.begin(), list.end(), index,
                                   [](const Candidate& c, size_t i) { return c.index < i; });
        if (at == list.end() || at->index != index) list.insert(at, Candidate{index, 0.f});
      }
    }
  }
  return e;
}

bool CSceneRayCache::mayMeet(const core::aabbox3df& box, const Reach& ray, f32* enter) {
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
  if (enter) *enter = t0 * ray.length;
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
  // An entry found singular joins the other rays' lists only: this one holds it already.
  for (const Candidate& c : Candidates[ray]) {
    const size_t i = c.index;
    if (i < skipUntil) continue;
    if (!nodePassesRayFilter(Entries[i].node, idBitMask, skipDebugObjects)) continue;
    const Entry& e = prepared(i);
    if (!e.invertible) {
      skipUntil = e.subtreeEnd;
      continue;
    }
    // Both tests need the node's box on the ray up to the best so far: a box entered
    // (a little wider) past it, with room to spare, is passed over.
    if (best && c.enter * c.enter > bestDistSQ * kPassOver) continue;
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
  // An entry found singular joins the other rays' lists only: this one holds it already.
  for (const Candidate& c : Candidates[ray]) {
    const size_t i = c.index;
    if (i < skipUntil) continue;
    if (!nodePassesRayFilter(Entries[i].node, idBitMask, skipDebugObjects)) continue;
    const Entry& e = prepared(i);
    if (!e.invertible) {
      skipUntil = e.subtreeEnd;
      continue;
    }
    // Both tests need the node's box on the ray up to the best so far: a box entered
    // (a little wider) past it, with room to spare, is passed over.
    if (best && c.enter * c.enter > bestDistSQ * kPassOver) continue;
    nodeTrianglesOnRay(Collision, e.node, e.selector, e.inverse, line, shortRay, bestDistSQ, best, outPoint,
                       outTriangle);
  }
  return best;
}

}  // namespace scene
}  // namespace vela
