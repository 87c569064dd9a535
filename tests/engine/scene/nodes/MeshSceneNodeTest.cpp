// The mesh node and the cube, sphere and volume-light nodes: passes, drawing,
// materials, clones and attributes, against a recording null driver.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/engine/SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/shapes/CCubeSceneNode.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/CMeshSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/shapes/CSphereSceneNode.h"
#include "engine/scene/shapes/CVolumeLightSceneNode.h"
#include "engine/scene/shapes/CWaterSurfaceSceneNode.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/meshes/SMesh.h"

namespace {

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;

// Logs each drawn buffer with the material type it was drawn with and the pass.
class DrawLogDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit DrawLogDriver(Log* log) : RecordingDriver(log) {}
  void setMaterial(const video::SMaterial& m) override {
    // A copy is kept because drawMeshBuffer receives no material: a draw is logged with whatever
    // was set last, so the node must set the material before it draws.
    Current = m;
    RecordingDriver::setMaterial(m);
  }
  void drawMeshBuffer(const IMeshBuffer* mb) override {
    // The lookup by count() comes first because operator[] would add an empty name for an unknown
    // buffer. Unnamed buffers show up as "?".
    std::string name = Names.count(mb) ? Names[mb] : "?";
    L->push_back("draw " + name + " type " + std::to_string(Current.MaterialType) +
                 (Current.Wireframe ? " wire" : "") + " pass " + std::to_string(Mgr ? Mgr->getSceneNodeRenderPass() : 0));
  }
  // Only the packed colour is logged, so a test can tell boxes apart by colour but not by extent.
  void draw3DBox(const core::aabbox3df&, video::SColor c) override { L->push_back("box " + std::to_string(c.color)); }
  void draw3DLine(const core::vector3df& a, const core::vector3df& b, video::SColor) override {
    // Only the length is logged, which is enough to check how far a normal was scaled.
    L->push_back("line " + std::to_string((b - a).getLength()));
  }
  // Keyed by address and without a reference to the buffer, so a buffer that replaces another
  // after a mesh rebuild has to be entered again.
  std::map<const IMeshBuffer*, std::string> Names;
  video::SMaterial Current;
  // Set after construction, since the manager itself needs a driver to be created. While it is
  // null, draws are logged as pass 0.
  ISceneManager* Mgr = nullptr;
};

class MeshNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new DrawLogDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    driver->Mgr = smgr;
    mesh = new SMesh();
  }
  void TearDown() override {
    mesh->drop();
    smgr->drop();
    driver->drop();
  }
  // Adds a small buffer to the shared mesh and registers its name for the log. The first vertex
  // has a normal of length 2 and the second a zero normal, which makes the lengths of debug lines
  // predictable. The returned pointer is borrowed: it stays valid while the mesh holds the buffer.
  SMeshBuffer* addBuffer(const char* name, video::E_MATERIAL_TYPE type) {
    SMeshBuffer* mb = new SMeshBuffer();
    mb->Vertices.push_back(video::S3DVertex(0, 0, 0, 0, 2, 0, video::SColor(0xFFFFFFFF), 0, 0));
    mb->Vertices.push_back(video::S3DVertex(1, 0, 0, 0, 0, 0, video::SColor(0xFFFFFFFF), 0, 0));
    mb->Indices.push_back(0);
    mb->Indices.push_back(1);
    mb->Indices.push_back(0);
    // The buffer's box must be current before the mesh recalculates its own, because the mesh box
    // is built from the boxes of its buffers.
    mb->recalculateBoundingBox();
    mb->Material.MaterialType = type;
    mesh->addMeshBuffer(mb);
    mesh->recalculateBoundingBox();
    driver->Names[mb] = name;
    // Gives up the creator's reference; the one taken by the mesh keeps the buffer alive.
    mb->drop();
    return mb;
  }
  Log draws() { return vela_scene_test::only(log, "draw"); }

  Log log;
  DrawLogDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  SMesh* mesh = nullptr;
};

