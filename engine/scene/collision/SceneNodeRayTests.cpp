/*
 * Tests one scene node at a time against a ray and keeps the nearest hit in variables owned by the
 * caller. A node is tested either by its bounding box or by its selector's triangles, the latter
 * behind a cheap box test. Each accepted hit lowers bestDistSQ and pulls in the end of shortRay,
 * so later nodes are tested against a shorter line. The caller therefore passes the same ray,
 * shortRay and best values to every call of one query, with shortRay starting where ray starts.
 */
#include "engine/scene/collision/SceneNodeRayTests.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/plane3d.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/collision/ITriangleSelector.h"

namespace vela {
namespace scene {

using core::vector3df;

// Both filters have to let the node through; neither looks at the ray.
bool nodePassesRayFilter(const ISceneNode* node, s32 idBitMask, bool skipDebugObjects) {
  // A mask of 0 turns the id filter off. Otherwise one shared bit is enough: mask 4 accepts id 6
  // (6 & 4 is 4) and rejects id 3 (3 & 4 is 0).
  if (idBitMask != 0 && (node->getID() & idBitMask) == 0) return false;
  if (skipDebugObjects && node->isDebugObject()) return false;
  return true;
}

namespace {

// worldBox() gives the box in world space (asked only when the ray meets the box).
template <class WorldBox>
void boxOnRay(ISceneNode* child, const core::aabbox3df& box, const WorldBox& worldBox, const core::CMatrix4& inv,
              const core::line3d<f32>& ray, core::line3d<f32>& shortRay, f32& bestDistSQ, ISceneNode*& bestNode) {
  // Each row names three corners of one face, as indices into c below. Rows come in opposite pairs
  // (min and max Z, min and max X, max and min Y), and the face loop depends on that pairing. The
  // corner order makes the plane normals point out of the box.
  static const int faces[6][3] = {{0, 1, 5}, {6, 7, 3}, {2, 3, 1}, {4, 5, 7}, {1, 3, 7}, {2, 0, 4}};
  core::line3d<f32> local = shortRay;
  inv.transformVect(local.start);
  inv.transformVect(local.end);
  f32 candSQ = FLT_MAX;
  bool have = false;
  // With the start inside the box, the hit is where the ray leaves it. Each axis gives an entry
  // and an exit parameter; the largest entry and the smallest exit bound the stretch inside.
  if (box.isPointInside(local.start)) {
    const vector3df d = local.getVector().normalize();
    f32 tMinMax = -FLT_MAX, tMaxMin = FLT_MAX;
    const f32 s[3] = {local.start.X, local.start.Y, local.start.Z};
    const f32 dd[3] = {d.X, d.Y, d.Z};
    const f32 mn[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 mx[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    for (int a = 0; a < 3; ++a) {
      if (dd[a] == 0.f) continue;  // parallel axis: never limits the ray
      f32 t0 = (mn[a] - s[a]) / dd[a], t1 = (mx[a] - s[a]) / dd[a];
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > tMinMax) tMinMax = t0;
      if (t1 < tMaxMin) tMaxMin = t1;
    }
    // From inside, the entry lies at or behind the start, so the exit counts. For a box from -1 to
    // 1, start 0 and direction +X, the values are -1 and 1, so t is 1.
    const f32 t = tMinMax > 0.f ? tMinMax : tMaxMin;
    candSQ = t * t;
    have = true;
  } else if (box.intersectsWithLine(local)) {
    const core::aabbox3df wbox = worldBox();
    const vector3df mn = wbox.MinEdge, mx = wbox.MaxEdge;
    // Bit 0 of the index picks the maximum Y, bit 1 the maximum Z and bit 2 the maximum X, so
    // corner 5 (4 + 1) is max X, max Y, min Z.
    const vector3df c[8] = {vector3df(mn.X, mn.Y, mn.Z), vector3df(mn.X, mx.Y, mn.Z), vector3df(mn.X, mn.Y, mx.Z),
                            vector3df(mn.X, mx.Y, mx.Z), vector3df(mx.X, mn.Y, mn.Z), vector3df(mx.X, mx.Y, mn.Z),
                            vector3df(mx.X, mn.Y, mx.Z), vector3df(mx.X, mx.Y, mx.Z)};
    const vector3df dir = ray.getVector().normalize();
    f32 bestBorder = FLT_MAX;
    for (int f = 0; f < 6; ++f) {
      core::plane3df pl;
      pl.setPlane(c[faces[f][0]], c[faces[f][1]], c[faces[f][2]]);
      // A ray can enter only through a face whose outer side holds its start; faces seen from
      // behind or edge-on are passed over.
      if (pl.getDistanceTo(ray.start) <= 1e-6f) continue;
      if (f % 2 == 0) ++f;  // the opposite face cannot be entered too
      vector3df hit;
      if (pl.getIntersectionWithLine(ray.start, dir, hit)) {
        // Taken in world space, before hit is moved into the node's space below.
        const f32 dSQ = hit.getDistanceFromSQ(ray.start);
        if (dSQ < bestDistSQ) {
          // How far the point lies outside the node's box; 0 on the face actually entered.
          inv.transformVect(hit);
          // The world box of a turned node is larger than the node's own box, so a point on its
          // faces may miss the node. With a box from 0 to 1 on X, a hit at 1.3 gives bx 0.3; the
          // face with the smallest excess wins.
          const f32 bx = std::max(0.f, std::max(box.MinEdge.X - hit.X, hit.X - box.MaxEdge.X));
          const f32 by = std::max(0.f, std::max(box.MinEdge.Y - hit.Y, hit.Y - box.MaxEdge.Y));
          const f32 bz = std::max(0.f, std::max(box.MinEdge.Z - hit.Z, hit.Z - box.MaxEdge.Z));
          const f32 border = std::max(bx, std::max(by, bz));
          if (border < bestBorder) {
            bestBorder = border;
            candSQ = dSQ;
            have = true;
          }
        }
      }
    }
  }
  // The comparison is strict, so at equal distance the node found first stays the best.
  if (have && candSQ < bestDistSQ) {
    bestDistSQ = candSQ;
    bestNode = child;
    // Built from the full ray, whose direction never changes: a bestDistSQ of 25 puts the end 5
    // units from the start.
    shortRay.end = ray.start + ray.getVector().normalize() * std::sqrt(bestDistSQ);
  }
}

}  // namespace

void nodeBoxOnRay(ISceneNode* child, const core::CMatrix4& inv, const core::line3d<f32>& ray,
                  core::line3d<f32>& shortRay, f32& bestDistSQ, ISceneNode*& bestNode) {
  const core::aabbox3df& box = child->getBoundingBox();
  // The box is transformed only if boxOnRay calls this, which spares the work for nodes the ray
  // misses. Capturing by reference is enough because the call happens before this function
  // returns.
  auto worldBox = [child, &box] {
    core::aabbox3df wbox = box;
    child->getAbsoluteTransformation().transformBoxEx(wbox);
    return wbox;
  };
  boxOnRay(child, box, worldBox, inv, ray, shortRay, bestDistSQ, bestNode);
}

void nodeBoxOnRay(ISceneNode* child, const core::aabbox3df& box, const core::aabbox3df& worldBox,
                  const core::CMatrix4& inv, const core::line3d<f32>& ray, core::line3d<f32>& shortRay,
                  f32& bestDistSQ, ISceneNode*& bestNode) {
  boxOnRay(child, box, [&worldBox] { return worldBox; }, inv, ray, shortRay, bestDistSQ, bestNode);
}

void nodeTrianglesOnRay(ISceneCollisionManager* collision, ISceneNode* child, ITriangleSelector* sel,
                        const core::CMatrix4& inv, const core::line3d<f32>& ray, core::line3d<f32>& shortRay,
                        f32& bestDistSQ, ISceneNode*& bestNode, core::vector3df& bestPoint,
                        core::triangle3df& bestTriangle) {
  nodeTrianglesOnRay(collision, child, sel, child->getBoundingBox(), child->getType() == ESNT_BILLBOARD, inv, ray,
                     shortRay, bestDistSQ, bestNode, bestPoint, bestTriangle);
}

void nodeTrianglesOnRay(ISceneCollisionManager* collision, ISceneNode* child, ITriangleSelector* sel,
                        const core::aabbox3df& box, bool billboard, const core::CMatrix4& inv,
                        const core::line3d<f32>& ray, core::line3d<f32>& shortRay, f32& bestDistSQ,
                        ISceneNode*& bestNode, core::vector3df& bestPoint, core::triangle3df& bestTriangle) {
  bool meets;
  if (billboard) {
    // World box of the billboard's triangles (its quad, or a plane's box), as its selector reports them.
    std::vector<core::triangle3df> quad(static_cast<size_t>(std::max<s32>(sel->getTriangleCount(), 0)));
    s32 n = 0;
    sel->getTriangles(quad.data(), static_cast<s32>(quad.size()), n, nullptr);
    core::aabbox3df wb(shortRay.start, shortRay.start);
    meets = false;
    if (n > 0) {
      // Starts the box at a real corner; otherwise it would also cover the ray's start, which it
      // was constructed with.
      wb.reset(quad[0].pointA);
      for (s32 k = 0; k < n; ++k) {
        wb.addInternalPoint(quad[k].pointA);
        wb.addInternalPoint(quad[k].pointB);
        wb.addInternalPoint(quad[k].pointC);
      }
      meets = wb.intersectsWithLine(shortRay);
    }
  } else {
    // The box is in the node's own space, so the line is brought there; the billboard branch
    // compares in world space instead.
    core::line3d<f32> local = shortRay;
    inv.transformVect(local.start);
    inv.transformVect(local.end);
    meets = box.intersectsWithLine(local);
  }
  if (!meets) return;
  vector3df p;
  core::triangle3df t;
  ISceneNode* hitNode = nullptr;
  // The search uses shortRay, but the distance is measured from ray.start, as for the box hits, so
  // both kinds of result can be compared.
  if (collision->getCollisionPoint(shortRay, sel, p, t, hitNode)) {
    const f32 dSQ = p.getDistanceFromSQ(ray.start);
    if (dSQ < bestDistSQ) {
      bestDistSQ = dSQ;
      bestNode = child;
      bestPoint = p;
      bestTriangle = t;
      shortRay.end = ray.start + ray.getVector().normalize() * std::sqrt(dSQ);
    }
  }
}

}  // namespace scene
}  // namespace vela
