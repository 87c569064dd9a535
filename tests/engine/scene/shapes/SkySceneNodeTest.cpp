// Sky box and sky dome: texture insets, placement around the camera, the face
// an orthographic view shows, dome sizes and attributes.
#include <gtest/gtest.h>

#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/SizedTexture.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/shapes/CSkyBoxSceneNode.h"
#include "engine/scene/shapes/CSkyDomeSceneNode.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/IMeshCache.h"

namespace {

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;
using vela_scene_test::SizedTexture;

// Logs fans and 2-D images with the texture they use.
class SkyDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit SkyDriver(Log* log) : RecordingDriver(log) {}
  // A copy of the material is kept, because the draw calls below get only vertices or a mesh
  // buffer and must look up the texture and depth setting that were set before them.
  void setMaterial(const video::SMaterial& m) override { Current = m; }
  // Logs texture name, vertex count, primitive count, primitive type and depth mode, so "fan front
  // 4 2 5 z0" is a quad of two triangles drawn with the depth buffer off.
  void drawVertexPrimitiveList(const void*, u32 vc, const void*, u32 pc, video::E_VERTEX_TYPE,
                               video::E_PRIMITIVE_TYPE pt, video::E_INDEX_TYPE) override {
    L->push_back("fan " + nameOf(Current.getTexture(0)) + " " + std::to_string(vc) + " " +
                 std::to_string(pc) + " " + std::to_string(pt) + " z" + std::to_string(Current.ZBuffer));
  }
  // The destination is logged with all four edges, but of the source rectangle only the right
  // edge.
  void draw2DImage(const video::ITexture* t, const core::rect<s32>& d, const core::rect<s32>& s,
                   const core::rect<s32>*, const video::SColor* const, bool) override {
    L->push_back("image " + nameOf(t) + " " + std::to_string(d.UpperLeftCorner.X) +
                 "," + std::to_string(d.UpperLeftCorner.Y) + "," + std::to_string(d.LowerRightCorner.X) + "," +
                 std::to_string(d.LowerRightCorner.Y) + " " + std::to_string(s.LowerRightCorner.X));
  }
  void drawMeshBuffer(const IMeshBuffer*) override { L->push_back("buffer"); }
  // Finds the name by pointer. A texture that was never registered, a null one included, comes out
  // as "-".
  std::string nameOf(const video::ITexture* t) const {
    for (const auto& n : Names)
      if (n.first == t) return n.second;
    return "-";
  }
  video::SMaterial Current;
  // Plain pointers without a reference. They stay valid because the fixture holds its own
  // reference on each texture until the end of TearDown.
  std::vector<std::pair<const video::ITexture*, std::string>> Names;
};

class SkyTest : public ::testing::Test {
 protected:
  // The front texture is 512 wide and the others 64, so a texture inset taken from the wrong one
  // shows up as a different number.
  void SetUp() override {
    driver = new SkyDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    for (int i = 0; i < 6; ++i) {
      tex[i] = new SizedTexture(names[i], i == 0 ? 512 : 64, 256, video::ECF_A1R5G5B5);
      driver->Names.push_back({tex[i], names[i]});
    }
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
    for (auto* t : tex) t->drop();
  }
  // The constructor wants top, bottom, left, right, front, back, while tex[] is in material order,
  // hence the shuffled indices. The returned pointer is not owned by the caller.
  CSkyBoxSceneNode* addBox(bool textured) {
    // top, bottom, left, right, front, back
    CSkyBoxSceneNode* box =
        textured ? new CSkyBoxSceneNode(tex[4], tex[5], tex[1], tex[3], tex[0], tex[2], smgr->getRootSceneNode(), smgr, -1)
                 : new CSkyBoxSceneNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        smgr->getRootSceneNode(), smgr, -1);
    // Gives back the creation reference. The root node still holds the box, so the pointer stays
    // good until the box is removed or the scene manager goes.
    box->drop();
    return box;
  }
  // The order is that of the box's materials: the tests expect material i to carry tex[i], and
  // face i to start at vertex 4 * i.
  const char* names[6] = {"front", "left", "back", "right", "top", "bottom"};
  SizedTexture* tex[6];
  Log log;
  SkyDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

