// Detection limits of the markerless planar sensor on frames made by OpenCV
// (a real photo warped onto a background photo at known poses, then blurred,
// dimmed and given noise): small posters, steep tilts, blur, noise and dim
// light are found from scratch at the rates below, and every reported pose
// puts the poster's corners where the frame has them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Planar/Markerless2DSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/OpenCvPlanarFrames.h"

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES

struct Level {
    const char* name;
    ts::PosterShot shot;
    int frames;
    int leastFound;
};

ts::PosterShot shot(float width, float tilt, float blur, float noise, float gain)
{
    ts::PosterShot s;
    s.widthPx = width;
    s.tiltDeg = tilt;
    s.blurSigma = blur;
    s.noiseSigma = noise;
    s.gain = gain;
    return s;
}

struct Sensor {
    std::unique_ptr<xml::IXml> xml;
    Markerless2DSensor sensor;
    graphics::Image blank{640, 480, common::ECF_GRAY8};
    double clock = 0.0;
    bool configured = false;

    explicit Sensor(const ts::PosterScene& scene)
    {
        const std::string cos = ts::planarCos(
            "Poster", ts::embeddedReference(scene.reference(), "WidthMM=\"" + std::to_string(scene.widthMM()) +
                                                                   "\" HeightMM=\"" +
                                                                   std::to_string(scene.heightMM()) + "\""));
        const std::string text = ts::planarDocument(ts::planarSensor("", cos));
        xml.reset(xml::createXml(true));
        if (!xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false))
            return;
        configured = sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path());
        sensor.setCamera(MobileCamera(scene.focal(), scene.focal(), 319.5f, 239.5f, 640, 480));
        sensor.waitForInitJobs();
        blank.fill(128);
        step(blank);  // installs the background features
        seedSharedRandom(7);
    }
    void step(const graphics::Image& image)
    {
        ts::PictureFrame f(image, clock += 1.0 / 30);
        sensor.processFrame(&f.frame);
    }
    // Detection from scratch: a featureless frame first loses the poster.
    bool detect(const graphics::Image& image, float* corners)
    {
        step(blank);
        step(image);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        if (poses.empty())
            return false;
        sensor.getTracker(1)->getCorners(corners);
        return true;
    }
};

TEST(PlanarDetectionLimits, SmallTiltedBlurredNoisyAndDimPostersAreFoundWithTheirTruePose)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::PosterScene scene(dir + "/graf1.png", dir + "/home.jpg", 320);
    ASSERT_TRUE(scene.valid());
    const int level = getLogLevel();
    setGlobalLogLevel(3);
    Sensor s(scene);
    setGlobalLogLevel(level);
    ASSERT_TRUE(s.configured);

    // Poster width 160 px face on, tilt up to 15 degrees, noise 2, gain 1,
    // unless the level says otherwise.
    const Level levels[] = {
        {"width 60 px", shot(60, -1, 0, 2, 1), 8, 4},   {"width 75 px", shot(75, -1, 0, 2, 1), 8, 7},
        {"tilt 50 deg", shot(160, 50, 0, 2, 1), 8, 6},  {"blur sigma 3", shot(160, -1, 3, 2, 1), 8, 5},
        {"noise 15", shot(160, -1, 0, 15, 1), 6, 5},    {"gain 0.15", shot(160, -1, 0, 2, 0.15f), 6, 4},
    };
    uint32_t seed = 100;
    for (const Level& l : levels) {
        int found = 0;
        for (int k = 0; k < l.frames; ++k) {
            const ts::PosterFrame frame = scene.render(l.shot, seed++);
            float corners[8];
            if (!s.detect(frame.image, corners))
                continue;
            ++found;
            const float tolerance = std::max(4.f, 0.05f * l.shot.widthPx);
            EXPECT_LE(ts::cornerError(corners, frame.corners), tolerance) << l.name << ", frame " << k;
        }
        EXPECT_GE(found, l.leastFound) << l.name << ": found in " << found << " of " << l.frames << " frames";
    }
}

// Dim light on several photos: at a fifth and at a seventh of its brightness
// (the frame's noise unchanged) the poster is found from scratch in nearly
// every view of each photo, and every reported pose puts its corners within
// 5 % of its width of the truth. The baboon's fur, the starry night's swirls
// and the aerial view's fine texture keep the fewest corners of their own
// among those of the noise and the background (over 60 views per gain each
// is found in 90 % or more).
// Sets the random seed variable for its lifetime: the reference features
// (a random representative selection) and the searches come out the same
// in every run.
struct FixedSeed {
    std::string before;
    bool had;
    explicit FixedSeed(const char* seed) : had(std::getenv("TRELVO_RANDOM_SEED") != nullptr)
    {
        if (had)
            before = std::getenv("TRELVO_RANDOM_SEED");
        setenv("TRELVO_RANDOM_SEED", seed, 1);
    }
    ~FixedSeed()
    {
        if (had)
            setenv("TRELVO_RANDOM_SEED", before.c_str(), 1);
        else
            unsetenv("TRELVO_RANDOM_SEED");
    }
};

TEST(PlanarDetectionLimits, DimPostersOfSeveralPhotosAreFoundWithTheirTruePose)
{
    const FixedSeed fixedSeed("71");
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    struct Photo {
        const char* file;
        int leastFound;  // of 6 views per gain
    };
    const Photo photos[] = {{"graf1.png", 6},   {"leuvenA.jpg", 6},      {"building.jpg", 6}, {"messi5.jpg", 6},
                            {"box.png", 6},     {"baboon.jpg", 5},       {"starry_night.jpg", 5},
                            {"aero1.jpg", 5},   {"butterfly.jpg", 6},    {"HappyFish.jpg", 6}};
    const int views = 6;
    for (const Photo& photo : photos) {
        const ts::PosterScene scene(dir + "/" + photo.file, dir + "/home.jpg", 320);
        ASSERT_TRUE(scene.valid()) << photo.file;
        const int level = getLogLevel();
        setGlobalLogLevel(3);
        Sensor s(scene);
        setGlobalLogLevel(level);
        ASSERT_TRUE(s.configured) << photo.file;
        uint32_t seed = 500;
        for (float gain : {0.2f, 0.15f}) {
            int found = 0;
            for (int k = 0; k < views; ++k) {
                const ts::PosterFrame frame = scene.render(shot(160, -1, 0, 2, gain), seed++);
                float corners[8];
                if (!s.detect(frame.image, corners))
                    continue;
                ++found;
                EXPECT_LE(ts::cornerError(corners, frame.corners), 8.f)
                    << photo.file << " at gain " << gain << ", view " << k;
            }
            std::printf("%s at gain %.2f: found in %d of %d views\n", photo.file, gain, found, views);
            EXPECT_GE(found, photo.leastFound) << photo.file << " at gain " << gain;
        }
    }
}

#else

TEST(PlanarDetectionLimits, SmallTiltedBlurredNoisyAndDimPostersAreFoundWithTheirTruePose)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

#endif

}  // namespace
