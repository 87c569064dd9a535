// Unloading geometries (and changing their textures) takes a texture out of
// the driver exactly when no material of the scene or of a cached mesh uses
// it any more and it is not managed.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/Geometry3D.h"
#include "Rendering/Geometries/PlaneSceneNode.h"
#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"
#include "Rendering/Renderer/CameraSceneNode.h"
#include "Rendering/Renderer/TextureUseIndex.h"

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/nodes/ILightSceneNode.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

class GeometryTextureReleaseTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        dir = any.substr(0, any.size() - 2);
        writeWoodQuad(dir);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    vela::video::IVideoDriver* driver() { return engine->getVideoDriver(); }
    vela::scene::ISceneManager* scene() { return engine->getSceneManager(); }

    Geometry3D* load()
    {
        return dynamic_cast<Geometry3D*>(renderer->createGeometry(Path::fromUTF8(file("quad.obj").c_str()), Path()));
    }
    // A loaded model given the texture of an image file of that name (written once).
    Geometry3D* loadWith(const std::string& image)
    {
        if (!exists(file(image)))
            writeSolidImage(file(image), RGBA{40, 80, 120, 255});
        Geometry3D* g = load();
        if (g && !renderer->setTexture(g, Path::fromUTF8(file(image).c_str())))
            return nullptr;
        return g;
    }
    static bool exists(const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    }
    static vela::video::ITexture* textureOf(Geometry* g)
    {
        return g->getSceneNode()->getMaterial(0).TextureLayer[0].Texture;
    }
    static vela::io::path nameOf(const vela::video::ITexture* t) { return t->getName().getPath(); }
    bool inDriver(const vela::io::path& name) { return driver()->findTexture(name) != nullptr; }

    // The renderer's fast answer agrees with a walk of the whole scene for
    // every texture the driver holds.
    void expectIndexAgreesWithScene(const char* when)
    {
        SCOPED_TRACE(when);
        for (vela::u32 i = 0; i < driver()->getTextureCount(); ++i) {
            vela::video::ITexture* t = driver()->getTextureByIndex(i);
            EXPECT_EQ(engine->isTextureInUse(t), engine->isTextureUsedInScene(t))
                << vela::io::toNativePath(nameOf(t));
        }
    }

    // Counts node (on the list of other nodes, with texture in a material)
    // for an owner, then takes it out of the index and the tree as a
    // geometry's release does: the list stays current and no longer answers
    // for node. The caller keeps node alive, so that a list still naming it
    // answers wrongly instead of reading freed memory.
    void countThenTakeOut(vela::scene::ISceneNode* node, vela::video::ITexture* texture, const char* when)
    {
        SCOPED_TRACE(when);
        TextureUseIndex& index = engine->getTextureUseIndex();
        int owner = 0;
        const uint32_t ticket = index.count(&owner, node);
        EXPECT_TRUE(index.countsUse(texture));
        const TextureUseIndex::Removal removal = index.removing();
        ASSERT_TRUE(removal.listCurrent);
        EXPECT_EQ(index.handOver(&owner, ticket, [](vela::video::ITexture* handed, bool) { handed->drop(); }), node);
        node->remove();
        index.removed(removal, nullptr, 0);
        EXPECT_TRUE(index.removing().listCurrent);
        EXPECT_FALSE(index.isInUse(texture, scene()));
        expectIndexAgreesWithScene(when);
    }

    std::string dir;
};