TEST_F(SkyTest, BoxInsetsHalfATexelOfTheFirstTexture) {
  CSkyBoxSceneNode* box = addBox(true);
  EXPECT_EQ(box->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('s', 'k', 'y', '_')));
  EXPECT_EQ(box->getMaterialCount(), 6u);
  EXPECT_EQ(box->getAutomaticCulling(), 0);
  // One inset serves the whole box. It belongs to the 512 x 256 front texture, and the bottom face
  // at v[20] must use it too although its own texture is only 64 wide.
  const f32 p = 1.0f / 768.0f;
  const video::S3DVertex* v = box->getVertices();
  EXPECT_FLOAT_EQ(v[0].TCoords.X, 1 - p);
  EXPECT_FLOAT_EQ(v[2].TCoords.Y, p);
  EXPECT_FLOAT_EQ(v[20].TCoords.X, p);  // bottom starts at (o, o)
  // v[4] opens the left face, which lies at x = 1. Its normal points to -X, into the box, since
  // the viewer stands inside.
  EXPECT_EQ(v[4].Normal, core::vector3df(-1, 0, 0));
  EXPECT_EQ(v[4].Pos, core::vector3df(1, -1, -1));
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(box->getMaterial(i).getTexture(0), tex[i]);
    // Without depth writes the sky cannot hide anything drawn after it. Clamping keeps filtering
    // at a face's border from blending in the opposite edge, which would show as a seam.
    EXPECT_FALSE(box->getMaterial(i).ZWriteEnable);
    EXPECT_EQ(box->getMaterial(i).TextureLayer[0].TextureWrapU, video::ETC_CLAMP_TO_EDGE);
  }
  // Without textures, and in any clone, the coordinates are exactly 0 and 1.
  ISceneNode* c = box->clone();
  CSkyBoxSceneNode* clone = static_cast<CSkyBoxSceneNode*>(c);
  EXPECT_EQ(clone->getVertices()[0].TCoords, core::vector2df(1, 1));
  EXPECT_EQ(clone->getVertices()[2].TCoords, core::vector2df(0, 0));
  // The materials are copied along with the node, so a clone shows the same textures even though
  // its coordinates lose the inset.
  EXPECT_EQ(clone->getMaterial(3).getTexture(0), tex[3]);
  c->remove();
  EXPECT_EQ(addBox(false)->getVertices()[1].TCoords, core::vector2df(0, 1));
}

TEST_F(SkyTest, BoxFollowsThePerspectiveCameraAtHalfTheDepthRange) {
  addBox(true);
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(5, 0, 0), core::vector3df(5, 0, 10));
  cam->setNearValue(1);
  // The box is scaled by the mean of near and far, (1 + 3001) / 2 = 1501, which keeps its faces
  // between the two clip planes. The corner (1, 1, 1) then lands at x = 1501 + 5 = 1506 and y =
  // 1501.
  cam->setFarValue(3001);
  smgr->drawAll();
  // The driver keeps the last world matrix it was given. The box is the only visible node here, so
  // after drawAll that matrix is the box's.
  const core::CMatrix4& world = driver->Matrices[video::ETS_WORLD];
  core::vector3df corner(1, 1, 1);
  world.transformVect(corner);
  EXPECT_EQ(world.getTranslation(), core::vector3df(5, 0, 0));
  EXPECT_FLOAT_EQ(corner.X, 1506);
  EXPECT_FLOAT_EQ(corner.Y, 1501);
  EXPECT_EQ(vela_scene_test::only(log, "fan"),
            (Log{"fan front 4 2 5 z0", "fan left 4 2 5 z0", "fan back 4 2 5 z0", "fan right 4 2 5 z0",
                 "fan top 4 2 5 z0", "fan bottom 4 2 5 z0"}));
}

