// The periphery scene nodes drawn through the OpenGL driver by the scene
// manager, one small scene each, checked by reading pixels back.
#include "tests/engine/OpenGLTestSupport.h"
#include "tests/engine/OpenGLMvpMaterial.h"
#include "engine/scene/shapes/CCubeSceneNode.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/shapes/CSkyBoxSceneNode.h"
#include "engine/scene/shapes/CSkyDomeSceneNode.h"
#include "engine/scene/shapes/CSphereSceneNode.h"
#include "engine/scene/shapes/CVolumeLightSceneNode.h"
#include "engine/scene/shapes/CWaterSurfaceSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/images/CImage.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"

namespace vela {
namespace gltest {
namespace {

// Writes the texel unchanged, without light or vertex colour, so a pixel can be compared directly
// with the colour its texture was filled with.
const char* kTextureFS =
    "uniform sampler2D tex;\nvarying vec2 vTex;\nvoid main() { gl_FragColor = texture2D(tex, vTex); }\n";

// Fixture for scenes drawn by a real driver. The scene manager is borrowed from the device and is
// not dropped here.
class GLNodesTest : public GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the code would go on to use a device that may not exist.
    if (HasFatalFailure()) return;
    Smgr = Device->getSceneManager();
    ASSERT_NE(Smgr, nullptr);
  }
  s32 material(const char* fs, video::E_MATERIAL_TYPE base = video::EMT_SOLID) {
    return addMvpMaterial(Driver, fs, base);
  }
  // Makes an 8 x 8 texture of a single colour, so that neither texture coordinates nor filtering
  // can change what a pixel shows. The image is dropped once the texture is made from it.
  video::ITexture* plain(const char* name, video::SColor c) {
    video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(8, 8));
    image->fill(c);
    video::ITexture* t = Driver->addTexture(name, image);
    image->drop();
    return t;
  }
  // Clears to opaque black, which is the colour the tests expect wherever nothing was drawn. There
  // is no endScene call, so pixels are read back from the frame just drawn.
  void frame() {
    Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    Smgr->drawAll();
  }
  scene::ISceneManager* Smgr = nullptr;
};

TEST_F(GLNodesTest, CubeSphereAndVolumeLight) {
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
  (void)cam;
  const s32 colour = material(kVertexColorFS);
  scene::CCubeSceneNode* cube = new scene::CCubeSceneNode(2.0f, Smgr->getRootSceneNode(), Smgr, -1,
                                                          core::vector3df(-1.5f, 0, 6));
  cube->drop();
  cube->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(colour);
  // With culling off the check does not depend on the winding of the shape's triangles; the other
  // nodes in these tests are set up the same way.
  cube->getMaterial(0).BackfaceCulling = false;
  scene::CSphereSceneNode* sphere = new scene::CSphereSceneNode(1.0f, 16, 16, Smgr->getRootSceneNode(), Smgr, -1,
                                                                core::vector3df(1.5f, 0, 6));
  sphere->drop();
  sphere->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(colour);
  sphere->getMaterial(0).BackfaceCulling = false;
  frame();
  // The shapes stand at x = -1.5 and x = 1.5, the same distance from the axis, so the samples lie
  // 12 pixels to either side of column 32.
  EXPECT_TRUE(near(pixel(20, 32), Rgba{255, 255, 255, 255}, 3));  // cube, left of centre
  EXPECT_TRUE(near(pixel(44, 32), Rgba{255, 255, 255, 255}, 3));  // sphere, right of centre
  EXPECT_TRUE(near(pixel(32, 5), Rgba{0, 0, 0, 255}, 3));         // nothing above
  // The volume light in the transparent pass, over the background only.
  cube->setVisible(false);
  sphere->setVisible(false);
  // Both colours are the same pure green, so red has to stay 0 however they are mixed along the
  // shape. Green itself gets just a lower bound, not an exact value.
  scene::CVolumeLightSceneNode* light = new scene::CVolumeLightSceneNode(
      Smgr->getRootSceneNode(), Smgr, -1, 8, 8, video::SColor(255, 0, 255, 0), video::SColor(255, 0, 255, 0),
      core::vector3df(0, -0.5f, 5));
  light->drop();
  light->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(colour);
  light->getMaterial(0).BackfaceCulling = false;
  frame();
  const Rgba mid = pixel(32, 32);
  EXPECT_EQ(mid.r, 0);
  EXPECT_GT(mid.g, 100);
  EXPECT_TRUE(near(pixel(2, 2), Rgba{0, 0, 0, 255}, 3));
}

