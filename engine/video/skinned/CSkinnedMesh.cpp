/*
 * Stores a mesh with its joint tree, animation keys and vertex weights, and readies it for
 * skeletal animation. The caller fills it through the add methods and then calls finalize, which
 * finds the roots, binds the weights, tidies the keys and computes the bind matrices. Binding is
 * done once: weights are checked, tied to counters and rest positions, normalised and flattened
 * into SkinPlan. Afterwards shareAnimationOf can point joints at another mesh's keys, and getMesh
 * poses and skins the mesh at a given frame.
 */
#include "engine/video/skinned/CSkinnedMesh.h"

#include <cmath>
#include <cstring>

#include "engine/os.h"
#include "engine/scene/nodes/CBoneSceneNode.h"

namespace vela {
namespace scene {

CSkinnedMesh::CSkinnedMesh()
    : SceneManager(nullptr),
      SkinTargets(&Buffers),
      BoundingBox(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
      GpuSkinningPrepared(false),
      FrameEnd(0.f),
      AnimatedFrame(0.f),
      SkinnedFrame(0.f),
      KeyInterpolation(1),
      Animated(false),
      WeightsBound(false),
      SkinNormals(true),
      GpuSkinning(false) {
  VELA_SET_DEBUG_NAME("CSkinnedMesh");
}

// Joints belong to the mesh alone and are deleted, while buffers are reference counted, so a
// buffer that someone else has grabbed outlives the mesh.
CSkinnedMesh::~CSkinnedMesh() {
  for (u32 i = 0; i < Joints.size(); ++i) delete Joints[i];
  for (u32 i = 0; i < Buffers.size(); ++i)
    if (Buffers[i]) Buffers[i]->drop();
}

// Returns the first buffer whose material matches under SMaterial::operator!=, which leaves
// Thickness out, or null if none does. No reference is added for the caller.
IMeshBuffer* CSkinnedMesh::getMeshBuffer(const video::SMaterial& material) const {
  for (u32 i = 0; i < Buffers.size(); ++i)
    if (!(Buffers[i]->Material != material)) return Buffers[i];
  return nullptr;
}

void CSkinnedMesh::setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) {
  for (u32 i = 0; i < Buffers.size(); ++i) Buffers[i]->Material.setFlag(flag, newvalue);
}

void CSkinnedMesh::setHardwareMappingHint(E_HARDWARE_MAPPING newMappingHint, E_BUFFER_TYPE buffer) {
  for (u32 i = 0; i < Buffers.size(); ++i) Buffers[i]->setHardwareMappingHint(newMappingHint, buffer);
}

void CSkinnedMesh::setDirty(E_BUFFER_TYPE buffer) {
  for (u32 i = 0; i < Buffers.size(); ++i) Buffers[i]->setDirty(buffer);
}

u32 CSkinnedMesh::getFrameCount() const {
  // Key frames from files may be huge; the count saturates.
  const f32 count = std::floor(FrameEnd + 1.f);
  // 4294967040 is the largest float below 2^32, so anything that passes fits a u32. Written as a
  // negated test, it also sends NaN to the saturated count. An end frame of 30.5 gives 31 frames,
  // and one of 0 gives 1.
  if (!(count < 4294967040.f)) return 0xFFFFFF00u;
  return count < 1.f ? 1u : static_cast<u32>(count);
}

IMesh* CSkinnedMesh::getMesh(s32 frame, s32, s32, s32) {
  // Frame -1 hands back the mesh in its present pose. Any other frame changes this same object, so
  // pointers from earlier calls show the new pose as well.
  if (frame != -1) {
    animateToFrame(static_cast<f32>(frame), 1.0f);
    skinVertices();
  }
  return this;
}

core::stringc CSkinnedMesh::getAnimationLoopName(s32 i) const {
  // The index follows the map's iteration order, and one outside the map gives an empty string.
  if (i < 0 || static_cast<u32>(i) >= AnimationLoops.size()) return core::stringc();
  AnimationLoopMap::const_iterator it = AnimationLoops.begin();
  std::advance(it, i);
  return core::stringc(it->first.c_str());
}

void CSkinnedMesh::getAnimationLoop(const c8* name, s32* begin, s32* end) const {
  // A null or unknown name leaves begin and end untouched, so callers should preset them. Either
  // pointer may be null if that value is not wanted.
  if (!name) return;
  AnimationLoopMap::const_iterator it = AnimationLoops.find(std::string(name));
  if (it == AnimationLoops.end()) return;
  if (begin) *begin = it->second.first;
  if (end) *end = it->second.second;
}

const c8* CSkinnedMesh::getJointName(u32 number) const {
  if (number >= Joints.size()) return nullptr;
  return Joints[number]->Name.c_str();
}

s32 CSkinnedMesh::findJoint(const c8* name) const {
  if (!name) return -1;
  const size_t len = std::strlen(name);
  for (u32 i = 0; i < Joints.size(); ++i) {
    const core::stringc& n = Joints[i]->Name;
    // The length is compared first, so "Arm" does not match "Arm2" and memcmp stays within both
    // strings. Case matters, and the first joint of that name wins.
    if (n.size() == len && std::memcmp(n.c_str(), name, len) == 0) return static_cast<s32>(i);
  }
  return -1;
}

// Points each joint at the joint of the same name in the other mesh; with duplicate names the last
// one there is taken. Returns true only if all joints found a source, and an unnamed joint never
// does. The sources are plain pointers, so the other mesh's joints must stay alive while they are
// used. Call it after finalize, which points the joints back at themselves and makes the counters.
bool CSkinnedMesh::shareAnimationOf(ISkinnedMesh* mesh) {
  bool unmatched = false;
  if (!mesh) return false;
  const core::array<SJoint*>& other = mesh->getJoints();
  for (u32 i = 0; i < Joints.size(); ++i) {
    SJoint* joint = Joints[i];
    joint->AnimationSource = nullptr;
    if (!joint->Name.empty()) {
      for (u32 j = 0; j < other.size(); ++j)
        if (joint->Name == other[j]->Name) joint->AnimationSource = other[j];
    }
    if (!joint->AnimationSource) unmatched = true;
  }
  // The keys now come from other joints, so Animated and FrameEnd have to be worked out again.
  checkWeights();
  return !unmatched;
}

SSkinMeshBuffer* CSkinnedMesh::addSkinBuffer() {
  SSkinMeshBuffer* buffer = new SSkinMeshBuffer();
  // The list keeps the reference that new created, and the destructor drops it.
  Buffers.push_back(buffer);
  return buffer;
}

// Without a parent the joint is listed in no Children array, which is how finalize later
// recognises it as a root.
ISkinnedMesh::SJoint* CSkinnedMesh::addJoint(SJoint* parent) {
  SJoint* joint = new SJoint;
  Joints.push_back(joint);
  if (parent) parent->Children.push_back(joint);
  return joint;
}

// The returned pointer refers into the joint's array, so it must be filled in before the next
// weight is added, as growth can move the elements. InfluenceCount stays null until checkWeights
// binds the weight.
ISkinnedMesh::SWeight* CSkinnedMesh::addWeight(SJoint* joint) {
  if (!joint) return nullptr;
  SWeight w;
  w.BufferId = 0;
  w.VertexId = 0;
  w.Strength = 0.f;
  w.InfluenceCount = nullptr;
  joint->Weights.push_back(w);
  return &joint->Weights.getLast();
}

// As with addWeight, the pointer is good only until the next key is added. Add keys in ascending
// frame order, because removeRedundantKeys drops those that go backwards.
ISkinnedMesh::SPositionKey* CSkinnedMesh::addPositionKey(SJoint* joint) {
  if (!joint) return nullptr;
  SPositionKey k;
  k.Frame = 0.f;
  joint->PositionKeys.push_back(k);
  return &joint->PositionKeys.getLast();
}

ISkinnedMesh::SScaleKey* CSkinnedMesh::addScaleKey(SJoint* joint) {
  if (!joint) return nullptr;
  SScaleKey k;
  k.Frame = 0.f;
  joint->ScaleKeys.push_back(k);
  return &joint->ScaleKeys.getLast();
}

ISkinnedMesh::SRotationKey* CSkinnedMesh::addRotationKey(SJoint* joint) {
  if (!joint) return nullptr;
  SRotationKey k;
  k.Frame = 0.f;
  joint->RotationKeys.push_back(k);
  return &joint->RotationKeys.getLast();
}

// The steps build on one another: sources and counters must be in place before checkWeights,
// FrameEnd from there is needed by cleanKeys, and the bind matrices must exist before joint boxes
// and attached buffers use them.
void CSkinnedMesh::finalize() {
  AnimatedFrame = -1.f;
  SkinnedFrame = -1.f;
  for (u32 i = 0; i < Buffers.size(); ++i) Buffers[i]->recalculateBoundingBox();

  // Roots are found once; a second run (after writing) keeps Joints as they are.
  if (Roots.empty()) {
    const std::vector<s32> parents = parentIndices();
    for (u32 i = 0; i < Joints.size(); ++i)
      if (parents[i] < 0) Roots.push_back(Joints[i]);
  }

  for (u32 i = 0; i < Joints.size(); ++i) Joints[i]->AnimationSource = Joints[i];

  // Bound weights point into the counters, so they are only rebuilt with the binding.
  if (!WeightsBound) {
    // The whole list is built before checkWeights takes addresses into it, since adding to it
    // later could move the counters. Their values are zeroed there.
    InfluenceCounters.clear();
    for (u32 i = 0; i < Buffers.size(); ++i) {
      core::array<s32> counters;
      counters.set_used(Buffers[i]->getVertexCount());
      InfluenceCounters.push_back(counters);
    }
  }

  checkWeights();

  if (Animated)
    for (u32 i = 0; i < Joints.size(); ++i) cleanKeys(Joints[i]);

  buildBindMatrices(nullptr, nullptr);

  for (u32 i = 0; i < Joints.size(); ++i) {
    SJoint* joint = Joints[i];
    if (joint->Weights.empty()) continue;
    const SWeight& w0 = joint->Weights[0];
    // Starts the box at a real vertex so that its former extent does not count.
    joint->SkinBox.reset(w0.StaticPos);
    for (u32 j = 0; j < joint->Weights.size(); ++j) {
      const core::vector3df p = joint->Weights[j].StaticPos;
      core::vector3df q = p;
      joint->GlobalInversedMatrix.transformVect(q);
      joint->SkinBox.addInternalPoint(p);
      joint->SkinBox.addInternalPoint(q);
    }
  }

  for (u32 i = 0; i < Joints.size(); ++i) {
    SJoint* joint = Joints[i];
    for (u32 j = 0; j < joint->AttachedBuffers.size(); ++j) {
      // Attached buffers follow their joint as a whole through Transformation, set here to the
      // bind pose. Ids that name no buffer are skipped.
      const u32 k = joint->AttachedBuffers[j];
      if (k < Buffers.size()) Buffers[k]->Transformation = joint->GlobalAnimatedMatrix;
    }
  }

  updateBoundingBox();
}

// Gives the parent's index for each joint, or -1 for a root. The map from pointer to index avoids
// a search through Joints for each child.
std::vector<s32> CSkinnedMesh::parentIndices() const {
  std::unordered_map<const SJoint*, u32> indexOf;
  indexOf.reserve(Joints.size());
  for (u32 i = 0; i < Joints.size(); ++i) indexOf.emplace(Joints[i], i);
  // The first joint (in order) that lists a joint as its child is its parent.
  std::vector<s32> parents(Joints.size(), -1);
  for (u32 c = 0; c < Joints.size(); ++c)
    for (u32 k = 0; k < Joints[c]->Children.size(); ++k) {
      const auto it = indexOf.find(Joints[c]->Children[k]);
      // Children that are not in Joints and joints listing themselves are ignored. If joints 0 and
      // 1 both list joint 2, the result is -1, -1, 0.
      if (it != indexOf.end() && it->second != c && parents[it->second] < 0) parents[it->second] = static_cast<s32>(c);
    }
  return parents;
}

// Walks the tree depth first and files each weight under its vertex, so a vertex lists a parent's
// influence before those of its children. Children must not form a cycle, or the recursion would
// not end.
void CSkinnedMesh::collectInfluences(SJoint* joint, std::vector<std::vector<SSkinInfluence> >& perVertex,
                                     const std::vector<u32>& firstVertex,
                                     const std::unordered_map<const SJoint*, u32>& indexOf) {
  const auto found = indexOf.find(joint);
  // A joint reached through the tree but absent from Joints gets the index Joints.size(), one past
  // the last valid one.
  const u32 index = found == indexOf.end() ? Joints.size() : found->second;
  for (u32 i = 0; i < joint->Weights.size(); ++i) {
    const SWeight& w = joint->Weights[i];
    SSkinInfluence entry;
    entry.Joint = index;
    entry.Strength = w.Strength;
    entry.StaticPos = w.StaticPos;
    entry.StaticNormal = w.StaticNormal;
    entry.InfluenceCount = w.InfluenceCount;
    // Vertices of all buffers share one numbering: with buffers of 4 and 3 vertices firstVertex is
    // 0, 4, 7, so vertex 2 of buffer 1 lands in slot 6. The ids must already have been checked by
    // checkWeights.
    perVertex[firstVertex[w.BufferId] + w.VertexId].push_back(entry);
  }
  for (u32 i = 0; i < joint->Children.size(); ++i)
    collectInfluences(joint->Children[i], perVertex, firstVertex, indexOf);
}

// Regroups the weights from per joint to per vertex in one flat array, so that the influences of a
// vertex lie side by side. The entries are copies, so later changes to a joint's weights do not
// reach the plan.
void CSkinnedMesh::buildSkinPlan() {
  SkinPlan.clear();
  SkinPlanStart.clear();
  if (!WeightsBound) return;
  std::vector<u32> firstVertex(Buffers.size() + 1, 0);
  for (u32 b = 0; b < Buffers.size(); ++b) firstVertex[b + 1] = firstVertex[b] + Buffers[b]->getVertexCount();
  std::vector<std::vector<SSkinInfluence> > perVertex(firstVertex.back());
  std::unordered_map<const SJoint*, u32> indexOf;
  indexOf.reserve(Joints.size());
  for (u32 i = 0; i < Joints.size(); ++i) indexOf.emplace(Joints[i], i);
  for (u32 i = 0; i < Roots.size(); ++i) collectInfluences(Roots[i], perVertex, firstVertex, indexOf);
  SkinPlanStart.resize(Buffers.size());
  for (u32 b = 0; b < Buffers.size(); ++b) {
    std::vector<u32>& start = SkinPlanStart[b];
    start.reserve(Buffers[b]->getVertexCount() + 1);
    for (u32 v = 0; v < Buffers[b]->getVertexCount(); ++v) {
      // Influences of vertex v are SkinPlan[start[v]] up to but not including SkinPlan[start[v +
      // 1]]. In the first buffer, counts of 2, 0 and 1 give 0, 2, 2, 3; the extra last entry
      // closes the final range.
      start.push_back(static_cast<u32>(SkinPlan.size()));
      const std::vector<SSkinInfluence>& list = perVertex[firstVertex[b] + v];
      SkinPlan.insert(SkinPlan.end(), list.begin(), list.end());
    }
    start.push_back(static_cast<u32>(SkinPlan.size()));
  }
}

// Decides whether the mesh is animated, finds the last frame and, on the first run that gets that
// far, binds the weights. Keys are looked for in the animation sources, weights in the joints
// themselves. With neither, it returns early and leaves FrameEnd and the binding alone.
void CSkinnedMesh::checkWeights() {
  Animated = false;
  for (u32 i = 0; i < Joints.size() && !Animated; ++i) {
    const SJoint* src = Joints[i]->AnimationSource;
    if (src && (!src->PositionKeys.empty() || !src->ScaleKeys.empty() || !src->RotationKeys.empty())) Animated = true;
  }
  if (!Animated)
    for (u32 i = 0; i < Joints.size() && !Animated; ++i)
      if (!Joints[i]->Weights.empty()) Animated = true;
  if (!Animated) return;

  FrameEnd = 0.f;
  for (u32 i = 0; i < Joints.size(); ++i) {
    const SJoint* src = Joints[i]->AnimationSource;
    if (!src) continue;
    // Only the last key of each list is read, which relies on keys being in ascending frame order.
    if (!src->PositionKeys.empty() && src->PositionKeys.getLast().Frame > FrameEnd)
      FrameEnd = src->PositionKeys.getLast().Frame;
    if (!src->ScaleKeys.empty() && src->ScaleKeys.getLast().Frame > FrameEnd) FrameEnd = src->ScaleKeys.getLast().Frame;
    if (!src->RotationKeys.empty() && src->RotationKeys.getLast().Frame > FrameEnd)
      FrameEnd = src->RotationKeys.getLast().Frame;
  }

  // Binding takes the current vertices as the rest pose, so repeating it after skinning has moved
  // them would make the deformed shape the new base.
  if (WeightsBound) return;
  WeightsBound = true;

  // Weights naming a missing buffer or vertex are dropped.
  for (u32 i = 0; i < Joints.size(); ++i) {
    core::array<SWeight>& weights = Joints[i]->Weights;
    for (u32 j = 0; j < weights.size();) {
      const SWeight& w = weights[j];
      // The buffer id is tested first because the vertex test indexes Buffers with it. After an
      // erase j stays put, as the next weight has moved into its place.
      if (w.BufferId >= Buffers.size()) {
        os::Printer::log("Skinned Mesh: Weight buffer id too large", ELL_WARNING);
        weights.erase(j);
      } else if (w.VertexId >= Buffers[w.BufferId]->getVertexCount()) {
        os::Printer::log("Skinned Mesh: Weight vertex id too large", ELL_WARNING);
        weights.erase(j);
      } else {
        ++j;
      }
    }
  }

  for (u32 i = 0; i < InfluenceCounters.size(); ++i)
    for (u32 j = 0; j < InfluenceCounters[i].size(); ++j) InfluenceCounters[i][j] = 0;

  for (u32 i = 0; i < Joints.size(); ++i) {
    core::array<SWeight>& weights = Joints[i]->Weights;
    for (u32 j = 0; j < weights.size(); ++j) {
      SWeight& w = weights[j];
      // The pointer ties all weights of one vertex to the same counter, and position and normal
      // are saved because skinning needs the undeformed values.
      w.InfluenceCount = &InfluenceCounters[w.BufferId][w.VertexId];
      const video::S3DVertex* v = Buffers[w.BufferId]->getVertex(w.VertexId);
      w.StaticPos = v->Pos;
      w.StaticNormal = v->Normal;
    }
  }

  // Normalising comes first because it erases weights and changes strengths, and the plan copies
  // both results.
  normalizeWeights();
  buildSkinPlan();
}

// Scales the strengths at each vertex to add up to 1: strengths 1 and 3 have the sum 4 and become
// 0.25 and 0.75. Weights of zero or less are removed before they can enter the sum.
void CSkinnedMesh::normalizeWeights() {
  core::array<core::array<f32> > sums;
  for (u32 i = 0; i < Buffers.size(); ++i) {
    core::array<f32> s;
    s.set_used(Buffers[i]->getVertexCount());
    for (u32 j = 0; j < s.size(); ++j) s[j] = 0.f;
    sums.push_back(s);
  }
  for (u32 i = 0; i < Joints.size(); ++i) {
    core::array<SWeight>& weights = Joints[i]->Weights;
    for (u32 j = 0; j < weights.size();) {
      if (weights[j].Strength <= 0.f) {
        weights.erase(j);
        continue;
      }
      sums[weights[j].BufferId][weights[j].VertexId] += weights[j].Strength;
      ++j;
    }
  }
  for (u32 i = 0; i < Joints.size(); ++i) {
    core::array<SWeight>& weights = Joints[i]->Weights;
    for (u32 j = 0; j < weights.size(); ++j) {
      const f32 s = sums[weights[j].BufferId][weights[j].VertexId];
      if (s != 0.f && s != 1.f) weights[j].Strength /= s;
    }
  }
}

namespace {

// Thins a key list in two passes. The first drops the middle of three equal keys, so a run A A A A
// shrinks to its first and last key and the value still holds over the same time. The second makes
// frames strictly ascending: 0, 5, 5, 3, 8 becomes 0, 5, 8.
template <class K>
void removeRedundantKeys(core::array<K>& keys, bool (*same)(const K&, const K&)) {
  if (keys.size() >= 3) {
    for (u32 i = 0; i + 2 < keys.size();) {
      if (same(keys[i], keys[i + 1]) && same(keys[i + 1], keys[i + 2]))
        keys.erase(i + 1);
      else
        ++i;
    }
  }
  for (u32 i = 0; i + 1 < keys.size();) {
    if (keys[i + 1].Frame <= keys[i].Frame)
      keys.erase(i + 1);
    else
      ++i;
  }
}

// Makes a key list cover the whole animation by repeating its end values: keys at 5 and 20 with an
// end frame of 30 become 0, 5, 20, 30. An empty list stays empty.
template <class K>
void padKeys(core::array<K>& keys, f32 frameEnd) {
  if (keys.empty()) return;
  if (keys[0].Frame != 0.f) {
    // Copied to a local first, since inserting may move the array's elements.
    K first = keys[0];
    first.Frame = 0.f;
    keys.push_front(first);
  }
  if (keys.getLast().Frame != frameEnd) {
    K last = keys.getLast();
    last.Frame = frameEnd;
    keys.push_back(last);
  }
}

bool samePosition(const ISkinnedMesh::SPositionKey& a, const ISkinnedMesh::SPositionKey& b) {
  return a.Position.equals(b.Position, 0.000001f);
}
bool sameScale(const ISkinnedMesh::SScaleKey& a, const ISkinnedMesh::SScaleKey& b) {
  return a.Scale.equals(b.Scale, 0.000001f);
}
// Compares exactly, without the tolerance used for positions and scales; a quaternion and its
// negation count as different.
bool sameRotation(const ISkinnedMesh::SRotationKey& a, const ISkinnedMesh::SRotationKey& b) {
  return a.Rotation.X == b.Rotation.X && a.Rotation.Y == b.Rotation.Y && a.Rotation.Z == b.Rotation.Z &&
         a.Rotation.W == b.Rotation.W;
}

}  // namespace

// Padding comes last because the second pass of removeRedundantKeys may take away the final key.
// FrameEnd must already be set by checkWeights.
void CSkinnedMesh::cleanKeys(SJoint* joint) {
  removeRedundantKeys(joint->PositionKeys, &samePosition);
  removeRedundantKeys(joint->ScaleKeys, &sameScale);
  removeRedundantKeys(joint->RotationKeys, &sameRotation);
  padKeys(joint->PositionKeys, FrameEnd);
  padKeys(joint->ScaleKeys, FrameEnd);
  padKeys(joint->RotationKeys, FrameEnd);
}

// A null joint means start at the roots. Parents are handled before their children, whose global
// matrix builds on theirs: translations of 2 and then 3 along Y put the child at 5, and its
// inverse moves by -5.
void CSkinnedMesh::buildBindMatrices(SJoint* joint, SJoint* parent) {
  if (!joint) {
    for (u32 i = 0; i < Roots.size(); ++i) buildBindMatrices(Roots[i], nullptr);
    return;
  }
  if (parent)
    joint->GlobalMatrix = parent->GlobalMatrix * joint->LocalMatrix;
  else
    joint->GlobalMatrix = joint->LocalMatrix;
  joint->LocalAnimatedMatrix = joint->LocalMatrix;
  joint->GlobalAnimatedMatrix = joint->GlobalMatrix;
  // Identity is taken to mean not set yet, so an inverse supplied with the mesh, or computed by an
  // earlier finalize, is kept.
  if (joint->GlobalInversedMatrix.isIdentity()) {
    joint->GlobalInversedMatrix = joint->GlobalMatrix;
    core::CMatrix4 inv(core::CMatrix4::EM4CONST_NOTHING);
    if (joint->GlobalMatrix.getInverse(inv)) joint->GlobalInversedMatrix = inv;
  }
  for (u32 i = 0; i < joint->Children.size(); ++i) buildBindMatrices(joint->Children[i], joint);
}

// Computes normal, tangent and binormal of a triangle but writes them to corner a only, so the
// caller runs it once per corner with the order rotated. Corners (0,0,0), (1,0,0), (0,1,0) give
// the normal (0,0,1).
void CSkinnedMesh::computeTangentFrame(video::S3DVertexTangents* v, u32 a, u32 b, u32 c) {
  const core::vector3df e1 = v[a].Pos - v[b].Pos;
  const core::vector3df e2 = v[c].Pos - v[a].Pos;
  core::vector3df normal = e2.crossProduct(e1);
  normal.normalize();
  const f32 du1 = v[c].TCoords.X - v[a].TCoords.X;
  const f32 du2 = v[a].TCoords.X - v[b].TCoords.X;
  const f32 dv1 = v[c].TCoords.Y - v[a].TCoords.Y;
  const f32 dv2 = v[a].TCoords.Y - v[b].TCoords.Y;
  // The edges are weighted so that their changes in U cancel, which leaves a direction along which
  // U is constant; the tangent below does the same for V.
  core::vector3df binormal = e1 * du1 - e2 * du2;
  binormal.normalize();
  core::vector3df tangent = e1 * dv1 - e2 * dv2;
  tangent.normalize();
  if (normal.dotProduct(tangent.crossProduct(binormal)) < 0.f) {
    tangent *= -1.f;
    binormal *= -1.f;
  }
  v[a].Normal = normal;
  v[a].Tangent = tangent;
  v[a].Binormal = binormal;
}

void CSkinnedMesh::convertToTangentVertices() {
  for (u32 b = 0; b < Buffers.size(); ++b) {
    SSkinMeshBuffer* buffer = Buffers[b];
    buffer->convertToTangents();
    // Fetched after the conversion, which is what provides the tangent vertices. A vertex shared
    // by several triangles ends up with the frame of the last one, as each call overwrites it.
    video::S3DVertexTangents* v = buffer->TangentVertices.pointer();
    const u32 vertexCount = buffer->TangentVertices.size();
    const u16* idx = buffer->Indices.const_pointer();
    // A trailing partial triangle and out-of-range indices are skipped.
    for (u32 i = 0; i + 2 < buffer->Indices.size(); i += 3) {
      const u32 i0 = idx[i], i1 = idx[i + 1], i2 = idx[i + 2];
      if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
      computeTangentFrame(v, i0, i1, i2);
      computeTangentFrame(v, i1, i2, i0);
      computeTangentFrame(v, i2, i0, i1);
    }
  }
}

}  // namespace scene
}  // namespace vela
