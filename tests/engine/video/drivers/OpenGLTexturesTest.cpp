/*
 * Checks the driver's textures, render targets and shadow maps against a live OpenGL context. The
 * tests create textures through the driver, then read the result back from GL itself with the
 * small helpers below, so an upload is judged by what the texture object holds and not by what the
 * class reports. Those helpers bind the texture they query and leave it bound. The render target
 * tests share a fixture with three shader programs: they draw into a target, return to the window,
 * draw the target as a texture and compare a pixel. Several tests change driver flags, features or
 * limits, which affect the textures created afterwards.
 */
#include <cstring>
#include <vector>

#include "tests/engine/OpenGLTestSupport.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/COpenGLRenderTargets.h"
#include "engine/video/drivers/COpenGLTexture.h"

namespace vela {
namespace gltest {
namespace {

using video::COpenGLTexture;

// An image whose every pixel differs from its neighbours.
video::CImage* patternImage(video::ECOLOR_FORMAT format, u32 w, u32 h) {
  video::CImage* image = new video::CImage(format, core::dimension2du(w, h));
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) image->setPixel(x, y, video::SColor(255 - (x + y) % 256, (x * 7) % 256, (y * 13) % 256, (x * y) % 256));
  return image;
}

// The cast is unchecked, so the texture must come from the OpenGL driver. The binding made here
// replaces whatever the active unit held.
GLint texParameter(const video::ITexture* t, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, static_cast<const COpenGLTexture*>(t)->getGLName());
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
  return v;
}

// A level that was never specified has width 0 in GL, so a result of 0 means that the level does
// not exist. The tests use this to find where a mip chain ends.
GLint levelWidth(const video::ITexture* t, GLint level) {
  glBindTexture(GL_TEXTURE_2D, static_cast<const COpenGLTexture*>(t)->getGLName());
  GLint v = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &v);
  return v;
}

