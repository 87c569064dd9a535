/*
 * Covers what finalize does to a skinned mesh and how the mesh is prepared for skinning in the
 * vertex shader. finalize cleans and pads keys, normalises weights, and computes global matrices
 * and the frame count. setHardwareSkinning then packs up to four influences per vertex into bytes,
 * or refuses and leaves the software path in place. Several tests edit joints after finalize,
 * because a later step reads the values as they are then.
 */
#include <gtest/gtest.h>

#include "tests/engine/SkinnedMeshTestSupport.h"
#include "tests/support/HostileModels.h"

namespace {

using namespace vela_skin_test;

std::vector<f32> frames(const core::array<ISkinnedMesh::SPositionKey>& keys) {
  std::vector<f32> f;
  for (u32 i = 0; i < keys.size(); ++i) f.push_back(keys[i].Frame);
  return f;
}

TEST(SkinnedMesh, StaticAndWeightOnlyMeshes) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 3);
  mesh->addJoint();
  mesh->finalize();
  // A joint alone does not animate the mesh; it takes keys or weights. The frame count is still 1,
  // not 0.
  EXPECT_TRUE(mesh->isStatic());
  EXPECT_EQ(mesh->getFrameCount(), 1u);
  EXPECT_EQ(mesh->getMeshType(), scene::EAMT_SKINNED);
  mesh->drop();

  mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 3);
  // One weight is enough to make the mesh non-static, though without keys it stays at one frame.
  addWeight(mesh, mesh->addJoint(), 0, 1, 1.f);
  mesh->finalize();
  EXPECT_FALSE(mesh->isStatic());
  EXPECT_EQ(mesh->getFrameCount(), 1u);
  mesh->drop();
}

TEST(SkinnedMesh, KeyCleanUpAndPadding) {
  struct Case {
    // Frames and x values of the keys as added, then the frames left after finalize. In the first
    // case equal positions make the middle keys redundant. In the second, the repeated 5 and the 3
    // that steps back are removed. In the third, 4 ends the list although 9 comes before it.
    std::vector<f32> frames;
    std::vector<f32> xs;
    std::vector<f32> expected;
  } cases[] = {
      {{0, 5, 10, 15}, {1, 1, 1, 1}, {0, 15}},
      {{0, 5, 5, 3, 8}, {1, 2, 3, 4, 5}, {0, 5, 8}},
      // The end frame comes from the last key before the clean-up.
      {{2, 9, 4}, {1, 2, 3}, {0, 2, 9, 4}},
  };
  for (const Case& c : cases) {
    CSkinnedMesh* mesh = new CSkinnedMesh();
    ISkinnedMesh::SJoint* j = mesh->addJoint();
    for (size_t i = 0; i < c.frames.size(); ++i) addPosKey(mesh, j, c.frames[i], core::vector3df(c.xs[i], 0, 0));
    mesh->finalize();
    std::vector<f32> got = frames(j->PositionKeys);
    // The last pad key sits at the end frame.
    EXPECT_EQ(got, c.expected) << "first frame " << c.frames[0];
    mesh->drop();
  }

  CSkinnedMesh* mesh = new CSkinnedMesh();
  ISkinnedMesh::SJoint* a = mesh->addJoint();
  ISkinnedMesh::SJoint* b = mesh->addJoint();
  // This key sets the end of the whole mesh's animation, so the other joint's rotation track is
  // padded up to frame 10 too.
  addPosKey(mesh, a, 10, core::vector3df(0, 0, 0));
  const core::quaternion q(0.f, 0.6f, 0.f, 0.8f);
  addRotKey(mesh, b, 4, q);
  mesh->finalize();
  ASSERT_EQ(b->RotationKeys.size(), 3u);
  EXPECT_EQ(b->RotationKeys[0].Frame, 0.f);
  EXPECT_EQ(b->RotationKeys[1].Frame, 4.f);
  EXPECT_EQ(b->RotationKeys[2].Frame, 10.f);
  // The pad repeats the nearest key's rotation, so the joint holds still outside its own keys.
  EXPECT_EQ(b->RotationKeys[2].Rotation, q);
  // Frames 0 to 10 inclusive.
  EXPECT_EQ(mesh->getFrameCount(), 11u);
  mesh->drop();
}

