#ifndef VELA_SCENE_I_SCENE_NODE_H
#define VELA_SCENE_I_SCENE_NODE_H

#include <atomic>
#include <vector>

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/velaList.h"
#include "engine/core/velaString.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/nodes/ESceneNodeTypes.h"
#include "engine/scene/animators/ISceneNodeAnimator.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace scene {

class ISceneManager;

// Base of every scene-graph object: a transform relative to the parent, the
// derived absolute transform, children and animators (each held with one
// reference), visibility, culling and debug flags.
class ISceneNode : virtual public io::IAttributeExchangingObject {
 public:
  ISceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id = -1,
             const core::vector3df& position = core::vector3df(0, 0, 0),
             const core::vector3df& rotation = core::vector3df(0, 0, 0),
             const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~ISceneNode() override;

  virtual void OnRegisterSceneNode();
  virtual void OnAnimate(u32 timeMs);
  virtual void render() = 0;
  virtual const c8* getName() const { return Name.c_str(); }
  virtual void setName(const core::stringc& name) { Name = name; }
  virtual void setName(const c8* name) { Name = name ? name : ""; }
  virtual const core::aabbox3df& getBoundingBox() const = 0;
  virtual const core::aabbox3df getTransformedBoundingBox() const;
  virtual const core::CMatrix4& getAbsoluteTransformation() const { return AbsoluteTransformation; }
  virtual core::CMatrix4 getRelativeTransformation() const;
  virtual bool isVisible() const { return IsVisible; }
  virtual bool isTrulyVisible() const;
  virtual void setVisible(bool isVisible) {
    if (IsVisible != isVisible) noteVisibilityChange();
    IsVisible = isVisible;
  }
  virtual s32 getID() const { return ID; }
  virtual void setID(s32 id) {
    if (id != ID) noteNodeChange();
    ID = id;
  }
  // Ignored for null, this node itself or one of its ancestors (no cycles).
  virtual void addChild(ISceneNode* child);
  virtual bool removeChild(ISceneNode* child);
  virtual void removeAll();
  virtual void remove();
  virtual void addAnimator(ISceneNodeAnimator* animator);
  virtual void removeAnimator(ISceneNodeAnimator* animator);
  virtual void removeAnimators();
  // One shared default material for any index.
  virtual video::SMaterial& getMaterial(u32 num);
  virtual u32 getMaterialCount() const { return 0; }
  // True when the count never changes and getMaterial(i) always answers the
  // same material, so that a caller may keep the materials' addresses while
  // the node lives. A class that says so makes the three of them final.
  virtual bool hasFixedMaterials() const { return false; }
  virtual const core::vector3df& getScale() const { return RelativeScale; }
  virtual void setScale(const core::vector3df& scale) { RelativeScale = scale; }
  virtual const core::vector3df& getRotation() const { return RelativeRotation; }
  virtual void setRotation(const core::vector3df& rotation) { RelativeRotation = rotation; }
  virtual const core::vector3df& getPosition() const { return RelativeTranslation; }
  virtual void setPosition(const core::vector3df& newpos) { RelativeTranslation = newpos; }
  virtual core::vector3df getAbsolutePosition() const { return AbsoluteTransformation.getTranslation(); }
  virtual void setDebugDataVisible(s32 state) { DebugDataVisible = state; }
  virtual void setParent(ISceneNode* newParent);
  virtual ITriangleSelector* getTriangleSelector() const { return TriangleSelector; }
  virtual void setTriangleSelector(ITriangleSelector* selector);
  virtual void updateAbsolutePosition();

