// Billboard and light scene nodes on a recording null driver: quad corners
// towards the camera, sizes, colours, lights reaching the driver, attributes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/shapes/CBillboardSceneNode.h"
#include "engine/scene/nodes/CLightSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/nodes/ICameraSceneNode.h"

namespace {

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;

// Writes light switches and primitive draws into the shared log as text, so that tests can compare
// both content and order. A draw line holds the vertex count, primitive count and primitive type,
// in that order.
class LightDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit LightDriver(Log* log) : RecordingDriver(log) {}
  void turnLightOn(s32 index, bool on) override {
    L->push_back("light " + std::to_string(index) + (on ? " on" : " off"));
  }
  void drawVertexPrimitiveList(const void*, u32 vc, const void*, u32 pc, video::E_VERTEX_TYPE,
                               video::E_PRIMITIVE_TYPE pt, video::E_INDEX_TYPE) override {
    L->push_back("draw " + std::to_string(vc) + " " + std::to_string(pc) + " " + std::to_string(pt));
  }
};

// Gives each test a fresh scene on the logging driver. The helpers return borrowed pointers: nodes
// belong to the scene and die with it, or earlier through remove().
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new LightDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
  }
  void TearDown() override {
    // The scene is released before the driver, so nodes that still refer to the driver are gone
    // first.
    smgr->drop();
    driver->drop();
  }
  ICameraSceneNode* camera(const core::vector3df& pos, const core::vector3df& target) {
    ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, pos, target);
    // Absolute positions are normally worked out during a frame. Tests that call updateVertices
    // directly draw none, so the camera has to be placed by hand.
    cam->updateAbsolutePosition();
    return cam;
  }
  CBillboardSceneNode* billboard(const core::vector3df& pos, const core::dimension2df& size) {
    // Red on top and blue below, so a swapped colour shows up at once. The id 3 is looked for
    // again on the clone.
    CBillboardSceneNode* b = new CBillboardSceneNode(smgr->getRootSceneNode(), smgr, 3, pos, size,
                                                     video::SColor(0xFFFF0000), video::SColor(0xFF0000FF));
    b->drop();
    return b;
  }
  // Sends the attributes of one node through another and compares what both write. A value that is
  // written but not read back differs, provided the second node started out with another value.
  // Both nodes must be of the same kind, and the second is changed by the call.
  static void sameAttributes(ISceneNode* a, ISceneNode* fresh) {
    io::CAttributes first, second;
    a->serializeAttributes(&first);
    fresh->deserializeAttributes(&first);
    fresh->serializeAttributes(&second);
    // Stops the helper on unequal counts, since the loop below uses one index for both lists.
    ASSERT_EQ(first.getAttributeCount(), second.getAttributeCount());
    for (u32 i = 0; i < first.getAttributeCount(); ++i) {
      EXPECT_STREQ(first.getAttributeName(static_cast<s32>(i)), second.getAttributeName(static_cast<s32>(i)));
      EXPECT_EQ(first.getAttributeAsString(static_cast<s32>(i)), second.getAttributeAsString(static_cast<s32>(i)))
          << first.getAttributeName(static_cast<s32>(i));
    }
  }
  // Returns the last names in the list, relying on a node writing its own attributes after those
  // of its base class. The count must not exceed the number of attributes, or the unsigned start
  // index would wrap around.
  static std::vector<std::string> ownNames(io::CAttributes& a, u32 count) {
    std::vector<std::string> names;
    for (u32 i = a.getAttributeCount() - count; i < a.getAttributeCount(); ++i)
      names.push_back(a.getAttributeName(static_cast<s32>(i)));
    return names;
  }
  Log log;
  LightDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

void expectNear(const core::vector3df& got, const core::vector3df& want, const char* what) {
  EXPECT_NEAR(got.X, want.X, 1e-4) << what;
  EXPECT_NEAR(got.Y, want.Y, 1e-4) << what;
  EXPECT_NEAR(got.Z, want.Z, 1e-4) << what;
}

