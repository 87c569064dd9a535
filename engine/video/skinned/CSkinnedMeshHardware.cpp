// Preparing a skinned mesh for skinning in the vertex shader: joint indices
// and byte weights in the vertices, one joint list per buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/os.h"
#include "engine/video/skinned/CSkinnedMesh.h"

namespace vela {
namespace scene {

namespace {

void logHint(const c8* text, s64 hint, ELogLevel level) {
  os::Printer::log(text, std::to_string(hint).c_str(), level);
}

}  // namespace

// Puts the bind pose back into the vertices from the copies held in the joint weights. A vertex
// that no weight reaches is left alone, and a weight whose buffer or vertex number is out of range
// is passed over.
void CSkinnedMesh::restoreStaticPose() {
  for (u32 i = 0; i < Joints.size(); ++i) {
    const SJoint* joint = Joints[i];
    for (u32 j = 0; j < joint->Weights.size(); ++j) {
      const SWeight& w = joint->Weights[j];
      if (w.BufferId >= Buffers.size() || w.VertexId >= Buffers[w.BufferId]->getVertexCount()) continue;
      video::S3DVertex* v = Buffers[w.BufferId]->getVertex(w.VertexId);
      v->Pos = w.StaticPos;
      v->Normal = w.StaticNormal;
      Buffers[w.BufferId]->BoundingBoxDirty = true;
    }
  }
}

// Reads GpuSkinning, so the callers here set that flag first. With hardware skinning the vertices
// stay in the bind pose and can be static; with software skinning a mesh of more than one frame
// gets its vertices rewritten, hence dynamic.
void CSkinnedMesh::applyMappingHints() {
  if (GpuSkinning)
    setHardwareMappingHint(EHM_STATIC, EBT_VERTEX_AND_INDEX);
  else
    setHardwareMappingHint(getFrameCount() == 1 ? EHM_STATIC : EHM_DYNAMIC, EBT_VERTEX_AND_INDEX);
  setDirty(EBT_VERTEX_AND_INDEX);
}

// Returns the state reached, not the one asked for: switching on still gives false when the mesh
// has no joints or one buffer needs too many.
bool CSkinnedMesh::setHardwareSkinning(bool on) {
  if (on == GpuSkinning) return GpuSkinning;

  if (!on) {
    GpuSkinning = false;
    os::Printer::log("Skinned Mesh, Hardware Skinning Disabled", ELL_INFORMATION);
    applyMappingHints();
    return GpuSkinning;
  }

  if (Joints.empty()) return false;

  // Must come before the conversion below. Software skinning may have left an animated pose in the
  // vertices, and the shader would apply the joint matrices on top of it.
  restoreStaticPose();
  SkinnedFrame = -1.f;

  // The conversion is done once. Switching off leaves the joint lists and the indices and weights
  // in the vertices, so switching on again can reuse them.
  if (GpuSkinningPrepared) {
    GpuSkinning = true;
    os::Printer::log("Skinned Mesh, Hardware Skinning Re-Enabled", ELL_INFORMATION);
    applyMappingHints();
    return GpuSkinning;
  }

  // Per buffer and vertex: (joint, strength) of every weight reaching it.
  typedef std::pair<s32, f32> Influence;
  std::vector<std::vector<std::vector<Influence> > > influences(Buffers.size());
  for (u32 b = 0; b < Buffers.size(); ++b) influences[b].resize(Buffers[b]->getVertexCount());

  s32 jointsWithWeights = 0;
  for (u32 i = 0; i < Joints.size(); ++i) {
    const SJoint* joint = Joints[i];
    if (!joint->Weights.empty()) ++jointsWithWeights;
    for (u32 j = 0; j < joint->Weights.size(); ++j) {
      const SWeight& w = joint->Weights[j];
      if (w.BufferId >= Buffers.size() || w.VertexId >= influences[w.BufferId].size()) continue;
      influences[w.BufferId][w.VertexId].push_back(Influence(static_cast<s32>(i), w.Strength));
    }
  }
  size_t maxPerVertex = 0;
  for (size_t b = 0; b < influences.size(); ++b)
    for (size_t v = 0; v < influences[b].size(); ++v) maxPerVertex = std::max(maxPerVertex, influences[b][v].size());

  logHint("Skinned Mesh, Number of Joints with Weights", jointsWithWeights, ELL_INFORMATION);
  logHint("Skinned Mesh, Max number of Joints influencing one Vertex", static_cast<s64>(maxPerVertex),
          ELL_INFORMATION);
  if (maxPerVertex > 4)
    os::Printer::log("Skinned Mesh, Hardware Skinning will only use the 4 most influencing Joints per Vertex",
                     ELL_WARNING);

  // Weakest first, ties by joint number; the strongest are at the end.
  for (size_t b = 0; b < influences.size(); ++b)
    for (size_t v = 0; v < influences[b].size(); ++v)
      std::sort(influences[b][v].begin(), influences[b][v].end(), [](const Influence& x, const Influence& y) {
        if (x.second != y.second) return x.second < y.second;
        return x.first < y.first;
      });

  // A joint's place in its buffer's sorted list is the index stored in the vertices. Influences by
  // joints 7, 2, 7 and 9 give the list 2, 7, 9, so joint 7 becomes index 1.
  std::vector<std::vector<s32> > jointLists(Buffers.size());
  bool tooMany = false;
  for (size_t b = 0; b < influences.size(); ++b) {
    std::vector<s32>& list = jointLists[b];
    for (size_t v = 0; v < influences[b].size(); ++v)
      for (size_t k = 0; k < influences[b][v].size(); ++k) list.push_back(influences[b][v][k].first);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    logHint("Skinned Mesh, Buffer, number of influencing joints", static_cast<s64>(list.size()), ELL_INFORMATION);
    if (list.size() > static_cast<size_t>(MaxHardwareJoints)) {
      logHint("Skinned Mesh, Buffer, too many influencing joints, max allowed", MaxHardwareJoints, ELL_WARNING);
      tooMany = true;
    }
  }

  // Decided after all buffers are checked and before one is converted, so a refusal leaves the
  // vertex format and BufferJointLists as they were.
  if (tooMany) {
    GpuSkinning = false;
    os::Printer::log("Skinned Mesh, hardware skinning could not be enabled, falling back to software skinning.",
                     ELL_WARNING);
    applyMappingHints();
    return GpuSkinning;
  }

  GpuSkinning = true;
  // These lists must keep the order used for the vertex indices: getJointMatricesForBuffer writes
  // matrix k for entry k, and the shader pairs the two by that number.
  BufferJointLists.clear();
  for (size_t b = 0; b < jointLists.size(); ++b) {
    core::array<s32> list;
    for (size_t k = 0; k < jointLists[b].size(); ++k) list.push_back(jointLists[b][k]);
    BufferJointLists.push_back(list);
  }

  for (u32 b = 0; b < Buffers.size(); ++b) {
    SSkinMeshBuffer* buffer = Buffers[b];
    buffer->convertToSkinned();
    const std::vector<s32>& list = jointLists[b];
    // Relies on convertToSkinned keeping the number and order of the vertices, because influences
    // was filled by the vertex numbers from before the conversion.
    for (u32 v = 0; v < buffer->SkinnedVertices.size(); ++v) {
      video::S3DVertexSkinned& vertex = buffer->SkinnedVertices[v];
      const std::vector<Influence>& inf = influences[b][v];
      f32 w[4] = {0.f, 0.f, 0.f, 0.f};
      f32 sum = 0.f;
      for (u32 k = 0; k < 4; ++k) {
        vertex.BoneIndices[k] = 0;
        vertex.BoneWeights[k] = 0;
        if (k >= inf.size()) continue;
        const Influence& e = inf[inf.size() - 1 - k];
        // The joint is known to be in the list, so lower_bound finds its exact place. The place is
        // stored in a u8, so MaxHardwareJoints must not exceed 256.
        const size_t slot = static_cast<size_t>(std::lower_bound(list.begin(), list.end(), e.first) - list.begin());
        vertex.BoneIndices[k] = static_cast<u8>(slot);
        w[k] = e.second;
        sum += e.second;
      }
      // Makes up for dropped influences. Strengths 0.5, 0.3, 0.1, 0.05 and 0.05 keep four with a
      // sum of 0.95, so 0.5 becomes 0.526 and is stored as 134. A sum within 0.01 of 1 is left as
      // it is.
      const bool renormalise = std::fabs(sum - 1.f) > 0.01f;
      for (u32 k = 0; k < 4; ++k) {
        f32 wk = renormalise && sum != 0.f ? w[k] / sum : w[k];
        if (!(wk > 0.f)) wk = 0.f;  // also NaN
        if (wk > 1.f) wk = 1.f;
        vertex.BoneWeights[k] = static_cast<u8>(255.f * wk);
      }
    }
    buffer->BoundingBoxDirty = true;
  }
  GpuSkinningPrepared = true;
  os::Printer::log("Skinned Mesh, Hardware Skinning Enabled", ELL_INFORMATION);
  applyMappingHints();
  return GpuSkinning;
}

// Returns the number of joint matrices written, 16 floats each, in the order of the buffer's joint
// list. It gives 0 until hardware skinning has been prepared, as there are no lists before that.
s32 CSkinnedMesh::getJointMatricesForBuffer(u32 bufferIndex, s32 maxCount, f32* out) const {
  if (bufferIndex >= BufferJointLists.size() || !out) return 0;
  const core::array<s32>& list = BufferJointLists[bufferIndex];
  s32 c = static_cast<s32>(list.size());
  if (maxCount < c) {
    logHint("Too many Joints within Skinned Mesh; number of joints", c, ELL_WARNING);
    logHint("Too many Joints within Skinned Mesh; retrieveJointMatrices with max", maxCount, ELL_WARNING);
    c = maxCount < 0 ? 0 : maxCount;
  }
  // The vertices hold the bind pose, so each matrix carries the inverse bind
  // transform as well (as software skinning applies it).
  for (s32 k = 0; k < c; ++k) {
    const SJoint* joint = Joints[static_cast<u32>(list[static_cast<u32>(k)])];
    const core::CMatrix4 m = joint->GlobalAnimatedMatrix * joint->GlobalInversedMatrix;
    std::memcpy(out + 16 * k, m.pointer(), 16 * sizeof(f32));
  }
  // Pads a short list to four matrices without changing the count returned: with c = 2, identities
  // fill floats 32 to 63. So out needs room for 64 floats even for a single joint.
  if (c >= 1 && c <= 3) {
    const core::CMatrix4 identity;
    for (s32 k = c; k < 4; ++k) std::memcpy(out + 16 * k, identity.pointer(), 16 * sizeof(f32));
  }
  return c;
}

}  // namespace scene
}  // namespace vela
