/*
 * Saves small scenes to files in a temporary directory, loads them back and compares the result
 * with what was there before. The fixture gives each test its own file system, null driver and
 * scene manager. State is cleared or overwritten between save and load, so that the values
 * compared afterwards have to come from the file. Nodes are compared as text, either as name and
 * value pairs of their attributes or as a printed tree. A recording handler can go along with a
 * save or a load to note what the manager reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/meshes/CGeometryCreator.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/animators/ISceneNodeAnimatorFactory.h"
#include "engine/scene/nodes/ISceneUserDataHandler.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/materials/IMaterialRenderer.h"

using namespace vela;
using namespace vela::scene;
using vela_io_test::CaptureLogger;
using vela_io_test::TempDir;
using vela_io_test::writeBytes;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Serializes the node into a temporary list and copies it out by index as text. Comparing two
// results therefore checks names, values and order at once, and the copies outlive the node.
Pairs attributesOf(ISceneNode* node) {
  io::CAttributes a(nullptr);
  node->serializeAttributes(&a);
  Pairs out;
  for (u32 i = 0; i < a.getAttributeCount(); ++i)
    out.emplace_back(a.getAttributeName(i), core::stringc(a.getAttributeAsStringW(static_cast<s32>(i))).c_str());
  return out;
}

// Type, name and children, depth first: "type(name)[...]".
std::string shape(ISceneManager* smgr, ISceneNode* node) {
  std::string s = node == smgr->getRootSceneNode() ? "root" : smgr->getSceneNodeTypeName(node->getType());
  s += std::string("(") + node->getName() + ")";
  if (!node->getChildren().empty()) {
    s += "[";
    // A comma follows each child, the last one too: a group with one unnamed empty child prints as
    // "empty(grp)[empty(),]". Expected strings have to carry these commas.
    for (ISceneNode* c : node->getChildren()) s += shape(smgr, c) + ",";
    s += "]";
  }
  return s;
}

// UTF-16LE bytes with a BOM as narrow text.
std::string narrowUtf16(const std::string& bytes) {
  std::string out;
  // Starts behind the two BOM bytes and keeps the low byte of each pair, so FF FE 3C 00 becomes
  // "<". The dropped high byte limits this to characters below 256. Fewer than four bytes give an
  // empty string.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i];
  return out;
}

class RecordingHandler : public ISceneUserDataHandler {
 public:
  explicit RecordingHandler(ISceneManager* m = nullptr) : M(m) {}
  void OnCreateNode(ISceneNode* node) override {
    Created.push_back(node->getName());
    if (M) ColladaDuringLoad = M->getParameters()->getAttributeAsBool("COLLADA_CreateSceneInstances");
  }
  void OnReadUserData(ISceneNode* node, io::IAttributes* data) override {
    Read.push_back(std::string(node->getName()) + "=" + data->getAttributeAsString("Tag").c_str());
  }
  io::IAttributes* createUserData(ISceneNode* node) override {
    if (std::string(node->getName()) != "grp") return nullptr;
    // Returned with its creation reference and not kept here, so dropping it is up to the caller.
    io::CAttributes* a = new io::CAttributes(nullptr);
    a->addString("Tag", "group data");
    return a;
  }
  ISceneManager* M;
  std::vector<std::string> Created;
  std::vector<std::string> Read;
  // Starts as true, so a false seen by a test proves both that OnCreateNode ran and that the
  // parameter was off at that moment. Without a manager it stays true.
  bool ColladaDuringLoad = true;
};

class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = io::createFileSystem();
    driver = new video::CNullDriver(fs, core::dimension2du(64, 64));
    // Material types are found by the renderers' names.
    for (u32 i = 0; video::sBuiltInMaterialTypeNames[i]; ++i) {
      // The name table ends with a null entry. One plain renderer per name lets a built-in type be
      // saved by its name and found again on load.
      video::IMaterialRenderer* r = new video::IMaterialRenderer();
      driver->addMaterialRenderer(r);
      r->drop();
    }
    smgr = new CSceneManager(driver, fs, nullptr);
    ism = smgr;
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
    fs->drop();
  }
  // A cube mesh cached under an absolute name, so that getMesh finds it.
  IAnimatedMesh* cachedCube() {
    // Returns a borrowed pointer. Both creation references are dropped here, so the wrapper lives
    // on through the cache, and addMesh has to come before its drop. The entry must also outlast
    // smgr->clear(), because the load looks the mesh up again by name.
    CGeometryCreator gen;
    IMesh* cube = gen.createCubeMesh(core::vector3df(1, 1, 1));
    SAnimatedMesh* am = new SAnimatedMesh(cube);
    cube->drop();
    smgr->getMeshCache()->addMesh(fs->getAbsolutePath(L"cube.mesh"), am);
    am->drop();
    return am;
  }
  io::IFileSystem* fs = nullptr;
  video::CNullDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  ISceneManager* ism = nullptr;
  TempDir dir;
};

}  // namespace

TEST_F(SceneFileTest, NestedSceneRoundTrips) {
  smgr->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1.f));
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(1, 2, 3), core::vector3df(0, 0, 10), 4);
  cam->setName("cam");
  ISceneNode* grp = ism->addEmptySceneNode(nullptr, 7);
  grp->setName("grp");
  grp->setPosition(core::vector3df(5, 6, 7));
  grp->setRotation(core::vector3df(0, 90, 0));
  IDummyTransformationSceneNode* dummy = ism->addDummyTransformationSceneNode(grp, 8);
  dummy->setName("dummy");
  IAnimatedMeshSceneNode* amsh = ism->addAnimatedMeshSceneNode(cachedCube(), dummy, 9);
  amsh->setName("model");
  amsh->setVisible(false);
  ASSERT_EQ(amsh->getMaterialCount(), 1u);
  amsh->getMaterial(0).Wireframe = true;
  amsh->getMaterial(0).DiffuseColor = video::SColor(255, 10, 20, 30);
  amsh->getMaterial(0).MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  amsh->getMaterial(0).TextureLayer[3].TrilinearFilter = true;
  // Debug objects are not saved, and neither is anything below them: underDebug is an ordinary
  // node, but it is missing from expectedShape because its parent is skipped.
  ISceneNode* debug = ism->addEmptySceneNode(grp);
  debug->setName("debug");
  debug->setIsDebugObject(true);
  ism->addEmptySceneNode(debug)->setName("underDebug");

  const std::string expectedShape = "root()[camera(cam),empty(grp)[dummyTransformation(dummy)[animatedMesh(model),],],]";
  const std::vector<ISceneNode*> nodes = {cam, grp, dummy, amsh};
  // Copied before the scene is cleared, since the nodes do not survive that. The order cam, grp,
  // dummy, model has to match the list of loaded nodes, as one index walks both.
  std::vector<Pairs> before;
  for (ISceneNode* n : nodes) before.push_back(attributesOf(n));
  const video::SMaterial material = amsh->getMaterial(0);

  RecordingHandler saver;
  ASSERT_TRUE(smgr->saveScene(dir.wide("scene.xml"), &saver));
  const std::string bytes = vela_io_test::readBytes(dir.file("scene.xml"));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
  const std::string text = narrowUtf16(bytes);
  const char* inOrder[] = {"<vela_scene>", "<attributes>", "name=\"AmbientLight\"", "name=\"FogType\"",
                           "</attributes>", "<node type=\"camera\">", "</node>", "<node type=\"empty\">",
                           "value=\"grp\"", "<userData>", "group data", "</userData>",
                           "<node type=\"dummyTransformation\">", "<node type=\"animatedMesh\">", "<materials>",
                           "name=\"Type\" value=\"trans_alphach\"", "</materials>", "</node>", "</vela_scene>"};
  size_t at = 0;
  for (const char* part : inOrder) {
    // Each search starts at the previous match, so the second "</node>" is looked for from
    // "</materials>" on and cannot be the one that closed the camera. Starting at the match itself
    // is enough because neighbouring fragments differ.
    const size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << text;
    at = found;
  }
  // Case matters: this finds the node named debug but not underDebug, whose absence the shape
  // comparison shows after the load.
  EXPECT_EQ(text.find("debug"), std::string::npos);

  smgr->clear();
  smgr->setAmbientLight(video::SColorf(0, 0, 0, 0));
  EXPECT_EQ(smgr->getChildren().size(), 0u);
  RecordingHandler loader(smgr);
  ASSERT_TRUE(smgr->loadScene(dir.wide("scene.xml"), &loader));
  EXPECT_EQ(shape(smgr, smgr), expectedShape);
  EXPECT_EQ(smgr->getAmbientLight().b, 0.75f);
  EXPECT_EQ(loader.Read, std::vector<std::string>{"grp=group data"});
  // Each node is reported once its element was read completely: children first.
  EXPECT_EQ(loader.Created, (std::vector<std::string>{"cam", "model", "dummy", "grp", ""}));

  const std::vector<ISceneNode*> loaded = {smgr->getSceneNodeFromName("cam"), smgr->getSceneNodeFromName("grp"),
                                           smgr->getSceneNodeFromName("dummy"), smgr->getSceneNodeFromName("model")};
  for (size_t i = 0; i < loaded.size(); ++i) {
    ASSERT_NE(loaded[i], nullptr) << i;
    EXPECT_EQ(attributesOf(loaded[i]), before[i]) << nodes[i]->getName();
  }
  ISceneNode* model = loaded[3];
  ASSERT_EQ(model->getMaterialCount(), 1u);
  // Single fields are compared first so that a failure names the field; the comparison of the
  // whole material further down is the final check on all that its operator covers.
  const video::SMaterial& back = model->getMaterial(0);
  EXPECT_EQ(back.MaterialType, material.MaterialType);
  EXPECT_EQ(back.DiffuseColor, material.DiffuseColor);
  EXPECT_EQ(back.Wireframe, material.Wireframe);
  for (u32 i = 0; i < video::MATERIAL_MAX_TEXTURES; ++i) {
    EXPECT_EQ(back.TextureLayer[i].Texture, material.TextureLayer[i].Texture) << i;
    EXPECT_EQ(back.TextureLayer[i].TrilinearFilter, material.TextureLayer[i].TrilinearFilter) << i;
    EXPECT_EQ(back.TextureLayer[i].BilinearFilter, material.TextureLayer[i].BilinearFilter) << i;
    EXPECT_EQ(back.TextureLayer[i].AnisotropicFilter, material.TextureLayer[i].AnisotropicFilter) << i;
    EXPECT_EQ(back.TextureLayer[i].TextureWrapU, material.TextureLayer[i].TextureWrapU) << i;
    EXPECT_EQ(back.TextureLayer[i].LODBias, material.TextureLayer[i].LODBias) << i;
  }
  EXPECT_EQ(back.Shininess, material.Shininess);
  EXPECT_EQ(back.ColorMask, material.ColorMask);
  EXPECT_EQ(back.ZBuffer, material.ZBuffer);
  EXPECT_EQ(back.AntiAliasing, material.AntiAliasing);
  EXPECT_EQ(back.MaterialTypeParam, material.MaterialTypeParam);
  EXPECT_EQ(back, material);
  // The camera made by the file became the active one.
  EXPECT_EQ(static_cast<ISceneNode*>(smgr->getActiveCamera()), loaded[0]);
}

TEST_F(SceneFileTest, EmptySceneIsHeaderAndRoot) {
  ASSERT_TRUE(smgr->saveScene(dir.wide("empty.xml")));
  const std::string text = narrowUtf16(vela_io_test::readBytes(dir.file("empty.xml")));
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("<vela_scene>"), std::string::npos);
  // Lists without entries leave no element behind, so a root without children, materials or
  // animators writes none of these three.
  EXPECT_EQ(text.find("<node"), std::string::npos);
  EXPECT_EQ(text.find("<materials"), std::string::npos);
  EXPECT_EQ(text.find("<animators"), std::string::npos);
  EXPECT_TRUE(smgr->loadScene(dir.wide("empty.xml")));
  EXPECT_EQ(smgr->getChildren().size(), 0u);

  EXPECT_FALSE(smgr->saveScene(static_cast<io::IWriteFile*>(nullptr)));
  CaptureLogger log;
  EXPECT_FALSE(smgr->loadScene(static_cast<io::IReadFile*>(nullptr)));
  EXPECT_TRUE(log.contains("Unable to open scene file"));
  EXPECT_FALSE(smgr->loadScene(dir.wide("missing.xml")));
}

TEST_F(SceneFileTest, UnknownTypesAndElementsAreSkipped) {
  // Plain single-byte text without a BOM, unlike a saved scene, so the reader has to accept that
  // form too. The unknown node holds a child of a known type on purpose.
  writeBytes(dir.file("odd.xml"),
             "<?xml version=\"1.0\"?>\n<vela_scene>\n"
             "<node type=\"mystery\"><attributes><string name=\"Name\" value=\"lost\"/></attributes>"
             "<node type=\"empty\"><attributes><string name=\"Name\" value=\"lostChild\"/></attributes></node></node>\n"
             "<bogus/>\n"
             "<node type=\"empty\"><attributes><string name=\"Name\" value=\"sibling\"/></attributes>"
             "<animators><attributes><string name=\"Type\" value=\"noSuchAnimator\"/></attributes></animators>"
             "<materials><attributes/></materials>"
             "<node type=\"empty\"/></node>\n"
             "</vela_scene>\n");
  CaptureLogger log;
  ASSERT_TRUE(smgr->loadScene(dir.wide("odd.xml")));
  // The unknown type takes its whole subtree with it, so lostChild is missing too. Reading goes on
  // behind the skipped parts: the unnamed node after the animators and materials of sibling is
  // there.
  EXPECT_EQ(shape(smgr, smgr), "root()[empty(sibling)[empty(),],]");
  EXPECT_TRUE(log.contains("Could not create scene node of unknown type mystery"));
  EXPECT_TRUE(log.contains("Found unknown element in Ostrel scene file bogus"));
}

TEST_F(SceneFileTest, ColladaParameterAndFog) {
  // Fog comes back only from a file that holds "FogType".
  driver->setFog(video::SColor(255, 1, 2, 3), video::EFT_FOG_EXP2, 1, 2, 0.5f, true, true);
  ASSERT_TRUE(smgr->saveScene(dir.wide("fog.xml")));
  // Differs from the saved fog in every value, so what getFog returns later shows whether the file
  // was applied.
  driver->setFog(video::SColor(0, 0, 0, 0), video::EFT_FOG_LINEAR, 10, 20, 0.1f, false, false);

  // Loading switches this parameter off while nodes are created and puts the old value back at the
  // end. The handler reads it from inside the load, the check after it from outside; starting with
  // true makes both changes visible.
  smgr->getParameters()->setAttribute("COLLADA_CreateSceneInstances", true);
  RecordingHandler handler(smgr);
  ASSERT_TRUE(smgr->loadScene(dir.wide("fog.xml"), &handler));
  EXPECT_FALSE(handler.ColladaDuringLoad);
  EXPECT_TRUE(smgr->getParameters()->getAttributeAsBool("COLLADA_CreateSceneInstances"));

  video::SColor color;
  video::E_FOG_TYPE type;
  f32 start, end, density;
  bool pixel, range;
  driver->getFog(color, type, start, end, density, pixel, range);
  EXPECT_EQ(color, video::SColor(255, 1, 2, 3));
  EXPECT_EQ(type, video::EFT_FOG_EXP2);
  EXPECT_FLOAT_EQ(end, 2.f);
  EXPECT_TRUE(pixel && range);

  // Has a name and an ambient light but no "FogType": the driver's fog must stay as it is, while
  // the other attributes are still applied.
  writeBytes(dir.file("nofog.xml"),
             "<?xml version=\"1.0\"?>\n<vela_scene><attributes><string name=\"Name\" value=\"r\"/>"
             "<colorf name=\"AmbientLight\" value=\"0.5, 0.5, 0.5, 1\"/></attributes></vela_scene>\n");
  driver->setFog(video::SColor(0, 9, 9, 9), video::EFT_FOG_LINEAR, 10, 20, 0.1f, false, false);
  ASSERT_TRUE(smgr->loadScene(dir.wide("nofog.xml")));
  driver->getFog(color, type, start, end, density, pixel, range);
  EXPECT_EQ(color, video::SColor(0, 9, 9, 9));
  EXPECT_STREQ(smgr->getName(), "r");
  EXPECT_FLOAT_EQ(smgr->getAmbientLight().r, 0.5f);
  // The parameter exists after a load even when it was not set before.
  smgr->getParameters()->clear();
  ASSERT_TRUE(smgr->loadScene(dir.wide("nofog.xml")));
  EXPECT_TRUE(smgr->getParameters()->existsAttribute("COLLADA_CreateSceneInstances"));
}

TEST_F(SceneFileTest, FactoryAnimatorsRoundTrip) {
  ISceneNode* n = ism->addEmptySceneNode();
  n->setName("animated");
  ISceneNodeAnimatorFactory* f = smgr->getDefaultSceneNodeAnimatorFactory();
  const char* names[] = {"flyCircle", "flyStraight", "followSpline", "rotation",
                         "texture",   "deletion",    "cameraFPS",    "cameraMaya"};
  std::vector<Pairs> before;
  for (const char* name : names) {
    // The factory attaches the animator to n itself, which is why addAnimator is not called. The
    // returned reference belongs to the caller; after drop() the node's own reference keeps the
    // animator alive for the save.
    ISceneNodeAnimator* a = f->createSceneNodeAnimator(name, n);
    ASSERT_NE(a, nullptr) << name;
    io::CAttributes attrs(nullptr);
    a->serializeAttributes(&attrs);
    Pairs p;
    for (u32 i = 0; i < attrs.getAttributeCount(); ++i)
      p.emplace_back(attrs.getAttributeName(i), attrs.getAttributeAsString(static_cast<s32>(i)).c_str());
    before.push_back(p);
    a->drop();
  }
  ASSERT_TRUE(smgr->saveScene(dir.wide("animators.xml")));
  smgr->clear();
  ASSERT_TRUE(smgr->loadScene(dir.wide("animators.xml")));
  ISceneNode* back = smgr->getSceneNodeFromName("animated");
  ASSERT_NE(back, nullptr);
  // An ASSERT because the loop below indexes names and before with i, and more than eight
  // animators would run past their ends.
  ASSERT_EQ(back->getAnimators().size(), 8u);
  size_t i = 0;
  for (ISceneNodeAnimator* a : back->getAnimators()) {
    EXPECT_STREQ(smgr->getAnimatorTypeName(a->getType()), names[i]);
    io::CAttributes attrs(nullptr);
    a->serializeAttributes(&attrs);
    Pairs p;
    for (u32 k = 0; k < attrs.getAttributeCount(); ++k)
      p.emplace_back(attrs.getAttributeName(k), attrs.getAttributeAsString(static_cast<s32>(k)).c_str());
    EXPECT_EQ(p, before[i]) << names[i];
    ++i;
  }
}
