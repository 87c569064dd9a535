// Detection limits of the marker sensor on frames made by OpenCV (a marker
// print warped onto a background photo at known poses, tilted up to 40
// degrees, then blurred and given noise): small markers under blur are found
// at the rates below, never more than 20 % of the distance off and with a
// median error below 1 %, and frames without a marker give no report even
// with every ID configured.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/MarkerSensor.h"
#include "tests/support/OpenCvMarkerFrames.h"
#include "tests/support/OpenCvPlanarFrames.h"

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES

const int kId = 17;
const int kPrintSide = 240, kPrintMargin = 36;

// Holds one configured sensor for a whole test. The XML document is declared before the sensor, so
// it is destroyed after it. Callers must check configured before calling step.
struct Sensor {
    std::unique_ptr<xml::IXml> xml;
    MarkerSensor sensor;
    bool configured = false;
    // One 100 mm marker, or every ID.
    Sensor(float sideMM, float focal, bool allIds)
    {
        // With allIds the loop writes 512 coordinate systems whose MatrixID equals their index k.
        // Otherwise it writes a single one, M1, carrying kId.
        std::string cos;
        for (int k = 1; k <= (allIds ? 512 : 1); ++k)
            cos += "<SensorCOS><SensorCosID>M" + std::to_string(k) + "</SensorCosID><Parameters><MarkerParameters>"
                   "<Size>" + std::to_string(sideMM) + "</Size><MatrixID>" + std::to_string(allIds ? k : kId) +
                   "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
        const std::string text = "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>M"
                                 "</SensorID>" + cos + "</Sensor></Sensors></TrackingData>";
        xml.reset(xml::createXml(true));
        // A document that fails to parse leaves configured false, and the tests assert on that
        // flag.
        if (!xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true))
            return;
        configured = sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path());
        sensor.setCamera(MobileCamera(focal, focal, 319.5f, 239.5f, 640, 480));
        // A fixed seed makes later draws from the shared generator repeat from run to run, which
        // the counted rates below depend on.
        seedSharedRandom(3);
    }
    // Runs one image through the sensor and returns the poses keyed by coordinate system index.
    // The map is empty when nothing was found. The poses are read from the sensor, not from the
    // frame, so the frame can be released first.
    std::map<int, math::FMatrix> step(const graphics::Image& image)
    {
        Frame frame;
        graphics::Image* copy = new graphics::Image(image.clone());
        copy->setOriginIsUpperLeft(true);
        frame.setTrackingImage(copy);
        sensor.processFrame(&frame);
        frame.release();
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        return poses;
    }
};

TEST(MarkerDetectionLimits, SmallBlurredMarkersAreFoundWithTheirTruePose)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::MarkerPrintScene scene(dir + "/home.jpg");
    ASSERT_TRUE(scene.valid());
    const graphics::Image print = ts::idMarkerPrint(kId, kPrintSide, kPrintMargin);
    Sensor s(scene.sideMM(), scene.focal(), false);
    ASSERT_TRUE(s.configured);

    // One row of the limits: marker side in pixels, blur sigma, the number of frames rendered and
    // how many of them must give a pose.
    struct Cell {
        float side, blur;
        int frames, leastFound;
    };
    const Cell cells[] = {{20, 1, 12, 9}, {30, 1.5f, 12, 11}, {35, 2, 12, 8}, {40, 2, 12, 11}, {40, 2.5f, 12, 2},
                          {60, 3, 12, 10}};
    // The seed runs on through all rows, so the 72 frames use seeds 40 to 111 and no two share
    // one. Inserting a row or changing a frame count shifts the frames of every later row.
    uint32_t seed = 40;
    std::vector<double> errors;
    int total = 0;
    for (const Cell& c : cells) {
        int found = 0;
        for (int k = 0; k < c.frames; ++k) {
            ts::MarkerShot shot;
            shot.sidePx = c.side;
            shot.blurSigma = c.blur;
            const ts::MarkerFrame frame = scene.render(print, kPrintSide, kPrintMargin, shot, seed++);
            const std::map<int, math::FMatrix> poses = s.step(frame.image);
            // A miss only lowers the count. It adds no error, so the median below covers found
            // markers only.
            if (poses.empty())
                continue;
            ++found;
            // Our camera frame has y up and looks along -z.
            const math::FMatrix& P = poses.begin()->second;
            // The true translation has y down and z forward, hence the two sign changes: a pose
            // with P(2, 3) = -500 is compared with t[2] = 500.
            const double e = std::sqrt(std::pow(P(0, 3) - frame.t[0], 2) + std::pow(-P(1, 3) - frame.t[1], 2) +
                                       std::pow(-P(2, 3) - frame.t[2], 2));
            EXPECT_LE(e, 0.2 * frame.t[2]) << "side " << c.side << ", blur " << c.blur << ", frame " << k;
            errors.push_back(e / frame.t[2]);
        }
        total += found;
        EXPECT_GE(found, c.leastFound) << "side " << c.side << " px, blur " << c.blur << ": found in " << found
                                       << " of " << c.frames;
    }
    // The row minimums add up to 51, so this bound is stricter: the rows may not all sit at their
    // own limit together.
    EXPECT_GE(total, 55) << "of 72";
    // Must stay ahead of the median, which would index an empty vector if nothing was found.
    ASSERT_FALSE(errors.empty());
    std::sort(errors.begin(), errors.end());
    // The element at size / 2 is the middle one for an odd count, for example index 27 of 55, and
    // the upper of the two middle ones for an even count.
    EXPECT_LE(errors[errors.size() / 2], 0.01) << "median translation error relative to the distance";
}

TEST(MarkerDetectionLimits, FramesWithoutMarkersGiveNoReportWithEveryIdConfigured)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::PosterScene posters(dir + "/graf1.png", dir + "/home.jpg", 320);
    ASSERT_TRUE(posters.valid());
    Sensor s(100.f, posters.focal(), true);
    ASSERT_TRUE(s.configured);
    int reports = 0;
    for (int k = 0; k < 40; ++k) {
        ts::PosterShot shot;
        // The poster grows from 100 to 412 pixels over the 40 frames while the blur cycles through
        // 0, 0.5, 1, 1.5 and 2.
        shot.widthPx = 100.f + 8.f * k;
        shot.blurSigma = 0.5f * (k % 5);
        // Adds the number of poses, so a frame with two false reports counts twice.
        reports += static_cast<int>(s.step(posters.render(shot, 9000u + k).image).size());
    }
    EXPECT_EQ(0, reports);
}

#else

// The same test names exist in both builds, so a build without OpenCV lists them as skipped
// instead of dropping them.
TEST(MarkerDetectionLimits, SmallBlurredMarkersAreFoundWithTheirTruePose)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

TEST(MarkerDetectionLimits, FramesWithoutMarkersGiveNoReportWithEveryIdConfigured)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

#endif

}  // namespace
