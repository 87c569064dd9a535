/*
 * Checks an EGL-backed OpenGL context: creating and releasing it, a manager that holds one, a GPU
 * sensor that runs with it, and the loader that looks up extension functions. Each test skips
 * itself when there is no surfaceless display. The GL work runs on a worker thread, because EGL
 * keeps the current context per thread. A failed ASSERT in a worker leaves only the lambda, so the
 * join still runs.
 */
#include "tests/Tracking/Framework/TrackingManagerTestSupport.h"

#include "Common/System/Logging.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"
#include "Tracking/GraphicsContext/TrackingGraphicsContext.h"
#include "Tracking/Framework/TrackingManager.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace trelvo {
namespace tracking {
namespace {

// True when this machine has a surfaceless EGL display.
bool haveEglDisplay()
{
    typedef EGLDisplay (*GetPlatformDisplayEXT)(EGLenum, void*, const EGLint*);
    GetPlatformDisplayEXT get =
        reinterpret_cast<GetPlatformDisplayEXT>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get)
        return false;
    EGLDisplay display = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // The && keeps eglInitialize away from EGL_NO_DISPLAY. Initializing a display twice is
    // allowed, so each test can repeat this check.
    return display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
}

// The defaults are the failing values: currentAfterRelease starts as true, so a check that was
// never reached can't pass as released.
struct ThreadResult {
    bool created = false;
    bool current = false;
    std::string version;
    bool currentAfterRelease = true;
};

// Creates the context on its own thread, reads the GL version there and
// releases it.
ThreadResult createOnThread(TrackingGraphicsContext& context)
{
    ThreadResult result;
    std::thread worker([&]() {
        result.created = context.create();
        // Compared only after a successful create, since two EGL_NO_CONTEXT handles would be equal
        // and look like a current context.
        result.current = result.created && eglGetCurrentContext() == context.getContext();
        // glGetString returns null without a current context, and a std::string can't be assigned
        // from null.
        if (const GLubyte* version = glGetString(GL_VERSION))
            result.version = reinterpret_cast<const char*>(version);
        context.release();
        result.currentAfterRelease = eglGetCurrentContext() != EGL_NO_CONTEXT;
    });
    worker.join();
    return result;
}

TEST(TrackingGraphicsContextTest, CreatedCurrentOnAThreadReleasedAndCreatedAgain)
{
    if (!haveEglDisplay())
        GTEST_SKIP() << "no EGL display";
    TrackingGraphicsContext context;
    // The same object goes through two rounds, each on a fresh thread, so release() has to leave
    // it ready for another create().
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const ThreadResult result = createOnThread(context);
        EXPECT_TRUE(result.created);
        EXPECT_TRUE(result.current);
        EXPECT_FALSE(result.version.empty());
        EXPECT_FALSE(result.currentAfterRelease);
        EXPECT_EQ(context.getContext(), EGL_NO_CONTEXT);
        EXPECT_FALSE(context.swapBuffers());
    }
    // Not current on this thread.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(TrackingGraphicsContextTest, ManagerKeepsOneContext)
{
    if (!haveEglDisplay())
        GTEST_SKIP() << "no EGL display";
    std::thread worker([]() {
        // The manager lives inside the lambda, so its destructor runs on the thread where the
        // context was made current.
        TrackingManager manager;
        EXPECT_FALSE(manager.destroyGraphicsContext());
        EXPECT_EQ(manager.getGraphicsContext(), nullptr);
        ASSERT_TRUE(manager.createGraphicsContext());
        TrackingGraphicsContext* first = manager.getGraphicsContext();
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(manager.createGraphicsContext());
        EXPECT_EQ(manager.getGraphicsContext(), first);
        EXPECT_TRUE(first->swapBuffers());
        EXPECT_NE(glGetString(GL_RENDERER), nullptr);
        EXPECT_TRUE(manager.destroyGraphicsContext());
        EXPECT_FALSE(manager.destroyGraphicsContext());
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
        // Created again after it was released; the destructor releases it.
        EXPECT_TRUE(manager.createGraphicsContext());
    });
    worker.join();
}

// GoogleTest doesn't allow TEST and TEST_F under one suite name, and TrackingGraphicsContextTest
// is already used with TEST, so the fixture gets its own name.
typedef testing_support::ManagerTest TrackingGraphicsContextManagerTest;

TEST_F(TrackingGraphicsContextManagerTest, GpuSensorRunsOnceTheContextExists)
{
    if (!haveEglDisplay())
        GTEST_SKIP() << "no EGL display";
    // Set before the worker starts, so the writes are visible to it. One tracked entry and one
    // frame give the counts of 1 checked below.
    testing_support::probe().requiresGPU = true;
    testing_support::probe().tracked = {1};
    std::thread worker([]() {
        TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(testing_support::probeConfiguration(1).c_str()));
        ASSERT_TRUE(manager.createGraphicsContext());
        testing_support::TimedFrame timed(1.0);
        manager.processFrame(&timed.frame);
        EXPECT_EQ(testing_support::probe().framesProcessed, 1);
        EXPECT_EQ(timed.frame.getTrackingValues().size(), 1u);
        EXPECT_TRUE(manager.destroyGraphicsContext());
    });
    worker.join();
}

