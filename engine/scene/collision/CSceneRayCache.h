#ifndef VELA_SCENE_C_SCENE_RAY_CACHE_H
#define VELA_SCENE_C_SCENE_RAY_CACHE_H

// Repeated nearest-node queries on a few rays over a scene that does not move
// meanwhile (only node ids may change, e.g. to hide found nodes). The visible
// nodes are flattened with their world boxes into a box tree, which is kept
// from one build to the next, for both kinds of query, while the scene generation stays the same
// (ISceneNode::getSceneGeneration); each build then only asks the tree which
// nodes each ray can meet, and a query visits those instead of the whole
// scene. When the scene generation moved on but no tree changed its shape and
// no node was shown or hidden, the walk is brought up to date instead of made
// again: entries whose node moved or changed its box (by the nodes' change
// stamps, or by looking at every node after a scene-wide change) take their
// new places and the tree's boxes are refitted.
// Answers are the collision manager's getNodeOnRay /
// getNodeAndCollisionPointOnRay answers.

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

class CSceneRayCache {
 public:
  // Prepares queries on the rays (by index) over the visible scene below root.
  // triangles: the queries test selectors' triangles (else nodes' boxes).
  void build(ISceneNode* root, ISceneCollisionManager* collision, const std::vector<core::line3d<f32>>& rays,
             bool triangles);

  // Nearest node on rays[ray] by its box, as getNodeOnRay(rays[ray], idBitMask, skipDebugObjects, root).
  ISceneNode* nodeOnRay(size_t ray, s32 idBitMask, bool skipDebugObjects);

  // Nearest node on rays[ray] by its triangles, as getNodeAndCollisionPointOnRay with the same arguments.
  ISceneNode* nodeAndPointOnRay(size_t ray, core::vector3df& outPoint, core::triangle3df& outTriangle,
                                s32 idBitMask, bool skipDebugObjects);

  // How many builds walked the scene (the others reused the walk before).
  u32 getSceneWalks() const { return SceneWalks; }
  // How many of those walks flattened the scene and built the tree anew (the
  // others brought the last walk up to date).
  u32 getSceneRebuilds() const { return SceneRebuilds; }
  // How many walks brought up to date only the nodes whose change stamps moved on.
  u32 getStampedRefreshes() const { return StampedRefreshes; }

 private:
  struct Entry {
    ISceneNode* node = nullptr;
    ITriangleSelector* selector = nullptr;
    core::CMatrix4 inverse{core::CMatrix4::EM4CONST_NOTHING};  // valid when inverseReady
    core::CMatrix4 toWorld{core::CMatrix4::EM4CONST_NOTHING};  // the node's at the walk
    core::aabbox3df box;       // the node's own at the walk
    core::aabbox3df worldBox;  // of the node's box (entries in the tree only)
    bool invertible = false;
    bool inverseReady = false;
    bool boxed = false;  // worldBox set: in the tree
    bool billboard = false;
    size_t subtreeEnd = 0;  // index after the node's last descendant
    u32 leaf = 0;           // the tree's leaf holding it (entries in the tree only)
  };

  // A box of the tree: leaves hold entries [first, first + count) of TreeOrder,
  // inner nodes their two children at index + 1 and at second.
  struct TreeNode {
    core::aabbox3df box;
    u32 first = 0;
    u32 count = 0;
    u32 second = 0;
    bool stale = false;  // an entry below moved since the last refit
  };

  // A ray, a little longer, ready for box tests.
  struct Reach {
    f32 origin[3];
    f32 inverseStep[3];
    bool moves[3];
    f32 size;    // largest coordinate magnitude on it
    f32 length;  // of the longer segment
  };

  struct Candidate {
    size_t index;  // into Entries
    f32 enter;     // distance from the ray start at which the ray enters the widened world box
  };

  void walkScene();
  void flatten(ISceneNode* node);
  // Brings the last walk up to date with a scene of the same shape; false when
  // the scene differs in more than places and boxes (then it is walked anew).
  bool refreshWalk();
  bool refresh(ISceneNode* node, size_t& at, bool& moved);
  // Brings up to date the entries of nodes changed after the scene generation since.
  bool refreshStamped(u64 since);
  bool bringUpToDate(Entry& e, bool& moved);
  void refit();
  u32 buildTree(u32 first, u32 count);
  void collect(size_t ray);
  // The entry's inverse, worked out when first needed.
  const Entry& prepared(size_t index);

  static Reach reachOf(const core::line3d<f32>& ray);
  // Whether the ray meets the world box (a little wider); enter: where, from the ray start.
  static bool mayMeet(const core::aabbox3df& box, const Reach& ray, f32* enter = nullptr);

  ISceneNode* Root = nullptr;
  ISceneCollisionManager* Collision = nullptr;
  bool Triangles = false;
  bool Walked = false;
  u64 Generation = 0;
  u64 SceneWideGeneration = 0;
  u64 ShapeGeneration = 0;  // tree and visibility generations
  u32 SceneWalks = 0;
  u32 SceneRebuilds = 0;
  u32 StampedRefreshes = 0;
  std::vector<Entry> Entries;
  std::vector<ISceneNode*> EntryNodes;  // Entries' nodes, close together for the stamp scan
  // Entries every ray visits in box and in triangle queries (they cut off their subtree,
  // or meet rays outside their box).
  std::vector<u32> AlwaysBoxes;
  std::vector<u32> AlwaysTriangles;
  std::vector<u32> TreeOrder;  // entries in the tree, grouped by leaf
  std::vector<TreeNode> Tree;
  std::vector<core::line3d<f32>> Rays;
  std::vector<Reach> Reaches;
  std::vector<std::vector<Candidate>> Candidates;  // per ray, by ascending index
  std::vector<u32> Stack;
};

}  // namespace scene
}  // namespace vela

#endif
