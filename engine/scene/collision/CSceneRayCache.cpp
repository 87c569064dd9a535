#include "engine/scene/collision/CSceneRayCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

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
  showHidden();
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
  Found.assign(rays.size(), kNone);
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
// How much of a changed node is fetched ahead of bringing its entry up to date, in cache lines.
const int kNodeLinesFetched = 8;

size_t hashOf(const ISceneNode* node, size_t size) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (size - 1);
}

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
  HotsByEntry.clear();
  WorldBoxesByEntry.clear();
  AlwaysBoxes.clear();
  AlwaysTriangles.clear();
  TreeOrder.clear();
  Tree.clear();
  if (Root) flatten(Root);
  if (!TreeOrder.empty()) {
    Tree.reserve(2 * TreeOrder.size() / kLeafSize + 2);
    buildTree(0, static_cast<u32>(TreeOrder.size()));
  }
  TreeStale.assign(Tree.size(), 0);
  // The tree's entries take the first slots in its order, the others follow.
  u32 next = 0;
  for (u32 i : TreeOrder) Entries[i].slot = next++;
  for (Entry& e : Entries)
    if (!e.boxed) e.slot = next++;
  Hots.resize(Entries.size());
  for (size_t i = 0; i < Entries.size(); ++i) Hots[Entries[i].slot] = HotsByEntry[i];
  WorldBoxes.resize(TreeOrder.size());
  TriangleTested.resize(TreeOrder.size());
  for (size_t k = 0; k < TreeOrder.size(); ++k) {
    WorldBoxes[k] = WorldBoxesByEntry[TreeOrder[k]];
    TriangleTested[k] = (Hots[k].flags & kSelector) && !(Hots[k].flags & kBillboard);
  }
  size_t size = 16;
  while (size < 2 * Entries.size()) size *= 2;
  EntryTable.assign(size, {nullptr, kNone});
  for (size_t i = 0; i < Entries.size(); ++i) {
    size_t at = hashOf(Entries[i].node, size);
    while (EntryTable[at].first) at = (at + 1) & (size - 1);
    EntryTable[at] = {Entries[i].node, static_cast<u32>(i)};
  }
}

u32 CSceneRayCache::entryOf(const ISceneNode* node) const {
  if (EntryTable.empty()) return kNone;
  const size_t size = EntryTable.size();
  for (size_t at = hashOf(node, size);; at = (at + 1) & (size - 1)) {
    if (EntryTable[at].first == node) return EntryTable[at].second;
    if (!EntryTable[at].first) return kNone;
  }
}

