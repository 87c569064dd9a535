#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "PickingBruteForce.h"

#include "Rendering/Geometries/Geometry3D.h"

#include "engine/core/line3d.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/manager/ISceneManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;
using namespace picktest;

// One triangle covering the lower-left half of the square of half side s:
// its box covers the whole square, its surface only half of it.
std::string triangleObj(float s)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "v %g %g 0\nv %g %g 0\nv %g %g 0\nf 1 2 3\n", -s, -s, s, -s, -s, s);
    return buf;
}

class PickingTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        dir = any.substr(0, any.size() - 2);
        writeText(dir + "/quad.obj", objText("quad.mtl", 100.0f));
        writeText(dir + "/quad.mtl", mtlText(""));
        writeText(dir + "/tri.obj", triangleObj(100.0f));
        trackCOS(1, Vector3d(0, 0, -1000));
    }
    Geometry3D* load(const char* name, const Vector3d& at)
    {
        Geometry3D* g = dynamic_cast<Geometry3D*>(
            renderer->createGeometry(Path::fromUTF8((dir + "/" + name).c_str()), Path()));
        if (g) {
            g->setTranslation(at);
            all.push_back(g);
        }
        return g;
    }
    // Viewport pixel of a point on coordinate system 1.
    vela::core::position2di pixelOf(const Vector3d& p)
    {
        const Vector2d v = renderer->getViewportCoordinatesFrom3DPosition(1, p, false);
        return vela::core::position2di(static_cast<int>(v.x), static_cast<int>(v.y));
    }
    std::vector<IGeometry*> pick(const vela::core::position2di& p, bool triangles, unsigned int maxHits = 0,
                                 const stlcompat::Vector<IGeometry*>* candidates = nullptr)
    {
        last = renderer->getAllGeometriesFromViewportCoordinates(p.X, p.Y, triangles, maxHits, candidates);
        std::vector<IGeometry*> out;
        for (size_t i = 0; i < last.size(); ++i)
            out.push_back(last[i].geometry);
        return out;
    }
    vela::core::line3d<vela::f32> cameraRay(const vela::core::position2di& p)
    {
        vela::scene::ISceneManager* smgr = engine->getSceneManager();
        return smgr->getSceneCollisionManager()->getRayFromScreenPosition(p, smgr->getActiveCamera());
    }
    // Twelve squares and triangles, turned, at several depths.
    void loadTwelve()
    {
        for (int i = 0; i < 12; ++i) {
            Geometry3D* g = load(i % 3 ? "quad.obj" : "tri.obj",
                                 Vector3d((i % 4 - 1.5f) * 70.0f, (i / 4 - 1.0f) * 60.0f, -40.0f * i));
            ASSERT_TRUE(g);
            g->setRotation(Rotation(0.1f * i, 0.2f * (i % 3), 0));
        }
    }
    // Picks at a grid of pixels, twice (the second round reuses what the first
    // prepared), answer as a brute-force ray test over the loaded geometries as
    // they are now (in the same order with the triangle test); the hits found.
    int expectPicksAsBruteForce(const char* after)
    {
        std::vector<Geometry3D*> shown(all.begin(), all.end());
        int hits = 0;
        for (int round = 0; round < 2; ++round)
            for (int y = 2; y < H; y += 9)
                for (int x = 2; x < W; x += 9)
                    for (bool triangles : {false, true}) {
                        const vela::core::position2di p(x, y);
                        std::vector<IGeometry*> want;
                        for (const BruteHit& h : bruteForce(cameraRay(p), pickTargets(shown), triangles))
                            want.push_back(h.geometry);
                        std::vector<IGeometry*> got = pick(p, triangles);
                        if (!triangles) {
                            // Overlapping turned boxes: the engine orders them by their world boxes'
                            // faces, the brute force by the turned boxes themselves.
                            std::sort(got.begin(), got.end());
                            std::sort(want.begin(), want.end());
                        }
                        EXPECT_EQ(got, want) << after << (triangles ? ", triangles" : ", boxes") << " at " << x
                                             << ", " << y;
                        hits += static_cast<int>(want.size());
                    }
        return hits;
    }

    std::string dir;
    std::vector<Geometry3D*> all;
    stlcompat::Vector<GeometryHit> last;
};

