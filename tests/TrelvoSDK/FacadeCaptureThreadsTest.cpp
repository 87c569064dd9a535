// A capture thread hands images to setImage while the application's thread
// renders them (and, in background mode, the processing thread tracks them).
// Run under ASan and TSan as well: a frame read after its component was
// replaced, or a caller buffer read after setImage returned, shows there.

#include "FacadePbuffer.h"
#include "FacadeTestSupport.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

enum class Form { MemoryCopied, MemoryInPlace, File };

struct Case {
    const char* name;
    Form form;
    bool background;
};

// A w x h RGBA picture whose colour depends on the push number.
std::unique_ptr<std::vector<unsigned char>> picture(int w, int h, int n)
{
    std::unique_ptr<std::vector<unsigned char>> pixels(new std::vector<unsigned char>(static_cast<size_t>(w) * h * 4));
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = static_cast<unsigned char>(i * 7 + static_cast<size_t>(n) * 31);
    return pixels;
}

class FacadeCaptureThreads : public ::testing::TestWithParam<Case> {};

TEST_P(FacadeCaptureThreads, SetImageFromAnotherThreadWhileRendering)
{
    const Case c = GetParam();
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    const int w = 160;
    const int h = 120;
    const int pushes = 60;

    char folder[] = "/tmp/trelvo-capture-threads-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::vector<std::string> files;
    if (c.form == Form::File) {
        // Smooth grey gradients, the pictures a stale frame once misread.
        for (int i = 0; i < 2; ++i) {
            graphics::Image image(w, h, common::ECF_RGBA8);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    unsigned char* p = image.getData() + y * image.getStride() + 4 * x;
                    p[0] = p[1] = p[2] = static_cast<unsigned char>((x + y + 40 * i) * 255 / (w + h + 40));
                    p[3] = 255;
                }
            }
            files.push_back(std::string(folder) + "/frame" + std::to_string(i) + ".png");
            ASSERT_TRUE(ImageIO::saveImage(image, Path::fromUTF8(files.back().c_str())));
        }
    }

    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, 64, 48));
    {
        // The buffer in use, which the caller keeps until the SDK lets go.
        std::unique_ptr<std::vector<unsigned char>> previous;
        TestSDK sdk;
        sdk.initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk.getRendererType()), 3);
        ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("MARKER ID=3 SIZE=60"), false));
        if (c.background) {
            ASSERT_TRUE(sdk.enableBackgroundProcessing());
        }

        std::atomic<bool> done(false);
        std::atomic<int> fileFailures(0);
        testing::internal::CaptureStderr();
        std::thread pusher([&] {
            for (int n = 0; n < pushes; ++n) {
                if (n % 20 == 19) {
                    // The other capture operations from this thread too.
                    sdk.getCamera();
                    sdk.getCameraList();
                    sdk.startCamera();
                    sdk.stopCamera();
                }
                if (c.form == Form::File) {
                    const Vector2di size = sdk.setImage(Path::fromUTF8(files[n % 2].c_str()));
                    if (size.x != w || size.y != h)
                        ++fileFailures;
                    continue;
                }
                std::unique_ptr<std::vector<unsigned char>> pixels = picture(w, h, n);
                ImageStruct image(pixels->data(), w, h, common::ECF_RGBA8, true, 1.0 + n, nullptr, 0);
                sdk.setImage(image, c.form == Form::MemoryCopied);
                // In place, the previous buffer is the caller's again once
                // setImage returned: freeing it must not reach the frame loop.
                previous = std::move(pixels);
                std::this_thread::yield();
            }
            done = true;
        });
        int renders = 0;
        while (!done || renders < 5) {
            sdk.render();
            ++renders;
        }
        pusher.join();
        const std::string log = testing::internal::GetCapturedStderr();
        // Nothing read from a replaced component's frames.
        EXPECT_EQ(log.find("Could not allocate storage"), std::string::npos) << log;
        // The last image is shown after the pushing stopped.
        for (int i = 0; i < 3; ++i)
            sdk.render();
        EXPECT_EQ(fileFailures.load(), 0);
        EXPECT_GT(renders, 0);
        if (c.background)
            sdk.disableBackgroundProcessing();
        // A component replaced from here with no frame in use goes at once.
        sdk.stopCamera();
        sdk.render();
    }
    for (const std::string& file : files)
        std::remove(file.c_str());
    rmdir(folder);
}

// The frame loop's own thread replaces the component from a callback while
// it still shows a frame of it: it must not wait for itself.
TEST(FacadeCaptureHandOver, SetImageFromTheFrameLoopsOwnCallback)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    struct Replacing : RecordingCallback {
        ITrelvoSDK* sdk = nullptr;
        std::unique_ptr<std::vector<unsigned char>> pixels = picture(16, 16, 1);
        int replaced = 0;
        void onNewCameraFrame(ImageStruct* frame) override
        {
            RecordingCallback::onNewCameraFrame(frame);
            ImageStruct image(pixels->data(), 16, 16, common::ECF_RGBA8, true, 2.0, nullptr, 0);
            sdk->setImage(image, true);
            ++replaced;
        }
    };
    TestSDK sdk;
    Replacing callback;
    callback.sdk = &sdk;
    sdk.registerCallback(&callback);
    std::unique_ptr<std::vector<unsigned char>> first = picture(16, 16, 0);
    sdk.setImage(ImageStruct(first->data(), 16, 16, common::ECF_RGBA8, true, 1.0, nullptr, 0), true);
    for (int i = 0; i < 3; ++i) {
        sdk.requestCameraImage();
        sdk.render();
    }
    EXPECT_GE(callback.replaced, 1);
    sdk.registerCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, FacadeCaptureThreads,
                         ::testing::Values(Case{"MemoryCopied", Form::MemoryCopied, false},
                                           Case{"MemoryInPlace", Form::MemoryInPlace, false},
                                           Case{"File", Form::File, false},
                                           Case{"MemoryCopiedTrackedInBackground", Form::MemoryCopied, true},
                                           Case{"MemoryInPlaceTrackedInBackground", Form::MemoryInPlace, true},
                                           Case{"FileTrackedInBackground", Form::File, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo
