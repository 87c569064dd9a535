// The marker sensor (ID and picture markers) and the planar sensor on the same frames, made with
// OpenCV at known poses (CrossSensorScene.h), through the public interface:
// both report the true pose in the one tracking frame, the SDK's projection
// helper puts the targets' corners on their pixels, and the engine renderer
// draws a model on each target where the target is.

#include <gtest/gtest.h>

#ifndef TRELVO_TESTS_WITH_OPENCV

TEST(FacadeCrossSensor, NeedsOpenCV)
{
    GTEST_SKIP() << "OpenCV (libopencv-dev, scripts/deps.sh test) is not installed: the cross-sensor frames "
                    "are made with its warpPerspective";
}

#else

#include "CrossSensorScene.h"
#include "FacadePbuffer.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/ITrelvoSDKWin32.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/Framework/TrackingManager.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace trelvo {
namespace {

using crosssensor::Pose;
using crosssensor::Scene;
using crosssensor::Target;

const char* const kPhoto = "/usr/share/doc/opencv-doc/examples/data/graf1.png";

// Bounds of an accepted pose (stated here, checked for every tracked frame).
const double kMaxTranslationMM = 12.0;
// Small markers' rotations are the least certain (2.5 degrees seen with some seeds).
const double kMaxRotationDegrees = 4.0;
const double kMaxCornerPixels = 3.0;

struct Folder {
    std::string path;
    Folder()
    {
        char name[] = "/tmp/trelvo-cross-sensor-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name, const std::string& text) const
    {
        const std::string p = path + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
};

std::string planarConfiguration(const Folder& folder, const Scene& scene)
{
    cv::imwrite(folder.path + "/poster.png", scene.poster());
    const Target& t = scene.posterTarget();
    return folder.file("planar.xml",
                       "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\" "
                       "Subtype=\"Fast\"><SensorID>Planar</SensorID><Parameters/><SensorCOS><SensorCosID>Poster"
                       "</SensorCosID><Parameters><ReferenceImage WidthMM=\"" +
                           std::to_string(t.width) + "\" HeightMM=\"" + std::to_string(t.height) +
                           "\">poster.png</ReferenceImage></Parameters></SensorCOS></Sensor></Sensors><Connections>"
                           "<COS><Name>Poster</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource>"
                           "<SensorID>Planar</SensorID><SensorCosID>Poster</SensorCosID></SensorSource></COS>"
                           "</Connections></TrackingData>");
}

std::string planarGravityConfiguration(const Folder& folder, const Scene& scene)
{
    cv::imwrite(folder.path + "/poster.png", scene.poster());
    const Target& t = scene.posterTarget();
    return folder.file("planar-gravity.xml",
                       "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\" "
                       "Subtype=\"Fast\"><SensorID>Planar</SensorID><Parameters><FeatureOrientationAssignment>gravity"
                       "</FeatureOrientationAssignment></Parameters><SensorCOS><SensorCosID>Poster"
                       "</SensorCosID><Parameters><ReferenceImage WidthMM=\"" +
                           std::to_string(t.width) + "\" HeightMM=\"" + std::to_string(t.height) +
                           "\">poster.png</ReferenceImage></Parameters></SensorCOS></Sensor></Sensors><Connections>"
                           "<COS><Name>Poster</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource>"
                           "<SensorID>Planar</SensorID><SensorCosID>Poster</SensorCosID></SensorSource></COS>"
                           "</Connections></TrackingData>");
}

std::string markerConfiguration(const Scene& scene)
{
    return "MARKER ID=" + std::to_string(Scene::kMarkerId) +
           " SIZE=" + std::to_string(static_cast<int>(scene.markerTarget().width));
}

std::string pictureMarkerConfiguration(const Folder& folder, const Scene& scene, const char* quality = "0.8")
{
    cv::imwrite(folder.path + "/picture.png", scene.pictureMarkerPicture());
    return folder.file(std::string("picture") + quality + ".xml",
                       "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\">"
                       "<SensorID>Markers</SensorID><Parameters><MarkerTrackingParameters><TrackingQuality>robust"
                       "</TrackingQuality></MarkerTrackingParameters></Parameters><SensorCOS><SensorCosID>Picture"
                       "</SensorCosID><Parameters><MarkerParameters><Size>" +
                           std::to_string(static_cast<int>(scene.pictureTarget().width)) +
                           "</Size><ReferenceImage QualityThreshold=\"" + quality +
                           "\">picture.png</ReferenceImage></MarkerParameters></Parameters>"
                           "</SensorCOS></Sensor></Sensors><Connections><COS><Name>Picture</Name><Fuser Type=\"Fuser\">"
                           "<Parameters/></Fuser><SensorSource><SensorID>Markers</SensorID><SensorCosID>Picture"
                           "</SensorCosID></SensorSource></COS></Connections></TrackingData>");
}

// A green square over the target's upper-right quarter, 2 mm above its face:
// drawn mirrored or upside down it lands on another quarter.
std::string quarterModel(const Folder& folder, const Target& t)
{
    const double w = t.width / 2 - 4, h = t.height / 2 - 4;
    folder.file("quarter.mtl", "newmtl green\nKa 0.1 0.9 0.1\nKd 0.1 0.9 0.1\nd 1\n");
    char obj[512];
    std::snprintf(obj, sizeof obj,
                  "mtllib quarter.mtl\nv 4 4 2\nv %.1f 4 2\nv %.1f %.1f 2\nv 4 %.1f 2\nusemtl green\n"
                  "f 1 2 3\nf 1 3 4\nf 3 2 1\nf 4 3 1\n",
                  w + 4, w + 4, h + 4, h + 4);
    return folder.file("quarter.obj", obj);
}

class ShotCallback : public ITrelvoSDKCallback {
public:
    void onScreenshotSaved(const Path& file) override { saved.push_back(file.asUTF8()); }
    std::vector<std::string> saved;
};

struct Report {
    int tracked = 0;
    int frames = 0;
    int inView = 0;         // frames showing the whole target
    int trackedInView = 0;  // of which tracked
    double worstTranslation = 0, worstRotation = 0, worstCorner = 0;
    std::vector<double> translationErrors;
    // Bit patterns of every reported pose (translation and rotation), frame by frame.
    std::vector<std::vector<float>> poses;
    std::vector<std::string> outOfBounds;
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

struct SensorRun {
    const Scene& scene;
    const std::vector<cv::Mat>& frames;
    const std::vector<Pose>& truth;  // the target's pose per frame
    const Target& target;
    std::string configuration;
    std::string model;        // drawn on coordinate system 1 when not empty
    std::vector<int> shots;   // frames whose screenshots are checked
    std::string shotFolder;
};

// One SDK instance, the sequence fed through setImage and render.
Report track(const SensorRun& run, ShotCallback* callback = nullptr)
{
    Report report;
    std::unique_ptr<ITrelvoSDKWin32> sdk(
        run.model.empty() ? CreateTrelvoSDKWin32()
                          : CreateTrelvoSDKWin32(Scene::kWidth, Scene::kHeight, ESCREEN_ROTATION_0,
                                                 ERENDER_SYSTEM_OPENGL_EXTERNAL, nullptr));
    if (!sdk)
        return report;
    if (callback)
        sdk->registerCallback(callback);
    sdk->setCameraParameters(Vector2di(Scene::kWidth, Scene::kHeight), Vector2d(Scene::kFocal, Scene::kFocal),
                             Vector2d(Scene::kCx, Scene::kCy), Vector4d(0, 0, 0, 0));
    if (!sdk->setTrackingConfiguration(stlcompat::String(run.configuration.c_str()), true))
        return report;
    if (!run.model.empty()) {
        // The model alone, over a black see-through background.
        sdk->setSeeThrough(true);
        sdk->setSeeThroughColor(0, 0, 0, 255);
        IGeometry* model = sdk->createGeometry(Path::fromUTF8(run.model.c_str()));
        if (model)
            model->setCoordinateSystemID(1);
    }
    const Target& t = run.target;
    const double cornerX[4] = {-t.width / 2, t.width / 2, t.width / 2, -t.width / 2};
    const double cornerY[4] = {-t.height / 2, -t.height / 2, t.height / 2, t.height / 2};
    auto inImage = [](const cv::Point2d& p) {
        return p.x >= 1 && p.y >= 1 && p.x <= Scene::kWidth - 2 && p.y <= Scene::kHeight - 2;
    };
    for (size_t k = 0; k < run.frames.size(); ++k) {
        const cv::Mat& frame = run.frames[k];
        bool inView = true;
        for (int i = 0; i < 4; ++i)
            inView = inView && inImage(Scene::projectTopDown(run.truth[k], cornerX[i], cornerY[i]));
        report.inView += inView;
        sdk->setImage(ImageStruct(frame.data, frame.cols, frame.rows, common::ECF_GRAY8, true, 1.0 + k / 30.0,
                                  nullptr, static_cast<int>(frame.step)),
                      true);
        const bool shot = std::find(run.shots.begin(), run.shots.end(), static_cast<int>(k)) != run.shots.end();
        if (shot)
            sdk->requestScreenshot(Path::fromUTF8((run.shotFolder + "/shot" + std::to_string(k) + ".png").c_str()));
        sdk->render();
        ++report.frames;
        const TrackingValues v = sdk->getTrackingValues(1);
        if (!v.isTrackingState()) {
            report.poses.push_back({});
            continue;
        }
        ++report.tracked;
        report.trackedInView += inView;
        float R[9];
        v.rotation.getRotationMatrix(R);
        report.poses.push_back({v.translation.x, v.translation.y, v.translation.z, R[0], R[1], R[2], R[3], R[4],
                                R[5], R[6], R[7], R[8]});
        const Pose& truth = run.truth[k];
        const double dt = std::sqrt(std::pow(v.translation.x - truth.t[0], 2) +
                                    std::pow(v.translation.y - truth.t[1], 2) +
                                    std::pow(v.translation.z - truth.t[2], 2));
        double Rd[9];
        for (int i = 0; i < 9; ++i)
            Rd[i] = R[i];
        const double dr = crosssensor::rotationErrorDegrees(Rd, truth.R);
        double dc = 0;
        for (int i = 0; i < 4; ++i) {
            const Vector2d p = sdk->getCameraImageCoordinatesFrom3DPosition(
                1, Vector3d(static_cast<float>(cornerX[i]), static_cast<float>(cornerY[i]), 0.f));
            // Points off the image have no image coordinates.
            const cv::Point2d g = Scene::projectTopDown(truth, cornerX[i], cornerY[i]);
            if (inImage(g))
                dc = std::max(dc, std::hypot(p.x - g.x, p.y - g.y));
        }
        report.translationErrors.push_back(dt);
        report.worstTranslation = std::max(report.worstTranslation, dt);
        report.worstRotation = std::max(report.worstRotation, dr);
        report.worstCorner = std::max(report.worstCorner, dc);
        if (dt > kMaxTranslationMM || dr > kMaxRotationDegrees || dc > kMaxCornerPixels) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "frame %zu: translation (%.1f, %.1f, %.1f) against (%.1f, %.1f, %.1f): %.1f mm, %.2f deg, "
                          "%.1f px",
                          k, v.translation.x, v.translation.y, v.translation.z, truth.t[0], truth.t[1], truth.t[2], dt,
                          dr, dc);
            report.outOfBounds.push_back(line);
        }
    }
    sdk->registerCallback(nullptr);
    return report;
}

struct Sequence {
    Scene scene{kPhoto};
    std::vector<Pose> board, poster, marker, picture;
    std::vector<cv::Mat> frames;
    // Frames first .. last - 1 of a path of n frames (all of them by default).
    explicit Sequence(int n, int first = 0, int last = -1)
    {
        for (int k = first; k < (last < 0 ? n : last); ++k) {
            board.push_back(scene.boardPose(k, n));
            poster.push_back(Scene::targetPose(board.back(), scene.posterTarget()));
            marker.push_back(Scene::targetPose(board.back(), scene.markerTarget()));
            picture.push_back(Scene::targetPose(board.back(), scene.pictureTarget()));
            frames.push_back(scene.render(board.back(), 1000u + static_cast<unsigned>(k), Scene::gain(k, n)));
        }
    }
};

void expectWithinBounds(const Report& r, const char* sensor)
{
    std::printf("%s: %d of %d frames tracked, %d of the %d showing the whole target; worst translation %.2f mm "
                "(median %.2f), rotation %.2f deg, corner %.2f px\n",
                sensor, r.tracked, r.frames, r.trackedInView, r.inView, r.worstTranslation,
                percentile(r.translationErrors, 0.5), r.worstRotation, r.worstCorner);
    EXPECT_GE(r.trackedInView, r.inView * 95 / 100) << sensor;
    for (const std::string& line : r.outOfBounds)
        ADD_FAILURE() << sensor << " " << line;
}

// The share of the green pixels inside the quad, and of the quad covered.
void greenOnQuad(const cv::Mat& shot, const std::vector<cv::Point2f>& quad, double& inside, double& covered)
{
    cv::Mat mask(shot.size(), CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> q;
    for (const cv::Point2f& p : quad)
        q.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::fillConvexPoly(mask, q, cv::Scalar(255));
    int green = 0, greenInside = 0, area = 0, areaGreen = 0;
    for (int y = 0; y < shot.rows; ++y)
        for (int x = 0; x < shot.cols; ++x) {
            const cv::Vec3b c = shot.at<cv::Vec3b>(y, x);  // B, G, R
            const bool g = c[1] > 150 && c[0] < 100 && c[2] < 100;
            const bool in = mask.at<unsigned char>(y, x) != 0;
            green += g;
            greenInside += g && in;
            area += in;
            areaGreen += g && in;
        }
    inside = green ? static_cast<double>(greenInside) / green : 0;
    covered = area ? static_cast<double>(areaGreen) / area : 0;
}

TEST(FacadeCrossSensor, MarkersAndPlanarReportTheTruePoseInOneFrame)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    const int n = 160;
    const Sequence seq(n);
    if (!seq.scene.usesPhoto())
        std::printf("%s is not there (opencv-doc): the poster is a picture drawn by the test\n", kPhoto);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::vector<int> shots = {5, 45, 85, 125};

    struct Case {
        const char* sensor;
        std::string configuration;
        const std::vector<Pose>* truth;
        const Target* target;
    };
    const Case cases[] = {
        {"marker sensor", markerConfiguration(seq.scene), &seq.marker, &seq.scene.markerTarget()},
        {"planar sensor", planarConfiguration(folder, seq.scene), &seq.poster, &seq.scene.posterTarget()},
        {"picture marker", pictureMarkerConfiguration(folder, seq.scene), &seq.picture,
         &seq.scene.pictureTarget()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensor);
        platform::egl::PbufferContext context;
        ASSERT_TRUE(facadetest::createPbuffer(context, Scene::kWidth, Scene::kHeight));
        ShotCallback callback;
        SensorRun run{seq.scene, seq.frames, *c.truth, *c.target, c.configuration, quarterModel(folder, *c.target),
                shots, folder.path};
        const Report r = track(run, &callback);
        expectWithinBounds(r, c.sensor);
        ASSERT_EQ(callback.saved.size(), shots.size());
        int checked = 0;
        for (int k : shots) {
            SCOPED_TRACE(k);
            // Only frames where the target was tracked (the picture marker leaves the view at times).
            if (r.poses[static_cast<size_t>(k)].empty())
                continue;
            ++checked;
            const cv::Mat shot = cv::imread(folder.path + "/shot" + std::to_string(k) + ".png", cv::IMREAD_COLOR);
            ASSERT_FALSE(shot.empty());
            ASSERT_EQ(shot.cols, Scene::kWidth);
            ASSERT_EQ(shot.rows, Scene::kHeight);
            const Target& t = *c.target;
            std::vector<cv::Point2f> quarter;
            for (const cv::Point2d& p : {cv::Point2d(4, 4), cv::Point2d(t.width / 2, 4),
                                         cv::Point2d(t.width / 2, t.height / 2), cv::Point2d(4, t.height / 2)})
                quarter.push_back(Scene::projectTopDown((*c.truth)[static_cast<size_t>(k)], p.x, p.y, 2.0));
            double inside = 0, covered = 0;
            greenOnQuad(shot, quarter, inside, covered);
            EXPECT_GT(inside, 0.95) << "green pixels outside the target's upper-right quarter";
            EXPECT_GT(covered, 0.8) << "the quarter is not covered by the model";
        }
        EXPECT_GE(checked, 2);
        context.release();
    }
    setGlobalLogLevel(level);
}

// Restores the seed variable when the test ends.
struct SeedSetting {
    std::string before;
    bool had;
    SeedSetting() : had(std::getenv("TRELVO_RANDOM_SEED") != nullptr)
    {
        if (had)
            before = std::getenv("TRELVO_RANDOM_SEED");
    }
    ~SeedSetting()
    {
        if (had)
            setenv("TRELVO_RANDOM_SEED", before.c_str(), 1);
        else
            unsetenv("TRELVO_RANDOM_SEED");
    }
};

bool sameBits(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, std::string& first)
{
    if (a.size() != b.size()) {
        first = "different frame counts";
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].size() != b[k].size() ||
            (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)) != 0)) {
            first = "frame " + std::to_string(k);
            return false;
        }
    return true;
}

