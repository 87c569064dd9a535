/*
 * Loads one small shader material document in three ways, as text, as a Path and as a file name in
 * a string, and reads the result back from the engine renderer. The same SDK then gets a second
 * initializeRenderer call, after which the blur settings are read from the new renderer. The EGL
 * context has to exist before the SDK and outlive it, which the nested block ensures.
 */
#include "FacadeTestSupport.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "FacadePbuffer.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace facadetest;

// The shader sources sit in the XML as plain text, which works because they contain no '<' or '&'.
const char* const kMaterials =
    "<ShaderMaterials><ShaderMaterial name=\"Flat\"><Type>solid</Type><Pass><VertexShader>attribute vec4 inVertex;\n"
    "void main() { gl_Position = inVertex; }</VertexShader><FragmentShader>void main() { gl_FragColor = vec4(1.0); }"
    "</FragmentShader></Pass></ShaderMaterial></ShaderMaterials>";

// Shader materials and post-effect settings through the facade on the engine
// renderer (render system 2 on this thread's context).
TEST(FacadeShaderMaterials, LoadedFromTextAndFileAndSettingsCarriedOver)
{
    LogLevelGuard guard;
    setGlobalLogLevel(3);
    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, 32, 24));
    {
        TestSDK sdk;
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        // This pointer is used only up to the second initializeRenderer call; the later checks ask
        // currentRenderer() again.
        EngineRenderer* engine = dynamic_cast<EngineRenderer*>(sdk.currentRenderer());
        ASSERT_TRUE(engine);
        EXPECT_TRUE(sdk.loadShaderMaterials(stlcompat::String(kMaterials), false));
        ASSERT_EQ(engine->getCustomShaderMaterials().size(), 1u);
        EXPECT_EQ(engine->getCustomShaderMaterials()[0].name, "Flat");
        // A document with an error installs nothing.
        EXPECT_FALSE(sdk.loadShaderMaterials(stlcompat::String("<ShaderMaterials><ShaderMaterial/></ShaderMaterials>"),
                                             false));
        EXPECT_EQ(engine->getCustomShaderMaterials().size(), 1u);

        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char folder[] = "/tmp/trelvo-facade-materials-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        const std::string file = std::string(folder) + "/m.xml";
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the load below.
        std::ofstream(file) << kMaterials;
        EXPECT_TRUE(sdk.loadShaderMaterials(Path::fromUTF8(file.c_str())));
        EXPECT_TRUE(sdk.loadShaderMaterials(stlcompat::String(file.c_str()), true));
        // Still one material after three successful loads: loading again does not pile up copies.
        EXPECT_EQ(engine->getCustomShaderMaterials().size(), 1u);
        EXPECT_FALSE(sdk.loadShaderMaterials(Path::fromUTF8((std::string(folder) + "/none.xml").c_str())));
        std::remove(file.c_str());
        rmdir(folder);

        // Replacing the renderer carries the post-effect settings as set.
        sdk.setMotionBlurIntensity(0.5f);
        sdk.setConstantBlurIntensity(3.0f);
        sdk.setConstantBlur(true);
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_TRUE(sdk.currentRenderer());
        EXPECT_FLOAT_EQ(sdk.currentRenderer()->getMotionBlurIntensity(), 0.5f);
        EXPECT_FLOAT_EQ(sdk.currentRenderer()->getConstantBlurIntensity(), 3.0f);
        EXPECT_TRUE(sdk.currentRenderer()->isConstantBlurEnabled());
    }
    context.release();
}

}  // namespace
}  // namespace trelvo
