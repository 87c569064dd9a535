/*
 * Drives the edge-based sensor with rendered pictures of a box whose pose is known, and measures
 * how far the reported pose lies from the drawn one. The orbit fixture supplies the box files, the
 * true pose, the camera and a displaced start; its tests follow a moving box, once on the sensor
 * directly and once through the tracking manager. The map fixture builds on it: a helper brings a
 * sensor to the tracked state on one still view, from which tests extract features, save a map or
 * start SLAM. The last test loads a saved map configuration into a manager. Pose arrays are
 * row-major, mapping box to camera coordinates.
 */
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <Eigen/Geometry>

#include "Common/Math/RandomUtils.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedSlamInitializer.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// Frame k of an orbit: the box turned about its own vertical axis by
// 0.2 degrees per frame and drifting sideways, seen from the fixed camera.
void orbitPose(const float* start, int k, float* out) {
    // Elements 1, 5 and 9 are the second column of the row-major pose: the box's y axis as seen in
    // camera coordinates.
    const float axis[3] = {start[1], start[5], start[9]};
    const float offset[3] = {0.03f * float(k), -0.01f * float(k), 0.05f * float(k)};
    // Both terms grow from the start pose and not from the previous frame, so no rounding
    // accumulates. Frame 149 is turned by 29.8 degrees and shifted by (4.47, -1.49, 7.45) mm.
    perturbEdgeBoxPose(start, axis, 0.2f * float(k), offset, out);
}

// The string must begin with the plain TriangleMesh tag: trackedSensor overwrites its first 14
// characters to choose the other surface model.
std::string trackingParameters(bool edgeTracking) {
    return std::string("<TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel>"
                       "<VisibilityTest><Enabled>true</Enabled><TestRate>1</TestRate></VisibilityTest>"
                       "</EdgeAlignment><EdgeBasedTracking>") +
           (edgeTracking ? "1" : "0") + "</EdgeBasedTracking>";
}

class EdgeSensorOrbit : public testing::Test {
protected:
    void SetUp() override {
        // Loading the nested configuration seeds the shared generator: fix its seed.
        setenv(RANDOM_SEED_VARIABLE, "11", 1);
        // The variable has to be in the environment before this call, or the fixed seed would come
        // too late for it.
        seedRandomFromClock();
        edgeBoxPose(truth);
        camera = edgeBoxCamera();
        // The nested configuration starts 1 degree and 2 mm off.
        const float axis[3] = {0.4f, 1, 0.2f}, offset[3] = {1.2f, -1.f, 1.2f};
        // The offset's length is sqrt(1.44 + 1 + 1.44), about 1.97 mm.
        perturbEdgeBoxPose(truth, axis, 1.f, offset, nestedStart);
    }
    // Nests a configuration that supplies the displaced start pose, so the sensor needs no default
    // pose from the test. The model files are named without a folder and are found through the
    // folder given along with this text.
    std::string configuration(bool edgeTracking) const {
        return edgeSensorConfiguration(trackingParameters(edgeTracking) + "<TrackingConfiguration>" +
                                       dummyPoseConfiguration(nestedStart) + "</TrackingConfiguration>");
    }
    EdgeBoxFiles files;
    float truth[16];
    float nestedStart[16];
    MobileCamera camera;
};

