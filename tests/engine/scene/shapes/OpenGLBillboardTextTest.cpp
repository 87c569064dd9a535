// Billboards and text nodes drawn by the scene manager into a 640x480 pbuffer
// and read back.
#include "tests/engine/OpenGLTestSupport.h"
#include "tests/engine/OpenGLMvpMaterial.h"
#include "engine/gui/CGUIBuiltInFont.h"
#include "engine/scene/shapes/CBillboardSceneNode.h"
#include "engine/scene/shapes/IBillboardTextSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/shapes/ITextSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"

namespace vela {
namespace gltest {
namespace {

// The pbuffer, the engine window and the read-back share this size; they must agree for pixel()
// and coverage() to address the right rows.
constexpr int kW = 640;
constexpr int kH = 480;

// Texture alpha times vertex colour, cut below one half.
const char* kAlphaTextureFS =
    "uniform sampler2D tex;\nvarying vec4 vColor;\nvarying vec2 vTex;\n"
    "void main() { vec4 t = texture2D(tex, vTex) * vColor; if (t.a < 0.5) discard; gl_FragColor = vec4(t.rgb, 1.0); }\n";

// Runs the engine on an offscreen OpenGL context and judges nodes by the pixels they leave. A test
// makes a shader material, adds nodes and a camera, calls frame() and then reads back with pixel()
// or coverage(), both of which count y from the top.
class GLBillboardTextTest : public ::testing::Test {
 protected:
  // The context is created before the device, whose OpenGL driver needs one. A failed ASSERT
  // leaves SetUp at once; Google Test then skips the test body but still calls TearDown.
  void SetUp() override {
    trelvo::platform::egl::PbufferRequest request;
    request.width = kW;
    request.height = kH;
    request.alphaBits = 8;
    request.depthBits = 24;
    ASSERT_TRUE(Context.create(request)) << "no surfaceless EGL display with an OpenGL pbuffer";
    SDeviceCreationParameters p;
    p.DeviceType = 8;
    p.DriverType = 5;
    p.WindowSize = core::dimension2du(kW, kH);
    p.EventReceiver = &Log;
    p.LoggingLevel = ELL_INFORMATION;
    Device = createDeviceEx(p);
    ASSERT_NE(Device, nullptr);
    Driver = Device->getVideoDriver();
    Smgr = Device->getSceneManager();
  }
  void TearDown() override {
    // Device is null when SetUp stopped early. It goes before the context so that its driver still
    // has one while shutting down.
    if (Device) Device->drop();
    Context.release();
  }
  // Returns the number of the new material. Tests check that it is not negative before casting it
  // to a material type.
  s32 material(const char* fs, video::E_MATERIAL_TYPE base = video::EMT_SOLID) {
    return addMvpMaterial(Driver, fs, base);
  }
  // Clears to black, which coverage() treats as background, and waits for the drawing to finish
  // before a test reads pixels.
  void frame() {
    Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    Smgr->drawAll();
    glFinish();
  }
  Rgba pixel(int x, int y) {
    u8 p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom, so y = 0, the top row, is read from row 479.
    glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
  }
  // Pixels of the frame whose colour is not black, with their bounds.
  struct Coverage {
    // The bounds start inside out, so the first lit pixel sets all four. While count is 0 they
    // describe no area.
    int count = 0, x0 = kW, y0 = kH, x1 = -1, y1 = -1;
  };
  Coverage coverage() {
    std::vector<u8> all(static_cast<size_t>(kW) * kH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    Coverage c;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const u8* p = &all[(static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
        // A channel sum below 60, out of 765, counts as black.
        if (p[0] + p[1] + p[2] < 60) continue;
        ++c.count;
        c.x0 = std::min(c.x0, x);
        c.y0 = std::min(c.y0, y);
        c.x1 = std::max(c.x1, x);
        c.y1 = std::max(c.y1, y);
      }
    return c;
  }
  static bool near(const Rgba& got, const Rgba& want, int tolerance = 3) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
  }

  trelvo::platform::egl::PbufferContext Context;
  LogReceiver Log;
  IEngineDevice* Device = nullptr;
  video::IVideoDriver* Driver = nullptr;
  scene::ISceneManager* Smgr = nullptr;
};

TEST_F(GLBillboardTextTest, BillboardFacesTheCameraFromEverySide) {
  const s32 colour = material(kVertexColorFS);
  ASSERT_GE(colour, 0);
  scene::IBillboardSceneNode* b = Smgr->addBillboardSceneNode(nullptr, core::dimension2df(2, 2),
                                                              core::vector3df(0, 0, 0), -1,
                                                              video::SColor(255, 255, 0, 0), video::SColor(255, 0, 0, 255));
  ASSERT_NE(b, nullptr);
  b->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(colour);
  b->getMaterial(0).BackfaceCulling = false;
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode();
  // All four eyes are 8 units from the origin (for the last, 32 + 32 = 64), so the square's size
  // on screen must not change.
  const core::vector3df eyes[] = {{0, 0, -8}, {8, 0, 0}, {0, 0, 8}, {-5.656854f, 0, 5.656854f}};
  Coverage first;
  for (const core::vector3df& eye : eyes) {
    cam->setPosition(eye);
    cam->setTarget(core::vector3df(0, 0, 0));
    frame();
    // Red on top, blue at the bottom, from whichever side the camera looks.
    const Rgba top = pixel(kW / 2, kH / 2 - 30);
    const Rgba bottom = pixel(kW / 2, kH / 2 + 30);
    EXPECT_GT(top.r, 150) << eye.X << "," << eye.Z;
    EXPECT_LT(top.b, 100) << eye.X << "," << eye.Z;
    EXPECT_GT(bottom.b, 150) << eye.X << "," << eye.Z;
    EXPECT_LT(bottom.r, 100) << eye.X << "," << eye.Z;
    const Coverage c = coverage();
    // The first view is the reference; later ones may differ from it by 2 percent plus 10 pixels.
    if (!first.count) first = c;
    // Same square on screen from every side: the quad turns with the camera.
    EXPECT_NEAR(c.count, first.count, first.count / 50 + 10);
    EXPECT_NEAR(c.x1 - c.x0, c.y1 - c.y0, 3);
    EXPECT_NEAR((c.x0 + c.x1) / 2, kW / 2, 2);
    EXPECT_NEAR((c.y0 + c.y1) / 2, kH / 2, 2);
  }
  // Twice the width by the node's scale.
  b->setScale(core::vector3df(2, 1, 1));
  frame();
  const Coverage wide = coverage();
  // x1 - x0 is one less than the width in pixels, so 1 is added before doubling. The height must
  // stay as it was.
  EXPECT_NEAR(wide.x1 - wide.x0 + 1, 2 * (first.x1 - first.x0 + 1), 3);
  EXPECT_NEAR(wide.y1 - wide.y0, first.y1 - first.y0, 2);
}

TEST_F(GLBillboardTextTest, TextNodeShowsTheBitmapGlyphsAtItsScreenPosition) {
  const s32 glyphs = material(kAlphaTextureFS);
  ASSERT_GE(glyphs, 0);
  gui::CGUIBuiltInFont* font = new gui::CGUIBuiltInFont(Driver);
  ASSERT_NE(font->getTexture(), nullptr);
  EXPECT_EQ(font->getTexture()->getSize(), core::dimension2d<u32>(256, 128));
  font->getMaterial().MaterialType = static_cast<video::E_MATERIAL_TYPE>(glyphs);
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
  const core::vector3df place(1.5f, -0.5f, 2.0f);
  scene::ITextSceneNode* text = Smgr->addTextSceneNode(font, L"Hg?", video::SColor(255, 255, 0, 0), nullptr, place);
  // The node holds its own reference to the font, so the test's can go before the first frame.
  font->drop();
  ASSERT_NE(text, nullptr);
  frame();
  const core::position2di at = Smgr->getSceneCollisionManager()->getScreenPositionOfPoint(place, cam);
  const wchar_t* shown = L"Hg?";
  // The text is centred on the point as if in a 1 x 1 rectangle. Three cells of 12 make 36, so x
  // starts 17 pixels to the left (-35 / 2, truncated) and y starts 7 above.
  const s32 x0 = at.X + (1 - 3 * 12) / 2;
  const s32 y0 = at.Y + (1 - 16) / 2;
  int lit = 0, mismatches = 0;
  for (int k = 0; k < 3; ++k)
    for (u32 row = 0; row < 7; ++row)
      for (u32 col = 0; col < 5; ++col) {
        const bool dot = gui::CGUIBuiltInFont::isDotSet(shown[k], col, row);
        // A font dot is a 2 x 2 block, and the dots start one pixel in from the cell's corner; d
        // walks the four pixels. For k = 1, col = 4, row = 6 and d = 3 the pixel is x0 + 22, y0 +
        // 14.
        for (int d = 0; d < 4; ++d) {
          const Rgba p = pixel(x0 + 12 * k + 1 + 2 * static_cast<int>(col) + d % 2,
                               y0 + 1 + 2 * static_cast<int>(row) + d / 2);
          const bool red = p.r > 200 && p.g < 50 && p.b < 50;
          const bool black = p.r < 30 && p.g < 30 && p.b < 30;
          if (dot ? !red : !black) ++mismatches;
          lit += red;
        }
      }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(lit, 100);
  // Nothing outside the text's cells.
  const Coverage c = coverage();
  // With no mismatches, equal counts mean that the frame's lit pixels are exactly the glyph pixels
  // found above.
  EXPECT_EQ(c.count, lit);
  EXPECT_GE(c.x0, x0);
  EXPECT_LT(c.x1, x0 + 36);
  EXPECT_GE(c.y0, y0);
  EXPECT_LT(c.y1, y0 + 16);
}

TEST_F(GLBillboardTextTest, BillboardTextFacesTheCameraAndReadsLeftToRight) {
  const s32 glyphs = material(kAlphaTextureFS);
  ASSERT_GE(glyphs, 0);
  // No font given: the built-in bitmap font. "L": a stroke on the left, a foot at the bottom.
  scene::IBillboardTextSceneNode* label = Smgr->addBillboardTextSceneNode(
      nullptr, L"L", nullptr, core::dimension2df(3, 4), core::vector3df(0, 0, 0), -1,
      video::SColor(255, 255, 0, 0), video::SColor(255, 0, 0, 255));
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->getMaterialCount(), 1u);
  label->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(glyphs);
  scene::ICameraSceneNode* cam = Smgr->addCameraSceneNode();
  // Again 8 units away each time; the last eye looks down from above (16 + 48 = 64). A label that
  // turned only about the vertical axis would look shortened there.
  const core::vector3df eyes[] = {{0, 0, -8}, {8, 0, 0}, {0, 0, 8}, {-4, 6.928203f, 0}};
  Coverage first;
  for (const core::vector3df& eye : eyes) {
    cam->setPosition(eye);
    cam->setTarget(core::vector3df(0, 0, 0));
    frame();
    const Coverage c = coverage();
    ASSERT_GT(c.count, 100) << eye.X << "," << eye.Y << "," << eye.Z;
    if (!first.count) first = c;
    EXPECT_NEAR(c.count, first.count, first.count / 20 + 10);
    // The glyph's dots fill 10 x 14 of the 12 x 16 cell, in its upper left.
    const int w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
    // The size 3 x 4 has the same shape as the 12 x 16 cell, so the dots stay square and the ratio
    // is 10 / 14, about 0.714.
    EXPECT_NEAR(static_cast<float>(w) / h, 10.0f / 14.0f, 0.05f);
    const int midY = (c.y0 + c.y1) / 2, midX = (c.x0 + c.x1) / 2;
    // The samples lie 2 pixels inside the bounds to keep off the edges. Mirrored text would put
    // the stroke on the right, where open must be black.
    const Rgba stroke = pixel(c.x0 + 2, midY);
    const Rgba foot = pixel(midX, c.y1 - 2);
    const Rgba open = pixel(c.x1 - 2, c.y0 + 2);
    // Red and blue are added because the colour runs from one to the other down the glyph, and
    // half way neither need be strong alone.
    EXPECT_GT(stroke.r + stroke.b, 150) << eye.X << "," << eye.Z;
    EXPECT_GT(foot.r + foot.b, 150) << eye.X << "," << eye.Z;
    EXPECT_LT(open.r + open.g + open.b, 30) << eye.X << "," << eye.Z;
    // Top colour above, bottom colour below.
    const Rgba top = pixel(c.x0 + 2, c.y0 + 2);
    const Rgba bottom = pixel(c.x0 + 2, c.y1 - 2);
    EXPECT_GT(top.r, top.b) << eye.X << "," << eye.Z;
    EXPECT_GT(bottom.b, bottom.r) << eye.X << "," << eye.Z;
  }
  // A longer text keeps the node's width: the same billboard shows more, smaller glyphs.
  label->setText(L"LL");
  // Back to the first eye, so that the result can be compared with first.
  cam->setPosition(core::vector3df(0, 0, -8));
  frame();
  const Coverage two = coverage();
  // Two cells now share the width of 3, so the dots span 22 of 24 columns, or 2.75 units, against
  // 10 of 12, or 2.5, for one letter. At full size they would span 22 columns against 10, more
  // than double, which the next check rules out.
  EXPECT_NEAR(two.x1 - two.x0, first.x1 - first.x0, first.x1 - first.x0);
  EXPECT_LT(two.x1 - two.x0, 2 * (first.x1 - first.x0));
  EXPECT_NEAR(two.y1 - two.y0, first.y1 - first.y0, 2);
}

}  // namespace
}  // namespace gltest
}  // namespace vela
