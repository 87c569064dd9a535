// Geometries that share one built-in program each get their own per-draw
// values, frame after frame and after the programs are rebuilt.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "Rendering/Geometries/Geometry3D.h"

#include <map>
#include <string>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

class UniformCacheTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        dir = any.substr(0, any.size() - 2);
        writeSolidImage(dir + "/white.png", RGBA{255, 255, 255, 255});
        writeText(dir + "/white.obj", objText("white.mtl", 100.0f));
        writeText(dir + "/white.mtl", mtlText("white.png"));
        renderer->setClearColor(0, 0, 0, 255);
        std::map<int32_t, TrackingValues> values;
        values[1].state = ETS_TRACKING;
        values[1].translation = Vector3d(0, 0, -1000);
        renderer->setTrackingValues(values, true);
    }
    Geometry3D* quad(float x)
    {
        Geometry3D* g =
            dynamic_cast<Geometry3D*>(renderer->createGeometry(Path::fromUTF8((dir + "/white.obj").c_str()), Path()));
        if (g) {
            g->setScale(0.4f);
            g->setTranslation(Vector3d(x, 0, 0));
        }
        return g;
    }
    // Red channel at a point on coordinate system 1.
    int redAt(float x)
    {
        const Vector2d p = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(x, 0, 0), false);
        return shot(static_cast<int>(p.x), static_cast<int>(p.y)).r;
    }
    std::string dir;
};

TEST_F(UniformCacheTest, GeometriesSharingAProgramKeepTheirOwnTransparencyAndPlace)
{
    Geometry3D* left = quad(-100);
    Geometry3D* right = quad(100);
    ASSERT_TRUE(left && right);
    const struct {
        float leftTransparency, rightTransparency;
        bool leftFaded, rightFaded;
    } steps[] = {
        {0.5f, 0.5f, true, true},   // both go through the transparent program
        {0.5f, 0.0f, true, false},  // one back to the solid program
        {0.0f, 0.5f, false, true},  // swapped
        {0.6f, 0.4f, true, true},   // one program, a different value per draw
        {0.0f, 0.0f, false, false},
    };
    for (const auto& s : steps) {
        left->setTransparency(s.leftTransparency);
        right->setTransparency(s.rightTransparency);
        frame();
        frame();
        const int l = redAt(-100), r = redAt(100);
        if (s.leftFaded)
            EXPECT_NEAR(l, 255 * (1 - s.leftTransparency), 40) << s.leftTransparency;
        else
            EXPECT_GT(l, 240);
        if (s.rightFaded)
            EXPECT_NEAR(r, 255 * (1 - s.rightTransparency), 40) << s.rightTransparency;
        else
            EXPECT_GT(r, 240);
        EXPECT_LT(redAt(0), 15);
    }

    // Moved while the program stays: the quad is drawn at its new place only.
    right->setTranslation(Vector3d(200, 0, 0));
    frame();
    EXPECT_LT(redAt(100), 15);
    EXPECT_GT(redAt(200), 240);
}

TEST_F(UniformCacheTest, ProgramsRebuiltByRecoveryGetTheValuesTheOldOnesHad)
{
    Geometry3D* left = quad(-100);
    Geometry3D* right = quad(100);
    ASSERT_TRUE(left && right);
    left->setTransparency(0.5f);
    frame();
    EXPECT_NEAR(redAt(-100), 128, 40);
    EXPECT_GT(redAt(100), 240);
    renderer->reloadOpenGLResources();
    frame();
    frame();
    EXPECT_NEAR(redAt(-100), 128, 40);
    EXPECT_GT(redAt(100), 240);
    EXPECT_LT(redAt(0), 15);
    left->setTransparency(0.0f);
    frame();
    EXPECT_GT(redAt(-100), 240);
}

}  // namespace
}  // namespace trelvo