TEST_F(PickingTest, OverlappingGeometriesComeBackNearestFirstUpToTheMaximum)
{
    Geometry3D* front = load("quad.obj", Vector3d(0, 0, 200));
    Geometry3D* back = load("quad.obj", Vector3d(30, 0, -200));
    ASSERT_TRUE(front && back);
    frame();
    const vela::core::position2di centre = pixelOf(Vector3d(0, 0, 0));
    for (bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "triangle test" : "bounding boxes");
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{front, back}));
        EXPECT_EQ(pick(centre, triangles, 1), (std::vector<IGeometry*>{front}));
        EXPECT_EQ(pick(centre, triangles, 2), (std::vector<IGeometry*>{front, back}));
        EXPECT_EQ(pick(centre, triangles, 5), (std::vector<IGeometry*>{front, back}));

        // Picking switched off (or hidden) passes through to the one behind.
        front->setPickingEnabled(false);
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{back}));
        EXPECT_FALSE(front->isPickingEnabled());
        front->setPickingEnabled(true);
        front->setVisible(false);
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{back}));
        front->setVisible(true);

        // A pick leaves every node id as it was.
        EXPECT_TRUE(front->isPickingEnabled());
        EXPECT_TRUE(back->isPickingEnabled());
        EXPECT_EQ(front->getSceneNode()->getParent()->getID(), 666);
    }
    // Off the squares nothing is found.
    EXPECT_TRUE(pick(vela::core::position2di(1, 1), true).empty());
}

TEST_F(PickingTest, HitsWithoutTheTriangleTestKeepTheirDefaultVectors)
{
    const GeometryHit fresh;
    EXPECT_EQ(fresh.geometry, nullptr);
    ASSERT_TRUE(load("quad.obj", Vector3d(0, 0, 0)));
    frame();
    pick(pixelOf(Vector3d(0, 0, 0)), false);
    ASSERT_EQ(last.size(), 1u);
    const struct {
        const char* field;
        Vector3d fresh, picked;
    } rows[] = {{"cosCoordinates", fresh.cosCoordinates, last[0].cosCoordinates},
                {"objectCoordinates", fresh.objectCoordinates, last[0].objectCoordinates},
                {"normal", fresh.normal, last[0].normal}};
    for (const auto& row : rows)
        for (const Vector3d& v : {row.fresh, row.picked}) {
            EXPECT_EQ(v.x, 3.4028235e38f) << row.field;
            EXPECT_EQ(v.y, 3.4028235e38f) << row.field;
            EXPECT_EQ(v.z, 3.4028235e38f) << row.field;
        }
}

TEST_F(PickingTest, TriangleHitsGivePointsInBothFramesAndTheUnitNormal)
{
    Geometry3D* g = load("quad.obj", Vector3d(40, -20, 100));
    ASSERT_TRUE(g);
    g->setScale(2.0f);
    frame();
    const Vector3d target(70, 10, 100);
    pick(pixelOf(target), true);
    ASSERT_EQ(last.size(), 1u);
    const GeometryHit& hit = last[0];
    // Within a pixel's footprint at that depth.
    EXPECT_NEAR(hit.cosCoordinates.x, target.x, 12.0f);
    EXPECT_NEAR(hit.cosCoordinates.y, target.y, 12.0f);
    EXPECT_NEAR(hit.cosCoordinates.z, target.z, 0.5f);
    // The node's own frame: translated back and scaled down by 2.
    EXPECT_NEAR(hit.objectCoordinates.x, (hit.cosCoordinates.x - 40) / 2, 0.5f);
    EXPECT_NEAR(hit.objectCoordinates.y, (hit.cosCoordinates.y + 20) / 2, 0.5f);
    EXPECT_NEAR(hit.objectCoordinates.z, 0.0f, 0.5f);
    EXPECT_NEAR(std::fabs(hit.normal.z), 1.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 0.0f, 1e-4f);
}