// Edge tracking starts switched off, which makes the two phases visible separately: frame 0 must
// end in state 1 with the nested pose taken over, and the command sent then lets frame 1 and later
// ones reach state 3.
TEST_F(EdgeSensorOrbit, InitialisesThenTracksEveryFrame) {
    ConfiguredEdgeSensor c(configuration(false), files.dir.path);
    ASSERT_TRUE(c.configured);
    EdgeBasedTrackingSensor& sensor = *c.sensor;
    sensor.setCamera(camera);
    double worstDegrees = 0.0, worstMillimetres = 0.0, sumDegrees = 0.0, sumMillimetres = 0.0;
    float lowestQuality = 1.f;
    for (int k = 0; k < 150; ++k) {
        float pose[16];
        orbitPose(truth, k, pose);
        // Timestamps start at one second and advance by a thirtieth, as from a 30 Hz camera.
        PictureFrame frame(renderEdgeBox(files.box, pose, camera), 1.0 + k / 30.0);
        sensor.processFrame(&frame.frame);
        if (k == 0) {
            // Initialisation only, then tracking from the found pose.
            ASSERT_EQ(sensor.state, 1);
            // The initial pose is compared with the displaced start, not with the truth: it has to
            // be the nested configuration's answer, before any edge has corrected it.
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(sensor.initialPose.data[i], nestedStart[i], 1e-3f) << i;
            sensor.sensorCommand("setEdgeTrackingActive", "true");
        } else {
            // Fatal on purpose: once a frame is not tracked, the pose errors of the frames after
            // it say nothing useful.
            ASSERT_EQ(sensor.state, 3) << "frame " << k;
        }
        math::FMatrix reported;
        ASSERT_TRUE(sensor.getPose(1, reported));
        const double degrees = poseRotationErrorDegrees(reported.data, pose);
        const double millimetres = poseTranslationError(reported.data, pose);
        // Qualities are looked up by the same coordinate system number, 1, as the pose above.
        const float quality = (*sensor.getQualities())[1];
        EXPECT_LT(degrees, 1.0) << "frame " << k;
        EXPECT_LT(millimetres, 2.0) << "frame " << k;
        sumDegrees += degrees;
        sumMillimetres += millimetres;
        EXPECT_GT(quality, 0.45f) << "frame " << k;
        worstDegrees = std::max(worstDegrees, degrees);
        worstMillimetres = std::max(worstMillimetres, millimetres);
        lowestQuality = std::min(lowestQuality, quality);
    }
    std::printf("orbit: worst %.3f deg, %.3f mm, mean %.3f deg, %.3f mm, lowest quality %.3f\n", worstDegrees,
                worstMillimetres, sumDegrees / 150.0, sumMillimetres / 150.0, double(lowestQuality));
    // The means are bounded more tightly than single frames, to catch a steady bias. A constant
    // error of 0.5 degrees would pass the limit of 1 degree on each frame but fail here. Dividing
    // by 150 is right because a fatal check in the loop leaves the test before this point.
    EXPECT_LT(sumDegrees / 150.0, 0.25);
    EXPECT_LT(sumMillimetres / 150.0, 1.25);
}

TEST_F(EdgeSensorOrbit, TracksThroughTheTrackingManager) {
    TrackingManager manager;
    manager.setCamera(camera);
    // Edge tracking is on from the beginning here, since no command is sent to a sensor behind the
    // manager.
    const std::string text = configuration(true);
    // The files are named relative to the configuration's folder.
    const std::string path = files.dir.file("tracking.xml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the manager reads it.
    std::ofstream(path) << text;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(Path::fromUTF8(path.c_str()))));
    EXPECT_EQ(manager.getSensorType(), 19);
    int tracked = 0;
    for (int k = 0; k < 20; ++k) {
        float pose[16];
        orbitPose(truth, k, pose);
        PictureFrame frame(renderEdgeBox(files.box, pose, camera), 1.0 + k / 30.0);
        manager.processFrame(&frame.frame);
        const TrackingValues values = manager.getTrackingValues(1);
        // A frame without a pose is skipped here but not forgiven: the count after the loop then
        // falls short of 20.
        if (values.state != ETS_TRACKING && values.state != ETS_FOUND) continue;
        ++tracked;
        math::FMatrix reported;
        std::string extra;
        ASSERT_TRUE(manager.getCosPose(1, reported, extra));
        EXPECT_LT(poseRotationErrorDegrees(reported.data, pose), 1.0) << k;
        EXPECT_LT(poseTranslationError(reported.data, pose), 2.0) << k;
    }
    // This includes frame 0, so the nested start and the first edge tracking must both fit into a
    // single processFrame call.
    EXPECT_EQ(tracked, 20);
}

