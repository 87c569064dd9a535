/*
 * Implements the scene graph's common node: a tree of reference-counted children, animators, a
 * cached transformation and a record of changes. Each frame's walks go from parent to child and
 * stop at hidden nodes; OnAnimate runs the animators and refreshes the absolute matrix before it
 * descends, so children build on current values. A parent holds one reference to each child, and
 * the child keeps a plain back pointer plus its place in the parent's list. Edits that others may
 * need to notice are reported through the note functions, which changedNodes lets a caller replay.
 */
#include "engine/scene/nodes/ISceneNode.h"

#include "engine/io/IAttributes.h"

#include <cstring>

namespace vela {
namespace scene {

ISceneNode::ISceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                       const core::vector3df& rotation, const core::vector3df& scale)
    : RenderOrder(0), ClearDepthBeforeOrder(0), UserObject(nullptr), RelativeTranslation(position),
      RelativeRotation(rotation), RelativeScale(scale), Parent(nullptr), SceneManager(mgr),
      TriangleSelector(nullptr), ID(id), AutomaticCullingState(EAC_BOX), DebugDataVisible(EDS_OFF),
      IsVisible(true), IsDebugObject(false) {
  // addChild runs first so that the absolute matrix computed next includes the parent. It calls
  // remove on this node, which relies on Parent having been initialised to null.
  if (parent) parent->addChild(this);
  updateAbsolutePosition();
}

bool ISceneNode::changedNodes(u64 since, u64 now, std::vector<const ISceneNode*>& out) {
  out.clear();
  // The log is a ring that keeps the last kChangeLogSize entries. On false the caller cannot rely
  // on the list and has to treat any node as changed.
  if (now < since || now - since > kChangeLogSize) return false;
  for (u64 generation = since; generation < now; ++generation)
    out.push_back(ChangeLog[generation % kChangeLogSize].load(std::memory_order_relaxed));
  // Changes made meanwhile may have written over the oldest.
  return getSceneGeneration() - since <= kChangeLogSize;
}

ISceneNode::~ISceneNode() {
  removeAll();
  for (core::list<ISceneNodeAnimator*>::Iterator ait = Animators.begin(); ait != Animators.end(); ++ait)
    (*ait)->drop();
  Animators.clear();
  if (TriangleSelector) TriangleSelector->drop();
}

void ISceneNode::OnRegisterSceneNode() {
  if (!IsVisible) return;
  for (core::list<ISceneNode*>::Iterator it = Children.begin(); it != Children.end(); ++it)
    (*it)->OnRegisterSceneNode();
}

void ISceneNode::OnAnimate(u32 timeMs) {
  if (!IsVisible) return;
  // The next entry is taken first, so an animator may remove itself.
  core::list<ISceneNodeAnimator*>::Iterator ait = Animators.begin();
  while (ait != Animators.end()) {
    ISceneNodeAnimator* anim = *ait;
    ++ait;
    anim->animateNode(this, timeMs);
  }
  // Comes after the animators, which may have moved this node, and before the children, which
  // multiply by this matrix.
  updateAbsolutePosition();
  for (core::list<ISceneNode*>::Iterator it = Children.begin(); it != Children.end(); ++it)
    (*it)->OnAnimate(timeMs);
}

const core::aabbox3df ISceneNode::getTransformedBoundingBox() const {
  core::aabbox3df box = getBoundingBox();
  AbsoluteTransformation.transformBoxEx(box);
  return box;
}

core::CMatrix4 ISceneNode::getRelativeTransformation() const {
  const f32 inputs[9] = {RelativeTranslation.X, RelativeTranslation.Y, RelativeTranslation.Z,
                         RelativeRotation.X,    RelativeRotation.Y,    RelativeRotation.Z,
                         RelativeScale.X,       RelativeScale.Y,       RelativeScale.Z};
  // Reuses the last matrix when the nine inputs have the same bytes. A mere change from 0 to -0
  // counts as different and only costs a rebuild. Although const, the method writes the memo, so
  // two threads must not call it on one node at once.
  if (RelativeMemoValid && std::memcmp(inputs, RelativeMemoInputs, sizeof inputs) == 0) return RelativeMemo;
  core::CMatrix4 mat;
  mat.setRotationRadians(RelativeRotation * core::DEGTORAD);
  mat.setTranslation(RelativeTranslation);
  if (!RelativeScale.equals(core::vector3df(1.f, 1.f, 1.f))) {
    core::CMatrix4 smat;
    smat.setScale(RelativeScale);
    // Scale goes on the right, just as the relative matrix stands to the right of the parent's, so
    // it is applied before rotation and translation.
    mat *= smat;
  }
  std::memcpy(RelativeMemoInputs, inputs, sizeof inputs);
  RelativeMemo = mat;
  RelativeMemoValid = true;
  return mat;
}

bool ISceneNode::isTrulyVisible() const {
  if (!IsVisible) return false;
  if (!Parent) return true;
  return Parent->isTrulyVisible();
}

void ISceneNode::addChild(ISceneNode* child) {
  if (!child || child == this) return;
  for (ISceneNode* p = Parent; p; p = p->Parent)
    if (p == child) return;  // an ancestor would make a cycle
  if (child->SceneManager != SceneManager) child->setSceneManager(SceneManager);
  // Taken before remove, because the old parent's reference may be the last one and the child
  // would be destroyed on the way. This reference then belongs to the new parent.
  child->grab();
  child->remove();
  Children.push_back(child);
  // Remembering the list position lets removeChild erase the entry without searching.
  child->ParentSlot = Children.getLast();
  child->Parent = this;
  noteNodeChange();
  noteTreeChange();
}

bool ISceneNode::removeChild(ISceneNode* child) {
  // The parent test also guarantees that ParentSlot points into this node's list.
  if (!child || child->Parent != this) return false;
  core::list<ISceneNode*>::Iterator slot = child->ParentSlot;
  child->Parent = nullptr;
  child->ParentSlot = core::list<ISceneNode*>::Iterator();
  Children.erase(slot);
  // May destroy the child, so its links are cleared before and it is not touched afterwards.
  child->drop();
  noteNodeChange();
  noteTreeChange();
  return true;
}

void ISceneNode::removeAll() {
  if (!Children.empty()) {
    noteNodeChange();
    noteTreeChange();
  }
  // Children that others still hold live on without a parent. Their ParentSlot goes stale, but it
  // is read only after a check of Parent, which is null here.
  for (core::list<ISceneNode*>::Iterator it = Children.begin(); it != Children.end(); ++it) {
    (*it)->Parent = nullptr;
    (*it)->drop();
  }
  Children.clear();
}

void ISceneNode::remove() {
  // If the parent held the last reference, this node is gone when the call returns.
  if (Parent) Parent->removeChild(this);
}

void ISceneNode::addAnimator(ISceneNodeAnimator* animator) {
  if (!animator) return;
  // Duplicates are not filtered: an animator added twice runs twice per frame, holds two
  // references and needs two removals.
  Animators.push_back(animator);
  animator->grab();
}

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator) {
  for (core::list<ISceneNodeAnimator*>::Iterator it = Animators.begin(); it != Animators.end(); ++it) {
    if ((*it) == animator) {
      Animators.erase(it);
      animator->drop();
      // Erasing has invalidated the iterator, so the loop must end here; only the first match is
      // removed.
      return;
    }
  }
}

