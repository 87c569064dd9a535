// Key sampling, joint matrices, software skinning, bounding boxes and the
// exchange of joint poses with bone scene nodes.
#include <xmmintrin.h>

#include "engine/core/velaMath.h"
#include "engine/scene/nodes/CBoneSceneNode.h"
#include "engine/video/skinned/CSkinnedMesh.h"

namespace vela {
namespace scene {

namespace {

// Index of the key to use at frame f, or -1; updates the hint.
template <class K>
s32 findKey(const core::array<K>& keys, f32 f, s32& hint) {
  // Finds the first key whose Frame is at or after f; the caller blends between it and the key
  // before. The keys must be sorted by Frame in ascending order. With keys at 0, 10 and 20, f = 12
  // gives index 2, and f = 10 gives index 1.
  const s32 count = static_cast<s32>(keys.size());
  if (count == 0) return -1;
  const s32 h = hint;
  // The hint comes from the last search or from a scene node, so its range is checked before use.
  // Playback usually stays in the same interval or enters the next one, and these two tests then
  // avoid the scan.
  if (h >= 0 && h < count) {
    if (h >= 1 && f <= keys[h].Frame && f > keys[h - 1].Frame) return h;
    if (h + 1 < count && f <= keys[h + 1].Frame && f > keys[h].Frame) {
      hint = h + 1;
      return h + 1;
    }
  }
  for (s32 i = 0; i < count; ++i)
    if (f <= keys[i].Frame) {
      hint = i;
      return i;
    }
  // Past the last key there is no match and the hint stays as it was. sampleKeys then leaves its
  // output argument unchanged.
  return -1;
}

}  // namespace

// Keys are read from AnimationSource but the hints are stored in the joint itself, so joints
// reading the same source keep separate search positions. Position, scale and rotation are
// searched independently, since their keys need not share frames. An output without a usable key
// keeps the value the caller put in.
void CSkinnedMesh::sampleKeys(SJoint* joint, f32 frame, core::vector3df& position, core::vector3df& scale,
                              core::quaternion& rotation) {
  const SJoint* src = joint->AnimationSource;
  if (!src) return;

  const s32 p = findKey(src->PositionKeys, frame, joint->PositionKeyHint);
  if (p >= 0) {
    const core::array<SPositionKey>& k = src->PositionKeys;
    // Key 0 has no predecessor to blend with, so frames at or before it take its value as it is.
    if (KeyInterpolation == 0 || p == 0) {
      position = k[p].Position;
    } else if (KeyInterpolation == 1) {
      // The factor runs backwards, from 0 at key p to 1 at key p - 1. For keys at 10 and 20 and
      // frame 12, s = (12 - 20) / (10 - 20) = 0.8, so the result is 80 percent of the earlier key.
      const f32 s = (frame - k[p].Frame) / (k[p - 1].Frame - k[p].Frame);
      position = k[p].Position + (k[p - 1].Position - k[p].Position) * s;
    }
  }

  const s32 sc = findKey(src->ScaleKeys, frame, joint->ScaleKeyHint);
  if (sc >= 0) {
    const core::array<SScaleKey>& k = src->ScaleKeys;
    if (KeyInterpolation == 0 || sc == 0) {
      scale = k[sc].Scale;
    } else if (KeyInterpolation == 1) {
      const f32 s = (frame - k[sc].Frame) / (k[sc - 1].Frame - k[sc].Frame);
      scale = k[sc].Scale + (k[sc - 1].Scale - k[sc].Scale) * s;
    }
  }

  const s32 r = findKey(src->RotationKeys, frame, joint->RotationKeyHint);
  if (r >= 0) {
    const core::array<SRotationKey>& k = src->RotationKeys;
    if (KeyInterpolation == 0 || r == 0) {
      rotation = k[r].Rotation;
    } else if (KeyInterpolation == 1) {
      const f32 s = (frame - k[r].Frame) / (k[r - 1].Frame - k[r].Frame);
      rotation.slerp(k[r].Rotation, k[r - 1].Rotation, s);
    }
  }
}

void CSkinnedMesh::animateToFrame(f32 frame, f32 blend) {
  if (!Animated) return;
  if (frame == AnimatedFrame) return;
  AnimatedFrame = frame;
  // The negated comparison also returns for a NaN blend.
  if (!(blend > 0.f)) return;

  for (u32 i = 0; i < Joints.size(); ++i) {
    SJoint* joint = Joints[i];
    // Starting from the current pose means a channel that sampleKeys does not write blends with
    // itself and so stays put.
    core::vector3df position = joint->AnimatedPosition;
    core::vector3df scale = joint->AnimatedScale;
    core::quaternion rotation = joint->AnimatedRotation;
    sampleKeys(joint, frame, position, scale, rotation);
    if (blend == 1.f) {
      joint->AnimatedPosition = position;
      joint->AnimatedScale = scale;
      joint->AnimatedRotation = rotation;
    } else {
      // Linear mix of old pose and sample: with blend 0.25, an old value of 8 and a sample of 16
      // give 8 * 0.75 + 16 * 0.25 = 10.
      joint->AnimatedPosition = joint->AnimatedPosition * (1.f - blend) + position * blend;
      joint->AnimatedScale = joint->AnimatedScale * (1.f - blend) + scale * blend;
      const core::quaternion old = joint->AnimatedRotation;
      joint->AnimatedRotation.slerp(old, rotation, blend);
    }
  }
  // Only the local matrices are made here; skinVertices composes the global ones and then updates
  // the box again.
  buildLocalAnimatedMatrices();
  updateBoundingBox();
}

void CSkinnedMesh::buildLocalAnimatedMatrices() {
  for (u32 i = 0; i < Joints.size(); ++i) {
    SJoint* joint = Joints[i];
    const SJoint* src = joint->AnimationSource;
    // A joint with no keys of any kind rests at its LocalMatrix, whatever its animated position,
    // scale and rotation hold.
    if (!src || (src->PositionKeys.empty() && src->ScaleKeys.empty() && src->RotationKeys.empty())) {
      joint->LocalAnimatedMatrix = joint->LocalMatrix;
      continue;
    }
    joint->AnimatedRotation.getMatrixCenter(joint->LocalAnimatedMatrix, joint->AnimatedPosition);
    // A keyed pose is relative to the parent, so this clears a global-space flag that
    // copyNodesToJoints may have set.
    joint->UseGlobalSpace = false;
    if (!joint->ScaleKeys.empty()) {
      core::CMatrix4& m = joint->LocalAnimatedMatrix;
      for (u32 k = 0; k < 4; ++k) {
        // Scaling the axis groups 0-3, 4-7 and 8-11 applies the scale before the rotation and
        // leaves the translation in 12-14 alone. With X = 2, the local point (1, 0, 0) lands where
        // (2, 0, 0) did before.
        m[k] *= joint->AnimatedScale.X;
        m[4 + k] *= joint->AnimatedScale.Y;
        m[8 + k] *= joint->AnimatedScale.Z;
      }
    }
  }
}

// A null joint starts the walk at every root. A parent's global matrix must be finished before its
// children are visited, because they multiply by it.
void CSkinnedMesh::buildGlobalAnimatedMatrices(SJoint* joint, SJoint* parent) {
  if (!joint) {
    for (u32 i = 0; i < Roots.size(); ++i) buildGlobalAnimatedMatrices(Roots[i], nullptr);
    return;
  }
  if (!parent || joint->UseGlobalSpace)
    joint->GlobalAnimatedMatrix = joint->LocalAnimatedMatrix;
  else
    joint->GlobalAnimatedMatrix = parent->GlobalAnimatedMatrix * joint->LocalAnimatedMatrix;
  for (u32 i = 0; i < joint->Children.size(); ++i) buildGlobalAnimatedMatrices(joint->Children[i], joint);
}

void CSkinnedMesh::skinVertices() {
  if (!Animated) return;
  buildGlobalAnimatedMatrices(nullptr, nullptr);

  // With GPU skinning the vertices are left alone and only the matrices and the box are refreshed.
  // Otherwise the vertices are skinned again only when the pose differs from the one last applied.
  if (!GpuSkinning && AnimatedFrame != SkinnedFrame) {
    for (u32 i = 0; i < Joints.size(); ++i) {
      SJoint* joint = Joints[i];
      for (u32 j = 0; j < joint->AttachedBuffers.size(); ++j) {
        const u32 k = joint->AttachedBuffers[j];
        // Buffers attached to a joint move rigidly through their Transformation, without touching
        // their vertices.
        if (k < (*SkinTargets).size()) (*SkinTargets)[k]->Transformation = joint->GlobalAnimatedMatrix;
      }
    }
    for (u32 i = 0; i < InfluenceCounters.size(); ++i) {
      core::array<s32>& c = InfluenceCounters[i];
      // skinPlannedVertices adds to these counters, so they must be zeroed before each pass.
      for (u32 j = 0; j < c.size(); ++j) c[j] = 0;
    }
    skinPlannedVertices();
    for (u32 i = 0; i < (*SkinTargets).size(); ++i) (*SkinTargets)[i]->setDirty(EBT_VERTEX);
    SkinnedFrame = AnimatedFrame;
  }
  updateBoundingBox();
}

// Every vertex gets the sum over its weights of the weight's joint matrix
// applied to the bind pose, times the strength; the first joint to reach it
// replaces its position, the following ones add, in joint-tree order.
void CSkinnedMesh::skinPlannedVertices() {
  core::array<SSkinMeshBuffer*>& targets = *SkinTargets;
  SkinPalette.resize(Joints.size());
  // The inverse bind matrix takes a vertex into the joint's space and the animated matrix brings
  // it back out, so one product per joint serves all its weights. Joints without weights have no
  // plan entries and are skipped.
  for (u32 j = 0; j < Joints.size(); ++j)
    if (!Joints[j]->Weights.empty())
      SkinPalette[j] = Joints[j]->GlobalAnimatedMatrix * Joints[j]->GlobalInversedMatrix;
  const bool normals = SkinNormals;
  const u32 bufferCount = core::min_(targets.size(), static_cast<u32>(SkinPlanStart.size()));
  for (u32 b = 0; b < bufferCount; ++b) {
    SSkinMeshBuffer* buffer = targets[b];
    const std::vector<u32>& start = SkinPlanStart[b];
    // The start table has one more entry than there are vertices, so it must not be empty. With
    // {0, 2, 2, 5}, vertex 0 uses plan entries 0 and 1, vertex 1 has none, and vertex 2 uses 2 to
    // 4.
    const u32 vertexCount = core::min_(buffer->getVertexCount(), static_cast<u32>(start.size()) - 1);
    u8* base = static_cast<u8*>(buffer->getVertices());
    const size_t stride = video::getVertexPitchFromType(buffer->getVertexType());
    bool moved = false;
    for (u32 v = 0; v < vertexCount; ++v) {
      const u32 first = start[v];
      const u32 last = start[v + 1];
      // A vertex without weights keeps the position and normal it already has.
      if (first == last) continue;
      moved = true;
      video::S3DVertex* vertex = reinterpret_cast<video::S3DVertex*>(base + stride * v);
      // Per lane the same operations in the same order as the scalar
      // ((x m0 + y m4) + z m8 + m12) s, so both give the same floats.
      __m128 pos = _mm_setzero_ps();
      __m128 nrm = _mm_setzero_ps();
      for (u32 e = first; e < last; ++e) {
        const SSkinInfluence& w = SkinPlan[e];
        const f32* M = SkinPalette[w.Joint].pointer();
        const __m128 c0 = _mm_loadu_ps(M);
        const __m128 c1 = _mm_loadu_ps(M + 4);
        const __m128 c2 = _mm_loadu_ps(M + 8);
        const __m128 s = _mm_set1_ps(w.Strength);
        __m128 p = _mm_mul_ps(c0, _mm_set1_ps(w.StaticPos.X));
        p = _mm_add_ps(p, _mm_mul_ps(c1, _mm_set1_ps(w.StaticPos.Y)));
        p = _mm_add_ps(p, _mm_mul_ps(c2, _mm_set1_ps(w.StaticPos.Z)));
        // The translation is added before multiplying by the strength, so it is weighted too.
        // Joint results of x = 4 and x = 8 with strengths 0.75 and 0.25 sum to 3 + 2 = 5.
        p = _mm_mul_ps(_mm_add_ps(p, _mm_loadu_ps(M + 12)), s);
        pos = e == first ? p : _mm_add_ps(pos, p);
        if (normals) {
          __m128 n = _mm_mul_ps(c0, _mm_set1_ps(w.StaticNormal.X));
          n = _mm_add_ps(n, _mm_mul_ps(c1, _mm_set1_ps(w.StaticNormal.Y)));
          // Normals are directions, so the translation is left out. The sum is stored without
          // being normalized.
          n = _mm_mul_ps(_mm_add_ps(n, _mm_mul_ps(c2, _mm_set1_ps(w.StaticNormal.Z))), s);
          nrm = e == first ? n : _mm_add_ps(nrm, n);
        }
      }
      // All weights of a vertex share its counter.
      if (SkinPlan[first].InfluenceCount) *SkinPlan[first].InfluenceCount += static_cast<s32>(last - first);
      // The store writes four floats; going through a temporary keeps the fourth from overwriting
      // the member after Pos or Normal.
      f32 out[4];
      _mm_storeu_ps(out, pos);
      vertex->Pos.set(out[0], out[1], out[2]);
      if (normals) {
        _mm_storeu_ps(out, nrm);
        vertex->Normal.set(out[0], out[1], out[2]);
      }
    }
    if (moved) buffer->BoundingBoxDirty = true;
  }
}

void CSkinnedMesh::updateBoundingBox() {
  // A mesh without buffers, or a GPU-skinned one without weighted joints, ends up with this box at
  // the origin.
  BoundingBox.reset(0, 0, 0);
  core::array<SSkinMeshBuffer*>& targets = *SkinTargets;
  if (targets.empty()) return;
  // Under GPU skinning the vertices in memory do not follow the pose, so the box is the union of
  // each weighted joint's SkinBox moved by its global matrix.
  if (GpuSkinning) {
    bool first = true;
    for (u32 i = 0; i < Joints.size(); ++i) {
      const SJoint* joint = Joints[i];
      if (joint->Weights.empty()) continue;
      core::aabbox3df box = joint->SkinBox;
      joint->GlobalAnimatedMatrix.transformBoxEx(box);
      // The first box replaces the reset one; merging it would always pull the origin into the
      // result.
      if (first) {
        BoundingBox = box;
        first = false;
      } else {
        BoundingBox.addInternalBox(box);
      }
    }
    return;
  }
  for (u32 i = 0; i < targets.size(); ++i) {
    targets[i]->recalculateBoundingBox();
    // Working on a copy keeps the buffer's own box in the buffer's space while the mesh box
    // collects the transformed ones.
    core::aabbox3df box = targets[i]->BoundingBox;
    targets[i]->Transformation.transformBoxEx(box);
    if (i == 0)
      BoundingBox = box;
    else
      BoundingBox.addInternalBox(box);
  }
}

void CSkinnedMesh::createJointNodes(core::array<IBoneSceneNode*>& jointChildSceneNodes, ISceneNode* parent,
                                    ISceneManager* sceneManager) {
  // The array may already hold nodes. New ones are appended, and joint indices are offset by this
  // value.
  const u32 first = jointChildSceneNodes.size();
  for (u32 i = 0; i < Joints.size(); ++i)
    jointChildSceneNodes.push_back(new CBoneSceneNode(nullptr, sceneManager, 0, i, Joints[i]->Name.c_str()));

  // Parents are linked in a second pass, once every node exists, so a joint may come before its
  // parent in Joints.
  const std::vector<s32> parents = parentIndices();
  for (u32 i = 0; i < Joints.size(); ++i) {
    IBoneSceneNode* node = jointChildSceneNodes[first + i];
    const s32 parentIndex = parents[i];
    if (parentIndex >= 0)
      node->setParent(jointChildSceneNodes[first + static_cast<u32>(parentIndex)]);
    else
      node->setParent(parent);
    node->drop();
  }
}

void CSkinnedMesh::copyJointsToNodes(core::array<IBoneSceneNode*>& nodes) {
  for (u32 i = 0; i < Joints.size() && i < nodes.size(); ++i) {
    const SJoint* joint = Joints[i];
    IBoneSceneNode* node = nodes[i];
    if (!node) continue;
    node->setPosition(joint->LocalAnimatedMatrix.getTranslation());
    node->setRotation(joint->LocalAnimatedMatrix.getRotationDegrees());
    node->setScale(joint->LocalAnimatedMatrix.getScale());
    // The hints travel with the nodes, so one set of nodes can resume its own key search after the
    // mesh was posed for another.
    node->positionHint = joint->PositionKeyHint;
    node->scaleHint = joint->ScaleKeyHint;
    node->rotationHint = joint->RotationKeyHint;
    node->updateAbsolutePosition();
  }
}

void CSkinnedMesh::copyNodesToJoints(core::array<IBoneSceneNode*>& nodes) {
  for (u32 i = 0; i < Joints.size() && i < nodes.size(); ++i) {
    SJoint* joint = Joints[i];
    const IBoneSceneNode* node = nodes[i];
    if (!node) continue;
    // Node rotations are in degrees; the factor is pi / 180, so 90 becomes about 1.5708.
    joint->LocalAnimatedMatrix.setRotationRadians(node->getRotation() * 0.017453292f);
    const core::vector3df pos = node->getPosition();
    joint->LocalAnimatedMatrix[12] = pos.X;
    joint->LocalAnimatedMatrix[13] = pos.Y;
    joint->LocalAnimatedMatrix[14] = pos.Z;
    core::CMatrix4 scale;
    scale.setScale(node->getScale());
    // Multiplying the scale on the right applies it first, so the translation set above is not
    // scaled.
    joint->LocalAnimatedMatrix = joint->LocalAnimatedMatrix * scale;
    joint->PositionKeyHint = node->positionHint;
    joint->ScaleKeyHint = node->scaleHint;
    joint->RotationKeyHint = node->rotationHint;
    // For a global-space node, buildGlobalAnimatedMatrices takes this matrix as it is and ignores
    // the parent.
    joint->UseGlobalSpace = node->getSkinningSpace() == EBSS_GLOBAL;
  }
  // The two markers differ so that software skinning applies the nodes' pose.
  AnimatedFrame = -1.f;
  SkinnedFrame = -2.f;
}

void CSkinnedMesh::copyKeyHintsFromNodes(core::array<IBoneSceneNode*>& nodes) {
  for (u32 i = 0; i < Joints.size() && i < nodes.size(); ++i) {
    if (!nodes[i]) continue;
    Joints[i]->PositionKeyHint = nodes[i]->positionHint;
    Joints[i]->ScaleKeyHint = nodes[i]->scaleHint;
    Joints[i]->RotationKeyHint = nodes[i]->rotationHint;
  }
}

}  // namespace scene
}  // namespace vela
