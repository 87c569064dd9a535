/*
 * Answers picking, ray and movement queries against the scene. Picking turns a screen position
 * into a ray and walks the nodes below a root, handing the best hit so far down the recursion by
 * reference. getCollisionPoint intersects a ray with a selector's triangles, while
 * getSlidingPosition moves an ellipsoid in a space scaled so that it becomes a unit sphere: slide
 * fetches triangles, testTriangle finds the first contact, and slide recurses with the movement
 * that remains. getCollisionPoint and slide fill the same Triangles buffer, so its content lasts
 * only until the next of these calls.
 */
#include "engine/scene/collision/CSceneCollisionManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/plane3d.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/scene/collision/SceneNodeRayTests.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

using core::vector3df;

// Both cross products are perpendicular to the line a-b and point the same way when p1 and p2 lie
// on one side of it. A zero product counts as the same side, so points on an edge are inside.
bool sameSide(const vector3df& p1, const vector3df& p2, const vector3df& a, const vector3df& b) {
  const vector3df ba = b - a;
  const vector3df cp1 = ba.crossProduct(p1 - a);
  const vector3df cp2 = ba.crossProduct(p2 - a);
  return cp1.dotProduct(cp2) >= 0.f;
}

// Expects p to lie in the triangle's plane already; both callers compute it as a plane
// intersection or contact point first.
bool insideTriangle(const core::triangle3df& t, const vector3df& p) {
  return sameSide(p, t.pointA, t.pointB, t.pointC) && sameSide(p, t.pointB, t.pointA, t.pointC) &&
         sameSide(p, t.pointC, t.pointA, t.pointB);
}

// Lowest root of a r^2 + b r + c strictly between 0 and maxR.
bool lowestRoot(f32 a, f32 b, f32 c, f32 maxR, f32& root) {
  // Rejecting a == 0 also covers zero velocity and zero-length edges from testTriangle, which
  // keeps the later division by eSQ away from zero.
  const f32 det = b * b - 4.f * a * c;
  if (det < 0.f || a == 0.f) return false;
  const f32 s = std::sqrt(det);
  f32 r1 = (-b - s) / (2.f * a);
  f32 r2 = (-b + s) / (2.f * a);
  // With a negative a, as the edge test produces, the first formula gives the larger root, so the
  // two must be put in order.
  if (r1 > r2) std::swap(r1, r2);
  if (r1 > 0.f && r1 < maxR) {
    root = r1;
    return true;
  }
  if (r2 > 0.f && r2 < maxR) {
    root = r2;
    return true;
  }
  return false;
}

}  // namespace