void ISceneNode::removeAnimators() {
  for (core::list<ISceneNodeAnimator*>::Iterator it = Animators.begin(); it != Animators.end(); ++it) (*it)->drop();
  Animators.clear();
}

video::SMaterial& ISceneNode::getMaterial(u32) {
  // A caller may have changed it since it was last handed out.
  video::FallbackMaterial = video::SMaterial();
  return video::FallbackMaterial;
}

void ISceneNode::setParent(ISceneNode* newParent) {
  // Holds the node alive between leaving the old parent and joining the new one. A null parent
  // just detaches it.
  grab();
  remove();
  if (newParent) newParent->addChild(this);
  drop();
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector) {
  if (TriangleSelector == selector) return;
  noteNodeChange();
  if (TriangleSelector) TriangleSelector->drop();
  TriangleSelector = selector;
  if (TriangleSelector) TriangleSelector->grab();
}

// Uses the parent's stored matrix as it is and does not touch the children, so a whole branch must
// be updated from the top down.
void ISceneNode::updateAbsolutePosition() {
  const core::CMatrix4 absolute =
      Parent ? Parent->getAbsoluteTransformation() * getRelativeTransformation() : getRelativeTransformation();
  // Compared before the assignment, so a node that stays put adds nothing to the change log.
  if (absolute != AbsoluteTransformation) noteNodeChange();
  AbsoluteTransformation = absolute;
}

namespace {

// Bit for bit (vectors compare within a tolerance).
bool sameBox(const core::aabbox3df& a, const core::aabbox3df& b) {
  return a.MinEdge.X == b.MinEdge.X && a.MinEdge.Y == b.MinEdge.Y && a.MinEdge.Z == b.MinEdge.Z &&
         a.MaxEdge.X == b.MaxEdge.X && a.MaxEdge.Y == b.MaxEdge.Y && a.MaxEdge.Z == b.MaxEdge.Z;
}

}  // namespace