// GL writes as many texels as the level really has, whatever the caller passes, so w and h must be
// the true size of that level or the vector is overrun.
std::vector<u8> levelPixels(const video::ITexture* t, GLint level, u32 w, u32 h) {
  std::vector<u8> pixels(static_cast<size_t>(w) * h * 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<const COpenGLTexture*>(t)->getGLName());
  // Rows must follow each other without gaps to fit the vector. With an alignment of 8, for
  // instance, a row one texel wide would take 8 bytes instead of 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Walks the whole mip chain and compares each level with the kept image scaled straight to that
// size, not with the level above halved again.
TEST_F(GLDriverTest, TextureMipLevelsEqualTheKeptImageScaled) {
  video::CImage* image = patternImage(video::ECF_RGBA8, 256, 64);
  video::ITexture* t = Driver->addTexture("pattern", image);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getSize(), core::dimension2du(256, 64));
  EXPECT_TRUE(t->hasMipMaps());
  EXPECT_EQ(t->getDriverType(), video::EDT_OPENGL);
  EXPECT_EQ(texParameter(t, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(texParameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  u32 w = 256, h = 64;
  GLint level = 0;
  // Width and height are halved separately and stop at 1. From 256 x 64 the height reaches 1 at
  // level 6 and the width at level 8, so levels 7 and 8 are 2 x 1 and 1 x 1.
  while (true) {
    SCOPED_TRACE(level);
    std::vector<u8> want(static_cast<size_t>(w) * h * 4);
    image->copyScaledTo(want.data(), w, h, video::ECF_RGBA8);
    EXPECT_EQ(levelPixels(t, level, w, h), want);
    if (w == 1 && h == 1) break;
    if (w > 1) w >>= 1;
    if (h > 1) h >>= 1;
    ++level;
  }
  // Nine levels, 0 to 8, are the complete chain for a width of 256; level 9 must not exist.
  EXPECT_EQ(level, 8);
  EXPECT_EQ(levelWidth(t, 9), 0);

  // Lock level 2: a 64 x 16 RGBA image holding the level's texels; what is
  // written goes to that level on unlock.
  u8* p = static_cast<u8*>(t->lock(false, 2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(t->getColorFormat(), video::ECF_RGBA8);
  EXPECT_EQ(std::vector<u8>(p, p + 64 * 16 * 4), levelPixels(t, 2, 64, 16));
  std::memset(p, 0x5A, 64 * 16 * 4);
  t->unlock();
  EXPECT_EQ(levelPixels(t, 2, 64, 16), std::vector<u8>(64 * 16 * 4, 0x5A));
  // Level 0 must keep its texels after the write to level 2. The pattern's first red value is 0,
  // which 0x5A would have replaced.
  EXPECT_EQ(levelPixels(t, 0, 256, 64)[0], image->getPixel(0, 0).getRed());
  image->drop();
}

TEST_F(GLDriverTest, TextureSizesWrapModesAndFormats) {
  // One image size with the texture size, wrap mode and mip levels expected for it. When npot is
  // false the feature is switched off and the size goes up to powers of two: 300 x 200 becomes 512
  // x 256. The wrap mode follows the image's own size, so that case still clamps. The 1 x 1 image
  // has no level 1 because level 0 is already the smallest.
  struct Case {
    u32 w, h;
    bool npot;
    core::dimension2du size;
    GLint wrap;
    bool mipLevels;
  } cases[] = {
      {300, 200, false, {512, 256}, GL_CLAMP_TO_EDGE, false},
      {300, 200, true, {300, 200}, GL_CLAMP_TO_EDGE, false},
      {64, 32, true, {64, 32}, GL_REPEAT, true},
      {1, 1, true, {1, 1}, GL_REPEAT, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // The argument says whether to disable, hence the negation. It has to be set before
    // addTexture, as the size is expected to depend on it.
    Driver->disableFeature(video::EVDF_TEXTURE_NPOT, !c.npot);
    video::CImage* image = patternImage(video::ECF_RGBA8, c.w, c.h);
    video::ITexture* t = Driver->addTexture(("t" + std::to_string(n++)).c_str(), image);
    image->drop();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getSize(), c.size);
    // The image size stays that of the source even when the texture was enlarged.
    EXPECT_EQ(t->getImageSize(), core::dimension2du(c.w, c.h));
    EXPECT_EQ(texParameter(t, GL_TEXTURE_WRAP_T), c.wrap);
    EXPECT_EQ(levelWidth(t, 0), static_cast<GLint>(c.size.Width));
    EXPECT_EQ(levelWidth(t, 1) != 0, c.mipLevels);
    // The pitch follows the texture and not the image: 512 * 4 = 2048 bytes for the first case,
    // 300 * 4 = 1200 for the second.
    EXPECT_EQ(t->getPitch(), c.size.Width * 4);
  }
  // Leaves non-power-of-two sizes enabled for the textures created below.
  Driver->disableFeature(video::EVDF_TEXTURE_NPOT, false);

  // A luminance-alpha plane of nominal 8 x 4 is a 4 x 2 texture of two channels.
  video::CImage* chroma = new video::CImage(video::ECF_L8A8, core::dimension2du(8, 4));
  video::ITexture* l8a8 = Driver->addTexture("chroma", chroma);
  chroma->drop();
  EXPECT_EQ(l8a8->getColorFormat(), video::ECF_L8A8);
  EXPECT_EQ(levelWidth(l8a8, 0), 4);
  GLint internal = 0;
  // This queries the texture that levelWidth has just left bound, so no other bind may come
  // between the two calls.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  EXPECT_EQ(internal, GL_LUMINANCE_ALPHA);
  EXPECT_EQ(levelWidth(l8a8, 1), 0);  // no levels from a plane of half its nominal size

  // No alpha channel wanted: RGBA is kept as RGB.
  Driver->setTextureCreationFlag(video::ETCF_NO_ALPHA_CHANNEL, true);
  video::CImage* rgba = patternImage(video::ECF_RGBA8, 4, 4);
  video::ITexture* rgb = Driver->addTexture("rgb", rgba);
  EXPECT_EQ(rgb->getColorFormat(), video::ECF_RGB8);
  EXPECT_FALSE(rgb->hasAlpha());
  Driver->setTextureCreationFlag(video::ETCF_NO_ALPHA_CHANNEL, false);

  // 16-bit kept images are uploaded as 16-bit pixels.
  Driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, true);
  // Full red with full alpha survives the trip through 5-bit channels and one alpha bit exactly:
  // 255 becomes 31 and is read back as 255. Most pattern values would come back rounded.
  rgba->fill(video::SColor(255, 255, 0, 0));
  video::ITexture* sixteen = Driver->addTexture("sixteen", rgba);
  EXPECT_EQ(sixteen->getColorFormat(), video::ECF_A1R5G5B5);
  EXPECT_TRUE(sixteen->hasAlpha());
  const std::vector<u8> texels = levelPixels(sixteen, 0, 4, 4);
  EXPECT_EQ(std::vector<u8>(texels.begin(), texels.begin() + 4), (std::vector<u8>{255, 0, 0, 255}));
  Driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
  rgba->drop();

  // The renderer name is matched without regard to case, but the model number must match as a
  // whole: 2050 begins with 205 and is still refused. A null name gives false.
  EXPECT_TRUE(COpenGLTexture::needsChromaUploadWorkaround("aDRENO 205"));
  EXPECT_TRUE(COpenGLTexture::needsChromaUploadWorkaround("Adreno 200"));
  EXPECT_FALSE(COpenGLTexture::needsChromaUploadWorkaround("Adreno 2050"));
  EXPECT_FALSE(COpenGLTexture::needsChromaUploadWorkaround(nullptr));
  EXPECT_EQ(Log.levelOf("COpenGLTexture ### "), ELL_INFORMATION);

  // A null image makes an empty texture; the driver refuses it.
  EXPECT_EQ(Driver->addTexture("none", nullptr), nullptr);
}

// Separates the texels in GL from the image the texture keeps: a frame uploaded directly changes
// only the former, so a later upload from the kept image undoes it. The first red byte tells them
// apart, 1 in the frame and 0 in the pattern.
TEST_F(GLDriverTest, UploadImageReplacesLevelZeroButNotTheKeptImage) {
  video::CImage* image = patternImage(video::ECF_RGBA8, 4, 4);
  video::ITexture* t = Driver->addTexture("camera", image);
  video::CImage* frame = new video::CImage(video::ECF_RGBA8, core::dimension2du(4, 4));
  frame->fill(video::SColor(255, 1, 2, 3));
  t->uploadImage(frame);
  EXPECT_EQ(levelPixels(t, 0, 4, 4)[0], 1);
  // The lost-context path restores the kept image.
  t->uploadTexture(true, nullptr, 0);
  EXPECT_EQ(levelPixels(t, 0, 4, 4)[0], image->getPixel(0, 0).getRed());
  frame->drop();
  image->drop();
}

class GLRenderTargetTest : public GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this test the
    // programs would be built on a setup that did not finish.
    if (HasFatalFailure()) return;
    ColorProgram = makeProgram(passThroughVS(), vertexColorFS());
    // Samples unit 0 and shows its red channel (a depth texture's depth) or all of it.
    DepthProgram = makeProgram(passThroughVS(),
                               "uniform sampler2D tex;\nvarying vec2 vTex;\n"
                               "void main() { float d = texture2D(tex, vTex).r; gl_FragColor = vec4(d, d, d, 1.0); }\n");
    TextureProgram = makeProgram(passThroughVS(), textureFS());
  }
  void TearDown() override {
    // GL only marks a program for deletion while it is in use, so it is released first. The base
    // TearDown comes last because the deletions still need the context.
    glUseProgram(0);
    glDeleteProgram(ColorProgram);
    glDeleteProgram(DepthProgram);
    glDeleteProgram(TextureProgram);
    GLDriverTest::TearDown();
  }
  // Fills the window with the given texture on unit 0, seen through the given program. Drawing a
  // target's texture requires that another target is bound by then.
  void drawTextured(video::ITexture* t, GLuint program) {
    glUseProgram(program);
    video::SMaterial m;
    m.setTexture(0, t);
    // Without culling the quad is drawn whichever way its corners wind.
    m.BackfaceCulling = false;
    Driver->setMaterial(m);
    drawQuad(0, 0, Width, Height, video::SColor(255, 255, 255, 255));
  }
  // Zero until SetUp creates them; glDeleteProgram ignores the name zero.
  GLuint ColorProgram = 0, DepthProgram = 0, TextureProgram = 0;
};

TEST_F(GLRenderTargetTest, RenderTargetReproducesItsColourAndItsDepth) {
  video::ITexture* rt = Driver->addRenderTargetTexture(core::dimension2du(32, 32), "rt");
  ASSERT_NE(rt, nullptr);
  EXPECT_TRUE(rt->isRenderTarget());
  // A target gets no mip levels even though the creation flag asks for them. The next check makes
  // sure that the flag is still on for ordinary textures.
  EXPECT_FALSE(rt->hasMipMaps());
  EXPECT_TRUE(Driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS));  // restored
  video::ITexture* depth = rt->getDepthTexture();
  ASSERT_NE(depth, nullptr);

  // Into the target: a clear colour and a quad at depth 0.2 (window depth 0.6).
  ASSERT_TRUE(Driver->setRenderTarget(rt, true, true, video::SColor(255, 0, 0, 255)));
  EXPECT_EQ(Driver->getCurrentRenderTargetSize(), core::dimension2du(32, 32));
  glUseProgram(ColorProgram);
  Driver->setMaterial(video::SMaterial());
  drawQuad(0, 0, Width, Height, video::SColor(255, 10, 200, 30), 0.2f);  // the whole target
  // A lock reads what was drawn, top row first.
  const u8* locked = static_cast<const u8*>(rt->lock(true));
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(std::vector<u8>(locked, locked + 4), (std::vector<u8>{10, 200, 30, 255}));
  rt->unlock();
  // The window is cleared to black, so the green found below can only come from the target's
  // texture.
  ASSERT_TRUE(Driver->setRenderTarget(nullptr, true, true, video::SColor(255, 0, 0, 0)));
  EXPECT_EQ(Driver->getCurrentRenderTargetSize(), core::dimension2du(Width, Height));

  drawTextured(rt, TextureProgram);
  EXPECT_TRUE(near(pixel(10, 10), Rgba{10, 200, 30, 255}));
  drawTextured(depth, DepthProgram);
  // Depth -1 to 1 maps to 0 to 1 in the window, so 0.2 gives (0.2 + 1) / 2 = 0.6, and 0.6 * 255 =
  // 153.
  EXPECT_TRUE(near(pixel(10, 10), Rgba{153, 153, 153, 255}));

  // A write lock uploads the pixels it holds back into the target.
  u8* writable = static_cast<u8*>(rt->lock(false));
  writable[0] = 99;
  rt->unlock();
  // A fresh read lock must show the byte just written. Each lock is matched by an unlock before
  // the next one.
  EXPECT_EQ(static_cast<const u8*>(rt->lock(true))[0], 99);
  rt->unlock();
  u8 first[4];
  glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(rt)->getGLName());
  std::vector<u8> texels(32 * 32 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The offset 31 * 32 * 4 is the start of row 31. Finding 99 here and still 10 in GL's row 0
  // shows that the rows were turned over on the way back.
  std::memcpy(first, &texels[31 * 32 * 4], 4);  // GL's last row is the image's first
  EXPECT_EQ(first[0], 99);
  EXPECT_EQ(texels[0], 10);
}

TEST_F(GLRenderTargetTest, WrapModesShadowMapsAndNoGLNamesLeft) {
  video::ITexture* wide = Driver->addRenderTargetTexture(core::dimension2du(640, 480), "wide");
  video::ITexture* square = Driver->addRenderTargetTexture(core::dimension2du(512, 512), "square");
  ASSERT_TRUE(wide && square);
  EXPECT_EQ(texParameter(wide, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(texParameter(square, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(levelWidth(square, 1), 0);

  video::ITexture* shadow = Driver->addShadowMap(core::dimension2du(32, 32), "shadow");
  ASSERT_NE(shadow, nullptr);
  // A shadow map reports itself neither as a render target nor as a frame buffer texture, yet
  // setRenderTarget must accept it and bind the frame buffer it owns.
  EXPECT_FALSE(shadow->isRenderTarget());
  EXPECT_FALSE(static_cast<COpenGLTexture*>(shadow)->isFrameBufferObject());
  const GLuint shadowFbo = static_cast<video::COpenGLShadowMap*>(shadow)->getFrameBuffer();
  ASSERT_TRUE(Driver->setRenderTarget(shadow, false, true));
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), shadowFbo);
  glUseProgram(ColorProgram);
  Driver->setMaterial(video::SMaterial());
  drawQuad(0, 0, Width, Height, video::SColor(255, 255, 255, 255), -0.5f);  // window depth 0.25
  ASSERT_TRUE(Driver->setRenderTarget(nullptr, true, true, video::SColor(255, 0, 0, 0)));
  drawTextured(shadow, DepthProgram);
  // Depth -0.5 maps to 0.25 in the window, and 0.25 * 255 = 63.75 rounds to 64.
  EXPECT_TRUE(near(pixel(10, 10), Rgba{64, 64, 64, 255}));

  // Destroyed targets and maps leave no frame buffer, render buffer or texture.
  const GLuint wideFbo = static_cast<video::COpenGLFBOTexture*>(wide)->getFrameBuffer();
  const GLuint wideTex = static_cast<COpenGLTexture*>(wide)->getGLName();
  const GLuint wideDepth = static_cast<COpenGLTexture*>(wide->getDepthTexture())->getGLName();
  const GLuint shadowTex = static_cast<COpenGLTexture*>(shadow)->getGLName();
  Driver->removeTexture(wide);
  Driver->removeTexture(shadow);
  shadow->drop();  // the caller's reference of addShadowMap
  EXPECT_FALSE(glIsFramebuffer(wideFbo));
  EXPECT_FALSE(glIsTexture(wideTex));
  EXPECT_FALSE(glIsTexture(wideDepth));
  EXPECT_FALSE(glIsFramebuffer(shadowFbo));
  EXPECT_FALSE(glIsTexture(shadowTex));
  // The square target was not removed, so its frame buffer must survive the deletion of the
  // others.
  EXPECT_TRUE(glIsFramebuffer(static_cast<video::COpenGLFBOTexture*>(square)->getFrameBuffer()));

  // A stage beyond the texture units is refused.
  EXPECT_FALSE(Driver->setActiveTexture(8, square));
}

}  // namespace
}  // namespace gltest
}  // namespace vela