TEST_F(GLNodesTest, SkyBoxFacePerViewDirectionAndDome) {
  const s32 textured = material(kTextureFS);
  // Colours, names and textures share one index: front, left, back, right, top, bottom. The
  // constructor below takes them in another order, top, bottom, left, right, front, back, which is
  // why its arguments run 4, 5, 1, 3, 0, 2.
  const video::SColor colours[6] = {video::SColor(255, 255, 0, 0),   video::SColor(255, 0, 255, 0),
                                    video::SColor(255, 0, 0, 255),   video::SColor(255, 255, 255, 0),
                                    video::SColor(255, 0, 255, 255), video::SColor(255, 255, 0, 255)};
  const char* names[6] = {"front", "left", "back", "right", "top", "bottom"};
  video::ITexture* tex[6];
  for (int i = 0; i < 6; ++i) tex[i] = plain(names[i], colours[i]);
  scene::CSkyBoxSceneNode* box = new scene::CSkyBoxSceneNode(tex[4], tex[5], tex[1], tex[3], tex[0], tex[2],
                                                             Smgr->getRootSceneNode(), Smgr, -1);
  box->drop();
  for (u32 i = 0; i < 6; ++i) {
    box->getMaterial(i).MaterialType = static_cast<video::E_MATERIAL_TYPE>(textured);
    box->getMaterial(i).BackfaceCulling = false;
  }
  // The camera stands away from the origin, so the faces have to appear in the right directions as
  // seen from there.
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode(nullptr, core::vector3df(3, 1, 2));
  // Pairs a view direction with an index into the colours: looking along -z shows front, +x left,
  // +z back and -x right. Top and bottom are not looked at.
  struct Case {
    core::vector3df dir;
    int face;
  } cases[] = {{{0, 0, -1}, 0}, {{1, 0, 0}, 1}, {{0, 0, 1}, 2}, {{-1, 0, 0}, 3}};
  for (const Case& c : cases) {
    // The target is a point, not a direction, so it is measured from the camera: (3, 1, 2) with
    // (0, 0, -1) gives (3, 1, 1).
    cam->setTarget(cam->getPosition() + c.dir);
    frame();
    const video::SColor& w = colours[c.face];
    EXPECT_TRUE(near(pixel(32, 32), Rgba{static_cast<int>(w.getRed()), static_cast<int>(w.getGreen()),
                                          static_cast<int>(w.getBlue()), 255}, 3))
        << names[c.face];
  }
  // The dome drawn instead: its texture fills the view above the horizon.
  box->setVisible(false);
  scene::CSkyDomeSceneNode* dome = new scene::CSkyDomeSceneNode(tex[1], 16, 8, 1.0f, 2.0f, 50.0f,
                                                                Smgr->getRootSceneNode(), Smgr, -1);
  dome->drop();
  dome->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(textured);
  dome->getMaterial(0).BackfaceCulling = false;
  // Looks about 27 degrees upwards along +z. The dome has the green texture, whereas the box's
  // face on that side is blue, so green here cannot come from the box.
  cam->setTarget(cam->getPosition() + core::vector3df(0, 0.5f, 1));
  frame();
  EXPECT_TRUE(near(pixel(32, 32), Rgba{0, 255, 0, 255}, 3));
}

