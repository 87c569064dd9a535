/*
 * Checks how camera images become the picture behind the scene, across pixel formats, image
 * origins, sizes, screen rotations and stereo. CameraFrame paints four coloured quadrants in a
 * chosen format, updateCameraImage() hands them to the renderer, a drawn frame puts them on
 * screen, and expectQuadrants() compares a screenshot with what expected() computes for that
 * format. Other tests look at textures and shaders by name, at the layout matrices of a bare
 * CameraSceneNode, or at the number of shaded fragments. The image has to be updated before the
 * frame that should show it.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"

#include "Rendering/Renderer/CameraSceneNode.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"

#include "engine/video/drivers/COpenGLTexture.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;

// Plain ints rather than bytes, so that differences can go below zero and YUV results can be
// formed without wrapping.
struct Rgb {
    int r, g, b;
};

// Quadrant colours of the test picture: top left, top right, bottom left, bottom right.
const Rgb kQuadrants[4] = {{230, 30, 40}, {40, 200, 60}, {50, 60, 220}, {240, 240, 240}};

// A frame of w x h whose first row is the picture's top row when upperLeft,
// its bottom row otherwise; quadrant q shows colour (q + turn) % 4.
struct CameraFrame {
    // Width and height should be even, as the quadrants and the half-size chroma plane are found
    // by halving them. With turn 1 the top left shows colour 1 and the bottom right (3 + 1) % 4 =
    // 0. Both images are handed to the frame and not deleted here; the destructor lets go of them
    // through frame.release().
    CameraFrame(int w, int h, common::ECOLOR_FORMAT format, bool upperLeft, int turn = 0)
    {
        graphics::Image* tracking = new graphics::Image(w, h, common::ECF_GRAY8);
        tracking->fill(0);
        frame.setTrackingImage(tracking);
        graphics::Image* image = new graphics::Image(w, h, format);
        image->setOriginIsUpperLeft(upperLeft);
        unsigned char* data = image->getData();
        const int bpp = image->getBytesPerPixel();
        const bool yuv = format == common::ECF_NV21 || format == common::ECF_NV12;
        for (int y = 0; y < h; ++y) {
            // The memory row is turned into a row counted from the picture's top: with a
            // lower-left origin, row 0 holds picture row h - 1.
            const int pictureRow = upperLeft ? y : h - 1 - y;
            for (int x = 0; x < w; ++x) {
                const Rgb c = kQuadrants[((pictureRow >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0) + turn) % 4];
                // NV21 and NV12 start with a plane of one luma byte per pixel, laid out like a
                // grey image; their colour follows in a second pass.
                if (yuv || format == common::ECF_GRAY8) {
                    data[y * image->getStride() + x] = static_cast<unsigned char>(luma(c));
                    continue;
                }
                unsigned char* p = data + y * image->getStride() + x * bpp;
                const bool bgr = format == common::ECF_BGR8 || format == common::ECF_BGRA8;
                p[0] = static_cast<unsigned char>(bgr ? c.b : c.r);
                p[1] = static_cast<unsigned char>(c.g);
                p[2] = static_cast<unsigned char>(bgr ? c.r : c.b);
                if (bpp == 4)
                    p[3] = 255;
            }
        }
        if (yuv) {
            // The chroma plane begins after h luma rows of full stride plus the image's own
            // padding between the planes.
            unsigned char* chroma = data + h * image->getStride() + image->getPlanePaddingOffset();
            for (int y = 0; y < h / 2; ++y) {
                // One chroma row serves two picture rows. Counted from the bottom, chroma row 0
                // takes its colour from picture row h - 1.
                const int pictureRow = upperLeft ? 2 * y : h - 1 - 2 * y;
                for (int x = 0; x < w / 2; ++x) {
                    const Rgb c = kQuadrants[((pictureRow >= h / 2 ? 2 : 0) + (2 * x >= w / 2 ? 1 : 0) + turn) % 4];
                    // A chroma row holds w / 2 pairs of two bytes, so it is w bytes long and pair
                    // x starts at 2 * x.
                    unsigned char* p = chroma + y * w + 2 * x;
                    const int u = chromaU(c);
                    const int v = chromaV(c);
                    // The two formats differ only in the order within a pair: V comes first in
                    // NV21, U first in NV12.
                    p[0] = static_cast<unsigned char>(format == common::ECF_NV21 ? v : u);
                    p[1] = static_cast<unsigned char>(format == common::ECF_NV21 ? u : v);
                }
            }
        }
        frame.setRenderingImage(image);
    }
    ~CameraFrame() { frame.release(); }

    // BT.709 with full-range bytes, the inverse of the background program.
    static int luma(const Rgb& c) { return clampByte(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b); }
    // The offset of 128 puts neutral chroma in the middle of the byte. The blue quadrant (50, 60,
    // 220) has luma 69.4, so U is 150.6 / 1.8556 + 128, rounded to 209.
    static int chromaU(const Rgb& c) { return clampByte((c.b - (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b)) / 1.8556 + 128); }
    static int chromaV(const Rgb& c) { return clampByte((c.r - (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b)) / 1.57481 + 128); }
    // Rounds before clamping, so that strong colours end at 0 or 255 instead of wrapping in the
    // later cast to a byte.
    static int clampByte(double v) { return std::max(0, std::min(255, static_cast<int>(std::lround(v)))); }

    Frame frame;
};

// What the background program makes of a quadrant colour in that format.
Rgb expected(const Rgb& c, common::ECOLOR_FORMAT format)
{
    // Grey images carry luma alone, which comes back in all three channels: the red quadrant (230,
    // 30, 40) turns into (73, 73, 73).
    if (format == common::ECF_GRAY8) {
        const int l = CameraFrame::luma(c);
        return Rgb{l, l, l};
    }
    if (format != common::ECF_NV21 && format != common::ECF_NV12)
        return c;
    // Goes through the rounded bytes on purpose, so that the loss of the round trip is part of the
    // expected colour. The blue quadrant has Y 69, U 209 and V 116 and comes back as (51, 59,
    // 220), not (50, 60, 220).
    const double y = CameraFrame::luma(c) / 255.0;
    const double u = CameraFrame::chromaU(c) / 255.0 - 0.5;
    const double v = CameraFrame::chromaV(c) / 255.0 - 0.5;
    auto byte = [](double x) { return CameraFrame::clampByte(x * 255.0); };
    return Rgb{byte(y + 1.57481 * v), byte(y - 0.18732 * u - 0.46813 * v), byte(y + 1.8556 * u)};
}

::testing::AssertionResult near(const Pixel& got, const Rgb& want, int tolerance = 4)
{
    // The tolerance holds for each channel by itself. Returning an AssertionResult lets
    // EXPECT_TRUE print both colours when they differ.
    if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
        std::abs(got.b - want.b) > tolerance)
        return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                             << want.r << ", " << want.g << ", " << want.b << ")";
    return ::testing::AssertionSuccess();
}

class CameraBackgroundTest : public EngineRendererTest {
protected:
    void show(CameraFrame& camera)
    {
        bool changed = false;
        renderer->updateCameraImage(&camera.frame, true, &changed);
        // A new frame must be reported as a change; otherwise the drawing below could show the
        // previous picture.
        EXPECT_TRUE(changed);
        frame();
    }
    // The screen's quadrant centres, top left first.
    void expectQuadrants(const int order[4], common::ECOLOR_FORMAT format, const char* what, int w = W, int h = H)
    {
        // order[q] is the index of the colour expected in screen quadrant q. A failed ASSERT
        // leaves only this helper, so the calling test carries on.
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        // Sampling in the middle of each quadrant stays clear of the borders, where filtering and
        // halved chroma mix neighbouring colours.
        const int xs[2] = {w / 4, 3 * w / 4};
        const int ys[2] = {h / 4, 3 * h / 4};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(near(pixelOf(*image, xs[q % 2], ys[q / 2]), expected(kQuadrants[order[q]], format)))
                << what << " quadrant " << q;
        image->release();
    }
};

// The same picture is stored with its top row first and with its bottom row first, and has to look
// the same on screen both times.
TEST_F(CameraBackgroundTest, EveryFormatAndOriginIsDrawnRightWayUp)
{
    const int upright[4] = {0, 1, 2, 3};
    const common::ECOLOR_FORMAT formats[] = {common::ECF_RGB8, common::ECF_BGR8, common::ECF_RGBA8, common::ECF_NV21,
                                             common::ECF_NV12, common::ECF_GRAY8};
    const char* names[] = {"RGB", "BGR", "RGBA", "NV21", "NV12", "GRAY"};
    for (int f = 0; f < 6; ++f) {
        for (bool upperLeft : {true, false}) {
            CameraFrame camera(W, H, formats[f], upperLeft);
            show(camera);
            expectQuadrants(upright, formats[f], (std::string(names[f]) + (upperLeft ? " upper-left" : " lower-left")).c_str());
            // Texture coordinate 0 addresses the first row of the data, which OpenGL takes as the
            // bottom, so only upper-left images need the vertical flip.
            EXPECT_EQ(engine->getCameraNode()->getImageFlip(), upperLeft ? CameraSceneNode::FLIP_VERTICAL : 0);
        }
    }
}

// RGB and BGR use a single texture, NV21 one for luma and one for chroma. Each switch must remove
// the textures of the old layout from the driver and select the matching shader.
TEST_F(CameraBackgroundTest, FormatSwitchReplacesTexturesAndShader)
{
    vela::video::IVideoDriver* driver = engine->getVideoDriver();
    CameraFrame rgb(W, H, common::ECF_RGB8, true);
    show(rgb);
    EXPECT_TRUE(driver->findTexture("camera_texture"));
    EXPECT_EQ(engine->getCameraNode()->getMaterial(0).MaterialType,
              engine->getBuiltInShader(EBS_CAMERA_RGB).materialType);

    CameraFrame nv21(W, H, common::ECF_NV21, true);
    show(nv21);
    EXPECT_FALSE(driver->findTexture("camera_texture"));
    EXPECT_TRUE(driver->findTexture("camera_textureY"));
    EXPECT_TRUE(driver->findTexture("camera_textureUV"));
    EXPECT_EQ(engine->getCameraNode()->getMaterial(0).MaterialType,
              engine->getBuiltInShader(EBS_CAMERA_YUV).materialType);

    CameraFrame bgr(W, H, common::ECF_BGR8, true);
    show(bgr);
    EXPECT_FALSE(driver->findTexture("camera_textureY"));
    EXPECT_FALSE(driver->findTexture("camera_textureUV"));
    EXPECT_EQ(engine->getCameraNode()->getMaterial(0).MaterialType,
              engine->getBuiltInShader(EBS_CAMERA_BGR).materialType);
    const int upright[4] = {0, 1, 2, 3};
    // If the shader and the byte order did not fit, red and blue would change places and the first
    // quadrant would read (40, 30, 230).
    expectQuadrants(upright, common::ECF_BGR8, "after the switch");
}

// The background is hidden by the call that passes false as second argument, while the see-through
// colour stays set to the end. The last call brings no frame, so the picture can only come from
// the textures kept meanwhile.
TEST_F(CameraBackgroundTest, SeeThroughHidesTheBackgroundAndKeepsTheLastImage)
{
    CameraFrame rgb(W, H, common::ECF_RGB8, true);
    show(rgb);
    renderer->setSeeThroughColor(0, 0, 0, 255);
    bool changed = false;
    renderer->updateCameraImage(&rgb.frame, false, &changed);
    EXPECT_TRUE(engine->getCameraNode()->isBackgroundHidden());
    frame();
    EXPECT_TRUE(near(shot(W / 4, H / 4), Rgb{0, 0, 0}));
    // No frame: the last image comes back.
    renderer->updateCameraImage(nullptr, true, &changed);
    frame();
    EXPECT_TRUE(near(shot(W / 4, H / 4), kQuadrants[0]));
}

// Frame after frame into the same textures (their texels replaced in place, with
// and without a pixel-buffer object), and across changes of size and format
// (new textures), the screen shows each frame's own picture.
TEST_F(CameraBackgroundTest, EachFrameIsShownAfterSizeAndFormatChanges)
{
    // A step that repeats the size and format before it goes into the existing textures; a step
    // that differs needs new ones. Sizes both below and above the screen's are included.
    struct Step {
        int w, h;
        common::ECOLOR_FORMAT format;
    } steps[] = {{W, H, common::ECF_RGB8},      {W, H, common::ECF_RGB8},      {W / 2, H / 2, common::ECF_RGB8},
                 {W / 2, H / 2, common::ECF_RGB8}, {W, H, common::ECF_BGR8},  {W, H, common::ECF_BGR8},
                 {W, H, common::ECF_NV21},      {W, H, common::ECF_NV21},      {2 * W, 2 * H, common::ECF_NV12},
                 {2 * W, 2 * H, common::ECF_NV12}, {W, H, common::ECF_RGBA8}, {W, H, common::ECF_RGBA8},
                 {W, H, common::ECF_NV21},      {W, H, common::ECF_GRAY8},     {W, H, common::ECF_GRAY8},
                 {W, H, common::ECF_NV12},      {W / 2, H / 2, common::ECF_GRAY8}, {W, H, common::ECF_RGB8}};
    using Uploads = vela::video::COpenGLTexture;
    for (Uploads::EPixelBufferUploads mode : {Uploads::EPBU_NEVER, Uploads::EPBU_ALWAYS, Uploads::EPBU_AUTO}) {
        // This switch is static and so applies to textures beyond this test, which is why it is
        // set again after the loops.
        Uploads::PixelBufferUploads = mode;
        int turn = 0;
        for (const Step& s : steps) {
            ++turn;
            // The colours move on by one quadrant per frame, so a picture left over from the step
            // before would be noticed. In frame 5 the top left shows colour 5 % 4 = 1. Every third
            // frame is stored upper-left, which changes the flip between uploads as well.
            CameraFrame camera(s.w, s.h, s.format, turn % 3 == 0, turn);
            show(camera);
            int order[4];
            for (int q = 0; q < 4; ++q)
                order[q] = (q + turn) % 4;
            const std::string what = "uploads " + std::to_string(static_cast<int>(mode)) + ", frame " +
                                     std::to_string(turn) + " (" + std::to_string(s.w) + " x " +
                                     std::to_string(s.h) + ")";
            expectQuadrants(order, s.format, what.c_str());
        }
    }
    // Reached even after a failed check, because the ASSERT in expectQuadrants() returns from that
    // helper only.
    Uploads::PixelBufferUploads = Uploads::EPBU_AUTO;
}

// New pixels of another format than the texture's are refused, never read with
// the texture's larger pixel size.
TEST_F(CameraBackgroundTest, UploadsOfAnotherFormatAreRefused)
{
    vela::video::IVideoDriver* driver = engine->getVideoDriver();
    // Mip maps are turned off just for creating this texture, and the driver's earlier setting is
    // put back right after.
    const bool mipMaps = driver->getTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, false);
    const vela::core::dimension2du size(4, 2);
    vela::video::IImage* rgb = driver->createImage(vela::video::ECF_RGB8, size);
    // Eight black texels of three bytes each, 24 bytes in total; any grey value written later
    // would stand out against them.
    std::memset(rgb->lock(), 0, 4 * 2 * 3);
    rgb->unlock();
    vela::video::ITexture* texture = driver->addTexture("upload_format_test", rgb);
    driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, mipMaps);
    // Gives up the test's hold on the source image; the texture is used on without it and is
    // removed through the driver at the end.
    rgb->drop();
    ASSERT_TRUE(texture);
    // Eight grey bytes: read as RGB they would run 16 bytes past their end.
    unsigned char grey[8] = {10, 40, 70, 100, 130, 160, 190, 220};
    vela::video::IImage* image = driver->createImageFromData(vela::video::ECF_GRAY8, size, grey, false, false);
    auto* gl = static_cast<vela::video::COpenGLTexture*>(texture);
    gl->uploadImage(image);
    image->drop();
    std::vector<unsigned char> texels(4 * 2 * 4, 0);
    glBindTexture(GL_TEXTURE_2D, gl->getGLName());
    // Tightly packed rows make the result fit the 4 * 2 * 4 = 32 bytes of the buffer exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The smallest grey value is 10, so a single accepted pixel would already show. Alpha is left
    // out, since a texture without alpha reads back as opaque.
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(texels[4 * i + c], 0) << "texel " << i << " channel " << c;
    driver->removeTexture(texture);
}

// r and t are the fractions cut off at each side and at the top and bottom so that the picture
// fills the target. 640 x 480 on 1280 x 720 is scaled by 2 to a height of 960, of which 720 fit: a
// quarter is lost, 0.125 at either edge. With swapped set, the render sides trade places first, so
// 720 x 1280 gives the same crop.
TEST(CameraSceneNodeLayout, CropFractionsFollowTheAspects)
{
    const struct {
        int imageW, imageH;
        bool swapped;
        int renderW, renderH;
        float r, t;
    } cases[] = {
        {640, 480, false, 1280, 720, 0.0f, 0.125f},
        {640, 480, true, 720, 1280, 0.0f, 0.125f},
        {640, 480, false, 640, 480, 0.0f, 0.0f},
        {640, 480, false, 480, 480, 0.125f, 0.0f},
        {480, 640, false, 640, 480, 0.0f, 0.21875f},
    };
    for (const auto& c : cases) {
        // The node is reference counted: it starts with the reference held here, and drop() gives
        // that up at the end of each case.
        CameraSceneNode& node = *new CameraSceneNode(nullptr, nullptr, 1);
        node.layoutBackground(c.imageW, c.imageH, c.swapped, c.renderW, c.renderH);
        const float* m = node.getBackgroundMatrix().pointer();
        // The matrix takes image pixels to clip space so that the cropped edges fall on -1 and 1.
        // In the first case m[5] is 1 / 180 and m[13] is -4 / 3: row 60 lands on -1 and row 420 on
        // 1.
        EXPECT_NEAR(m[0], 2.0f / (c.imageW * (1 - 2 * c.r)), 1e-7f) << c.imageW << "x" << c.imageH;
        EXPECT_NEAR(m[5], 2.0f / (c.imageH * (1 - 2 * c.t)), 1e-7f);
        EXPECT_NEAR(m[12], -1.0f / (1 - 2 * c.r), 1e-5f);
        EXPECT_NEAR(m[13], -1.0f / (1 - 2 * c.t), 1e-5f);
        const float* s = node.getScreenOrthoMatrix().pointer();
        // The second matrix maps screen pixels with y pointing down: (0, 0) goes to (-1, 1) and
        // (renderW, renderH) to (1, -1). It uses the render size as given, even when the sides are
        // swapped for the crop.
        EXPECT_FLOAT_EQ(s[0], 2.0f / c.renderW);
        EXPECT_FLOAT_EQ(s[5], -2.0f / c.renderH);
        EXPECT_FLOAT_EQ(s[12], -1.0f);
        EXPECT_FLOAT_EQ(s[13], 1.0f);
        node.drop();
    }
    // A zero render size leaves the layout alone.
    CameraSceneNode& node = *new CameraSceneNode(nullptr, nullptr, 1);
    node.layoutBackground(640, 480, false, 0, 480);
    // The scale keeps its initial 1; with a width of zero the aspect ratio could not be formed.
    EXPECT_FLOAT_EQ(node.getBackgroundMatrix().pointer()[0], 1.0f);
    node.drop();
}

TEST(CameraSceneNodeLayout, FlipSwapsTheVerticalTextureRange)
{
    CameraSceneNode& node = *new CameraSceneNode(nullptr, nullptr, 1);
    node.setImageFlip(CameraSceneNode::FLIP_VERTICAL);
    // The pointer looks into the node itself, so the checks after the second setImageFlip() read
    // the new values without fetching it again.
    const float* r = node.getTextureRectangle();
    EXPECT_EQ(r[1], 1.0f);
    EXPECT_EQ(r[3], 0.0f);
    // The flip must reach the vertices too, as they carry the texture coordinates that are drawn.
    EXPECT_EQ(node.getVertices()[0].TCoords.Y, 1.0f);
    EXPECT_EQ(node.getVertices()[2].TCoords.Y, 0.0f);
    node.layoutBackground(640, 480, false, 1280, 720);  // keeps the flip
    EXPECT_EQ(node.getTextureRectangle()[1], 1.0f);
    node.setImageFlip(0);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_EQ(r[3], 1.0f);
    node.drop();
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

// The background rolls with the screen: a landscape picture on a portrait
// render target for rotations 1 and 3 fills it without crop.
TEST(CameraBackgroundRotation, EachScreenRotationRollsThePicture)
{
    // In the row for rotation 1 the top left of the screen shows colour 1, the picture's top
    // right, so the picture is turned a quarter counterclockwise. Rotation 3 turns it the other
    // way and rotation 2 by half a turn.
    const struct {
        int rotation;
        int w, h;
        int order[4];  // picture quadrant seen in each screen quadrant
    } cases[] = {
        {0, 64, 48, {0, 1, 2, 3}},
        {1, 48, 64, {1, 3, 0, 2}},
        {2, 64, 48, {3, 2, 1, 0}},
        {3, 48, 64, {2, 0, 3, 1}},
    };
    for (const auto& c : cases) {
        // Rotation and size are given at creation, so each case builds its own renderer instead of
        // using the fixture's.
        std::unique_ptr<IRenderer> r(createRenderer(c.w, c.h, static_cast<ESCREEN_ROTATION>(c.rotation), 1, nullptr,
                                                    nullptr, nullptr));
        ASSERT_EQ(r->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE);
        CameraFrame camera(64, 48, common::ECF_RGB8, true);
        bool changed = false;
        r->updateCameraImage(&camera.frame, true, &changed);
        r->beginFrame();
        r->drawFrame(nullptr);
        // The screenshot is taken between drawFrame() and endFrame(), while the frame is still
        // open.
        std::unique_ptr<ImageStruct> image(r->getScreenshot(0, 0));
        r->endFrame();
        ASSERT_TRUE(image);
        const int xs[2] = {c.w / 4, 3 * c.w / 4};
        const int ys[2] = {c.h / 4, 3 * c.h / 4};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(near(pixelOf(*image, xs[q % 2], ys[q / 2]), kQuadrants[c.order[q]]))
                << "rotation " << c.rotation << " quadrant " << q;
        image->release();
    }
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

// In stereo each eye draws into its half; an eye left out of the mask leaves
// its half at the clear colour.
TEST_F(CameraBackgroundTest, StereoDrawsOnlyTheMaskedHalves)
{
    renderer->setClearColor(0, 0, 0, 255);
    renderer->setStereoRendering(true);
    // Bit 4 of the mask stands for the left eye and bit 8 for the right, so 12 draws both and 0
    // neither.
    const struct {
        int mask;
        bool left, right;
    } cases[] = {{4, true, false}, {8, false, true}, {12, true, true}, {0, false, false}};
    for (const auto& c : cases) {
        renderer->setStereoRenderingMask(c.mask);
        CameraFrame camera(W, H, common::ECF_RGB8, true);
        show(camera);
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        // Each half shows the whole picture squeezed: its top-left quadrant colour near its top-left corner.
        const Pixel left = pixelOf(*image, W / 8, H / 4);
        // W / 8 is a quarter of one half's width, so both samples sit in the middle of the red
        // quadrant of their eye's picture. Its red of 230 passes the limit of 100; the black clear
        // colour does not.
        const Pixel right = pixelOf(*image, W / 2 + W / 8, H / 4);
        EXPECT_EQ(left.r > 100, c.left) << c.mask;
        EXPECT_EQ(right.r > 100, c.right) << c.mask;
        image->release();
        // Stereo splits the drawing, not the reported size: the width stays that of both halves
        // together.
        EXPECT_EQ(renderer->getRenderSize().x, W);
    }
}

// The background is opaque: a frame shades each of its pixels once (a
// full-screen quad's two triangles share their diagonal's pixel quads), in
// mono and with both stereo eyes, whatever the picture's format.
TEST_F(CameraBackgroundTest, EachPixelOfTheBackgroundIsShadedOnce)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The query target below exists only with this extension. A context that returns no extension
    // string at all is skipped as well.
    if (!extensions || !std::strstr(extensions, "GL_ARB_pipeline_statistics_query"))
        GTEST_SKIP() << "the GL does not count fragment shader invocations";
    const struct {
        const char* what;
        bool stereo;
        common::ECOLOR_FORMAT format;
    } cases[] = {{"mono RGB", false, common::ECF_RGB8},
                 {"mono NV21", false, common::ECF_NV21},
                 {"stereo RGB", true, common::ECF_RGB8}};
    for (const auto& c : cases) {
        renderer->setStereoRendering(c.stereo);
        // Both eyes are enabled; in the mono cases the background still has to cover the screen
        // just once.
        renderer->setStereoRenderingMask(12);
        CameraFrame camera(W, H, c.format, true);
        bool changed = false;
        // The upload happens before the query starts, so only the drawing of the frame is counted.
        renderer->updateCameraImage(&camera.frame, true, &changed);
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
        frame();
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        GLuint64 fragments = 0;
        // Asking for GL_QUERY_RESULT waits until the count is ready, so the query can be deleted
        // straight after.
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &fragments);
        glDeleteQueries(1, &query);
        // Below W * H some pixels were not drawn. The extra quarter allows for the pixel quads
        // along the diagonal that both triangles shade, while a background drawn twice would reach
        // 2 * W * H. In stereo two halves of W / 2 add up to the same area.
        EXPECT_GE(fragments, static_cast<GLuint64>(W * H)) << c.what;
        EXPECT_LE(fragments, static_cast<GLuint64>(W * H * 5 / 4)) << c.what;
    }
}

}  // namespace
}  // namespace trelvo