TEST_F(PickingTest, BothModesAgreeWithABruteForceRayTest)
{
    // Squares and triangles at several depths, turned and scaled, overlapping in places.
    const struct {
        const char* file;
        Vector3d at;
        Rotation rotation;
        float scale;
    } scene[] = {
        {"quad.obj", Vector3d(0, 0, 0), Rotation(), 1.0f},
        {"tri.obj", Vector3d(-60, 40, 150), Rotation(0, 0, 0.4f), 1.0f},
        {"quad.obj", Vector3d(80, -30, -250), Rotation(0.3f, 0.5f, 0), 1.5f},
        {"tri.obj", Vector3d(20, 60, 300), Rotation(0, 0.6f, 2.0f), 0.8f},
        {"quad.obj", Vector3d(-120, -80, -400), Rotation(0.2f, 0, 0), 2.0f},
    };
    for (const auto& s : scene) {
        Geometry3D* g = load(s.file, s.at);
        ASSERT_TRUE(g);
        g->setRotation(s.rotation);
        g->setScale(s.scale);
    }
    frame();
    int hitsSeen = 0, boxOnly = 0;
    for (int y = 1; y < H; y += 3)
        for (int x = 1; x < W; x += 3) {
            const vela::core::position2di p(x, y);
            const vela::core::line3d<vela::f32> ray = cameraRay(p);
            std::vector<IGeometry*> boxes, triangles;
            const std::vector<PickTarget> targets = pickTargets(all);
            for (const BruteHit& h : bruteForce(ray, targets, false))
                boxes.push_back(h.geometry);
            const std::vector<BruteHit> exact = bruteForce(ray, targets, true);
            for (const BruteHit& h : exact)
                triangles.push_back(h.geometry);
            EXPECT_EQ(pick(p, false), boxes) << "boxes at " << x << ", " << y;
            EXPECT_EQ(pick(p, true), triangles) << "triangles at " << x << ", " << y;
            ASSERT_EQ(last.size(), exact.size());
            for (size_t i = 0; i < exact.size(); ++i) {
                // The scene's world frame is coordinate system 1 moved 1000 along z.
                EXPECT_NEAR(last[i].cosCoordinates.x, -exact[i].point.X, 0.05f);
                EXPECT_NEAR(last[i].cosCoordinates.y, exact[i].point.Y, 0.05f);
                EXPECT_NEAR(last[i].cosCoordinates.z, exact[i].point.Z + 1000, 0.05f);
                EXPECT_NEAR(last[i].normal.x, -exact[i].normal.X, 1e-3f);
                EXPECT_NEAR(last[i].normal.y, exact[i].normal.Y, 1e-3f);
                EXPECT_NEAR(last[i].normal.z, exact[i].normal.Z, 1e-3f);
            }
            hitsSeen += static_cast<int>(exact.size());
            boxOnly += boxes.size() > triangles.size() ? 1 : 0;
        }
    // The scene really tests something: hits, overlaps, and boxes the triangles do not fill.
    EXPECT_GT(hitsSeen, 40);
    EXPECT_GT(boxOnly, 5);
}