TEST_F(GLNodesTest, DomePast65536VerticesCoversEveryDirection) {
  const s32 textured = material(kTextureFS);
  video::ITexture* green = plain("dome-green", video::SColor(255, 0, 255, 0));
  // 512 x 256 = 131072 vertices: 16-bit indices would leave the far half of the dome undrawn.
  scene::CSkyDomeSceneNode* dome =
      new scene::CSkyDomeSceneNode(green, 511, 255, 1.0f, 2.0f, 50.0f, Smgr->getRootSceneNode(), Smgr, -1);
  dome->drop();
  dome->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(textured);
  dome->getMaterial(0).BackfaceCulling = false;
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode(nullptr, core::vector3df(0, 1, 0));
  // The views are a quarter turn apart, each tilted up by about 27 degrees. If one side of the
  // dome were missing, the black background would show in the view towards it, so a single
  // direction would not be enough.
  for (const core::vector3df& dir : {core::vector3df(0, 0.5f, 1), core::vector3df(1, 0.5f, 0),
                                     core::vector3df(0, 0.5f, -1), core::vector3df(-1, 0.5f, 0)}) {
    cam->setTarget(cam->getPosition() + dir);
    frame();
    EXPECT_TRUE(near(pixel(32, 32), Rgba{0, 255, 0, 255}, 3)) << dir.X << " " << dir.Z;
  }
}

TEST_F(GLNodesTest, WaterSurfaceRisesWithTheWave) {
  const s32 colour = material(kVertexColorFS);
  scene::SMesh* mesh = new scene::SMesh();
  scene::SMeshBuffer* mb = new scene::SMeshBuffer();
  const video::SColor blue(255, 0, 0, 255);
  mb->Vertices.push_back(video::S3DVertex(-50, 0, -50, 0, 1, 0, blue, 0, 0));
  mb->Vertices.push_back(video::S3DVertex(50, 0, -50, 0, 1, 0, blue, 0, 0));
  mb->Vertices.push_back(video::S3DVertex(-50, 0, 50, 0, 1, 0, blue, 0, 0));
  mb->Vertices.push_back(video::S3DVertex(50, 0, 50, 0, 1, 0, blue, 0, 0));
  // Two triangles, 0 2 1 and 1 2 3, share the diagonal from vertex 1 to vertex 2 and cover the
  // whole 100 x 100 square.
  for (u16 i : {0, 2, 1, 1, 2, 3}) mb->Indices.push_back(i);
  mb->recalculateBoundingBox();
  // The shader is set on the buffer before the node is built from the mesh; the water nodes below
  // get no material of their own.
  mb->Material.MaterialType = static_cast<video::E_MATERIAL_TYPE>(colour);
  mb->Material.BackfaceCulling = false;
  mesh->addMeshBuffer(mb);
  mb->drop();
  mesh->recalculateBoundingBox();
  // Below the camera, which looks straight ahead: the surface shows only once the wave lifts it.
  scene::CWaterSurfaceSceneNode* water = new scene::CWaterSurfaceSceneNode(
      0.0f, 1e9f, 1000.0f, mesh, Smgr->getRootSceneNode(), Smgr, -1, core::vector3df(0, -0.5f, 0));
  water->drop();
  // The node keeps the source mesh alive from here on; the second surface is built from it through
  // getSourceMesh().
  mesh->drop();
  // The view is level, so the horizon lies at the middle row, 32. A plane below the eye can show
  // in row 60 but not in row 8, and one above it the other way round.
  Smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
  water->OnAnimate(0);
  frame();
  EXPECT_TRUE(near(pixel(32, 8), Rgba{0, 0, 0, 255}, 3));
  EXPECT_TRUE(near(pixel(32, 60), Rgba{0, 0, 255, 255}, 3));
  // Height 1 at time 0 (sin x/L ~ 0, cos z/L ~ 1) lifts the plane by 1, above the eye.
  scene::CWaterSurfaceSceneNode* high = new scene::CWaterSurfaceSceneNode(
      1.0f, 1e9f, 1000.0f, water->getSourceMesh(), Smgr->getRootSceneNode(), Smgr, -1, core::vector3df(0, -0.5f, 0));
  high->drop();
  water->setVisible(false);
  // The vertices lie at 50 and the wave length is 1000, so x/L and z/L reach just 0.05: the sine
  // stays within 0.05 of 0 and the cosine above 0.998. The lift is therefore 0.95 to 1.05, which
  // takes the plane from -0.5 to about 0.5, above the eye at 0.
  high->OnAnimate(0);
  frame();
  EXPECT_TRUE(near(pixel(32, 8), Rgba{0, 0, 255, 255}, 3));
}

}  // namespace
}  // namespace gltest
}  // namespace vela
