#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/collision/CSceneRayCache.h"
#include "engine/scene/collision/CTriangleSelector.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;
using core::vector3df;

namespace {

class CacheBoxNode : public ISceneNode {
 public:
  CacheBoxNode(ISceneNode* parent, ISceneManager* mgr, const core::aabbox3df& box)
      : ISceneNode(parent, mgr, 1), Box(box) {}
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  core::aabbox3df Box;
};

// Two triangles across the box's middle plane z = 0.
SMesh* crossingMesh(const core::aabbox3df& b) {
  SMeshBuffer* buffer = new SMeshBuffer();
  const vector3df corners[4] = {vector3df(b.MinEdge.X, b.MinEdge.Y, 0), vector3df(b.MaxEdge.X, b.MinEdge.Y, 0),
                                vector3df(b.MaxEdge.X, b.MaxEdge.Y, 0), vector3df(b.MinEdge.X, b.MaxEdge.Y, 0)};
  for (const vector3df& p : corners) {
    video::S3DVertex v;
    v.Pos = p;
    buffer->Vertices.push_back(v);
  }
  for (u16 i : {0, 1, 2, 0, 2, 3}) buffer->Indices.push_back(i);
  buffer->recalculateBoundingBox();
  SMesh* mesh = new SMesh();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->recalculateBoundingBox();
  return mesh;
}

// A random tree of turned and scaled boxes, some hidden, some flattened to a
// singular transformation (their subtrees then drop out of queries), one
// around every ray start so the shortened ray can outgrow the ray.
struct CacheScene {
  video::CNullDriver* driver = video::createNullDriver(nullptr, core::dimension2d<u32>(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  std::vector<ISceneNode*> nodes;

  explicit CacheScene(u32 seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-20.f, 20.f), size(0.5f, 3.f), turn(0.f, 90.f), unit(0.f, 1.f);
    CacheBoxNode* around = new CacheBoxNode(smgr->getRootSceneNode(), smgr, core::aabbox3df(-1, -1, -1, 1, 1, 1));
    around->setScale(vector3df(30, 2, 2));  // reaches past the rays' ends along x
    nodes.push_back(around);
    around->drop();
    for (int i = 0; i < 120; ++i) {
      ISceneNode* parent = nodes.size() > 1 && unit(rng) < 0.5f
                               ? nodes[1 + static_cast<size_t>(unit(rng) * static_cast<float>(nodes.size() - 2))]
                               : smgr->getRootSceneNode();
      const core::aabbox3df box(-size(rng), -size(rng), -size(rng), size(rng), size(rng), size(rng));
      CacheBoxNode* n = new CacheBoxNode(parent, smgr, box);
      n->setPosition(parent == smgr->getRootSceneNode() ? vector3df(pos(rng), pos(rng), pos(rng))
                                                        : vector3df(pos(rng), pos(rng), pos(rng)) * 0.2f);
      n->setRotation(vector3df(turn(rng), turn(rng), turn(rng)));
      if (unit(rng) < 0.05f) n->setScale(vector3df(0, 1, 1));
      if (unit(rng) < 0.05f) n->setVisible(false);
      if (unit(rng) < 0.7f) {
        SMesh* mesh = crossingMesh(box);
        ITriangleSelector* selector = new CTriangleSelector(mesh, n);
        n->setTriangleSelector(selector);
        selector->drop();
        mesh->drop();
      }
      nodes.push_back(n);
      n->drop();
    }
    smgr->getRootSceneNode()->updateAbsolutePosition();
    for (ISceneNode* n : nodes) n->updateAbsolutePosition();
  }
  ~CacheScene() {
    smgr->drop();
    driver->drop();
  }
};

}  // namespace

// Repeated queries, each found node hidden from the next as a pick does, answer as the
// collision manager's walks of the whole scene with the found nodes' ids masked out.
TEST(EngineSceneRayCache, AnswersAsTheWholeSceneWalk) {
  CacheScene s(5);
  ISceneCollisionManager* collision = s.smgr->getSceneCollisionManager();
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> pos(-25.f, 25.f);
  CSceneRayCache cache;
  int found[2] = {0, 0};
  for (int r = 0; r < 60; ++r) {
    std::vector<core::line3df> rays;
    rays.emplace_back(pos(rng) * 0.5f, pos(rng) * 0.02f, pos(rng) * 0.02f, pos(rng), pos(rng), pos(rng));
    rays.emplace_back(pos(rng), pos(rng), pos(rng), pos(rng), pos(rng), pos(rng));
    for (bool triangles : {false, true}) {
      cache.build(s.smgr->getRootSceneNode(), collision, rays, triangles);
      std::vector<ISceneNode*> hidden;
      for (int step = 0; step < 12; ++step) {
        for (size_t k = 0; k < rays.size(); ++k) {
          SCOPED_TRACE(testing::Message() << "ray " << r << "/" << k << (triangles ? " triangles" : " boxes"));
          ISceneNode* want = nullptr;
          ISceneNode* got = nullptr;
          if (!triangles) {
            want = collision->getNodeOnRay(rays[k], 1, false, nullptr);
            got = cache.nodeOnRay(k, 1, false);
          } else {
            vector3df wantPoint, gotPoint;
            core::triangle3df wantTriangle, gotTriangle;
            want = collision->getNodeAndCollisionPointOnRay(rays[k], wantPoint, wantTriangle, 1, nullptr, false);
            got = cache.nodeAndPointOnRay(k, gotPoint, gotTriangle, 1, false);
            if (want && got) {
              EXPECT_EQ(gotPoint, wantPoint);
              EXPECT_EQ(gotTriangle, wantTriangle);
            }
          }
          ASSERT_EQ(got, want);
          if (got) {
            EXPECT_EQ(cache.foundId(k), 1);
            got->setID(-2);
            cache.hideFound(k);
            hidden.push_back(got);
            ++found[triangles];
          }
        }
      }
      for (ISceneNode* n : hidden) n->setID(1);
    }
  }
  EXPECT_GT(found[0], 100) << found[0];
  EXPECT_GT(found[1], 10);
}

// A ray starting in a box takes the box's exit (in the box's own units) even
// past the ray's end, and the boxes out there then count: the cache answers
// as the whole walk.
TEST(EngineSceneRayCache, ExitsPastTheRayEndAnswerAsTheWholeWalk) {
  CacheScene s(1);
  for (ISceneNode* n : s.nodes) n->setVisible(false);
  CacheBoxNode* around =
      new CacheBoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(-300, -20, -20, 300, 20, 20));
  around->setScale(vector3df(0.1f, 0.1f, 0.1f));  // exit at 300 in its units
  around->updateAbsolutePosition();
  CacheBoxNode* beyond = new CacheBoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(-1, -1, -1, 1, 1, 1));
  ISceneCollisionManager* collision = s.smgr->getSceneCollisionManager();
  const std::vector<core::line3df> rays = {core::line3df(0, 0, 0, 10, 0, 0), core::line3df(0, 0, 0, 10, 0.5f, 0)};
  CSceneRayCache cache;
  int beyondFound = 0;
  for (float x : {5.f, 12.f, 20.f, 28.f, 40.f}) {
    SCOPED_TRACE(x);
    beyond->setPosition(vector3df(x, 0, 0));
    beyond->updateAbsolutePosition();
    cache.build(s.smgr->getRootSceneNode(), collision, rays, false);
    for (size_t k = 0; k < rays.size(); ++k) {
      ISceneNode* want = collision->getNodeOnRay(rays[k], 1, false, nullptr);
      EXPECT_EQ(cache.nodeOnRay(k, 1, false), want);
      beyondFound += want == beyond && x > 11.f;
    }
  }
  EXPECT_GT(beyondFound, 0);
  beyond->drop();
  around->drop();
}