// The same frames and configuration: with a fixed seed two runs give the same
// bits; with the clock's seeds every accepted pose stays within the bounds.
TEST(FacadeCrossSensor, FixedSeedRepeatsAndTheClockSeedKeepsTheBounds)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    SeedSetting restore;
#if defined(__SANITIZE_THREAD__)
    const int n = 96;  // the same path in fewer, wider steps: nine runs fit the time limit
#else
    const int n = 240;
#endif
    const Sequence seq(n);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const SensorRun runs[] = {
        {seq.scene, seq.frames, seq.marker, seq.scene.markerTarget(), markerConfiguration(seq.scene), "", {}, ""},
        {seq.scene, seq.frames, seq.poster, seq.scene.posterTarget(), planarConfiguration(folder, seq.scene), "", {},
         ""},
        // Robust: a frame without the marker draws a new threshold.
        {seq.scene, seq.frames, seq.picture, seq.scene.pictureTarget(), pictureMarkerConfiguration(folder, seq.scene),
         "", {}, ""},
    };
    const char* names[] = {"marker sensor", "planar sensor", "picture marker"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        setenv("TRELVO_RANDOM_SEED", "38", 1);
        const Report a = track(runs[i]);
        const Report b = track(runs[i]);
        std::string where;
        EXPECT_TRUE(sameBits(a.poses, b.poses, where)) << "runs differ from " << where;
        expectWithinBounds(a, names[i]);
        unsetenv("TRELVO_RANDOM_SEED");
        expectWithinBounds(track(runs[i]), names[i]);
    }
    setGlobalLogLevel(level);
}

