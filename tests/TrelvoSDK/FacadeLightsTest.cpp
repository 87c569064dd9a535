// Lights through the facade: created, changed and removed under its renderer
// lock, the ambient light, and lights left at renderer tear-down.
#include "FacadeTestSupport.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Lights/Light.h"
#include "engine/scene/ILightSceneNode.h"
#include "engine/scene/ISceneManager.h"
#include "FacadePbuffer.h"
#include "platform/egl/EglContext.h"

#include <trelvo/ILight.h>

#include <gtest/gtest.h>

namespace trelvo {
namespace {

using namespace facadetest;

TEST(FacadeLights, CreatedChangedAndRemovedThroughTheSDK)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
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
        vela::scene::ILightSceneNode* node = static_cast<EngineLight*>(light)->getLightNode();
        EXPECT_EQ(node->getLightType(), vela::video::ELT_SPOT);
        sdk.render();
        ILight* second = sdk.createLight();
        ASSERT_NE(second, nullptr);
        sdk.removeLight(light);
        testing::internal::CaptureStderr();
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

}  // namespace
}  // namespace trelvo
