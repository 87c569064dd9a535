// Sample application: drives the SDK through its public interface. It creates
// the SDK with the null renderer, replays the recording in <data>/recording,
// tracks it under the "GPS" configuration, runs the frame loop and prints the
// tracked coordinate system per frame, every callback and the frame rates.
// Last it draws a marker recording with the engine renderer, a model placed on
// the marker and lit, and saves a screenshot per second of replayed frames.
//
//   trelvo_sample [--screenshots <folder>] [data folder]     (default: "data")
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/ITrelvoSDKWin32.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/SensorsComponentFactory.h>

#include <trelvo/IGeometry.h>
#include <trelvo/ILight.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
                 "usage: %s [--screenshots <folder>] [data folder]\n"
                 "Replays <data folder>/recording/recording.config through the Trelvo SDK under the\n"
                 "\"GPS\" tracking configuration and prints the tracked coordinate system per frame,\n"
                 "the SDK's callbacks and the frame rates, then <data folder>/markers/recording.config\n"
                 "under \"MARKER ID=3 SIZE=60\" and prints the marker's pose per frame, then the\n"
                 "planar sequence in <data folder>/planar, then the SLAM sequence in <data folder>/slam\n"
                 "from its saved map. Last it draws <data folder>/drawing with the\n"
                 "OpenGL renderer (on its own window when a display is set, else off screen), places\n"
                 "<data folder>/models/pyramid.obj on the tracked marker and saves a PNG screenshot per\n"
                 "second of replayed frames into the --screenshots folder (created when missing; by\n"
                 "default a new folder trelvo-sample-XXXXXX in $TMPDIR or /tmp). The data folder\n"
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

// The time of the last image of a recording (its image timestamps file), or
// a negative value when it cannot be read.
double lastImageTime(const std::string& timestampsFile)
{
    double last = -1.0;
    std::FILE* file = std::fopen(timestampsFile.c_str(), "r");
    if (!file)
        return last;
    char line[128];
    while (std::fgets(line, sizeof line, file)) {
        char* end = nullptr;
        const double t = std::strtod(line, &end);
        if (end != line)
            last = t;
    }
    std::fclose(file);
    return last;
}

// Runs the frame loop and prints the poses until the recording's last image
// has been tracked, however long the machine takes (at most 20 seconds).
void replayToTheLastFrame(trelvo::ITrelvoSDKWin32* sdk, const std::string& timestampsFile)
{
    const double end = lastImageTime(timestampsFile);
    std::string lastValues;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        sdk->render();
        const trelvo::stlcompat::Vector<trelvo::TrackingValues> values = sdk->getTrackingValues(false);
        printTrackingValues(values, lastValues);
        if (values.size() > 0 && values[0].state == trelvo::ETS_TRACKING &&
            values[0].timestampInSeconds >= end - 1e-6)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    replayToTheLastFrame(sdk, data + "/markers/recording.imageTimestamps");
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
    replayToTheLastFrame(sdk, data + "/planar/recording.imageTimestamps");
}

// Shows the shipped SLAM sequence (a textured plane with boxes, the camera
// moving 1 mm a frame) one picture per frame under the SLAM configuration
// beside it, which starts from the saved map scene.slam, and prints the
// map's pose in the camera frame per frame.
void trackSlamSequence(trelvo::ITrelvoSDKWin32* sdk, const std::string& data)
{
    const std::string config = data + "/slam/slam.xml";
    // The SLAM sensor reads its configuration before it is given the camera
    // and warns about that; the load is quiet, its result is printed.
    trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(2));
    const bool loaded = sdk->setTrackingConfiguration(trelvo::Path::fromUTF8(config.c_str()));
    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_WARNING);
    std::printf("tracking configuration %s: %s, sensor %s\n", config.c_str(), loaded ? "loaded" : "failed",
                sdk->getSensorType().c_str());
    // The map is only followed; without a mapper thread every run prints the same.
    const trelvo::stlcompat::String reply =
        sdk->sensorCommand(trelvo::stlcompat::String("enableSynchronousMapRefinement"), trelvo::stlcompat::String("1"));
    std::printf("%s\n", reply.c_str());
    for (int frame = 1; frame <= 40; ++frame) {
        char name[64];
        std::snprintf(name, sizeof name, "/slam/images/frame_%03d.jpg", frame);
        const std::string picture = data + name;
        const trelvo::Vector2di size = sdk->setImage(trelvo::Path::fromUTF8(picture.c_str()));
        sdk->render();
        const trelvo::TrackingValues v = sdk->getTrackingValues(1);
        const trelvo::Vector4d q = v.rotation.getQuaternion();
        std::printf("frame %d (%dx%d): cos 1 %s, translation (%.0f, %.0f, %.0f), rotation (%.2f, %.2f, %.2f, %.2f)\n",
                    frame, size.x, size.y, stateName(v.state), v.translation.x, v.translation.y, v.translation.z,
                    q.x, q.y, q.z, q.w);
    }
}

