/*
 * Drives an animated mesh node through a real scene manager and checks frames, joint nodes, draw
 * calls and attributes. The fixture freezes the engine clock at 1000 ms, and tests pass later
 * absolute times to OnAnimate, so every step has a known length. A driver double notes the
 * material and render node in force at each buffer draw, and the size of each primitive batch.
 * Meshes are built in code or loaded from memory, then handed to the scene, which owns the nodes
 * until teardown.
 */
#include <gtest/gtest.h>

#include "tests/engine/MeshLoaderTestSupport.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/SkinnedMeshTestSupport.h"
#include "engine/DebugMaterialType.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/nodes/CAnimatedMeshSceneNode.h"
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "engine/scene/meshes/IAnimatedMeshMD2.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"

namespace {

using namespace vela;
using namespace vela_skin_test;
using scene::CAnimatedMeshSceneNode;
using vela_scene_test::Log;

// Counts what the node draws.
class DrawDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit DrawDriver(Log* log) : RecordingDriver(log) {}
  // Remembers the type because a draw call does not carry its material. A log line therefore
  // reports the material set last before the draw.
  void setMaterial(const video::SMaterial& m) override {
    RecordingDriver::setMaterial(m);
    LastType = m.MaterialType;
  }
  void drawMeshBuffer(const scene::IMeshBuffer*) override {
    // Notes whether a render node was set at the moment of drawing; checking after the frame would
    // be too late, as it is null again by then.
    L->push_back("draw " + std::to_string(LastType) + " node " + (getCurrentRenderNode() ? "set" : "none"));
  }
  void drawVertexPrimitiveList(const void*, u32, const void*, u32 primCount, video::E_VERTEX_TYPE,
                               video::E_PRIMITIVE_TYPE, video::E_INDEX_TYPE) override {
    Batches.push_back(primCount);
  }
  // Stored without taking a reference, so the pointer is good only for comparison once the node
  // may be gone.
  void setCurrentRenderNode(scene::ISceneNode* node) override { Current = node; }
  void* getCurrentRenderNode() const override { return Current; }
  std::vector<u32> Batches;
  scene::ISceneNode* Current = nullptr;
  // Stays -1 until a material is set, which no real material type can be mistaken for.
  s32 LastType = -1;
};

class Ends : public scene::IAnimationEndCallBack {
 public:
  void OnAnimationEnd(scene::IAnimatedMeshSceneNode*) override { ++Calls; }
  int Calls = 0;
};

class AnimatedMeshNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock must stand still, since starting an animation takes the current time as its base.
    // With a running clock the frame numbers below would vary from run to run.
    os::Timer::stopTimer();
    os::Timer::setTime(1000);
    driver = new DrawDriver(&log);
    smgr = new scene::CSceneManager(driver, nullptr, nullptr);
  }
  void TearDown() override {
    // The scene goes first, so its nodes are released while the driver still exists. The clock is
    // shared by the whole process and has to be started again for other tests.
    smgr->drop();
    driver->drop();
    os::Timer::startTimer();
  }

  // 25 frames (keys up to 24), two buffers, loops "walk" 10..20 and "still" 5..5.
  CSkinnedMesh* skinnedMesh() {
    CSkinnedMesh* mesh = new CSkinnedMesh();
    addQuadBuffer(mesh, 3);
    // The second buffer is transparent and the first solid, so one node has something to draw in
    // two passes.
    addQuadBuffer(mesh, 3)->Material.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
    ISkinnedMesh::SJoint* root = mesh->addJoint();
    root->Name = "root";
    ISkinnedMesh::SJoint* arm = mesh->addJoint(root);
    arm->Name = "arm";
    addPosKey(mesh, root, 0, core::vector3df(0, 0, 0));
    // The root moves one unit in x per frame, so its x position equals the frame number: frame 12
    // puts it at 12.
    addPosKey(mesh, root, 24, core::vector3df(24, 0, 0));
    // Only the child joint gets a weight, so a correct matrix for it needs the root's movement
    // passed down the hierarchy.
    addWeight(mesh, arm, 0, 0, 1.f);
    mesh->getAnimationLoops()["walk"] = std::make_pair(10, 20);
    mesh->getAnimationLoops()["still"] = std::make_pair(5, 5);
    mesh->finalize();
    return mesh;
  }

  // Takes over the caller's mesh reference and returns a borrowed pointer, as the root scene node
  // keeps the node alive. Culling is off so that drawAll reaches the node without a camera looking
  // at it.
  CAnimatedMeshSceneNode* node(scene::IAnimatedMesh* mesh) {
    CAnimatedMeshSceneNode* n = new CAnimatedMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, 7);
    n->setAutomaticCulling(scene::EAC_OFF);
    n->drop();
    mesh->drop();
    return n;
  }

  Log log;
  DrawDriver* driver = nullptr;
  scene::CSceneManager* smgr = nullptr;
};

