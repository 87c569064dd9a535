#ifndef VELA_SCENE_C_SCENE_RAY_CACHE_H
#define VELA_SCENE_C_SCENE_RAY_CACHE_H

// Repeated nearest-node queries on a few rays over a scene that does not
// change meanwhile; nodes found can be hidden from the following queries
// (hideFound). The visible nodes are flattened with their world boxes into a
// box tree, which is kept from one build to the next, for both kinds of
// query, while the scene generation stays the same
// (ISceneNode::getSceneGeneration); each build then only asks the tree which
// nodes each ray can meet, and a query visits those instead of the whole
// scene. When the scene generation moved on but no tree changed its shape and
// no node was shown or hidden, the walk is brought up to date instead of made
// again: entries whose node moved, changed its box, id or debug flag (told by
// the engine's log of node changes, else by the nodes' change stamps, or by
// looking at every node after a scene-wide change) take their new places and
// the tree's boxes are refitted.
// Answers are the collision manager's getNodeOnRay /
// getNodeAndCollisionPointOnRay answers, hidden nodes left out.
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

  // The id, as of the build, of the node the last query on rays[ray] found (-1 when none).
  s32 foundId(size_t ray) const;
  // Hides the node the last query on rays[ray] found from every ray's queries until the next build.
  void hideFound(size_t ray);
  // Shows the nodes hidden since the build again (the next build does as well).
  void showHidden();

  // How many builds walked the scene (the others reused the walk before).
  u32 getSceneWalks() const { return SceneWalks; }
  // How many of those walks flattened the scene and built the tree anew (the
  // others brought the last walk up to date).
  u32 getSceneRebuilds() const { return SceneRebuilds; }
  // How many walks brought up to date only the nodes whose change stamps moved on.
  u32 getStampedRefreshes() const { return StampedRefreshes; }

 private:
  // What a query reads of a node, on two cache lines of its own; entries in
  // the tree have theirs in the tree's order (a leaf's lie together).
  struct alignas(64) Hot {
    core::CMatrix4 inverse{core::CMatrix4::EM4CONST_NOTHING};  // valid when inverseReady
    core::aabbox3df box;  // the node's own at the walk
    ISceneNode* node = nullptr;
    s32 id = 0;
    u8 flags = 0;
  };
  static_assert(sizeof(Hot) == 128, "a node's record takes two cache lines");
  enum : u8 {
    kInvertible = 1,
    kInverseReady = 2,
    kDebug = 4,
    kHidden = 8,
    kSelector = 16,
    kBillboard = 32,
  };
  struct Entry {
    ISceneNode* node = nullptr;
    ITriangleSelector* selector = nullptr;
    size_t subtreeEnd = 0;  // index after the node's last descendant
    u32 slot = 0;           // its Hot record
    u32 leaf = 0;           // the tree's leaf holding it (entries in the tree only)
    bool boxed = false;     // in the tree
  };

  // A box of the tree: leaves hold entries [first, first + count) of TreeOrder
  // (their Hot records and world boxes at the same places), inner nodes their two children at
  // index + 1 and at first (count 0).
  struct alignas(32) TreeNode {
    core::aabbox3df box;
    u32 first = 0;
    u32 count = 0;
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
    u32 index;  // into Entries
    u32 slot;   // into Hots
    f32 enter;  // distance from the ray start at which the ray enters the widened world box
  };

  void walkScene();
  void flatten(ISceneNode* node);
  // Brings the last walk up to date with a scene of the same shape; false when
  // the scene differs in more than places, boxes, ids and debug flags (then it is walked anew).
  bool refreshWalk();
  bool refresh(ISceneNode* node, size_t& at, bool& moved);
  // Brings up to date the entries of nodes changed after the scene generation since
  // (those the change log tells, or else all whose stamps moved on).
  bool refreshStamped(u64 since);
  // The entry of a node, or kNone.
  u32 entryOf(const ISceneNode* node) const;
  bool bringUpToDate(Entry& e, bool& moved);
  void refit();
  u32 buildTree(u32 first, u32 count);
  void collect(size_t ray);
  // The entry's Hot record with its inverse worked out (when first needed).
  Hot& prepared(const Candidate& c);
  bool passes(const Hot& h, s32 idBitMask, bool skipDebugObjects) const;
  // The box query over a list of candidates; wholeScene: the list holds every entry.
  ISceneNode* boxesOnRay(size_t ray, const std::vector<Candidate>& list, s32 idBitMask, bool skipDebugObjects,
                         bool wholeScene);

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
  std::vector<Hot> Hots;                // by slot
  std::vector<Hot> HotsByEntry;         // the walk's, before the tree orders them
  std::vector<core::aabbox3df> WorldBoxes;         // of the tree's entries' boxes, by slot
  std::vector<core::aabbox3df> WorldBoxesByEntry;  // the walk's
  std::vector<u8> TriangleTested;                  // by slot: the node has a selector and is no billboard
  // Entries by node: open addressing, a power of two long.
  std::vector<std::pair<const ISceneNode*, u32>> EntryTable;
  std::vector<const ISceneNode*> Changed;
  std::vector<u32> ChangedEntries;
  // Entries every ray visits in box and in triangle queries (they cut off their subtree,
  // or meet rays outside their box).
  std::vector<u32> AlwaysBoxes;
  std::vector<u32> AlwaysTriangles;
  std::vector<u32> TreeOrder;  // entries in the tree, grouped by leaf
  std::vector<TreeNode> Tree;
  std::vector<u8> TreeStale;  // per tree node: an entry below moved since the last refit
  std::vector<core::line3d<f32>> Rays;
  std::vector<Reach> Reaches;
  std::vector<std::vector<Candidate>> Candidates;  // per ray, by ascending index
  std::vector<u32> Found;                          // per ray: the slot its last query found, or kNone
  std::vector<u32> HiddenSlots;                    // hidden since the build
  std::vector<Candidate> Everything;               // every entry, for a query of the whole scene
  std::vector<u32> Stack;
  static constexpr u32 kNone = ~0u;
};

}  // namespace scene
}  // namespace vela

#endif