// Adds a sensor already tracking one still view. Unlike the orbit tests it uses no nested
// configuration; the displaced start is handed over as the default pose.
class EdgeSensorMap : public EdgeSensorOrbit {
protected:
    // A sensor that has tracked the box at the true pose, with the surface
    // model loaded as an octree or as triangles.
    std::unique_ptr<ConfiguredEdgeSensor> trackedSensor(bool octree) {
        std::string parameters = trackingParameters(true);
        // Replaces exactly the 14 characters of the opening TriangleMesh tag; the closing tag
        // further on still matches.
        if (!octree) parameters.replace(0, 14, "<TriangleMesh loadAsOctree=\"false\">");
        std::unique_ptr<ConfiguredEdgeSensor> c(
            new ConfiguredEdgeSensor(edgeSensorConfiguration(parameters), files.dir.path));
        EXPECT_TRUE(c->configured);
        c->sensor->setCamera(camera);
        math::FMatrix start(4, 4);
        start.setFromArray(nestedStart);
        // Must precede processFrame, which has no other source for a start pose in this
        // configuration.
        c->sensor->setDefaultPose(start);
        frame.reset(new PictureFrame(renderEdgeBox(files.box, truth, camera), 1.0));
        // One frame has to be enough to go from the default pose to state 3.
        c->sensor->processFrame(&frame->frame);
        EXPECT_EQ(c->sensor->state, 3);
        // Both surface models are compared from one pose.
        c->sensor->currentPose.setFromArray(truth);
        return c;
    }
    // Kept beyond trackedSensor because the SLAM test passes the same picture to the initializer.
    // Another call to trackedSensor replaces it and frees the earlier picture.
    std::unique_ptr<PictureFrame> frame;
};

// Distance of p to the box surface (the box is centred at the origin).
float distanceToBox(const EdgeBox& box, const float* p) {
    // The large negative value lets the first axis always replace it in the maximum below.
    float outside = 0.f, inside = -1e9f;
    for (int i = 0; i < 3; ++i) {
        // Signed excess over the half size on this axis: positive beyond the face, negative
        // between the two faces.
        const float d = std::fabs(p[i]) - 0.5f * box.size[i];
        outside += d > 0.f ? d * d : 0.f;
        inside = std::max(inside, d);
    }
    // With half sizes of 50, the point (53, 54, 0) has excesses 3, 4 and -50 and lies sqrt(9 + 16)
    // = 5 away. The inner point (48, 0, 0) has -2, -50 and -50, so its nearest face is 2 away. A
    // point on a face gives 0.
    return outside > 0.f ? std::sqrt(outside) : std::fabs(inside);
}

// Checks the features against the box geometry first, then extracts them again with the surface
// held as triangles; the way the model is stored must not change the coordinates.
TEST_F(EdgeSensorMap, FeaturesLieOnTheSurfaceAndProjectIntoTheView) {
    auto octree = trackedSensor(true);
    ASSERT_TRUE(octree->sensor->extractFeaturesWith3DCoordinatesFromCurrentView());
    const auto& map = *octree->sensor->getFeatureMap();
    ASSERT_GT(map.size(), 20);
    const float* P = octree->sensor->currentPose.data;
    for (const auto& entry : map) {
        const Feature3D& f = entry.second;
        const float X[3] = {f.x, f.y, f.z};
        EXPECT_LT(distanceToBox(files.box, X), 0.01f);
        // In front of the camera and inside the picture at the tracked pose.
        float c[3];
        for (int r = 0; r < 3; ++r) c[r] = P[4 * r] * X[0] + P[4 * r + 1] * X[1] + P[4 * r + 2] * X[2] + P[4 * r + 3];
        // The camera looks along negative z, so a visible point has a negative depth.
        ASSERT_LT(c[2], 0.f);
        Eigen::Vector2f pixel;
        EXPECT_TRUE(camera.project(Eigen::Vector3f(c[0], c[1], c[2]), pixel));
    }

    // The octree sensor stays alive beside this one, because the map reference above points into
    // it.
    auto triangles = trackedSensor(false);
    ASSERT_TRUE(triangles->sensor->extractFeaturesWith3DCoordinatesFromCurrentView());
    const auto& same = *triangles->sensor->getFeatureMap();
    // Fatal because the loop below tests only the second iterator against its end; with a smaller
    // first map the other would run past its own.
    ASSERT_EQ(same.size(), map.size());
    auto a = map.begin();
    for (auto b = same.begin(); b != same.end(); ++a, ++b) {
        EXPECT_FLOAT_EQ(a->second.x, b->second.x);
        EXPECT_FLOAT_EQ(a->second.y, b->second.y);
        EXPECT_FLOAT_EQ(a->second.z, b->second.z);
    }
}

