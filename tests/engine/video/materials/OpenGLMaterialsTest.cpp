/*
 * Draws small quads, points, lines and images through the driver's materials and compares the
 * pixels read back with values worked out on the CPU. For the built-in types, factor and blend
 * repeat the OpenGL blend equation, and the fixture's ColorProgram supplies the shading, as these
 * types draw with whatever program is current. Shader materials are registered through addShader,
 * bring their own program and get their uniforms from a Callback while drawing. Blend state
 * carries over from one material to the next, so the checks of it come after a setMaterial
 * followed by a draw.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/engine/OpenGLTestSupport.h"
#include "engine/video/images/CImage.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"

namespace vela {
namespace gltest {
namespace {

// Blend factor of one channel (0 red .. 3 alpha), all values in 0..1.
double factor(GLenum f, const double src[4], const double dst[4], int ch) {
  // One table serves both sides of the equation, since source and destination factors are looked
  // up in the same way. The alpha factors return the same value for all four channels, the colour
  // factors one value per channel.
  switch (f) {
    case GL_ZERO: return 0;
    case GL_ONE: return 1;
    case GL_SRC_COLOR: return src[ch];
    case GL_ONE_MINUS_SRC_COLOR: return 1 - src[ch];
    case GL_SRC_ALPHA: return src[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1 - src[3];
    case GL_DST_COLOR: return dst[ch];
    case GL_ONE_MINUS_DST_COLOR: return 1 - dst[ch];
    case GL_DST_ALPHA: return dst[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1 - dst[3];
    // Saturate limits the source to the room left in the destination alpha: with alphas 96 and 128
    // it is min(0.376, 0.498) = 0.376 for the colours, and 1 for alpha itself.
    case GL_SRC_ALPHA_SATURATE: return ch == 3 ? 1 : std::min(src[3], 1 - dst[3]);
    default: return 0;
  }
}

// Works in 0..1 and rounds only at the end. Example with GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA:
// red 40 at alpha 96 over red 200 gives 40 * 96 / 255 + 200 * 159 / 255 = 139.8, stored as 140.
Rgba blend(const Rgba& s, const Rgba& d, GLenum sf, GLenum df) {
  const double src[4] = {s.r / 255.0, s.g / 255.0, s.b / 255.0, s.a / 255.0};
  const double dst[4] = {d.r / 255.0, d.g / 255.0, d.b / 255.0, d.a / 255.0};
  int out[4];
  for (int ch = 0; ch < 4; ++ch) {
    double v = src[ch] * factor(sf, src, dst, ch) + dst[ch] * factor(df, src, dst, ch);
    // The sum of both terms can pass 1, for example with GL_ONE twice, and a normalized colour
    // buffer clamps it in the same way.
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    out[ch] = static_cast<int>(std::lround(v * 255.0));
  }
  return Rgba{out[0], out[1], out[2], out[3]};
}

class GLMaterialTest : public GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the
    // program would be built although the setup had failed.
    if (HasFatalFailure()) return;
    ColorProgram = makeProgram(passThroughVS(), vertexColorFS());
  }
  void TearDown() override {
    // The program is released first, since OpenGL only marks a program for deletion while it is
    // current. Both calls come before the base teardown because they need the context.
    glUseProgram(0);
    glDeleteProgram(ColorProgram);
    GLDriverTest::TearDown();
  }
  // Zero until SetUp has built the program; glDeleteProgram ignores zero.
  GLuint ColorProgram = 0;
};

// Each built-in type over a known background: the quad covers exactly its
// pixels, and its colour is the type's blend of the two.
TEST_F(GLMaterialTest, BuiltInTypesDrawTheirBlendOverABackground) {
  // SColor takes alpha first and Rgba takes it last, so each pair holds the same colour in a
  // different order. The background alpha of 128 is neither 0 nor 255, which keeps the destination
  // alpha factors apart from GL_ZERO and GL_ONE.
  const video::SColor background(128, 200, 100, 50);
  const Rgba bg{200, 100, 50, 128};
  const video::SColor colour(96, 40, 160, 220);
  const Rgba c{40, 160, 220, 96};
  struct Case {
    u32 type;
    u32 param;  // bit pattern of the first type parameter
    bool blends;
    GLenum sf, df;
  } cases[] = {
      {0, 0, false, 0, 0},  {1, 0, false, 0, 0},  {2, 0, false, 0, 0},  {3, 0, false, 0, 0},
      {4, 0, false, 0, 0},  {5, 0, false, 0, 0},  {6, 0, false, 0, 0},  {7, 0, false, 0, 0},
      {8, 0, false, 0, 0},  {9, 0, false, 0, 0},  {10, 0, false, 0, 0}, {11, 0, false, 0, 0},
      {12, 0, true, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
      {13, 0, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {14, 0, false, 0, 0},
      {15, 0, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {16, 0, false, 0, 0},
      {17, 0x61, true, GL_SRC_ALPHA, GL_ONE},
      {17, 0x23, true, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
      {17, 0x49, true, GL_SRC_COLOR, GL_ONE_MINUS_DST_ALPHA},
      {17, 0xA0, true, GL_SRC_ALPHA_SATURATE, GL_ZERO},
      {17, 0xF1, true, GL_ZERO, GL_ONE},
  };
  // For type 17 the high hex digit of the parameter picks the source factor and the low digit the
  // destination factor: 0x61 means GL_SRC_ALPHA and GL_ONE. The source digit F gives GL_ZERO, so
  // 0xF1 leaves the background as it was.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.param));
    // A solid draw first ends any blending of the previous type.
    Driver->setMaterial(video::SMaterial());
    // Drawn before beginScene, so the clear wipes this pixel again and only the state change
    // remains.
    drawQuad(0, 0, 1, 1, colour);
    Driver->beginScene(true, true, background);
    glUseProgram(ColorProgram);
    video::SMaterial m;
    m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(k.type);
    // The bits are copied as they are; assigning the number would convert 0x61 to 97 and change
    // the pattern.
    std::memcpy(&m.MaterialTypeParam, &k.param, 4);
    Driver->setMaterial(m);
    drawQuad(8, 8, 24, 24, colour);
    const Rgba want = k.blends ? blend(c, bg, k.sf, k.df) : c;
    // The quad from 8 to 24 covers pixels 8 to 23, so its corners are tested here, and 7 and 24
    // must still show the background.
    for (int xy : {8, 23}) {
      EXPECT_TRUE(near(pixel(xy, 8), want));
      EXPECT_TRUE(near(pixel(8, xy), want));
      EXPECT_TRUE(near(pixel(xy, xy), want));
    }
    for (auto p : {std::make_pair(7, 8), std::make_pair(24, 8), std::make_pair(8, 7), std::make_pair(8, 24)})
      EXPECT_TRUE(near(pixel(p.first, p.second), bg));
  }
}

// Overwrites the blend function behind the driver's back and checks that a second material of the
// same type leaves it alone. Had the driver set the function again, the source factor read back
// would no longer be GL_ZERO.
TEST_F(GLMaterialTest, ClearColourAndTwoTransparentDrawsSetTheBlendOnce) {
  Driver->beginScene(true, true, video::SColor(255, 10, 20, 30));
  EXPECT_TRUE(near(pixel(0, 0), Rgba{10, 20, 30, 255}));
  EXPECT_TRUE(near(pixel(63, 63), Rgba{10, 20, 30, 255}));
  glUseProgram(ColorProgram);
  video::SMaterial add;
  add.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
  Driver->setMaterial(add);
  drawQuad(0, 0, 8, 8, video::SColor(255, 100, 100, 100));
  glBlendFunc(GL_ZERO, GL_ZERO);  // only a new blend function would undo this
  add.Shininess = 2.0f;           // another material of the same type
  Driver->setMaterial(add);
  drawQuad(0, 0, 8, 8, video::SColor(255, 100, 100, 100));
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_ZERO);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // Solid after transparent: the old renderer ends blending first.
  Driver->setMaterial(video::SMaterial());
  drawQuad(0, 0, 8, 8, video::SColor(255, 100, 100, 100));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// A shader callback of a test.
class Callback : public video::IShaderConstantSetCallBack {
 public:
  explicit Callback(std::function<void(video::COpenGLSLMaterialRenderer*)> f) : F(std::move(f)) {}
  // The cast holds because these tests attach callbacks to GLSL materials only, whose renderer is
  // itself the services object. The user data and the count are stored before F runs, so a test
  // can read them after the draw.
  void OnSetConstants(video::IMaterialRendererServices* services, s32 userData) override {
    LastUserData = userData;
    ++Calls;
    F(static_cast<video::COpenGLSLMaterialRenderer*>(services));
  }
  // May capture locals of the test by reference, so these have to outlive the last draw with the
  // material.
  std::function<void(video::COpenGLSLMaterialRenderer*)> F;
  s32 LastUserData = 0;
  int Calls = 0;
};

// Fills in the long argument list for a material without a geometry shader. Returns the new
// material type, or -1 if compiling or linking fails.
s32 addShader(video::COpenGLDriver* driver, const char* vs, const char* fs, Callback* cb,
              video::E_MATERIAL_TYPE base = video::EMT_SOLID, s32 userData = 0) {
  return driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
      vs, "main", video::EVST_VS_1_1, fs, "main", video::EPST_PS_1_1, nullptr, "main", video::EGST_GS_4_0,
      video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, cb, base, userData);
}

TEST_F(GLMaterialTest, ShaderMaterialsTypesNamesAndCompileFailures) {
  const s32 a = addShader(Driver, passThroughVS(), vertexColorFS(), nullptr);
  const s32 b = addShader(Driver, passThroughVS(), vertexColorFS(), nullptr, video::EMT_TRANSPARENT_VERTEX_ALPHA);
  // The built-in types take 0 to 17, so the first shader material gets 18. Its transparency comes
  // from the base type passed in, not from the shader, which is the same for both.
  EXPECT_EQ(a, 18);
  EXPECT_EQ(b, 19);
  EXPECT_STREQ(Driver->getMaterialRendererName(18), "normalmap_trans_add");
  EXPECT_STREQ(Driver->getMaterialRendererName(19), "normalmap_trans_vertexalpha");
  EXPECT_FALSE(Driver->getMaterialRenderer(18)->isTransparent());
  EXPECT_TRUE(Driver->getMaterialRenderer(19)->isTransparent());

  // GLSL 1.10 rejects the precision words: the retry without them compiles.
  const char* precisionFS =
      "varying highp vec4 vColor;\n"
      "void main() { mediump vec4 c = vColor; lowp float one = 1.0; gl_FragColor = c * one; }\n";
  // Each precision word goes together with the space after it, leaving single spaces between the
  // remaining words.
  EXPECT_EQ(video::COpenGLSLMaterialRenderer::removePrecisionKeywords(precisionFS),
            core::stringc("varying vec4 vColor;\nvoid main() { vec4 c = vColor; float one = 1.0; gl_FragColor = c * "
                          "one; }\n"));
  Log.clear();
  const s32 c = addShader(Driver, passThroughVS(), precisionFS, nullptr);
  EXPECT_EQ(c, 20);
  const std::string retry =
      "GLSL shader failed to compile, but compiled after some keywords of GLSL 1.3 were removed (e.g. highp), may "
      "result in different/imprecise behavior";
  EXPECT_EQ(Log.count(retry), 1);
  EXPECT_EQ(Log.levelOf(retry), ELL_WARNING);

  // The base type's states apply: type 19 blends as trans_vertex_alpha does.
  Driver->beginScene(true, true, video::SColor(255, 200, 100, 50));
  video::SMaterial vertexAlpha;
  vertexAlpha.MaterialType = static_cast<video::E_MATERIAL_TYPE>(b);
  Driver->setMaterial(vertexAlpha);
  // The source counts in full and the background by 1 - 128 / 255, about a half: red 100 + 200 / 2
  // = 200.
  drawQuad(0, 0, 8, 8, video::SColor(128, 100, 100, 100));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(near(pixel(4, 4), Rgba{100 + 100, 100 + 50, 100 + 25, 255}));
  Driver->setMaterial(video::SMaterial());
  drawQuad(0, 0, 1, 1, video::SColor(255, 0, 0, 0));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Both attempts fail: the first log, -1, nothing registered.
  Log.clear();
  EXPECT_EQ(addShader(Driver, passThroughVS(), "void main() { gl_FragColor = undefinedThing; }\n", nullptr), -1);
  EXPECT_EQ(Log.countStartingWith("GLSL shader failed to compile:\n"), 1);
  EXPECT_EQ(Log.levelOf("GLSL shader failed to compile:\n"), ELL_ERROR);
  // Types 0 to 17 and the three registered above make 21. A failed shader takes no number, so the
  // next one that succeeds becomes type 21.
  EXPECT_EQ(Driver->getMaterialRendererCount(), 21u);
  // A link failure (a varying the vertex shader never writes is fine; a missing main is not).
  Log.clear();
  EXPECT_EQ(addShader(Driver, passThroughVS(), "void notMain() { gl_FragColor = vec4(1.0); }\n", nullptr), -1);
  EXPECT_EQ(Log.countStartingWith("GLSL shader program failed to link: "), 1);
  // A program without uniforms registers.
  EXPECT_EQ(addShader(Driver, passThroughVS(), "void main() { gl_FragColor = vec4(1.0); }\n", nullptr), 21);
}

TEST_F(GLMaterialTest, UniformsOfEveryTypeReachTheProgram) {
  // Reads one component of each uniform, mostly one away from the start, and puts four of them
  // into a pixel for each value of uWhich. The components not read are left at 0, so a wrong
  // offset, size or matrix order shows as a wrong channel.
  const char* fs =
      "uniform float uF;\n"
      "uniform vec2 uV2;\n"
      "uniform vec3 uV3;\n"
      "uniform vec4 uV4;\n"
      "uniform mat2 uM2;\n"
      "uniform mat3 uM3;\n"
      "uniform mat4 uM4;\n"
      "uniform int uI;\n"
      "uniform float uArr[3];\n"
      "uniform mat4 bones[2];\n"
      "uniform int uWhich;\n"
      "void main() {\n"
      "  if (uWhich == 0) gl_FragColor = vec4(uF, uV2.y, uV3.z, uV4.w);\n"
      "  else if (uWhich == 1) gl_FragColor = vec4(uM2[1][0], uM3[2][1], uM4[3][2], float(uI) / 10.0);\n"
      "  else gl_FragColor = vec4(uArr[2], bones[1][3][0], bones[0][0][0], uArr[0]);\n"
      "}\n";
  int which = 0;
  bool missing = true;
  bool missingAgain = true;
  bool hasBones = false;
  // Captures by reference: the callback sees the current value of which on every draw and reports
  // its results through the flags. Two of these start as true, so reading false later proves that
  // the calls ran and returned false.
  Callback* cb = new Callback([&](video::COpenGLSLMaterialRenderer* r) {
    const f32 f = 0.2f, v2[2] = {0, 0.4f}, v3[3] = {0, 0, 0.6f}, v4[4] = {0, 0, 0, 0.8f};
    f32 m2[4] = {0, 0, 0.3f, 0}, m3[9] = {0}, m4[16] = {0};
    m3[7] = 0.5f;   // column 2, row 1
    m4[14] = 0.7f;  // column 3, row 2
    const s32 i = 9;
    const f32 arr[3] = {1.0f, 0, 0.9f};
    f32 bones[32] = {0};
    bones[0] = 0.1f;        // bones[0] column 0 row 0
    bones[16 + 12] = 0.3f;  // bones[1] column 3 row 0
    s32 w = which;
    // Integers pass through the float pointer with their bits unchanged. The count is in
    // components, so three floats are 3 and two 4 x 4 matrices are 32.
    r->setShaderConstantCached("uWhich", reinterpret_cast<const f32*>(&w), 1);
    r->setShaderConstantCached("uF", &f, 1);
    r->setShaderConstantCached("uV2", v2, 2);
    r->setShaderConstantCached("uV3", v3, 3);
    r->setPixelShaderConstant("uV4", v4, 4);
    r->setVertexShaderConstant("uM2", m2, 4);
    r->setShaderConstantCached("uM3", m3, 9);
    r->setShaderConstantCached("uM4", m4, 16);
    r->setShaderConstantCached("uI", reinterpret_cast<const f32*>(&i), 1);
    r->setShaderConstantCached("uArr", arr, 3);
    hasBones = r->hasUniform("bones");
    r->setShaderConstantCached("bones", bones, 32);
    missing = r->setShaderConstantCached("notThere", &f, 1);
    missingAgain = r->setPixelShaderConstant("notThere", &f, 1);
  });
  // The callback is dropped right after this but read again below, which relies on the renderer
  // keeping its own reference. The ASSERT stops the test if no renderer was registered.
  const s32 type = addShader(Driver, passThroughVS(), fs, cb, video::EMT_SOLID, 77);
  cb->drop();
  ASSERT_EQ(type, 18);
  video::COpenGLSLMaterialRenderer* r = static_cast<video::COpenGLSLMaterialRenderer*>(Driver->getMaterialRenderer(18));
  // OpenGL lists an array under the name of its first element, while the callback above finds and
  // sets the same uniform as plain "bones".
  bool arrayNamed = false;
  for (u32 i = 0; i < r->getUniformInfo().size(); ++i)
    if (r->getUniformInfo()[i].Name == core::stringc("bones[0]")) arrayNamed = r->getUniformInfo()[i].Type == GL_FLOAT_MAT4;
  EXPECT_TRUE(arrayNamed);

  // The uniform values times 255: 0.2 gives 51, 0.3 gives 76.5 and so 77, and the integer 9
  // divided by 10 in the shader gives 229.5 and so 230.
  const Rgba want[3] = {{51, 102, 153, 204}, {77, 128, 179, 230}, {230, 77, 26, 255}};
  for (which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    video::SMaterial m;
    m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
    // Gives each round a material that differs from the one before. The callback has to run once
    // for each of the three draws.
    m.Shininess = static_cast<f32>(which);
    Driver->setMaterial(m);
    drawQuad(0, 0, 16, 16, video::SColor(255, 255, 255, 255));
    EXPECT_TRUE(near(pixel(4, 4), want[which]));
  }
  EXPECT_TRUE(hasBones);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missingAgain);
  EXPECT_EQ(cb->LastUserData, 77);
  EXPECT_EQ(cb->Calls, 3);
  // Register constants are not for GLSL materials.
  Log.clear();
  // The cast picks the overload that takes a register number instead of a name.
  r->setVertexShaderConstant(static_cast<const f32*>(nullptr), 0, 1);
  EXPECT_EQ(Log.count("Cannot set constant, please use high level shader call instead."), 1);
}

TEST_F(GLMaterialTest, SamplerUniformAndTextureLayers) {
  // Layer 1 holds a flat texture; the sampler reads unit 1.
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(4, 4));
  image->fill(video::SColor(255, 30, 60, 90));
  video::ITexture* tex = Driver->addTexture("flat", image);
  image->drop();
  ASSERT_NE(tex, nullptr);
  Callback* cb = new Callback([](video::COpenGLSLMaterialRenderer* r) {
    // A sampler is set to the number of a texture unit, not to a texture name. It has to match the
    // layer given to setTexture below; layer 0 stays empty, so sampling the wrong unit would not
    // give this colour.
    const s32 unit = 1;
    r->setShaderConstantCached("tex", reinterpret_cast<const f32*>(&unit), 1);
  });
  const s32 type = addShader(Driver, passThroughVS(), textureFS(), cb);
  cb->drop();
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  video::SMaterial m;
  m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
  m.setTexture(1, tex);
  Driver->setMaterial(m);
  drawQuad(0, 0, 16, 16, video::SColor(255, 255, 255, 255));
  EXPECT_TRUE(near(pixel(4, 4), Rgba{30, 60, 90, 255}));
  EXPECT_EQ(Driver->getCurrentTexture(1), tex);
}

}  // namespace
}  // namespace gltest
}  // namespace vela

namespace vela {
namespace gltest {
namespace {

// Draws without a material shader, so the colours come from the program made current here. Pixel
// positions are turned into clip space by hand, with y flipped because OpenGL counts upwards. The
// line runs at y = 30.5, the centre of pixel row 30, so rounding cannot move it to a neighbouring
// row.
TEST_F(GLMaterialTest, PointsLinesAndImages) {
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  glUseProgram(ColorProgram);
  video::SMaterial m;
  m.BackfaceCulling = false;
  Driver->setMaterial(m);
  // A point takes gl_PointSize (4): the 4 x 4 pixels around its centre.
  video::S3DVertex point(2.0f * 10 / Width - 1.0f, 1.0f - 2.0f * 10 / Height, 0, 0, 0, -1,
                         video::SColor(255, 255, 0, 0), 0, 0);
  Driver->drawVertexPrimitiveList(&point, 1, nullptr, 1, video::EVT_STANDARD, video::EPT_POINTS);
  EXPECT_TRUE(near(pixel(8, 8), Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(near(pixel(11, 11), Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(near(pixel(13, 13), Rgba{0, 0, 0, 255}));
  // A line, its colour in the colour array.
  Driver->draw3DLine(core::vector3df(-1, 1.0f - 2.0f * 30.5f / Height, 0), core::vector3df(1, 1.0f - 2.0f * 30.5f / Height, 0),
                     video::SColor(255, 0, 255, 0));
  EXPECT_TRUE(near(pixel(40, 30), Rgba{0, 255, 0, 255}));
  // Unindexed triangles are drawn in order.
  video::S3DVertex tri[4];
  // The four corners drawn as a fan give two triangles.
  quad(tri, 40, 40, 48, 48, video::SColor(255, 0, 0, 255));
  video::S3DVertex fan[4] = {tri[0], tri[1], tri[2], tri[3]};
  Driver->drawVertexPrimitiveList(fan, 4, nullptr, 2, video::EVT_STANDARD, video::EPT_TRIANGLE_FAN);
  EXPECT_TRUE(near(pixel(44, 44), Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Driver->getPrimitiveCountDrawn(), 0u);  // counted at the frame end
  Driver->endScene();
  // The counts passed to the two drawVertexPrimitiveList calls are 1 and 2, together 3.
  EXPECT_EQ(Driver->getPrimitiveCountDrawn(), 3u);

  // A 2-D image: the source rectangle at the destination, through the current program.
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(8, 8));
  image->fill(video::SColor(255, 10, 20, 200));
  video::ITexture* tex = Driver->addTexture("image2d", image);
  image->drop();
  // ColorProgram shows only vertex colours, so the image needs a program that samples the texture.
  GLuint textured = makeProgram(passThroughVS(), textureFS());
  glUseProgram(textured);
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  Driver->draw2DImage(tex, core::position2di(20, 4), core::recti(0, 0, 8, 8));
  EXPECT_TRUE(near(pixel(20, 4), Rgba{10, 20, 200, 255}));
  EXPECT_TRUE(near(pixel(27, 11), Rgba{10, 20, 200, 255}));
  EXPECT_TRUE(near(pixel(28, 4), Rgba{0, 0, 0, 255}));
  const core::recti clip(0, 0, 30, 64);
  // The target spans x 26 to 34 and the clip ends at 30, so pixel 27 is drawn and 31 keeps the
  // black of the clear.
  Driver->draw2DImage(tex, core::recti(26, 30, 34, 38), core::recti(0, 0, 8, 8), &clip);
  EXPECT_TRUE(near(pixel(27, 32), Rgba{10, 20, 200, 255}));
  EXPECT_TRUE(near(pixel(31, 32), Rgba{0, 0, 0, 255}));  // scissored
  glUseProgram(0);
  glDeleteProgram(textured);
}

}  // namespace
}  // namespace gltest
}  // namespace vela
