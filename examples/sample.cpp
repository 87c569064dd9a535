// Sample application: drives the SDK through its public interface. It creates
// the SDK with the null renderer, replays the recording in <data>/recording,
// runs the frame loop and prints every callback and the frame rates.
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/ITrelvoSDKWin32.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class PrintingCallback : public trelvo::ITrelvoSDKCallback {
public:
    void onSDKReady() override { std::printf("callback onSDKReady\n"); }
    void onError(int code, const trelvo::stlcompat::String& text) override
    {
        std::printf("callback onError %03X: %s\n", static_cast<unsigned int>(code), text.c_str());
    }
    void onWarning(int code, const trelvo::stlcompat::String& text) override
    {
        std::printf("callback onWarning %03X: %s\n", static_cast<unsigned int>(code), text.c_str());
    }
    void onNewCameraFrame(trelvo::ImageStruct* image) override
    {
        ++frames;
        std::printf("callback onNewCameraFrame %d: %dx%d\n", frames, image->width, image->height);
    }
    void onCameraImageSaved(const trelvo::Path& path) override
    {
        std::printf("callback onCameraImageSaved %s\n", path.empty() ? "(failed)" : path.asUTF8());
    }
    void onScreenshotSaved(const trelvo::Path& path) override
    {
        std::printf("callback onScreenshotSaved %s\n", path.empty() ? "(not available)" : path.asUTF8());
    }
    void onTrackingEvent(const trelvo::stlcompat::Vector<trelvo::TrackingValues>& values) override
    {
        std::printf("callback onTrackingEvent with %lu coordinate systems\n", values.size());
    }

    int frames = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string data = argc > 1 ? argv[1] : "data";

    std::printf("%s\n", trelvo::ITrelvoSDK::getVersion().c_str());
    std::printf("sample data folder: %s\n", data.c_str());
    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_WARNING);

    trelvo::ITrelvoSDKWin32* sdk = trelvo::CreateTrelvoSDKWin32();
    if (!sdk) {
        std::printf("could not create the SDK\n");
        return 1;
    }
    PrintingCallback callback;
    sdk->registerCallback(&callback);
    std::printf("renderer type %d (null renderer)\n", static_cast<int>(sdk->getRendererType()));

    const std::string config = data + "/recording/recording.config";
    const trelvo::Vector2di size = sdk->setImage(trelvo::stlcompat::String(config.c_str()));
    std::printf("recording %s: %dx%d\n", config.c_str(), size.x, size.y);

    // Two seconds of frames: the rates are evaluated every 1.5 seconds.
    const auto start = std::chrono::steady_clock::now();
    int steps = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) {
        sdk->requestCameraImage();
        sdk->render();
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sdk->requestScreenshot(trelvo::Path());
    sdk->render();

    std::printf("render steps: %d, camera frames shown: %d\n", steps + 1, callback.frames);
    std::printf("rendering frame rate %.0f, camera frame rate %.0f, tracking frame rate %.0f\n",
                sdk->getRenderingFrameRate(), sdk->getCameraFrameRate(), sdk->getTrackingFrameRate());
    delete sdk;
    return 0;
}