// The poster sweeps back into view at about 38 px a frame: a tracked
// homography that stopped at a poor correlation (0.71 against the 0.7
// threshold, 10 degrees off at frame 172 with seed 7) must pass once more.
TEST(FacadeCrossSensor, PlanarSensorConfirmsAPoorlyCorrelatedTrackedPose)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    SeedSetting restore;
    const Sequence seq(240);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const SensorRun run{seq.scene, seq.frames, seq.poster, seq.scene.posterTarget(),
                        planarConfiguration(folder, seq.scene), "", {}, ""};
    setenv("TRELVO_RANDOM_SEED", "7", 1);
    expectWithinBounds(track(run), "planar sensor, seed 7");
    setGlobalLogLevel(level);
}

// The share of the target's face inside the image.
double visibleShare(const Pose& pose, const Target& t)
{
    int inside = 0, all = 0;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 32; ++j, ++all) {
            const cv::Point2d p =
                Scene::projectTopDown(pose, (i + 0.5) / 40 * t.width - t.width / 2, (j + 0.5) / 32 * t.height - t.height / 2);
            inside += p.x >= 0 && p.y >= 0 && p.x <= Scene::kWidth - 1 && p.y <= Scene::kHeight - 1;
        }
    return static_cast<double>(inside) / all;
}

