/*
 * Runs render events on a thread with its own GL context while the test thread feeds images,
 * changes settings, drains the queue and replaces the SDK midway. Few results are checked; the
 * point is that the calls overlap. An atomic flag ends the render loop and an atomic counter shows
 * that it really ran.
 */
#include "tests/Unity/UnityPluginFixture.h"

#include "platform/egl/EglContext.h"

#include <GL/gl.h>

#include <atomic>
#include <thread>

namespace trelvo {
namespace unitytest {

using RenderThread = UnityPluginTest;

// Unity's render thread issues render events while its script thread sets
// images, rotates, polls the queue and recreates the SDK, and the SDK's own
// threads deliver frames.
TEST_F(RenderThread, RenderEventsRunAgainstScriptAndSDKThreads)
{
    adopt();
    enableBackgroundProcessing();
    std::atomic<bool> stop{false};
    std::atomic<int> rendered{0};
    std::thread render([&] {
        platform::egl::PbufferContext context;
        ASSERT_TRUE(context.create(platform::egl::PbufferRequest()));
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        while (!stop.load()) {
            UnityRenderEvent(static_cast<int>(texture));
            getRequiredTextureSize();
            ++rendered;
        }
        glDeleteTextures(1, &texture);
        context.release();
    });
    // Sized for the largest case, 320 x 240 with four bytes per pixel; narrower and RGB8 images
    // use the same 1280 byte rows.
    std::vector<unsigned char> frame(320 * 240 * 4, 0x55);
    for (int i = 0; i < 60; ++i) {
        const int width = i % 2 ? 320 : 300;
        setImageInternal(frame.data(), width, 240, i % 3 ? common::ECF_RGBA8 : common::ECF_RGB8, 1, 320 * 4);
        setScreenRotation(0);
        setSeeThrough(i % 4 == 0);
        getCameraPlaneScale();
        drainEvents();
        // Swaps the SDK while render events go on. Background processing is enabled again for the
        // new instance.
        if (i == 30) {
            deleteTrelvoSDKUnity();
            adopt();
            enableBackgroundProcessing();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (rendered.load() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    // Joined before tear-down deletes the SDK.
    render.join();
    EXPECT_GE(rendered.load(), 20);
}

}  // namespace unitytest
}  // namespace trelvo