void ISceneNode::noteBoxChanges() {
  if (!isVisible()) return;
  const core::aabbox3df& box = getBoundingBox();
  // A box can change without any setter of this class being called, so it is compared with the one
  // seen last time. Hidden nodes return earlier and keep their old SeenBox until they are shown.
  if (!sameBox(box, SeenBox)) {
    SeenBox = box;
    noteNodeChange();
  }
  for (core::list<ISceneNode*>::Iterator it = Children.begin(); it != Children.end(); ++it) (*it)->noteBoxChanges();
}

void ISceneNode::setSceneManager(ISceneManager* newManager) {
  SceneManager = newManager;
  for (core::list<ISceneNode*>::Iterator it = Children.begin(); it != Children.end(); ++it)
    (*it)->setSceneManager(newManager);
}

void ISceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  if (!out) return;
  out->addString("Name", Name.c_str());
  out->addInt("Id", ID);
  out->addVector3d("Position", getPosition());
  out->addVector3d("Rotation", getRotation());
  out->addVector3d("Scale", getScale());
  out->addBool("Visible", IsVisible);
  out->addEnum("AutomaticCulling", AutomaticCullingState, AutomaticCullingNames);
  out->addInt("DebugDataVisible", DebugDataVisible);
  out->addBool("IsDebugObject", IsDebugObject);
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  if (!in) return;
  Name = in->getAttributeAsString("Name");
  ID = in->getAttributeAsInt("Id");
  setPosition(in->getAttributeAsVector3d("Position"));
  setRotation(in->getAttributeAsVector3d("Rotation"));
  setScale(in->getAttributeAsVector3d("Scale"));
  const bool visible = in->getAttributeAsBool("Visible");
  // Compared before IsVisible is overwritten; afterwards the difference would be lost.
  if (visible != IsVisible) noteVisibilityChange();
  IsVisible = visible;
  const s32 tmpState = in->getAttributeAsEnumeration("AutomaticCulling", AutomaticCullingNames);
  // An unrecognised name, reported as -1, leaves the current culling state in place.
  if (tmpState != -1) AutomaticCullingState = tmpState;
  DebugDataVisible = in->getAttributeAsInt("DebugDataVisible");
  IsDebugObject = in->getAttributeAsBool("IsDebugObject");
  noteNodeChange();
  updateAbsolutePosition();
}

void ISceneNode::cloneMembers(ISceneNode* toCopyFrom, ISceneManager* newManager) {
  Name = toCopyFrom->Name;
  // Copied, not recomputed, so it reflects the source's parent until the next
  // updateAbsolutePosition.
  AbsoluteTransformation = toCopyFrom->AbsoluteTransformation;
  RelativeTranslation = toCopyFrom->RelativeTranslation;
  RelativeRotation = toCopyFrom->RelativeRotation;
  RelativeScale = toCopyFrom->RelativeScale;
  ID = toCopyFrom->ID;
  // The selector is shared with the source, not duplicated; the setter takes care of both
  // reference counts.
  setTriangleSelector(toCopyFrom->TriangleSelector);
  AutomaticCullingState = toCopyFrom->AutomaticCullingState;
  DebugDataVisible = toCopyFrom->DebugDataVisible;
  if (IsVisible != toCopyFrom->IsVisible) noteVisibilityChange();
  IsVisible = toCopyFrom->IsVisible;
  IsDebugObject = toCopyFrom->IsDebugObject;
  noteNodeChange();
  // Set before the animators are cloned below, because createClone is given this manager.
  SceneManager = newManager ? newManager : toCopyFrom->SceneManager;

  for (core::list<ISceneNode*>::Iterator it = toCopyFrom->Children.begin(); it != toCopyFrom->Children.end(); ++it)
    (*it)->clone(this, newManager);

  for (core::list<ISceneNodeAnimator*>::Iterator ait = toCopyFrom->Animators.begin();
       ait != toCopyFrom->Animators.end(); ++ait) {
    ISceneNodeAnimator* anim = (*ait)->createClone(this, SceneManager);
    if (anim) {
      addAnimator(anim);
      // addAnimator took its own reference, so the one from createClone is given back and the node
      // remains the owner.
      anim->drop();
    }
  }
}

}  // namespace scene
}  // namespace vela

namespace vela {
namespace video {

// Writable and shared by the whole program; ISceneNode::getMaterial resets it each time it hands
// it out.
SMaterial FallbackMaterial;

const SMaterial& DefaultMaterial() {
  // Built on the first call, so it can be used even while other globals are still being
  // initialised, and being const it keeps its default values.
  static const SMaterial material;
  return material;
}

}  // namespace video
}  // namespace vela
