// Both planar sensors on one sequence made by OpenCV: a real photo warped at
// known poses that tilt the poster by up to 8.6 degrees each way while it
// drifts across the view. Every reported pose puts the poster's corners
// where the frame has them, within the planar sensors' bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Planar/Markerless2DSensor.h"
#include "Tracking/Planar/Robust2DSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/OpenCvPlanarFrames.h"

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES

// Frame k of the tilted path: the poster tilted about both in-plane axes by
// up to 0.15 rad, rolled a little, drifting; at the distance 1000 mm about
// 260 px wide (1600 mm: 160 px), nearer and farther by 8 %.
ts::PosterFrame tiltedFrame(const ts::PosterScene& scene, int k, float tiltRadians, double distance = 1000.0)
{
    // The two tilts run at different rates and b starts with a phase, so the poster goes through
    // many combinations of tilt instead of swinging along one line. With a tilt of 0.15, frame 0
    // has a = 0 and b = 0.15 * sin(1), about 0.126 rad, so the first frame a sensor sees is
    // already tilted. The roll c stays within 0.1 rad whatever the tilt.
    const double a = tiltRadians * std::sin(k * 0.09), b = tiltRadians * std::sin(k * 0.067 + 1.0);
    const double c = 0.1 * std::sin(k * 0.031);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    // Row-major matrices, multiplied as Rz * (Ry * Rx): the tilt about x acts first and the roll
    // last, within the image plane. Another order would give other poses for the same angles.
    const double Rx[9] = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
    const double Ry[9] = {cb, 0, sb, 0, 1, 0, -sb, 0, cb};
    const double Rz[9] = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
    double t1[9], R[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            t1[3 * i + j] = Ry[3 * i] * Rx[j] + Ry[3 * i + 1] * Rx[3 + j] + Ry[3 * i + 2] * Rx[6 + j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[3 * i + j] = Rz[3 * i] * t1[j] + Rz[3 * i + 1] * t1[3 + j] + Rz[3 * i + 2] * t1[6 + j];
    // The drift grows with the distance, so it covers about the same share of the view at every
    // size. At 1600 mm, d is 1.6 and the sideways swing 48 mm, the same 3 % of the distance as 30
    // mm at 1000 mm.
    const double d = distance / 1000.0;
    const double t[3] = {30.0 * d * std::sin(k * 0.023), 20.0 * d * std::sin(k * 0.029 + 0.5),
                         distance + 80.0 * d * std::sin(k * 0.017)};
    ts::PosterShot shot;
    // The last argument depends on k alone, so two runs over the same frame numbers ask for the
    // same pictures and their errors can be compared.
    return scene.renderAt(R, t, shot, 3000u + static_cast<uint32_t>(k));
}

// Largest distance of the poster's corners projected with a tracking-frame
// pose (camera y up, rows from the bottom) from the frame's corners.
double poseCornerError(const MobileCamera& camera, const ts::PosterScene& scene, const float* pose,
                       const float* truth)
{
    // The corners run from (+, +) through (-, +) and (-, -) to (+, -) on a plane centred on the
    // origin. The frame lists its corners the other way round, hence the index 3 - i below: corner
    // 0 here is the frame's corner 3.
    const float w = scene.widthMM(), h = scene.heightMM();
    const float X[4] = {w / 2, -w / 2, -w / 2, w / 2};
    const float Y[4] = {h / 2, h / 2, -h / 2, -h / 2};
    const float Z = 0.f;
    double worst = 0.0;
    for (int i = 0; i < 4; ++i) {
        float u = 0.f, v = 0.f;
        // A corner that cannot be projected counts as a huge error. Skipping it would let a broken
        // pose pass on its remaining corners.
        if (!camera.projectWithPose(&u, &v, &X[i], &Y[i], &Z, pose))
            return 1e9;
        // The frame's rows count from the top and the projected ones from the bottom. With a
        // height of 480, row 0 of the frame becomes 479.
        const float tu = truth[2 * (3 - i)], tv = scene.height() - 1.f - truth[2 * (3 - i) + 1];
        // The worst corner counts, not the mean, so a pose that fits three corners and misses the
        // fourth still shows its full error.
        worst = std::max(worst, static_cast<double>(std::hypot(u - tu, v - tv)));
    }
    return worst;
}

// Builds a sensor with one target from XML made in memory, with the reference picture embedded and
// its size in millimetres taken from the scene, so that poses come out in the scene's units.
// Returns null when the text does not parse or the sensor refuses it; callers have to check before
// use.
template <class SensorType>
std::unique_ptr<SensorType> configuredSensor(const ts::PosterScene& scene, const char* subtype,
                                             const std::string& cosExtra, const MobileCamera& camera)
{
    std::unique_ptr<SensorType> sensor(new SensorType());
    const std::string cos = ts::planarCos(
        "Poster", ts::embeddedReference(scene.reference(), "WidthMM=\"" + std::to_string(scene.widthMM()) +
                                                               "\" HeightMM=\"" + std::to_string(scene.heightMM()) +
                                                               "\"") +
                      cosExtra);
    const std::string text = ts::planarSensor("", cos, subtype);
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true) ||
        !sensor->readConfiguration(*xml, "/Sensor", Path()))
        return nullptr;
    sensor->setCamera(camera);
    return sensor;
}