// The walk is kept from build to build, for both kinds of query, until the
// scene changes; after each change the answers are the whole walk's again.
TEST(EngineSceneRayCache, KeptUntilTheSceneChanges) {
  CacheScene s(3);
  ISceneCollisionManager* collision = s.smgr->getSceneCollisionManager();
  CSceneRayCache cache;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> pos(-25.f, 25.f);
  auto agree = [&](const char* after) {
    for (int r = 0; r < 20; ++r) {
      const std::vector<core::line3df> rays = {core::line3df(pos(rng), pos(rng), -30.f, pos(rng), pos(rng), 30.f)};
      for (bool triangles : {false, true}) {
        cache.build(s.smgr->getRootSceneNode(), collision, rays, triangles);
        SCOPED_TRACE(testing::Message() << after << " ray " << r << (triangles ? " triangles" : " boxes"));
        vector3df point;
        core::triangle3df triangle;
        if (triangles)
          EXPECT_EQ(cache.nodeAndPointOnRay(0, point, triangle, 1, false),
                    collision->getNodeAndCollisionPointOnRay(rays[0], point, triangle, 1, nullptr, false));
        else
          EXPECT_EQ(cache.nodeOnRay(0, 1, false), collision->getNodeOnRay(rays[0], 1, false, nullptr));
      }
    }
  };
  agree("start");
  const u32 walks = cache.getSceneWalks();
  agree("nothing changed");
  EXPECT_EQ(cache.getSceneWalks(), walks);

  ISceneNode* added = nullptr;
  // A node the walk holds, with a selector.
  auto shownWithSelector = [&]() -> ISceneNode* {
    for (ISceneNode* n : s.nodes) {
      bool shown = n->getTriangleSelector() != nullptr;
      for (ISceneNode* a = n; a && shown; a = a->getParent()) shown = a->isVisible();
      if (shown) return n;
    }
    return nullptr;
  };
  ASSERT_TRUE(shownWithSelector());
  // Moves, new boxes, ids and debug flags keep the scene's shape: the walk is brought up to
  // date, not made again (from the nodes' stamps, or by looking at every node
  // after a scene-wide change); anything else rebuilds it. A frame that
  // changed nothing leaves it as it is.
  enum Update { kNone, kStamped, kLookedAt, kRebuilt };
  struct Change {
    const char* name;
    Update update;
    std::function<void()> apply;
  } changes[] = {
      {"id changed", kStamped, [&] { s.nodes[0]->setID(6); }},
      {"id changed back", kStamped, [&] { s.nodes[0]->setID(1); }},
      {"id set as it was", kNone, [&] { s.nodes[0]->setID(1); }},
      {"moved", kStamped, [&] { s.nodes[3]->setPosition(vector3df(0, 0, 0)); s.nodes[3]->updateAbsolutePosition(); }},
      {"moved with its children", kStamped, [&] {
         s.nodes[1]->setPosition(vector3df(4, -3, 2));
         s.nodes[1]->updateAbsolutePosition();
         for (ISceneNode* child : s.nodes[1]->getChildren()) child->updateAbsolutePosition();
       }},
      {"hidden", kRebuilt, [&] { s.nodes[5]->setVisible(false); }},
      {"shown", kRebuilt, [&] { s.nodes[5]->setVisible(true); }},
      {"added", kRebuilt, [&] {
         added = new CacheBoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(-9, -9, -1, 9, 9, 1));
         added->drop();
       }},
      {"removed", kRebuilt, [&] { added->remove(); }},
      {"reparented", kRebuilt, [&] { s.nodes[9]->setParent(s.nodes[2]); }},
      {"selector dropped", kRebuilt, [&] { shownWithSelector()->setTriangleSelector(nullptr); }},
      {"box changed untold, scene drawn", kStamped, [&] {
         static_cast<CacheBoxNode*>(s.nodes[12])->Box = core::aabbox3df(-15, -15, -15, 15, 15, 15);
         s.smgr->drawAll();
       }},
      {"drawn again, unchanged", kNone, [&] { s.smgr->drawAll(); }},
      {"moved far and drawn", kStamped, [&] {
         shownWithSelector()->setPosition(vector3df(-20, 18, 0));
         s.smgr->drawAll();
       }},
      {"box changed, told scene-wide", kLookedAt, [&] {
         static_cast<CacheBoxNode*>(s.nodes[12])->Box = core::aabbox3df(-2, -2, -2, 2, 2, 2);
         ISceneNode::noteSceneChange();
       }},
      {"moved among more changes than the change log holds", kStamped, [&] {
         for (int i = 0; i < 5000; ++i) {
           s.nodes[7]->setID(2);
           s.nodes[7]->setID(1);
         }
         s.nodes[8]->setPosition(vector3df(-6, 5, 1));
         s.nodes[8]->updateAbsolutePosition();
       }},
      {"moved, not drawn: the absolute place counts", kNone, [&] { s.nodes[4]->setPosition(vector3df(9, 9, 9)); }},
  };
  for (const Change& c : changes) {
    const u32 before = cache.getSceneWalks();
    const u32 rebuiltBefore = cache.getSceneRebuilds();
    const u32 stampedBefore = cache.getStampedRefreshes();
    c.apply();
    agree(c.name);
    EXPECT_EQ(cache.getSceneWalks(), before + (c.update != kNone ? 1u : 0u)) << c.name;
    EXPECT_EQ(cache.getSceneRebuilds(), rebuiltBefore + (c.update == kRebuilt ? 1u : 0u)) << c.name;
    EXPECT_EQ(cache.getStampedRefreshes(), stampedBefore + (c.update == kStamped ? 1u : 0u)) << c.name;
  }
}