// An unconfigured sensor must fail in the form that belongs to each command: the word false for
// one, an empty string for the other two.
TEST_F(EdgeSensorMap, SavesOnlyAnExtractedMap) {
    EdgeBasedTrackingSensor bare(3);
    EXPECT_EQ(bare.sensorCommand("createMapFromCurrentView", ""), "false");
    EXPECT_EQ(bare.sensorCommand("VQA_CreateMapFromCurrentView", ""), "");
    EXPECT_EQ(bare.sensorCommand("getMapPath", ""), "");

    auto c = trackedSensor(true);
    // No extraction is requested beforehand, so a tracked view must be enough to obtain a path.
    const std::string path = c->sensor->sensorCommand("getMapPath", "");
    ASSERT_FALSE(path.empty());
    std::ifstream saved(path);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("map.raw"), std::string::npos);
    EXPECT_NE(text.find("box.obj"), std::string::npos);
    EXPECT_NE(text.find("<SourceSensorID>EdgeBasedTracking</SourceSensorID>"), std::string::npos) << text;
    EXPECT_EQ(c->sensor->sensorCommand("requestMapStatus", ""), "Not Done");
    c->sensor->saveMapConfiguration = false;
    EXPECT_EQ(c->sensor->sensorCommand("VQA_CreateMapFromCurrentView", ""), "Dynamic");
}

}  // namespace

namespace {

TEST_F(EdgeSensorMap, SlamInitializerStartsFromTheCurrentView) {
    auto c = trackedSensor(true);
    EdgeBasedTrackingSensor& sensor = *c->sensor;
    EdgeBasedTrackingSensor other(3);
    // The initializer is given out for the sensor itself; another sensor, even of the same type,
    // gets null.
    EXPECT_EQ(sensor.createSlamInitializer(&other), nullptr);
    const std::shared_ptr<SlamInitializer> initializer = sensor.createSlamInitializer(&sensor);
    ASSERT_TRUE(initializer);

    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
    // The counters are static and may have been advanced by other tests, so expectations are taken
    // relative to their values before the start. Keyframes count up before use and points after:
    // counters of 4 and 100 give keyframe 5 and points 100, 101 and so on.
    const int32_t firstKeyframe = EdgeBasedSlamInitializer::keyframeCounter + 1;
    const int32_t firstId = EdgeBasedSlamInitializer::pointCounter;
    ASSERT_TRUE(initializer->initialize(17, &frame->frame, keyframes, points));
    ASSERT_EQ(keyframes.size(), 1u);
    const InitialKeyframe& k = keyframes[0];
    // The number comes from the counter, not from the 17 passed to initialize.
    EXPECT_EQ(k.frameNumber, firstKeyframe);
    EXPECT_DOUBLE_EQ(k.timestamp, 1.0);
    ASSERT_TRUE(k.image);
    EXPECT_EQ(k.image->width, 640);
    EXPECT_EQ(k.image->stride, 640);
    // Column-major pose.
    EXPECT_FLOAT_EQ(k.pose[12], sensor.currentPose(0, 3));
    // Column-major index is 4 * column + row, so 1 means row 1 of column 0; the sensor's own
    // row-major array holds that element at index 4.
    EXPECT_FLOAT_EQ(k.pose[1], sensor.currentPose(1, 0));
    ASSERT_EQ(k.observations.size(), points.size());
    ASSERT_GT(points.size(), 20u);
    const float* P = sensor.currentPose.data;
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].id, firstId + int32_t(i));
        EXPECT_EQ(k.observations[i].pointId, points[i].id);
        // The observation is the re-projection of the point.
        const float* X = points[i].position;
        const Eigen::Vector3f cam(P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[3],
                                  P[4] * X[0] + P[5] * X[1] + P[6] * X[2] + P[7],
                                  P[8] * X[0] + P[9] * X[1] + P[10] * X[2] + P[11]);
        Eigen::Vector2f pixel;
        ASSERT_TRUE(camera.project(cam, pixel));
        EXPECT_NEAR(k.observations[i].position[0], pixel.x(), 1e-3f);
        EXPECT_NEAR(k.observations[i].position[1], pixel.y(), 1e-3f);
    }
    // The picture keeps its first row at the bottom: the drawn view's last row.
    const graphics::Image drawn = renderEdgeBox(files.box, truth, camera);
    // Row 0 of the keyframe must equal row 479 of the drawing, and the next line checks the
    // opposite end. The drawing is addressed with its own stride, while the keyframe's rows are
    // 640 bytes apart.
    EXPECT_EQ(0, std::memcmp(k.image->pixels.data(), drawn.getData() + 479 * drawn.getStride(), 640));
    EXPECT_EQ(0, std::memcmp(k.image->pixels.data() + 479 * 640, drawn.getData(), 640));

    // A second start continues both counters.
    std::vector<InitialKeyframe> more;
    std::vector<InitialMapPoint> morePoints;
    ASSERT_TRUE(initializer->initialize(18, &frame->frame, more, morePoints));
    EXPECT_EQ(more[0].frameNumber, firstKeyframe + 1);
    // Ids continue without a gap, so points from two starts never share one.
    EXPECT_EQ(morePoints.front().id, points.back().id + 1);
}