// Both members grow together, one error for each tracked frame. Lost frames leave no trace in the
// percentiles, which is why the tests also put a lower bound on tracked.
struct TiltedRun {
    std::vector<double> errors;
    int tracked = 0;
};

// Feeds the frames in order to one sensor, which keeps its tracking state from frame to frame, and
// compares each pose with the corners of the very frame it came from.
template <class SensorType>
TiltedRun runTilted(SensorType& sensor, const ts::PosterScene& scene, const MobileCamera& camera, int frames,
                    float tilt, double distance = 1000.0)
{
    TiltedRun run;
    for (int k = 0; k < frames; ++k) {
        const ts::PosterFrame frame = tiltedFrame(scene, k, tilt, distance);
        // Timestamps rise at 30 frames a second from 1.0, so frame 30 is at 2.0 s.
        ts::PictureFrame f(frame.image, 1.0 + k / 30.0);
        sensor.processFrame(&f.frame);
        math::FMatrix pose;
        if (!sensor.getPose(1, pose))
            continue;
        ++run.tracked;
        run.errors.push_back(poseCornerError(camera, scene, pose.data, frame.corners));
    }
    return run;
}

TEST(PlanarTiltedSequence, BothPlanarSensorsPutTheCornersOnTheTruthUnderTilt)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::PosterScene scene(dir + "/graf1.png", dir + "/home.jpg", 320);
    ASSERT_TRUE(scene.valid());
    // The focal length is the one the scene draws with; another would turn into pose errors that
    // are not the sensor's. The centre is (640 - 1) / 2 and (480 - 1) / 2, because whole
    // coordinates lie on pixel centres.
    const MobileCamera camera(scene.focal(), scene.focal(), 319.5f, 239.5f, 640, 480);
    const int frames = 120;
    const float tilt = 0.15f;
    std::unique_ptr<Markerless2DSensor> planar = configuredSensor<Markerless2DSensor>(scene, "Fast", "", camera);
    std::unique_ptr<Robust2DSensor> robust = configuredSensor<Robust2DSensor>(scene, "Robust", "", camera);
    ASSERT_TRUE(planar && robust);
    // Initialisation jobs have to finish before the first frame, otherwise the number of tracked
    // frames could depend on how fast the machine runs them.
    planar->waitForInitJobs();
    const TiltedRun a = runTilted(*planar, scene, camera, frames, tilt);
    const TiltedRun b = runTilted(*robust, scene, camera, frames, tilt);
    // Printed ahead of the checks, so the figures are there when a bound fails.
    std::printf("tilted sequence: markerless %d frames, median %.3f p95 %.3f px; robust %d frames, median %.3f p95 "
                "%.3f px\n",
                a.tracked, ts::percentile(a.errors, 0.5), ts::percentile(a.errors, 0.95), b.tracked,
                ts::percentile(b.errors, 0.5), ts::percentile(b.errors, 0.95));
    // 120 * 9 / 10 is 108, so each sensor may miss up to 12 frames. The 95th percentile leaves
    // room for a few outliers beyond 3 px among the frames that were tracked.
    EXPECT_GE(a.tracked, frames * 9 / 10);
    EXPECT_GE(b.tracked, frames * 9 / 10);
    EXPECT_LT(ts::percentile(a.errors, 0.5), 1.0);
    EXPECT_LT(ts::percentile(a.errors, 0.95), 3.0);
    EXPECT_LT(ts::percentile(b.errors, 0.5), 1.0);
    EXPECT_LT(ts::percentile(b.errors, 0.95), 3.0);
}

// The robust sensor matches corners found independently in the reference and
// in the frame; its poses must not carry their offsets, whatever the picture
// and the poster's size in the image.
TEST(PlanarTiltedSequence, TheRobustSensorPutsTheCornersOnTheTruthForSeveralPhotosAndSizes)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    struct Case {
        const char* picture;
        double distance;  // 1000 mm: about 260 px wide, 1600 mm: about 160 px
    };
    const Case cases[] = {{"graf1.png", 1000.0}, {"graf1.png", 1600.0},    {"building.jpg", 1000.0},
                          {"building.jpg", 1600.0}, {"messi5.jpg", 1000.0}, {"messi5.jpg", 1600.0}};
    const int frames = 120;
    // Each case gets its own scene and sensor, so no map features carry over from one picture or
    // distance to the next. A failed ASSERT ends the whole test, while a failed EXPECT lets the
    // remaining cases run.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " at " + std::to_string(static_cast<int>(c.distance)) + " mm");
        const ts::PosterScene scene(dir + "/" + c.picture, dir + "/home.jpg", 320);
        ASSERT_TRUE(scene.valid());
        const MobileCamera camera(scene.focal(), scene.focal(), 319.5f, 239.5f, 640, 480);
        std::unique_ptr<Robust2DSensor> robust = configuredSensor<Robust2DSensor>(scene, "Robust", "", camera);
        ASSERT_TRUE(robust);
        const TiltedRun run = runTilted(*robust, scene, camera, frames, 0.15f, c.distance);
        const double median = ts::percentile(run.errors, 0.5), p95 = ts::percentile(run.errors, 0.95);
        std::printf("robust, %s at %.0f mm: %d frames, median %.3f p95 %.3f px\n", c.picture, c.distance,
                    run.tracked, median, p95);
        EXPECT_GE(run.tracked, frames * 9 / 10);
        // Tighter than the bounds of the test before, and the same number of pixels for both
        // distances: a smaller poster gets no allowance.
        EXPECT_LT(median, 0.5);
        EXPECT_LT(p95, 1.0);
    }
}

// Where the frame shows a reference point: its plane position through the
// homography the frame was warped with, in tracking pixels (rows from the
// bottom).
void truePixel(const ts::PosterScene& scene, const ts::PosterFrame& frame, float X, float Y, double& u, double& v)
{
    // Undoes the mapping from reference pixels to the centred plane. For a reference 320 px wide
    // and 320 mm across, sx is 1 and X = 0 gives x = 159.5, the middle between pixels 0 and 319. Y
    // points up while picture rows run down, so y is also mirrored.
    const double rw = scene.reference().getWidth(), rh = scene.reference().getHeight();
    const double sx = scene.widthMM() / rw, sy = scene.heightMM() / rh;
    const double x = (X + sx * (rw - 1) / 2) / sx;
    const double y = rh - 1 - (Y + sy * (rh - 1) / 2) / sy;
    const double* H = frame.H;
    // The homography needs the division by w; without it the tilt's perspective would be lost. The
    // row is then flipped to count from the bottom, as the sensor's image points do.
    const double w = H[6] * x + H[7] * y + H[8];
    u = (H[0] * x + H[1] * y + H[2]) / w;
    v = scene.height() - 1 - (H[3] * x + H[4] * y + H[5]) / w;
}

