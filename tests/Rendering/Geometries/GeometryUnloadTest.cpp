// What unloading a model geometry takes out of the scene and the driver: its
// node with the renderer's nodes that hold it, the model's textures once the
// mesh leaves the cache, and the hardware buffers of the model's mesh.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/Geometry3D.h"

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/images/IImage.h"
#include "engine/video/materials/SMaterial.h"

#include <functional>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

class GeometryUnloadTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        dir = any.substr(0, any.size() - 2);
        writeWoodQuad(dir);
        writeSolidImage(file("paint.png"), RGBA{40, 80, 120, 255});
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    vela::video::IVideoDriver* driver() { return engine->getVideoDriver(); }
    vela::scene::ISceneManager* scene() { return engine->getSceneManager(); }
    vela::scene::IMeshCache* cache() { return scene()->getMeshCache(); }

    Geometry3D* load()
    {
        return dynamic_cast<Geometry3D*>(renderer->createGeometry(Path::fromUTF8(file("quad.obj").c_str()), Path()));
    }
    // A model whose node shows paint.png instead of the model's wood.png, which
    // only the mesh's buffers keep then.
    Geometry3D* loadPainted()
    {
        Geometry3D* g = load();
        if (g && !renderer->setTexture(g, Path::fromUTF8(file("paint.png").c_str())))
            return nullptr;
        return g;
    }
    vela::scene::IAnimatedMesh* cachedModel() { return cache()->getMeshByName(meshName()); }
    vela::io::path meshName() { return scene()->getFileSystem()->getAbsolutePath(vela::io::fromNativePath(file("quad.obj").c_str())); }
    bool woodInDriver() { return findWood() != nullptr; }
    vela::video::ITexture* findWood()
    {
        for (vela::u32 i = 0; i < driver()->getTextureCount(); ++i) {
            vela::video::ITexture* t = driver()->getTextureByIndex(i);
            const std::string name = vela::io::toNativePath(t->getName().getPath());
            if (name.size() >= 8 && name.compare(name.size() - 8, 8, "wood.png") == 0)
                return t;
        }
        return nullptr;
    }

    static int subtreeSize(const vela::scene::ISceneNode* node)
    {
        int size = 1;
        for (const vela::scene::ISceneNode* child : node->getChildren())
            size += subtreeSize(child);
        return size;
    }

    std::string dir;
};

