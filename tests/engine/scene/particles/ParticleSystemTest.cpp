/*
 * Tests particles in three stages: emitters creating them, affectors changing them, and the scene
 * node running both on each update. Emitters and affectors are called directly with made-up times
 * in milliseconds, so the expected counts, positions and colours can be worked out by hand. An
 * emitter adds up the elapsed time it is given and hands back an array through a pointer; an
 * affector changes particles in place from the current time. The node tests drive updateParticles
 * or whole frames with a set clock, then check lifetimes, world and node space, draw counts and
 * saving to attributes and back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/io/CAttributes.h"
#include "engine/os.h"
#include "engine/scene/particles/CParticleAttractionAffector.h"
#include "engine/scene/particles/CParticleBoxEmitter.h"
#include "engine/scene/particles/CParticleFadeOutAffector.h"
#include "engine/scene/particles/CParticleGravityAffector.h"
#include "engine/scene/particles/CParticleMeshEmitter.h"
#include "engine/scene/particles/CParticlePointEmitter.h"
#include "engine/scene/particles/CParticleRingEmitter.h"
#include "engine/scene/particles/CParticleRotationAffector.h"
#include "engine/scene/particles/CParticleScaleAffector.h"
#include "engine/scene/particles/CParticleSystemSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "tests/engine/SceneTestSupport.h"

using namespace vela;
using namespace vela::scene;

namespace {

const core::dimension2df Size5(5, 5);
const video::SColor Black(0xFF000000), White(0xFFFFFFFF);

// Direction, colours and the 5 x 5 size are fixed; only the box, rates and life times vary. With
// the default equal life limits, the end time is exactly the start plus 1000.
CParticleBoxEmitter* boxEmitter(const core::aabbox3df& box, u32 minPPS, u32 maxPPS, u32 minLife = 1000,
                                u32 maxLife = 1000) {
  return new CParticleBoxEmitter(box, core::vector3df(0, 0.03f, 0), minPPS, maxPPS, Black, White, minLife, maxLife,
                                 0, Size5, Size5);
}

// The particle starts at the origin, which the affector tests rely on. startSize is set along with
// size because the scale test expects growth from a starting size of 5.
SParticle particle(u32 start, u32 end) {
  SParticle p{};
  p.startTime = start;
  p.endTime = end;
  p.startSize = p.size = Size5;
  return p;
}

// Five particles a second means one per 200 ms. Twelve steps of 16 ms reach 192 and give nothing;
// the thirteenth reaches 208 and gives one. The sum then starts again from zero, so 16 + 184 is
// exactly 200, which is not enough because the interval must be exceeded.
TEST(ParticleEmitterTest, NothingUntilTheIntervalPassesThenOneBatch) {
  CParticleBoxEmitter* e = boxEmitter(core::aabbox3df(0, 0, 0, 1, 1, 1), 5, 5);
  SParticle* out = nullptr;
  u32 now = 0;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(e->emit(now += 16, 16, out), 0) << i;  // 192 ms
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(e->emit(now += 16, 16, out), 1);  // 208 ms
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0].startTime, now);
  EXPECT_EQ(out[0].endTime, now + 1000);
  EXPECT_EQ(e->emit(now += 16, 16, out), 0);  // time restarted
  // Exactly the interval does not emit yet.
  EXPECT_EQ(e->emit(now += 184, 184, out), 0);
  e->drop();
}

// At 10 per second, 10000 ms would call for 100 particles; the box emitter stops at 2 x 10 = 20.
// The point emitter gives a single particle for the same pause.
TEST(ParticleEmitterTest, ALongPauseIsCutToTwiceTheRate) {
  CParticleBoxEmitter* box = boxEmitter(core::aabbox3df(0, 0, 0, 1, 1, 1), 10, 10);
  CParticlePointEmitter point(core::vector3df(0, 0.03f, 0), 10, 10, Black, White, 1000, 1000, 0, Size5, Size5);
  SParticle* out = nullptr;
  EXPECT_EQ(box->emit(10000, 10000, out), 20);
  EXPECT_EQ(point.emit(10000, 10000, out), 1);
  box->drop();
}

TEST(ParticleEmitterTest, BoxDrawsFollowTheRandomizer) {
  const core::aabbox3df box(-10, 0, -10, 5, 30, 10);
  CParticleBoxEmitter* e = new CParticleBoxEmitter(box, core::vector3df(0, 0.03f, 0), 5, 5, Black, White, 2000,
                                                   4000, 0, Size5, Size5);
  // Resetting before the emit and again after it replays the same random sequence. The draws below
  // match the emitter's only while they stay in its order: a draw added or moved there shifts all
  // the later ones.
  os::Randomizer::reset();
  SParticle* out = nullptr;
  ASSERT_EQ(e->emit(250, 250, out), 1);
  const SParticle got = out[0];
  os::Randomizer::reset();
  // Same rates: no rate draw. Position X, Y, Z, then life time, then colour.
  const f32 x = -10 + std::fmod(static_cast<f32>(os::Randomizer::rand()), 15.f);
  const f32 y = 0 + std::fmod(static_cast<f32>(os::Randomizer::rand()), 30.f);
  const f32 z = -10 + std::fmod(static_cast<f32>(os::Randomizer::rand()), 20.f);
  // The life range is 4000 - 2000, so a draw of 4500 adds 500 and gives an end time of 250 + 2000
  // + 500 = 2750.
  const u32 end = 250 + 2000 + static_cast<u32>(os::Randomizer::rand()) % 2000;
  const f32 v = (os::Randomizer::rand() % 100) / 100.0f;
  EXPECT_FLOAT_EQ(got.position.X, x);
  EXPECT_FLOAT_EQ(got.position.Y, y);
  EXPECT_FLOAT_EQ(got.position.Z, z);
  EXPECT_EQ(got.endTime, end);
  // The draw weights black by v and white by the rest: v = 0.37 gives 255 x 0.63 = 160.65, rounded
  // to 161.
  const u32 grey = static_cast<u32>(std::floor(255 * (1.f - v) + 0.5f));
  EXPECT_EQ(got.color.color, video::SColor(255, grey, grey, grey).color);
  EXPECT_EQ(got.startColor.color, got.color.color);
  EXPECT_FLOAT_EQ(got.startSize.Width, 5.f);
  e->drop();
}

// A flat box has an extent of zero on each axis, and a floating-point remainder by zero would be
// NaN, so the position must be the corner itself. With rates 10 and 5 the cap follows the maximum:
// 2 x 5 = 10.
TEST(ParticleEmitterTest, FlatAxesAndSwappedLimitsStayFinite) {
  // A flat box and a maximum rate below the minimum.
  CParticleBoxEmitter* e = boxEmitter(core::aabbox3df(1, 2, 3, 1, 2, 3), 10, 5);
  SParticle* out = nullptr;
  const s32 n = e->emit(10000, 10000, out);
  EXPECT_EQ(n, 10);  // at most twice the maximum rate
  for (s32 i = 0; i < n; ++i) {
    EXPECT_EQ(out[i].position, core::vector3df(1, 2, 3));
  }
  // A maximum life below the minimum gives the minimum.
  CParticleBoxEmitter* l = boxEmitter(core::aabbox3df(0, 0, 0, 1, 1, 1), 5, 5, 3000, 1000);
  ASSERT_EQ(l->emit(250, 250, out), 1);
  EXPECT_EQ(out[0].endTime, 3250u);
  e->drop();
  l->drop();
}

// With radius 10 the distance from the centre is 10 x 1.41421 = 14.142, not 10, and Y stays at the
// centre's 2. At 10 per second 2000 ms ask for 20 particles, which is also the cap.
TEST(ParticleEmitterTest, RingStartsAtRadiusTimesRootTwo) {
  CParticleRingEmitter ring(core::vector3df(1, 2, 3), 10.f, 0.002f, core::vector3df(0, 0.03f, 0), 10, 10, Black,
                            White, 1000, 1000, 0, Size5, Size5);
  SParticle* out = nullptr;
  const s32 n = ring.emit(2000, 2000, out);
  ASSERT_EQ(n, 20);
  for (s32 i = 0; i < n; ++i) {
    EXPECT_NEAR(out[i].position.getDistanceFrom(core::vector3df(1, 2, 3)), 14.142f, 0.01f);
    EXPECT_FLOAT_EQ(out[i].position.Y, 2.f);
  }
}

// In every-vertex mode one due batch takes a particle from each of the 300 vertices, although 250
// ms at 5 per second would ask for just one. The normal (0, 100, 0) divided by 100 gives the
// direction (0, 1, 0). A null mesh yields no particles.
TEST(ParticleEmitterTest, MeshEveryVertexAndNormals) {
  SMesh* mesh = new SMesh();
  SMeshBuffer* mb = new SMeshBuffer();
  for (int i = 0; i < 300; ++i) {
    video::S3DVertex v;
    v.Pos.set(static_cast<f32>(i), 0, 0);
    v.Normal.set(0, 100, 0);
    mb->Vertices.push_back(v);
  }
  mesh->addMeshBuffer(mb);
  // The mesh holds its own reference to the buffer, so the vertices stay alive for the emitter
  // after this drop.
  mb->drop();
  CParticleMeshEmitter e(mesh, true, core::vector3df(0, 0.03f, 0), 100.f, -1, true, 5, 5, Black, White, 1000, 1000,
                         0, Size5, Size5);
  SParticle* out = nullptr;
  ASSERT_EQ(e.emit(250, 250, out), 300);
  EXPECT_FLOAT_EQ(out[299].position.X, 299.f);
  EXPECT_EQ(out[0].direction, core::vector3df(0, 1, 0));
  CParticleMeshEmitter none(nullptr, true, core::vector3df(0, 0.03f, 0), 100.f, -1, false, 5, 5, Black, White,
                            1000, 1000, 0, Size5, Size5);
  EXPECT_EQ(none.emit(250, 250, out), 0);
  mesh->drop();
}

// Reading brings values into range. Box is taken as half extents about the origin, where 0 and -1
// both become 1. A zero direction becomes (0, 0.01, 0), rates are held to 1..200, and a maximum
// life below the minimum is raised to it, here from 1000 to 3000.
TEST(ParticleEmitterTest, ReadingLimitsValues) {
  io::CAttributes a;
  a.addVector3d("Box", core::vector3df(7.5f, 0, -1));
  a.addVector3d("Direction", core::vector3df(0, 0, 0));
  a.addInt("MinParticlesPerSecond", 0);
  a.addInt("MaxParticlesPerSecond", 500);
  a.addInt("MinLifeTime", 3000);
  a.addInt("MaxLifeTime", 1000);
  CParticleBoxEmitter* e = boxEmitter(core::aabbox3df(0, 0, 0, 1, 1, 1), 5, 5);
  e->deserializeAttributes(&a);
  EXPECT_EQ(e->getBox().MinEdge, core::vector3df(-7.5f, -1, -1));
  EXPECT_EQ(e->getBox().MaxEdge, core::vector3df(7.5f, 1, 1));
  EXPECT_EQ(e->getDirection(), core::vector3df(0, 0.01f, 0));
  EXPECT_EQ(e->getMinParticlesPerSecond(), 1u);
  EXPECT_EQ(e->getMaxParticlesPerSecond(), 200u);
  io::CAttributes out;
  e->serializeAttributes(&out);
  EXPECT_EQ(out.getAttributeAsInt("MinLifeTime"), 3000);
  EXPECT_EQ(out.getAttributeAsInt("MaxLifeTime"), 3000);
  io::CAttributes zero;
  zero.addInt("MinParticlesPerSecond", 0);
  zero.addInt("MaxParticlesPerSecond", 0);
  e->deserializeAttributes(&zero);
  EXPECT_EQ(e->getMinParticlesPerSecond(), 1u);
  EXPECT_EQ(e->getMaxParticlesPerSecond(), 1u);
  e->drop();
}

TEST(ParticleAffectorTest, AttractionMovesBySpeedPerSecondOnEnabledAxes) {
  struct Case {
    bool attract, x, y;
    core::vector3df expected;
  } cases[] = {{true, true, true, {0.016f, 0, 0}},
               {false, true, true, {-0.016f, 0, 0}},
               {true, false, true, {0, 0, 0}}};
  for (const Case& c : cases) {
    CParticleAttractionAffector a(core::vector3df(10, 0, 0), 1.0f, c.attract, c.x, c.y, true);
    SParticle p = particle(0, 5000);
    a.affect(1000, &p, 1);  // first call only records the time
    EXPECT_EQ(p.position, core::vector3df(0, 0, 0));
    a.affect(1016, &p, 1);
    EXPECT_NEAR(p.position.X, c.expected.X, 1e-6f);
    EXPECT_NEAR(p.position.Y, 0, 1e-6f);
  }
  // Disabled time is not made up later.
  CParticleAttractionAffector a(core::vector3df(10, 0, 0), 1.0f, true, true, true, true);
  SParticle p = particle(0, 5000);
  a.affect(1000, &p, 1);
  a.setEnabled(false);
  // A disabled affector still records the time. If it did not, the step after enabling would cover
  // 1016 ms and move the particle 1.016 instead of 0.016.
  a.affect(2000, &p, 1);
  a.setEnabled(true);
  a.affect(2016, &p, 1);
  EXPECT_NEAR(p.position.X, 0.016f, 1e-6f);
}

// Fading begins when less than 1000 ms of life are left. With 500 left the colour is half way to
// transparent black: 255 x 0.5 = 127.5 rounds to 128, or 0x80.
TEST(ParticleAffectorTest, FadeOutHalfWayAndAtTheEnd) {
  CParticleFadeOutAffector f(video::SColor(0, 0, 0, 0), 1000);
  struct Case {
    u32 left;
    u32 expected;
  } cases[] = {{1500, 0xFFFFFFFF}, {500, 0x80808080}, {0, 0x00000000}};
  for (const Case& c : cases) {
    SParticle p = particle(0, 10000);
    p.color = p.startColor = video::SColor(0xFFFFFFFF);
    // The particle ends at 10000, so this call lands exactly c.left ms before its end.
    f.affect(10000 - c.left, &p, 1);
    EXPECT_EQ(p.color.color, c.expected) << c.left;
  }
}

// The age divided by 1000 ms is gravity's share: at 250 the direction is 0.75 of (1, 0, 0) plus
// 0.25 of (0, -1, 0). Past 1000 the share stays at one.
TEST(ParticleAffectorTest, GravityBlendsAndZeroTimeGivesGravity) {
  CParticleGravityAffector g(core::vector3df(0, -1, 0), 1000);
  SParticle p = particle(0, 5000);
  p.startDirection.set(1, 0, 0);
  g.affect(250, &p, 1);
  EXPECT_NEAR(p.direction.X, 0.75f, 1e-6f);
  EXPECT_NEAR(p.direction.Y, -0.25f, 1e-6f);
  g.affect(1500, &p, 1);
  EXPECT_EQ(p.direction, core::vector3df(0, -1, 0));
  CParticleGravityAffector instant(core::vector3df(0, -1, 0), 0);
  SParticle q = particle(100, 5000);
  q.startDirection.set(1, 0, 0);
  // The age and the blend time are both 0 here, which would be 0 / 0 if divided; the expected
  // result is full gravity.
  instant.affect(100, &q, 1);
  EXPECT_EQ(q.direction, core::vector3df(0, -1, 0));
}

// The added size grows with the share of life passed: 2000 is half way through 1000..3000, so half
// of 2 is added to 5, giving 6. A particle whose start and end coincide counts as finished and
// gets the full amount, 5 + 2 = 7.
TEST(ParticleAffectorTest, ScaleAddsOverTheLifeAndZeroLifeIsAtTheEnd) {
  CParticleScaleAffector s(core::dimension2df(2, 2));
  SParticle p = particle(1000, 3000);
  s.affect(2000, &p, 1);
  EXPECT_FLOAT_EQ(p.size.Width, 6.f);
  EXPECT_FLOAT_EQ(p.size.Height, 6.f);
  SParticle q = particle(1000, 1000);
  s.affect(1000, &q, 1);
  EXPECT_FLOAT_EQ(q.size.Width, 7.f);
}

// The first call sets the time base and the second turns by 90 degrees for one second. The
// particle starts 1 unit from the pivot along X, so it ends at X = 1 and one unit away along Z.
// The absolute value leaves the sense of the turn open.
TEST(ParticleAffectorTest, RotationTurnsAboutThePivot) {
  CParticleRotationAffector r(core::vector3df(0, 90, 0), core::vector3df(1, 0, 0));
  SParticle p = particle(0, 5000);
  p.position.set(2, 0, 0);
  r.affect(1000, &p, 1);
  r.affect(2000, &p, 1);
  EXPECT_NEAR(p.position.X, 1.f, 1e-5f);
  EXPECT_NEAR(std::fabs(p.position.Z), 1.f, 1e-5f);
}

// Counts draws of the particle node.
class DrawCountingDriver : public vela_scene_test::RecordingDriver {
 public:
  using RecordingDriver::RecordingDriver;
  // Keeps the counts of the latest call only, so a test can compare one frame's batch with the
  // number of particles.
  void drawVertexPrimitiveList(const void*, u32 vertexCount, const void*, u32 primCount, video::E_VERTEX_TYPE,
                               video::E_PRIMITIVE_TYPE, video::E_INDEX_TYPE) override {
    ++Draws;
    LastVertices = vertexCount;
    LastPrims = primCount;
  }
  int Draws = 0;
  u32 LastVertices = 0, LastPrims = 0;
};

// Runs a particle node under a scene manager whose driver counts draws. Passing false to the
// node's constructor leaves it without an emitter, so tests set their own. The node pointer is
// borrowed: SetUp drops the test's reference and the scene keeps the node alive, so it must not be
// used after smgr is dropped.
class ParticleNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new DrawCountingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -50), core::vector3df(0, 0, 0));
    node = new CParticleSystemSceneNode(false, smgr, smgr, -1);
    node->drop();
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
  }
  // Equal limits make rate and life exact. The direction is movement per millisecond, so 20 ms
  // move a particle 0.2 along X. The node holds its own reference after setEmitter, which is why
  // the local one is dropped.
  void setPointEmitter(u32 rate, u32 life) {
    IParticleEmitter* e = node->createPointEmitter(core::vector3df(0.01f, 0, 0), rate, rate, Black, White, life,
                                                   life, 0, Size5, Size5);
    node->setEmitter(e);
    e->drop();
  }
  vela_scene_test::Log log;
  DrawCountingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  CParticleSystemSceneNode* node = nullptr;
};

TEST_F(ParticleNodeTest, FirstUpdateOnlyRecordsThenEmitsMovesAndExpires) {
  setPointEmitter(100, 100);
  node->updateParticles(1000);
  EXPECT_EQ(node->getParticles().size(), 0u);
  node->updateParticles(1020);  // 20 ms > 10 ms interval
  ASSERT_EQ(node->getParticles().size(), 1u);
  EXPECT_NEAR(node->getParticles()[0].position.X, 0.2f, 1e-5f);  // moved 20 ms at 0.01
  EXPECT_EQ(node->getParticles()[0].endTime, 1120u);
  // Without an emitter the later updates can only age the one particle, so its expiry is not
  // hidden by a new one.
  node->setEmitter(nullptr);
  node->updateParticles(1120);  // end time equals now: still alive
  EXPECT_EQ(node->getParticles().size(), 1u);
  node->updateParticles(1121);
  EXPECT_EQ(node->getParticles().size(), 0u);
  // Empty box: the reset point widened by half the particle size.
  EXPECT_EQ(node->getBoundingBox().MinEdge, core::vector3df(-2.5f, -2.5f, -2.5f));
}

// By 1040 another 20 ms have passed and a visible node would emit a second particle; the hidden
// one still has a single particle. Affectors keep running: the gravity time of 0 turns the
// direction to full gravity at once.
TEST_F(ParticleNodeTest, InvisibleNodeEmitsNothingButAges) {
  setPointEmitter(100, 100);
  node->updateParticles(1000);
  node->updateParticles(1020);
  ASSERT_EQ(node->getParticles().size(), 1u);
  node->setVisible(false);
  IParticleAffector* g = node->createGravityAffector(core::vector3df(0, -1, 0), 0);
  node->addAffector(g);
  g->drop();
  node->updateParticles(1040);
  ASSERT_EQ(node->getParticles().size(), 1u);
  EXPECT_EQ(node->getParticles()[0].direction, core::vector3df(0, -1, 0));
}

TEST_F(ParticleNodeTest, GlobalParticlesStayLocalOnesFollow) {
  setPointEmitter(100, 10000);
  node->setPosition(core::vector3df(10, 0, 0));
  // The move must reach the absolute transformation first, since no scene pass runs here to update
  // it.
  node->updateAbsolutePosition();
  node->updateParticles(1000);
  node->updateParticles(1011);
  ASSERT_EQ(node->getParticles().size(), 1u);
  EXPECT_NEAR(node->getParticles()[0].position.X, 10.11f, 1e-4f);  // world space
  // The earlier particle stays at index 0, so the new one is at index 1. Its X is 11 ms x 0.01 =
  // 0.11 without the node's offset, against 10 + 0.11 in world space.
  node->setGlobalParticles(false);
  node->updateParticles(1022);
  EXPECT_NEAR(node->getParticles()[1].position.X, 0.11f, 1e-4f);  // node space
}

// The first frame only sets the time base. Five frames 20 ms apart then emit one particle each,
// and none expires within 10000 ms. A particle is a quad of 4 vertices and 2 triangles, so the
// last call has 20 and 10.
TEST_F(ParticleNodeTest, DrawsAllQuadsInOneCall) {
  setPointEmitter(100, 10000);
  os::Timer::setTime(1000);
  smgr->drawAll();
  EXPECT_EQ(driver->Draws, 0);  // nothing yet
  for (u32 t = 1020; t <= 1100; t += 20) {
    os::Timer::setTime(t);
    smgr->drawAll();
  }
  EXPECT_EQ(node->getParticles().size(), 5u);
  EXPECT_EQ(driver->LastVertices, 20u);
  EXPECT_EQ(driver->LastPrims, 10u);
  // An index past the single material still gives that same material.
  EXPECT_EQ(&node->getMaterial(5), &node->getMaterial(0));
  EXPECT_EQ(node->getMaterialCount(), 1u);
}

// Writes a node to attributes, reads them into a second node and writes that one again; the two
// lists must agree in count, order, names and values. Paired limits differ, such as 3 and 9 or 100
// and 900, so a swapped pair would show.
TEST_F(ParticleNodeTest, AttributeRoundTripOfEveryEmitterWithAffectors) {
  const core::vector3df dir(0.1f, 0.2f, 0.3f);
  const core::dimension2df s1(2, 3), s2(4, 6);
  for (int type = 0; type < EPET_COUNT; ++type) {
    CParticleSystemSceneNode* a = new CParticleSystemSceneNode(false, nullptr, smgr, 7);
    IParticleEmitter* e = nullptr;
    // A new emitter type needs a case here, because e starts as null and is dropped after the
    // switch.
    switch (type) {
      case EPET_POINT: e = a->createPointEmitter(dir, 3, 9, Black, White, 100, 900, 15, s1, s2); break;
      case EPET_ANIMATED_MESH:
        e = a->createAnimatedMeshSceneNodeEmitter(nullptr, true, dir, 10, 0, false, 3, 9, Black, White, 100, 900,
                                                  15, s1, s2);
        break;
      case EPET_BOX:
        e = a->createBoxEmitter(core::aabbox3df(-10, 0, -10, 5, 30, 10), dir, 3, 9, Black, White, 100, 900, 15, s1,
                                s2);
        break;
      case EPET_CYLINDER:
        e = a->createCylinderEmitter(core::vector3df(1, 2, 3), 4, core::vector3df(0, 0, 1), 6, true, dir, 3, 9,
                                     Black, White, 100, 900, 15, s1, s2);
        break;
      case EPET_MESH:
        e = a->createMeshEmitter(nullptr, true, dir, 10, 0, false, 3, 9, Black, White, 100, 900, 15, s1, s2);
        break;
      case EPET_RING:
        e = a->createRingEmitter(core::vector3df(1, 2, 3), 4, 2, dir, 3, 9, Black, White, 100, 900, 15, s1, s2);
        break;
      case EPET_SPHERE:
        e = a->createSphereEmitter(core::vector3df(1, 2, 3), 4, dir, 3, 9, Black, White, 100, 900, 15, s1, s2);
        break;
    }
    a->setEmitter(e);
    e->drop();
    // Two gravity affectors with different values check that affectors of one kind are restored
    // separately and in order.
    IParticleAffector* affs[] = {
        a->createAttractionAffector(core::vector3df(1, 2, 3), 2.5f, false, true, false, true),
        a->createGravityAffector(core::vector3df(0, -2, 0), 300),
        a->createGravityAffector(core::vector3df(1, 0, 0), 700),
        a->createFadeOutAffector(video::SColor(0x11223344), 250),
        a->createRotationAffector(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6)),
        a->createScaleAffector(core::dimension2df(2, 3))};
    for (IParticleAffector* f : affs) {
      a->addAffector(f);
      f->drop();
    }
    io::CAttributes first;
    a->serializeAttributes(&first);
    if (type == EPET_BOX) {
      // The saved value is half the extents: (5 + 10) / 2 = 7.5, 30 / 2 = 15 and (10 + 10) / 2 =
      // 10.
      EXPECT_EQ(first.getAttributeAsVector3d("Box"), core::vector3df(7.5f, 15, 10));
      // Read back, the box is centred: written again it is the same.
    }
    CParticleSystemSceneNode* b = new CParticleSystemSceneNode(false, nullptr, smgr, -1);
    b->deserializeAttributes(&first);
    ASSERT_NE(b->getEmitter(), nullptr) << type;
    EXPECT_EQ(b->getEmitter()->getType(), type);
    EXPECT_EQ(b->getAffectors().size(), 6u);
    io::CAttributes second;
    b->serializeAttributes(&second);
    ASSERT_EQ(first.getAttributeCount(), second.getAttributeCount()) << type;
    for (u32 i = 0; i < first.getAttributeCount(); ++i) {
      EXPECT_STREQ(first.getAttributeName(i), second.getAttributeName(i)) << type << " " << i;
      EXPECT_EQ(first.getAttributeAsString(i), second.getAttributeAsString(i))
          << type << " " << first.getAttributeName(i);
    }
    a->drop();
    b->drop();
  }
}

// Writing for an editor puts an Affector entry set to None at the end of the list. Reading that
// entry back must not create an affector.
TEST_F(ParticleNodeTest, NoEmitterAndEditorEntry) {
  io::SAttributeReadWriteOptions editor;
  editor.Flags = io::EARWF_FOR_EDITOR;
  io::CAttributes out;
  node->serializeAttributes(&out, &editor);
  EXPECT_EQ(out.getAttributeAsString("Emitter"), core::stringc(""));
  EXPECT_STREQ(out.getAttributeName(out.getAttributeCount() - 1), "Affector");
  EXPECT_EQ(out.getAttributeAsString(out.getAttributeCount() - 1), core::stringc("None"));
  // This node is built with the default emitter, so a null emitter afterwards shows that reading
  // removed it.
  CParticleSystemSceneNode* b = new CParticleSystemSceneNode(true, nullptr, smgr, -1);
  b->deserializeAttributes(&out, &editor);
  EXPECT_EQ(b->getEmitter(), nullptr);
  EXPECT_EQ(b->getAffectors().size(), 0u);
  b->drop();
}

TEST_F(ParticleNodeTest, DefaultEmitterIsTheBox) {
  CParticleSystemSceneNode* d = new CParticleSystemSceneNode(true, nullptr, smgr, -1);
  ASSERT_NE(d->getEmitter(), nullptr);
  EXPECT_EQ(d->getEmitter()->getType(), EPET_BOX);
  const core::aabbox3df& box = static_cast<IParticleBoxEmitter*>(d->getEmitter())->getBox();
  EXPECT_EQ(box.MaxEdge, core::vector3df(5, 30, 10));
  // The node passes the size on to its emitter, where it shows up as the minimum start size.
  d->setParticleSize(core::dimension2df(8, 8));
  EXPECT_FLOAT_EQ(d->getEmitter()->getMinStartSize().Width, 8.f);
  EXPECT_EQ(d->getType(), ESNT_PARTICLE_SYSTEM);
  EXPECT_EQ(static_cast<u32>(d->getType()), 0x6C637470u);
  d->drop();
}

}  // namespace