TEST(SkinnedMesh, WeightNormalisationAndBadWeights) {
  // Has to exist before finalize, which logs the warnings checked below.
  CapturingLogger log;
  CSkinnedMesh* mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 3);
  ISkinnedMesh::SJoint* a = mesh->addJoint();
  ISkinnedMesh::SJoint* b = mesh->addJoint();
  addWeight(mesh, a, 0, 0, 0.2f);
  addWeight(mesh, b, 0, 0, 0.6f);
  // A zero strength has no influence and is removed, which leaves b with one weight.
  addWeight(mesh, b, 0, 1, 0.f);
  addWeight(mesh, a, 1, 0, 0.5f);   // no buffer 1
  addWeight(mesh, a, 0, 99, 0.5f);  // no vertex 99
  mesh->finalize();
  ASSERT_EQ(a->Weights.size(), 1u);
  ASSERT_EQ(b->Weights.size(), 1u);
  // Strengths are divided by the vertex's sum: 0.2 / 0.8 = 0.25 and 0.6 / 0.8 = 0.75. The weights
  // with bad ids are gone and take no part in it.
  EXPECT_FLOAT_EQ(a->Weights[0].Strength, 0.25f);
  EXPECT_FLOAT_EQ(b->Weights[0].Strength, 0.75f);
  // finalize also stores the vertex's bind position in the weight.
  EXPECT_EQ(a->Weights[0].StaticPos, core::vector3df(0, 1, 0));
  EXPECT_TRUE(log.has("Skinned Mesh: Weight buffer id too large", ELL_WARNING));
  EXPECT_TRUE(log.has("Skinned Mesh: Weight vertex id too large", ELL_WARNING));
  mesh->drop();
}

TEST(SkinnedMesh, SecondFinalizeKeepsTheJointHierarchy) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 3);
  ISkinnedMesh::SJoint* root = mesh->addJoint();
  ISkinnedMesh::SJoint* child = mesh->addJoint(root);
  child->LocalMatrix.setTranslation(core::vector3df(0, 2, 0));
  root->LocalMatrix.setTranslation(core::vector3df(1, 0, 0));
  root->AttachedBuffers.push_back(7);  // no such buffer: skipped
  addWeight(mesh, child, 0, 0, 1.f);
  mesh->finalize();
  // The child's global translation is the root's (1, 0, 0) plus its own (0, 2, 0). The inverse
  // matrix undoes it, hence the negated values.
  EXPECT_EQ(child->GlobalMatrix.getTranslation(), core::vector3df(1, 2, 0));
  EXPECT_EQ(child->GlobalInversedMatrix.getTranslation(), core::vector3df(-1, -2, 0));
  // Finalizing again must neither add joints nor change their order, as weights and nodes refer to
  // them by position or pointer.
  mesh->finalize();
  ASSERT_EQ(mesh->getJointCount(), 2u);
  EXPECT_EQ(mesh->getJoints()[1], child);
  mesh->drop();
}

// As many joints as a converted model of many nodes brings: roots, parents
// and the skinning plan are found in one pass over the joints.
TEST(SkinnedMesh, ManyJointsFinalizeInLinearTime) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 4);
  // Root i gets index 2i and its child 2i + 1, so 99998 and 99999 are the last pair, at x = 49999.
  // Searching all joints for each joint would take about 10^10 steps.
  for (u32 i = 0; i < 50000; ++i) {
    ISkinnedMesh::SJoint* root = mesh->addJoint();
    ISkinnedMesh::SJoint* child = mesh->addJoint(root);
    root->LocalMatrix.setTranslation(core::vector3df(static_cast<f32>(i), 0, 0));
    child->LocalMatrix.setTranslation(core::vector3df(0, 1, 0));
    addWeight(mesh, child, 0, i % 4, 1.f);
  }
  // Measures CPU time of this thread, so time spent waiting while other processes run does not
  // count.
  const double cpuBefore = hostile::threadCpuSeconds();
  mesh->finalize();
  EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(2.0));
  ASSERT_EQ(mesh->getJointCount(), 100000u);
  EXPECT_EQ(mesh->getJoints()[99999]->GlobalMatrix.getTranslation(), core::vector3df(49999, 1, 0));
  EXPECT_EQ(mesh->getJoints()[99998]->GlobalMatrix.getTranslation(), core::vector3df(49999, 0, 0));
  mesh->drop();
}