// The textures only the model's mesh buffers show are looked at when the mesh
// may leave the cache: they stay while the cache keeps the mesh for other
// geometries or holders, and leave with the mesh, or with the geometry when
// the cache no longer keeps the mesh (even while others hold it).
TEST_F(GeometryUnloadTest, ModelTexturesLeaveWhenTheMeshMayLeaveTheCache)
{
    struct Case {
        const char* name;
        int geometries;      // painted geometries of the model
        int holders;         // references the test holds on the mesh meanwhile
        bool outOfTheCache;  // taken out of the cache before the unloads
        std::vector<bool> woodAfterEachUnload;
    };
    const Case cases[] = {
        {"one geometry", 1, 0, false, {false}},
        {"the cache keeps the mesh for the others", 3, 0, false, {true, true, false}},
        {"a mesh held outside the cache", 1, 1, true, {false}},
        {"a mesh held twice outside the cache", 1, 2, true, {false}},
        {"the cache keeps the mesh for another holder", 1, 1, false, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Geometry3D*> g;
        for (int i = 0; i < c.geometries; ++i) {
            g.push_back(loadPainted());
            ASSERT_TRUE(g.back());
        }
        ASSERT_TRUE(woodInDriver());
        vela::scene::IAnimatedMesh* mesh = cachedModel();
        ASSERT_TRUE(mesh);
        for (int i = 0; i < c.holders; ++i)
            mesh->grab();
        if (c.outOfTheCache) {
            cache()->removeMesh(mesh);
            ASSERT_FALSE(cachedModel());
        }
        frame();
        for (size_t k = 0; k < g.size(); ++k) {
            EXPECT_TRUE(renderer->unloadGeometry(g[k]));
            EXPECT_EQ(woodInDriver(), c.woodAfterEachUnload[k]) << "after unload " << k;
            const bool cached = !c.outOfTheCache && (k + 1 < g.size() || c.holders > 0);
            EXPECT_EQ(cachedModel() == mesh, cached) << "after unload " << k;
        }
        for (int i = 0; i < c.holders; ++i)
            mesh->drop();
        cache()->clearUnusedMeshes();
    }
}

// Unloading gives up the hardware buffers of the model's mesh when the driver
// made some, also while other geometries still show the mesh (the next draw
// makes them again); a driver that made none is left without any.
TEST_F(GeometryUnloadTest, UnloadingGivesUpTheHardwareBuffersOfTheModel)
{
    struct Case {
        const char* name;
        vela::scene::E_HARDWARE_MAPPING hint;
        int geometries;
    };
    const Case cases[] = {
        {"buffers in memory", vela::scene::EHM_NEVER, 1},
        {"static buffers", vela::scene::EHM_STATIC, 1},
        {"static buffers of a shared mesh", vela::scene::EHM_STATIC, 2},
    };
    driver()->setMinHardwareBufferVertexCount(0);
    trackCOS(1, Vector3d(0, 0, -1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Geometry3D*> g;
        for (int i = 0; i < c.geometries; ++i) {
            g.push_back(load());
            ASSERT_TRUE(g.back());
        }
        vela::scene::IAnimatedMesh* mesh = cachedModel();
        ASSERT_TRUE(mesh);
        mesh->setHardwareMappingHint(c.hint);
        frame();
        EXPECT_EQ(driver()->hasHardwareBuffers(), c.hint != vela::scene::EHM_NEVER);
        for (Geometry3D* one : g) {
            EXPECT_TRUE(renderer->unloadGeometry(one));
            EXPECT_FALSE(driver()->hasHardwareBuffers());
            frame();
        }
    }
}

// The node leaves with the renderer's nodes above it that hold nothing else
// (the transformation node, and the "RTS" node of a geometry placed relative
// to the screen); a holder that keeps another node stays with it, and one
// kept elsewhere leaves the scene without the geometry's node.
TEST_F(GeometryUnloadTest, TheNodeLeavesWithTheHoldersThatKeepNothingElse)
{
    struct Case {
        const char* name;
        bool relativeToScreen;
        // Changes the geometry's holders before the unload; returns the check after it.
        std::function<std::function<void()>(Geometry3D* g)> prepare;
    };
    auto nothing = [](Geometry3D*) { return std::function<void()>([] {}); };
    const Case cases[] = {
        {"in a coordinate system", false, nothing},
        {"relative to the screen", true, nothing},
        {"a holder with another child", false,
         [this](Geometry3D* g) {
             vela::scene::ISceneNode* holder = g->getSceneNode()->getParent();
             vela::scene::ISceneNode* other = scene()->addEmptySceneNode(holder);
             return std::function<void()>([this, holder, other] {
                 EXPECT_EQ(holder->getParent(), engine->findCOSNode(1));
                 ASSERT_EQ(holder->getChildren().size(), 1u);
                 EXPECT_EQ(*holder->getChildren().begin(), other);
                 holder->remove();
             });
         }},
        {"a holder kept elsewhere", false,
         [](Geometry3D* g) {
             vela::scene::ISceneNode* holder = g->getSceneNode()->getParent();
             holder->grab();
             return std::function<void()>([holder] {
                 EXPECT_EQ(holder->getParent(), nullptr);
                 EXPECT_TRUE(holder->getChildren().empty());
                 EXPECT_EQ(holder->getReferenceCount(), 1);
                 holder->drop();
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry3D* g = load();
        ASSERT_TRUE(g);
        if (c.relativeToScreen)
            g->setRelativeToScreen(IGeometry::ANCHOR_TL, 0);
        frame();
        vela::scene::ISceneNode* parent = c.relativeToScreen ? engine->getScreenNode() : engine->getCOSNode(1);
        ASSERT_EQ(g->getAttachmentNode()->getParent(), parent);
        const int before = subtreeSize(scene()->getRootSceneNode());
        const int below = subtreeSize(g->getAttachmentNode());
        ASSERT_EQ(below, c.relativeToScreen ? 3 : 2);
        const std::function<void()> check = c.prepare(g);
        const int kept = subtreeSize(scene()->getRootSceneNode()) - before;
        EXPECT_TRUE(renderer->unloadGeometry(g));
        check();
        EXPECT_EQ(subtreeSize(scene()->getRootSceneNode()), before - below) << kept;
        frame();
    }
}

// The layers of the node's materials beyond those the texture-use index counts
// are rarely set; a texture only they show leaves with the geometry (once),
// and one the node also shows in a counted layer the same.
TEST_F(GeometryUnloadTest, TexturesOfTheUncountedLayersLeaveWithTheGeometry)
{
    struct Case {
        const char* name;
        std::vector<int> layers;  // the layers of material 0 given a texture
        bool shared;              // one texture in all of them, else one each
    };
    const Case cases[] = {
        {"layer 5", {5}, false},
        {"layer 7", {7}, false},
        {"layers 5 and 6, one texture", {5, 6}, true},
        {"layers 6 and 7, a texture each", {6, 7}, false},
        {"a counted and an uncounted layer, one texture", {0, 7}, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry3D* keeper = load();  // keeps the model's mesh in the cache
        Geometry3D* g = load();
        ASSERT_TRUE(keeper && g);
        vela::video::SMaterial& m = g->getSceneNode()->getMaterial(0);
        std::vector<std::string> names;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            if (i == 0 || !c.shared) {
                unsigned char pixels[16] = {};
                pixels[0] = static_cast<unsigned char>(round);
                vela::video::IImage* image = driver()->createImageFromData(
                    vela::video::ECF_RGBA8, vela::core::dimension2du(2, 2), pixels, false, false);
                names.push_back("upper-" + std::to_string(round++));
                vela::video::ITexture* t = driver()->addTexture(names.back().c_str(), image);
                image->drop();
                ASSERT_TRUE(t);
            }
            m.TextureLayer[c.layers[i]].Texture = driver()->findTexture(names.back().c_str());
        }
        // Counted as the renderer counts a texture it sets.
        engine->getTextureUseIndex().recountNode(g->getSceneNode());
        frame();
        const vela::u32 textures = driver()->getTextureCount();
        EXPECT_TRUE(renderer->unloadGeometry(g));
        EXPECT_EQ(driver()->getTextureCount(), textures - names.size());
        for (const std::string& name : names)
            EXPECT_EQ(nullptr, driver()->findTexture(name.c_str())) << name;
        EXPECT_TRUE(woodInDriver());
        EXPECT_TRUE(renderer->unloadGeometry(keeper));
    }
}

}  // namespace
}  // namespace trelvo