TEST_F(MeshNodeTest, WithoutMeshRegistersNothingAndAnswersDefaults) {
  CMeshSceneNode* node = new CMeshSceneNode(nullptr, smgr->getRootSceneNode(), smgr, 3);
  EXPECT_EQ(node->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('m', 'e', 's', 'h')));
  EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
  EXPECT_EQ(node->getMaterialCount(), 0u);
  // Without a mesh, any index leads to the base class fallback. The equal addresses show that this
  // is one object shared between nodes, so writing to it through one node would be seen through
  // another.
  EXPECT_EQ(&node->getMaterial(0), &smgr->getRootSceneNode()->getMaterial(7));
  node->setMesh(nullptr);
  EXPECT_EQ(node->getMesh(), nullptr);
  smgr->drawAll();
  EXPECT_TRUE(draws().empty());
  node->drop();
}

TEST_F(MeshNodeTest, MixedMeshDrawsEachBufferOnceInItsOwnPass) {
  addBuffer("solid", video::EMT_SOLID);
  addBuffer("glass", video::EMT_TRANSPARENT_ADD_COLOR);
  CMeshSceneNode* node = new CMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, -1);
  // The parent took its own reference at construction, so the pointer stays usable until the node
  // is removed or the manager goes.
  node->drop();
  EXPECT_EQ(node->getMaterialCount(), 2u);
  smgr->drawAll();
  // A node with both kinds of buffer takes part in two passes, 8 for solid and 16 for transparent,
  // and in each it draws just the buffers that belong there. Comparing the whole list also checks
  // the order and rules out a second draw.
  EXPECT_EQ(draws(), (Log{"draw solid type 0 pass 8", "draw glass type 12 pass 16"}));
  // A buffer added after setMesh has no copy: it draws with its own material, once.
  addBuffer("late", video::EMT_SOLID);
  log.clear();
  smgr->drawAll();
  EXPECT_EQ(draws(), (Log{"draw solid type 0 pass 8", "draw late type 0 pass 8", "draw glass type 12 pass 16"}));
  // The copies were made when the mesh was set, so the count stays at 2 while the mesh has three
  // buffers. Index 2 therefore falls through to the base class, which the qualified call on the
  // next line reaches directly.
  EXPECT_EQ(node->getMaterialCount(), 2u);
  EXPECT_EQ(&node->getMaterial(2), &node->ISceneNode::getMaterial(0));
}

TEST_F(MeshNodeTest, ReadOnlyMaterialsFollowTheMeshAndHandOutCopies) {
  SMeshBuffer* a = addBuffer("a", video::EMT_SOLID);
  CMeshSceneNode* node = new CMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, -1);
  node->drop();
  node->getMaterial(0).MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;  // the node's own copy
  EXPECT_EQ(a->Material.MaterialType, video::EMT_SOLID);
  smgr->drawAll();
  // The node's copy decides both the material and the pass: the buffer itself is still solid, yet
  // it is drawn with type 12 in pass 16.
  EXPECT_EQ(draws(), (Log{"draw a type 12 pass 16"}));
  node->setReadOnlyMaterials(true);
  addBuffer("b", video::EMT_SOLID);
  // In read-only mode the count comes from the mesh, so a buffer added later is included at once.
  EXPECT_EQ(node->getMaterialCount(), 2u);
  node->getMaterial(1).MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;  // a scratch copy
  log.clear();
  smgr->drawAll();
  // Neither write has an effect now. The node's earlier copy of type 12 is bypassed, and the write
  // to index 1 went to a scratch object, so both buffers are drawn as solid from the mesh's own
  // materials.
  EXPECT_EQ(draws(), (Log{"draw a type 0 pass 8", "draw b type 0 pass 8"}));
}