namespace vela {
namespace gltest {
namespace {

// With the depth texture feature turned off, a colour target must still be complete but offers no
// depth texture, while a shadow map, which is nothing but depth, is refused with a message.
TEST_F(GLDriverTest, WithoutDepthTexturesTargetsUseRenderBuffersAndNoShadowMaps) {
  Driver->FeatureAvailable[video::COpenGLExtensionHandler::VELA_ARB_depth_texture] = false;
  video::ITexture* rt = Driver->addRenderTargetTexture(core::dimension2du(16, 16), "rb");
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->getDepthTexture(), nullptr);
  ASSERT_TRUE(Driver->setRenderTarget(rt, true, true, video::SColor(255, 1, 2, 3)));
  // The status concerns the frame buffer bound at this moment, so it is asked for before the
  // window becomes the target again.
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  Driver->setRenderTarget(nullptr, false, false);
  Log.clear();
  EXPECT_EQ(Driver->addShadowMap(core::dimension2du(16, 16)), nullptr);
  EXPECT_EQ(Log.count("Depth texture is not supported"), 1);
  Driver->FeatureAvailable[video::COpenGLExtensionHandler::VELA_ARB_depth_texture] = true;
}

TEST_F(GLDriverTest, TexturesKeepTheirAspectWithinTheMaximumSize) {
  // Lowers the limit so that scaling can be tested with moderate images. Both sides shrink by the
  // same factor: 4096 x 2048 is divided by 4 to give 1024 x 512, and an image exactly at the limit
  // stays as it is.
  Driver->MaxTextureSize = 1024;
  struct Case {
    u32 w, h;
    core::dimension2du size;
  } cases[] = {{4096, 2048, {1024, 512}}, {2048, 4096, {512, 1024}}, {1024, 1024, {1024, 1024}}};
  for (const Case& c : cases) {
    video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(c.w, c.h));
    image->fill(video::SColor(255, 9, 8, 7));
    video::ITexture* t = Driver->addTexture(("big" + std::to_string(c.w)).c_str(), image);
    image->drop();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getSize(), c.size);
    EXPECT_EQ(t->getImageSize(), core::dimension2du(c.w, c.h));
    Driver->removeTexture(t);
  }
}

TEST_F(GLDriverTest, RemovingATextureTheDriverDoesNotListIsReported) {
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(2, 2));
  image->fill(video::SColor(255, 1, 2, 3));
  video::ITexture* t = Driver->addTexture("listed", image);
  image->drop();
  ASSERT_NE(t, nullptr);
  t->grab();  // kept alive past its removal
  const u32 before = Driver->getTextureCount();
  // Emptied here so that the counts below cover only the two removals: 0 messages after the first,
  // 1 after the second.
  Log.clear();
  Driver->removeTexture(t);
  EXPECT_EQ(Log.count("Texture to remove was not found"), 0);
  EXPECT_EQ(Driver->getTextureCount(), before - 1);
  EXPECT_EQ(Driver->findTexture("listed"), nullptr);
  Driver->removeTexture(t);  // a second time: no longer listed
  EXPECT_EQ(Log.count("Texture to remove was not found"), 1);
  EXPECT_EQ(Log.levelOf("Texture to remove was not found"), ELL_ERROR);
  EXPECT_EQ(Driver->getTextureCount(), before - 1);
  // Gives back the reference taken by grab, which kept the pointer valid for the second removal.
  t->drop();
}

}  // namespace
}  // namespace gltest
}  // namespace vela
