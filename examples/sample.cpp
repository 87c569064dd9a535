// Sample application: drives the SDK through its public interface. It creates
// the SDK with the null renderer, replays the recording in <data>/recording,
// tracks it under the "GPS" configuration, runs the frame loop and prints the
// tracked coordinate system per frame, every callback and the frame rates.
//
//   trelvo_sample [data folder]     (default: "data")
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/ITrelvoSDKWin32.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/SensorsComponentFactory.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* stateName(trelvo::ETRACKING_STATE state)
{
    switch (state) {
    case trelvo::ETS_NOT_TRACKING:
        return "not tracking";
    case trelvo::ETS_TRACKING:
        return "tracking";
    case trelvo::ETS_LOST:
        return "lost";
    case trelvo::ETS_FOUND:
        return "found";
    case trelvo::ETS_EXTRAPOLATED:
        return "extrapolated";
    case trelvo::ETS_INITIALIZED:
        return "initialized";
    case trelvo::ETS_REGISTERED:
        return "registered";
    default:
        return "unknown";
    }
}

// State, translation (mm) and rotation (quaternion x, y, z, w) of each
// coordinate system, once per tracked camera frame (when they change).
void printTrackingValues(const trelvo::stlcompat::Vector<trelvo::TrackingValues>& values, std::string& last)
{
    std::string text;
    for (unsigned long i = 0; i < values.size(); ++i) {
        const trelvo::TrackingValues& v = values[i];
        const trelvo::Vector4d q = v.rotation.getQuaternion();
        char line[256];
        std::snprintf(line, sizeof line,
                      "cos %d %s, translation (%.1f, %.1f, %.1f), rotation (%.3f, %.3f, %.3f, %.3f), time %.3f\n",
                      v.coordinateSystemID, stateName(v.state), v.translation.x, v.translation.y, v.translation.z,
                      q.x, q.y, q.z, q.w, v.timestampInSeconds);
        text += line;
    }
    if (text != last)
        std::printf("%s", text.c_str());
    last = text;
}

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
        for (unsigned long i = 0; i < values.size(); ++i)
            std::printf("callback onTrackingEvent: coordinate system %d is %s\n", values[i].coordinateSystemID,
                        stateName(values[i].state));
    }

    int frames = 0;
};

void printUsage(std::FILE* out, const char* program)
{
    std::fprintf(out,
                 "usage: %s [data folder]\n"
                 "Replays <data folder>/recording/recording.config through the Trelvo SDK under the\n"
                 "\"GPS\" tracking configuration and prints the tracked coordinate system per frame,\n"
                 "the SDK's callbacks and the frame rates, then <data folder>/markers/recording.config\n"
                 "under \"MARKER ID=3 SIZE=60\" and prints the marker's pose per frame. The data folder\n"
                 "defaults to \"data\".\n",
                 program);
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* rendererName(trelvo::ERENDER_SYSTEM type)
{
    return type == trelvo::ERENDER_SYSTEM_NULL ? "null renderer" : "OpenGL renderer";
}

// Replays the shipped marker sequence under "MARKER ID=3 SIZE=60" and prints
// the marker's pose (millimetres, camera coordinates) per tracked frame.
void trackMarkerSequence(trelvo::ITrelvoSDKWin32* sdk, const std::string& data)
{
    const std::string config = data + "/markers/recording.config";
    const trelvo::Vector2di size = sdk->setImage(trelvo::stlcompat::String(config.c_str()));
    std::printf("marker recording %s: %dx%d\n", config.c_str(), size.x, size.y);
    const bool loaded = sdk->setTrackingConfiguration(trelvo::stlcompat::String("MARKER ID=3 SIZE=60"), false);
    std::printf("tracking configuration MARKER ID=3 SIZE=60: %s, sensor %s\n", loaded ? "loaded" : "failed",
                sdk->getSensorType().c_str());
    std::string lastValues;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
        sdk->render();
        printTrackingValues(sdk->getTrackingValues(false), lastValues);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Replays the shipped planar sequence (a 200 x 150 mm poster) under the
// markerless planar configuration beside it and prints the poster's pose.
void trackPlanarSequence(trelvo::ITrelvoSDKWin32* sdk, const std::string& data)
{
    const std::string recording = data + "/planar/recording.config";
    const std::string config = data + "/planar/planar.xml";
    const trelvo::Vector2di size = sdk->setImage(trelvo::stlcompat::String(recording.c_str()));
    std::printf("planar recording %s: %dx%d\n", recording.c_str(), size.x, size.y);
    const bool loaded = sdk->setTrackingConfiguration(trelvo::Path::fromUTF8(config.c_str()));
    std::printf("tracking configuration %s: %s, sensor %s\n", config.c_str(), loaded ? "loaded" : "failed",
                sdk->getSensorType().c_str());
    std::string lastValues;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
        sdk->render();
        printTrackingValues(sdk->getTrackingValues(false), lastValues);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "trelvo_sample";
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout, program);
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        printUsage(stderr, program);
        return 2;
    }
    const std::string data = argc > 1 ? argv[1] : "data";
    const std::string config = data + "/recording/recording.config";
    if (!isRegularFile(config)) {
        std::fprintf(stderr, "%s: no sample data in \"%s\": %s is missing (see --help)\n", program, data.c_str(),
                     config.c_str());
        return 1;
    }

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
    const trelvo::ERENDER_SYSTEM renderer = sdk->getRendererType();
    std::printf("renderer type %d (%s)\n", static_cast<int>(renderer), rendererName(renderer));

    const trelvo::Vector2di size = sdk->setImage(trelvo::stlcompat::String(config.c_str()));
    std::printf("recording %s: %dx%d\n", config.c_str(), size.x, size.y);

    // The recording carries its own sensor logs; the component only answers
    // which sensors run.
    trelvo::ISensorsComponent* sensors = trelvo::CreateSensorsComponent();
    sdk->registerSensorsComponent(sensors);
    const bool loaded = sdk->setTrackingConfiguration(trelvo::stlcompat::String("GPS"), false);
    std::printf("tracking configuration GPS: %s, sensor %s\n", loaded ? "loaded" : "failed",
                sdk->getSensorType().c_str());

    // Two seconds of frames: the rates are evaluated every 1.5 seconds.
    const auto start = std::chrono::steady_clock::now();
    int steps = 0;
    std::string lastValues;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) {
        sdk->requestCameraImage();
        sdk->render();
        ++steps;
        printTrackingValues(sdk->getTrackingValues(false), lastValues);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only a drawing renderer can take a screenshot.
    if (renderer != trelvo::ERENDER_SYSTEM_NULL)
        sdk->requestScreenshot(trelvo::Path());
    sdk->render();

    std::printf("render steps: %d, camera frames shown: %d\n", steps + 1, callback.frames);
    std::printf("rendering frame rate %.0f, camera frame rate %.0f, tracking frame rate %.0f\n",
                sdk->getRenderingFrameRate(), sdk->getCameraFrameRate(), sdk->getTrackingFrameRate());
    trackMarkerSequence(sdk, data);
    trackPlanarSequence(sdk, data);

    // Unload first so that unregistering leaves no sensor needs behind.
    sdk->setTrackingConfiguration(trelvo::stlcompat::String(""), false);
    sdk->registerSensorsComponent(nullptr);
    delete sdk;
    delete sensors;
    return 0;
}