TEST_F(MeshNodeTest, DebugDrawingOnlyInTheFirstPass) {
  addBuffer("solid", video::EMT_SOLID);
  addBuffer("glass", video::EMT_TRANSPARENT_ADD_COLOR);
  CMeshSceneNode* node = new CMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, -1);
  node->drop();
  // Normals are drawn at this length times their own: 3 * 2 = 6 for the first vertex of a buffer
  // and 3 * 0 = 0 for the second.
  smgr->getParameters()->setAttribute("DEBUG_Normal_Length", 3.0f);
  node->setDebugDataVisible(EDS_BBOX | EDS_BBOX_BUFFERS | EDS_NORMALS | EDS_MESH_WIRE_OVERLAY);
  smgr->drawAll();
  // The expected order within pass 8 is the solid buffer, the box of the whole mesh, one box per
  // buffer, two normals per buffer, then the wire overlay. The overlay covers both buffers with
  // type 0, the transparent one included. Pass 16 then holds only the normal draw of that buffer,
  // with no debug output.
  Log want = {"draw solid type 0 pass 8", "box 4294967295", "box 4290674816", "box 4290674816",
              "line 6.000000", "line 0.000000", "line 6.000000", "line 0.000000",
              "draw solid type 0 wire pass 8", "draw glass type 0 wire pass 8", "draw glass type 12 pass 16"};
  Log got;
  // rfind with position 0 can match only at the start of the string, so this works as a prefix
  // test and drops the other driver calls while keeping their order.
  for (const std::string& l : log)
    if (l.rfind("draw", 0) == 0 || l.rfind("box", 0) == 0 || l.rfind("line", 0) == 0) got.push_back(l);
  EXPECT_EQ(got, want);
  // Half transparency: the first pass draws every buffer additively, the second normally.
  node->setDebugDataVisible(EDS_HALF_TRANSPARENCY);
  log.clear();
  smgr->drawAll();
  EXPECT_EQ(draws(), (Log{"draw solid type 12 pass 8", "draw glass type 12 pass 8", "draw glass type 12 pass 16"}));
}

TEST_F(MeshNodeTest, CloneOwnershipAndMaterials) {
  addBuffer("a", video::EMT_SOLID);
  CMeshSceneNode* node = new CMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, 4, core::vector3df(1, 2, 3));
  node->drop();
  node->getMaterial(0).Lighting = false;
  node->setReadOnlyMaterials(true);
  ISceneNode* c = node->clone();  // under the same parent, which owns it
  // One reference means that the parent is the sole owner. The test must not drop the clone;
  // remove() at the end releases it.
  EXPECT_EQ(c->getReferenceCount(), 1);
  EXPECT_EQ(c->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(c->getPosition(), core::vector3df(1, 2, 3));
  CMeshSceneNode* mc = static_cast<CMeshSceneNode*>(c);
  EXPECT_TRUE(mc->isReadOnlyMaterials());
  // The node's own materials are copied even while read-only mode hides them. Leaving that mode on
  // the clone makes the copy visible, with the lighting switched off before cloning. The mesh
  // itself is shared, not duplicated.
  mc->setReadOnlyMaterials(false);
  EXPECT_FALSE(mc->getMaterial(0).Lighting);
  EXPECT_EQ(mc->getMesh(), mesh);
  c->remove();
}

// Saved, read into a fresh node and saved again: the same set of attributes.
template <class Node>
void expectRoundTrip(Node* saved, Node* fresh, const std::vector<std::string>& ownNames) {
  // These live on the stack and must not be dropped.
  io::CAttributes a, b;
  saved->serializeAttributes(&a);
  fresh->deserializeAttributes(&a);
  fresh->serializeAttributes(&b);
  // Stops the helper on a mismatch, because the loop uses the count of the first set to index the
  // second.
  ASSERT_EQ(a.getAttributeCount(), b.getAttributeCount());
  // A type's own attributes follow those of its base, so ownNames describes the tail of the list
  // and must not be longer than the list. With 10 attributes and one own name, base is 9 and only
  // index 9 is compared by name.
  const u32 base = a.getAttributeCount() - static_cast<u32>(ownNames.size());
  for (u32 i = 0; i < a.getAttributeCount(); ++i) {
    EXPECT_STREQ(a.getAttributeName(i), b.getAttributeName(i));
    EXPECT_EQ(a.getAttributeAsString(static_cast<s32>(i)), b.getAttributeAsString(static_cast<s32>(i)))
        << a.getAttributeName(i);
    if (i >= base) {
      EXPECT_EQ(ownNames[i - base], a.getAttributeName(i));
    }
  }
}

