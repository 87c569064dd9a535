/*
 * Checks the driver's version parsing, feature queries, start-up values, viewport arithmetic,
 * cached render states, lights and transforms. The first test works on bare extension handlers and
 * needs no context, while the GLDriverTest cases share the fixture's Driver, Log and Context.
 * Render states reach GL only when something is drawn, so the state tests set a material, draw a
 * small quad and then read the result back with glGet calls. CountingRenderer stands in as an
 * application's material type and reveals when the driver skips or repeats that work.
 */
#include <cstring>

#include "tests/engine/OpenGLTestSupport.h"
#include "engine/DebugMaterialType.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/COpenGLExtensionHandler.h"

namespace vela {
namespace gltest {
namespace {

using video::COpenGLExtensionHandler;

TEST(OpenGLExtensionHandler, VersionsAndExtensionWords) {
  // The number is major times 100 plus minor, so "4.5" gives 405. Whatever follows the minor
  // number is left out: "3.1.0 Build 10" stays 301. A null text gives 0 and must not be read.
  struct Case {
    const char* text;
    u16 version;
  } cases[] = {{"1.1.0", 101}, {"1.2", 102}, {"2.1 Mesa", 201}, {"4.5 (Compatibility Profile) Mesa 22.3.6", 405},
               {"4.6.0 NVIDIA 535.0", 406}, {"3.1.0 Build 10", 301}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    EXPECT_EQ(COpenGLExtensionHandler::parseVersion(c.text), c.version);
  }

  COpenGLExtensionHandler h;
  // The string holds an unknown name and a double blank. Neither may stop the scan, or the
  // multitexture word after them would be missed.
  h.readExtensionString("GL_ARB_vertex_buffer_object GL_FOO_unknown  GL_ARB_multitexture");
  EXPECT_TRUE(h.queryOpenGLFeature(COpenGLExtensionHandler::VELA_ARB_multitexture));  // last word, no blank after
  EXPECT_TRUE(h.queryOpenGLFeature(COpenGLExtensionHandler::VELA_ARB_vertex_buffer_object));
  EXPECT_FALSE(h.queryOpenGLFeature(COpenGLExtensionHandler::VELA_EXT_framebuffer_object));
  EXPECT_TRUE(h.queryFeature(video::EVDF_VERTEX_BUFFER_OBJECT));
  EXPECT_FALSE(h.queryFeature(video::EVDF_FRAMEBUFFER_OBJECT));
  EXPECT_FALSE(h.queryFeature(video::EVDF_HLSL));
  // A feature number cast from a plain integer is answered with false.
  EXPECT_FALSE(h.queryFeature(static_cast<video::E_VIDEO_DRIVER_FEATURE>(31)));
  // Rendering to a target is reported even though this handler has just denied frame buffer
  // objects, so the answer doesn't depend on that extension.
  EXPECT_TRUE(h.queryFeature(video::EVDF_RENDER_TO_TARGET));
  // A handler that has read no extension string has no vertex buffer objects to offer.
  COpenGLExtensionHandler none;
  EXPECT_FALSE(none.queryFeature(video::EVDF_VERTEX_BUFFER_OBJECT));
}

TEST_F(GLDriverTest, InitialisedOnTheCurrentContext) {
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const std::wstring name = Driver->getName();
  // The name is the prefix joined directly to the first word of GL_VERSION, with no blank between
  // them.
  EXPECT_EQ(name, L"OpenGL ES" + std::wstring(version.begin(), version.begin() + version.find(' ')));
  EXPECT_EQ(Driver->getDriverType(), video::EDT_OPENGL);
  EXPECT_EQ(Driver->Version, COpenGLExtensionHandler::parseVersion(version.c_str()));
  EXPECT_GE(Driver->Version, 200);
  EXPECT_GE(Driver->ShaderLanguageVersion, 110);
  EXPECT_EQ(Driver->MaxTextureUnits, 8);  // llvmpipe reports more; the driver keeps 8
  EXPECT_TRUE(Driver->MultiTextureExtension);
  EXPECT_EQ(Log.count("OpenGL driver version is 1.2 or better."), 1);
  // The plain line, the name right after the colon and its blank.
  EXPECT_EQ(Log.count("Using renderer: " + std::string(name.begin(), name.end())), 1);
  EXPECT_EQ(Driver->getRendererInfo(), core::stringc(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
  EXPECT_EQ(Driver->getMaximalPrimitiveCount(), 0x7FFFFFFFu);
  EXPECT_EQ(Driver->getMaxTextureSize().Width, Driver->MaxTextureSize);
  EXPECT_TRUE(Driver->queryFeature(video::EVDF_FRAMEBUFFER_OBJECT));
  EXPECT_TRUE(Driver->queryFeature(video::EVDF_ARB_GLSL));
  // Disabling a feature overrides what the context offers: the same query that was true two lines
  // earlier now gives false.
  Driver->disableFeature(video::EVDF_FRAMEBUFFER_OBJECT);
  EXPECT_FALSE(Driver->queryFeature(video::EVDF_FRAMEBUFFER_OBJECT));
  EXPECT_FALSE(Driver->endScene());  // the application presents its own context

  // The 18 built-in renderers with the names of their indices.
  ASSERT_EQ(Driver->getMaterialRendererCount(), 18u);
  EXPECT_STREQ(Driver->getMaterialRendererName(0), "solid");
  EXPECT_STREQ(Driver->getMaterialRendererName(8), "lightmap_light_m4");
  // Two indices may share one renderer object, so a pointer doesn't identify a material type.
  EXPECT_EQ(Driver->getMaterialRenderer(2), Driver->getMaterialRenderer(8));
  EXPECT_STREQ(Driver->getMaterialRendererName(17), "normalmap_solid");
  for (u32 i = 0; i < 18; ++i) {
    // Transparency goes by index here. Type 14 lies between transparent types but isn't one, so
    // the list can't be shortened to a range.
    const bool transparent = i == 12 || i == 13 || i == 15 || i == 16 || i == 17;
    EXPECT_EQ(Driver->getMaterialRenderer(i)->isTransparent(), transparent) << i;
  }
}

TEST_F(GLDriverTest, NoCurrentContextMakesNoDriver) {
  // The device goes first, while its context is still current. The log is cleared afterwards so
  // that the count below covers only the failed creation.
  dropDevice();
  Context.release();
  Log.clear();
  EXPECT_FALSE(createDevice());
  EXPECT_EQ(Log.count("Could not create OpenGL driver."), 1);
}

TEST_F(GLDriverTest, Viewports) {
  // The height set here is used to turn the top-down area into GL's bottom-up viewport, and both
  // dimensions limit a clipped one.
  Driver->OnResize(core::dimension2du(640, 480));
  struct Case {
    core::recti area;
    bool clip;
    // Given as x, y, width, height. With clipping, y is 480 - 20 - 200 = 260 in the first row.
    // Without clipping, y stays 20, neither flipped nor cut. In the third row 700 x 500 is cut to
    // 640 x 480, which leaves 40 x 80 at y = 480 - 400 - 80 = 0.
    GLint expect[4];
  } cases[] = {
      {core::recti(10, 20, 110, 220), true, {10, 260, 100, 200}},
      {core::recti(10, 20, 110, 220), false, {10, 20, 100, 200}},
      {core::recti(600, 400, 700, 500), true, {600, 0, 40, 80}},
  };
  for (const Case& c : cases) {
    Driver->setViewPortClipped(c.area, c.clip);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), std::vector<GLint>(c.expect, c.expect + 4));
  }
  // Wholly outside: GL keeps the last viewport, the driver stores the clipped area.
  Driver->setViewPortClipped(core::recti(700, 500, 800, 600), true);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  // This is the x of the last table row, still in force.
  EXPECT_EQ(vp[0], 600);
  EXPECT_EQ(Driver->getViewPort().getWidth(), 0);
}

// Counts the renderer calls of a material type.
class CountingRenderer : public video::IMaterialRenderer {
 public:
  // The counts only rise, so a test compares running totals. Resets counts those Sets for which
  // the driver asked for the full state to be applied again.
  void OnSetMaterial(const video::SMaterial&, const video::SMaterial&, bool reset,
                     video::IMaterialRendererServices*) override {
    ++Sets;
    if (reset) ++Resets;
  }
  void OnUnsetMaterial() override { ++Unsets; }
  int Sets = 0, Resets = 0, Unsets = 0;
};

TEST_F(GLDriverTest, StateCacheAndRenderStates) {
  CountingRenderer* counter = new CountingRenderer();
  const s32 type = Driver->addMaterialRenderer(counter);
  // The driver holds its own reference from here on. The pointer is still read below, which works
  // only as long as the driver keeps the renderer.
  counter->drop();
  // The 18 built-in renderers take 0 to 17, so the first added one gets 18.
  EXPECT_EQ(type, 18);
  // The name follows the index, not the renderer: an added renderer without a name of its own gets
  // the one listed for 18.
  EXPECT_STREQ(Driver->getMaterialRendererName(18), "normalmap_trans_add");

  video::SMaterial m;
  m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
  Driver->setMaterial(m);
  drawQuad(0, 0, 8, 8, video::SColor(255, 255, 255, 255));
  drawQuad(0, 0, 8, 8, video::SColor(255, 255, 255, 255));
  // Two draws with an unchanged material apply it once.
  EXPECT_EQ(counter->Sets, 1);
  // Setting a render target, even the screen again, makes the cached state invalid. The next draw
  // applies the same material once more with reset set, which brings both counts to 2.
  Driver->setRenderTarget(static_cast<video::ITexture*>(nullptr), false, false);
  drawQuad(0, 0, 8, 8, video::SColor(255, 255, 255, 255));
  EXPECT_EQ(counter->Sets, 2);
  EXPECT_EQ(counter->Resets, 2);

  // Depth writes and blending by type.
  GLboolean depthWrite = GL_TRUE;
  GLint src = 0, dst = 0;
  struct BlendCase {
    video::E_MATERIAL_TYPE type;
    f32 param;
    bool allowZWrite;
    GLboolean depthWrite;
    GLboolean blend;
    GLint src, dst;
  } cases[] = {
      {video::EMT_SOLID, 0, false, GL_TRUE, GL_FALSE, 0, 0},
      {video::EMT_TRANSPARENT_ALPHA_CHANNEL, 0, false, GL_FALSE, GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {video::EMT_TRANSPARENT_ALPHA_CHANNEL, 0, true, GL_TRUE, GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {video::EMT_TRANSPARENT_ADD_COLOR, 0, false, GL_FALSE, GL_TRUE, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
      {video::EMT_TRANSPARENT_VERTEX_ALPHA, 0, false, GL_FALSE, GL_TRUE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {static_cast<video::E_MATERIAL_TYPE>(17), 0, false, GL_TRUE, GL_TRUE, GL_SRC_ALPHA, GL_ONE},
      {video::EMT_SOLID, 0, false, GL_TRUE, GL_FALSE, 0, 0},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    video::SMaterial bm;
    bm.MaterialType = c.type;
    u32 bits = 0x61;  // source alpha, one
    // The parameter is a float that carries packed blend factors in its bits. Copying the bytes
    // keeps 0x61 intact, whereas an assignment would convert it to 97.0f with quite different
    // bits.
    std::memcpy(&bm.MaterialTypeParam, &bits, 4);
    if (c.type != 17) bm.MaterialTypeParam = c.param;
    // The flag is read when a material's states are applied, so each case differs.
    bm.Shininess = static_cast<f32>(&c - cases);
    Driver->setAllowZWriteOnTransparent(c.allowZWrite);
    Driver->setMaterial(bm);
    drawQuad(0, 0, 1, 1, video::SColor(255, 0, 0, 0));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, c.depthWrite);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend);
    // The factors are compared only while blending is on; the zeros in the solid rows are never
    // looked at.
    if (c.blend) {
      glGetIntegerv(GL_BLEND_SRC_RGB, &src);
      glGetIntegerv(GL_BLEND_DST_RGB, &dst);
      EXPECT_EQ(src, c.src);
      EXPECT_EQ(dst, c.dst);
    }
  }
  Driver->setAllowZWriteOnTransparent(false);

  // A lightmap after a material without depth writes keeps them off.
  video::SMaterial noWrite;
  noWrite.ZWriteEnable = false;
  Driver->setMaterial(noWrite);
  drawQuad(0, 0, 1, 1, video::SColor(255, 0, 0, 0));
  video::SMaterial lightmap;
  lightmap.MaterialType = video::EMT_LIGHTMAP;
  // Culling is switched off in the lightmap material, yet GL keeps it on below: this type doesn't
  // apply the material's own culling or depth write setting.
  lightmap.BackfaceCulling = false;
  Driver->setMaterial(lightmap);
  drawQuad(0, 0, 1, 1, video::SColor(255, 0, 0, 0));
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
  EXPECT_EQ(depthWrite, GL_FALSE);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));  // culling as the previous material left it

  // Depth functions, culling and colour mask of the basic states.
  video::SMaterial s;
  s.ZBuffer = video::ECFN_GREATER;
  s.BackfaceCulling = true;
  // Both culling flags together must give one combined mode, GL_FRONT_AND_BACK, instead of the
  // last one winning.
  s.FrontfaceCulling = true;
  s.ColorMask = video::ECP_RED | video::ECP_ALPHA;
  Driver->setMaterial(s);
  drawQuad(0, 0, 1, 1, video::SColor(255, 0, 0, 0));
  GLint func = 0, face = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  glGetIntegerv(GL_CULL_FACE_MODE, &face);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(func, GL_GREATER);
  EXPECT_EQ(face, GL_FRONT_AND_BACK);
  EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 0, 1}));
  // This value switches the depth test off. It isn't passed on as GL_NEVER, which would reject
  // every fragment.
  s.ZBuffer = video::ECFN_NEVER;
  Driver->setMaterial(s);
  drawQuad(0, 0, 1, 1, video::SColor(255, 0, 0, 0));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(GLDriverTest, DynamicLightsTransformsAndRenderNode) {
  video::SLight light;
  light.DiffuseColor = video::SColorf(1, 0.5f, 0.25f, 0.75f);
  // Lights are numbered from 0 in the order they are added. Four fit, and a fifth gives -1 with a
  // warning.
  for (s32 i = 0; i < 4; ++i) EXPECT_EQ(Driver->addDynamicLight(light), i);
  EXPECT_EQ(Driver->addDynamicLight(light), -1);
  EXPECT_EQ(Log.count("Too many dynamic lights, won't add another one"), 1);
  EXPECT_EQ(Driver->getMaximalDynamicLightAmount(), 4u);

  Driver->turnLightOn(1, false);
  Driver->turnLightOn(9, false);  // ignored
  // A light that is off is marked by this value in its diffuse alpha. The real alpha is kept
  // elsewhere and returns when the light is turned on, so code that reads the colour of a dark
  // light gets the marker.
  EXPECT_FLOAT_EQ(Driver->getDynamicLight(1).DiffuseColor.a, -1337.0f);
  EXPECT_FLOAT_EQ(Driver->getDynamicLight(0).DiffuseColor.a, 0.75f);
  Driver->turnLightOn(1, true);
  EXPECT_FLOAT_EQ(Driver->getDynamicLight(1).DiffuseColor.a, 0.75f);
  // Past the count: a default light, as by the null driver.
  EXPECT_FLOAT_EQ(Driver->getDynamicLight(7).DiffuseColor.a, video::SLight().DiffuseColor.a);
  Driver->deleteAllDynamicLights();
  EXPECT_EQ(Driver->getDynamicLightCount(), 0u);
  // Deleting the lights frees their places, and numbering starts at 0 again.
  EXPECT_EQ(Driver->addDynamicLight(light), 0);

  core::CMatrix4 m;
  m.setTranslation(core::vector3df(1, 2, 3));
  Driver->setTransform(video::ETS_WORLD, m);
  EXPECT_EQ(Driver->getTransform(video::ETS_WORLD), m);
  Driver->setTransform(static_cast<video::E_TRANSFORMATION_STATE>(11), m);  // ignored
  Driver->setTransform(static_cast<video::E_TRANSFORMATION_STATE>(-1), m);
  // The rejected indices must not spill into another transform, so the view matrix is still the
  // identity. Reading an index out of range gives the identity too.
  EXPECT_EQ(Driver->getTransform(video::ETS_VIEW), core::IdentityMatrix());
  EXPECT_EQ(Driver->getTransform(static_cast<video::E_TRANSFORMATION_STATE>(11)), core::IdentityMatrix());

  EXPECT_EQ(Driver->getCurrentRenderNode(), nullptr);
  EXPECT_EQ(DebugMaterialType, 0);  // until the application's renderer sets it
  EXPECT_FALSE(Driver->setClipPlane(0, core::plane3df()));
  EXPECT_EQ(Log.count("OpenGL ES 2.0 does not support user-defined clipping planes"), 1);
  EXPECT_EQ(Driver->addShaderMaterial("", "", nullptr, video::EMT_SOLID, 0), -1);
  EXPECT_FALSE(Driver->setPixelShaderConstant("x", nullptr, 0));
}

}  // namespace
}  // namespace gltest
}  // namespace vela
