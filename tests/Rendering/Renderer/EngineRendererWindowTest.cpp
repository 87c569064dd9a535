// Render systems 1 and 3 on X11 windows (under Xvfb): the application's window
// handed in, or a window of the device's own; every endFrame presents.
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"

#include "engine/video/drivers/IVideoDriver.h"
#include "platform/x11/X11Display.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/X11TestSupport.h"

namespace trelvo {
namespace {

// The fixture holds its own connection to the server that the shared display names. The tests
// create, read and query windows through it, which works for windows made over another connection
// because window ids are valid server-wide.
class EngineRendererWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELVO_REQUIRE_DISPLAY();
        x11test::PrivateServer::use();
        Display* shared = platform::x11::getDisplay();
        ASSERT_NE(shared, nullptr) << "DISPLAY names no server";
        display = XOpenDisplay(DisplayString(shared));
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and then the display may still be
        // null.
        if (display)
            XCloseDisplay(display);
    }

    // Runs one complete cycle with a null frame, so what shows afterwards is the clear colour. It
    // takes the interface type because the last test passes a null renderer.
    static void frame(IRenderer& renderer)
    {
        renderer.beginFrame();
        renderer.drawFrame(nullptr);
        renderer.endFrame();
    }

    Display* display = nullptr;
};

TEST_F(EngineRendererWindow, ApplicationsWindowShowsEachFrame)
{
    for (unsigned int system : {1u, 3u}) {
        const Window window = x11test::makeWindow(display, 120, 90);
        std::unique_ptr<IRenderer> r(
            createRenderer(120, 90, ESCREEN_ROTATION_0, system, nullptr, nullptr, x11test::toHandle(window)));
        ASSERT_EQ(r->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE) << system;
        // The cast is valid only because the assertion above leaves the test for any other
        // renderer type.
        EngineRenderer* engine = static_cast<EngineRenderer*>(r.get());
        EXPECT_TRUE(engine->presentsFrames());
        EXPECT_EQ(engine->getVideoDriver()->getExposedVideoData().HWnd, x11test::toHandle(window));

        r->setClearColor(250, 120, 0, 255);
        frame(*r);
        x11test::Rgb shown = x11test::readPixel(display, window, 60, 45);
        EXPECT_EQ(shown.r, 250) << system;
        EXPECT_EQ(shown.g, 120) << system;
        EXPECT_EQ(shown.b, 0) << system;

        // A second colour, read near a corner instead of the centre, shows that the new frame
        // replaced the old one and reaches the window's edge.
        r->setClearColor(0, 40, 230, 255);
        frame(*r);
        shown = x11test::readPixel(display, window, 3, 87);
        EXPECT_EQ(shown.r, 0) << system;
        EXPECT_EQ(shown.g, 40) << system;
        EXPECT_EQ(shown.b, 230) << system;
        // The renderer has to be gone before the window is queried, or the query would prove
        // nothing about who owns it.
        r.reset();
        // The window outlives the renderer and stays the application's.
        XWindowAttributes attributes;
        EXPECT_TRUE(XGetWindowAttributes(display, window, &attributes));
        XDestroyWindow(display, window);
        XSync(display, False);
    }
}

TEST_F(EngineRendererWindow, WithoutAWindowTheRendererMakesItsOwn)
{
    std::unique_ptr<IRenderer> r(createRenderer(80, 60, ESCREEN_ROTATION_0, 3, nullptr, nullptr, nullptr));
    ASSERT_EQ(r->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE);
    EngineRenderer* engine = static_cast<EngineRenderer*>(r.get());
    EXPECT_TRUE(engine->presentsFrames());
    void* handle = engine->getVideoDriver()->getExposedVideoData().HWnd;
    ASSERT_NE(handle, nullptr);
    // With no window handed in, the handle exposed by the driver is the only way to find the one
    // to measure and read.
    const Window window = x11test::toWindow(handle);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 80);
    EXPECT_EQ(attributes.height, 60);

    r->setClearColor(10, 220, 130, 255);
    frame(*r);
    const x11test::Rgb shown = x11test::readPixel(display, window, 40, 30);
    EXPECT_EQ(shown.r, 10);
    EXPECT_EQ(shown.g, 220);
    EXPECT_EQ(shown.b, 130);
    // The screenshot reads the same frame after presenting.
    std::unique_ptr<ImageStruct> shot(r->getScreenshot(0, 0));
    ASSERT_TRUE(shot);
    // Four bytes per pixel: for a shot 80 wide, row 30 and column 40 start at byte (30 * 80 + 40)
    // * 4 = 9760.
    const unsigned char* pixel = shot->buffer + (static_cast<size_t>(30) * shot->width + 40) * 4;
    EXPECT_EQ(pixel[0], 10);
    EXPECT_EQ(pixel[1], 220);
    EXPECT_EQ(pixel[2], 130);
    shot->release();

    // The window goes with the renderer.
    r.reset();
    XSync(display, False);
    // The trap must stand before the query. Asking for a destroyed window raises an X error, and
    // Xlib's default handler would exit the process.
    platform::x11::ErrorTrap trap(display);
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_TRUE(trap.failed());
}

TEST_F(EngineRendererWindow, AWindowThatDoesNotExistGivesTheNullRenderer)
{
    // An id no client owns: X's error must not end the process.
    const Window missing = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 4, 4, 0, 0, 0);
    // Creating and destroying a window yields an id that names nothing any more. The sync makes
    // the server carry this out before the renderer is given the id.
    XDestroyWindow(display, missing);
    XSync(display, False);
    std::unique_ptr<IRenderer> r(
        createRenderer(64, 48, ESCREEN_ROTATION_0, 1, nullptr, nullptr, x11test::toHandle(missing)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getRendererType(), IRenderer::RENDERER_TYPE_NULL);
    // The fallback must also take a whole frame cycle without a window.
    frame(*r);
}

}  // namespace
}  // namespace trelvo
