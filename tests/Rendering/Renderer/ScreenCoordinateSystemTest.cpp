// Coordinate system 0, the screen: its content and its lights live through the
// tracking updates of every frame (the facade sets tracking values before each
// draw), whichever other systems come and go.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"

#include <trelvo/ILight.h>

#include "engine/scene/nodes/IDummyTransformationSceneNode.h"

#include <cmath>
#include <map>
#include <string>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

std::map<int32_t, TrackingValues> tracked(int id, const Vector3d& at)
{
    std::map<int32_t, TrackingValues> values;
    values[id].state = ETS_TRACKING;
    values[id].translation = at;
    return values;
}

std::map<int32_t, TrackingValues> lost(int id)
{
    std::map<int32_t, TrackingValues> values;
    values[id].state = ETS_NOT_TRACKING;
    return values;
}

std::string describe(const Pixel& p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

class ScreenCoordinateSystemTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        dir = tempPath("");
        writeSolidImage(dir + "green.png", RGBA{0, 255, 0, 255});
        writeSolidImage(dir + "white.png", RGBA{255, 255, 255, 255});
        // Squares of half side 100 facing the camera, with normals.
        writeText(dir + "green.obj", objText("green.mtl", 100.0f));
        writeText(dir + "green.mtl", mtlText("green.png"));
        writeText(dir + "white.obj", objText("white.mtl", 100.0f));
        writeText(dir + "white.mtl", mtlText("white.png"));
        renderer->setClearColor(0, 0, 0, 255);
    }
    Geometry* load(const char* name, int cos, const Vector3d& at)
    {
        Geometry* g = dynamic_cast<Geometry*>(
            renderer->createGeometry(Path::fromUTF8((dir + name).c_str()), Path()));
        if (g) {
            g->setCoordinateSystemID(cos);
            g->setTranslation(at);
        }
        return g;
    }
    // One frame in the facade's order: the tracking values first, then the drawing.
    void trackedFrame(const std::map<int32_t, TrackingValues>& values)
    {
        renderer->setTrackingValues(values, true);
        frame();
    }
    std::string dir;
};

TEST_F(ScreenCoordinateSystemTest, ContentIsDrawnRenderedAndPickedWhateverIsTracked)
{
    Geometry* quad = load("green.obj", 0, Vector3d(0, 0, -1000));
    ASSERT_NE(quad, nullptr);
    EXPECT_TRUE(quad->isRelativeToScreen());
    const struct {
        const char* name;
        std::map<int32_t, TrackingValues> values;
    } frames[] = {
        {"nothing tracked", {}},
        {"system 1 found", tracked(1, Vector3d(0, 0, -1000))},
        {"system 1 still tracked", tracked(1, Vector3d(0, 0, -1000))},
        {"system 1 lost", lost(1)},
        {"nothing tracked again", {}},
    };
    for (const auto& f : frames) {
        trackedFrame(f.values);
        EXPECT_TRUE(engine->getCOSNode(0)->isVisible()) << f.name;
        const Pixel centre = shot(W / 2, H / 2);
        EXPECT_TRUE(centre.g > 220 && centre.r < 30 && centre.b < 30) << f.name << " " << describe(centre);
        EXPECT_TRUE(quad->getIsRendered()) << f.name;
        // Through the screen ray.
        const stlcompat::Vector<GeometryHit> hits =
            renderer->getAllGeometriesFromViewportCoordinates(W / 2, H / 2, true, 0, nullptr);
        ASSERT_EQ(hits.size(), 1u) << f.name;
        EXPECT_EQ(hits[0].geometry, quad) << f.name;
        EXPECT_NEAR(hits[0].cosCoordinates.z, -1000.0f, 1.0f) << f.name;
    }
    // Off to the side of the screen: neither drawn there nor picked.
    EXPECT_TRUE(renderer->getAllGeometriesFromViewportCoordinates(1, 1, true, 0, nullptr).size() == 0);
}

// A directional light in its default coordinate system (0), white models with
// normals in systems 0 and 1: the lit colour follows the cosine between the
// light and the surface, and the model goes back to its own colour without
// the light.
TEST_F(ScreenCoordinateSystemTest, ADefaultLightShadesModelsInBothSystems)
{
    ILight* light = renderer->createLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getCoordinateSystemID(), 0);
    light->setType(ELIGHT_TYPE_DIRECTIONAL);
    light->setDiffuseColor(Vector3d(1, 0, 0));

    const float kPi = 3.14159265f;
    const struct {
        int cos;
        float tiltDegrees;
    } cases[] = {{0, 0}, {0, 60}, {1, 0}, {1, 60}, {1, 75}};
    for (const auto& c : cases) {
        const std::string name = "system " + std::to_string(c.cos) + " tilted " + std::to_string(c.tiltDegrees);
        Geometry* model = load("white.obj", c.cos, c.cos == 0 ? Vector3d(0, 0, -1000) : Vector3d(0, 0, 0));
        ASSERT_NE(model, nullptr) << name;
        model->setRotation(Rotation(0, c.tiltDegrees * kPi / 180, 0));
        const std::map<int32_t, TrackingValues> values = tracked(1, Vector3d(0, 0, -1000));

        light->setEnabled(true);
        trackedFrame(values);
        const Pixel lit = shot(W / 2, H / 2);
        const float expected = 255.0f * std::cos(c.tiltDegrees * kPi / 180);
        EXPECT_NEAR(lit.r, expected, 20) << name << " " << describe(lit);
        EXPECT_LT(lit.g, 20) << name << " " << describe(lit);
        EXPECT_LT(lit.b, 20) << name << " " << describe(lit);

        light->setEnabled(false);
        trackedFrame(values);
        const Pixel plain = shot(W / 2, H / 2);
        EXPECT_GT(plain.r + plain.g + plain.b, 720) << name << " " << describe(plain);
        EXPECT_TRUE(renderer->unloadGeometry(model));
    }

    // Given to system 1, the light follows it: lost there, the model in the
    // screen system is dark (no other light), found again, lit.
    light->setEnabled(true);
    light->setCoordinateSystemID(1);
    Geometry* model = load("white.obj", 0, Vector3d(0, 0, -1000));
    ASSERT_NE(model, nullptr);
    trackedFrame(tracked(1, Vector3d(0, 0, -1000)));
    EXPECT_GT(shot(W / 2, H / 2).r, 230);
    trackedFrame(lost(1));
    const Pixel unlit = shot(W / 2, H / 2);
    EXPECT_GT(unlit.r + unlit.g + unlit.b, 720) << "no light reaches the shaders: the plain program " << describe(unlit);
    // An invalid id puts the light in the camera's system: lit again.
    testing::internal::CaptureStderr();
    light->setCoordinateSystemID(-3);
    testing::internal::GetCapturedStderr();
    trackedFrame(lost(1));
    trackedFrame(lost(1));
    const Pixel camera = shot(W / 2, H / 2);
    EXPECT_GT(camera.r, 230) << describe(camera);
    EXPECT_LT(camera.g, 20) << describe(camera);
    renderer->removeLight(light);
}

}  // namespace
}  // namespace trelvo