TEST_F(PickingTest, CandidateListsPassOtherGeometriesSilently)
{
    Geometry3D* front = load("quad.obj", Vector3d(0, 0, 200));
    Geometry3D* middle = load("quad.obj", Vector3d(0, 0, 0));
    Geometry3D* back = load("quad.obj", Vector3d(0, 0, -200));
    ASSERT_TRUE(front && middle && back);
    frame();
    const vela::core::position2di centre = pixelOf(Vector3d(0, 0, 0));
    stlcompat::Vector<IGeometry*> list;
    list.push_back(back);
    list.push_back(middle);
    for (bool triangles : {false, true}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(pick(centre, triangles, 0, &list), (std::vector<IGeometry*>{middle, back}));
        EXPECT_EQ(pick(centre, triangles, 1, &list), (std::vector<IGeometry*>{middle}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // An empty list finds nothing but still steps through the scene quietly.
    const stlcompat::Vector<IGeometry*> none;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(pick(centre, true, 0, &none).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PickingTest, AnUnownedPickableNodeIsReportedAndSteppedOver)
{
    Geometry3D* back = load("quad.obj", Vector3d(0, 0, -200));
    Geometry3D* front = load("quad.obj", Vector3d(0, 0, 200));
    ASSERT_TRUE(front && back);
    frame();
    stlcompat::Vector<IGeometry*> list;
    list.push_back(back);
    // Not a candidate but one of the renderer's: passed silently.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick(pixelOf(Vector3d(0, 0, 0)), false, 0, &list), (std::vector<IGeometry*>{back}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A pickable node of nobody's: the error, and picking goes on behind it.
    vela::scene::ISceneManager* smgr = engine->getSceneManager();
    vela::scene::ISceneNode* stray = smgr->addAnimatedMeshSceneNode(front->getMeshNode()->getMesh(),
                                                                    engine->getCOSNode(1), kPickableNodeID,
                                                                    vela::core::vector3df(0, 0, 100));
    ASSERT_TRUE(stray);
    frame();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick(pixelOf(Vector3d(0, 0, 0)), false), (std::vector<IGeometry*>{front, back}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Didn't find matching geometry during picking (shouldn't happen), trying to go on picking"),
              std::string::npos)
        << err;
    EXPECT_EQ(stray->getID(), kPickableNodeID);
    // Nodes with id -1 are stepped over without a word.
    stray->setID(-1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick(pixelOf(Vector3d(0, 0, 0)), false), (std::vector<IGeometry*>{front, back}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(stray->getID(), -1);
}

TEST_F(PickingTest, ScreenGeometriesAnswerOnlyTheScreenRay)
{
    // Move the principal point so that the camera and the centred projection differ.
    MobileCamera camera = renderer->getRenderingCamera();
    camera.setIntrinsics(camera.fx, camera.fy, camera.cx + 12.0f, camera.cy);
    renderer->setRenderingCamera(camera);
    Geometry3D* world = load("quad.obj", Vector3d(0, 0, -200));
    Geometry3D* screen = load("quad.obj", Vector3d(0, 0, -600));
    ASSERT_TRUE(world && screen);
    world->setScale(5.0f);
    screen->setScale(0.3f);
    screen->setCoordinateSystemID(0);
    ASSERT_TRUE(screen->isRelativeToScreen());
    frame();
    // The screen square is drawn with the centred projection: its centre is the viewport centre.
    const Vector2d s = renderer->getViewportCoordinatesFrom3DPosition(0, Vector3d(0, 0, -600), true);
    const vela::core::position2di screenCentre(static_cast<int>(s.x), static_cast<int>(s.y));
    for (bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "triangle test" : "bounding boxes");
        // Each ray has a node to report at once: the first geometry in list order goes first.
        EXPECT_EQ(pick(screenCentre, triangles), (std::vector<IGeometry*>{world, screen}));
        EXPECT_EQ(pick(screenCentre, triangles, 1), (std::vector<IGeometry*>{world}));
        stlcompat::Vector<IGeometry*> screenFirst;
        screenFirst.push_back(screen);
        screenFirst.push_back(world);
        EXPECT_EQ(pick(screenCentre, triangles, 0, &screenFirst), (std::vector<IGeometry*>{screen, world}));
        // Without a screen geometry among the candidates the screen ray finds nothing to report.
        stlcompat::Vector<IGeometry*> worldOnly;
        worldOnly.push_back(world);
        EXPECT_EQ(pick(screenCentre, triangles, 0, &worldOnly), (std::vector<IGeometry*>{world}));
        // Where only the camera ray meets the screen square, it is not reported.
        const Vector2d lo = renderer->getViewportCoordinatesFrom3DPosition(0, Vector3d(-30, 0, -600), true);
        const Vector2d hi = renderer->getViewportCoordinatesFrom3DPosition(0, Vector3d(30, 0, -600), true);
        const Vector2d e = renderer->getViewportCoordinatesFrom3DPosition(0, Vector3d(0, 0, -600), false);
        ASSERT_TRUE(e.x > std::max(lo.x, hi.x) + 1 || e.x < std::min(lo.x, hi.x) - 1);
        EXPECT_EQ(pick(vela::core::position2di(static_cast<int>(e.x), static_cast<int>(e.y)), triangles),
                  (std::vector<IGeometry*>{world}));
    }
}

TEST_F(PickingTest, NodeTransformsInTheirCoordinateSystemAndPlanePoints)
{
    Geometry3D* g = load("quad.obj", Vector3d(10, 20, 30));
    ASSERT_TRUE(g);
    frame();
    vela::core::CMatrix4 m;
    engine->getNodeTransformInCOS(1, g->getSceneNode(), m);
    // The mesh node's translation lies in its transformation node (x mirrored).
    const vela::core::vector3df t = m.getTranslation();
    EXPECT_NEAR(t.X, -10.0f, 1e-3f);
    EXPECT_NEAR(t.Y, 20.0f, 1e-3f);
    EXPECT_NEAR(t.Z, 30.0f, 1e-3f);

    // An unknown id leaves the matrix alone; a foreign system logs and runs to the root.
    vela::core::CMatrix4 untouched;
    untouched.setTranslation(vela::core::vector3df(7, 7, 7));
    engine->getNodeTransformInCOS(42, g->getSceneNode(), untouched);
    EXPECT_EQ(untouched.getTranslation(), vela::core::vector3df(7, 7, 7));
    engine->getCOSNode(3);
    testing::internal::CaptureStderr();
    vela::core::CMatrix4 toRoot;
    engine->getNodeTransformInCOS(3, g->getSceneNode(), toRoot);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Node is not below COS node"), std::string::npos);
    EXPECT_NEAR(toRoot.getTranslation().Z, 30.0f - 1000.0f, 1e-2f);

    // The pixel of a point on the parent's z plane comes back to that point.
    // (The transformation node sits at its system's origin.)
    const vela::core::position2di p = pixelOf(Vector3d(60, -40, 0));
    const Vector3d back = engine->getNodePlanePointFromViewport(g, Vector2di(p.X, p.Y));
    EXPECT_NEAR(back.x, 60.0f, 15.0f);
    EXPECT_NEAR(back.y, -40.0f, 15.0f);
    EXPECT_NEAR(back.z, 0.0f, 1e-2f);
    EXPECT_EQ(engine->getNodePlanePointFromViewport(nullptr, Vector2di(p.X, p.Y)).z, 0.0f);
}

// Nothing of one pick's scene walk is kept for the next: moved, added and
// released geometries count at once, and hidden nodes are restored.
TEST_F(PickingTest, EachPickSeesTheSceneAsItIsNow)
{
    Geometry3D* a = load("quad.obj", Vector3d(0, 0, 100));
    Geometry3D* b = load("quad.obj", Vector3d(400, 0, 0));
    ASSERT_TRUE(a && b);
    frame();
    const vela::core::position2di centre = pixelOf(Vector3d(0, 0, 0));
    for (bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "triangle test" : "bounding boxes");
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{a}));

        b->setTranslation(Vector3d(0, 0, 200));  // moved in front of a
        frame();
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{b, a}));

        Geometry3D* c = load("quad.obj", Vector3d(0, 0, 300));  // added in front of both
        ASSERT_TRUE(c);
        frame();
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{c, b, a}));

        all.pop_back();
        EXPECT_TRUE(renderer->releaseGeometry(c));
        frame();
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{b, a}));

        b->setTranslation(Vector3d(400, 0, 0));
        frame();
        EXPECT_EQ(pick(centre, triangles), (std::vector<IGeometry*>{a}));
        EXPECT_TRUE(a->isPickingEnabled());
        EXPECT_TRUE(b->isPickingEnabled());
    }
}


