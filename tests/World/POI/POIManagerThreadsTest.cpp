// Downloads finishing while the frame update loads and unloads objects, with
// a second thread queuing scene assets and reporting warnings meanwhile (the
// queue mutex and the engine's callback lock; run under TSan).

#include "tests/World/POI/POITestSupport.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "platform/egl/EglContext.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace trelvo {
namespace {

using namespace world;

// This thread runs the frames and the adding and removing of objects, while a second thread calls
// into the same manager without pause. No ASSERT stands between the thread's start and its join,
// because an early return would destroy a joinable std::thread and end the program.
TEST(POIManagerThreads, DownloadsFinishWhileFramesLoadAndUnload)
{
    setGlobalLogLevel(2);
    testsupport::ScratchDir scratch;
    graphics::Image image(8, 8, common::ECF_RGBA8);
    image.fill(120);
    ASSERT_TRUE(ImageIO::saveImage(image, Path::fromUTF8(scratch.file("p.png").c_str())));
    std::ifstream in(scratch.file("p.png"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The handler holds bytes by reference, so bytes is declared before the server and outlives
    // it.
    testing::LoopbackHttpServer server([&](const testing::RecordedRequest&) {
        testing::ScriptedResponse r;
        r.body = bytes;
        r.contentType = "image/png";
        // With about 1 ms between frames, a 3 ms answer makes a download span several frames.
        r.delayMs = 3;
        return r;
    });
    ASSERT_TRUE(server.running());

    platform::egl::PbufferContext context;
    ASSERT_TRUE(poitest::makePbuffer(context, 32, 24));
    {
        // The manager is declared last in this block and so is destroyed first, while the objects
        // it points to still exist.
        poitest::RecordingSDK sdk;
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        poitest::RecordingDelegate delegate;
        poitest::RecordingForward forward;
        poitest::FakeSensors sensors;
        NoviroDataSource source;
        TrelvoWorldPOIManager manager(&delegate, &forward, &source, &sensors, nullptr, &sdk);

        std::atomic<bool> stop(false);
        std::thread other([&]() {
            int n = 0;
            while (!stop.load()) {
                manager.loadEnvMap(Path::fromUTF8("/nonexistent/env"));
                manager.clearLoadingQueue(LQE_ENVIRONMENT_MAP);
                if (++n % 16 == 0)
                    manager.onWarning(1, "from another thread");
                std::this_thread::yield();
            }
        });
        // A sum over rounds: an object that stays in the source is counted again in each round
        // that finds its geometry.
        int loaded = 0;
        for (int round = 0; round < 12; ++round) {
            std::vector<TrelvoWorldPOI*> batch;
            for (int k = 0; k < 4; ++k) {
                TrelvoWorldPOI* o = new TrelvoWorldPOI();
                // Ids such as o3_2 make each texture URL different, although the handler sends the
                // same bytes for any request.
                o->id = "o" + std::to_string(round) + "_" + std::to_string(k);
                o->type = EPT_IMAGE;
                o->textureURL = server.baseURL() + "/p.png?n=" + o->id;
                batch.push_back(o);
            }
            source.addObjects(batch, false);
            for (int frame = 0; frame < 20; ++frame) {
                manager.onDrawFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (const auto& entry : source.getObjects())
                loaded += entry.second->geometry != nullptr;
            // Half the objects go again while downloads of the next round run.
            if (round % 2 == 1)
                source.removeContent(false);
        }
        // The other thread has to end first. The five frames then let the unload queue drain after
        // the removal in round 11, before its size is checked.
        stop = true;
        other.join();
        for (int frame = 0; frame < 5; ++frame)
            manager.onDrawFrame();
        EXPECT_GT(loaded, 0);
        EXPECT_EQ(0u, manager.unloadQueueSize());
        // The sensors go before the SDK.
        sdk.registerSensorsComponent(nullptr);
    }
    // Released after the inner block, so the manager and the SDK are destroyed before the context
    // goes.
    context.release();
}

}  // namespace
}  // namespace trelvo
