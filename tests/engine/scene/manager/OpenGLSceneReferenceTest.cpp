// Textured, mip-mapped and lit scenes compared with reference PNGs. With
// TRELVO_WRITE_GL_REFERENCES set the renders are written as the references
// instead (scripts/make_gl_references.sh).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/OpenGLTestSupport.h"
#include "tests/engine/OpenGLMvpMaterial.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/video/images/CImage.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"

namespace vela {
namespace gltest {
namespace {

// World, view and projection of the driver, and its first light.
class SceneCallback : public video::IShaderConstantSetCallBack {
 public:
  // Reads the driver's state at draw time, so transforms and lights have to be set before the draw
  // call. The cast holds because this callback is registered with a GLSL material and nothing
  // else.
  void OnSetConstants(video::IMaterialRendererServices* services, s32) override {
    video::COpenGLSLMaterialRenderer* r = static_cast<video::COpenGLSLMaterialRenderer*>(services);
    video::IVideoDriver* d = r->getVideoDriver();
    const core::CMatrix4 mvp = modelViewProjection(d);
    r->setShaderConstantCached("uMVP", mvp.pointer(), 16);
    r->setShaderConstantCached("uWorld", d->getTransform(video::ETS_WORLD).pointer(), 16);
    // The setter takes f32 pointers, so the integer texture unit is handed over by address with
    // its bits unchanged. Unit 0 matches the setTexture(0, ...) of the tests.
    const s32 unit = 0;
    r->setShaderConstantCached("tex", reinterpret_cast<const f32*>(&unit), 1);
    if (d->getDynamicLightCount() > 0) {
      const video::SLight& l = d->getDynamicLight(0);
      const f32 pos[3] = {l.Position.X, l.Position.Y, l.Position.Z};
      // The diffuse alpha is passed on because the lit shader reads the switched-off mark from it;
      // the ambient alpha carries nothing and is fixed at 1.
      const f32 diffuse[4] = {l.DiffuseColor.r, l.DiffuseColor.g, l.DiffuseColor.b, l.DiffuseColor.a};
      const f32 ambient[4] = {l.AmbientColor.r, l.AmbientColor.g, l.AmbientColor.b, 1.0f};
      r->setShaderConstantCached("uLightPos", pos, 3);
      r->setShaderConstantCached("uLightDiffuse", diffuse, 4);
      r->setShaderConstantCached("uLightAmbient", ambient, 4);
    }
  }
};

// Colours arrive as 0 to 255 and are scaled here. The normal gets w = 0 so that a translation in
// the world matrix does not move it.
const char* kSceneVS =
    "attribute vec4 inVertex;\n"
    "attribute vec3 inNormal;\n"
    "attribute vec4 inColor;\n"
    "attribute vec2 inTexCoord;\n"
    "uniform mat4 uMVP;\n"
    "uniform mat4 uWorld;\n"
    "varying vec2 vTex;\n"
    "varying vec3 vNormal;\n"
    "varying vec3 vPos;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  gl_Position = uMVP * inVertex;\n"
    "  vTex = inTexCoord;\n"
    "  vNormal = (uWorld * vec4(inNormal, 0.0)).xyz;\n"
    "  vPos = (uWorld * inVertex).xyz;\n"
    "  vColor = inColor / 255.0;\n"
    "}\n";

const char* kTexturedFS =
    "uniform sampler2D tex;\n"
    "varying vec2 vTex;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = texture2D(tex, vTex) * vColor; }\n";

// Diffuse light of a point light plus its ambient part; a switched-off light
// (diffuse alpha -1337) adds nothing.
const char* kLitFS =
    "uniform vec3 uLightPos;\n"
    "uniform vec4 uLightDiffuse;\n"
    "uniform vec4 uLightAmbient;\n"
    "varying vec3 vNormal;\n"
    "varying vec3 vPos;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  float on = abs(uLightDiffuse.a + 1337.0) < 0.5 ? 0.0 : 1.0;\n"
    "  vec3 l = normalize(uLightPos - vPos);\n"
    "  float d = max(dot(normalize(vNormal), l), 0.0) * on;\n"
    "  gl_FragColor = vec4(vColor.rgb * (uLightAmbient.rgb + uLightDiffuse.rgb * d), 1.0);\n"
    "}\n";

class GLSceneTest : public GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so without this check
    // the code below would use a driver that may not exist.
    if (HasFatalFailure()) return;
    core::CMatrix4 projection, view;
    projection.buildProjectionMatrixPerspectiveFovLH(core::PI / 3.0f, 1.0f, 0.5f, 100.0f);
    view.buildCameraLookAtMatrixLH(core::vector3df(0, 1.5f, -4), core::vector3df(0, 0, 0), core::vector3df(0, 1, 0));
    Driver->setTransform(video::ETS_PROJECTION, projection);
    Driver->setTransform(video::ETS_VIEW, view);
  }

