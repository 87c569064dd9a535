#ifndef VELA_SCENE_C_SCENE_RAY_CACHE_H
#define VELA_SCENE_C_SCENE_RAY_CACHE_H

// Repeated nearest-node queries on a few fixed rays over a scene that does not
// move meanwhile (only node ids may change, e.g. to hide found nodes). The
// visible nodes are flattened once with their inverse transformations, and
// each ray keeps only the nodes whose (slightly widened) box it can meet, so a
// query visits those instead of the whole scene. Answers are the collision
// manager's getNodeOnRay / getNodeAndCollisionPointOnRay answers.

#include <vector>

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace scene {

class ISceneCollisionManager;
class ISceneNode;
class ITriangleSelector;

// Kept between picks only to reuse its storage: every build starts afresh.
class CSceneRayCache {
 public:
  // Flattens the visible scene below root; rays are the ones queries will use, by index.
  // triangles: the queries test selectors' triangles (else nodes' boxes).
  void build(ISceneNode* root, ISceneCollisionManager* collision, const std::vector<core::line3d<f32>>& rays,
             bool triangles);

  // Nearest node on rays[ray] by its box, as getNodeOnRay(rays[ray], idBitMask, skipDebugObjects, root).
  ISceneNode* nodeOnRay(size_t ray, s32 idBitMask, bool skipDebugObjects);

  // Nearest node on rays[ray] by its triangles, as getNodeAndCollisionPointOnRay with the same arguments.
  ISceneNode* nodeAndPointOnRay(size_t ray, core::vector3df& outPoint, core::triangle3df& outTriangle,
                                s32 idBitMask, bool skipDebugObjects);

 private:
  struct Entry {
    ISceneNode* node = nullptr;
    ITriangleSelector* selector = nullptr;
    core::CMatrix4 inverse{core::CMatrix4::EM4CONST_NOTHING};  // set only where needed
    bool invertible = false;
    size_t subtreeEnd = 0;  // index after the node's last descendant
  };

  void flatten(ISceneNode* node);
  // A ray, a little longer, ready for box tests.
  struct Reach {
    f32 origin[3];
    f32 inverseStep[3];
    bool moves[3];
    f32 size;  // largest coordinate magnitude on it
  };

  // Whether the ray meets the world box (a little wider).
  static bool mayMeet(const core::aabbox3df& box, const Reach& ray);

  ISceneNode* Root = nullptr;
  ISceneCollisionManager* Collision = nullptr;
  bool Triangles = false;
  std::vector<Entry> Entries;
  std::vector<core::line3d<f32>> Rays;
  std::vector<Reach> Reaches;
  std::vector<char> Meets;  // per ray, for the node at hand
  std::vector<std::vector<size_t>> Candidates;  // per ray, indexes into Entries, ascending
};

}  // namespace scene
}  // namespace vela

#endif
