// The terrain drawn through the OpenGL driver by the scene manager: a lit
// ridge read back per slope, and a 257 x 257 grid on 32-bit indices.
#include <cmath>

#include "tests/engine/OpenGLTestSupport.h"
#include "tests/engine/OpenGLMvpMaterial.h"
#include "tests/engine/TerrainTestSupport.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"

namespace vela {
namespace gltest {
namespace {

// Model-view-projection and a directional light towards (-1, 1, 0).
class LightCallback : public video::IShaderConstantSetCallBack {
 public:
  // The services object is downcast without a check, so this callback fits only a material that
  // the GLSL renderer runs. The uniform names must match those declared in kLitVS and kLitFS.
  void OnSetConstants(video::IMaterialRendererServices* services, s32) override {
    video::COpenGLSLMaterialRenderer* r = static_cast<video::COpenGLSLMaterialRenderer*>(services);
    video::IVideoDriver* d = r->getVideoDriver();
    const core::CMatrix4 mvp = modelViewProjection(d);
    r->setShaderConstantCached("uMVP", mvp.pointer(), 16);
    // Normalizing gives about (-0.707, 0.707, 0), so the shader's dot product is a plain cosine.
    core::vector3df light(-1, 1, 0);
    light.normalize();
    const f32 l[3] = {light.X, light.Y, light.Z};
    r->setShaderConstantCached("uLight", l, 3);
  }
};

// Normals pass through untransformed, so uLight has to be given in the same space as the vertex
// normals.
const char* kLitVS =
    "attribute vec4 inVertex;\n"
    "attribute vec3 inNormal;\n"
    "attribute vec4 inColor;\n"
    "uniform mat4 uMVP;\n"
    "varying vec3 vNormal;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_Position = uMVP * inVertex; vNormal = inNormal; vColor = inColor / 255.0; }\n";
// Interpolation can shorten the normal, hence the second normalize. Slopes turned away clamp to
// black, and alpha is fixed at 1, which is why the tests expect 255 there.
const char* kLitFS =
    "uniform vec3 uLight;\n"
    "varying vec3 vNormal;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = vec4(vColor.rgb * max(dot(normalize(vNormal), uLight), 0.0), 1.0); }\n";

class GLTerrainTest : public GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would run on a missing device.
    if (HasFatalFailure()) return;
    Smgr = Device->getSceneManager();
    ASSERT_NE(Smgr, nullptr);
    LightCallback* cb = new LightCallback();
    Lit = Driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        kLitVS, "main", video::EVST_VS_1_1, kLitFS, "main", video::EPST_PS_1_1, nullptr, "main", video::EGST_GS_4_0,
        video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, cb, video::EMT_SOLID, 0);
    cb->drop();
    ASSERT_GE(Lit, 0);
  }
  // The node is added without a file, and the final true keeps it although it has no grid yet. The
  // heights then arrive as 32-bit float samples, with the row running along X and the column along
  // Z.
  scene::ITerrainSceneNode* terrain(u32 size, const std::function<f32(u32, u32)>& height, video::SColor colour) {
    scene::ITerrainSceneNode* t = Smgr->addTerrainSceneNode(static_cast<io::IReadFile*>(nullptr), nullptr, -1,
                                                            core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                                            core::vector3df(1, 1, 1), colour, 5, 17, 0, true);
    io::IReadFile* f = vela_terrain_test::memoryFile(vela_terrain_test::floatSamples(size, height));
    EXPECT_TRUE(t->loadHeightMapRaw(f, 32, false, true, static_cast<s32>(size), colour));
    f->drop();
    // Set only after loading: a node without a grid hands out a shared default material, which
    // this would change instead.
    t->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(Lit);
    return t;
  }
  // Projects a world point through the current camera and reads that pixel, so call frame() first.
  // A point outside the picture is reported but does not stop the test.
  Rgba at(const core::vector3df& world) {
    const core::position2di p = Smgr->getSceneCollisionManager()->getScreenPositionOfPoint(world);
    EXPECT_TRUE(p.X > 0 && p.X < static_cast<s32>(Width) && p.Y > 0 && p.Y < static_cast<s32>(Height))
        << p.X << " " << p.Y;
    return pixel(p.X, p.Y);
  }
  // Clears to opaque black, so whatever the terrain leaves uncovered reads back as (0, 0, 0, 255).
  void frame() {
    Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    Smgr->drawAll();
  }
  scene::ISceneManager* Smgr = nullptr;
  s32 Lit = -1;
};

