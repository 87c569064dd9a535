// Lights through the facade: created, changed and removed under its renderer
// lock, the ambient light, and lights left at renderer tear-down.
#include "FacadeTestSupport.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Lights/Light.h"
#include "engine/scene/nodes/ILightSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "FacadePbuffer.h"
#include "platform/egl/EglContext.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ILight.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

// Follows one light from creation to a repeated removal, checking that a type change reaches the
// engine's scene node, and leaves a second light for the renderer to clean up.
TEST(FacadeLights, CreatedChangedAndRemovedThroughTheSDK)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    // Created before the SDK and released after the inner block, so the context still exists while
    // the renderer is destroyed.
    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, 32, 24));
    {
        TestSDK sdk;
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        EngineRenderer* engine = dynamic_cast<EngineRenderer*>(sdk.currentRenderer());
        ASSERT_TRUE(engine);
        ILight* light = sdk.createLight();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->getType(), ELIGHT_TYPE_POINT);
        light->setType(ELIGHT_TYPE_SPOT);
        light->setDiffuseColor(Vector3d(0.5f, 0.5f, 1));
        // The static_cast relies on the check above that the renderer is an EngineRenderer.
        vela::scene::ILightSceneNode* node = static_cast<EngineLight*>(light)->getLightNode();
        EXPECT_EQ(node->getLightType(), vela::video::ELT_SPOT);
        sdk.render();
        ILight* second = sdk.createLight();
        ASSERT_NE(second, nullptr);
        sdk.removeLight(light);
        testing::internal::CaptureStderr();
        // The same pointer is passed again on purpose: a light that is already removed must give a
        // logged message and nothing worse.
        sdk.removeLight(light);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("removeLight: Light not found"), std::string::npos);

        sdk.setAmbientLight(Vector3d(0.1f, 0.2f, 0.3f));
        const Vector3d ambient = sdk.getAmbientLight();
        EXPECT_FLOAT_EQ(ambient.x, 0.1f);
        EXPECT_FLOAT_EQ(ambient.z, 0.3f);
        sdk.render();
        // The second light goes with the renderer.
    }
    context.release();
}

// Through the frame loop, which sets the queued tracking values before each
// draw: a directional light in its default coordinate system lights a model in
// the screen's coordinate system, with or without other systems tracked.
TEST(FacadeLights, ADefaultLightLightsAScreenModelWhileTrackingResultsArrive)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, 32, 24));
    // A writable array, not a string constant, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/trelvo-facade-light-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string model = std::string(folder) + "/quad.obj";
    // A square from -2000 to 2000 made of two triangles, facing +z. At 1000 in front of the camera
    // it reaches well past the view, so the centre pixel has to hit it. The temporary stream
    // closes the file at the end of the statement, before the model is loaded.
    std::ofstream(model) << "mtllib quad.mtl\nv -2000 -2000 0\nv 2000 -2000 0\nv 2000 2000 0\nv -2000 2000 0\n"
                            "vn 0 0 1\nusemtl quad\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";
    // A white material takes on the colour of the light: red under the red light, white without
    // it.
    std::ofstream(std::string(folder) + "/quad.mtl") << "newmtl quad\nKa 1 1 1\nKd 1 1 1\nd 1\n";
    {
        TestSDK sdk;
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_TRUE(dynamic_cast<EngineRenderer*>(sdk.currentRenderer()));
        // On a black background a model that is missing or unlit fails the check for red instead
        // of passing by chance.
        sdk.currentRenderer()->setClearColor(0, 0, 0, 255);
        IGeometry* quad = sdk.createGeometry(Path::fromUTF8(model.c_str()));
        ASSERT_NE(quad, nullptr);
        quad->setCoordinateSystemID(0);
        quad->setTranslation(Vector3d(0, 0, -1000));
        ILight* light = sdk.createLight();
        ASSERT_NE(light, nullptr);
        light->setType(ELIGHT_TYPE_DIRECTIONAL);
        light->setDiffuseColor(Vector3d(1, 0, 0));

        std::map<int32_t, TrackingValues> tracked;
        tracked[1].state = ETS_TRACKING;
        tracked[1].translation = Vector3d(0, 0, -500);
        // Nothing tracked, system 1 appearing, staying and vanishing again: the light must hold
        // through each change.
        const std::map<int32_t, TrackingValues> results[] = {{}, tracked, tracked, {}};
        auto centre = [&] {
            std::unique_ptr<ImageStruct> image(sdk.currentRenderer()->getScreenshot(0, 0));
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
            // has to return one. The -1 entries then fail the brightness checks.
            EXPECT_TRUE(image);
            if (!image)
                return std::vector<int>{-1, -1, -1};
            // Pixel (16, 12) of the 32 x 24 picture at four bytes each: (12 * 32 + 16) * 4 = byte
            // 1600.
            const unsigned char* p = image->buffer + (static_cast<size_t>(12) * image->width + 16) * 4;
            // p points into the image, so the values are copied out before release() is called.
            std::vector<int> rgb{p[0], p[1], p[2]};
            image->release();
            return rgb;
        };
        for (size_t i = 0; i < 4; ++i) {
            sdk.pushResult(results[i]);
            sdk.render();
            const std::vector<int> lit = centre();
            // High red with almost no green or blue rules out both black and the white of an unlit
            // model; the margins leave room for rounding.
            EXPECT_GT(lit[0], 220) << i;
            EXPECT_LT(lit[1], 20) << i;
            EXPECT_LT(lit[2], 20) << i;
        }
        // Without the light the model shows its own white.
        light->setEnabled(false);
        sdk.pushResult(tracked);
        sdk.render();
        sdk.pushResult(tracked);
        sdk.render();
        const std::vector<int> plain = centre();
        // The sum can reach 765, so above 720 no channel can be below 211, which a red or black
        // pixel cannot meet.
        EXPECT_GT(plain[0] + plain[1] + plain[2], 720);
        EXPECT_TRUE(sdk.unloadGeometry(quad));
    }
    context.release();
    std::remove(model.c_str());
    // Both files have to go first, since rmdir only removes an empty folder.
    std::remove((std::string(folder) + "/quad.mtl").c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace trelvo