TEST_F(SkyTest, OrthographicViewShowsTheFaceItLooksAt) {
  addBox(true);
  ICameraSceneNode* cam = smgr->addCameraSceneNode();
  // The second argument marks the projection as orthographic. The box then draws one 2-D image
  // instead of six fans.
  cam->setProjectionMatrix(core::CMatrix4(), true);
  struct Case {
    core::vector3df look;
    // The axis with the largest part decides: (0, -2, 1) gives the bottom. On a tie between X and
    // Y, as in (1, 1, 0), a side face wins over the top.
    const char* face;
  } cases[] = {{{0, 0, -1}, "right"}, {{0, 0, 1}, "left"}, {{1, 1, 0}, "front"}, {{-1, 0, 0}, "back"},
               {{0, 1, 0}, "top"},    {{0, -2, 1}, "bottom"}};
  for (const Case& c : cases) {
    cam->setTarget(c.look);
    // Cleared for each direction, so that the single image expected below comes from this drawing
    // and not from an earlier one.
    log.clear();
    smgr->drawAll();
    Log images = vela_scene_test::only(log, "image");
    ASSERT_EQ(images.size(), 1u) << c.face;
    // "image " is six characters long, so the search from position 6 finds the blank after the
    // face name and the cut leaves for example "image right".
    EXPECT_EQ(images[0].substr(0, images[0].find(' ', 6)), std::string("image ") + c.face);
    // The image covers the 640 x 480 screen moved one pixel to the left. The blanks at both ends
    // make the match cover whole numbers.
    EXPECT_NE(images[0].find(" -1,0,639,480 "), std::string::npos) << images[0];
  }
}

TEST_F(SkyTest, DomeSizesClampsAndAttributes) {
  CSkyDomeSceneNode* dome = new CSkyDomeSceneNode(tex[0], 16, 8, 0.9f, 3.0f, 100.f, smgr->getRootSceneNode(), smgr, 2);
  dome->drop();
  EXPECT_EQ(dome->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('s', 'k', 'y', 'd')));
  // The constructor was given 3.0. More than 2 is cut to 2, and a negative value loses its sign,
  // as the -0.5 of the second dome shows.
  EXPECT_FLOAT_EQ(dome->getSpherePercentage(), 2.0f);
  // (16 + 1) * (8 + 1) = 153: the column at the seam is stored twice so that the texture can run
  // from one edge to the other. The indices are 3 * (2 * 8 - 1) * 16 = 720, since the top row has
  // one triangle per column and the other rows have two.
  EXPECT_EQ(dome->getBuffer()->getVertexCount(), 153u);
  EXPECT_EQ(dome->getBuffer()->getIndexCount(), 720u);
  EXPECT_EQ(dome->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
  const video::S3DVertex& top = dome->getBuffer()->getVertexBuffer()[0];
  EXPECT_NEAR(top.Pos.Y, 100.f, 1e-3);
  // The normal at the top points down, towards the viewer inside the dome.
  EXPECT_NEAR(top.Normal.Y, -1.f, 1e-5);
  // A column has 9 vertices from top to bottom, so number 8 is the lower end of the first one.
  // There the texture has been used up to the given share of 0.9.
  EXPECT_FLOAT_EQ(dome->getBuffer()->getVertexBuffer()[8].TCoords.Y, 0.9f);

  io::CAttributes a, b;
  dome->serializeAttributes(&a);
  CSkyDomeSceneNode* fresh = new CSkyDomeSceneNode(nullptr, 4, 1, 1.f, -0.5f, 1.f, smgr->getRootSceneNode(), smgr, -1);
  fresh->drop();
  EXPECT_FLOAT_EQ(fresh->getSpherePercentage(), 0.5f);
  EXPECT_EQ(fresh->getBuffer()->getIndexCount(), 12u);  // one triangle per column
  // The second dome starts with other values in every setting, so equal strings and counts
  // afterwards show that reading the attributes also rebuilds the geometry.
  fresh->deserializeAttributes(&a);
  fresh->serializeAttributes(&b);
  ASSERT_EQ(a.getAttributeCount(), b.getAttributeCount());
  for (u32 i = 0; i < a.getAttributeCount(); ++i)
    EXPECT_EQ(a.getAttributeAsString(static_cast<s32>(i)), b.getAttributeAsString(static_cast<s32>(i)));
  const char* own[] = {"HorizontalResolution", "VerticalResolution", "TexturePercentage", "SpherePercentage", "Radius"};
  // The dome's own attributes come after those of the base node, so they are counted from the end
  // of the list.
  for (u32 i = 0; i < 5; ++i) EXPECT_STREQ(a.getAttributeName(static_cast<s32>(a.getAttributeCount() - 5 + i)), own[i]);
  EXPECT_EQ(fresh->getBuffer()->getVertexCount(), 153u);
  EXPECT_EQ(fresh->getBuffer()->getIndexCount(), 720u);
  // A dome without resolution is empty rather than a division by zero.
  CSkyDomeSceneNode* flat = new CSkyDomeSceneNode(nullptr, 0, 0, 1.f, 1.f, 1.f, smgr->getRootSceneNode(), smgr, -1);
  flat->drop();
  // The usual (h + 1) * (v + 1) would still give one vertex for 0 x 0.
  EXPECT_EQ(flat->getBuffer()->getVertexCount(), 0u);
  // Drawn in the sky pass around the camera; not for an orthographic one.
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 3, 0));
  log.clear();
  smgr->drawAll();
  // Three domes are in the scene by now, and the one without vertices still hands its buffer to
  // the driver.
  EXPECT_EQ(vela_scene_test::only(log, "buffer").size(), 3u);
  EXPECT_EQ(driver->Matrices[video::ETS_WORLD].getTranslation(), core::vector3df(0, 3, 0));
  cam->setProjectionMatrix(core::CMatrix4(), true);
  log.clear();
  smgr->drawAll();
  EXPECT_TRUE(vela_scene_test::only(log, "buffer").empty());
}

}  // namespace