TEST_F(MeshNodeTest, AttributesBothWays) {
  addBuffer("a", video::EMT_SOLID);
  CMeshSceneNode* node = new CMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, 9, core::vector3df(1, 2, 3));
  node->setReadOnlyMaterials(true);
  node->setName("m");
  CMeshSceneNode* fresh = new CMeshSceneNode(nullptr, smgr->getRootSceneNode(), smgr, -1);
  expectRoundTrip(node, fresh, {"Mesh", "ReadOnlyMaterials"});
  EXPECT_TRUE(fresh->isReadOnlyMaterials());
  EXPECT_EQ(fresh->getID(), 9);

  CCubeSceneNode* cube = new CCubeSceneNode(2.5f, smgr->getRootSceneNode(), smgr, 1);
  // The fresh node starts with a different size, so an equal result can only come from reading the
  // attributes. The sphere and light pairs below work the same way.
  CCubeSceneNode* cube2 = new CCubeSceneNode(1.0f, smgr->getRootSceneNode(), smgr, 1);
  expectRoundTrip(cube, cube2, {"Size"});
  EXPECT_FLOAT_EQ(cube2->getSize(), 2.5f);

  CSphereSceneNode* sphere = new CSphereSceneNode(3.0f, 8, 6, smgr->getRootSceneNode(), smgr, 1);
  CSphereSceneNode* sphere2 = new CSphereSceneNode(1.0f, 4, 4, smgr->getRootSceneNode(), smgr, 1);
  expectRoundTrip(sphere, sphere2, {"Radius", "PolyCountX", "PolyCountY"});
  EXPECT_EQ(sphere2->getPolyCountY(), 6u);

  CVolumeLightSceneNode* light = new CVolumeLightSceneNode(smgr->getRootSceneNode(), smgr, 1, 5, 7,
                                                           video::SColor(1, 2, 3, 4), video::SColor(5, 6, 7, 8));
  CVolumeLightSceneNode* light2 = new CVolumeLightSceneNode(smgr->getRootSceneNode(), smgr, 1);
  expectRoundTrip(light, light2,
                  {"lpDistance", "subDivideU", "subDivideV", "footColor", "tailColor", "lightDimension"});
  EXPECT_EQ(light2->getSubDivideV(), 7u);
  EXPECT_EQ(light2->getTailColor(), video::SColor(5, 6, 7, 8));
  // Drops the creators' references only. The nodes stay in the scene until the manager is dropped.
  for (ISceneNode* n : std::vector<ISceneNode*>{node, fresh, cube, cube2, sphere, sphere2, light, light2}) n->drop();
}

TEST_F(MeshNodeTest, PrimitiveAttributeClamps) {
  CCubeSceneNode* cube = new CCubeSceneNode(1.0f, smgr->getRootSceneNode(), smgr, 1);
  cube->drop();
  EXPECT_EQ(cube->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('c', 'u', 'b', 'e')));
  io::CAttributes a;
  a.addFloat("Size", 0.0f);
  cube->deserializeAttributes(&a);
  // Sizes below the minimum are raised to 0.0001 and not rejected, so neither 0 here nor the
  // radius of -2 below leaves a degenerate shape.
  EXPECT_FLOAT_EQ(cube->getSize(), 0.0001f);

  CSphereSceneNode* sphere = new CSphereSceneNode(1.0f, 4, 4, smgr->getRootSceneNode(), smgr, 1);
  sphere->drop();
  EXPECT_EQ(sphere->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('s', 'p', 'h', 'r')));
  io::CAttributes s;
  s.addFloat("Radius", -2.0f);
  s.addInt("PolyCountX", 0);
  s.addInt("PolyCountY", 0);
  s.addInt("PolyCount", 12);
  sphere->deserializeAttributes(&s);
  EXPECT_FLOAT_EQ(sphere->getRadius(), 0.0001f);
  // With both separate counts at 0, the single PolyCount of 12 is used for the two directions.
  EXPECT_EQ(sphere->getPolyCountX(), 12u);
  EXPECT_EQ(sphere->getPolyCountY(), 12u);
  IMesh* built = sphere->getMesh();
  sphere->deserializeAttributes(&s);  // the same values: no rebuild
  // The comparison is made on the clamped values: -2 becomes 0.0001 again, which equals the
  // current radius, so the existing mesh is kept.
  EXPECT_EQ(sphere->getMesh(), built);

  CVolumeLightSceneNode* light = new CVolumeLightSceneNode(smgr->getRootSceneNode(), smgr, 1);
  light->drop();
  io::CAttributes v;
  v.addFloat("lpDistance", 2.0f);
  v.addInt("subDivideU", 0);
  v.addInt("subDivideV", 3);
  v.addColor("footColor", video::SColor(0));
  v.addColor("tailColor", video::SColor(0));
  v.addVector3d("lightDimension", core::vector3df(1, 1, 1));
  light->deserializeAttributes(&v);
  io::CAttributes out;
  light->serializeAttributes(&out);
  // The distance has a lower limit of 8, so 2 is raised and saved back as 8. The subdivision of 0
  // becomes 1, while 3 is within range and stays.
  EXPECT_FLOAT_EQ(out.getAttributeAsFloat("lpDistance"), 8.0f);
  EXPECT_EQ(light->getSubDivideU(), 1u);
  EXPECT_EQ(light->getSubDivideV(), 3u);
}

