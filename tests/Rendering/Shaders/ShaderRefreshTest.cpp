// The shader refresh of the frame: a geometry whose choice inputs or material
// types changed since the last frame gets its programs chosen anew.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/support/QuadModelFiles.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Shaders/BuiltInShaders.h"

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SMaterial.h"

#include <functional>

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

}  // namespace
}  // namespace trelvo