void CSceneRayCache::flatten(ISceneNode* node) {
  for (ISceneNode* child : node->getChildren()) {
    if (!child->isVisible()) continue;
    const size_t index = Entries.size();
    Entries.emplace_back();
    HotsByEntry.emplace_back();
    WorldBoxesByEntry.emplace_back();
    Entry& e = Entries.back();
    Hot& h = HotsByEntry.back();
    e.node = h.node = child;
    e.selector = child->getTriangleSelector();
    h.id = child->getID();
    const bool billboard = child->getType() == ESNT_BILLBOARD;
    h.flags = static_cast<u8>((child->isDebugObject() ? kDebug : 0) | (e.selector ? kSelector : 0) |
                              (billboard ? kBillboard : 0));
    const core::CMatrix4& toWorld = child->getAbsoluteTransformation();
    h.box = child->getBoundingBox();
    bool invertible = surelyInvertible(toWorld);
    if (!invertible) {
      invertible = toWorld.getInverse(h.inverse);
      if (invertible) h.flags |= kInverseReady;
    }
    if (invertible) h.flags |= kInvertible;
    // A node that cuts off its subtree when it passes the filter is visited by every ray to
    // do so; without a selector it takes no part in triangle queries and cuts off nothing.
    // A billboard's triangles face the camera: they meet rays outside its box.
    if (!invertible) {
      AlwaysBoxes.push_back(static_cast<u32>(index));
      if (e.selector) AlwaysTriangles.push_back(static_cast<u32>(index));
    } else {
      if (e.selector && billboard) AlwaysTriangles.push_back(static_cast<u32>(index));
      core::aabbox3df& worldBox = WorldBoxesByEntry.back();
      worldBox = h.box;
      toWorld.transformBoxEx(worldBox);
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
  if (ISceneNode::changedNodes(since, Generation, Changed)) {
    // The nodes lie far apart and each is read in full: their first lines are
    // fetched while their entries are looked up (a node destroyed meanwhile
    // is not in the table, and fetching its memory does no harm).
    ChangedEntries.clear();
    for (const ISceneNode* node : Changed) {
      if (!node) continue;
      for (int line = 0; line < kNodeLinesFetched; ++line)
        __builtin_prefetch(reinterpret_cast<const char*>(node) + 64 * line);
      const u32 i = entryOf(node);
      if (i != kNone) ChangedEntries.push_back(i);
    }
    const size_t ahead = 8;
    for (size_t k = 0; k < ChangedEntries.size(); ++k) {
      if (k + ahead < ChangedEntries.size()) {
        const u32 slot = Entries[ChangedEntries[k + ahead]].slot;
        __builtin_prefetch(&Hots[slot].inverse, 1);
        __builtin_prefetch(&Hots[slot].box, 1);
        if (slot < WorldBoxes.size()) __builtin_prefetch(&WorldBoxes[slot], 1);
      }
      if (!bringUpToDate(Entries[ChangedEntries[k]], moved)) return false;
    }
  } else {
    for (Entry& e : Entries)
      if (e.node->getChangeStamp() > since && !bringUpToDate(e, moved)) return false;
  }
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
  Hot& h = Hots[e.slot];
  h.id = node->getID();
  h.flags = static_cast<u8>(node->isDebugObject() ? h.flags | kDebug : h.flags & ~kDebug);
  const core::CMatrix4& toWorld = node->getAbsoluteTransformation();
  // Nodes every ray visits stay where the full walk put them while they stay singular.
  if (!e.boxed) {
    core::CMatrix4 inverse(core::CMatrix4::EM4CONST_NOTHING);
    return !surelyInvertible(toWorld) && !toWorld.getInverse(inverse);
  }
  if (!(h.flags & kInvertible)) return false;
  h.flags &= static_cast<u8>(~kInverseReady);
  if (!surelyInvertible(toWorld)) {
    if (!toWorld.getInverse(h.inverse)) return false;
    h.flags |= kInverseReady;
  }
  h.box = node->getBoundingBox();
  core::aabbox3df worldBox = h.box;
  toWorld.transformBoxEx(worldBox);
  core::aabbox3df& held = WorldBoxes[e.slot];
  if (!sameBox(worldBox, held)) {
    held = worldBox;
    TreeStale[e.leaf] = 1;
    moved = true;
  }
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
      if (!TreeStale[at]) continue;
      core::aabbox3df box = WorldBoxes[t.first];
      for (u32 i = t.first + 1; i < t.first + t.count; ++i) unite(box, WorldBoxes[i]);
      t.box = box;
    } else {
      u8& first = TreeStale[at + 1];
      u8& second = TreeStale[t.first];
      TreeStale[at] = first || second;
      first = second = 0;
      if (!TreeStale[at]) continue;
      core::aabbox3df box = Tree[at + 1].box;
      unite(box, Tree[t.first].box);
      t.box = box;
    }
  }
  if (!TreeStale.empty()) TreeStale[0] = 0;
}