TEST_F(GLTerrainTest, LitRidgeShowsEachSlope) {
  // A ridge along grid row 16: the slope towards -X faces the light, the other turns away.
  scene::ITerrainSceneNode* t =
      terrain(33, [](u32 r, u32) { return r <= 16 ? 0.5f * r : 0.5f * (32 - r); }, video::SColor(0xFFFFFFFF));
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode(nullptr, core::vector3df(16, 60, 16), core::vector3df(16, 0, 16));
  // The camera looks straight down along Y, so the up vector must point elsewhere; Z keeps the
  // view well defined.
  cam->setUpVector(core::vector3df(0, 0, 1));
  frame();
  EXPECT_GT(t->getIndexCount(), 0u);
  // Lambert: n . l with n = (-+0.5, 1, 0) / |n| and l = (-1, 1, 0) / |l|.
  const int facing = static_cast<int>(std::lround(255 * 1.5 / std::sqrt(1.25 * 2)));
  // The dot products before normalizing are 1.5 and 0.5, which gives 242 for the facing slope and
  // 81 for this one.
  const int away = static_cast<int>(std::lround(255 * 0.5 / std::sqrt(1.25 * 2)));
  // Both probes lie on the surface: rows 8 and 24 each have height 4.
  EXPECT_TRUE(near(at(core::vector3df(8, 4, 16)), Rgba{facing, facing, facing, 255}, 4));
  EXPECT_TRUE(near(at(core::vector3df(24, 4, 16)), Rgba{away, away, away, 255}, 4));
  // Beyond the grid: background.
  EXPECT_TRUE(near(at(core::vector3df(40, 0, 16)), Rgba{0, 0, 0, 255}, 3));
}

TEST_F(GLTerrainTest, LargeGridDrawsWith32BitIndices) {
  scene::ITerrainSceneNode* t = terrain(257, [](u32, u32) { return 0.0f; }, video::SColor(255, 0, 255, 0));
  // 257 x 257 is 66049 vertices, more than the 65536 that 16-bit indices can address.
  ASSERT_EQ(t->getRenderBuffer()->getIndexType(), video::EIT_32BIT);
  scene::ICameraSceneNode* cam =
      Smgr->addCameraSceneNode(nullptr, core::vector3df(128, 300, 128), core::vector3df(128, 0, 128));
  cam->setUpVector(core::vector3df(0, 0, 1));
  frame();
  // Flat and facing up: lit at n . l = 1 / sqrt(2).
  const int g = static_cast<int>(std::lround(255 / std::sqrt(2.0)));
  EXPECT_TRUE(near(pixel(32, 32), Rgba{0, g, 0, 255}, 4));
  EXPECT_TRUE(near(at(core::vector3df(5, 0, 250)), Rgba{0, g, 0, 255}, 4));
  EXPECT_TRUE(near(pixel(1, 1), Rgba{0, 0, 0, 255}, 3));
  // Closer in, the near patches switch to finer levels and the picture stays whole.
  const u32 far = t->getIndexCount();
  // From height 300 each squared patch distance is at least 90000, past the last default LOD limit
  // of 7225, so the first frame used the coarsest level throughout. At height 40 the nearest patch
  // centres are at 1600 + 64 + 64 = 1728, which selects a finer level.
  cam->setPosition(core::vector3df(128, 40, 128));
  frame();
  EXPECT_GT(t->getIndexCount(), far);
  EXPECT_TRUE(near(pixel(32, 32), Rgba{0, g, 0, 255}, 4));
  EXPECT_TRUE(near(pixel(2, 60), Rgba{0, g, 0, 255}, 4));
}

}  // namespace
}  // namespace gltest
}  // namespace vela
