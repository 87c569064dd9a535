/*
 * Tests how the driver keeps mesh data in GL buffer objects and how it comes back after its
 * context is destroyed. quadBuffer builds meshes whose vertex count decides whether they qualify
 * for buffer objects, and GLBufferTest draws them with a vertex colour program to check creation,
 * update, expiry and removal. GLRecoveryTest draws one scene before and after the loss and
 * compares the pixels. Recovery runs in a fixed order: new context, built-in renderers, the
 * application's material, textures, then release of the old buffer links before anything is drawn.
 */
#include <cstring>

#include "tests/engine/OpenGLTestSupport.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/video/images/CImage.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"
#include "engine/video/drivers/COpenGLTexture.h"

namespace vela {
namespace gltest {
namespace {

using Link = video::COpenGLDriver::SHWBufferLink_opengl;

// A mesh buffer of n vertices whose first four make a quad over [x0, x1) x [y0, y1).
scene::SMeshBuffer* quadBuffer(u32 n, int x0, int y0, int x1, int y1, video::SColor c) {
  scene::SMeshBuffer* mb = new scene::SMeshBuffer();
  video::S3DVertex v[4];
  // Pixels are turned into clip coordinates for a 64 x 64 picture: x = 8 gives 2 * 8 / 64 - 1 =
  // -0.75. The y version is mirrored, because pixel rows count downwards and clip space upwards.
  auto nx = [](int x) { return 2.0f * x / 64 - 1.0f; };
  auto ny = [](int y) { return 1.0f - 2.0f * y / 64; };
  v[0] = video::S3DVertex(nx(x0), ny(y0), 0, 0, 0, -1, c, 0, 0);
  v[1] = video::S3DVertex(nx(x1), ny(y0), 0, 0, 0, -1, c, 1, 0);
  v[2] = video::S3DVertex(nx(x1), ny(y1), 0, 0, 0, -1, c, 1, 1);
  v[3] = video::S3DVertex(nx(x0), ny(y1), 0, 0, 0, -1, c, 0, 1);
  // Vertices past the fourth repeat the first one. No index refers to them, so they raise the
  // count without changing the picture.
  for (u32 i = 0; i < n; ++i) mb->Vertices.push_back(v[i < 4 ? i : 0]);
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  for (u16 i : indices) mb->Indices.push_back(i);
  mb->setHardwareMappingHint(scene::EHM_STATIC);
  // The caller owns the buffer and must drop it.
  return mb;
}

class GLBufferTest : public GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before any GL call.
    if (HasFatalFailure()) return;
    ColorProgram = makeProgram(passThroughVS(), vertexColorFS());
    // The program is bound straight through GL rather than by a material type, and the quads drawn
    // with the default material then show their vertex colours.
    glUseProgram(ColorProgram);
    video::SMaterial m;
    Driver->setMaterial(m);
  }
  void TearDown() override {
    // GL only marks a program for deletion while it is in use, so it is unbound first. Both calls
    // need the context and therefore come before the base TearDown. If SetUp stopped early the
    // name is 0, which glDeleteProgram ignores.
    glUseProgram(0);
    glDeleteProgram(ColorProgram);
    GLDriverTest::TearDown();
  }
  GLuint ColorProgram = 0;
};

TEST_F(GLBufferTest, LargeMarkedBuffersDrawFromBufferObjects) {
  // 499 and 500 vertices lie on either side of the limit from which a marked buffer gets buffer
  // objects. The third mesh is large enough but its hint forbids them.
  scene::SMeshBuffer* small = quadBuffer(499, 0, 0, 8, 8, video::SColor(255, 255, 0, 0));
  scene::SMeshBuffer* large = quadBuffer(500, 8, 0, 16, 8, video::SColor(255, 0, 255, 0));
  scene::SMeshBuffer* unmarked = quadBuffer(600, 16, 0, 24, 8, video::SColor(255, 0, 0, 255));
  unmarked->setHardwareMappingHint(scene::EHM_NEVER);
  EXPECT_EQ(Driver->getBufferLink(small), nullptr);
  EXPECT_EQ(Driver->getBufferLink(unmarked), nullptr);
  Link* link = static_cast<Link*>(Driver->getBufferLink(large));
  ASSERT_NE(link, nullptr);
  EXPECT_NE(link->vbo_verticesID, 0u);
  EXPECT_NE(link->vbo_indicesID, 0u);
  // A vertex takes 36 bytes: 12 for position, 12 for normal, 4 for colour and 8 for texture
  // coordinates. The six 16-bit indices take 12.
  EXPECT_EQ(link->vbo_verticesSize, 500u * 36);
  EXPECT_EQ(link->vbo_indicesSize, 12u);

  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  Driver->drawMeshBuffer(small);
  Driver->drawMeshBuffer(large);
  Driver->drawMeshBuffer(unmarked);
  // The three quads look right whether they come from memory or from a buffer object, so the
  // storage can't be told from the picture.
  EXPECT_TRUE(near(pixel(4, 4), Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(near(pixel(12, 4), Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(near(pixel(20, 4), Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Driver->getBufferLink(large), link);

  // Changed vertices upload again: in place for the same size, anew for more.
  const GLuint name = link->vbo_verticesID;
  for (u32 i = 0; i < 4; ++i) large->Vertices[i].Color = video::SColor(255, 255, 255, 0);
  // The vertices were changed in memory only; this marks them so that the next draw uploads them.
  large->setDirty(scene::EBT_VERTEX);
  Driver->drawMeshBuffer(large);
  EXPECT_TRUE(near(pixel(12, 4), Rgba{255, 255, 0, 255}));
  EXPECT_EQ(link->vbo_verticesID, name);
  // One more vertex no longer fits the 18000 bytes of the first upload, so the store must grow to
  // 18036.
  large->Vertices.push_back(large->Vertices[0]);
  large->setDirty(scene::EBT_VERTEX);
  Driver->drawMeshBuffer(large);
  EXPECT_EQ(link->vbo_verticesSize, 501u * 36);

  // Not drawn for 20000 frames: gone after the next frame end.
  for (u32 i = 0; i < 20000; ++i) Driver->endScene();
  // The draw above set the count to 0 and each frame end adds one. At exactly 20000 the link still
  // exists and may be read.
  EXPECT_EQ(link->LastUsed, 20000u);
  // This frame end passes the limit and frees the link, so the old pointer must not be used after
  // it.
  Driver->endScene();
  // Drawing makes it again, with new buffers.
  Driver->drawMeshBuffer(large);
  Link* again = static_cast<Link*>(Driver->getBufferLink(large));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->LastUsed, 0u);
  // The name is copied because the link itself is gone after the release, while GL can still be
  // asked about the name.
  const GLuint againName = again->vbo_verticesID;
  Driver->releaseAllHardwareBuffers();
  EXPECT_FALSE(glIsBuffer(againName));
  // Asking for the link is enough to create it; no draw is needed.
  Link* third = static_cast<Link*>(Driver->getBufferLink(large));
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third->vbo_verticesID, 0u);
  small->drop();
  large->drop();
  unmarked->drop();
}

// Whether the driver holds any hardware buffer: none for buffers drawn from
// memory, one from the first draw of a marked buffer until it is removed.
TEST_F(GLBufferTest, TellsWhetherItHoldsAnyHardwareBuffer) {
  scene::SMeshBuffer* large = quadBuffer(500, 0, 0, 8, 8, video::SColor(255, 0, 255, 0));
  scene::SMeshBuffer* unmarked = quadBuffer(600, 8, 0, 16, 8, video::SColor(255, 0, 0, 255));
  unmarked->setHardwareMappingHint(scene::EHM_NEVER);
  EXPECT_FALSE(Driver->hasHardwareBuffers());
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  Driver->drawMeshBuffer(unmarked);
  EXPECT_FALSE(Driver->hasHardwareBuffers());
  Driver->drawMeshBuffer(large);
  EXPECT_TRUE(Driver->hasHardwareBuffers());
  // Removing a mesh that has no link does nothing, and the link of the other mesh stays.
  Driver->removeHardwareBuffer(unmarked);
  EXPECT_TRUE(Driver->hasHardwareBuffers());
  Driver->removeHardwareBuffer(large);
  EXPECT_FALSE(Driver->hasHardwareBuffers());
  large->drop();
  unmarked->drop();
}

// A shader material that samples its texture; its callback sets the sampler.
class SamplerCallback : public video::IShaderConstantSetCallBack {
 public:
  void OnSetConstants(video::IMaterialRendererServices* services, s32) override {
    const s32 unit = 0;
    // The cast holds only for materials made by the GLSL renderer, as addTextureMaterial does. The
    // function takes a float pointer, so the integer unit is handed over by its bytes.
    static_cast<video::COpenGLSLMaterialRenderer*>(services)->setShaderConstantCached(
        "tex", reinterpret_cast<const f32*>(&unit), 1);
  }
};

// Holds what both halves of the recovery test need: the application's shader material, which has
// to be added again after the loss, and a scene drawn by the same calls each time.
class GLRecoveryTest : public GLDriverTest {
 protected:
  s32 addTextureMaterial() {
    SamplerCallback* cb = new SamplerCallback();
    const s32 type = Driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        passThroughVS(), "main", video::EVST_VS_1_1, textureFS(), "main", video::EPST_PS_1_1, nullptr, "main",
        video::EGST_GS_4_0, video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, cb, video::EMT_SOLID, 0);
    // The material keeps the callback alive from here on.
    cb->drop();
    return type;
  }

  // Image A: a textured quad from a buffer object, and a render target that
  // holds the same texture drawn again, shown at the right.
  std::vector<u8> drawScene(s32 type, video::ITexture* texture, video::ITexture* rt, scene::IMeshBuffer* left,
                            scene::IMeshBuffer* right) {
    video::SMaterial m;
    m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
    m.BackfaceCulling = false;
    m.setTexture(0, texture);
    Driver->setRenderTarget(rt, true, true, video::SColor(255, 40, 40, 40));
    Driver->setMaterial(m);
    Driver->drawMeshBuffer(left);
    // Null goes back to the screen. The material is set again for the new target, and the
    // different clear colour tells the screen from the texture target.
    Driver->setRenderTarget(nullptr, true, true, video::SColor(255, 0, 0, 80));
    Driver->setMaterial(m);
    Driver->drawMeshBuffer(left);
    // The target is bound as a texture only after drawing into it has ended, since sampling a
    // texture while rendering to it gives undefined results.
    m.setTexture(0, rt);
    Driver->setMaterial(m);
    Driver->drawMeshBuffer(right);
    Driver->endScene();
    video::IImage* shot = Driver->createScreenShot();
    // The pixels are copied while the image is locked, because the pointer is of no use once the
    // screenshot is dropped.
    std::vector<u8> pixels(static_cast<const u8*>(shot->lock()),
                           static_cast<const u8*>(shot->lock()) + shot->getDataSizeInBytes());
    shot->unlock();
    shot->drop();
    return pixels;
  }
};

TEST_F(GLRecoveryTest, EverythingIsRebuiltAfterTheContextIsLost) {
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(16, 16));
  // Red grows with x and green with y, from 0 to 240, so a mirrored or swapped picture is noticed
  // by the checks below.
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) image->setPixel(x, y, video::SColor(255, x * 16, y * 16, (x ^ y) * 16));
  video::ITexture* texture = Driver->addTexture("checker", image);
  // The test gives up its reference here, so the later reload has to manage without being handed
  // the image again.
  image->drop();
  video::ITexture* rt = Driver->addRenderTargetTexture(core::dimension2du(64, 64), "target");
  video::ITexture* shadow = Driver->addShadowMap(core::dimension2du(16, 16), "shadow");
  ASSERT_TRUE(texture && rt && shadow);
  scene::SMeshBuffer* left = quadBuffer(500, 0, 0, 32, 64, video::SColor(255, 255, 255, 255));
  scene::SMeshBuffer* right = quadBuffer(500, 32, 0, 64, 64, video::SColor(255, 255, 255, 255));
  // Texture coordinates of the full image on each quad.
  s32 type = addTextureMaterial();
  ASSERT_EQ(type, 18);
  const std::vector<u8> imageA = drawScene(type, texture, rt, left, right);
  ASSERT_FALSE(imageA.empty());
  // The scene is what was drawn: the texture on the left, the target (the
  // texture in its left half, its clear colour in the right) on the right.
  auto at = [&](const std::vector<u8>& img, int x, int y) {
    // Rows are 64 pixels of 4 bytes: pixel (30, 62) starts at (62 * 64 + 30) * 4 = 15992.
    const u8* p = &img[static_cast<size_t>(y * 64 + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  // Column 30 of 32 and row 62 of 64 fall on texel (15, 15), where red and green are both 240.
  // Column 2 falls on texel 1, with red 16.
  EXPECT_GT(at(imageA, 30, 62).r, 200);
  EXPECT_GT(at(imageA, 30, 62).g, 200);
  EXPECT_LT(at(imageA, 2, 62).r, 40);
  // Near the top of the right quad the target's lowest row appears, and that row holds the high
  // green values.
  EXPECT_GT(at(imageA, 34, 1).g, 200);  // a target's rows are bottom-up
  // Column 62 shows about column 61 of the target, beyond the 32 columns its quad covers, so the
  // clear colour is seen.
  EXPECT_TRUE(near(at(imageA, 62, 10), Rgba{40, 40, 40, 255}));

  // The context goes away and a new one comes.
  Context.release();
  ASSERT_TRUE(createContext());
  Log.clear();
  Driver->resetMaterialRenderers();
  // Only the built-in renderers come back. The application's material is gone and must be added
  // again, where it takes index 18 as before.
  EXPECT_EQ(Driver->getMaterialRendererCount(), 18u);
  for (const char* line : {"COpenGLDriver::resetMaterialRenderers() delete old",
                           "COpenGLDriver::resetMaterialRenderers() load new",
                           "COpenGLDriver::resetMaterialRenderers() leaving"}) {
    EXPECT_EQ(Log.count(line), 1);
    EXPECT_EQ(Log.levelOf(line), ELL_INFORMATION);
  }
  type = addTextureMaterial();
  EXPECT_EQ(type, 18);
  video::SMaterial m;
  m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
  Driver->setMaterial(m);
  Driver->reloadTextures();
  EXPECT_EQ(Log.count("COpenGLDriver::reloadTextures called"), 1);
  EXPECT_EQ(Log.countStartingWith("\treloading texture "), static_cast<int>(Driver->getTextureCount()));
  for (u32 i = 0; i < Driver->getTextureCount(); ++i) {
    const core::stringc name(Driver->getTextureByIndex(i)->getName().getPath().c_str());
    EXPECT_EQ(Log.count("\treloading texture " + std::to_string(i) + " " + name.c_str()), 1) << i;
  }
  EXPECT_EQ(Log.levelOf("\treloading texture "), ELL_INFORMATION);
  EXPECT_EQ(Log.count("Could not bind Texture"), 0);
  EXPECT_EQ(Log.count("Could not glTexImage2D"), 0);
  // The links still hold buffer names of the lost context. Without this the next draw would use
  // names that the new context never filled.
  Driver->releaseAllHardwareBuffers();

  // The same texture, target and mesh objects are used again, so only their GL side has been
  // rebuilt.
  const std::vector<u8> imageB = drawScene(type, texture, rt, left, right);
  ASSERT_EQ(imageB.size(), imageA.size());
  // A byte may differ by up to 2 to allow for rounding; anything more counts, and not one such
  // byte is accepted.
  size_t differing = 0;
  for (size_t i = 0; i < imageA.size(); ++i)
    if (imageA[i] > imageB[i] + 2 || imageB[i] > imageA[i] + 2) ++differing;
  EXPECT_EQ(differing, 0u);

  // The shadow map has its depth texture and frame buffer again.
  ASSERT_TRUE(Driver->setRenderTarget(shadow, false, true));
  // The check applies to the frame buffer bound at the moment, so the shadow map has to be the
  // current target.
  GLint complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  EXPECT_EQ(complete, GL_FRAMEBUFFER_COMPLETE);
  // The screen becomes the target again before the shadow map is dropped, so the driver isn't left
  // drawing into a released texture.
  Driver->setRenderTarget(nullptr, false, false);
  shadow->drop();
  left->drop();
  right->drop();
}

}  // namespace
}  // namespace gltest
}  // namespace vela

namespace vela {
namespace gltest {
namespace {

TEST_F(GLBufferTest, APendingGLErrorFailsTheUploadAndTheBufferIsDrawnFromMemory) {
  scene::SMeshBuffer* mb = quadBuffer(500, 0, 0, 8, 8, video::SColor(255, 0, 255, 0));
  glEnable(0x1234);  // leaves GL_INVALID_ENUM pending
  // The error flag stays set until glGetError reads it. The upload finds it and gives up although
  // its own calls were fine, and reading it clears the way for the next attempt.
  EXPECT_EQ(Driver->getBufferLink(mb), nullptr);
  Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  Driver->drawMeshBuffer(mb);  // created again at the draw, now without the error
  EXPECT_TRUE(near(pixel(4, 4), Rgba{0, 255, 0, 255}));
  EXPECT_NE(Driver->getBufferLink(mb), nullptr);
  Driver->removeHardwareBuffer(mb);
  mb->drop();
}

}  // namespace
}  // namespace gltest
}  // namespace vela