TEST_F(AnimatedMeshNodeTest, FrameLoopsAreClampedToTheMesh) {
  CAnimatedMeshSceneNode* n = node(skinnedMesh());
  EXPECT_EQ(n->getType(), scene::ESNT_ANIMATED_MESH);
  EXPECT_EQ(n->getMaterialCount(), 2u);
  // Limits are clamped to 0..24 and put in order: (30,10) becomes (24,10) and then 10..24. A range
  // beyond the end, such as (40,50), collapses to the single frame 24. Setting a loop also moves
  // the current frame to its start.
  struct Case {
    s32 begin, end, start, stop;
  } cases[] = {{30, 10, 10, 24}, {-5, 3, 0, 3}, {40, 50, 24, 24}};
  for (const Case& c : cases) {
    EXPECT_TRUE(n->setFrameLoop(c.begin, c.end));
    EXPECT_EQ(n->getStartFrame(), c.start);
    EXPECT_EQ(n->getEndFrame(), c.stop);
    EXPECT_EQ(n->getFrameNr(), static_cast<f32>(c.start));
  }
  n->setAnimationSpeed(-10.f);
  EXPECT_FLOAT_EQ(n->getAnimationSpeed(), -10.f);
  // With a negative speed the animation runs backwards, so the loop begins at its last frame, 8,
  // instead of 2.
  n->setFrameLoop(2, 8);
  EXPECT_EQ(n->getFrameNr(), 8.f);
}

TEST_F(AnimatedMeshNodeTest, AnimationStartsByNameAndWrapsOrStops) {
  CAnimatedMeshSceneNode* n = node(skinnedMesh());
  n->setAnimationSpeed(10.f);
  n->setFrameLoop(10, 20);
  n->OnAnimate(1500);
  EXPECT_EQ(n->getFrameNr(), 10.f);  // stopped until an animation starts
  // A loop of one frame is found by name and accepted, but there is nothing to play, so the
  // animation stays stopped.
  EXPECT_TRUE(n->setAnimation("still"));
  EXPECT_TRUE(n->isAnimationStopped());
  EXPECT_TRUE(n->setAnimation("walk"));
  EXPECT_FALSE(n->isAnimationStopped());
  n->setCurrentFrame(19.5f);
  // Counts 100 ms from the frozen clock's 1000, not from the earlier call with 1500. At 10 frames
  // per second that is one frame: 19.5 becomes 20.5, which wraps by the loop length of 10 to 10.5.
  n->OnAnimate(1100);
  EXPECT_FLOAT_EQ(n->getFrameNr(), 10.5f);

  Ends* ends = new Ends();
  n->setAnimationEndCallback(ends);
  n->setLoopMode(false);
  n->setCurrentFrame(19.5f);
  // The same step without looping reaches 20.5 and is held at the end frame 20. The callback fires
  // on this arrival and not again when later calls find the animation already finished.
  n->OnAnimate(1200);
  EXPECT_EQ(n->getFrameNr(), 20.f);
  EXPECT_EQ(ends->Calls, 1);
  n->OnAnimate(1300);
  EXPECT_EQ(n->getFrameNr(), 20.f);
  EXPECT_EQ(ends->Calls, 1);
  // Setting null makes the node give up its reference, leaving the test's own as the last one.
  n->setAnimationEndCallback(nullptr);
  EXPECT_EQ(ends->getReferenceCount(), 1);
  ends->drop();
}