// While the poster slides out of the view the planar sensor follows it as long
// as a good part of it shows, and refuses a pose once only a sliver is left
// (whose correlation was high while the pose was tens of millimetres off).
TEST(FacadeCrossSensor, PlanarSensorRefusesThePoseOfASliverOfThePoster)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    const int n = 400;
    const Sequence seq(n, 200, 250);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const SensorRun run{seq.scene, seq.frames, seq.poster, seq.scene.posterTarget(),
                        planarConfiguration(folder, seq.scene), "", {}, ""};
    const Report r = track(run);
    int halfShown = 0, halfShownTracked = 0, slivers = 0;
    for (size_t k = 0; k < seq.frames.size(); ++k) {
        const double share = visibleShare(seq.poster[k], seq.scene.posterTarget());
        const bool tracked = !r.poses[k].empty();
        if (share >= 0.5) {
            ++halfShown;
            halfShownTracked += tracked;
        }
        if (share < 0.15) {
            ++slivers;
            EXPECT_FALSE(tracked) << "a pose from " << share * 100 << " % of the poster, frame " << 200 + k;
        }
    }
    EXPECT_GT(slivers, 3);
    EXPECT_GE(halfShownTracked, halfShown * 9 / 10);
    for (const std::string& line : r.outOfBounds)
        ADD_FAILURE() << line;
    setGlobalLogLevel(level);
}