TEST(SkinnedMesh, JointAndLoopQueries) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  mesh->addJoint()->Name = "Arm";
  mesh->addJoint()->Name = "arm2";
  mesh->addJoint()->Name = "arm";
  // Names match whole and with case: "arm" finds index 2, not "Arm" at 0, and "ar" finds nothing.
  EXPECT_EQ(mesh->findJoint("arm"), 2);
  EXPECT_EQ(mesh->findJoint("ar"), -1);
  EXPECT_EQ(mesh->findJoint(nullptr), -1);
  EXPECT_STREQ(mesh->getJointName(0), "Arm");
  EXPECT_EQ(mesh->getJointName(3), nullptr);
  // A null joint yields null, without adding a weight or key.
  EXPECT_EQ(mesh->addWeight(nullptr), nullptr);
  EXPECT_EQ(mesh->addPositionKey(nullptr), nullptr);

  mesh->getAnimationLoops()["walk"] = std::make_pair(1, 5);
  mesh->getAnimationLoops()["Run"] = std::make_pair(6, 9);
  // As a signed char 0xE9 is -23, below 'R' (82) and 'w' (119). An unsigned comparison would put
  // this name last and shift the indices checked below.
  mesh->getAnimationLoops()["\xE9t"] = std::make_pair(0, 1);  // signed: sorts first
  EXPECT_EQ(mesh->getAnimationLoopCount(), 3u);
  EXPECT_EQ(mesh->getAnimationLoopName(0), "\xE9t");
  EXPECT_EQ(mesh->getAnimationLoopName(1), "Run");
  EXPECT_EQ(mesh->getAnimationLoopName(3), "");
  EXPECT_EQ(mesh->getAnimationLoopName(-1), "");
  // Marker values show whether the outputs were written. A known loop sets both, and an unknown
  // name leaves them as they were.
  s32 begin = -7, end = -7;
  mesh->getAnimationLoop("walk", &begin, &end);
  EXPECT_EQ(begin, 1);
  EXPECT_EQ(end, 5);
  begin = end = -7;
  mesh->getAnimationLoop("wal", &begin, &end);
  EXPECT_EQ(begin, -7);
  mesh->drop();
}

TEST(SkinnedMesh, ShareAnimationOfAnotherMesh) {
  CSkinnedMesh* source = new CSkinnedMesh();
  ISkinnedMesh::SJoint* s = source->addJoint();
  s->Name = "hip";
  addPosKey(source, s, 8, core::vector3df(1, 0, 0));
  source->finalize();
  CSkinnedMesh* mesh = new CSkinnedMesh();
  ISkinnedMesh::SJoint* hip = mesh->addJoint();
  hip->Name = "hip";
  mesh->addJoint()->Name = "knee";
  mesh->finalize();
  EXPECT_TRUE(mesh->isStatic());
  // "knee" has no counterpart in the source, so the result is false, yet "hip" is still linked.
  // False therefore means that not every joint matched, not that nothing changed.
  EXPECT_FALSE(mesh->shareAnimationOf(source));
  // The joint points at the source's joint instead of holding copies of its keys.
  EXPECT_EQ(hip->AnimationSource, s);
  EXPECT_FALSE(mesh->isStatic());
  // Taken over from the source, whose last key is at 8, counting frame 0.
  EXPECT_EQ(mesh->getFrameCount(), 9u);
  source->drop();
  mesh->drop();
}

TEST(SkinnedMesh, TangentVerticesSkipPartialTriangles) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  scene::SSkinMeshBuffer* b = mesh->addSkinBuffer();
  b->StandardVertices.push_back(video::S3DVertex(0, 0, 0, 0, 0, 0, 0, 0, 0));
  b->StandardVertices.push_back(video::S3DVertex(1, 0, 0, 0, 0, 0, 0, 1, 0));
  b->StandardVertices.push_back(video::S3DVertex(0, 1, 0, 0, 0, 0, 0, 0, 1));
  // Five indices hold one whole triangle and two left over, which must not be read as a second.
  const u16 idx[] = {0, 1, 2, 2, 1};
  for (u16 i : idx) b->Indices.push_back(i);
  mesh->convertToTangentVertices();
  ASSERT_EQ(b->getVertexType(), video::EVT_TANGENTS);
  // The vertices move to the other array; references into StandardVertices do not survive the
  // conversion.
  EXPECT_EQ(b->StandardVertices.size(), 0u);
  const video::S3DVertexTangents& v = b->TangentVertices[0];
  // Computed from the positions, as the input normals are zero: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
  EXPECT_TRUE(v.Normal.equals(core::vector3df(0, 0, 1)));
  // Tangent (-1, 0, 0) and binormal (0, 1, 0) face away from the normal: both negated.
  EXPECT_TRUE(v.Tangent.equals(core::vector3df(1, 0, 0)));
  EXPECT_TRUE(v.Binormal.equals(core::vector3df(0, -1, 0)));
  mesh->drop();
}

