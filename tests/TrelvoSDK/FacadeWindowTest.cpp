// The SDK drawing into the application's X11 window (render system 1), the
// window handed to initializeRenderer as the Win32 facade's window argument.
#include "FacadeTestSupport.h"

#include "platform/x11/X11Display.h"

#include <gtest/gtest.h>

#include "tests/support/X11TestSupport.h"

namespace trelvo {
namespace {

using namespace facadetest;

TEST(FacadeWindow, RenderShowsTheFrameInTheApplicationsWindow)
{
    TRELVO_REQUIRE_DISPLAY();
    x11test::PrivateServer::use();
    Display* shared = platform::x11::getDisplay();
    ASSERT_NE(shared, nullptr) << "DISPLAY names no server";
    // A second connection to the same server, so the pixel read below sees what the SDK has
    // actually sent there.
    Display* display = XOpenDisplay(DisplayString(shared));
    ASSERT_NE(display, nullptr);
    const Window window = x11test::makeWindow(display, 64, 48);
    {
        // This scope ends before the window is destroyed, so sdk is gone while the window it draws
        // into still exists.
        LogLevelGuard guard;
        setGlobalLogLevel(1);
        TestSDK sdk;
        sdk.initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_WINDOW, x11test::toHandle(window));
        ASSERT_EQ(static_cast<int>(sdk.getRendererType()), 3);
        sdk.setSeeThroughColor(250, 10, 20, 255);
        sdk.render();
        // The middle of the 64 x 48 window. The limits leave ten steps of slack around the colour
        // set above, for instance 250 - 10 = 240 for red.
        const x11test::Rgb shown = x11test::readPixel(display, window, 32, 24);
        EXPECT_GT(shown.r, 240);
        EXPECT_LT(shown.g, 20);
        EXPECT_LT(shown.b, 30);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace trelvo