TEST_F(NodesTest, BillboardSizesAndBoxes) {
  // A zero side is stored as 1, each side on its own, so (0,5) becomes (1,5). Negative sizes are
  // kept as they are.
  const struct {
    f32 w, h, storedW, storedH;
  } cases[] = {{2, 4, 2, 4}, {0, 5, 1, 5}, {3, 0, 3, 1}, {0, 0, 1, 1}, {-2, 6, -2, 6}};
  CBillboardSceneNode* b = billboard(core::vector3df(0, 0, 0), core::dimension2df(1, 1));
  for (const auto& c : cases) {
    // The box is made from the arguments and not from the stored size: for (0,5) the width reads 1
    // but the box is 0 wide. A width of -2 puts MaxEdge.X at -1.
    b->setSize(core::dimension2df(c.w, c.h));
    EXPECT_FLOAT_EQ(b->getSize().Width, c.storedW) << c.w;
    EXPECT_FLOAT_EQ(b->getSize().Height, c.storedH) << c.h;
    // The box keeps the size as given.
    EXPECT_FLOAT_EQ(b->getBoundingBox().MaxEdge.X, std::fabs(c.w) / 2 * (c.w < 0 ? -1 : 1));
    EXPECT_FLOAT_EQ(b->getBoundingBox().MaxEdge.Y, c.h / 2);
    EXPECT_FLOAT_EQ(b->getBoundingBox().MinEdge.Y, -c.h / 2);
    EXPECT_FLOAT_EQ(b->getBoundingBox().MaxEdge.Z, 0.0f);
  }
  EXPECT_EQ(b->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('b', 'i', 'l', 'l')));
  EXPECT_EQ(b->getMaterialCount(), 1u);
  // Comparing addresses shows that the index is ignored and one and the same material comes back.
  EXPECT_EQ(&b->getMaterial(0), &b->getMaterial(7));
}

TEST_F(NodesTest, BillboardCornersFaceTheCamera) {
  // A 2 by 4 billboard has half sizes 1 and 2. Seen from -z the corners run lower right, upper
  // right, upper left, lower left. Scale 2, 3, 5 turns the halves into 2 and 6, and the z factor
  // has no effect on a flat quad. Seen from +x, the width lies along z.
  const struct {
    const char* name;
    core::vector3df camPos, target, scale;
    core::vector3df corners[4];
  } cases[] = {
      {"from -z", {0, 0, -10}, {0, 0, 0}, {1, 1, 1}, {{1, -2, 0}, {1, 2, 0}, {-1, 2, 0}, {-1, -2, 0}}},
      {"scaled 2, 3, 5", {0, 0, -10}, {0, 0, 0}, {2, 3, 5}, {{2, -6, 0}, {2, 6, 0}, {-2, 6, 0}, {-2, -6, 0}}},
      {"from +x", {10, 0, 0}, {0, 0, 0}, {1, 1, 1}, {{0, -2, 1}, {0, 2, 1}, {0, 2, -1}, {0, -2, -1}}},
      // Looking along the up vector: the swapped up vector gives the horizontal.
      {"from above", {0, 10, 0}, {0, 0, 0}, {1, 1, 1}, {{1, 0, -2}, {1, 0, 2}, {-1, 0, 2}, {-1, 0, -2}}},
  };
  for (const auto& c : cases) {
    ICameraSceneNode* cam = camera(c.camPos, c.target);
    CBillboardSceneNode* b = billboard(core::vector3df(0, 0, 0), core::dimension2df(2, 4));
    b->setScale(c.scale);
    // Must come before updateVertices: setScale changes only the relative transform, while the
    // corners are built from the absolute one.
    b->updateAbsolutePosition();
    b->updateVertices();
    video::S3DVertex v[4];
    b->getVertices(v);
    for (int i = 0; i < 4; ++i) expectNear(v[i].Pos, c.corners[i], c.name);
    // The normal points back at the camera and is not normalized; its length is the distance from
    // camera to target, 10 in these cases.
    expectNear(v[0].Normal, c.camPos - c.target, c.name);
    // Both nodes are removed so that the next case starts with neither this quad nor this camera
    // in the scene.
    b->remove();
    cam->remove();
  }
}