TEST_F(MeshNodeTest, PrimitivePassesMaterialsAndClones) {
  CCubeSceneNode* cube = new CCubeSceneNode(2.0f, smgr->getRootSceneNode(), smgr, 5, core::vector3df(0, 0, 9));
  cube->drop();
  EXPECT_EQ(cube->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
  // The cube ignores the index and returns the material of its only buffer. There is no copy in
  // the node, so the write below changes the mesh itself and with it the pass.
  EXPECT_EQ(&cube->getMaterial(3), &cube->getMesh()->getMeshBuffer(0)->getMaterial());
  driver->Names[cube->getMesh()->getMeshBuffer(0)] = "cube";
  cube->getMaterial(0).MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
  smgr->drawAll();  // filed as transparent by the automatic pass, drawn once
  EXPECT_EQ(draws(), (Log{"draw cube type 12 pass 16"}));
  ISceneNode* copy = cube->clone();
  CCubeSceneNode* cc = static_cast<CCubeSceneNode*>(copy);
  // Unlike the mesh node, a cloned cube has a mesh of its own. The material is carried over
  // separately, so later changes to one cube do not reach the other.
  EXPECT_NE(cc->getMesh(), cube->getMesh());
  EXPECT_EQ(cc->getMaterial(0).MaterialType, video::EMT_TRANSPARENT_ADD_COLOR);
  EXPECT_EQ(cc->getPosition(), core::vector3df(0, 0, 9));
  copy->remove();

  CSphereSceneNode* sphere = new CSphereSceneNode(2.0f, 8, 8, smgr->getRootSceneNode(), smgr, 1);
  sphere->drop();
  // The sphere does check the index: 0 gives the buffer's material and 1 falls back to the base
  // class.
  EXPECT_EQ(&sphere->getMaterial(1), &sphere->ISceneNode::getMaterial(0));
  EXPECT_EQ(&sphere->getMaterial(0), &sphere->getMesh()->getMeshBuffer(0)->getMaterial());

  CVolumeLightSceneNode* light = new CVolumeLightSceneNode(smgr->getRootSceneNode(), smgr, 1);
  light->drop();
  EXPECT_EQ(light->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('v', 'o', 'l', 'l')));
  EXPECT_EQ(&light->getMaterial(1), &light->ISceneNode::getMaterial(0));
  // A rebuild hands back the generator's material (the mesh's address may be reused).
  light->getMaterial(0).Thickness = 7.0f;
  light->setSubDivideU(light->getSubDivideU());
  // Setting the current value again triggers no rebuild, so the changed thickness survives. The
  // next call really changes the count, and the new mesh starts with the default thickness of 1.
  EXPECT_EQ(light->getMaterial(0).Thickness, 7.0f);
  light->setSubDivideU(light->getSubDivideU() + 1);
  EXPECT_EQ(light->getMaterial(0).Thickness, 1.0f);
  // Named only now, because the rebuild above replaced the buffer.
  driver->Names[light->getMesh()->getMeshBuffer(0)] = "light";
  // With the cube and the sphere hidden, the light must account for the single draw that is left.
  cube->setVisible(false);
  sphere->setVisible(false);
  log.clear();
  smgr->drawAll();
  EXPECT_EQ(draws().size(), 1u);
  EXPECT_NE(draws()[0].find("light"), std::string::npos);
  EXPECT_NE(draws()[0].find("pass 16"), std::string::npos);
}

}  // namespace