TEST_F(EdgeSensorMap, SlamInitializerWithoutAMapAnswersFalse) {
    // No surface model: no map, and no stale one used.
    std::unique_ptr<ConfiguredEdgeSensor> c(new ConfiguredEdgeSensor(
        edgeSensorConfiguration("<EdgeAlignment><LineModel>box.txt</LineModel></EdgeAlignment>"), files.dir.path));
    ASSERT_TRUE(c->configured);
    EdgeBasedTrackingSensor& sensor = *c->sensor;
    const std::shared_ptr<SlamInitializer> initializer = sensor.createSlamInitializer(&sensor);
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
    // Asked before any frame was processed, with a null picture: the answer is a plain false.
    EXPECT_FALSE(initializer->initialize(1, nullptr, keyframes, points));
    sensor.setCamera(camera);
    PictureFrame seen(renderEdgeBox(files.box, truth, camera), 1.0);
    sensor.processFrame(&seen.frame);
    // Now a picture has been processed, but without a surface model there is still nothing to give
    // image points a depth. The vectors are shared by both calls, so the checks below show that
    // neither left anything behind.
    EXPECT_FALSE(initializer->initialize(1, &seen.frame, keyframes, points));
    EXPECT_TRUE(keyframes.empty());
    EXPECT_TRUE(points.empty());
}

}  // namespace

namespace {

// Takes the path written by one sensor and tracks with a different sensor type, so the saved file
// has to be complete enough to work on its own.
TEST_F(EdgeSensorMap, SavedConfigurationTracksWithTheFeatureMapSensor) {
    auto c = trackedSensor(true);
    const std::string path = c->sensor->sensorCommand("getMapPath", "");
    ASSERT_FALSE(path.empty());
    TrackingManager manager;
    manager.setCamera(camera);
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(Path::fromUTF8(path.c_str()))));
    EXPECT_EQ(manager.getSensorType(), 15);
    int found = 0;
    for (int k = 0; k < 5; ++k) {
        float pose[16];
        const float axis[3] = {0, 1, 0}, offset[3] = {0.2f * float(k), 0.f, 0.f};
        // The motion is small: the last view, k = 4, is turned by 1.2 degrees and shifted by 0.8
        // mm from the one the map was made from.
        perturbEdgeBoxPose(truth, axis, 0.3f * float(k), offset, pose);
        PictureFrame view(renderEdgeBox(files.box, pose, camera), 10.0 + k);
        manager.processFrame(&view.frame);
        const TrackingValues values = manager.getTrackingValues(1);
        // Missed frames are allowed here, within the limit of three found out of five checked at
        // the end.
        if (!values.isTrackingState()) continue;
        ++found;
        math::FMatrix reported;
        std::string extra;
        ASSERT_TRUE(manager.getCosPose(1, reported, extra));
        std::printf("feature map sensor frame %d: %.3f deg, %.3f mm\n", k, poseRotationErrorDegrees(reported.data, pose),
                    poseTranslationError(reported.data, pose));
        EXPECT_LT(poseTranslationError(reported.data, pose), 10.0) << k;
        // The view the map was made from is found where the edges put it.
        if (k == 0) {
            EXPECT_LT(poseRotationErrorDegrees(reported.data, pose), 0.5);
            EXPECT_LT(poseTranslationError(reported.data, pose), 1.0);
        }
    }
    EXPECT_GE(found, 3);
}

}  // namespace