  s32 material(const char* fs) {
    SceneCallback* cb = new SceneCallback();
    const s32 type = Driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        kSceneVS, "main", video::EVST_VS_1_1, fs, "main", video::EPST_PS_1_1, nullptr, "main", video::EGST_GS_4_0,
        video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, cb, video::EMT_SOLID, 0);
    // Gives up the creator's reference. The callback is still needed whenever the material is
    // drawn, so it now lives by the reference held on the driver's side.
    cb->drop();
    return type;
  }

  // The sum of the cell numbers picks the colour: with cell 2, pixel (2,0) gives 1 + 0, odd and
  // yellow, and pixel (2,2) gives 1 + 1, even and blue.
  video::ITexture* checker(const char* name, u32 size, u32 cell) {
    video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(size, size));
    for (u32 y = 0; y < size; ++y)
      for (u32 x = 0; x < size; ++x)
        image->setPixel(x, y, ((x / cell + y / cell) & 1) ? video::SColor(255, 240, 200, 40)
                                                          : video::SColor(255, 20, 60, 160));
    video::ITexture* t = Driver->addTexture(name, image);
    image->drop();
    return t;
  }

  // Compares the frame with tests/data/opengl/<name>.png (or writes it).
  void compareWithReference(const std::string& name) {
    // Takes the frame as it stands, so this has to follow the draw calls. No test here ends the
    // scene first.
    video::IImage* shot = Driver->createScreenShot();
    ASSERT_NE(shot, nullptr);
    const std::string path = std::string(TRELVO_TEST_DATA_DIR) + "/opengl/" + name + ".png";
    if (std::getenv("TRELVO_WRITE_GL_REFERENCES")) {
      // The copy to RGB8 leaves out alpha, which the comparison below does not look at either.
      video::CImage* rgb = new video::CImage(video::ECF_RGB8, shot->getDimension());
      shot->copyTo(rgb);
      EXPECT_TRUE(Driver->writeImageToFile(rgb, io::path(path.c_str())));
      rgb->drop();
      shot->drop();
      return;
    }
    video::IImage* reference = Driver->createImageFromFile(io::path(path.c_str()));
    ASSERT_NE(reference, nullptr) << path;
    // The loop reads both images at the same coordinates, so unequal sizes must stop here.
    ASSERT_EQ(reference->getDimension(), shot->getDimension());
    int off = 0;
    for (u32 y = 0; y < Height; ++y)
      for (u32 x = 0; x < Width; ++x) {
        const video::SColor a = shot->getPixel(x, y), b = reference->getPixel(x, y);
        // A difference of 2 passes and 3 does not: 100 against 102 is near, 103 is far. The sums
        // avoid subtracting unsigned values, which would wrap below zero.
        auto far = [](u32 p, u32 q) { return p > q + 2 || q > p + 2; };
        if (far(a.getRed(), b.getRed()) || far(a.getGreen(), b.getGreen()) || far(a.getBlue(), b.getBlue())) ++off;
      }
    // Counting first gives one message with the number of differing pixels instead of one for
    // each.
    EXPECT_EQ(off, 0) << name;
    reference->drop();
    shot->drop();
  }

  // The plane lies at y = 0 with its normal up and reaches size units to each side of the origin;
  // repeat is how often the texture is laid across it.
  void drawPlane(f32 size, f32 repeat, video::SColor colour) {
    video::S3DVertex v[4] = {
        video::S3DVertex(-size, 0, -size, 0, 1, 0, colour, 0, repeat),
        video::S3DVertex(-size, 0, size, 0, 1, 0, colour, 0, 0),
        video::S3DVertex(size, 0, size, 0, 1, 0, colour, repeat, 0),
        video::S3DVertex(size, 0, -size, 0, 1, 0, colour, repeat, repeat),
    };
    // Two triangles share the diagonal from 0 to 2. The draw call takes the number of triangles,
    // 2, and not that of the indices.
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    Driver->drawVertexPrimitiveList(v, 4, indices, 2, video::EVT_STANDARD, video::EPT_TRIANGLES, video::EIT_16BIT);
  }
};