TEST_F(NodesTest, BillboardDrawsTwoTrianglesInWorldSpace) {
  camera(core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
  CBillboardSceneNode* b = billboard(core::vector3df(5, 0, 0), core::dimension2df(2, 2));
  log.clear();
  smgr->drawAll();
  ASSERT_FALSE(log.empty());
  // Four vertices and two triangles, with 6 as the number of the primitive type. The search covers
  // the whole log, as other entries may surround the draw.
  EXPECT_NE(std::find(log.begin(), log.end(), "draw 4 2 6"), log.end());
  // The corners already hold world coordinates, so the world matrix must be identity, or the
  // node's position would be applied twice.
  EXPECT_TRUE(driver->Matrices[video::ETS_WORLD].isIdentity());
  video::S3DVertex v[4];
  b->getVertices(v);
  // Drawing updates the corners without a separate call: centre x 5 plus half width 1 is 6, and y
  // is 0 - 1.
  expectNear(v[0].Pos, core::vector3df(6, -1, 0), "corner 0");
  // Without a camera nothing moves.
  CSceneManager* empty = new CSceneManager(driver, nullptr, nullptr);
  // Created without a parent, so the test holds the sole reference and has to drop it, which it
  // does before dropping the scene manager.
  CBillboardSceneNode* lonely = new CBillboardSceneNode(nullptr, empty, -1, core::vector3df(0, 0, 0),
                                                        core::dimension2df(2, 2));
  lonely->updateVertices();
  lonely->getVertices(v);
  // The corner is still at the origin although the size is 2 by 2: with no camera there is no
  // direction to build the quad from.
  expectNear(v[0].Pos, core::vector3df(0, 0, 0), "no camera");
  lonely->drop();
  empty->drop();
}

TEST_F(NodesTest, BillboardColoursCloneAndAttributes) {
  CBillboardSceneNode* b = billboard(core::vector3df(1, 2, 3), core::dimension2df(4, 6));
  video::SColor top, bottom;
  b->getColor(top, bottom);
  EXPECT_EQ(top.color, 0xFFFF0000u);
  EXPECT_EQ(bottom.color, 0xFF0000FFu);
  video::S3DVertex v[4];
  b->getVertices(v);
  // Corners 1 and 2 form the upper edge and take the top colour, corners 0 and 3 the lower edge
  // and the bottom colour.
  EXPECT_EQ(v[2].Color.color, 0xFFFF0000u);
  EXPECT_EQ(v[3].Color.color, 0xFF0000FFu);
  // Listed in corner order: u is 1 on the right side, and v is 0 on the upper edge, growing
  // downwards.
  const f32 uv[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].TCoords.X, uv[i][0]);
    EXPECT_FLOAT_EQ(v[i].TCoords.Y, uv[i][1]);
  }

  ISceneNode* copy = b->clone();
  ASSERT_NE(copy, nullptr);
  static_cast<IBillboardSceneNode*>(copy)->getColor(top, bottom);
  // A clone keeps size and id but not the colours, which go back to white.
  EXPECT_EQ(top.color, 0xFFFFFFFFu);
  EXPECT_EQ(bottom.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(static_cast<IBillboardSceneNode*>(copy)->getSize().Width, 4.0f);
  EXPECT_EQ(copy->getID(), 3);

  io::CAttributes a;
  b->serializeAttributes(&a);
  EXPECT_EQ(ownNames(a, 4), (std::vector<std::string>{"Width", "Height", "Shade_Top", "Shade_Down"}));
  // Since the clone came out white, its red and blue corners afterwards can only stem from the
  // attributes. This also shows that reading the colours updates the vertices and not just stored
  // values.
  sameAttributes(b, copy);
  static_cast<IBillboardSceneNode*>(copy)->getVertices(v);
  EXPECT_EQ(v[1].Color.color, 0xFFFF0000u);
  EXPECT_EQ(v[2].Color.color, 0xFFFF0000u);
  EXPECT_EQ(v[0].Color.color, 0xFF0000FFu);
  EXPECT_EQ(v[3].Color.color, 0xFF0000FFu);
  expectNear(copy->getPosition(), core::vector3df(1, 2, 3), "position read");

  // The form with one colour sets both edges.
  b->setColor(video::SColor(0xFF00FF00));
  b->getColor(top, bottom);
  EXPECT_EQ(top.color, 0xFF00FF00u);
  EXPECT_EQ(bottom.color, 0xFF00FF00u);

  // Made by type name, the node gets the default width of 10. A reference count of 1 means that
  // the scene is its only owner.
  ISceneNode* made = smgr->addSceneNode("billBoard");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getType(), ESNT_BILLBOARD);
  EXPECT_FLOAT_EQ(static_cast<IBillboardSceneNode*>(made)->getSize().Width, 10.0f);
  EXPECT_EQ(made->getReferenceCount(), 1);
}