// --- hardware skinning preparation ---

CSkinnedMesh* weightedMesh(const std::vector<f32>& strengths) {
  // Gives each strength its own joint on vertex 0, so joint j belongs to strengths[j]. The caller
  // drops the mesh.
  CSkinnedMesh* mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 3);
  for (f32 s : strengths) addWeight(mesh, mesh->addJoint(), 0, 0, s);
  mesh->finalize();
  return mesh;
}

TEST(HardwareSkinning, WeightBytesPerVertex) {
  struct Case {
    // Only the four strongest are kept. In the first case they sum to 0.96 and are scaled up: 0.5
    // / 0.96 * 255 = 132.8, cut to 132. In the second the sum is already one, and 0.7 * 255 =
    // 178.5 becomes 178.
    std::vector<f32> strengths;
    u8 bytes[4];
    u8 slots[4];
  } cases[] = {
      {{0.5f, 0.3f, 0.1f, 0.06f, 0.04f}, {132, 79, 26, 15}, {0, 1, 2, 3}},
      {{0.7f, 0.3f}, {178, 76, 0, 0}, {0, 1, 0, 0}},
      // Equal strengths: the higher joint takes the earlier slot.
      {{0.5f, 0.5f}, {127, 127, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CapturingLogger log;
    // finalize divides by the float sum; the pinned strengths are set again.
    CSkinnedMesh* mesh = weightedMesh(c.strengths);
    for (u32 j = 0; j < mesh->getJointCount(); ++j) mesh->getJoints()[j]->Weights[0].Strength = c.strengths[j];
    ASSERT_TRUE(mesh->setHardwareSkinning(true));
    const video::S3DVertexSkinned& v = mesh->getSkinBuffers()[0]->SkinnedVertices[0];
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(v.BoneWeights[k], c.bytes[k]) << k;
      EXPECT_EQ(v.BoneIndices[k], c.slots[k]) << k;
    }
    // Vertex 1 has no weights, so all four bytes must be zero and not left over from elsewhere.
    const video::S3DVertexSkinned& unweighted = mesh->getSkinBuffers()[0]->SkinnedVertices[1];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(unweighted.BoneWeights[k], 0);
    EXPECT_EQ(log.has("Skinned Mesh, Hardware Skinning will only use the 4 most influencing Joints per Vertex",
                      ELL_WARNING),
              c.strengths.size() > 4);
    mesh->drop();
  }
}

TEST(HardwareSkinning, SumNearOneIsNotRenormalised) {
  CSkinnedMesh* mesh = weightedMesh({0.5f, 0.495f});
  mesh->getJoints()[0]->Weights[0].Strength = 0.5f;
  mesh->getJoints()[1]->Weights[0].Strength = 0.495f;
  ASSERT_TRUE(mesh->setHardwareSkinning(true));
  const video::S3DVertexSkinned& v = mesh->getSkinBuffers()[0]->SkinnedVertices[0];
  // The sum of 0.995 counts as one, so 0.5 * 255 = 127.5 is cut to 127. Dividing by 0.995 first
  // would give 128.
  EXPECT_EQ(v.BoneWeights[0], 127);
  EXPECT_EQ(v.BoneWeights[1], 126);
  mesh->drop();
}

TEST(HardwareSkinning, JointLimitPerBuffer) {
  for (u32 joints : {48u, 49u}) {
    CapturingLogger log;
    CSkinnedMesh* mesh = new CSkinnedMesh();
    addQuadBuffer(mesh, joints);
    // Every vertex follows a joint of its own, so the buffer needs as many matrices as there are
    // joints, although each vertex uses only one.
    for (u32 j = 0; j < joints; ++j) addWeight(mesh, mesh->addJoint(), 0, j, 1.f);
    mesh->finalize();
    const bool on = mesh->setHardwareSkinning(true);
    EXPECT_EQ(on, joints == 48u);
    EXPECT_TRUE(log.has("Skinned Mesh, Buffer, number of influencing joints " + std::to_string(joints),
                        ELL_INFORMATION));
    EXPECT_EQ(log.has("Skinned Mesh, Buffer, too many influencing joints, max allowed 48", ELL_WARNING), !on);
    EXPECT_EQ(log.has("Skinned Mesh, hardware skinning could not be enabled, falling back to software skinning.",
                      ELL_WARNING),
              !on);
    // A refused switch keeps the standard vertex format, which software skinning goes on using.
    EXPECT_EQ(mesh->getSkinBuffers()[0]->getVertexType(), on ? video::EVT_SKINNED : video::EVT_STANDARD);
    mesh->drop();
  }
}

TEST(HardwareSkinning, SwitchingOnOffOnAndMatrices) {
  CapturingLogger log;
  CSkinnedMesh* empty = new CSkinnedMesh();
  addQuadBuffer(empty, 3);
  empty->finalize();
  // Nothing is weighted, so the request is declined without a log line, and the mapping hint stays
  // at its initial value.
  EXPECT_FALSE(empty->setHardwareSkinning(true));
  EXPECT_EQ(empty->getSkinBuffers()[0]->getHardwareMappingHint_Vertex(), scene::EHM_NEVER);
  empty->drop();
  EXPECT_TRUE(log.Lines.empty());

  CSkinnedMesh* mesh = weightedMesh({0.5f, 0.5f});
  mesh->getJoints()[1]->LocalMatrix.setTranslation(core::vector3df(3, 0, 0));
  addPosKey(mesh, mesh->getJoints()[1], 0, core::vector3df(5, 0, 0));
  // The matrix and key were set after weightedMesh had finalized, so the global and inverse bind
  // matrices must be computed again.
  mesh->finalize();
  ASSERT_TRUE(mesh->setHardwareSkinning(true));
  EXPECT_EQ(mesh->getSkinBuffers()[0]->getHardwareMappingHint_Vertex(), scene::EHM_STATIC);
  EXPECT_TRUE(log.has("Skinned Mesh, Hardware Skinning Enabled", ELL_INFORMATION));
  // The result is the state after the call, so switching off returns false without having failed.
  EXPECT_FALSE(mesh->setHardwareSkinning(false));
  EXPECT_TRUE(log.has("Skinned Mesh, Hardware Skinning Disabled", ELL_INFORMATION));
  // This line is logged while the vertices are prepared. An unchanged count after re-enabling
  // shows that the preparation was not repeated.
  const size_t before = log.count("Skinned Mesh, Number of Joints with Weights 2");
  EXPECT_TRUE(mesh->setHardwareSkinning(true));
  EXPECT_TRUE(log.has("Skinned Mesh, Hardware Skinning Re-Enabled", ELL_INFORMATION));
  EXPECT_EQ(log.count("Skinned Mesh, Number of Joints with Weights 2"), before);

  f32 out[16 * 48];
  // A marker that no expected matrix element equals, which shows where the writing stops.
  for (f32& f : out) f = -5.f;
  mesh->animateToFrame(0.f, 1.f);
  mesh->skinVertices();
  EXPECT_EQ(mesh->getJointMatricesForBuffer(0, 48, out), 2);
  // animated (5, 0, 0) after the inverse bind (-3, 0, 0)
  EXPECT_EQ(out[16 + 12], 2.f);
  const core::CMatrix4 identity;
  // The two joints are followed by two identity matrices and nothing more: float 64 keeps its
  // marker, although the limit of 48 would allow further writes.
  for (int k = 2; k < 4; ++k)
    for (int e = 0; e < 16; ++e) EXPECT_EQ(out[16 * k + e], identity[e]);
  EXPECT_EQ(out[16 * 4], -5.f);
  // Buffer 5 does not exist, so no matrices are returned.
  EXPECT_EQ(mesh->getJointMatricesForBuffer(5, 48, out), 0);
  // A limit below the joint count cuts the result to 1 and logs both warnings, so the array is not
  // overrun.
  EXPECT_EQ(mesh->getJointMatricesForBuffer(0, 1, out), 1);
  EXPECT_TRUE(log.has("Too many Joints within Skinned Mesh; number of joints 2", ELL_WARNING));
  EXPECT_TRUE(log.has("Too many Joints within Skinned Mesh; retrieveJointMatrices with max 1", ELL_WARNING));
  mesh->drop();
}

}  // namespace
