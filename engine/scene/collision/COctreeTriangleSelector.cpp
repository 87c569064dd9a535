/*
 * Sorts a mesh's triangles into a tree of boxes so that box and line queries can skip whole
 * regions. The constructor builds the tree once through constructOctree. Both getTriangles methods
 * move the query into the tree's space, then let collect walk the tree and write triangles out
 * through the matrix. The triangles returned are candidates from the boxes hit; they are not
 * tested one by one.
 */
#include "engine/scene/collision/COctreeTriangleSelector.h"

#include <stdio.h>

#include "engine/os.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

COctreeTriangleSelector::COctreeTriangleSelector(const IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode)
    : CTriangleSelector(mesh, node), Root(nullptr), NodeCount(0), MinimalPolysPerNode(minimalPolysPerNode) {
  VELA_SET_DEBUG_NAME("COctreeTriangleSelector");
  // With no triangles Root stays null, and the box and line queries then report 0.
  if (Triangles.empty()) return;
  const u32 start = os::Timer::getRealTime();
  Root = new SOctreeNode();
  Root->Triangles = Triangles;
  constructOctree(Root);
  c8 text[256];
  snprintf(text, sizeof(text), "Needed %ums to create OctreeTriangleSelector.(%d nodes, %u polys)",
           os::Timer::getRealTime() - start, NodeCount, Triangles.size());
  os::Printer::log(text, ELL_INFORMATION);
}

COctreeTriangleSelector::~COctreeTriangleSelector() { delete Root; }

// Needs a node with at least one triangle, as Triangles[0] seeds the box; the constructor and the
// empty-child check below see to that.
void COctreeTriangleSelector::constructOctree(SOctreeNode* node) {
  ++NodeCount;
  node->Box.reset(node->Triangles[0].pointA);
  for (u32 i = 0; i < node->Triangles.size(); ++i) {
    node->Box.addInternalPoint(node->Triangles[i].pointA);
    node->Box.addInternalPoint(node->Triangles[i].pointB);
    node->Box.addInternalPoint(node->Triangles[i].pointC);
  }
  if (node->Box.isEmpty() || static_cast<s32>(node->Triangles.size()) <= MinimalPolysPerNode) return;

  const core::vector3df middle = node->Box.getCenter();
  const core::vector3df& lo = node->Box.MinEdge;
  const core::vector3df& hi = node->Box.MaxEdge;
  // The index encodes the corner: 4 stands for high X, 2 for high Z and 1 for high Y, so corner 5
  // has high X, high Y and low Z.
  const core::vector3df corners[8] = {
      core::vector3df(lo.X, lo.Y, lo.Z), core::vector3df(lo.X, hi.Y, lo.Z), core::vector3df(lo.X, lo.Y, hi.Z),
      core::vector3df(lo.X, hi.Y, hi.Z), core::vector3df(hi.X, lo.Y, lo.Z), core::vector3df(hi.X, hi.Y, lo.Z),
      core::vector3df(hi.X, lo.Y, hi.Z), core::vector3df(hi.X, hi.Y, hi.Z)};
  core::array<core::triangle3df> kept;
  for (u32 ch = 0; ch < 8; ++ch) {
    core::aabbox3df box(middle, middle);
    box.addInternalPoint(corners[ch]);
    SOctreeNode* child = new SOctreeNode();
    kept.set_used(0);
    for (u32 i = 0; i < node->Triangles.size(); ++i) {
      const core::triangle3df& t = node->Triangles[i];
      // A triangle moves down only if all three corners fit in the octant; one that crosses a
      // dividing plane stays in this node.
      if (box.isPointInside(t.pointA) && box.isPointInside(t.pointB) && box.isPointInside(t.pointC))
        child->Triangles.push_back(t);
      else
        kept.push_back(t);
    }
    // Later octants see only what is left, so a triangle on a shared boundary is stored once.
    node->Triangles = kept;
    if (child->Triangles.empty()) {
      delete child;
    } else {
      node->Child[ch] = child;
      constructOctree(child);
    }
  }
}

template <class Hit>
void COctreeTriangleSelector::collect(const SOctreeNode* node, const Hit& hit, s32& cnt, s32 maxCount,
                                      const core::CMatrix4& mat, core::triangle3df* triangles) const {
  // Child boxes lie within the parent's box, so a miss here rules out the whole subtree.
  if (!hit(node->Box)) return;
  // cnt runs on through the recursion, so maxCount limits the whole query, not one node.
  for (u32 i = 0; i < node->Triangles.size() && cnt < maxCount; ++i, ++cnt) {
    mat.transformVect(triangles[cnt].pointA, node->Triangles[i].pointA);
    mat.transformVect(triangles[cnt].pointB, node->Triangles[i].pointB);
    mat.transformVect(triangles[cnt].pointC, node->Triangles[i].pointC);
  }
  for (u32 i = 0; i < 8; ++i)
    if (node->Child[i]) collect(node->Child[i], hit, cnt, maxCount, mat, triangles);
}

void COctreeTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                           const core::aabbox3df& box, const core::CMatrix4* transform) const {
  core::CMatrix4 mat(core::CMatrix4::EM4CONST_NOTHING);
  core::aabbox3df query = box;
  if (SceneNode) {
    // The inverse brings the world-space query to the tree; mat is then reused for the way back
    // out.
    SceneNode->getAbsoluteTransformation().getInverse(mat);
    mat.transformBoxEx(query);
    mat = SceneNode->getAbsoluteTransformation();
  } else {
    mat.makeIdentity();
  }
  // transform affects only the triangles written, not the query.
  if (transform) mat = (*transform) * mat;
  s32 cnt = 0;
  if (Root)
    collect(Root, [&](const core::aabbox3df& b) { return b.intersectsWithBox(query); }, cnt, arraySize, mat,
            triangles);
  outTriangleCount = cnt;
}

void COctreeTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                           const core::line3d<f32>& line, const core::CMatrix4* transform) const {
  core::CMatrix4 mat(core::CMatrix4::EM4CONST_NOTHING);
  core::line3df query = line;
  if (SceneNode) {
    SceneNode->getAbsoluteTransformation().getInverse(mat);
    // Moving both ends before measuring keeps the half length right when the node is scaled.
    mat.transformVect(query.start);
    mat.transformVect(query.end);
    mat = SceneNode->getAbsoluteTransformation();
  } else {
    mat.makeIdentity();
  }
  if (transform) mat = (*transform) * mat;
  // A line from (0,0,0) to (10,0,0) gives middle (5,0,0), direction (1,0,0) and half length 5.
  const core::vector3df middle = query.getMiddle();
  const core::vector3df dir = query.getVector().normalize();
  const f32 half = static_cast<f32>(query.getLength() * 0.5);
  s32 cnt = 0;
  if (Root)
    collect(Root, [&](const core::aabbox3df& b) { return b.intersectsWithLine(middle, dir, half); }, cnt, arraySize,
            mat, triangles);
  outTriangleCount = cnt;
}

}  // namespace scene
}  // namespace vela