// Picks repeated without a frame in between, the scene changed between them
// (moved, turned, scaled, hidden, picking switched, added, released, given a
// parent, the coordinate system moved), answer as a brute-force ray test over
// the scene as it is at each pick (in the same order with the triangle test).
TEST_F(PickingTest, RepeatedPicksFollowChangesWithoutAFrame)
{
    loadTwelve();
    frame();
    int hits = 0;
    auto agree = [&](const char* after) { hits += expectPicksAsBruteForce(after); };
    agree("start");
    all[0]->setTranslation(Vector3d(10, 20, 200));
    agree("moved");
    all[1]->setRotation(Rotation(0.9f, 0.3f, 0.2f));
    agree("turned");
    all[2]->setScale(2.5f);
    agree("scaled");
    all[3]->setVisible(false);
    agree("hidden");
    all[3]->setVisible(true);
    all[4]->setPickingEnabled(false);
    agree("picking switched off");
    Geometry3D* added = load("quad.obj", Vector3d(30, -10, 250));
    ASSERT_TRUE(added);
    agree("added");
    Geometry3D* gone = all[5];
    all.erase(all.begin() + 5);
    EXPECT_TRUE(renderer->releaseGeometry(gone));
    agree("released");
    all[6]->setParentGeometry(all[0]);
    agree("given a parent");
    all[0]->setTranslation(Vector3d(-60, 0, 150));
    agree("parent moved");
    std::map<int32_t, TrackingValues> values;
    values[1].state = ETS_TRACKING;
    values[1].translation = Vector3d(40, -30, -1200);
    values[1].rotation = Rotation(0.1f, 0.2f, 0.05f);
    renderer->setTrackingValues(values, true);
    agree("coordinate system moved");
    EXPECT_GT(hits, 500);
}