// Frames 140 to 169 of the 240-frame path: the poster slides out of the view
// and back at about 38 px a frame; while only a part of it shows it is found
// anew, or followed from a pose 38 px away. A refinement that stopped short
// there (from a detection of 16 matches, or after that jump) correlated as
// well as the settled one (0.95 to 0.98) while the corners outside the
// picture were 6 to 30 px off: poses 9 to 34 mm or 5 to 11 degrees from the
// truth. With these seeds the reference features led there.
TEST(FacadeCrossSensor, PlanarSensorRefusesAnUnsettledPoseOfAPartlyShownPoster)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    SeedSetting restore;
    const int first = 140;
    const Sequence seq(240, first, 170);
    const Target& poster = seq.scene.posterTarget();
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const SensorRun run{seq.scene, seq.frames, seq.poster, poster, planarConfiguration(folder, seq.scene), "", {}, ""};
    int partly = 0, partlyTracked = 0;
    for (const char* seed : {"17", "22", "29", "35", "42", "46", "54"}) {
        SCOPED_TRACE(seed);
        setenv("TRELVO_RANDOM_SEED", seed, 1);
        const Report r = track(run);
        for (size_t k = 0; k < seq.frames.size(); ++k) {
            const double share = visibleShare(seq.poster[k], poster);
            if (share >= 0.4 && share < 1) {
                ++partly;
                partlyTracked += !r.poses[k].empty();
            }
        }
        for (const std::string& line : r.outOfBounds)
            ADD_FAILURE() << "seed " << seed << ", path frame " << first << " + " << line;
    }
    std::printf("%d of %d frames showing 40 to 99 %% of the poster tracked\n", partlyTracked, partly);
    EXPECT_GE(partlyTracked, partly * 9 / 10);
    setGlobalLogLevel(level);
}

