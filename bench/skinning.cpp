// Software skinning of 20k vertices with four influences each: the skinned
// mesh (sampling, joint matrices, positions and normals, box) next to a plain
// Eigen matrix-palette loop over the same vertices, weights and matrices.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <vector>

#include "engine/video/skinned/CSkinnedMesh.h"

using namespace vela;
using scene::CSkinnedMesh;
using scene::ISkinnedMesh;

namespace {

// Times two ways of blending vertices by joint matrices on the same generated mesh. makeMesh fills
// a vertex buffer, a joint tree with animation keys and the weights, then finalizes the mesh. The
// first benchmark poses and skins it at a new frame in each iteration; the second poses it once,
// copies matrices and weights into flat arrays and times only the blend loop. In both, the mesh
// has to be posed before its joint matrices are used.
const u32 kVertices = 20000;
const u32 kJoints = 16;
const u32 kInfluences = 4;

// Returns a finalized mesh that the caller must drop. The fixed seed gives both benchmarks the
// same geometry, keys and weights.
CSkinnedMesh* makeMesh() {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  scene::SSkinMeshBuffer* b = mesh->addSkinBuffer();
  unsigned s = 777;
  auto next = [&s]() {
    // Unsigned arithmetic wraps, so the state needs no masking. The 16 bits from bit 8 up are
    // scaled to the range 0 to 1, both ends included.
    s = s * 1103515245u + 12345u;
    return static_cast<f32>((s >> 8) & 0xFFFF) / 65535.0f;
  };
  for (u32 i = 0; i < kVertices; ++i) {
    core::vector3df n(next() - 0.5f, next() - 0.5f, next() - 0.5f);
    n.normalize();
    b->StandardVertices.push_back(video::S3DVertex(core::vector3df(next() * 10, next() * 10, next() * 10), n,
                                                   video::SColor(255, 255, 255, 255), core::vector2df(0, 0)));
  }
  std::vector<ISkinnedMesh::SJoint*> joints;
  for (u32 j = 0; j < kJoints; ++j) {
    // A binary tree in heap order: joint 5 hangs below joint 2, and joint 0 is the root. Since (j
    // - 1) / 2 is less than j, the parent is already in joints.
    ISkinnedMesh::SJoint* joint = mesh->addJoint(j ? joints[(j - 1) / 2] : nullptr);
    joint->LocalMatrix.setTranslation(core::vector3df(next(), next(), next()));
    // Keys at frames 0, 10, 20, 30 and 40 cover the frames both benchmarks ask for.
    for (int f = 0; f <= 4; ++f) {
      ISkinnedMesh::SRotationKey* r = mesh->addRotationKey(joint);
      r->Frame = 10.f * f;
      r->Rotation.set(next(), next(), next());
      ISkinnedMesh::SPositionKey* p = mesh->addPositionKey(joint);
      p->Frame = 10.f * f;
      p->Position = core::vector3df(next(), next(), next());
    }
    joints.push_back(joint);
  }
  for (u32 i = 0; i < kVertices; ++i)
    for (u32 k = 0; k < kInfluences; ++k) {
      // The offsets 0, 5, 10 and 15 differ modulo 16, so a vertex gets four different joints:
      // vertex 1 gets 7, 12, 1 and 6.
      ISkinnedMesh::SWeight* w = mesh->addWeight(joints[(i * 7 + k * 5) % kJoints]);
      w->BufferId = 0;
      w->VertexId = i;
      w->Strength = 0.1f + next();
    }
  mesh->finalize();
  return mesh;
}

void BM_SkinnedMeshSoftwareSkinning(benchmark::State& state) {
  CSkinnedMesh* mesh = makeMesh();
  f32 frame = 0.f;
  for (auto _ : state) {
    // Restarts at 0 once 39 is reached, so the highest frame is about 39.2, still before the last
    // key at 40.
    frame = frame >= 39.f ? 0.f : frame + 0.7f;
    mesh->animateToFrame(frame, 1.f);
    mesh->skinVertices();
    benchmark::DoNotOptimize(mesh->getSkinBuffers()[0]->StandardVertices[7].Pos.X);
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  mesh->drop();
}
BENCHMARK(BM_SkinnedMeshSoftwareSkinning);

// The same bind positions, normals, weights and skinning matrices, laid out
// per vertex for Eigen.
void BM_EigenMatrixPalette(benchmark::State& state) {
  CSkinnedMesh* mesh = makeMesh();
  mesh->animateToFrame(12.3f, 1.f);
  mesh->skinVertices();
  const core::array<ISkinnedMesh::SJoint*>& joints = mesh->getJoints();
  std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f> > palette;
  for (u32 j = 0; j < joints.size(); ++j) {
    // The product takes a bind-pose vertex into the joint's space and on to the animated pose. Map
    // reads the 16 floats column by column, and push_back copies them because m ends with this
    // pass.
    const core::CMatrix4 m = joints[j]->GlobalAnimatedMatrix * joints[j]->GlobalInversedMatrix;
    palette.push_back(Eigen::Map<const Eigen::Matrix4f>(m.pointer()));
  }
  std::vector<Eigen::Vector4f, Eigen::aligned_allocator<Eigen::Vector4f> > pos(kVertices), nrm(kVertices);
  std::vector<Eigen::Vector4f, Eigen::aligned_allocator<Eigen::Vector4f> > outPos(kVertices), outNrm(kVertices);
  std::vector<int> index(kVertices * kInfluences);
  std::vector<float> weight(kVertices * kInfluences);
  std::vector<u32> filled(kVertices, 0);
  for (u32 j = 0; j < joints.size(); ++j)
    for (u32 k = 0; k < joints[j]->Weights.size(); ++k) {
      const ISkinnedMesh::SWeight& w = joints[j]->Weights[k];
      // The second weight of vertex 3 lands in slot 3 * 4 + 1 = 13. A vertex with more than
      // kInfluences weights would spill into the next vertex's slots.
      const u32 slot = w.VertexId * kInfluences + filled[w.VertexId]++;
      index[slot] = static_cast<int>(j);
      weight[slot] = w.Strength;
      // The fourth component is 1 for positions and 0 for normals, so a matrix's translation moves
      // positions only.
      pos[w.VertexId] = Eigen::Vector4f(w.StaticPos.X, w.StaticPos.Y, w.StaticPos.Z, 1.f);
      nrm[w.VertexId] = Eigen::Vector4f(w.StaticNormal.X, w.StaticNormal.Y, w.StaticNormal.Z, 0.f);
    }
  for (auto _ : state) {
    for (u32 i = 0; i < kVertices; ++i) {
      Eigen::Vector4f p = Eigen::Vector4f::Zero();
      Eigen::Vector4f n = Eigen::Vector4f::Zero();
      for (u32 k = 0; k < kInfluences; ++k) {
        const Eigen::Matrix4f& m = palette[static_cast<size_t>(index[i * kInfluences + k])];
        const float w = weight[i * kInfluences + k];
        // noalias skips a temporary, which is allowed because p and n do not appear in their own
        // products.
        p.noalias() += w * (m * pos[i]);
        n.noalias() += w * (m * nrm[i]);
      }
      outPos[i] = p;
      outNrm[i] = n;
    }
    benchmark::DoNotOptimize(outPos[7].x());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  mesh->drop();
}
BENCHMARK(BM_EigenMatrixPalette);

}  // namespace