TEST_F(NodesTest, LightDefaultsFromTheConstructor) {
  ILightSceneNode* light = static_cast<ISceneManager*>(smgr)->addLightSceneNode(nullptr, core::vector3df(1, 2, 3),
                                                   video::SColorf(1, 0, 0, 1), 50.0f, 9);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('l', 'g', 'h', 't')));
  EXPECT_EQ(light->getReferenceCount(), 1);
  const video::SLight& d = light->getLightData();
  // The specular colour is a lightened form of the given red: the channel at 1 stays 1, while
  // those at 0 rise to 0.3.
  EXPECT_FLOAT_EQ(d.SpecularColor.r, 1.0f);
  EXPECT_FLOAT_EQ(d.SpecularColor.g, 0.3f);
  EXPECT_FLOAT_EQ(d.SpecularColor.b, 0.3f);
  EXPECT_FLOAT_EQ(d.SpecularColor.a, 1.0f);
  // Attenuation is linear with 1 / radius, here 1 / 50 = 0.02.
  expectNear(d.Attenuation, core::vector3df(0, 0.02f, 0), "attenuation");
  EXPECT_FLOAT_EQ(light->getRadius(), 50.0f);
  // Half the box is radius squared over two: 50 * 50 / 2 = 1250. It grows much faster than the
  // radius itself.
  EXPECT_FLOAT_EQ(light->getBoundingBox().MaxEdge.X, 1250.0f);
  EXPECT_FLOAT_EQ(light->getBoundingBox().MinEdge.Z, -1250.0f);
  expectNear(d.Position, core::vector3df(1, 2, 3), "position");
  EXPECT_EQ(light->getLightType(), video::ELT_POINT);
  EXPECT_TRUE(light->getCastShadow());
  EXPECT_FLOAT_EQ(d.OuterCone, 45.0f);
  EXPECT_FLOAT_EQ(d.Falloff, 2.0f);

  // Changing the radius recomputes both derived values: 1 / 10 = 0.1 for the attenuation and 10 *
  // 10 / 2 = 50 for the box.
  light->setRadius(10.0f);
  expectNear(light->getLightData().Attenuation, core::vector3df(0, 0.1f, 0), "radius 10");
  EXPECT_FLOAT_EQ(light->getBoundingBox().MaxEdge.X, 50.0f);

  ISceneNode* made = smgr->addSceneNode("light");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getType(), ESNT_LIGHT);
  EXPECT_FLOAT_EQ(static_cast<ILightSceneNode*>(made)->getRadius(), 100.0f);
}

TEST_F(NodesTest, LightTypesShapeBoxDirectionAndCulling) {
  // A radius of 10 gives half a box of 50 for point and spot lights. A directional light has no
  // place or extent: its box is empty, its position is not updated, and culling is off because an
  // empty box says nothing about where it shines. A point light keeps its default direction
  // (0,0,1).
  const struct {
    video::E_LIGHT_TYPE type;
    f32 half;
    s32 culling;
    bool followsPosition, turnsDirection;
  } cases[] = {{video::ELT_POINT, 50, EAC_BOX, true, false},
               {video::ELT_SPOT, 50, EAC_BOX, true, true},
               {video::ELT_DIRECTIONAL, 0, EAC_OFF, false, true}};
  for (const auto& c : cases) {
    ILightSceneNode* light = static_cast<ISceneManager*>(smgr)->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1), 10);
    // A quarter turn about y takes the default direction (0,0,1) to (1,0,0), so a light that
    // follows its rotation is easy to tell from one that does not.
    light->setRotation(core::vector3df(0, 90, 0));
    light->setPosition(core::vector3df(7, 0, 0));
    // No frame is drawn here, so the absolute transform that registration reads has to be brought
    // up to date first.
    light->updateAbsolutePosition();
    light->setLightType(c.type);
    // Only registration applies the type.
    EXPECT_FLOAT_EQ(light->getBoundingBox().MaxEdge.X, 50.0f) << c.type;
    // Stands in for the step a drawn frame would perform: it takes the stored type and sets box,
    // culling, position and direction to match.
    light->OnRegisterSceneNode();
    EXPECT_FLOAT_EQ(light->getBoundingBox().MaxEdge.X, c.half) << c.type;
    EXPECT_EQ(light->getAutomaticCulling(), c.culling) << c.type;
    expectNear(light->getLightData().Position, c.followsPosition ? core::vector3df(7, 0, 0) : core::vector3df(0, 0, 0),
               "position");
    expectNear(light->getLightData().Direction, c.turnsDirection ? core::vector3df(1, 0, 0) : core::vector3df(0, 0, 1),
               "direction");
    light->remove();
  }
}