u32 CSceneRayCache::buildTree(u32 first, u32 count) {
  const u32 at = static_cast<u32>(Tree.size());
  Tree.emplace_back();
  const auto worldBox = [this](u32 i) -> const core::aabbox3df& { return WorldBoxesByEntry[TreeOrder[i]]; };
  core::aabbox3df box = worldBox(first);
  core::aabbox3df centres(worldBox(first).getCenter());
  for (u32 i = first + 1; i < first + count; ++i) {
    box.addInternalBox(worldBox(i));
    centres.addInternalPoint(worldBox(i).getCenter());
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
    const core::aabbox3df& b = WorldBoxesByEntry[i];
    return axis == 0 ? b.MinEdge.X + b.MaxEdge.X : (axis == 1 ? b.MinEdge.Y + b.MaxEdge.Y : b.MinEdge.Z + b.MaxEdge.Z);
  };
  const u32 half = count / 2;
  std::nth_element(TreeOrder.begin() + first, TreeOrder.begin() + first + half, TreeOrder.begin() + first + count,
                   [&centre](u32 a, u32 b) { return centre(a) < centre(b); });
  buildTree(first, half);
  const u32 second = buildTree(first + half, count - half);
  Tree[at].first = second;
  return at;
}

// The entries a ray may meet: the tree's boxes a little wider than the entries'
// (a box that holds a met box is met as well), then the entries that every ray visits.
// What the queries read next is fetched ahead: the far child of a box, a candidate's inverse.
void CSceneRayCache::collect(size_t ray) {
  std::vector<Candidate>& out = Candidates[ray];
  out.clear();
  const Reach& reach = Reaches[ray];
  if (!Tree.empty()) {
    Stack.clear();
    Stack.push_back(0);
    while (!Stack.empty()) {
      const u32 at = Stack.back();
      const TreeNode& t = Tree[at];
      Stack.pop_back();
      if (!mayMeet(t.box, reach)) continue;
      if (t.count) {
        for (u32 i = t.first; i < t.first + t.count; ++i) {
          if (Triangles && !TriangleTested[i]) continue;
          f32 enter = 0.f;
          if (!mayMeet(WorldBoxes[i], reach, &enter)) continue;
          const Hot& h = Hots[i];
          __builtin_prefetch(&h.inverse);
          __builtin_prefetch(&h.box);
          out.push_back({TreeOrder[i], i, enter});
        }
      } else {
        __builtin_prefetch(&Tree[t.first]);
        Stack.push_back(t.first);
        Stack.push_back(at + 1);
      }
    }
  }
  for (u32 i : Triangles ? AlwaysTriangles : AlwaysBoxes) out.push_back({i, Entries[i].slot, 0.f});
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
}

CSceneRayCache::Hot& CSceneRayCache::prepared(const Candidate& c) {
  Hot& h = Hots[c.slot];
  if (!(h.flags & kInverseReady)) {
    h.flags |= kInverseReady;
    if (!h.node->getAbsoluteTransformation().getInverse(h.inverse)) {
      // Not expected after the determinant test; the node then cuts off its subtree for every ray.
      h.flags &= static_cast<u8>(~kInvertible);
      auto always = [&c](std::vector<u32>& list) {
        auto at = std::lower_bound(list.begin(), list.end(), c.index);
        if (at == list.end() || *at != c.index) list.insert(at, c.index);
      };
      always(AlwaysBoxes);
      if (h.flags & kSelector) always(AlwaysTriangles);
      for (std::vector<Candidate>& list : Candidates) {
        auto at = std::lower_bound(list.begin(), list.end(), c.index,
                                   [](const Candidate& a, u32 i) { return a.index < i; });
        if (at == list.end() || at->index != c.index) list.insert(at, Candidate{c.index, c.slot, 0.f});
      }
    }
  }
  return h;
}

bool CSceneRayCache::passes(const Hot& h, s32 idBitMask, bool skipDebugObjects) const {
  if (h.flags & kHidden) return false;
  if (idBitMask != 0 && (h.id & idBitMask) == 0) return false;
  return !(skipDebugObjects && (h.flags & kDebug));
}

s32 CSceneRayCache::foundId(size_t ray) const {
  return ray < Found.size() && Found[ray] != kNone ? Hots[Found[ray]].id : 0;
}

void CSceneRayCache::showHidden() {
  for (u32 slot : HiddenSlots) Hots[slot].flags &= static_cast<u8>(~kHidden);
  HiddenSlots.clear();
}