CSceneCollisionManager::CSceneCollisionManager(ISceneManager* smanager, video::IVideoDriver* driver)
    : SceneManager(smanager), Driver(driver) {
  // The driver is reference counted and held until the destructor drops it. The scene manager is
  // stored without a grab, so it has to outlive this object.
  if (Driver) Driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager() {
  if (Driver) Driver->drop();
}

core::line3d<f32> CSceneCollisionManager::getRayFromScreenPosition(const core::position2di& pos,
                                                                   ICameraSceneNode* camera) {
  // Without a scene manager, camera or driver the result is this zero-length line, which
  // getNodeAtScreenPosition recognises by its equal ends.
  core::line3d<f32> ln(0, 0, 0, 0, 0, 0);
  if (!SceneManager) return ln;
  if (!camera) camera = SceneManager->getActiveCamera();
  if (!camera || !Driver) return ln;
  const SViewFrustum* f = camera->getViewFrustum();
  const vector3df farLeftUp = f->getFarLeftUp();
  const vector3df lefttoright = f->getFarRightUp() - farLeftUp;
  const vector3df uptodown = f->getFarLeftDown() - farLeftUp;
  const core::rect<s32>& vp = Driver->getViewPort();
  const f32 w = static_cast<f32>(vp.getWidth()), h = static_cast<f32>(vp.getHeight());
  // The position becomes a fraction of the viewport, which then interpolates between the corners
  // of the far plane: x 200 in a width of 800 gives dx 0.25. An empty viewport yields 0 instead of
  // a division by zero.
  const f32 dx = w != 0.f ? static_cast<f32>(pos.X) / w : 0.f;
  const f32 dy = h != 0.f ? static_cast<f32>(pos.Y) / h : 0.f;
  // Orthogonal rays run parallel, so the start shifts across the view by the same fraction,
  // measured from the centre; perspective rays all start at the camera.
  if (camera->isOrthogonal())
    ln.start = f->cameraPosition + lefttoright * (dx - 0.5f) + uptodown * (dy - 0.5f);
  else
    ln.start = f->cameraPosition;
  ln.end = farLeftUp + lefttoright * dx + uptodown * dy;
  return ln;
}

core::position2di CSceneCollisionManager::getScreenPositionOfPoint(const core::vector3df& point,
                                                                   ICameraSceneNode* camera) {
  if (!SceneManager || !Driver) return core::position2di(-1000, -1000);
  if (!camera) camera = SceneManager->getActiveCamera();
  if (!camera) return core::position2di(-1000, -1000);
  const core::rect<s32>& vp = Driver->getViewPort();
  const s32 hw = vp.getWidth() / 2, hh = vp.getHeight() / 2;
  core::CMatrix4 trans = camera->getProjectionMatrix();
  trans *= camera->getViewMatrix();
  f32 tr[4] = {point.X, point.Y, point.Z, 1.f};
  trans.multiplyWith1x4Matrix(tr);
  // A negative w means the point is behind the camera, where dividing would mirror it onto the
  // screen. The result -10000 differs from the -1000 returned when there is no manager, driver or
  // camera.
  if (tr[3] < 0.f) return core::position2di(-10000, -10000);
  const f32 z = tr[3] == 0.f ? 1.f : 1.f / tr[3];
  // Adding 0.5 before floor rounds to the nearest pixel, and y is subtracted because screen rows
  // grow downwards. In an 800 by 600 viewport, x and y of 0.5 after the division by w give 400 +
  // 200 = 600 and 300 - 150 = 150.
  return core::position2di(hw + static_cast<s32>(std::floor(hw * tr[0] * z + 0.5f)),
                           hh - static_cast<s32>(std::floor(tr[1] * z * hh + 0.5f)));
}

ISceneNode* CSceneCollisionManager::getNodeAtScreenPosition(const core::position2di& pos, s32 idBitMask,
                                                            bool skipDebugObjects, ISceneNode* root) {
  const core::line3d<f32> ln = getRayFromScreenPosition(pos, nullptr);
  if (ln.start.equals(ln.end)) return nullptr;
  return getNodeOnRay(ln, idBitMask, skipDebugObjects, root);
}

ISceneNode* CSceneCollisionManager::getNodeInCameraView(ICameraSceneNode* camera, s32 idBitMask,
                                                        bool skipDebugObjects) {
  if (!camera) return nullptr;
  core::line3d<f32> ln;
  ln.start = camera->getAbsolutePosition();
  ln.end = ln.start + (camera->getTarget() - ln.start).normalize() * camera->getFarValue();
  return getNodeOnRay(ln, idBitMask, skipDebugObjects, nullptr);
}

// Only descendants of the root are candidates; the root itself is not tested.
ISceneNode* CSceneCollisionManager::getNodeOnRay(const core::line3d<f32>& ray, s32 idBitMask,
                                                 bool skipDebugObjects, ISceneNode* root) {
  if (!root && SceneManager) root = SceneManager->getRootSceneNode();
  if (!root) return nullptr;
  ISceneNode* best = nullptr;
  f32 bestDistSQ = FLT_MAX;
  core::line3d<f32> shortRay = ray;
  nodeOnRay(root, ray, shortRay, idBitMask, skipDebugObjects, bestDistSQ, best);
  return best;
}

void CSceneCollisionManager::nodeOnRay(ISceneNode* node, const core::line3d<f32>& ray, core::line3d<f32>& shortRay,
                                       s32 idBitMask, bool skipDebugObjects, f32& bestDistSQ,
                                       ISceneNode*& bestNode) {
  for (ISceneNode* child : node->getChildren()) {
    // An invisible node hides its whole subtree, whereas one that merely fails the filter is still
    // descended into.
    if (!child->isVisible()) continue;
    if (nodePassesRayFilter(child, idBitMask, skipDebugObjects)) {
      core::CMatrix4 inv;
      // A node whose transformation cannot be inverted is skipped together with its children,
      // because continue also bypasses the recursion below.
      if (!child->getAbsoluteTransformation().getInverse(inv)) continue;
      nodeBoxOnRay(child, inv, ray, shortRay, bestDistSQ, bestNode);
    }
    nodeOnRay(child, ray, shortRay, idBitMask, skipDebugObjects, bestDistSQ, bestNode);
  }
}

bool CSceneCollisionManager::getCollisionPoint(const core::line3d<f32>& ray, ITriangleSelector* selector,
                                               core::vector3df& outPoint, core::triangle3df& outTriangle,
                                               ISceneNode*& outNode) {
  if (!selector) return false;
  const s32 total = selector->getTriangleCount();
  if (total <= 0) return false;
  // The buffer only grows, and is sized for every triangle of the selector so that the query
  // cannot run out of room.
  if (static_cast<s32>(Triangles.size()) < total) Triangles.set_used(static_cast<u32>(total));
  s32 cnt = 0;
  selector->getTriangles(Triangles.pointer(), total, cnt, ray, nullptr);
  const vector3df dir = ray.getVector().normalize();
  const f32 lenSQ = ray.getLengthSQ();
  const vector3df lmin(std::min(ray.start.X, ray.end.X), std::min(ray.start.Y, ray.end.Y),
                       std::min(ray.start.Z, ray.end.Z));
  const vector3df lmax(std::max(ray.start.X, ray.end.X), std::max(ray.start.Y, ray.end.Y),
                       std::max(ray.start.Z, ray.end.Z));
  f32 nearest = FLT_MAX;
  bool found = false;
  for (s32 i = 0; i < cnt; ++i) {
    const core::triangle3df& t = Triangles[static_cast<u32>(i)];
    // Cheap rejection before the plane arithmetic: a triangle wholly to one side of the ray's
    // bounding box on some axis cannot be hit.
    if ((t.pointA.X < lmin.X && t.pointB.X < lmin.X && t.pointC.X < lmin.X) ||
        (t.pointA.X > lmax.X && t.pointB.X > lmax.X && t.pointC.X > lmax.X) ||
        (t.pointA.Y < lmin.Y && t.pointB.Y < lmin.Y && t.pointC.Y < lmin.Y) ||
        (t.pointA.Y > lmax.Y && t.pointB.Y > lmax.Y && t.pointC.Y > lmax.Y) ||
        (t.pointA.Z < lmin.Z && t.pointB.Z < lmin.Z && t.pointC.Z < lmin.Z) ||
        (t.pointA.Z > lmax.Z && t.pointB.Z > lmax.Z && t.pointC.Z > lmax.Z))
      continue;
    vector3df n = t.getNormal();
    n.normalize();
    const f32 nd = n.dotProduct(dir);
    // A ray almost parallel to the plane has no usable intersection, and dividing by nd would blow
    // up. The sign of nd is not checked, so triangles are hit from both sides.
    if (std::fabs(nd) <= 1e-6f) continue;
    const f32 tt = (n.dotProduct(t.pointA) - n.dotProduct(ray.start)) / nd;
    const vector3df p = ray.start + dir * tt;
    if (!insideTriangle(t, p)) continue;
    const f32 ds = p.getDistanceFromSQ(ray.start), de = p.getDistanceFromSQ(ray.end);
    // Being closer to both ends than the ray's length keeps p between them. For a ray from 0 to
    // 10, a plane at -2 gives de = 144 against lenSQ = 100 and is dropped. The outputs are written
    // only here, so a miss leaves them unchanged.
    if (ds < lenSQ && de < lenSQ && ds < nearest) {
      nearest = ds;
      outTriangle = t;
      outPoint = p;
      outNode = selector->getSceneNodeForTriangle(static_cast<u32>(i));
      found = true;
    }
  }
  return found;
}

ISceneNode* CSceneCollisionManager::getNodeAndCollisionPointOnRay(const core::line3d<f32>& ray,
                                                                  core::vector3df& outPoint,
                                                                  core::triangle3df& outTriangle, s32 idBitMask,
                                                                  ISceneNode* root, bool skipDebugObjects) {
  if (!root && SceneManager) root = SceneManager->getRootSceneNode();
  if (!root) return nullptr;
  ISceneNode* best = nullptr;
  f32 bestDistSQ = FLT_MAX;
  core::line3d<f32> shortRay = ray;
  nodeAndPointOnRay(root, ray, shortRay, idBitMask, skipDebugObjects, bestDistSQ, best, outPoint, outTriangle);
  return best;
}

void CSceneCollisionManager::nodeAndPointOnRay(ISceneNode* node, const core::line3d<f32>& ray,
                                               core::line3d<f32>& shortRay, s32 idBitMask, bool skipDebugObjects,
                                               f32& bestDistSQ, ISceneNode*& bestNode, core::vector3df& bestPoint,
                                               core::triangle3df& bestTriangle) {
  for (ISceneNode* child : node->getChildren()) {
    ITriangleSelector* sel = child->getTriangleSelector();
    // Unlike nodeOnRay, this needs a selector for a node to be tested; a visible node without one
    // is still descended into.
    if (sel && child->isVisible() && nodePassesRayFilter(child, idBitMask, skipDebugObjects)) {
      core::CMatrix4 inv;
      if (!child->getAbsoluteTransformation().getInverse(inv)) continue;
      nodeTrianglesOnRay(this, child, sel, inv, ray, shortRay, bestDistSQ, bestNode, bestPoint, bestTriangle);
    }
    if (child->isVisible())
      nodeAndPointOnRay(child, ray, shortRay, idBitMask, skipDebugObjects, bestDistSQ, bestNode, bestPoint,
                        bestTriangle);
  }
}

core::vector3df CSceneCollisionManager::getSlidingPosition(ITriangleSelector* selector,
                                                           const core::vector3df& position,
                                                           const core::vector3df& radius,
                                                           const core::vector3df& velocity,
                                                           core::triangle3df& outTriangle,
                                                           core::vector3df& outHitPosition, bool& outFalling,
                                                           ISceneNode*& outNode, f32 slidingSpeed,
                                                           const core::vector3df& gravity) {
  // Positions are divided by the radius on each axis, so a zero radius returns the position
  // unmoved, as does a missing selector.
  if (!selector || radius.X == 0.f || radius.Y == 0.f || radius.Z == 0.f) return position;
  SSlideData d;
  d.eRadius = radius;
  d.R3Position = position;
  d.R3Velocity = velocity;
  d.nearestDistance = FLT_MAX;
  d.triangleIndex = -1;
  d.triangleHits = 0;
  d.slidingSpeed = slidingSpeed;
  d.selector = selector;
  // Dividing by the radii makes the ellipsoid a unit sphere: radius (2, 4, 2) and position (10, 8,
  // 0) give (5, 2, 0).
  vector3df finalPos = slide(d, 0, position / radius, velocity / radius);
  outFalling = false;
  if (!gravity.equals(vector3df(0, 0, 0))) {
    // Gravity is a second, separate slide from where the first ended. The world-space fields must
    // be updated too, since slide builds its query box from them, and the hit count restarts so
    // that outFalling reflects gravity alone.
    d.R3Position = finalPos * radius;
    d.R3Velocity = gravity;
    d.triangleHits = 0;
    finalPos = slide(d, 0, finalPos, gravity / radius);
    outFalling = d.triangleHits == 0;
  }
  // With gravity, the count covers the gravity slide only; if it is zero, outTriangle and outNode
  // keep the caller's values.
  if (d.triangleHits) {
    outTriangle = d.intersectionTriangle;
    outTriangle.pointA *= radius;
    outTriangle.pointB *= radius;
    outTriangle.pointC *= radius;
    outNode = selector->getSceneNodeForTriangle(static_cast<u32>(d.triangleIndex));
  }
  outHitPosition = d.intersectionPoint * radius;
  return finalPos * radius;
}

core::vector3df CSceneCollisionManager::slide(SSlideData& d, s32 depth, const core::vector3df& pos,
                                              const core::vector3df& vel) {
  // Bounds the recursion in corners where each slide runs into another surface: depths 0 to 5 do
  // work, and the next returns its position as it is.
  if (depth > 5) return pos;
  d.velocity = vel;
  d.normalizedVelocity = vel;
  d.normalizedVelocity.normalize();
  d.basePoint = pos;
  d.foundCollision = false;
  d.nearestDistance = FLT_MAX;

  // The box is in world units, grown by the radii to cover the swept ellipsoid, while the scale
  // matrix brings the returned triangles into ellipsoid space.
  core::aabbox3df box(d.R3Position);
  box.addInternalPoint(d.R3Position + d.R3Velocity);
  box.MinEdge -= d.eRadius;
  box.MaxEdge += d.eRadius;
  const s32 total = d.selector->getTriangleCount();
  s32 cnt = 0;
  if (total > 0) {
    if (static_cast<s32>(Triangles.size()) < total) Triangles.set_used(static_cast<u32>(total));
    core::CMatrix4 scale;
    scale.setScale(vector3df(1.f / d.eRadius.X, 1.f / d.eRadius.Y, 1.f / d.eRadius.Z));
    d.selector->getTriangles(Triangles.pointer(), total, cnt, box, &scale);
  }
  // testTriangle returns true only for a new nearest contact, so the last index stored belongs to
  // the nearest triangle.
  for (s32 i = 0; i < cnt; ++i)
    if (testTriangle(d, Triangles[static_cast<u32>(i)])) d.triangleIndex = i;

  if (!d.foundCollision) return pos + vel;

  const vector3df dest = pos + vel;
  vector3df newBase = pos;
  const f32 vc = d.slidingSpeed;
  // The sphere stops slidingSpeed short of the contact, and the contact point is pulled back
  // equally. If it is already closer than that, it stays where it is.
  if (d.nearestDistance >= vc) {
    newBase = d.basePoint + d.normalizedVelocity * (d.nearestDistance - vc);
    d.intersectionPoint -= d.normalizedVelocity * vc;
  }
  // The slide plane passes through the contact, facing the sphere's centre. With slidingSpeed 0, a
  // sphere at (0, 2, 0) moving by (1, -2, 0) onto the floor y = 0 stops at (0.5, 1, 0); the
  // destination (1, 0, 0) is already on the plane, so (0.5, 0, 0) remains to slide.
  vector3df n = newBase - d.intersectionPoint;
  n.normalize();
  core::plane3df slidePlane;
  slidePlane.setPlane(d.intersectionPoint, n);
  const vector3df newDest = dest - n * slidePlane.getDistanceTo(dest);
  const vector3df newVel = newDest - d.intersectionPoint;
  if (newVel.getLength() < vc) return newBase;
  return slide(d, depth + 1, newBase, newVel);
}

bool CSceneCollisionManager::testTriangle(SSlideData& d, const core::triangle3df& tri) {
  vector3df normal = tri.getNormal();
  normal.normalize();
  // Triangles facing along the movement are ignored, so surfaces block from their front only.
  if (normal.dotProduct(d.normalizedVelocity) > 0.f) return false;
  core::plane3df plane;
  plane.setPlane(tri.pointA, normal);
  const vector3df& base = d.basePoint;
  const vector3df& vel = d.velocity;
  const f32 s = plane.getDistanceTo(base);
  const f32 q = normal.dotProduct(vel);
  bool embedded = false;
  f32 t0 = 0.f, t1 = 0.f;
  // Movement parallel to the plane either never reaches it or overlaps it throughout. In the
  // overlapping case there is no single first contact with the face, so only corners and edges are
  // tested.
  if (std::fabs(q) <= 1e-6f) {
    if (std::fabs(s) >= 1.f) return false;
    embedded = true;
    t0 = 0.f;
    t1 = 1.f;
  } else {
    // The unit sphere touches the plane while its centre is within 1 of it. With s = 2 and q = -2
    // the formulas give 1.5 and 0.5, swapped into the interval 0.5 to 1.5. An interval outside 0
    // to 1 means no contact during this step.
    t0 = (-1.f - s) / q;
    t1 = (1.f - s) / q;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > 1.f || t1 < 0.f) return false;
    t0 = std::min(std::max(t0, 0.f), 1.f);
  }
  vector3df hitPoint;
  bool found = false;
  f32 t = 1.f;
  if (!embedded) {
    const vector3df p = base - normal + vel * t0;
    if (insideTriangle(tri, p)) {
      found = true;
      t = t0;
      hitPoint = p;
    }
  }
  // A contact inside the face at t0 is the earliest possible, as corners and edges lie in the same
  // plane; they matter only when the face was missed.
  if (!found) {
    const f32 vSQ = vel.getLengthSQ();
    const vector3df corners[3] = {tri.pointA, tri.pointB, tri.pointC};
    f32 r;
    for (const vector3df& P : corners) {
      if (found) break;
      // Solves for the time at which the centre is exactly 1 away from the corner. Base 0, corner
      // x = 3 and velocity x = 4 give a = 16, b = -24, c = 8 and roots 0.5 and 1, so contact is at
      // 0.5.
      const f32 a = vSQ, b = 2.f * vel.dotProduct(base - P), c = (P - base).getLengthSQ() - 1.f;
      if (lowestRoot(a, b, c, t, r)) {
        t = r;
        found = true;
        hitPoint = P;
      }
    }
    for (int k = 0; k < 3; ++k) {
      const vector3df E = corners[k];
      const vector3df e = corners[(k + 1) % 3] - E;
      const vector3df kk = E - base;
      const f32 eSQ = e.getLengthSQ();
      const f32 ev = e.dotProduct(vel), ek = e.dotProduct(kk);
      const f32 a = eSQ * -vSQ + ev * ev;
      const f32 b = eSQ * (2.f * vel.dotProduct(kk)) - 2.f * ev * ek;
      const f32 c = eSQ * (1.f - kk.getLengthSQ()) + ek * ek;
      if (lowestRoot(a, b, c, t, r)) {
        // The quadratic treats the edge as an endless line; f is the contact's place along it, and
        // only 0 to 1 lies on the edge itself.
        const f32 f = (ev * r - ek) / eSQ;
        if (f >= 0.f && f <= 1.f) {
          t = r;
          found = true;
          hitPoint = E + e * f;
        }
      }
    }
  }
  if (!found) return false;
  const f32 dist = t * vel.getLength();
  // The time becomes a distance so that slide can compare it with slidingSpeed. On a tie the
  // earlier triangle stays.
  if (!d.foundCollision || dist < d.nearestDistance) {
    d.nearestDistance = dist;
    d.intersectionPoint = hitPoint;
    d.intersectionTriangle = tri;
    d.foundCollision = true;
    ++d.triangleHits;
    return true;
  }
  return false;
}

}  // namespace scene
}  // namespace vela
