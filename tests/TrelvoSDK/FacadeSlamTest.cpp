// The SLAM sensor through the facade: a map saved by a sensor run over the
// rendered scene is named by a tracking configuration ("map" initialisation)
// and the sequence is fed through setImage and render. The shipped sample
// (examples/data/slam) is checked the same way;
// TRELVO_WRITE_SLAM_SAMPLE=<folder> writes it anew.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <trelvo/ITrelvoSDKWin32.h>

#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImageIO.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SlamSensorRun.h"

namespace trelvo {
namespace {

using testsupport::SlamSensorRun;

// learning false: the map stays as loaded (the shipped sample's output is
// then the same on every run).
std::string slamConfiguration(const std::string& map, bool learning = true)
{
    // The map name is pasted in without XML escaping, so it must not contain markup characters.
    // The callers pass a bare file name and keep the map in the same folder as the configuration.
    // The single coordinate system, Scene, is the one the tests read back as ID 1.
    return "<?xml version=\"1.0\"?>\n"
           "<!-- The rendered plane-and-boxes scene tracked by the SLAM sensor from a saved map. -->\n"
           "<TrackingData>\n"
           "  <Sensors>\n"
           "    <Sensor Type=\"SLAMSensorSource\" Version=\"2\">\n"
           "      <SensorID>SLAM</SensorID>\n"
           "      <SensorCOS>\n"
           "        <SensorCosID>Scene</SensorCosID>\n"
           "        <Parameters>\n"
           "          <Initialization Type=\"map\"><Map>" + map + "</Map></Initialization>\n"
           "          <Tracking><MaximumReprojectionError>2.5</MaximumReprojectionError></Tracking>\n"
           "          <Learning Enabled=\"" + std::string(learning ? "true" : "false") +
           "\"><MinNumberOfObservations>2</MinNumberOfObservations>"
           "<MinTriangulationAngle>2</MinTriangulationAngle></Learning>\n"
           "        </Parameters>\n"
           "      </SensorCOS>\n"
           "    </Sensor>\n"
           "  </Sensors>\n"
           "  <Connections>\n"
           "    <COS>\n"
           "      <Name>Scene</Name>\n"
           "      <Fuser Type=\"Fuser\"><Parameters/></Fuser>\n"
           "      <SensorSource>\n"
           "        <SensorID>SLAM</SensorID>\n"
           "        <SensorCosID>Scene</SensorCosID>\n"
           "      </SensorSource>\n"
           "    </COS>\n"
           "  </Connections>\n"
           "</TrackingData>\n";
}

// Builds a map over the first frames of the run and saves it in the folder.
bool buildMap(SlamSensorRun& run, int frames, const std::string& folder, const std::string& name)
{
    // The folder is handed over before any frame runs, because saveMap is later given only a name
    // and the file is looked for in this folder.
    if (!run.configure(false, folder))
        return false;
    run.runFrames(0, frames, -1, -1);
    // An empty answer from saveMap counts as success. Opening the file afterwards confirms that
    // the map really is on disk under the expected name.
    return run.sensor->sensorCommand("saveMap", name).empty() && std::ifstream(folder + "/" + name).good();
}

// The three vectors run in parallel with one entry per frame fed, so an index is a frame number.
// Frames without a pose hold 180 degrees and 1e9 as placeholders. The delay stays -1 when there
// was no blackout or tracking never came back.
struct FacadeRun {
    std::vector<bool> tracked;
    std::vector<double> rotationErrorDeg;
    std::vector<double> positionError;
    int relocalisationDelay = -1;
};

// Feeds frames [0, frames) of the run's scene through the facade; frames in
// [blackoutStart, blackoutEnd) are blank.
FacadeRun trackThroughFacade(SlamSensorRun& run, const std::string& configuration, int frames, int blackoutStart,
                             int blackoutEnd)
{
    // Both early returns below give back empty vectors, so a caller can tell a failed setup from a
    // run that tracked nothing by the vector size.
    FacadeRun out;
    std::unique_ptr<ITrelvoSDKWin32> sdk(CreateTrelvoSDKWin32());
    if (!sdk)
        return out;
    const MobileCamera camera = run.scene.camera();
    // The absolute values drop any sign the scene camera's focal lengths carry, so the SDK
    // receives positive ones.
    sdk->setCameraParameters(Vector2di(static_cast<int>(camera.getWidth()), static_cast<int>(camera.getHeight())),
                             Vector2d(std::fabs(camera.getFx()), std::fabs(camera.getFy())),
                             Vector2d(camera.getCx(), camera.getCy()), Vector4d(0, 0, 0, 0));
    if (!sdk->setTrackingConfiguration(Path::fromUTF8(configuration.c_str())))
        return out;
    for (int i = 0; i < frames; ++i) {
        graphics::Image grey;
        if (i >= blackoutStart && i < blackoutEnd) {
            // A blackout frame has the scene's size and one uniform grey, the scene background, so
            // it offers no image detail to track.
            grey = graphics::Image(run.scene.options().width, run.scene.options().height, common::ECF_GRAY8);
            grey.fill(run.scene.options().background);
        } else if (!run.scene.renderFrame(i, grey)) {
            // A frame that cannot be drawn still gets an entry. Without it, later results would
            // move down one index and be compared with the wrong frame numbers.
            out.tracked.push_back(false);
            out.rotationErrorDeg.push_back(180.0);
            out.positionError.push_back(1e9);
            continue;
        }
        // Timestamps advance at 30 frames a second from 1.0, so frame 30 carries 2.0. They go on
        // through a blackout without a gap.
        sdk->setImage(ImageStruct(grey.getData(), grey.getWidth(), grey.getHeight(), common::ECF_GRAY8, false,
                                  1.0 + i / 30.0, nullptr, grey.getStride()),
                      true);
        sdk->render();
        const TrackingValues v = sdk->getTrackingValues(1);
        const bool tracked = v.isTrackingState();
        out.tracked.push_back(tracked);
        if (!tracked) {
            out.rotationErrorDeg.push_back(180.0);
            out.positionError.push_back(1e9);
            continue;
        }
        // The nine floats are read as row-major below. Eigen's default is column-major, which
        // would give the transposed rotation, that is, its inverse.
        float R[9];
        v.rotation.getRotationMatrix(R);
        Eigen::Matrix4f e = Eigen::Matrix4f::Identity();
        e.topLeftCorner<3, 3>() = Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(R);
        e(0, 3) = v.translation.x;
        e(1, 3) = v.translation.y;
        e(2, 3) = v.translation.z;
        const Eigen::Matrix4f t = run.truePose(i);
        // The estimated rotation times the transpose of the true one is the identity when they
        // agree, so the angle of the product is the error. An estimate of 31 degrees against a
        // true 30 about the same axis gives 1 degree.
        const Eigen::Matrix3f dR = e.topLeftCorner<3, 3>() * t.topLeftCorner<3, 3>().transpose();
        out.rotationErrorDeg.push_back(Eigen::AngleAxisf(dR).angle() * 180.0 / M_PI);
        // Position is compared by the centres that SlamSensorRun::centre computes from the two
        // poses, not by subtracting their translation columns.
        out.positionError.push_back((SlamSensorRun::centre(e) - SlamSensorRun::centre(t)).norm());
    }
    // Callers without a blackout pass -1 and skip the search. Otherwise the delay counts from the
    // first drawn frame after the blackout: with an end of 170 and the first tracked frame at 173
    // it is 3, and 0 means tracking was back at once.
    if (blackoutEnd > 0)
        for (int i = blackoutEnd; i < static_cast<int>(out.tracked.size()); ++i)
            if (out.tracked[static_cast<std::size_t>(i)]) {
                out.relocalisationDelay = i - blackoutEnd;
                break;
            }
    return out;
}

// Builds a map from the first 60 frames, then feeds all 300 to a fresh SDK with frames 150 to 169
// blanked. The same generator draws both runs, so its true poses are valid for the errors measured
// on the second one.
TEST(FacadeSlamTest, SavedMapTracksThroughTheFacadeAndRelocalisesAfterABlackout)
{
    trelvo::testsupport::ScratchDir dir;
    SlamSensorRun builder(300);
    if (!builder.scene.ready())
        GTEST_SKIP() << builder.scene.error();
    ASSERT_TRUE(buildMap(builder, 60, dir.path, "scene.slam"));
    {
        // The inner block closes the stream, so the configuration is complete on disk before the
        // SDK opens it.
        std::ofstream out(dir.file("slam.xml"));
        out << slamConfiguration("scene.slam");
    }
    const FacadeRun run = trackThroughFacade(builder, dir.file("slam.xml"), 300, 150, 170);
    ASSERT_EQ(300u, run.tracked.size());
    int tracked = 0, counted = 0;
    double maxRotation = 0.0, maxPosition = 0.0;
    for (int i = 0; i < 300; ++i) {
        // Frames in the blackout must be untracked, since reporting a pose on a blank image would
        // be wrong. They are left out of the count, which makes 280 the base for the ratio below.
        if (i >= 150 && i < 170) {
            EXPECT_FALSE(run.tracked[static_cast<std::size_t>(i)]) << i;
            continue;
        }
        ++counted;
        // Untracked frames are skipped here because their placeholder errors would swamp the
        // maxima.
        if (!run.tracked[static_cast<std::size_t>(i)])
            continue;
        ++tracked;
        maxRotation = std::max(maxRotation, run.rotationErrorDeg[static_cast<std::size_t>(i)]);
        maxPosition = std::max(maxPosition, run.positionError[static_cast<std::size_t>(i)]);
    }
    std::printf("[ facade SLAM ] tracked %d of %d frames, max rotation error %.3f deg, max position error %.2f mm, "
                "relocalised %d frames after the blackout\n",
                tracked, counted, maxRotation, maxPosition, run.relocalisationDelay);
    // With 280 counted frames the limit is 252, so at least 253 must be tracked.
    EXPECT_GT(tracked, counted * 9 / 10);
    EXPECT_LT(maxRotation, 1.0);
    // The limit is two percent of the scene size, so it scales with the scene instead of being a
    // fixed length.
    EXPECT_LT(maxPosition, 0.02 * builder.sceneSize());
    // The lower bound catches the -1 that stands for tracking never coming back, which the upper
    // bound alone would let through.
    EXPECT_GE(run.relocalisationDelay, 0);
    EXPECT_LE(run.relocalisationDelay, 10);
}

// Counts the state events of coordinate system 1.
class StateEvents : public ITrelvoSDKCallback {
public:
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>& values) override
    {
        for (unsigned long i = 0; i < values.size(); ++i)
            if (values[i].coordinateSystemID == 1) {
                // Each comparison adds 0 or 1, and states other than these two leave both counters
                // alone.
                lost += values[i].state == ETS_LOST;
                found += values[i].state == ETS_FOUND;
            }
    }
    int lost = 0;
    int found = 0;
};

// One look-away (the camera tilts off the scene and back, 4 degrees a frame)
// gives one lost and one found event, not one per frame in which tracking and
// relocalisation alternate near the edge of the map.
TEST(FacadeSlamTest, ALookAwayGivesOneLostAndOneFoundEvent)
{
    trelvo::testsupport::ScratchDir dir;
    SlamSensorRun builder(120);
    if (!builder.scene.ready())
        GTEST_SKIP() << builder.scene.error();
    ASSERT_TRUE(buildMap(builder, 60, dir.path, "scene.slam"));
    {
        // No Connections: the coordinate system is connected automatically.
        std::string text = slamConfiguration("scene.slam");
        // Cuts from the indentation of the Connections element up to the closing TrackingData tag,
        // which stays, so the document is still well formed.
        text.erase(text.find("  <Connections>"), text.find("</TrackingData>") - text.find("  <Connections>"));
        std::ofstream(dir.file("slam.xml")) << text;
    }
    std::unique_ptr<ITrelvoSDKWin32> sdk(CreateTrelvoSDKWin32());
    ASSERT_TRUE(sdk);
    StateEvents events;
    sdk->registerCallback(&events);
    const MobileCamera camera = builder.scene.camera();
    sdk->setCameraParameters(Vector2di(static_cast<int>(camera.getWidth()), static_cast<int>(camera.getHeight())),
                             Vector2d(std::fabs(camera.getFx()), std::fabs(camera.getFy())),
                             Vector2d(camera.getCx(), camera.getCy()), Vector4d(0, 0, 0, 0));
    ASSERT_TRUE(sdk->setTrackingConfiguration(Path::fromUTF8(dir.file("slam.xml").c_str())));

    // Tilt angles, frame by frame: on the scene, away to 120 degrees, back.
    std::vector<float> tilt(10, 0.0f);
    // The sequence has 96 frames: 0 to 9 level, 10 to 39 tilting away in 30 steps, 40 to 45 held
    // at 120 degrees, 46 to 75 tilting back and 76 to 95 level again. The index checks at the end
    // depend on this layout.
    for (int a = 4; a <= 120; a += 4)
        tilt.push_back(static_cast<float>(a));
    tilt.insert(tilt.end(), 6, 120.0f);
    for (int a = 116; a >= 0; a -= 4)
        tilt.push_back(static_cast<float>(a));
    tilt.insert(tilt.end(), 20, 0.0f);
    std::vector<bool> tracked;
    for (std::size_t i = 0; i < tilt.size(); ++i) {
        float base[16];
        // The base pose is fixed at path index 30, inside the 60 frames the map was built from, so
        // only the tilt changes between images.
        builder.scene.pathPose(30, base);
        const Eigen::Matrix4f P = Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(base);
        Eigen::Matrix4f R = Eigen::Matrix4f::Identity();
        R.topLeftCorner<3, 3>() = Eigen::AngleAxisf(tilt[i] * static_cast<float>(M_PI) / 180.0f,
                                                    Eigen::Vector3f::UnitX()).toRotationMatrix();
        // The tilt is multiplied on the left, so it acts after the base pose. The result is stored
        // row-major, the same layout pathPose was read in, because render takes the raw floats.
        const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> pose = R * P;
        graphics::Image grey;
        ASSERT_TRUE(builder.scene.render(pose.data(), grey));
        sdk->setImage(ImageStruct(grey.getData(), grey.getWidth(), grey.getHeight(), common::ECF_GRAY8, false,
                                  1.0 + static_cast<double>(i) / 30.0, nullptr, grey.getStride()),
                      true);
        sdk->render();
        tracked.push_back(sdk->getTrackingValues(1).isTrackingState());
    }
    // The callback object is declared after the SDK and so is destroyed first; it is unregistered
    // here while both still exist.
    sdk->registerCallback(nullptr);
    std::string pattern;
    // One character per frame, so a failing run shows in the output where tracking dropped out or
    // flickered.
    for (bool t : tracked)
        pattern += t ? 'T' : '.';
    std::printf("[ facade SLAM look-away ] %d lost and %d found events; tracked: %s\n", events.lost, events.found,
                pattern.c_str());
    // Found on the map at the start and again after the look-away; lost once.
    EXPECT_EQ(1, events.lost);
    EXPECT_EQ(2, events.found);
    EXPECT_TRUE(tracked[5]);
    // Index 43 is the fourth of the six frames held at 120 degrees, well after the view has left
    // the scene.
    EXPECT_FALSE(tracked[10 + 30 + 3]);
    EXPECT_TRUE(tracked.back());
}

// Tracks 40 rendered frames with the sample's stored map and configuration. When the environment
// variable is set, the sample is first written to the folder it names; the tracking part reads the
// shipped folder in either case.
TEST(FacadeSlamTest, ShippedSampleTracks)
{
    constexpr int kFrames = 40;
    // The run covers 60 frames, all of which go into the map when it is written, while only the
    // first 40 are exported and tracked.
    SlamSensorRun run(kFrames + 20, 320, 240);
    if (!run.scene.ready())
        GTEST_SKIP() << run.scene.error();
    const std::string shipped = std::string(TRELVO_TEST_DATA_DIR) + "/../../examples/data/slam";
    if (const char* target = std::getenv("TRELVO_WRITE_SLAM_SAMPLE")) {
        const std::string folder(target);
        ASSERT_TRUE(buildMap(run, kFrames + 20, folder, "scene.slam"));
        std::ofstream(folder + "/slam.xml") << slamConfiguration("scene.slam", false);
        std::ofstream config(folder + "/recording.config");
        config << "# " << kFrames
               << " camera images of a textured plane with three boxes seen by the default camera moving 1 mm a "
                  "frame, drawn by the SLAM scene generator.\n"
                  "version=2\nimageSource=images/frame_001.jpg\nimageSourceType=separateImages\n"
                  "imageOrigin=upperLeft\n";
        // No device readings travel with the frames.
        for (const char* log : {"accelerometer", "attitude", "compass", "gps", "gravity", "gyroscope", "magnetometer"})
            std::ofstream(folder + "/recording." + log) << "#" << log << "Log v1.0\n-1\n";
        std::ofstream stamps(folder + "/recording.imageTimestamps");
        stamps << "#imagetimestampsLog v1.0\n";
        for (int i = 0; i < kFrames; ++i) {
            graphics::Image grey;
            ASSERT_TRUE(run.scene.renderFrame(i, grey));
            // The rows are flipped on a clone and the origin flag is set to match, so the saved
            // image agrees with the imageOrigin=upperLeft entry in recording.config.
            graphics::Image file = grey.clone();
            graphics::flipRows(file);
            file.setOriginIsUpperLeft(true);
            char name[64];
            // File numbers start at 1, so frame 0 becomes frame_001.jpg, the name imageSource
            // points to.
            std::snprintf(name, sizeof name, "/images/frame_%03d.jpg", i + 1);
            ASSERT_TRUE(ImageIO::saveImage(file, Path::fromUTF8((folder + name).c_str())));
            char stamp[32];
            // One line per image in the same order: frame 0 gets 100.000 and frame 1 gets 100.033.
            std::snprintf(stamp, sizeof stamp, "%.3f\n", 100.0 + i / 30.0);
            stamps << stamp;
        }
    }
    if (!std::ifstream(shipped + "/slam.xml").good())
        GTEST_SKIP() << "no shipped SLAM sample";
    // The shipped map and configuration track the rendered frames.
    const FacadeRun result = trackThroughFacade(run, shipped + "/slam.xml", kFrames, -1, -1);
    int tracked = 0;
    for (int i = 0; i < kFrames; ++i)
        if (result.tracked[static_cast<std::size_t>(i)]) {
            // Accuracy is checked on tracked frames only; lost ones are limited by the ratio
            // below, where 40 frames give a limit of 32 and so need at least 33.
            ++tracked;
            EXPECT_LT(result.rotationErrorDeg[static_cast<std::size_t>(i)], 1.0) << i;
            EXPECT_LT(result.positionError[static_cast<std::size_t>(i)], 0.02 * run.sceneSize()) << i;
        }
    EXPECT_GT(tracked, kFrames * 8 / 10);
}

}  // namespace
}  // namespace trelvo