namespace {

using namespace vela;
using namespace vela::scene;

TEST(MeshNodeWiringTest, AddOperationsFactoryRowsAndNamedMeshes) {
  vela_scene_test::Log log;
  vela_scene_test::RecordingDriver* driver = new vela_scene_test::RecordingDriver(&log);
  CSceneManager* manager = new CSceneManager(driver, nullptr, nullptr);
  ISceneManager* smgr = manager;
  struct Row {
    const char* name;
    u32 type;
  } rows[] = {{"cube", MAKE_VELA_ID('c', 'u', 'b', 'e')},     {"sphere", MAKE_VELA_ID('s', 'p', 'h', 'r')},
              {"octTree", MAKE_VELA_ID('o', 'c', 't', 'r')},  {"mesh", MAKE_VELA_ID('m', 'e', 's', 'h')},
              {"skyBox", MAKE_VELA_ID('s', 'k', 'y', '_')},   {"skyDome", MAKE_VELA_ID('s', 'k', 'y', 'd')}};
  for (const Row& r : rows) {
    // Creation by name goes through the node factory. The type id ties each name to the right
    // class, and a null parent argument left at its default puts the node under the root.
    ISceneNode* n = smgr->addSceneNode(r.name);
    ASSERT_NE(n, nullptr) << r.name;
    EXPECT_EQ(static_cast<u32>(n->getType()), r.type) << r.name;
    EXPECT_EQ(n->getParent(), smgr->getRootSceneNode());
  }
  // A null mesh is refused and no node is made, unless the caller asks for an empty one as the
  // last argument further down does.
  EXPECT_EQ(smgr->addWaterSurfaceSceneNode(nullptr), nullptr);
  EXPECT_EQ(smgr->addMeshSceneNode(nullptr), nullptr);
  IMeshSceneNode* sphere = smgr->addSphereSceneNode(2.0f, 6);
  EXPECT_EQ(static_cast<CSphereSceneNode*>(sphere)->getPolyCountY(), 6u);
  EXPECT_EQ(smgr->addVolumeLightSceneNode()->getSubDivideU(), 32u);

  // A mesh saved under its cache name is found again, not made twice.
  IAnimatedMesh* named = smgr->addSphereMesh("ball", 1.0f, 8, 8);
  ASSERT_NE(named, nullptr);
  // Counted after "ball" is in the cache, so that the check at the end sees only what is added
  // from here on.
  const u32 cached = smgr->getMeshCache()->getMeshCount();
  IMesh* ball = named->getMesh(0, 255, -1, -1);
  IMeshSceneNode* node = smgr->addMeshSceneNode(ball);
  ISceneNode* water = smgr->addWaterSurfaceSceneNode(ball);
  io::CAttributes a, w;
  node->serializeAttributes(&a);
  water->serializeAttributes(&w);
  EXPECT_EQ(a.getAttributeAsString("Mesh"), "ball");
  EXPECT_EQ(w.getAttributeAsString("Mesh"), "ball");  // the source mesh, not the moving copy
  // The final true allows a node without a mesh, which gives the reload an empty node to fill from
  // the cache by name.
  IMeshSceneNode* fresh = smgr->addMeshSceneNode(nullptr, nullptr, -1, core::vector3df(0, 0, 0),
                                                 core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), true);
  fresh->deserializeAttributes(&a);
  EXPECT_EQ(fresh->getMesh(), ball);
  CWaterSurfaceSceneNode* water2 = static_cast<CWaterSurfaceSceneNode*>(
      smgr->addWaterSurfaceSceneNode(smgr->addSphereMesh("other", 1.0f, 4, 4)->getMesh(0, 255, -1, -1)));
  // The water node starts on "other" and must switch its source to "ball". What it displays is
  // still a separate copy that it can deform, so the cached mesh is left untouched.
  water2->deserializeAttributes(&w);
  EXPECT_EQ(water2->getSourceMesh(), ball);
  EXPECT_NE(water2->getMesh(), ball);
  EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), cached + 1);  // only "other" was added
  // The manager releases the nodes it holds before the driver goes; the log was declared first and
  // is destroyed last.
  manager->drop();
  driver->drop();
}

}  // namespace