// Picks between frames (a tap while the scene is drawn): each change made
// before a frame, or by the frame itself (an animation playing, the tracked
// pose), is seen by the picks after it, as a brute-force ray test sees it.
TEST_F(PickingTest, PicksBetweenFramesFollowWhatTheFramesChanged)
{
    loadTwelve();
    CustomAnimation sweep;
    AnimationKeyFrame from, to;
    from.index = 0;
    from.translation = Vector3d(-150, -60, 100);
    to.index = 1;
    to.translation = Vector3d(150, 60, 300);
    to.rotation = Rotation(0.4f, 0.8f, 0.2f);
    sweep.keyframes.push_back(from);
    sweep.keyframes.push_back(to);
    ASSERT_TRUE(all[8]->setCustomAnimation("sweep", sweep));
    Geometry3D* added = nullptr;
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"nothing changed", [] {}},
        {"moved", [&] { all[0]->setTranslation(Vector3d(10, 20, 200)); }},
        {"turned and scaled", [&] {
             all[1]->setRotation(Rotation(0.9f, 0.3f, 0.2f));
             all[2]->setScale(2.5f);
         }},
        {"hidden", [&] { all[3]->setVisible(false); }},
        {"shown", [&] { all[3]->setVisible(true); }},
        {"added", [&] { added = load("quad.obj", Vector3d(30, -10, 250)); }},
        {"released", [&] {
             all.erase(std::find(all.begin(), all.end(), added));
             EXPECT_TRUE(renderer->releaseGeometry(added));
         }},
        {"given a parent", [&] { all[6]->setParentGeometry(all[0]); }},
        {"parent moved", [&] { all[0]->setTranslation(Vector3d(-60, 0, 150)); }},
        {"animation started", [&] { all[8]->startAnimation("sweep", true); }},
        {"animation halfway", [&] { all[8]->setCurrentFrame(0.5f, EAT_CUSTOM_ONLY); }},
        {"animation at its end", [&] { all[8]->setCurrentFrame(1.0f, EAT_CUSTOM_ONLY); }},
        {"coordinate system moved", [&] { trackCOS(1, Vector3d(40, -30, -1200), Rotation(0.1f, 0.2f, 0.05f)); }},
        {"coordinate system lost", [&] { trackCOS(2, Vector3d(0, 0, -1000)); }},
    };
    frame();
    int hits = expectPicksAsBruteForce("first frame");
    for (const auto& step : steps) {
        step.change();
        frame();
        hits += expectPicksAsBruteForce(step.name);
        frame();  // a frame that changes nothing more
        hits += expectPicksAsBruteForce(step.name);
    }
    EXPECT_GT(hits, 500);
}

}  // namespace
}  // namespace trelvo