// A picture marker without a quality threshold takes other framed quads for
// itself (the threshold is then 0), some of whose poses came out behind the
// camera: those are refused.
TEST(FacadeCrossSensor, MarkerPosesBehindTheCameraAreRefused)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    const Sequence seq(160);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const SensorRun run{seq.scene, seq.frames, seq.picture, seq.scene.pictureTarget(),
                        pictureMarkerConfiguration(folder, seq.scene, "0"), "", {}, ""};
    const Report r = track(run);
    EXPECT_GT(r.tracked, 0);
    for (size_t k = 0; k < r.poses.size(); ++k) {
        if (!r.poses[k].empty()) {
            EXPECT_LT(r.poses[k][2], 0.f) << "frame " << k;
        }
    }
    setGlobalLogLevel(level);
}

// Gravity-oriented features: the camera rolled about its axis, the device's
// gravity turning with it; the planar sensor finds the poster in every roll
// and reports its pose within the bounds.
TEST(FacadeCrossSensor, PlanarGravityFeaturesFollowTheCameraRoll)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    const int n = 40;
    const Scene scene(kPhoto);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string configuration = planarGravityConfiguration(folder, scene);
    const MobileCamera camera(Scene::kFocal, Scene::kFocal, Scene::kCx, Scene::kCy, Scene::kWidth, Scene::kHeight);
    for (double rollDegrees : {0.0, 40.0, -40.0, 90.0, 180.0}) {
        SCOPED_TRACE(rollDegrees);
        const double a = rollDegrees * 3.14159265358979323846 / 180.0;
        const double Rz[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
        tracking::TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(Path::fromUTF8(configuration.c_str()))));
        manager.setCamera(camera);
        int tracked = 0;
        for (int k = 0; k < n; ++k) {
            // The rolled camera sees the board turned by the roll; gravity (0, -9.81, 0) turns alike.
            const Pose b = scene.boardPose(k, n);
            Pose rolled;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    rolled.R[3 * i + j] = Rz[3 * i] * b.R[j] + Rz[3 * i + 1] * b.R[3 + j] + Rz[3 * i + 2] * b.R[6 + j];
                rolled.t[i] = Rz[3 * i] * b.t[0] + Rz[3 * i + 1] * b.t[1] + Rz[3 * i + 2] * b.t[2];
            }
            const cv::Mat picture = scene.render(rolled, 500u + static_cast<unsigned>(k));
            graphics::Image image(Scene::kWidth, Scene::kHeight, common::ECF_GRAY8);
            for (int y = 0; y < Scene::kHeight; ++y)
                std::memcpy(image.getData() + y * image.getStride(), picture.ptr(y), Scene::kWidth);
            ImageStruct captured;
            captured.timestamp = 1.0 + k / 30.0;
            Frame frame;
            frame.capturedImage = &captured;
            for (int i = 0; i < 2; ++i) {
                graphics::Image* copy = new graphics::Image(image.clone());
                copy->setOriginIsUpperLeft(true);
                if (i == 0)
                    frame.setTrackingImage(copy);
                else
                    frame.setRenderingImage(copy);
            }
            frame.sensorValues.gravity =
                Vector3d(static_cast<float>(9.81 * std::sin(a)), static_cast<float>(-9.81 * std::cos(a)), 0.f);
            frame.sensorValues.gravityTimestamp = captured.timestamp;
            manager.processFrame(&frame);
            const auto values = frame.getTrackingValues();
            frame.release();
            frame.capturedImage = nullptr;
            const auto it = values.find(1);
            if (it == values.end() || !it->second.isTrackingState())
                continue;
            ++tracked;
            const Pose truth = Scene::targetPose(rolled, scene.posterTarget());
            const TrackingValues& v = it->second;
            const double dt = std::sqrt(std::pow(v.translation.x - truth.t[0], 2) +
                                        std::pow(v.translation.y - truth.t[1], 2) +
                                        std::pow(v.translation.z - truth.t[2], 2));
            float R[9];
            v.rotation.getRotationMatrix(R);
            double Rd[9];
            for (int i = 0; i < 9; ++i)
                Rd[i] = R[i];
            EXPECT_LT(dt, kMaxTranslationMM) << "frame " << k;
            EXPECT_LT(crosssensor::rotationErrorDegrees(Rd, truth.R), kMaxRotationDegrees) << "frame " << k;
        }
        EXPECT_GE(tracked, n * 8 / 10);
    }
    setGlobalLogLevel(level);
}

}  // namespace
}  // namespace trelvo

#endif
