// Billboards at 0, 20, 45, 90 and 180 degrees off the viewing axis, drawn by
// the engine renderer on a pbuffer (render system 3) and read back: whether a
// billboard reports being rendered, its viewport box and the viewport point
// of its centre must agree with the pixels. Coordinate system 1 is turned as
// a location system is (its y axis points where the camera looks, its z axis
// up), so a billboard's own box does not face the camera.
#include "FacadeTestSupport.h"
#include "FacadePbuffer.h"
#include "ViewportPixels.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

const int kWidth = 320;
const int kHeight = 240;
const double kFocal = 306.1;  // the default camera at 320 x 240
const double kCx = 160.0;
const double kCy = 120.0;
const double kDistance = 2000.0;  // millimetres
const double kSide = 200.0;       // a billboard made 100 units high, scaled by 2

TEST(FacadeBillboardVisibility, RenderedFlagBoxAndCentreFollowWhatIsDrawn)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, kWidth, kHeight));
    {
        TestSDK sdk;
        auto* capture = new FakeCapture(std::make_shared<EventLog>());
        capture->produce = false;
        sdk.install(capture);
        sdk.initializeRenderer(kWidth, kHeight, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk.getRendererType()), 3);

        std::vector<unsigned char> pixels(4 * 4 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 255;
            pixels[i + 1] = 0;
            pixels[i + 2] = 255;
            pixels[i + 3] = 255;
        }
        ImageStruct image(pixels.data(), 4, 4, common::ECF_RGBA8, true, 0, nullptr, 0);
        IGeometry* billboard = sdk.createGeometryFromImage(stlcompat::String("b"), image, true);
        ASSERT_TRUE(billboard);
        billboard->setScale(2.0f, false);

        // Camera x = system x, camera y = system z, the camera looks along system +y.
        TrackingValues values;
        values.state = ETS_TRACKING;
        values.coordinateSystemID = 1;
        values.quality = 1.0f;
        const float rows[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
        values.rotation = Rotation(rows);

        const double degrees[] = {0, 20, 45, 90, 180};
        for (double a : degrees) {
            SCOPED_TRACE(std::to_string(a) + " degrees to the right of the view axis");
            const double r = a * M_PI / 180.0;
            // In camera coordinates (d sin a, 0, -d cos a); in the system (x, y) = (d sin a, d cos a).
            const Vector3d centre(static_cast<float>(kDistance * std::sin(r)),
                                  static_cast<float>(kDistance * std::cos(r)), 0);
            billboard->setTranslation(centre);
            for (int frame = 0; frame < 2; ++frame) {
                sdk.pushResult({{1, values}});
                sdk.render();
            }
            const ViewportPixels shot = ViewportPixels::read(kWidth, kHeight);
            const ColourBlob blob = findColour(shot, 255, 0, 255);
            const bool drawn = blob.count > 0;
            // What a pinhole camera sees: within the half field of view (27.6 degrees) only.
            EXPECT_EQ(drawn, a < 27.0);
            EXPECT_EQ(billboard->getIsRendered(), drawn);

            const Vector2d p = sdk.getViewportCoordinatesFrom3DPosition(1, centre);
            if (a < 90.0) {
                const double depth = kDistance * std::cos(r);
                const double x = kCx + kFocal * kDistance * std::sin(r) / depth;
                EXPECT_NEAR(p.x, x, 1.0);
                EXPECT_NEAR(p.y, kCy, 1.0);
            } else {
                // Beside and behind the camera: not projectable.
                EXPECT_EQ(p.x, EngineRenderer::NOT_PROJECTABLE);
                EXPECT_EQ(p.y, EngineRenderer::NOT_PROJECTABLE);
            }
            if (!drawn)
                continue;
            // The box encloses the drawn pixels (pixel edges, within 2 px);
            // the quad is square, about kFocal x kSide / depth pixels a side.
            const BoundingBox box = billboard->getBoundingBox2D();
            EXPECT_NEAR(box.min.x, blob.minX, 2.0);
            EXPECT_NEAR(box.max.x, blob.maxX + 1, 2.0);
            EXPECT_NEAR(box.min.y, blob.minY, 2.0);
            EXPECT_NEAR(box.max.y, blob.maxY + 1, 2.0);
            const double side = kFocal * kSide / (kDistance * std::cos(r));
            EXPECT_NEAR(blob.heightPx(), side, 3.0);
            EXPECT_NEAR(blob.cx, p.x, 1.5);
        }
    }
    context.release();
}

}  // namespace
}  // namespace trelvo
