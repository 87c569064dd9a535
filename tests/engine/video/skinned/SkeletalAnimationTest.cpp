/*
 * Follows a pose from joint keys to vertices and scene nodes. animateToFrame samples the keys into
 * each joint's animated values, and skinVertices turns those into global matrices and moved
 * vertices. Joint nodes can be filled from the joints or drive them in turn. Keys, weights and
 * joints are added first, and finalize has to run before the mesh is animated.
 */
#include <gtest/gtest.h>

#include "tests/engine/SkinnedMeshTestSupport.h"
#include "engine/scene/nodes/CBoneSceneNode.h"

namespace {

using namespace vela_skin_test;

// A mesh whose joint moves from x = 0 at frame 0 to x = 10 at frame 10, so under linear sampling X
// equals the frame number. It owns the mesh and drops it on destruction.
struct OneJointMesh {
  OneJointMesh() {
    mesh = new CSkinnedMesh();
    addQuadBuffer(mesh, 3);
    joint = mesh->addJoint();
    addPosKey(mesh, joint, 0, core::vector3df(0, 0, 0));
    addPosKey(mesh, joint, 10, core::vector3df(10, 0, 0));
    addWeight(mesh, joint, 0, 0, 1.f);
    mesh->finalize();
  }
  ~OneJointMesh() { mesh->drop(); }
  CSkinnedMesh* mesh;
  ISkinnedMesh::SJoint* joint;
};

TEST(SkeletalAnimation, SamplingModes) {
  struct Case {
    // Mode 1 interpolates, so frame 2.5 gives 2.5. Mode 0 takes the next key, so 2.5 already gives
    // 10, while a frame exactly on a key gives that key.
    s32 mode;
    f32 frame;
    f32 x;
  } cases[] = {{1, 2.5f, 2.5f}, {0, 2.5f, 10.f}, {0, 0.f, 0.f}, {1, 10.f, 10.f}};
  for (const Case& c : cases) {
    OneJointMesh m;
    m.mesh->setKeyInterpolation(c.mode);
    m.mesh->animateToFrame(c.frame, 1.f);
    EXPECT_FLOAT_EQ(m.joint->AnimatedPosition.X, c.x) << "mode " << c.mode << " frame " << c.frame;
  }
  // Past the last key the previous pose stays.
  OneJointMesh m;
  // Sets a pose of 4 first, so that the result at frame 12 can be told apart from both the first
  // key (0) and the last (10).
  m.mesh->animateToFrame(4.f, 1.f);
  m.mesh->animateToFrame(12.f, 1.f);
  EXPECT_FLOAT_EQ(m.joint->AnimatedPosition.X, 4.f);
}

TEST(SkeletalAnimation, BlendsAndRepeatedFrames) {
  OneJointMesh m;
  m.mesh->animateToFrame(0.f, 1.f);
  // Blend 0 records the frame but leaves the pose.
  m.mesh->animateToFrame(4.f, 0.f);
  EXPECT_FLOAT_EQ(m.joint->AnimatedPosition.X, 0.f);
  // The call with blend 0 has already recorded frame 4, so even full blend changes nothing until
  // the frame differs.
  m.mesh->animateToFrame(4.f, 1.f);  // same frame: nothing
  EXPECT_FLOAT_EQ(m.joint->AnimatedPosition.X, 0.f);
  m.mesh->animateToFrame(4.5f, 0.5f);
  // half of the old (0) and the sample at 4.5
  EXPECT_FLOAT_EQ(m.joint->AnimatedPosition.X, 2.25f);

  OneJointMesh r;
  // The constructor has already finalized the mesh, so the added joint and its keys need a second
  // finalize.
  ISkinnedMesh::SJoint* j = r.mesh->addJoint();
  addRotKey(r.mesh, j, 0, core::quaternion(0, 0, 0, 1));
  // A quarter turn about Y, as 0.7071 is the sine and cosine of 45 degrees; frame 5 should give
  // half of it.
  addRotKey(r.mesh, j, 10, core::quaternion(0, 0.70710678f, 0, 0.70710678f));
  r.mesh->finalize();
  r.mesh->animateToFrame(5.f, 1.f);
  core::quaternion expected;
  expected.slerp(core::quaternion(0, 0, 0, 1), core::quaternion(0, 0.70710678f, 0, 0.70710678f), 0.5f);
  EXPECT_TRUE(j->AnimatedRotation.equals(expected, 1e-5f));
}

TEST(SkeletalAnimation, SoftwareSkinningBlendsTwoJoints) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  addQuadBuffer(mesh, 3);
  ISkinnedMesh::SJoint* a = mesh->addJoint();
  ISkinnedMesh::SJoint* b = mesh->addJoint();
  addPosKey(mesh, a, 0, core::vector3df(0, 0, 0));
  addPosKey(mesh, a, 10, core::vector3df(4, 0, 0));
  addPosKey(mesh, b, 0, core::vector3df(0, 0, 0));
  addPosKey(mesh, b, 10, core::vector3df(0, 8, 0));
  // Worked out: 0.25 * (4, 1, 0) + 0.75 * (0, 9, 0) = (1, 7, 0).
  addWeight(mesh, a, 0, 0, 0.25f);
  addWeight(mesh, b, 0, 0, 0.75f);
  mesh->finalize();
  scene::SSkinMeshBuffer* buffer = mesh->getSkinBuffers()[0];
  // Read before skinning, because the test counts changes and does not depend on the starting
  // value.
  const u32 changed = buffer->getChangedID_Vertex();
  mesh->animateToFrame(10.f, 1.f);
  mesh->skinVertices();
  // static (0, 1, 0): A moves it by (4, 0, 0), B by (0, 8, 0)
  EXPECT_TRUE(buffer->StandardVertices[0].Pos.equals(core::vector3df(1.f, 7.f, 0.f), 1e-5f));
  EXPECT_EQ(buffer->getChangedID_Vertex(), changed + 1);
  EXPECT_EQ(buffer->StandardVertices[1].Pos, core::vector3df(1, 1, 0));  // unweighted
  mesh->skinVertices();  // same frame: no re-skin
  EXPECT_EQ(buffer->getChangedID_Vertex(), changed + 1);
  EXPECT_TRUE(mesh->getBoundingBox().isPointInside(core::vector3df(1.f, 7.f, 0.f)));
  mesh->drop();

