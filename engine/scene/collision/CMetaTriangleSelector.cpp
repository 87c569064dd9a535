/*
 * Presents several triangle selectors as one by passing queries on to them in the order they were
 * added. The getTriangles methods share one buffer among the members, and getSceneNodeForTriangle
 * finds the owner of an index by adding up member counts, so both depend on the same list order.
 * Members are reference counted: adding grabs, removing and destruction drop.
 */
#include "engine/scene/collision/CMetaTriangleSelector.h"

namespace vela {
namespace scene {

CMetaTriangleSelector::CMetaTriangleSelector() { VELA_SET_DEBUG_NAME("CMetaTriangleSelector"); }

CMetaTriangleSelector::~CMetaTriangleSelector() { removeAllTriangleSelectors(); }

s32 CMetaTriangleSelector::getTriangleCount() const {
  s32 count = 0;
  for (u32 i = 0; i < TriangleSelectors.size(); ++i) count += TriangleSelectors[i]->getTriangleCount();
  return count;
}

void CMetaTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                         const core::CMatrix4* transform) const {
  s32 written = 0;
  // A member writes behind the ones before it and sees only the room left. With arraySize 100 and
  // 60 written, the second starts at element 60 with room for 40.
  for (u32 i = 0; i < TriangleSelectors.size() && written < arraySize; ++i) {
    s32 t = 0;
    TriangleSelectors[i]->getTriangles(triangles + written, arraySize - written, t, transform);
    written += t;
  }
  outTriangleCount = written;
}

void CMetaTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                         const core::aabbox3df& box, const core::CMatrix4* transform) const {
  s32 written = 0;
  // The box is passed on unchanged, so filtering is up to the members.
  for (u32 i = 0; i < TriangleSelectors.size() && written < arraySize; ++i) {
    s32 t = 0;
    TriangleSelectors[i]->getTriangles(triangles + written, arraySize - written, t, box, transform);
    written += t;
  }
  outTriangleCount = written;
}

void CMetaTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                         const core::line3d<f32>& line, const core::CMatrix4* transform) const {
  s32 written = 0;
  for (u32 i = 0; i < TriangleSelectors.size() && written < arraySize; ++i) {
    s32 t = 0;
    TriangleSelectors[i]->getTriangles(triangles + written, arraySize - written, t, line, transform);
    written += t;
  }
  outTriangleCount = written;
}

// Without members there is no node to answer.
ISceneNode* CMetaTriangleSelector::getSceneNodeForTriangle(u32 triangleIndex) const {
  if (TriangleSelectors.empty()) return nullptr;
  u32 total = 0;
  for (u32 i = 0; i < TriangleSelectors.size(); ++i) {
    total += static_cast<u32>(TriangleSelectors[i]->getTriangleCount());
    // With members of 10 and 5 triangles, index 12 is not below 10 but is below 15, so the second
    // answers.
    if (total > triangleIndex) return TriangleSelectors[i]->getSceneNodeForTriangle(0);
  }
  // An index past the last triangle falls back to the first member.
  return TriangleSelectors[0]->getSceneNodeForTriangle(0);
}

void CMetaTriangleSelector::addTriangleSelector(ITriangleSelector* toAdd) {
  if (!toAdd) return;
  // Duplicates are not checked: a selector added twice is queried twice and grabbed twice.
  TriangleSelectors.push_back(toAdd);
  toAdd->grab();
}

bool CMetaTriangleSelector::removeTriangleSelector(ITriangleSelector* toRemove) {
  for (u32 i = 0; i < TriangleSelectors.size(); ++i) {
    if (TriangleSelectors[i] == toRemove) {
      // Only the first match goes, giving back the one reference taken when it was added.
      TriangleSelectors[i]->drop();
      TriangleSelectors.erase(i);
      return true;
    }
  }
  return false;
}

void CMetaTriangleSelector::removeAllTriangleSelectors() {
  for (u32 i = 0; i < TriangleSelectors.size(); ++i) TriangleSelectors[i]->drop();
  TriangleSelectors.clear();
}

}  // namespace scene
}  // namespace vela
