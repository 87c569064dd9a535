// Content just beyond the near clipping plane: what OpenGL draws there counts
// as rendered, for the renderer's camera and its culling alike.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"

#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/SViewFrustum.h"

#include <map>
#include <string>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

class NearClipRangeTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string dir = tempPath("");
        writeSolidImage(dir + "green.png", RGBA{0, 255, 0, 255});
        // Half side 5 mm: inside the view from 40 mm on.
        writeText(dir + "small.obj", objText("small.mtl", 5.0f));
        writeText(dir + "small.mtl", mtlText("green.png"));
        renderer->setClearColor(0, 0, 0, 255);
        geometry = dynamic_cast<Geometry*>(
            renderer->createGeometry(Path::fromUTF8((dir + "small.obj").c_str()), Path()));
    }
    // Coordinate system 1 (the plane's) tracked at distance d in front of the camera.
    void frameAt(float d)
    {
        std::map<int32_t, TrackingValues> values;
        values[1].state = ETS_TRACKING;
        values[1].translation = Vector3d(0, 0, -d);
        renderer->setTrackingValues(values, true);
        frame();
    }
    Geometry* geometry = nullptr;
};

TEST_F(NearClipRangeTest, PlanesJustBeyondTheNearClipAreDrawnAndReportedRendered)
{
    ASSERT_NE(geometry, nullptr);
    renderer->setClippingPlaneLimits(50, 30000);
    const struct {
        float distance;
        bool drawn;
    } cases[] = {{40, false}, {60, true}, {80, true}, {100, true}, {150, true}};
    for (const auto& c : cases) {
        frameAt(c.distance);
        const Pixel centre = shot(W / 2, H / 2);
        const bool green = centre.g > 200 && centre.r < 40 && centre.b < 40;
        EXPECT_EQ(green, c.drawn) << c.distance << " mm: (" << centre.r << ", " << centre.g << ", " << centre.b << ")";
        // Reported as OpenGL drew it.
        EXPECT_EQ(geometry->getIsRendered(), c.drawn) << c.distance << " mm";
    }

    // The camera's frustum has its near plane at the clip.
    const vela::scene::ICameraSceneNode* camera = engine->getSceneManager()->getActiveCamera();
    ASSERT_NE(camera, nullptr);
    const vela::scene::SViewFrustum* frustum = camera->getViewFrustum();
    const float nearDistance =
        frustum->planes[vela::scene::SViewFrustum::VF_NEAR_PLANE].getDistanceTo(frustum->cameraPosition);
    EXPECT_NEAR(nearDistance, 50.0f, 0.5f);
}

}  // namespace
}  // namespace trelvo