  // Counts changes of any scene that may alter what a ray meets: nodes added,
  // removed, shown or hidden, moved, given other boxes, ids, debug flags or
  // triangle selectors.
  // Equal counts mean the scenes held still in between. A node's own changes
  // are stamped on it (getChangeStamp); noteSceneChange is for changes that
  // cannot be put on one node, and is counted apart (getSceneWideGeneration).
  static u64 getSceneGeneration() { return SceneGeneration.load(std::memory_order_relaxed); }
  static void noteSceneChange() {
    const u64 generation = SceneGeneration.fetch_add(1, std::memory_order_relaxed);
    ChangeLog[generation % kChangeLogSize].store(nullptr, std::memory_order_relaxed);
    SceneWideGeneration.fetch_add(1, std::memory_order_relaxed);
  }
  // The nodes whose changes brought the scene generations after since up to
  // now, in order, into out (null for a scene-wide change): false when there
  // were too many changes since to tell them all. A node may be told more
  // than once, and may have been destroyed since: compare, do not call them.
  static bool changedNodes(u64 since, u64 now, std::vector<const ISceneNode*>& out);
  static u64 getSceneWideGeneration() { return SceneWideGeneration.load(std::memory_order_relaxed); }
  // Counts nodes shown or hidden, in any scene.
  static u64 getVisibilityGeneration() { return VisibilityGeneration.load(std::memory_order_relaxed); }
  // The scene generation this node's last change (moved, shown or hidden, a
  // new box, id, debug flag or triangle selector) brought; 0 before any.
  u64 getChangeStamp() const { return ChangeStamp; }
  // Stamps changes of the boxes of this node and its shown descendants since
  // the last look: boxes that follow a mesh or an animation change without
  // telling (the scene manager looks after each scene drawn).
  void noteBoxChanges();
  // Counts changes of any scene tree's shape: a child added or removed. The
  // thread count is the part made on the calling thread; equal growth of both
  // means no other thread changed a tree meanwhile.
  static u64 getTreeGeneration() { return TreeGeneration.load(std::memory_order_relaxed); }
  static u64 getThreadTreeGeneration() { return ThreadTreeGeneration; }
  virtual ESCENE_NODE_TYPE getType() const { return ESNT_UNKNOWN; }
  virtual ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) {
    (void)newParent;
    (void)newManager;
    return nullptr;
  }
  virtual bool isHardwareSkinningEnabled() { return false; }
  virtual bool setHardwareSkinning(bool enable) {
    (void)enable;
    return false;
  }
  virtual ISceneManager* getSceneManager() const { return SceneManager; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // Plain accessors (not part of the virtual table).
  ISceneNode* getParent() const { return Parent; }
  const core::list<ISceneNode*>& getChildren() const { return Children; }
  const core::list<ISceneNodeAnimator*>& getAnimators() const { return Animators; }
  s32 getAutomaticCulling() const { return AutomaticCullingState; }
  void setAutomaticCulling(s32 state) { AutomaticCullingState = state; }
  s32 isDebugDataVisible() const { return DebugDataVisible; }
  bool isDebugObject() const { return IsDebugObject; }
  void setIsDebugObject(bool debugObject) {
    if (debugObject != IsDebugObject) noteNodeChange();
    IsDebugObject = debugObject;
  }
  // Sets the manager of this node and of its whole subtree.
  void setSceneManager(ISceneManager* newManager);

  // Set by the renderer directly; neither serialised nor cloned.
  s32 RenderOrder;
  // Bit 0: clear the depth buffer before the first flagged node of this render order.
  u32 ClearDepthBeforeOrder;
  void* UserObject;

 private:
  static inline std::atomic<u64> SceneGeneration{0};
  static inline std::atomic<u64> SceneWideGeneration{0};
  static inline std::atomic<u64> VisibilityGeneration{0};
  static inline std::atomic<u64> TreeGeneration{0};
  static inline thread_local u64 ThreadTreeGeneration = 0;
  // The node of each of the last scene generations' changes, by generation.
  static constexpr u64 kChangeLogSize = 8192;
  static inline std::atomic<const ISceneNode*> ChangeLog[kChangeLogSize] = {};
  static void noteTreeChange() {
    TreeGeneration.fetch_add(1, std::memory_order_relaxed);
    ++ThreadTreeGeneration;
  }

 protected:
  void cloneMembers(ISceneNode* toCopyFrom, ISceneManager* newManager);
  // A change of this node that may alter what a ray meets (see getChangeStamp).
  void noteNodeChange() {
    const u64 generation = SceneGeneration.fetch_add(1, std::memory_order_relaxed);
    ChangeLog[generation % kChangeLogSize].store(this, std::memory_order_relaxed);
    ChangeStamp = generation + 1;
  }
  void noteVisibilityChange() {
    noteNodeChange();
    VisibilityGeneration.fetch_add(1, std::memory_order_relaxed);
  }

  core::stringc Name;
  core::CMatrix4 AbsoluteTransformation;
  core::vector3df RelativeTranslation;
  core::vector3df RelativeRotation;
  core::vector3df RelativeScale;
  ISceneNode* Parent;
  // This node's place in its parent's Children: removal needs no search.
  core::list<ISceneNode*>::Iterator ParentSlot;
  core::list<ISceneNode*> Children;
  core::list<ISceneNodeAnimator*> Animators;
  ISceneManager* SceneManager;
  ITriangleSelector* TriangleSelector;
  s32 ID;
  s32 AutomaticCullingState;
  s32 DebugDataVisible;
  bool IsVisible;
  bool IsDebugObject;

 private:
  u64 ChangeStamp = 0;
  core::aabbox3df SeenBox{1.f, 1.f, 1.f, -1.f, -1.f, -1.f};  // the box at the last noteBoxChanges
  // The last relative transformation made and the translation, rotation and
  // scale it was made from, bit for bit: a node held still is not turned
  // through its sines again every time its absolute position is updated.
  mutable bool RelativeMemoValid = false;
  mutable f32 RelativeMemoInputs[9] = {};
  mutable core::CMatrix4 RelativeMemo;
};

}  // namespace scene
}  // namespace vela

#endif