// Lookup that lacks one named entry point.
const char* g_missingEntry = nullptr;
void* lookupWithout(const char* name)
{
    // A plain function can't capture the name to withhold, so it comes through g_missingEntry;
    // null withholds nothing and must not reach strcmp.
    if (g_missingEntry && std::strcmp(name, g_missingEntry) == 0)
        return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

TEST(TrackingGraphicsContextTest, ExtensionLoaderListsAndLooksUp)
{
    if (!haveEglDisplay())
        GTEST_SKIP() << "no EGL display";
    std::thread worker([]() {
        TrackingGraphicsContext context;
        ASSERT_TRUE(context.create());
        face::OpenGLExtensionLoader loader;
        EXPECT_EQ(loader.glGenFramebuffers, nullptr);
        loader.load(EGL_NO_DISPLAY);
        EXPECT_FALSE(loader.vendor.empty());
        EXPECT_FALSE(loader.version.empty());
        ASSERT_TRUE(loader.hasExtension("GL_ARB_framebuffer_object"));
        ASSERT_TRUE(loader.hasExtension("GL_ARB_vertex_buffer_object"));
        // A mere prefix of GL_ARB_framebuffer_object must not count as a match.
        EXPECT_FALSE(loader.hasExtension("GL_ARB_framebuffer"));
        EXPECT_FALSE(loader.hasExtension(""));
        EXPECT_NE(loader.glGenFramebuffers, nullptr);
        EXPECT_NE(loader.glFramebufferTexture2D, nullptr);
        EXPECT_NE(loader.glBufferSubData, nullptr);
        // Loading with EGL_NO_DISPLAY leaves this EGL extension out; loading with the real display
        // must list more names, as checked below.
        EXPECT_FALSE(loader.hasExtension("EGL_KHR_surfaceless_context"));
        face::OpenGLExtensionLoader withDisplay;
        withDisplay.load(context.getDisplay());
        EXPECT_GT(withDisplay.extensions.size(), loader.extensions.size());

        struct Case {
            const char* missing;
            const char* message;
        };
        // Withholding one function is enough to have its whole extension reported, even though the
        // driver lists that extension.
        const Case cases[] = {
            {"glFramebufferTexture2D", "ERROR: Video card does NOT support GL_ARB_framebuffer_object.\n"},
            {"glBufferSubData", "ERROR: Video card does NOT support GL_ARB_vertex_buffer_object.\n"},
            {nullptr, ""},
        };
        // The log level is global. Until it is restored there are only EXPECT checks, which don't
        // return early.
        const int savedLevel = getLogLevel();
        setGlobalLogLevel(1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.missing ? c.missing : "none");
            g_missingEntry = c.missing;
            face::OpenGLExtensionLoader partial;
            ::testing::internal::CaptureStderr();
            partial.load(EGL_NO_DISPLAY, &lookupWithout);
            // Ends the capture before the next round starts another. The whole of stderr is
            // compared, so an extra message fails the case.
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        }
        g_missingEntry = nullptr;
        setGlobalLogLevel(savedLevel);
        context.release();
    });
    worker.join();
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