  // Without buffers there is no point to start a box from, and it collapses to the origin.
  CSkinnedMesh* none = new CSkinnedMesh();
  none->finalize();
  none->updateBoundingBox();
  EXPECT_EQ(none->getBoundingBox().MinEdge, core::vector3df(0, 0, 0));
  EXPECT_EQ(none->getBoundingBox().MaxEdge, core::vector3df(0, 0, 0));
  none->drop();
}

TEST(SkeletalAnimation, JointNodesFollowTheHierarchy) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  ISkinnedMesh::SJoint* a = mesh->addJoint();
  a->Name = "A";
  ISkinnedMesh::SJoint* b = mesh->addJoint(a);
  b->Name = "B";
  // B has no keys, so its animated position has to come from this matrix.
  b->LocalMatrix.setTranslation(core::vector3df(0, 3, 0));
  addPosKey(mesh, a, 0, core::vector3df(1, 0, 0));
  mesh->finalize();
  scene::CBoneSceneNode* holder = new scene::CBoneSceneNode(nullptr, nullptr);
  core::array<scene::IBoneSceneNode*> nodes;
  mesh->createJointNodes(nodes, holder, nullptr);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->getParent(), holder);
  EXPECT_EQ(nodes[1]->getParent(), nodes[0]);
  EXPECT_STREQ(nodes[1]->getBoneName(), "B");
  // The parent holds the one reference; the array adds none. Dropping holder therefore frees the
  // nodes, and the array must not be used afterwards.
  EXPECT_EQ(nodes[1]->getReferenceCount(), 1);

  mesh->animateToFrame(0.f, 1.f);
  mesh->copyJointsToNodes(nodes);
  EXPECT_EQ(nodes[0]->getPosition(), core::vector3df(1, 0, 0));
  EXPECT_EQ(nodes[1]->getPosition(), core::vector3df(0, 3, 0));

  // Driving a joint from its node moves the vertices in software skinning.
  nodes[0]->setPosition(core::vector3df(0, 0, 5));
  // In global space B's own (0, 3, 0) is used as it stands. Relative to A, moved to (0, 0, 5), it
  // would end up at (0, 3, 5).
  nodes[1]->setSkinningSpace(scene::EBSS_GLOBAL);
  mesh->copyNodesToJoints(nodes);
  EXPECT_EQ(a->LocalAnimatedMatrix.getTranslation(), core::vector3df(0, 0, 5));
  EXPECT_TRUE(b->UseGlobalSpace);
  mesh->skinVertices();
  EXPECT_EQ(b->GlobalAnimatedMatrix.getTranslation(), core::vector3df(0, 3, 0));
  holder->drop();
  mesh->drop();
}

}  // namespace