// The image points of the robust sensor's correspondences (to reference
// features and to features its map grew by) lie where the frame shows their
// map points, not on the whole pixels of the tracked features.
TEST(PlanarTiltedSequence, RobustCorrespondencesLieWhereTheFrameShowsTheirMapPoints)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::PosterScene scene(dir + "/building.jpg", dir + "/home.jpg", 320);
    ASSERT_TRUE(scene.valid());
    const MobileCamera camera(scene.focal(), scene.focal(), 319.5f, 239.5f, 640, 480);
    std::unique_ptr<Robust2DSensor> robust = configuredSensor<Robust2DSensor>(scene, "Robust", "", camera);
    ASSERT_TRUE(robust);
    // Index 0 holds level 0 and index 1 all coarser levels, whose pixels are larger and whose
    // errors therefore have a bound of their own.
    std::vector<double> corrected[2], features[2];
    int correspondences = 0, measured = 0, grown = 0;
    for (int k = 0; k < 30; ++k) {
        const ts::PosterFrame frame = tiltedFrame(scene, k, 0.15f);
        ts::PictureFrame f(frame.image, 1.0 + k / 30.0);
        robust->processFrame(&f.frame);
        const Robust2DSensor::TargetSpecificInformation& target = robust->getTargets()[0];
        if (!target.tracked)
            continue;
        for (const TrackedCorrespondence& c : target.tracker->getCorrespondences()) {
            ++correspondences;
            // Uncorrected correspondences stay in the total but not in the errors, so the share of
            // measured ones can be checked below.
            if (!c.isCorrected())
                continue;
            ++measured;
            // A map feature whose ID is not among the reference's was added while tracking.
            if (!target.referenceFeatureIds.count(c.getFeatureID()))
                ++grown;
            double u, v;
            truePixel(scene, frame, c.getX(), c.getY(), u, v);
            const size_t band = c.getLevel() == 0 ? 0 : 1;
            corrected[band].push_back(std::hypot(c.getImageX() - u, c.getImageY() - v));
            // Taking the correction off again gives the place of the tracked feature itself: an
            // image x of 100.3 with a correction of 0.3 came from 100.0. These distances are
            // printed for comparison and have no bound.
            features[band].push_back(
                std::hypot(c.getImageX() - c.getCorrectionX() - u, c.getImageY() - c.getCorrectionY() - v));
        }
    }
    std::printf("correspondences: %d, measured %d (%d grown); level 0 median %.3f px (features %.3f), coarser "
                "%.3f px (features %.3f)\n",
                correspondences, measured, grown, ts::percentile(corrected[0], 0.5), ts::percentile(features[0], 0.5),
                ts::percentile(corrected[1], 0.5), ts::percentile(features[1], 0.5));
    // Too few correspondences would make the medians meaningless, so the test stops here. The
    // check on grown makes sure that both kinds of map feature took part.
    ASSERT_GT(correspondences, 300);
    EXPECT_GT(measured, correspondences * 3 / 4);
    EXPECT_GT(grown, 0);
    EXPECT_LT(ts::percentile(corrected[0], 0.5), 0.3);
    EXPECT_LT(ts::percentile(corrected[1], 0.5), 0.6);
    EXPECT_LT(ts::percentile(corrected[0], 0.9), 0.6);
}

#else

// Without OpenCV the same test names remain and report a skip, so a build that lacks the frames
// shows it in the results instead of silently running fewer tests.
TEST(PlanarTiltedSequence, BothPlanarSensorsPutTheCornersOnTheTruthUnderTilt)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

TEST(PlanarTiltedSequence, TheRobustSensorPutsTheCornersOnTheTruthForSeveralPhotosAndSizes)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

TEST(PlanarTiltedSequence, RobustCorrespondencesLieWhereTheFrameShowsTheirMapPoints)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

#endif

}  // namespace