TEST_F(GLSceneTest, TexturedPlane) {
  video::ITexture* t = checker("checker16", 16, 2);
  const s32 type = material(kTexturedFS);
  Driver->beginScene(true, true, video::SColor(255, 30, 30, 30));
  video::SMaterial m;
  m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
  m.setTexture(0, t);
  m.BackfaceCulling = false;
  Driver->setMaterial(m);
  drawPlane(1.5f, 1.0f, video::SColor(255, 255, 255, 255));
  compareWithReference("textured_plane");
}

TEST_F(GLSceneTest, MipMappedPlaneFarAway) {
  // With cells of one texel, each 2x2 block holds two texels of either colour, so averaging it
  // gives a flat (130, 130, 100). The distant part of the plane therefore shows whether the
  // smaller levels are used.
  video::ITexture* t = checker("checker64", 64, 1);
  ASSERT_TRUE(t->hasMipMaps());
  const s32 type = material(kTexturedFS);
  Driver->beginScene(true, true, video::SColor(255, 30, 30, 30));
  video::SMaterial m;
  m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
  m.setTexture(0, t);
  m.TextureLayer[0].TrilinearFilter = true;
  m.BackfaceCulling = false;
  Driver->setMaterial(m);
  drawPlane(20.0f, 8.0f, video::SColor(255, 255, 255, 255));
  compareWithReference("mipmapped_plane");
}

TEST_F(GLSceneTest, LitSphere) {
  // A sphere of radius 1 as one mesh buffer.
  scene::SMeshBuffer* mb = new scene::SMeshBuffer();
  // 17 rows of 25 vertices make 425, well within u16. The last column repeats the position of the
  // first to close the sphere.
  const u32 rings = 16, segments = 24;
  for (u32 r = 0; r <= rings; ++r)
    for (u32 s = 0; s <= segments; ++s) {
      const f32 theta = core::PI * r / rings, phi = 2 * core::PI * s / segments;
      // At radius 1 the unit normal is also the position, so n is passed for both.
      const core::vector3df n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      mb->Vertices.push_back(video::S3DVertex(n, n, video::SColor(255, 220, 180, 120), core::vector2df(0, 0)));
    }
  for (u32 r = 0; r < rings; ++r)
    for (u32 s = 0; s < segments; ++s) {
      // A row is segments + 1 = 25 vertices long, so b lies right below a. For r = 1 and s = 2, a
      // is 27 and b is 52, giving the triangles 27 28 52 and 28 53 52.
      const u16 a = static_cast<u16>(r * (segments + 1) + s), b = static_cast<u16>(a + segments + 1);
      for (u16 i : {a, static_cast<u16>(a + 1), b, static_cast<u16>(a + 1), static_cast<u16>(b + 1), b})
        mb->Indices.push_back(i);
    }
  const s32 type = material(kLitFS);
  video::SLight light;
  light.Position = core::vector3df(-3, 3, -3);
  light.DiffuseColor = video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
  light.AmbientColor = video::SColorf(0.15f, 0.15f, 0.2f, 1.0f);
  // The callback reads light 0 and turnLightOn below names it too, so the index is checked before
  // use.
  ASSERT_EQ(Driver->addDynamicLight(light), 0);
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  video::SMaterial m;
  m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
  m.BackfaceCulling = false;
  Driver->setMaterial(m);
  Driver->drawMeshBuffer(mb);
  compareWithReference("lit_sphere");
  // Switched off, only the ambient part is left.
  Driver->turnLightOn(0, false);
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  Driver->setMaterial(m);
  Driver->drawMeshBuffer(mb);
  // Vertex colour times ambient: 220 * 0.15 = 33, 180 * 0.15 = 27 and 120 * 0.2 = 24.
  EXPECT_TRUE(near(pixel(32, 32), Rgba{33, 27, 24, 255}, 3));
  mb->drop();
}

}  // namespace
}  // namespace gltest
}  // namespace vela