// A texture shared by geometries leaves the driver with the last of them, in
// any order of unloading, and one changed away from on a geometry leaves when
// the other geometry changes away too.
TEST_F(GeometryTextureReleaseTest, SharedTextureLeavesWithItsLastUser)
{
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
    int round = 0;
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(round);
        const std::string image = "shared" + std::to_string(round++) + ".png";
        std::vector<Geometry3D*> g = {loadWith(image), loadWith(image), loadWith(image)};
        for (Geometry3D* one : g)
            ASSERT_TRUE(one);
        vela::video::ITexture* shared = textureOf(g[0]);
        ASSERT_EQ(textureOf(g[2]), shared);
        const vela::io::path name = nameOf(shared);
        for (size_t k = 0; k < order.size(); ++k) {
            frame();
            EXPECT_TRUE(renderer->unloadGeometry(g[static_cast<size_t>(order[k])]));
            EXPECT_EQ(inDriver(name), k + 1 < order.size()) << "after unload " << k;
        }
    }

    Geometry3D* a = loadWith("both.png");
    Geometry3D* b = loadWith("both.png");
    ASSERT_TRUE(a && b);
    const vela::io::path both = nameOf(textureOf(a));
    ASSERT_TRUE(renderer->setTexture(a, Path::fromUTF8(file("wood.png").c_str())));
    EXPECT_TRUE(inDriver(both));
    writeSolidImage(file("other.png"), RGBA{200, 10, 10, 255});
    ASSERT_TRUE(renderer->setTexture(b, Path::fromUTF8(file("other.png").c_str())));
    EXPECT_FALSE(inDriver(both));
    expectIndexAgreesWithScene("after changing textures");
}