TEST_F(AnimatedMeshNodeTest, JointNodesAndTransitions) {
  CapturingLogger logger;
  CAnimatedMeshSceneNode* n = node(skinnedMesh());
  EXPECT_EQ(n->getJointCount(), 2u);
  // Joint nodes mirror the joint hierarchy: the arm hangs under the root joint, and the root joint
  // under the mesh node. Having asked for them leaves the joint mode at 1.
  scene::IBoneSceneNode* arm = n->getJointNode("arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->getParent(), n->getJointNode(0u));
  EXPECT_EQ(n->getJointNode(0u)->getParent(), n);
  EXPECT_EQ(n->getJointMode(), 1);
  EXPECT_EQ(n->getJointNode("leg"), nullptr);
  EXPECT_TRUE(logger.has("Joint with specified name not found in skinned mesh. leg", ELL_WARNING));
  // A bad index returns null like an unknown name, but logs a different warning. The mesh has two
  // joints, so 5 is out of range.
  EXPECT_EQ(n->getJointNode(5u), nullptr);
  EXPECT_TRUE(logger.has("Joint not loaded into node", ELL_WARNING));

  n->setTransitionTime(0.f);
  EXPECT_EQ(n->getTransitionTime(), 0u);
  EXPECT_EQ(n->getJointMode(), 1);
  // Seconds go in and milliseconds come out: 0.25 gives 250. A transition time above zero also
  // switches the joint mode to 2, while zero leaves it at 1.
  n->setTransitionTime(0.25f);
  EXPECT_EQ(n->getTransitionTime(), 250u);
  EXPECT_EQ(n->getJointMode(), 2);

  // A clone has joint nodes of its own.
  scene::ISceneNode* copy = n->clone();
  ASSERT_NE(copy, nullptr);
  CAnimatedMeshSceneNode* c = static_cast<CAnimatedMeshSceneNode*>(copy);
  ASSERT_NE(c->getJointNode("arm"), nullptr);
  EXPECT_NE(c->getJointNode("arm"), arm);
  EXPECT_EQ(c->getJointNode(0u)->getParent(), c);
  EXPECT_EQ(c->getJointMode(), 2);

  // Joint nodes of another mesh kind: none.
  scene::SMesh* staticMesh = new scene::SMesh();
  CAnimatedMeshSceneNode* plain = node(new scene::SAnimatedMesh(staticMesh));
  staticMesh->drop();
  EXPECT_EQ(plain->getJointNode(0u), nullptr);
  EXPECT_TRUE(logger.has("No mesh, or mesh not of skinned mesh type", ELL_WARNING));
}

TEST_F(AnimatedMeshNodeTest, DrawsBuffersInTheirPassesWithTheNodeSet) {
  CAnimatedMeshSceneNode* n = node(skinnedMesh());
  n->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(999);  // no renderer: solid
  smgr->drawAll();
  EXPECT_EQ(vela_scene_test::only(log, "draw "), Log({"draw 999 node set", "draw 12 node set"}));
  EXPECT_EQ(driver->Current, nullptr);

  log.clear();
  // Now the mesh's own materials are drawn. Type 999 was written to the node's copy only, so the
  // first buffer is back to type 0.
  n->setReadOnlyMaterials(true);
  smgr->drawAll();
  EXPECT_EQ(vela_scene_test::only(log, "draw "), Log({"draw 0 node set", "draw 12 node set"}));
}

TEST_F(AnimatedMeshNodeTest, HardwareSkinnedBuffersFillTheJointMatrices) {
  CAnimatedMeshSceneNode* n = node(skinnedMesh());
  EXPECT_EQ(scene::getMaxHardwareSkinningJoints(), 48);
  EXPECT_TRUE(n->setHardwareSkinning(true));
  EXPECT_TRUE(n->isHardwareSkinningEnabled());
  n->setCurrentFrame(12.f);
  // Starts from known matrices; 48 is the joint limit checked above.
  for (int i = 0; i < 48; ++i) n->getJointMatrices()[i].makeIdentity();
  // Element 12 is the x translation. The value -1 cannot be the result, so a stale matrix would be
  // noticed.
  n->getJointMatrices()[0][12] = -1.f;
  smgr->drawAll();
  // Joint "arm" (the only weighted one) follows the root to (12, 0, 0).
  EXPECT_FLOAT_EQ(n->getJointMatrices()[0][12], 12.f);
}

TEST_F(AnimatedMeshNodeTest, DebugNormalsInBatchesOf32767) {
  scene::SMeshBuffer* buffer = new scene::SMeshBuffer();
  // The buffer has vertices but no indices, so the batches counted below come from the normals
  // alone.
  for (u32 i = 0; i < 70000; ++i)
    buffer->Vertices.push_back(video::S3DVertex(core::vector3df(0, 0, 0), core::vector3df(0, 1, 0), 0, core::vector2df()));
  scene::SMesh* mesh = new scene::SMesh();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  CAnimatedMeshSceneNode* n = node(new scene::SAnimatedMesh(mesh));
  mesh->drop();
  n->setDebugDataVisible(scene::EDS_NORMALS);
  // A global setting, so it has to be in place before drawing and is put back to 0 for the tests
  // that follow.
  DebugMaterialType = 5;
  smgr->drawAll();
  DebugMaterialType = 0;
  // One line per vertex: 32767 + 32767 + 4466 = 70000. A line takes two vertices, so a full batch
  // uses 65534, which still fits 16-bit indices.
  EXPECT_EQ(driver->Batches, std::vector<u32>({32767, 32767, 4466}));
  EXPECT_EQ(driver->LastType, 5);  // the debug material is the renderer's
}

TEST_F(AnimatedMeshNodeTest, AttributesAreReadWithClampedFrames) {
  CAnimatedMeshSceneNode* n = node(skinnedMesh());
  io::CAttributes* attr = new io::CAttributes();
  attr->addString("Name", "x");
  attr->addBool("Looping", false);
  attr->addBool("ReadOnlyMaterials", true);
  // The attribute holds frames per millisecond despite its name: 0.5 reads back as 500 frames per
  // second.
  attr->addFloat("FramesPerSecond", 0.5f);
  // Start and end are clamped to 24 and 0 and then put in order, which gives the full range 0..24.
  attr->addInt("StartFrame", 30);
  attr->addInt("EndFrame", -4);
  n->deserializeAttributes(attr);
  EXPECT_TRUE(n->isReadOnlyMaterials());
  EXPECT_FLOAT_EQ(n->getAnimationSpeed(), 500.f);
  EXPECT_EQ(n->getStartFrame(), 0);
  EXPECT_EQ(n->getEndFrame(), 24);
  attr->drop();

  // Writing the attributes writes the skinned mesh to the file the options name.
  vela_io_test::TempDir dir;
  const io::path file = dir.wide("node.tfbx");
  io::SAttributeReadWriteOptions options;
  // Only the character pointer is stored, so the path must stay alive as long as the options are
  // used.
  options.Filename = file.c_str();
  io::CAttributes* out = new io::CAttributes();
  n->serializeAttributes(out, &options);
  EXPECT_EQ(out->getAttributeAsInt("EndFrame"), 24);
  out->drop();
  CSkinnedMesh* back = new CSkinnedMesh();
  back->readSkinnedMeshMessage(nullptr, &options, io::createReadFile(file));
  // Reading the file into an empty mesh shows that joints and named loops were really written to
  // disk.
  EXPECT_EQ(back->getJointCount(), 2u);
  EXPECT_EQ(back->getAnimationLoopCount(), 2u);
  back->drop();
}

}  // namespace