// Ids and debug flags are read at the build: a node found, then given an id
// the mask drops or made a debug object, is left out from the next build on,
// as by the whole walk; hidden nodes come back at the next build.
TEST(EngineSceneRayCache, IdsAndDebugFlagsCountFromTheNextBuild) {
  CacheScene s(7);
  ISceneCollisionManager* collision = s.smgr->getSceneCollisionManager();
  CSceneRayCache cache;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-20.f, 20.f);
  int changed = 0;
  for (int r = 0; r < 40; ++r) {
    const std::vector<core::line3df> rays = {core::line3df(pos(rng), pos(rng), -30.f, pos(rng), pos(rng), 30.f)};
    const bool debug = r % 2 != 0;
    cache.build(s.smgr->getRootSceneNode(), collision, rays, false);
    ISceneNode* first = cache.nodeOnRay(0, 1, debug);
    ASSERT_EQ(first, collision->getNodeOnRay(rays[0], 1, debug, nullptr));
    if (!first) continue;
    cache.hideFound(0);
    ISceneNode* second = cache.nodeOnRay(0, 1, debug);
    EXPECT_NE(second, first);
    cache.showHidden();
    EXPECT_EQ(cache.nodeOnRay(0, 1, debug), first);
    if (debug)
      first->setIsDebugObject(true);
    else
      first->setID(2);
    const u32 stamped = cache.getStampedRefreshes();
    cache.build(s.smgr->getRootSceneNode(), collision, rays, false);
    EXPECT_EQ(cache.getStampedRefreshes(), stamped + 1);
    EXPECT_EQ(cache.nodeOnRay(0, 1, debug), collision->getNodeOnRay(rays[0], 1, debug, nullptr));
    EXPECT_NE(cache.nodeOnRay(0, 1, debug), first);
    // Asked without the filter that drops it, the node is there again.
    EXPECT_EQ(cache.nodeOnRay(0, 0, false), collision->getNodeOnRay(rays[0], 0, false, nullptr));
    first->setIsDebugObject(false);
    first->setID(1);
    cache.build(s.smgr->getRootSceneNode(), collision, rays, false);
    EXPECT_EQ(cache.nodeOnRay(0, 1, debug), first);
    ++changed;
  }
  EXPECT_GT(changed, 10);
}