// A geometry's own texture stays after its unload while anything else uses
// it: a plain engine node (under the root, under the geometries' coordinate
// system, under another geometry's node, added or given the texture after an
// earlier unload looked at the scene), a mesh in the cache, or the managed
// list. Without that user the next geometry's unload takes it away.
TEST_F(GeometryTextureReleaseTest, TextureUsedByAnotherHolderStays)
{
    struct Case {
        const char* name;
        // Makes something other than the geometry use t; returns how to undo it.
        std::function<std::function<void()>(vela::video::ITexture* t, Geometry3D* other)> use;
    };
    auto plainNode = [this](vela::scene::ISceneNode* parent, vela::video::ITexture* t) {
        vela::scene::IMeshSceneNode* cube = scene()->addCubeSceneNode(1.0f, parent);
        cube->getMaterial(0).setTexture(2, t);
        return std::function<void()>([cube] { cube->remove(); });
    };
    const Case cases[] = {
        {"plain node under the root", [&](vela::video::ITexture* t, Geometry3D*) { return plainNode(nullptr, t); }},
        {"plain node in coordinate system 1",
         [&](vela::video::ITexture* t, Geometry3D*) { return plainNode(engine->getCOSNode(1), t); }},
        {"plain node under another geometry",
         [&](vela::video::ITexture* t, Geometry3D* other) { return plainNode(other->getSceneNode(), t); }},
        {"plain node under a geometry loaded after an unload looked at the scene",
         [&](vela::video::ITexture* t, Geometry3D*) {
             Geometry3D* late = load();
             const std::function<void()> undo = plainNode(late->getSceneNode(), t);
             return std::function<void()>([this, late, undo] {
                 undo();
                 renderer->unloadGeometry(late);
             });
         }},
        {"existing plain node given the texture later",
         [&](vela::video::ITexture* t, Geometry3D*) {
             vela::scene::IMeshSceneNode* cube = scene()->addCubeSceneNode(1.0f, nullptr);
             // An unload with the node in place, before it takes the texture.
             Geometry3D* first = loadWith("first.png");
             renderer->unloadGeometry(first);
             cube->getMaterial(0).setTexture(4, t);
             return std::function<void()>([cube] { cube->remove(); });
         }},
        {"mesh in the cache",
         [&](vela::video::ITexture* t, Geometry3D*) {
             vela::scene::IAnimatedMesh* mesh = scene()->getMesh(vela::io::fromNativePath(file("quad.obj").c_str()));
             vela::video::SMaterial& m = mesh->getMeshBuffer(0)->getMaterial();
             vela::video::ITexture* before = m.TextureLayer[6].Texture;
             m.TextureLayer[6].Texture = t;
             return std::function<void()>([&m, before] { m.TextureLayer[6].Texture = before; });
         }},
        {"managed list",
         [&](vela::video::ITexture* t, Geometry3D*) {
             engine->addManagedTexture(t);
             return std::function<void()>([this, t] { engine->releaseManagedTexture(t); });
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = "own" + std::to_string(round++) + ".png";
        Geometry3D* keeper = load();  // keeps the model's mesh in the cache
        Geometry3D* g = loadWith(image);
        Geometry3D* next = loadWith(image);
        ASSERT_TRUE(keeper && g && next);
        vela::video::ITexture* t = textureOf(g);
        const vela::io::path name = nameOf(t);
        frame();
        // An unload first, so the renderer has looked at the scene once.
        renderer->unloadGeometry(load());
        const std::function<void()> undo = c.use(t, keeper);
        EXPECT_TRUE(renderer->unloadGeometry(g));
        EXPECT_TRUE(inDriver(name));
        EXPECT_TRUE(renderer->unloadGeometry(next));
        EXPECT_TRUE(inDriver(name));
        expectIndexAgreesWithScene(c.name);
        undo();
        if (inDriver(name)) {
            // Nothing uses it now: a geometry given it and unloaded takes it along.
            Geometry3D* last = loadWith(image);
            ASSERT_TRUE(last);
            EXPECT_TRUE(renderer->unloadGeometry(last));
        }
        EXPECT_FALSE(inDriver(name));
        EXPECT_TRUE(renderer->unloadGeometry(keeper));
    }
}

// The index forgets the owner it is given whatever ticket comes with it (its
// own, another owner's, a stale or an unknown one), and only that owner.
TEST_F(GeometryTextureReleaseTest, ForgettingTakesTheOwnerWhateverTicketComesWithIt)
{
    Geometry3D* a = loadWith("ticket-a.png");
    Geometry3D* b = loadWith("ticket-b.png");
    ASSERT_TRUE(a && b);
    TextureUseIndex& index = engine->getTextureUseIndex();
    vela::video::ITexture* ta = textureOf(a);
    vela::video::ITexture* tb = textureOf(b);
    const struct {
        const char* name;
        bool ownTicket;       // a's ticket, else b's
        uint32_t otherTicket;  // used when not 0
    } cases[] = {
        {"its own", true, 0},
        {"another owner's", false, 0},
        {"unknown", false, 123456},
        {"none", false, TextureUseIndex::kNoTicket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t ticketA = index.count(a, a->getSceneNode());
        const uint32_t ticketB = index.count(b, b->getSceneNode());
        ASSERT_TRUE(index.countsUse(ta));
        const uint32_t ticket = c.otherTicket ? c.otherTicket : c.ownTicket ? ticketA : ticketB;
        std::vector<const vela::video::ITexture*> told;
        index.forget(a, ticket, [&](const vela::video::ITexture* t, bool stillCounted) {
            told.push_back(t);
            EXPECT_FALSE(stillCounted && t == ta);
        });
        EXPECT_NE(std::find(told.begin(), told.end(), ta), told.end());
        EXPECT_FALSE(index.countsUse(ta));
        EXPECT_FALSE(index.isCounted(a->getSceneNode()));
        EXPECT_TRUE(index.countsUse(tb));
        EXPECT_TRUE(index.isCounted(b->getSceneNode()));
        // Forgetting again finds nothing to tell.
        told.clear();
        index.forget(a, ticketA, [&](const vela::video::ITexture* t, bool) { told.push_back(t); });
        EXPECT_TRUE(told.empty());
    }
    index.count(a, a->getSceneNode());
    a->setTextureUseTicket(TextureUseIndex::kNoTicket);
    EXPECT_TRUE(renderer->unloadGeometry(a));
    EXPECT_FALSE(index.countsUse(ta));
    EXPECT_TRUE(renderer->unloadGeometry(b));
    EXPECT_FALSE(index.countsUse(tb));
}

// A node counted with few or many textures (in place or beyond), then again
// with another number: the index answers for each exactly while the node has
// it, and forgetting tells each of them once.
TEST_F(GeometryTextureReleaseTest, CountsAnyNumberOfTexturesOfANode)
{
    std::vector<Geometry3D*> keepers;
    std::vector<vela::video::ITexture*> t;
    for (int i = 0; i < 5; ++i) {
        keepers.push_back(loadWith("layer" + std::to_string(i) + ".png"));
        ASSERT_TRUE(keepers.back());
        t.push_back(textureOf(keepers.back()));
    }
    Geometry3D* g = load();
    ASSERT_TRUE(g);
    vela::video::SMaterial& m = g->getSceneNode()->getMaterial(0);
    const vela::video::SMaterial original = m;
    TextureUseIndex& index = engine->getTextureUseIndex();
    const struct {
        int first;  // layers set
        int then;   // layers set when counted again
    } cases[] = {{1, 2}, {2, 1}, {2, 3}, {3, 5}, {5, 2}, {4, 0}, {0, 3}};
    auto setLayers = [&](int count) {
        for (vela::u32 l = 0; l < TextureUseIndex::kNodeLayers; ++l)
            m.TextureLayer[l].Texture = static_cast<int>(l) < count ? t[l] : nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.then));
        for (Geometry3D* k : keepers)
            index.forget(k);
        setLayers(c.first);
        index.count(g, g->getSceneNode());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(index.countsUse(t[i]), i < c.first) << i;
        setLayers(c.then);
        const uint32_t ticket = index.count(g, g->getSceneNode());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(index.countsUse(t[i]), i < c.then) << i;
        std::vector<const vela::video::ITexture*> told;
        index.forget(g, ticket, [&](const vela::video::ITexture* texture, bool stillCounted) {
            EXPECT_FALSE(stillCounted);
            told.push_back(texture);
        });
        ASSERT_EQ(told.size(), static_cast<size_t>(c.then));
        for (int i = 0; i < c.then; ++i)
            EXPECT_EQ(std::count(told.begin(), told.end(), t[i]), 1) << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(index.countsUse(t[i])) << i;
    }
    m = original;
    index.count(g, g->getSceneNode());
    for (Geometry3D* k : keepers)
        index.count(k, k->getSceneNode());
    expectIndexAgreesWithScene("counted again");
    EXPECT_TRUE(renderer->unloadGeometry(g));
    for (Geometry3D* k : keepers)
        EXPECT_TRUE(renderer->unloadGeometry(k));
    expectIndexAgreesWithScene("all unloaded");
}

// The index holds one reference to a texture while any owner counts it,
// whatever the number of owners and recounts: forgetting the owners hands
// that reference over (or drops it) with the last of them only.
TEST_F(GeometryTextureReleaseTest, TheIndexHoldsOneReferenceToEachCountedTexture)
{
    TextureUseIndex& index = engine->getTextureUseIndex();
    const unsigned char pixel[4] = {5, 6, 7, 255};
    vela::video::ITexture* t = engine->createSolidTexture("one-reference", pixel);
    ASSERT_TRUE(t);
    const vela::s32 alone = t->getReferenceCount();
    std::vector<vela::scene::IMeshSceneNode*> cubes;
    int owners[3];
    for (int i = 0; i < 3; ++i) {
        cubes.push_back(scene()->addCubeSceneNode(1.0f, engine->getCOSNode(1)));
        cubes.back()->getMaterial(0).setTexture(i % 2 ? 0 : 4, t);
        index.count(&owners[i], cubes.back());
        EXPECT_EQ(t->getReferenceCount(), alone + 1) << i;
    }
    index.count(&owners[1], cubes[1]);  // counted again
    EXPECT_EQ(t->getReferenceCount(), alone + 1);
    index.forget(&owners[0]);
    EXPECT_EQ(t->getReferenceCount(), alone + 1);
    std::vector<bool> stillCounted;
    vela::scene::ISceneNode* node = index.handOver(&owners[1], TextureUseIndex::kNoTicket,
                                                   [&](vela::video::ITexture* handed, bool still) {
                                                       EXPECT_EQ(handed, t);
                                                       stillCounted.push_back(still);
                                                   });
    EXPECT_EQ(node, cubes[1]);
    EXPECT_EQ(stillCounted, std::vector<bool>{true});
    EXPECT_EQ(t->getReferenceCount(), alone + 1);
    stillCounted.clear();
    index.handOver(&owners[2], TextureUseIndex::kNoTicket, [&](vela::video::ITexture* handed, bool still) {
        EXPECT_EQ(handed, t);
        stillCounted.push_back(still);
    });
    EXPECT_EQ(stillCounted, std::vector<bool>{false});
    // The last owner's hand-over came with the index's reference.
    EXPECT_EQ(t->getReferenceCount(), alone + 1);
    t->drop();
    EXPECT_EQ(t->getReferenceCount(), alone);
    EXPECT_FALSE(index.countsUse(t));
    for (vela::scene::IMeshSceneNode* cube : cubes)
        cube->remove();
    driver()->removeTexture(t);
}

// A node the list of other nodes holds leaves the list as it is counted: a
// removal that leaves the counted node out (as a geometry's release does)
// keeps the list right, and the next question does not meet the node.
TEST_F(GeometryTextureReleaseTest, ACountedNodeLeavesTheListOfOtherNodes)
{
    TextureUseIndex& index = engine->getTextureUseIndex();
    const unsigned char pixel[4] = {50, 60, 70, 255};
    vela::video::ITexture* t = engine->createSolidTexture("listed-then-counted", pixel);
    ASSERT_TRUE(t);
    vela::scene::IMeshSceneNode* cube = scene()->addCubeSceneNode(1.0f, engine->getCOSNode(1));
    cube->getMaterial(0).setTexture(0, t);
    // Uncounted: the question lists it among the other nodes.
    EXPECT_TRUE(index.isInUse(t, scene()));
    cube->grab();
    countThenTakeOut(cube, t, "the node left");
    cube->drop();
    driver()->removeTexture(t);
}

// Nodes whose materials stay put (the camera, the line and point lists, a
// plane, a light) are looked at through their materials' addresses: a texture
// set on any node layer of theirs after the list was made is in use, and no
// longer once it is taken off again; a plane that gets counted leaves the list
// with all its entries.
TEST_F(GeometryTextureReleaseTest, NodesWithFixedMaterialsAreLookedAtAsTheyAreNow)
{
    TextureUseIndex& index = engine->getTextureUseIndex();
    const unsigned char pixel[4] = {90, 30, 60, 255};
    vela::video::ITexture* t = engine->createSolidTexture("on-a-fixed-node", pixel);
    ASSERT_TRUE(t);
    Geometry3D* g = load();
    ASSERT_TRUE(g);
    vela::scene::PlaneSceneNode* plane = new vela::scene::PlaneSceneNode(
        engine->getCOSNode(1), scene(), vela::core::vector3df(0, 0, 0), vela::core::dimension2d<vela::f32>(1, 1), false);
    vela::scene::ISceneNode* light = scene()->addLightSceneNode(engine->getCOSNode(1));
    ASSERT_TRUE(light);
    EXPECT_TRUE(plane->hasFixedMaterials());
    EXPECT_TRUE(light->hasFixedMaterials());
    EXPECT_TRUE(scene()->getRootSceneNode()->hasFixedMaterials());
    // The list is made now, before any of them has the texture.
    EXPECT_FALSE(index.isInUse(t, scene()));
    ASSERT_TRUE(index.removing().listCurrent);
    const struct {
        const char* name;
        vela::scene::ISceneNode* node;
    } nodes[] = {
        {"camera", engine->getCameraNode()},
        {"lines", engine->getLineRenderNode()},
        {"points", engine->getPointRenderNode()},
        {"plane", plane},
    };
    for (const auto& n : nodes) {
        ASSERT_TRUE(n.node->hasFixedMaterials()) << n.name;
        vela::video::SMaterial& m = n.node->getMaterial(0);
        for (vela::u32 layer = 0; layer < TextureUseIndex::kNodeLayers; ++layer) {
            SCOPED_TRACE(std::string(n.name) + " layer " + std::to_string(layer));
            vela::video::ITexture* had = m.TextureLayer[layer].Texture;
            m.TextureLayer[layer].Texture = t;
            EXPECT_TRUE(index.removing().listCurrent);
            EXPECT_TRUE(index.isInUse(t, scene()));
            expectIndexAgreesWithScene("set");
            m.TextureLayer[layer].Texture = had;
            EXPECT_FALSE(index.isInUse(t, scene()));
        }
    }
    // Counted, the plane leaves the list: once it is out of the tree its
    // material answers no more.
    plane->getMaterial(0).setTexture(2, t);
    countThenTakeOut(plane, t, "the plane left");
    plane->drop();
    light->remove();
    driver()->removeTexture(t);
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

// A subtree hung into the tree between adding and added keeps the index's list
// of uncounted nodes current: its uncounted nodes join it, counted and bare
// ones do not. A list that was stale when adding began stays stale.
TEST_F(GeometryTextureReleaseTest, AddedSubtreeJoinsTheListOfOtherNodes)
{
    TextureUseIndex& index = engine->getTextureUseIndex();
    const struct {
        const char* name;
        bool inSubtree;      // the subtree's cube uses the texture
        bool staleBefore;    // a plain node outside uses it, added before adding began
    } cases[] = {
        {"uncounted textured node in the subtree", true, false},
        {"nothing uses it", false, false},
        {"outside node added before", false, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char pixel[4] = {10, 20, 30, 255};
        const std::string name = "added" + std::to_string(round++);
        vela::video::ITexture* t = engine->createSolidTexture(name.c_str(), pixel);
        ASSERT_TRUE(t);
        Geometry3D* g = loadWith("added.png");
        ASSERT_TRUE(g);
        // A question, so the list is current.
        EXPECT_FALSE(index.isInUse(t, scene()));
        vela::scene::IMeshSceneNode* outside = nullptr;
        if (c.staleBefore) {
            outside = scene()->addCubeSceneNode(1.0f, nullptr);
            outside->getMaterial(0).setTexture(3, t);
        }
        const TextureUseIndex::Removal adding = index.adding();
        vela::scene::ISceneNode* holder = scene()->addDummyTransformationSceneNode(engine->getCOSNode(1), -1);
        vela::scene::IMeshSceneNode* cube = scene()->addCubeSceneNode(1.0f, holder);
        if (c.inSubtree)
            cube->getMaterial(0).setTexture(1, t);
        index.added(adding, holder);
        EXPECT_EQ(index.isInUse(t, scene()), c.inSubtree || c.staleBefore);
        expectIndexAgreesWithScene(c.name);
        holder->remove();
        if (outside)
            outside->remove();
        EXPECT_FALSE(index.isInUse(t, scene()));
        driver()->removeTexture(t);
        EXPECT_TRUE(renderer->unloadGeometry(g));
    }
}

// The first load lists the scene's other nodes (the tree is small then) and
// the loads after it keep that list, with or without textures of their own:
// the first question after them finds it current, and the answers are the
// scene's.
TEST_F(GeometryTextureReleaseTest, LoadsKeepTheListOfOtherNodesFromTheFirstOn)
{
    TextureUseIndex& index = engine->getTextureUseIndex();
    ASSERT_FALSE(index.removing().listCurrent);  // nothing has asked yet
    std::vector<Geometry3D*> loaded;
    for (int i = 0; i < 12; ++i) {
        Geometry3D* g = load();
        ASSERT_TRUE(g);
        loaded.push_back(g);
        if (i % 3 == 0) {
            const unsigned char pixels[16] = {static_cast<unsigned char>(i), 1, 2, 255, 3, 4, 5, 255,
                                              6, 7, 8, 255, 9, 10, 11, 255};
            const std::string name = "own" + std::to_string(i);
            ASSERT_TRUE(renderer->setTexture(g, stlcompat::String(name.c_str()), pixels, 2, 2, common::ECF_RGBA8, false));
        }
        EXPECT_TRUE(index.removing().listCurrent) << i;
    }
    expectIndexAgreesWithScene("after the loads");
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_TRUE(renderer->unloadGeometry(loaded[i]));
        expectIndexAgreesWithScene(("after unload " + std::to_string(i)).c_str());
    }
}

// Through loading, retexturing, occlusion, parenting and coordinate-system
// changes, the renderer's answer for every texture equals a walk of the scene.
TEST_F(GeometryTextureReleaseTest, IndexAgreesWithTheSceneThroughChanges)
{
    std::vector<Geometry3D*> g;
    for (int i = 0; i < 6; ++i) {
        g.push_back(loadWith("t" + std::to_string(i % 4) + ".png"));
        ASSERT_TRUE(g.back());
    }
    expectIndexAgreesWithScene("loaded");
    g[1]->setOcclusionMode(true);
    expectIndexAgreesWithScene("occluded");
    g[2]->setParentGeometry(g[3]);
    g[4]->setCoordinateSystemID(2);
    frame();
    expectIndexAgreesWithScene("parented and moved");
    const unsigned char pixels[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    ASSERT_TRUE(renderer->setTexture(g[0], "pixels", pixels, 2, 2, common::ECF_RGBA8, false));
    expectIndexAgreesWithScene("pixels");
    EXPECT_TRUE(renderer->unloadGeometry(g[3]));
    expectIndexAgreesWithScene("parent unloaded");
    g[1]->setOcclusionMode(false);
    EXPECT_TRUE(renderer->unloadGeometry(g[0]));
    EXPECT_TRUE(renderer->unloadGeometry(g[5]));
    expectIndexAgreesWithScene("more unloaded");
    EXPECT_EQ(driver()->findTexture("pixels"), nullptr);
}

// Hundreds of geometries come and go a few at a time, most with a texture of
// their own (node, texture and bookkeeping addresses get reused): each own
// texture leaves with its geometry, the model's texture stays while the model
// is loaded, and the renderer's answer stays that of a walk of the scene.
TEST_F(GeometryTextureReleaseTest, AnswersStayRightThroughManyLoadsAndUnloads)
{
    const unsigned char pixels[16] = {9, 8, 7, 255, 6, 5, 4, 255, 3, 2, 1, 255, 0, 1, 2, 255};
    std::vector<Geometry3D*> live;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        Geometry3D* g = load();
        ASSERT_TRUE(g);
        if (i % 3 != 0) {
            ASSERT_TRUE(renderer->setTexture(g, ("own" + std::to_string(i)).c_str(), pixels, 2, 2,
                                             common::ECF_RGBA8, false));
        }
        live.push_back(g);
        while (live.size() > 3 + static_cast<size_t>(i % 4)) {
            const vela::io::path name = nameOf(textureOf(live.front()));
            const bool own = vela::io::toNativePath(name).rfind("own", 0) == 0;
            EXPECT_TRUE(renderer->unloadGeometry(live.front()));
            live.erase(live.begin());
            EXPECT_EQ(inDriver(name), !own);
        }
        if (i % 30 == 0)
            expectIndexAgreesWithScene("loading and unloading");
    }
    const vela::io::path wood = nameOf(textureOf(live.front()));
    for (Geometry3D* g : live)
        EXPECT_TRUE(renderer->unloadGeometry(g));
    expectIndexAgreesWithScene("all unloaded");
    // The model's mesh left the cache with its last geometry, and its texture with it.
    EXPECT_FALSE(scene()->getMeshCache()->isMeshLoaded(vela::io::fromNativePath(file("quad.obj").c_str())));
    EXPECT_FALSE(inDriver(wood));
}

}  // namespace
}  // namespace trelvo
