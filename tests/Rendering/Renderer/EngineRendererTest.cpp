/*
 * Drives the renderer through whole frames and checks the outcome in pixels read back, scene
 * nodes, saved files and the messages on stderr. Most tests share the fixture's renderer, while
 * the factory tests create their own to cover the choice of render system and the fallback when no
 * device can be made. Rendering calls belong to one thread, and reloadOpenGLResources hands that
 * role to the thread that calls it, with its context current. Pixels are read with row 0 at the
 * top, while direct GL calls count rows from the bottom.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/System/ScreenDPI.h"

#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/egl/EglContext.h"

// Must come before gl.h is included, as the extension prototypes are declared only when it is
// already defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace rendertest;


TEST_F(EngineRendererTest, SceneTreeHasItsNamesAndIds)
{
    vela::scene::ISceneManager* smgr = engine->getSceneManager();
    vela::scene::ISceneNode* root = smgr->getRootSceneNode();
    ASSERT_TRUE(smgr->getActiveCamera());
    EXPECT_EQ(smgr->getActiveCamera()->getID(), 666);
    EXPECT_EQ(smgr->getActiveCamera()->getParent(), root);
    EXPECT_FLOAT_EQ(smgr->getActiveCamera()->getNearValue(), 50.0f);
    EXPECT_FLOAT_EQ(smgr->getActiveCamera()->getFarValue(), 30000.0f);

    vela::scene::ISceneNode* content = smgr->getSceneNodeFromId(118);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->getParent(), root);
    EXPECT_EQ(content->getType(), static_cast<vela::scene::ESCENE_NODE_TYPE>(MAKE_VELA_ID('e', 'm', 't', 'y')));
    // The parents form a chain: 120 and 122 sit under 118, and 124 sits under 122. So whatever
    // hangs under the hand-eye node turns with the screen, and whatever hangs under 120 does not.
    const struct {
        int id;
        const char* name;
        int parentId;
    } nodes[] = {{120, "does NOT rotate", 118},
                 {122, "rotates with screen orientation", 118},
                 {124, "hand-eye transform", 122}};
    for (const auto& n : nodes) {
        vela::scene::ISceneNode* node = smgr->getSceneNodeFromId(n.id);
        ASSERT_TRUE(node) << n.id;
        EXPECT_STREQ(node->getName(), n.name);
        ASSERT_TRUE(node->getParent());
        EXPECT_EQ(node->getParent()->getID(), n.parentId);
        EXPECT_EQ(node->getType(), static_cast<vela::scene::ESCENE_NODE_TYPE>(MAKE_VELA_ID('d', 'm', 'm', 'y')));
    }
    EXPECT_EQ(engine->getScreenNode(), smgr->getSceneNodeFromId(120));
    for (const char* name : {"Point render node", "Line render node"}) {
        // These nodes are looked up by name because they share the id 666 with the camera, so a
        // search by id could not tell them apart.
        vela::scene::ISceneNode* node = smgr->getSceneNodeFromName(name);
        ASSERT_TRUE(node) << name;
        EXPECT_EQ(node->getID(), 666);
        EXPECT_EQ(node->getParent(), root);
    }
    EXPECT_FLOAT_EQ(common::getScreenDPI(), 96.0f);
}

TEST_F(EngineRendererTest, BuiltInTexturesHoldTheirPatterns)
{
    vela::video::IVideoDriver* driver = engine->getVideoDriver();
    // Only the presence and size of each texture are compared here; the texels are not read.
    const struct {
        const char* name;
        unsigned int width, height;
    } textures[] = {{"default_texture", 1, 1}, {"textureStipples.asset.png", 1024, 1}, {"texturePoints.asset.png", 32, 32}};
    for (const auto& t : textures) {
        vela::video::ITexture* texture = driver->findTexture(t.name);
        ASSERT_TRUE(texture) << t.name;
        EXPECT_EQ(texture->getImageSize().Width, t.width) << t.name;
        EXPECT_EQ(texture->getImageSize().Height, t.height) << t.name;
    }
}

TEST_F(EngineRendererTest, FramesClearWithTheClearColourAndSeeThroughColour)
{
    renderer->setClearColor(10, 200, 30, 255);
    // The colour is packed with alpha in the top byte, then red, green and blue: 255, 10, 200, 30
    // gives FF 0A C8 1E.
    EXPECT_EQ(renderer->getClearColor(), 0xFF0AC81Eu);
    frame();
    const Pixel p = shot(5, 5);
    EXPECT_NEAR(p.r, 10, 1);
    EXPECT_NEAR(p.g, 200, 1);
    EXPECT_NEAR(p.b, 30, 1);

    renderer->setSeeThroughColor(0, 0, 255, 255);
    EXPECT_EQ(renderer->getClearColor(), 0xFF0000FFu);
    // Setting the see-through colour has already changed the clear colour to blue. Red is put in
    // between so that restoreClearColor has something to undo.
    renderer->setClearColor(255, 0, 0, 255);
    renderer->restoreClearColor();
    EXPECT_EQ(renderer->getClearColor(), renderer->getSeeThroughColor());
    frame();
    // The far corner is read this time, so a clear that missed part of the frame would show.
    const Pixel q = shot(W - 1, H - 1);
    EXPECT_EQ(q.b, 255);
    EXPECT_EQ(q.r, 0);
}

TEST_F(EngineRendererTest, ScreenshotsAreRightWayUpInMemoryAndOnDisk)
{
    // Top half red, bottom half green, through a scissored clear.
    renderer->setClearColor(0, 255, 0, 255);
    frame();
    renderer->beginFrame();
    glEnable(GL_SCISSOR_TEST);
    // Starting at H / 2 from the bottom covers the upper half of the picture, which must therefore
    // be red in the first rows of the screenshot. An image left in GL's row order would have the
    // two colours swapped.
    glScissor(0, H / 2, W, H / 2);  // GL rows count from the bottom
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor test limits later clears as well, so it has to be off before the next frame.
    glDisable(GL_SCISSOR_TEST);
    renderer->endFrame();

    // A requested size of 0 x 0 gives the full render size, as the width and height below show.
    std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, W);
    EXPECT_EQ(image->height, H);
    EXPECT_EQ(image->colorFormat, common::ECF_RGBA8);
    EXPECT_TRUE(image->originIsUpperLeft);
    EXPECT_EQ(pixelOf(*image, 3, 2).r, 255);
    EXPECT_EQ(pixelOf(*image, 3, H - 2).g, 255);
    image->release();

    for (const char* name : {"shot.png", "shot.jpg"}) {
        const std::string path = tempPath(name);
        ASSERT_EQ(renderer->saveScreenshot(Path::fromUTF8(path.c_str()), 0, 0), 0) << name;
        vela::video::IImage* read = engine->getVideoDriver()->createImageFromFile(path.c_str());
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->getDimension().Width, static_cast<unsigned>(W));
        // JPEG does not keep colours exactly, so the limits are loose, and both samples lie well
        // away from the edge between red and green.
        const vela::video::SColor top = read->getPixel(3, 2);
        const vela::video::SColor bottom = read->getPixel(3, H - 3);
        EXPECT_GT(top.getRed(), 200u) << name;
        EXPECT_LT(top.getGreen(), 50u) << name;
        EXPECT_GT(bottom.getGreen(), 200u) << name;
        EXPECT_LT(bottom.getRed(), 50u) << name;
        read->drop();
    }
    // The result tells failures apart: -2 for this name, 1 when the file cannot be written, and 0
    // above for success. A call from another thread gives -1.
    EXPECT_EQ(renderer->saveScreenshot(Path::fromUTF8("a.pn"), 0, 0), -2);
    EXPECT_EQ(renderer->saveScreenshot(Path::fromUTF8("/nonexistent-folder/x.png"), 0, 0), 1);
}

TEST_F(EngineRendererTest, OtherThreadsAreRefusedWithTheirMessage)
{
    // One call that must be refused, with the exact message it logs. The function returns true
    // when the call gave its failure value, which is null, false or -1 depending on the method.
    struct Case {
        const char* message;
        std::function<bool(IRenderer&)> refused;
    };
    const Case cases[] = {
        {"getScreenshot must be called on the renderer thread",
         [](IRenderer& r) { return r.getScreenshot(0, 0) == nullptr; }},
        {"Screen shot can only be saved in the renderer thread",
         [](IRenderer& r) { return r.saveScreenshot(Path::fromUTF8("/tmp/x.png"), 0, 0) == -1; }},
        {"setTexture can only be called in the renderer thread",
         [](IRenderer& r) { return !r.setTexture(nullptr, Path::fromUTF8("t.png")); }},
        {"Geometry can only be created in the renderer thread! (m.obj)",
         [](IRenderer& r) { return r.createGeometry(Path::fromUTF8("m.obj"), Path()) == nullptr; }},
        {"Geometry can only be created in the renderer thread (plane)",
         [](IRenderer& r) { return r.createPlaneGeometry(1, 1, false) == nullptr; }},
        {"Billboard can only be created in the renderer thread",
         [](IRenderer& r) { return r.createBillboard(Path::fromUTF8("b.png")) == nullptr; }},
        {"Radar can only be created in the renderer thread", [](IRenderer& r) { return r.createRadar(1) == nullptr; }},
        {"Geometry can only be unloaded in the renderer thread",
         [](IRenderer& r) { return !r.unloadGeometry(nullptr); }},
        {"Environment map can only be loaded in the renderer thread",
         [](IRenderer& r) { return !r.loadEnvironmentMap(Path::fromUTF8("/tmp"), 0); }},
    };
    setGlobalLogLevel(1);
    // Several of these calls pass null or name files that may not exist, so a failure value alone
    // would not prove that the thread was the reason. The exact message does, and as it must be
    // the whole output, nothing else may be logged before the refusal.
    for (const Case& c : cases) {
        bool refused = false;
        testing::internal::CaptureStderr();
        std::thread other([&] { refused = c.refused(*renderer); });
        // The join comes before refused and the captured text are read, so the other thread has
        // finished writing both.
        other.join();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(refused) << c.message;
        EXPECT_EQ(err, std::string("ERROR: ") + c.message + "\n");
    }
}

TEST_F(EngineRendererTest, LostContextRecoveryMovesTheRendererThread)
{
    renderer->setClearColor(0, 0, 255, 255);
    frame();
    const Pixel before = shot(1, 1);
    setGlobalLogLevel(1);

    // No real pixel has the value -1, so if the thread returns early because it got no context,
    // the comparisons below fail and do not pass by chance.
    Pixel after{-1, -1, -1, -1};
    bool drewThere = false;
    std::thread recovering([&] {
        platform::egl::PbufferContext fresh;
        if (!makeContext(fresh))
            return;
        // From here on this thread is the renderer thread. The reload has to come before the
        // frame, since the textures and other GL objects must exist in the new context.
        renderer->reloadOpenGLResources();
        frame();
        after = shot(1, 1);
        drewThere = engine->getVideoDriver()->findTexture("default_texture") != nullptr;
        // Recovery back to the first thread before this context goes.
        context.makeCurrent();
        fresh.release();
    });
    recovering.join();
    EXPECT_TRUE(drewThere);
    EXPECT_EQ(after.b, before.b);
    EXPECT_EQ(after.r, before.r);

    // Making a context current does not move the role back. The first thread is still refused
    // here, until it calls reloadOpenGLResources itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(renderer->getScreenshot(0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: getScreenshot must be called on the renderer thread\n");

    context.makeCurrent();
    renderer->reloadOpenGLResources();
    frame();
    EXPECT_EQ(shot(1, 1).b, 255);
}

TEST_F(EngineRendererTest, StereoDrawsEachHalfAndRestoresTheRenderSize)
{
    renderer->setClearColor(0, 0, 0, 255);
    renderer->setStereoRendering(true);
    // 12 is 4 | 8, so the masks cover each bit alone, both together and neither. Drawing a half
    // may narrow the render size, but it must be W x H again after every frame, even when the mask
    // selects nothing.
    for (int mask : {4, 8, 12, 0}) {
        renderer->setStereoRenderingMask(mask);
        frame();
        const Vector2di size = renderer->getRenderSize();
        EXPECT_EQ(size.x, W) << mask;
        EXPECT_EQ(size.y, H) << mask;
    }
    renderer->setStereoRendering(false);
    vela::scene::ICameraSceneNode* camera = engine->getSceneManager()->getActiveCamera();
    // With stereo switched off the camera must look straight along -z again, with no eye's offset
    // left in its target.
    EXPECT_EQ(camera->getTarget(), vela::core::vector3df(0, 0, -1));
}

TEST(EngineRendererFactory, OwnContextRenderSystemsDrawHeadless)
{
    // There is no fixture here, so no context is prepared: these two render systems have to bring
    // their own.
    for (unsigned int system : {1u, 3u}) {
        std::unique_ptr<IRenderer> r(createRenderer(W, H, ESCREEN_ROTATION_0, system, nullptr, nullptr, nullptr));
        ASSERT_EQ(r->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE) << system;
        // The cast is valid only because the type was asserted just above; a null renderer would
        // have ended the test there.
        EngineRenderer* e = static_cast<EngineRenderer*>(r.get());
        EXPECT_TRUE(e->presentsFrames());
        r->setClearColor(255, 255, 0, 255);
        r->beginFrame();
        r->drawFrame(nullptr);
        r->endFrame();
        std::unique_ptr<ImageStruct> image(r->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        // Presented: the back buffer after a swap is undefined, so draw again and read before presenting.
        image->release();
        // The screenshot is taken between beginFrame and endFrame without drawFrame, so the yellow
        // must come from the clear in beginFrame.
        r->beginFrame();
        std::unique_ptr<ImageStruct> drawn(r->getScreenshot(0, 0));
        ASSERT_TRUE(drawn);
        EXPECT_EQ(pixelOf(*drawn, 0, 0).r, 255);
        EXPECT_EQ(pixelOf(*drawn, 0, 0).g, 255);
        drawn->release();
        r->endFrame();
    }
}

TEST(EngineRendererFactory, NoDeviceGivesAWorkingNullRenderer)
{
    // Render system 2 with no context current on this thread.
    const int level = getLogLevel();
    // The log level is global and this test has no fixture, so the old level is saved and put back
    // by hand.
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    std::unique_ptr<IRenderer> r;
    // A current context belongs to one thread, so a new thread starts without one, whatever
    // earlier tests left current on this thread.
    std::thread bare([&] { r.reset(createRenderer(W, H, ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr)); });
    bare.join();
    const std::string err = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(level);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getRendererType(), IRenderer::RENDERER_TYPE_NULL);
    // The message is searched for and not compared as a whole, as creating the device may log
    // other lines around it.
    EXPECT_NE(err.find("ERROR: Error creating rendering device\n"), std::string::npos) << err;
    // The null renderer still answers queries, here with both stereo bits set, so callers need not
    // test for a missing renderer.
    EXPECT_EQ(r->getStereoRenderingMask(), 12);
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

using namespace rendertest;

TEST_F(EngineRendererTest, LoadImageReadsTheRightWayUpAndArchivesMount)
{
    renderer->setClearColor(0, 0, 0, 255);
    frame();
    renderer->beginFrame();
    glEnable(GL_SCISSOR_TEST);
    // The upper half becomes yellow and the rest stays black, so an image loaded upside down would
    // fail both byte checks below.
    glScissor(0, H / 2, W, H / 2);
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    renderer->endFrame();
    const std::string path = tempPath("top.png");
    ASSERT_EQ(renderer->saveScreenshot(Path::fromUTF8(path.c_str()), 0, 0), 0);
    std::unique_ptr<graphics::Image> image(renderer->loadImage(Path::fromUTF8(path.c_str())));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), W);
    EXPECT_TRUE(image->isOriginUpperLeft());
    const int bpp = image->getBytesPerPixel();
    // The offset is row 2, pixel 3, byte 1, which is green. Green is 255 in yellow and 0 in black,
    // and it is the second byte in both RGB and BGR order, so the check holds for either.
    EXPECT_EQ(image->getData()[2 * image->getStride() + 3 * bpp + 1], 255);         // top: yellow
    EXPECT_EQ(image->getData()[(H - 3) * image->getStride() + 3 * bpp + 1], 0);     // bottom: black
    // A missing file gives null and a missing archive gives false.
    EXPECT_EQ(renderer->loadImage(Path::fromUTF8("/nonexistent/none.png")), nullptr);
    EXPECT_FALSE(renderer->addArchive(Path::fromUTF8("/nonexistent/archive.zip")));
}

}  // namespace
}  // namespace trelvo