void CSceneRayCache::hideFound(size_t ray) {
  if (ray >= Found.size() || Found[ray] == kNone) return;
  Hot& h = Hots[Found[ray]];
  if (h.flags & kHidden) return;
  h.flags |= kHidden;
  HiddenSlots.push_back(Found[ray]);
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
  return boxesOnRay(ray, Candidates[ray], idBitMask, skipDebugObjects, false);
}

ISceneNode* CSceneRayCache::boxesOnRay(size_t ray, const std::vector<Candidate>& list, s32 idBitMask,
                                       bool skipDebugObjects, bool wholeScene) {
  const core::line3d<f32>& line = Rays[ray];
  ISceneNode* best = nullptr;
  u32 bestSlot = kNone;
  f32 bestDistSQ = FLT_MAX;
  core::line3d<f32> shortRay = line;
  // Past the ray's length the shortened ray may leave the prefiltered segment (only when
  // the start lies in a box): the whole scene answers then.
  const f64 reachSQ = static_cast<f64>(line.getLengthSQ());
  size_t skipUntil = 0;
  // An entry found singular joins the other rays' lists only: this one holds it already.
  for (const Candidate& c : list) {
    if (c.index < skipUntil) continue;
    if (!passes(Hots[c.slot], idBitMask, skipDebugObjects)) continue;
    const Hot& h = prepared(c);
    if (!(h.flags & kInvertible)) {
      skipUntil = Entries[c.index].subtreeEnd;
      continue;
    }
    // Both tests need the node's box on the ray up to the best so far: a box entered
    // (a little wider) past it, with room to spare, is passed over.
    if (best && c.enter * c.enter > bestDistSQ * kPassOver) continue;
    const ISceneNode* before = best;
    nodeBoxOnRay(h.node, h.box, WorldBoxes[c.slot], h.inverse, line, shortRay, bestDistSQ, best);
    if (best != before) bestSlot = c.slot;
    if (!wholeScene && static_cast<f64>(bestDistSQ) > reachSQ && best) {
      Everything.clear();
      for (size_t i = 0; i < Entries.size(); ++i) Everything.push_back({static_cast<u32>(i), Entries[i].slot, 0.f});
      return boxesOnRay(ray, Everything, idBitMask, skipDebugObjects, true);
    }
  }
  Found[ray] = bestSlot;
  return best;
}

ISceneNode* CSceneRayCache::nodeAndPointOnRay(size_t ray, core::vector3df& outPoint, core::triangle3df& outTriangle,
                                              s32 idBitMask, bool skipDebugObjects) {
  if (ray >= Rays.size() || !Collision) return nullptr;
  const core::line3d<f32>& line = Rays[ray];
  ISceneNode* best = nullptr;
  u32 bestSlot = kNone;
  f32 bestDistSQ = FLT_MAX;
  core::line3d<f32> shortRay = line;
  size_t skipUntil = 0;
  // An entry found singular joins the other rays' lists only: this one holds it already.
  for (const Candidate& c : Candidates[ray]) {
    if (c.index < skipUntil) continue;
    if (!passes(Hots[c.slot], idBitMask, skipDebugObjects)) continue;
    const Hot& h = prepared(c);
    if (!(h.flags & kInvertible)) {
      skipUntil = Entries[c.index].subtreeEnd;
      continue;
    }
    // Both tests need the node's box on the ray up to the best so far: a box entered
    // (a little wider) past it, with room to spare, is passed over.
    if (best && c.enter * c.enter > bestDistSQ * kPassOver) continue;
    const ISceneNode* before = best;
    nodeTrianglesOnRay(Collision, h.node, Entries[c.index].selector, h.box, (h.flags & kBillboard) != 0, h.inverse,
                       line, shortRay, bestDistSQ, best, outPoint, outTriangle);
    if (best != before) bestSlot = c.slot;
  }
  Found[ray] = bestSlot;
  return best;
}

}  // namespace scene
}  // namespace vela