TEST_F(AnimatedMeshNodeTest, MD2AnimationsByNameAndByType) {
  vela_mesh_test::Md2Spec spec;
  spec.frameNames = vela_mesh_test::numbered("stand", 1, 40);
  // The run frames follow 40 stand frames, so they are source frames 40 to 45. Four steps per
  // source frame turn these into 160 and 180.
  for (const std::string& name : vela_mesh_test::numbered("run", 1, 6)) spec.frameNames.push_back(name);
  scene::CMD2MeshFileLoader loader;
  scene::IAnimatedMesh* md2 = vela_mesh_test::loadFromMemory(loader, vela_mesh_test::makeMd2(spec), "m.md2");
  ASSERT_NE(md2, nullptr);
  const s32 last = static_cast<s32>(md2->getFrameCount()) - 1;
  CAnimatedMeshSceneNode* n = node(md2);

  // By name: the mesh's loop, speed kept; an unknown name stops the animation.
  n->setAnimationSpeed(10.f);
  EXPECT_TRUE(n->setAnimation("run"));
  // The upper limit is taken from the loaded mesh, because the node clamps a loop to the frames
  // that exist.
  EXPECT_EQ(n->getStartFrame(), std::min(160, last));
  EXPECT_EQ(n->getEndFrame(), std::min(180, last));
  EXPECT_FLOAT_EQ(n->getAnimationSpeed(), 10.f);
  // Names are compared with case, so this fails although "run" exists.
  EXPECT_FALSE(n->setAnimation("Run"));

  // By type: the standard loop and its speed.
  EXPECT_TRUE(n->setMD2Animation(scene::EMAT_STAND));
  EXPECT_EQ(n->getStartFrame(), 0);
  EXPECT_EQ(n->getEndFrame(), std::min(159, last));
  // Unlike the call by name, the call by type replaces the speed of 10 set above.
  EXPECT_FLOAT_EQ(n->getAnimationSpeed(), 36.f);

  // Other meshes have no MD2 animations.
  CAnimatedMeshSceneNode* skinned = node(skinnedMesh());
  EXPECT_FALSE(skinned->setMD2Animation(scene::EMAT_RUN));
}