TEST_F(NodesTest, LightReachesTheDriverAndSwitchesItsLight) {
  camera(core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
  ILightSceneNode* a = static_cast<ISceneManager*>(smgr)->addLightSceneNode(nullptr, core::vector3df(1, 0, 0), video::SColorf(0, 1, 0), 100);
  // Hidden before any draw: only the node.
  a->setVisible(false);
  // Before its first frame a light has the driver index -1. Hiding it then must not pass that
  // index on to the driver.
  EXPECT_EQ(std::count(log.begin(), log.end(), "light -1 off"), 0);
  a->setVisible(true);
  smgr->drawAll();
  ASSERT_EQ(driver->getDynamicLightCount(), 1u);
  expectNear(driver->getDynamicLight(0).Position, core::vector3df(1, 0, 0), "driver light");
  EXPECT_FLOAT_EQ(driver->getDynamicLight(0).DiffuseColor.g, 1.0f);
  // The index comes from the driver while the frame is drawn, and later calls to setVisible depend
  // on it.
  EXPECT_EQ(static_cast<CLightSceneNode*>(a)->getDriverLightIndex(), 0);
  log.clear();
  // Reaches the driver at once, without waiting for another frame.
  a->setVisible(false);
  EXPECT_EQ(log, (Log{"light 0 off"}));
  // A hidden light is not registered: the next frame has no light.
  smgr->drawAll();
  // The driver's list is rebuilt for each frame, so a light that does not register simply drops
  // out.
  EXPECT_EQ(driver->getDynamicLightCount(), 0u);

  // A full list refuses the light: index -1, and visibility stays with the node.
  driver->MaxLights = 1;
  a->setVisible(true);
  // Added after the other light but much farther away: about 51 units from the camera against
  // about 10. With room for one light, the result depends on distance and not on the order of
  // creation.
  ILightSceneNode* b = static_cast<ISceneManager*>(smgr)->addLightSceneNode(nullptr, core::vector3df(50, 0, 0), video::SColorf(1, 1, 1), 100);
  smgr->drawAll();
  EXPECT_EQ(driver->getDynamicLightCount(), 1u);
  EXPECT_EQ(static_cast<CLightSceneNode*>(a)->getDriverLightIndex(), 0);  // the nearer light first
  (void)b;
}

TEST_F(NodesTest, LightAttributesBothWaysAndPartialReads) {
  ILightSceneNode* light = static_cast<ISceneManager*>(smgr)->addLightSceneNode(nullptr, core::vector3df(1, 2, 3), video::SColorf(0.5f, 0.25f, 1), 40);
  // A reference into the node, so the writes below take effect directly and bypass the setters.
  video::SLight& d = light->getLightData();
  d.OuterCone = 20.0f;
  d.InnerCone = 5.0f;
  d.Falloff = 3.0f;
  d.AmbientColor = video::SColorf(0.1f, 0.2f, 0.3f, 1);
  light->setLightType(video::ELT_SPOT);
  light->enableCastShadow(false);
  io::CAttributes a;
  light->serializeAttributes(&a);
  // The order counts as well as the names, because the comparison is made on the list as written.
  EXPECT_EQ(ownNames(a, 10), (std::vector<std::string>{"AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation",
                                                       "Radius", "OuterCone", "InnerCone", "Falloff", "CastShadows",
                                                       "LightType"}));
  // The type is stored by name and not by number, so reading has to look the name up.
  EXPECT_EQ(a.getAttributeAsString("LightType"), core::stringc("Spot"));
  // Starts with radius 100, and hence attenuation 0.01, so that the values checked afterwards must
  // have been read and cannot be left over from the constructor.
  ILightSceneNode* fresh = static_cast<ISceneManager*>(smgr)->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1), 100);
  sameAttributes(light, fresh);
  EXPECT_EQ(fresh->getLightType(), video::ELT_SPOT);
  EXPECT_FALSE(fresh->getCastShadow());
  // Reading does not recompute the attenuation from the radius.
  expectNear(fresh->getLightData().Attenuation, core::vector3df(0, 1.0f / 40, 0), "attenuation");

  // Absent optional values keep theirs; an unknown type reads as -1.
  io::CAttributes partial;
  // Applied on top of the values read before: the cone of 20 and the falloff of 3 are not in this
  // set and have to survive, while the radius changes to 8.
  partial.addFloat("Radius", 8.0f);
  // A name that matches no light type is not treated like a missing one: the former type is lost,
  // and the stored value becomes -1, which lies outside the named types.
  partial.addString("LightType", "Laser");
  fresh->deserializeAttributes(&partial);
  EXPECT_FLOAT_EQ(fresh->getLightData().OuterCone, 20.0f);
  EXPECT_FLOAT_EQ(fresh->getLightData().Falloff, 3.0f);
  EXPECT_FLOAT_EQ(fresh->getRadius(), 8.0f);
  EXPECT_EQ(static_cast<s32>(fresh->getLightType()), -1);

  ISceneNode* copy = light->clone();
  // A light's clone takes over the light data, including the cone angle written through the
  // reference, whereas a billboard's clone starts with fresh colours.
  EXPECT_EQ(static_cast<ILightSceneNode*>(copy)->getLightType(), video::ELT_SPOT);
  EXPECT_FLOAT_EQ(static_cast<ILightSceneNode*>(copy)->getLightData().InnerCone, 5.0f);
}

}  // namespace
