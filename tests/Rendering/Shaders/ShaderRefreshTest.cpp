// The shader refresh of the frame: a geometry whose choice inputs or material
// types changed since the last frame gets its programs chosen anew.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/support/QuadModelFiles.h"

#include "Rendering/Geometries/Geometry.h"
#include <trelvo/ILight.h>
#include "Rendering/Shaders/BuiltInShaders.h"

#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"

#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SMaterial.h"

#include <cstdio>
#include <functional>
#include <string>

namespace trelvo {
namespace {

using namespace rendertest;

class ShaderRefreshTest : public EngineRendererTest {
protected:
    Geometry* load()
    {
        IGeometry* g = renderer->createGeometry(Path::fromUTF8((files.dir + "/q.obj").c_str()), Path());
        return g ? static_cast<Geometry*>(g) : nullptr;
    }
    static int typeOf(Geometry* g) { return static_cast<int>(g->getSceneNode()->getMaterial(0).MaterialType); }
    int program(int entry) const { return engine->getBuiltInShader(entry).materialType; }

    benchsupport::QuadModelFiles files{"trelvo-shader-refresh"};
};

TEST_F(ShaderRefreshTest, ChangesBetweenFramesGetTheirProgramNextFrame)
{
    const struct {
        const char* what;
        std::function<void(Geometry*)> change;
        int entry;  // chosen in the frame after the change
    } cases[] = {
        {"material set back to solid", [](Geometry* g) { g->getSceneNode()->getMaterial(0).MaterialType =
                                                            vela::video::EMT_SOLID; }, 7},
        {"material set to the transparent base", [](Geometry* g) { g->getSceneNode()->getMaterial(0).MaterialType =
                                                                      vela::video::EMT_TRANSPARENT_VERTEX_ALPHA; }, 15},
        {"shader level 1", [](Geometry* g) { g->setShaderLevel(1); }, 11},
        {"render order", [](Geometry* g) { g->setRenderOrder(2); }, 15},
        {"made visible after a level change while hidden",
         [this](Geometry* g) {
             g->setVisible(false);
             frame();
             g->setShaderLevel(1);
             frame();
             g->setVisible(true);
         },
         11},
    };
    for (const auto& c : cases) {
        Geometry* g = load();
        ASSERT_NE(g, nullptr) << c.what;
        frame();
        ASSERT_EQ(typeOf(g), program(7)) << c.what;
        // Frames without a change keep the choice.
        frame();
        EXPECT_EQ(typeOf(g), program(7)) << c.what;
        c.change(g);
        frame();
        EXPECT_EQ(typeOf(g), program(c.entry)) << c.what;
        EXPECT_GE(program(c.entry), 0) << c.what;
        frame();
        EXPECT_EQ(typeOf(g), program(c.entry)) << c.what;
        EXPECT_TRUE(renderer->unloadGeometry(g)) << c.what;
    }
}

// A model of six materials: a type changed on any of them, the last ones
// included, gets its program back in the next frame.
TEST_F(ShaderRefreshTest, EveryMaterialOfAManyMaterialModelIsWatched)
{
    std::string obj = "mtllib six.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    std::string mtl;
    for (int m = 0; m < 6; ++m) {
        obj += "usemtl m" + std::to_string(m) + "\nf 1/1 2/2 3/3\n";
        mtl += "newmtl m" + std::to_string(m) + "\nKd 1 1 1\nmap_Kd q.ppm\n";
    }
    files.write("six.obj", obj);
    files.write("six.mtl", mtl);
    IGeometry* loaded = renderer->createGeometry(Path::fromUTF8((files.dir + "/six.obj").c_str()), Path());
    std::remove((files.dir + "/six.obj").c_str());
    std::remove((files.dir + "/six.mtl").c_str());
    ASSERT_NE(loaded, nullptr);
    Geometry* g = static_cast<Geometry*>(loaded);
    vela::scene::ISceneNode* node = g->getSceneNode();
    ASSERT_EQ(node->getMaterialCount(), 6u);
    frame();
    for (vela::u32 m = 0; m < 6; ++m) {
        ASSERT_EQ(static_cast<int>(node->getMaterial(m).MaterialType), program(7)) << m;
        node->getMaterial(m).MaterialType = vela::video::EMT_TRANSPARENT_VERTEX_ALPHA;
        frame();
        EXPECT_EQ(static_cast<int>(node->getMaterial(m).MaterialType), program(15)) << m;
        node->getMaterial(m).MaterialType = vela::video::EMT_SOLID;
        frame();
        EXPECT_EQ(static_cast<int>(node->getMaterial(m).MaterialType), program(7)) << m;
    }
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

TEST_F(ShaderRefreshTest, ANewGeometryGetsItsProgramInItsFirstFrameAndAfterRecovery)
{
    Geometry* first = load();
    ASSERT_NE(first, nullptr);
    frame();
    Geometry* second = load();
    ASSERT_NE(second, nullptr);
    frame();
    EXPECT_EQ(typeOf(first), program(7));
    EXPECT_EQ(typeOf(second), program(7));
    // Programs rebuilt after a lost context: both get the new ones.
    engine->reloadOpenGLResources();
    frame();
    EXPECT_GE(program(7), 0);
    EXPECT_EQ(typeOf(first), program(7));
    EXPECT_EQ(typeOf(second), program(7));
}

// A light switched on or off is seen by the programs of the very frame:
// the refresh after the light pass chooses again when the lights changed.
TEST_F(ShaderRefreshTest, TheFrameALightComesOrGoesDrawsWithTheMatchingProgram)
{
    trackCOS(1, Vector3d(0, 0, -1000));
    renderer->setClearColor(0, 0, 0, 255);
    Geometry* g = load();
    ASSERT_NE(g, nullptr);
    g->setScale(200.0f);
    g->setDynamicLightingEnabled(true);
    // Green and blue at the middle of the quad's four texels: a red light takes them away.
    auto greenAndBlue = [this] {
        int sum = 0;
        for (int dx : {-10, 10})
            for (int dy : {-10, 10}) {
                const Pixel p = shot(W / 2 + dx, H / 2 + dy);
                sum += p.g + p.b;
            }
        return sum;
    };
    frame();
    frame();
    EXPECT_EQ(typeOf(g), program(7));
    EXPECT_GT(greenAndBlue(), 3 * 240);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ILight* light = renderer->createLight();
        ASSERT_NE(light, nullptr);
        light->setType(ELIGHT_TYPE_DIRECTIONAL);
        light->setDiffuseColor(Vector3d(1, 0, 0));
        light->setDirection(Vector3d(0, 0, -1));
        frame();
        EXPECT_EQ(typeOf(g), program(9));
        EXPECT_LT(greenAndBlue(), 60);
        frame();
        EXPECT_LT(greenAndBlue(), 60);
        renderer->removeLight(light);
        frame();
        EXPECT_EQ(typeOf(g), program(7));
        EXPECT_GT(greenAndBlue(), 3 * 240);
    }
}

// A node of the application's drawn with the solid nodes that runs code of its
// own while it draws.
class DrawingHook : public vela::scene::ISceneNode {
public:
    DrawingHook(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, std::function<void()> onDraw)
        : ISceneNode(parent, manager), onDraw(std::move(onDraw))
    {
        setAutomaticCulling(0);
    }
    void OnRegisterSceneNode() override
    {
        if (IsVisible)
            SceneManager->registerNodeForRendering(this, vela::scene::ESNRP_SOLID);
        ISceneNode::OnRegisterSceneNode();
    }
    void render() override { onDraw(); }
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }

private:
    std::function<void()> onDraw;
    vela::core::aabbox3df box{-1, -1, -1, 1, 1, 1};
};

// Draws of the renderer's own nodes with built-in programs change nothing the
// refresh looks at; any other draw may, and the pass it was in is followed by a
// refresh that the next passes (and the frame's end) see.
TEST_F(ShaderRefreshTest, AChangeMadeWhileAPassDrawsIsChosenForAfterThatPass)
{
    Geometry* g = load();
    ASSERT_NE(g, nullptr);
    frame();
    frame();
    ASSERT_EQ(typeOf(g), program(7));
    vela::scene::ISceneManager* scene = engine->getSceneManager();
    DrawingHook* hook = new DrawingHook(scene->getRootSceneNode(), scene, [g] {
        g->getSceneNode()->getMaterial(0).MaterialType = vela::video::EMT_TRANSPARENT_VERTEX_ALPHA;
    });
    hook->drop();
    frame();
    EXPECT_EQ(typeOf(g), program(15));
    hook->remove();
    frame();
    EXPECT_EQ(typeOf(g), program(15));
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

TEST_F(ShaderRefreshTest, DrawsOfOwnNodesWithBuiltInProgramsAreQuiet)
{
    Geometry* g = load();
    ASSERT_NE(g, nullptr);
    frame();
    vela::scene::ISceneManager* scene = engine->getSceneManager();
    DrawingHook* other = new DrawingHook(scene->getRootSceneNode(), scene, [] {});
    other->drop();
    vela::scene::ISceneNode* node = g->getSceneNode();
    const struct {
        const char* what;
        vela::scene::ISceneNode* node;
        int type;  // given to the geometry's material first, -1 none
        bool quiet;
    } cases[] = {
        {"geometry node with its built-in program", node, -1, true},
        {"geometry node with the transparent program", node, program(15), true},
        {"geometry node with the engine's solid type", node, vela::video::EMT_SOLID, false},
        {"geometry node with a type beyond the table", node, 4000, false},
        {"line render node", engine->getLineRenderNode(), -1, true},
        {"point render node", engine->getPointRenderNode(), -1, true},
        {"content root", engine->getContentRootNode(), -1, true},
        {"a node of the application", other, -1, false},
        {"the camera node", scene->getActiveCamera(), -1, false},
    };
    const vela::video::E_MATERIAL_TYPE chosen = node->getMaterial(0).MaterialType;
    for (const auto& c : cases) {
        node->getMaterial(0).MaterialType = c.type >= 0 ? static_cast<vela::video::E_MATERIAL_TYPE>(c.type) : chosen;
        EXPECT_EQ(engine->drawsQuietly(c.node), c.quiet) << c.what;
    }
    node->getMaterial(0).MaterialType = chosen;
    other->remove();
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

}  // namespace
}  // namespace trelvo