namespace {

// A 16-bit index reaches 65535, so 65536 vertices are the most it can address. The two cases sit
// exactly on that limit and beyond it.
TEST_F(SkyTest, DomePast65536VerticesIndexesWith32Bits) {
  using namespace vela;
  struct Case {
    u32 h, v;
    video::E_INDEX_TYPE type;
  } cases[] = {{255, 255, video::EIT_16BIT}, {511, 255, video::EIT_32BIT}};  // 65536 and 131072 vertices
  for (const Case& c : cases) {
    scene::CSkyDomeSceneNode* dome =
        new scene::CSkyDomeSceneNode(nullptr, c.h, c.v, 1.f, 1.f, 10.f, smgr->getRootSceneNode(), smgr, -1);
    dome->drop();
    const scene::CDynamicMeshBuffer* mb = dome->getBuffer();
    const u32 count = (c.h + 1) * (c.v + 1);
    ASSERT_EQ(mb->getVertexCount(), count);
    ASSERT_EQ(mb->getIndexCount(), 3 * (2 * c.v - 1) * c.h);
    EXPECT_EQ(mb->getIndexType(), c.type) << c.h;
    // The last column's last quad reaches the last vertex.
    const scene::IIndexBuffer& idx = mb->getIndexBuffer();
    // An index cut to 16 bits would stay far below the vertex count, so the highest index shows
    // whether the wide type is really used.
    u32 high = 0;
    for (u32 i = 0; i < idx.size(); ++i) high = core::max_(high, idx[i]);
    EXPECT_EQ(high, count - 1) << c.h;
    // n is the vertices per column, b the start of the last column and last the start of the final
    // quad's six indices. For 255 x 255, b = 254 * 256 = 65024, and the first of the six is 65024
    // + 256 + 1 + 254 = 65535.
    const u32 n = c.v + 1, b = (c.h - 1) * n, last = idx.size() - 6;
    EXPECT_EQ(idx[last], b + n + 1 + (c.v - 1));
    EXPECT_EQ(idx[last + 3], b + n + (c.v - 1));
    dome->remove();
  }
}

TEST_F(SkyTest, DomeDebugNormalsDrawOneArrowPerVertexFromOneCachedMesh) {
  using namespace vela;
  scene::CSkyDomeSceneNode* dome =
      new scene::CSkyDomeSceneNode(nullptr, 4, 2, 1.f, 1.f, 10.f, smgr->getRootSceneNode(), smgr, -1);
  dome->drop();
  dome->setDebugDataVisible(scene::EDS_NORMALS | scene::EDS_MESH_WIRE_OVERLAY);
  smgr->addCameraSceneNode();
  smgr->drawAll();
  // Asked for after the first drawing, which puts the arrow mesh in the cache under this name. Its
  // buffers are counted here, so the expected total does not depend on how the arrow is built.
  const size_t arrowBuffers = smgr->getMesh("__debugnormal2")->getMesh(0, 255, -1, -1)->getMeshBufferCount();
  const u32 cached = smgr->getMeshCache()->getMeshCount();
  // The dome, one arrow per vertex (15), the wire overlay.
  EXPECT_EQ(vela_scene_test::only(log, "buffer").size(), 1 + 15 * arrowBuffers + 1);
  // A second frame must reuse the cached arrow. If each frame made a new one, the mesh count would
  // grow.
  smgr->drawAll();
  EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), cached);
}

}  // namespace