// The screenshot folder: the one given (made when missing), else a new private
// folder in the temp folder. Empty when it cannot be used.
std::string screenshotFolder(const std::string& given)
{
    if (!given.empty()) {
        struct stat st;
        if (::mkdir(given.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        if (::stat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::string();
        return given;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-sample-XXXXXX";
    if (!::mkdtemp(&pattern[0]))
        return std::string();
    return pattern;
}

// Prints the saved screenshots by their names in the folder.
class DrawingCallback : public PrintingCallback {
public:
    void onNewCameraFrame(trelvo::ImageStruct*) override { ++frames; }
    void onScreenshotSaved(const trelvo::Path& path) override
    {
        const std::string text = path.empty() ? std::string() : path.asUTF8();
        const std::string::size_type slash = text.rfind('/');
        if (text.empty()) {
            std::printf("callback onScreenshotSaved (failed)\n");
            return;
        }
        ++saved;
        std::printf("callback onScreenshotSaved %s\n", text.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    }

    int saved = 0;
};

// Draws the marker sequence in <data>/drawing (two frames a second) with the
// OpenGL renderer: the camera image, the pyramid on the tracked marker lit by
// a directional light, and a PNG screenshot of the first frame of every second
// of the recording.
int drawMarkerSequence(const std::string& data, const std::string& screenshots)
{
    const int width = 320;
    const int height = 240;
    trelvo::ITrelvoSDKWin32* sdk =
        trelvo::CreateTrelvoSDKWin32(width, height, trelvo::ESCREEN_ROTATION_0, trelvo::ERENDER_SYSTEM_OPENGL, nullptr);
    if (!sdk) {
        std::printf("could not create the SDK\n");
        return 1;
    }
    DrawingCallback callback;
    sdk->registerCallback(&callback);
    const trelvo::ERENDER_SYSTEM renderer = sdk->getRendererType();
    const trelvo::Vector2di renderSize = sdk->getRenderSize();
    std::printf("renderer type %d (%s), render size %dx%d\n", static_cast<int>(renderer), rendererName(renderer),
                renderSize.x, renderSize.y);

    const std::string recording = data + "/drawing/recording.config";
    const trelvo::Vector2di size = sdk->setImage(trelvo::stlcompat::String(recording.c_str()));
    std::printf("drawing recording %s: %dx%d\n", recording.c_str(), size.x, size.y);
    const bool loaded = sdk->setTrackingConfiguration(trelvo::stlcompat::String("MARKER ID=3 SIZE=60"), false);
    std::printf("tracking configuration MARKER ID=3 SIZE=60: %s, sensor %s\n", loaded ? "loaded" : "failed",
                sdk->getSensorType().c_str());

    // The model stands on the marker: its coordinate system is the marker's.
    const std::string modelFile = data + "/models/pyramid.obj";
    trelvo::IGeometry* model = sdk->createGeometry(trelvo::Path::fromUTF8(modelFile.c_str()));
    if (model) {
        model->setCoordinateSystemID(1);
        std::printf("model %s: %u triangles on coordinate system %d\n", modelFile.c_str(), model->getTriangleCount(),
                    model->getCoordinateSystemID());
    } else {
        std::printf("model %s: not loaded\n", modelFile.c_str());
    }
    // A light in its default coordinate system (0, the camera's): from the
    // upper left behind the camera, with some ambient light so that faces
    // turned away stay visible.
    trelvo::ILight* light = sdk->createLight();
    if (light) {
        light->setType(trelvo::ELIGHT_TYPE_DIRECTIONAL);
        light->setDirection(trelvo::Vector3d(1.0f, -1.0f, -2.0f));
        sdk->setAmbientLight(trelvo::Vector3d(0.3f, 0.3f, 0.3f));
        const trelvo::Vector3d d = light->getDirection();
        std::printf("light: directional on coordinate system %d, direction (%.1f, %.1f, %.1f), ambient 0.3\n",
                    light->getCoordinateSystemID(), d.x, d.y, d.z);
    } else {
        std::printf("light: not created\n");
    }
    std::printf("screenshots folder: %s\n", screenshots.c_str());

    // Until the recording has ended: no new frame for a while.
    std::string lastValues;
    double lastSecond = -1.0;
    int lastFrames = 0;
    int shots = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastFrameAt = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (callback.frames != lastFrames) {
            lastFrames = callback.frames;
            lastFrameAt = now;
        }
        if ((now - start > std::chrono::milliseconds(600) && now - lastFrameAt > std::chrono::milliseconds(300)) ||
            now - start > std::chrono::seconds(20))
            break;
        const int framesBefore = callback.frames;
        sdk->requestCameraImage();
        sdk->render();
        const trelvo::stlcompat::Vector<trelvo::TrackingValues> values = sdk->getTrackingValues(false);
        printTrackingValues(values, lastValues);
        // The first frame of a new second (by its time in the recording): drawn
        // once more, frozen, for the screenshot.
        if (callback.frames > framesBefore && values.size() > 0 &&
            std::floor(values[0].timestampInSeconds + 1e-6) > lastSecond) {
            lastSecond = std::floor(values[0].timestampInSeconds + 1e-6);
            char name[64];
            std::snprintf(name, sizeof name, "/screenshot_%d.png", ++shots);
            sdk->setFreezeTracking(true);
            sdk->requestScreenshot(trelvo::Path::fromUTF8((screenshots + name).c_str()));
            sdk->render();
            sdk->setFreezeTracking(false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("screenshots saved: %d of %d\n", callback.saved, shots);

    if (light)
        sdk->removeLight(light);
    if (model)
        sdk->unloadGeometry(model);
    sdk->setTrackingConfiguration(trelvo::stlcompat::String(""), false);
    delete sdk;
    return callback.saved == shots && shots > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "trelvo_sample";
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout, program);
        return 0;
    }
    std::string data = "data";
    std::string screenshotsGiven;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            screenshotsGiven = argv[++i];
        } else if (argv[i][0] != '-' && positional == 0) {
            data = argv[i];
            ++positional;
        } else {
            printUsage(stderr, program);
            return 2;
        }
    }
    const std::string config = data + "/recording/recording.config";
    if (!isRegularFile(config)) {
        std::fprintf(stderr, "%s: no sample data in \"%s\": %s is missing (see --help)\n", program, data.c_str(),
                     config.c_str());
        return 1;
    }
    const std::string screenshots = screenshotFolder(screenshotsGiven);
    if (screenshots.empty()) {
        std::fprintf(stderr, "%s: cannot use the screenshot folder \"%s\": %s\n", program,
                     screenshotsGiven.empty() ? "(temp folder)" : screenshotsGiven.c_str(), std::strerror(errno));
        return 1;
    }

    std::printf("%s\n", trelvo::ITrelvoSDK::getVersion().c_str());
    std::printf("sample data folder: %s\n", data.c_str());
    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_WARNING);

    // A fixed seed for the SDK's random sampling, so that the printed poses
    // repeat from run to run (a seed already set is kept).
    ::setenv("TRELVO_RANDOM_SEED", "1", 0);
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
    trackSlamSequence(sdk, data);

    // Unload first so that unregistering leaves no sensor needs behind.
    sdk->setTrackingConfiguration(trelvo::stlcompat::String(""), false);
    sdk->registerSensorsComponent(nullptr);
    delete sdk;
    delete sensors;

    return drawMarkerSequence(data, screenshots);
}
